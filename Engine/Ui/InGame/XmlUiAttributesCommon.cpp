// The attributes every frame element of UI.xml takes, whatever its type: size, alignment,
// offsets and rotation, padding and spacing, the background image, opacity, input blocking, the
// tooltip and flipping. Sizes, alignments, paddings and offsets are stored into the frame
// component directly, as the scripting interface's size and padding functions do; what the
// frame shows goes through the frame property functions.
#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "Engine/Ui/InGame/Expression.h"
#include "Engine/Ui/InGame/FrameProperties.h"
#include "Engine/Ui/InGame/InGameUi.h"
#include "Engine/Ui/InGame/XmlUiAttributeParsers.h"
#include "Engine/Ui/InGameUILayoutComponent.h"

namespace VORN::Engine::Ui {

namespace {

using Layout = InGameUILayoutComponent;
using Alignment = Layout::AlignmentType;
using Compound = AttributeTable::Compound;
using Binding = AttributeTable::Binding;
namespace Props = FrameProperties;

// A bound expression can yield what no attribute text can (1/0, 0/0): a length that is not
// finite would break every layout above the frame.
float Finite(const char* attribute, float value) {
  if (!std::isfinite(value))
    throw std::runtime_error("Invalid value " + std::to_string(value) + " for attribute " + attribute + " (must be a finite number).");
  return value;
}

bool HasExplicitWidth(const Layout& f) { return f.MaxWidth && *f.MaxWidth == f.MinWidth; }
bool HasExplicitHeight(const Layout& f) { return f.MaxHeight && *f.MaxHeight == f.MinHeight; }

void AssertNoMatchParentWidth(const Layout& f) {
  if (f.MatchParentWidth) throw std::runtime_error("Explicit width cannot be used as the same time with MatchParentWidth.");
}
void AssertNoMatchParentHeight(const Layout& f) {
  if (f.MatchParentHeight) throw std::runtime_error("Explicit height cannot be used as the same time with MatchParentHeight.");
}
void AssertNoExplicitWidth(const Layout& f) {
  if (HasExplicitWidth(f)) throw std::runtime_error("MatchParentWidth cannot be used on a frame with explicit width.");
}
void AssertNoExplicitHeight(const Layout& f) {
  if (HasExplicitHeight(f)) throw std::runtime_error("MatchParentHeight cannot be used on a frame with explicit height.");
}

// Stores a layout field and marks the frame for layout.
template <class Store>
auto Dirtying(Store store) {
  return [store](Layout& f, auto value) {
    store(f, value);
    f.MarkDirty(false);
  };
}

// A boolean attribute that acts only when true.
template <class Act>
auto WhenTrue(Act act) {
  return [act](Layout& f, bool value) {
    if (!value) return;
    act(f);
    f.MarkDirty(false);
  };
}

// The frame and its direct children take the scale sign the value asks for: flipped frames
// have a negative scale on that axis. Setting the sign rather than negating keeps a bound flip
// where its value says, however many times the state updates.
void Flip(Layout& f, bool flipped, bool horizontal) {
  Platform::Canvas::Node& node = f.GetNode();
  const auto axis = [horizontal](Platform::Canvas::Node& at) -> float& {
    return horizontal ? at.Transform.LocalScale.x : at.Transform.LocalScale.y;
  };
  if ((axis(node) < 0) == flipped) return;
  axis(node) = -axis(node);
  for (std::size_t i = 0; i < node.ChildCount(); ++i) axis(node.Child(i)) = -axis(node.Child(i));
}

void SetFrameAlpha(Layout& f, float alpha) {
  Platform::Canvas::Node& node = f.GetNode();
  if (!node.Group) node.Group.emplace();
  node.Group->Alpha = std::clamp(std::isnan(alpha) ? 1.0f : alpha, 0.0f, 1.0f);
}

// The Euler angles, applied about z, then x, then y: the canvas draws (and hits) the frame as the
// quad it then is, seen straight on.
void SetRotation3D(Layout& f, const Compound& angles) {
  Platform::Canvas::RectTransform& transform = f.GetNode().Transform;
  transform.Rotation = angles.GetFloat("z");
  transform.RotationX = angles.GetFloat("x");
  transform.RotationY = angles.GetFloat("y");
}

// The first channel bound drives all four until each is bound itself (the frame component
// keeps that rule); the image is shown with the colour it has.
void SetBackgroundImageColorExpression(Layout& f, std::int32_t index, const std::string& text) {
  InGameUi* host = f.Host();
  if (host == nullptr) throw std::logic_error("The frame \"" + f.GetNode().Name() + "\" has no UI host.");
  f.SetBackgroundImageColorExpression(index, host->ParseExpression(text));
  const Platform::Host::Color color = f.GetNode().ImageComponent ? f.GetNode().ImageComponent->Color
                                                                 : Platform::Canvas::Image{}.Color;
  Props::SetBackgroundImageColor(f, color.r, color.g, color.b, color.a);
}

AttributeTable MakeCommon() {
  AttributeTable t;
  // Size: the plain sizes are stored as given; the expressions take the UI size multiplier.
  t.Number({"width"}, [](Layout& f, float value) {
    f.MinWidth = Finite("width", value);
    f.MaxWidth = value;
    f.MarkDirty(false);
    AssertNoMatchParentWidth(f);
  });
  t.Number({"height"}, [](Layout& f, float value) {
    f.MinHeight = Finite("height", value);
    f.MaxHeight = value;
    f.MarkDirty(false);
    AssertNoMatchParentHeight(f);
  });
  t.Number({"minWidth"}, Dirtying([](Layout& f, float v) { f.MinWidth = Finite("minWidth", v); }));
  t.Number({"maxWidth"}, Dirtying([](Layout& f, float v) { f.MaxWidth = Finite("maxWidth", v); }));
  t.Number({"minHeight"}, Dirtying([](Layout& f, float v) { f.MinHeight = Finite("minHeight", v); }));
  t.Number({"maxHeight"}, Dirtying([](Layout& f, float v) { f.MaxHeight = Finite("maxHeight", v); }));
  t.Bool({"matchParentWidth"}, [](Layout& f, bool value) {
    f.MatchParentWidth = value;
    f.MarkDirty(false);
    if (value) AssertNoExplicitWidth(f);
  });
  t.Bool({"matchParentHeight"}, [](Layout& f, bool value) {
    f.MatchParentHeight = value;
    f.MarkDirty(false);
    if (value) AssertNoExplicitHeight(f);
  });
  t.String({"widthExpression"}, &Props::SetWidthExpression);
  t.String({"heightExpression"}, &Props::SetHeightExpression);
  t.Number({"useImageSizeRatio", "frameSizeByBackgroundImageSizeAndRatio"},
           [](Layout& f, float ratio) { f.SetFrameBackgroundImageSizeRatio(ratio); });

  // Alignment, offsets and rotation.
  t.Bool({"leftAlignment"}, WhenTrue([](Layout& f) { f.HorizontalAlignment = Alignment::Start; }));
  t.Bool({"rightAlignment"}, WhenTrue([](Layout& f) { f.HorizontalAlignment = Alignment::End; }));
  t.Bool({"topAlignment"}, WhenTrue([](Layout& f) { f.VerticalAlignment = Alignment::End; }));
  t.Bool({"bottomAlignment"}, WhenTrue([](Layout& f) { f.VerticalAlignment = Alignment::Start; }));
  t.Bool({"centerAlignment"}, WhenTrue([](Layout& f) { f.HorizontalAlignment = f.VerticalAlignment = Alignment::Center; }));
  t.Bool({"leftAlignmentInParent"}, WhenTrue([](Layout& f) { f.HorizontalAlignmentInParent = Alignment::Start; }));
  t.Bool({"rightAlignmentInParent"}, WhenTrue([](Layout& f) { f.HorizontalAlignmentInParent = Alignment::End; }));
  t.Bool({"topAlignmentInParent"}, WhenTrue([](Layout& f) { f.VerticalAlignmentInParent = Alignment::End; }));
  t.Bool({"bottomAlignmentInParent"}, WhenTrue([](Layout& f) { f.VerticalAlignmentInParent = Alignment::Start; }));
  t.Bool({"centerAlignmentInParent"}, WhenTrue([](Layout& f) {
           f.HorizontalAlignmentInParent = f.VerticalAlignmentInParent = Alignment::Center;
         }));
  t.Number({"horizontalOffsetInParent"}, Dirtying([](Layout& f, float v) {
             f.HorizontalOffset = Props::AdjustUiSize(Finite("horizontalOffsetInParent", v));
           }));
  t.Number({"verticalOffsetInParent"}, Dirtying([](Layout& f, float v) {
             f.VerticalOffset = Props::AdjustUiSize(Finite("verticalOffsetInParent", v));
           }));
  t.CompoundValue({"rotation3d"}, &SetRotation3D);

  // Padding and spacing, scaled by the UI size multiplier.
  t.Number({"padding"}, Dirtying([](Layout& f, float v) {
             f.PaddingLeft = f.PaddingRight = f.PaddingTop = f.PaddingBottom = Props::AdjustUiSize(Finite("padding", v));
           }));
  t.Number({"paddingLeft"}, Dirtying([](Layout& f, float v) { f.PaddingLeft = Props::AdjustUiSize(Finite("paddingLeft", v)); }));
  t.Number({"paddingRight"},
           Dirtying([](Layout& f, float v) { f.PaddingRight = Props::AdjustUiSize(Finite("paddingRight", v)); }));
  t.Number({"paddingTop"}, Dirtying([](Layout& f, float v) { f.PaddingTop = Props::AdjustUiSize(Finite("paddingTop", v)); }));
  t.Number({"paddingBottom"},
           Dirtying([](Layout& f, float v) { f.PaddingBottom = Props::AdjustUiSize(Finite("paddingBottom", v)); }));
  t.Number({"spacing"}, Dirtying([](Layout& f, float v) { f.Spacing = Props::AdjustUiSize(Finite("spacing", v)); }));

  // Background image.
  t.String({"backgroundImage"}, &Props::SetBackgroundImage);
  t.String({"backgroundImageExpression"}, &Props::SetBackgroundImageExpression);
  t.CompoundValue({"backgroundImageColor"}, [](Layout& f, const Compound& c) {
    Props::SetBackgroundImageColor(f, c.GetFloat("r"), c.GetFloat("g"), c.GetFloat("b"), c.GetFloat("a"));
  });
  const char* channels[] = {"backgroundImageColorExpressionR", "backgroundImageColorExpressionG",
                            "backgroundImageColorExpressionB", "backgroundImageColorExpressionA"};
  for (std::int32_t index = 0; index < 4; ++index)
    t.String({channels[index]},
             [index](Layout& f, const std::string& text) { SetBackgroundImageColorExpression(f, index, text); },
             Binding::None);
  t.Bool({"backgroundImageGrayScale"}, &Props::SetBackgroundImageGrayScale);
  t.Bool({"backgroundImageTiled"}, &Props::SetBackgroundImageTiled);
  t.Number({"backgroundImageFillAmount"}, &Props::SetBackgroundImageFillAmount);
  t.String({"backgroundImageFillAmountExpression"},
           [](Layout& f, const std::string& text) { Props::SetBackgroundImageFillAmountExpression(f, text, false); });
  t.Bool({"backgroundImageFillHorizontal"}, [](Layout& f, bool v) {
    if (v) Props::SetBackgroundImageFillHorizontal(f);
  });
  t.Bool({"backgroundImageFillVertical"}, [](Layout& f, bool v) {
    if (v) Props::SetBackgroundImageFillVertical(f);
  });
  t.Bool({"backgroundImageFillRadial"}, [](Layout& f, bool v) {
    if (v) Props::SetBackgroundImageFillRadial(f);
  });
  t.Number({"backgroundImageFillOrigin"},
           [](Layout& f, float v) { Props::SetBackgroundImageFillOrigin(f, XmlUiAttributes::TruncateToInt32(v)); });
  t.Number({"backgroundImagePixelsPerUnitMultiplier"}, &Props::SetPixelsPerUnitMultiplier);

  // Opacity, input, tooltip and flips.
  t.Number({"alpha"}, &SetFrameAlpha);
  t.Bool({"blockInput"}, &Props::SetBlockInput);
  t.String({"tooltipText"}, &Props::SetTooltipText);
  t.Bool({"flipHorizontal"}, [](Layout& f, bool v) { Flip(f, v, true); });
  t.Bool({"flipVertical"}, [](Layout& f, bool v) { Flip(f, v, false); });
  // The plain `active` is the builder's own, applied after the children are made.
  t.Bool({"active"}, [](Layout& f, bool v) { f.SetActive(v); }, Binding::Only);
  return t;
}

}  // namespace

const AttributeTable& XmlUiAttributes::Common() {
  static const AttributeTable table = MakeCommon();
  return table;
}

}  // namespace VORN::Engine::Ui
