// The frame property functions: what a frame's text, input field and background image show,
// and the bindings that keep them following game data. The scripting interface and the UI.xml
// attributes both come here, so a value means the same from either side.
#include "Engine/Ui/InGame/FrameProperties.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

#include "Engine/Ui/InGame/Expression.h"
#include "Engine/Ui/InGame/InGameUi.h"
#include "Engine/Ui/InGame/RtlText.h"
#include "Engine/Ui/InGameUILayoutComponent.h"
#include "platform/canvas/EventSystem.h"

namespace VORN::Engine::Ui::FrameProperties {

namespace {

using Platform::Canvas::FillMethod;
using Platform::Canvas::Image;
using Platform::Canvas::ImageType;
using Platform::Canvas::Node;
using Platform::Canvas::Text;
using Platform::Canvas::TextStyle;

// Shared by all frames of the process. A change reaches the sizes set after it; sizes already
// stored in a style aren't scaled again.
float s_uiSizeMultiplier = 1.0f;

// Builds the exception and leaves the throwing to the caller. The text names the property function
// and the frame, as in "SetTextColor: Title is not a text frame."
std::runtime_error FrameError(const InGameUILayoutComponent& ui, const char* function, const std::string& what) {
  return std::runtime_error(std::string(function) + ": " + ui.GetNode().Name() + " " + what);
}

// The Need functions return the wanted part of a frame or throw. Setters call them before they
// write, so a call on the wrong kind of frame changes nothing.
Text& NeedText(InGameUILayoutComponent& ui, const char* function) {
  Text* text = ui.GetTextElement();
  if (text == nullptr) throw FrameError(ui, function, "is not a text frame.");
  return *text;
}

// Both the frame type and the component are checked, so a user-input text frame is refused here.
Platform::Canvas::InputField& NeedInput(InGameUILayoutComponent& ui, const char* function) {
  Node& node = ui.GetNode();
  if (ui.GetFrameType() != FrameType::Input || !node.InputComponent) throw FrameError(ui, function, "is not an input frame.");
  return *node.InputComponent;
}

// The plain text element of an input frame (the one showing the field's value) or of a
// user-input text frame.
Text& NeedInputTextElement(InGameUILayoutComponent& ui, const char* function) {
  // The two frame types keep the element in different places: an input field refers to its text
  // node, a user-input text frame has a child named "Text". Either may turn out missing, which the
  // check below handles for both.
  Node* holder = nullptr;
  if (ui.GetFrameType() == FrameType::Input) {
    holder = NeedInput(ui, function).TextNode.Get();
  } else if (ui.GetFrameType() == FrameType::UserInputText) {
    holder = ui.GetNode().Find("Text");
  } else {
    throw FrameError(ui, function, "is not an input frame.");
  }
  if (holder == nullptr || !holder->TextComponent) throw FrameError(ui, function, "has no input text element.");
  return *holder->TextComponent;
}

Text& NeedUserInputText(InGameUILayoutComponent& ui, const char* function) {
  // Tested here first because NeedInputTextElement would accept an input frame as well.
  if (ui.GetFrameType() != FrameType::UserInputText) throw FrameError(ui, function, "is not a user-input text frame.");
  return NeedInputTextElement(ui, function);
}

Text& NeedPlaceholder(InGameUILayoutComponent& ui, const char* function) {
  Node* holder = NeedInput(ui, function).Placeholder.Get();
  if (holder == nullptr || !holder->TextComponent) throw FrameError(ui, function, "has no placeholder text.");
  return *holder->TextComponent;
}

// Parsing bindings, finding images and fetching font materials all go through the host, so a frame
// without one can't use those properties.
InGameUi& NeedHost(InGameUILayoutComponent& ui, const char* function) {
  InGameUi* host = ui.Host();
  if (host == nullptr) throw FrameError(ui, function, "belongs to no UI host.");
  return *host;
}

// A font size the text drawer can lay out: a size that is no number is refused.
float NeedFontSize(const InGameUILayoutComponent& ui, const char* function, float size) {
  // Refuses NaN and both infinities; zero and negative sizes pass.
  if (!std::isfinite(size)) throw FrameError(ui, function, "cannot take the font size " + std::to_string(size) + ".");
  return size;
}

// The text's language runs right to left and the frame follows it.
bool RightToLeft(const InGameUILayoutComponent& ui) {
  return !ui.DisableRtlSupport && VivideUiExtensions::IsRightToLeft();
}

// Outline and shadow colours are kept at 8 bits per channel.
float ToByteChannel(float value) {
  // NaN is replaced before the clamp, which would hand it through unchanged.
  const float clamped = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
  // Rounds to the nearest of 256 steps: 0.5 becomes 127.5, then 128, and is stored as 128 / 255,
  // about 0.502.
  return std::round(clamped * 255.0f) / 255.0f;
}
Platform::Host::Color ToByteColor(float r, float g, float b, float a) {
  return {ToByteChannel(r), ToByteChannel(g), ToByteChannel(b), ToByteChannel(a)};
}

// Equal bounds leave a single size. A range therefore has to be set after the font size:
// SetTextFontSize overwrites whatever SetTextFontSizeMin and SetTextFontSizeMax stored before.
void SetAllSizes(TextStyle& style, float size) {
  style.FontSize = size;
  style.FontSizeMin = size;
  style.FontSizeMax = size;
}

// The integer font size of a plain text element: the integer part of twice the scaled size.
void SetPlainTextFontSize(InGameUILayoutComponent& ui, const char* function, float size) {
  Text& text = NeedInputTextElement(ui, function);
  // Size 10.3 at a multiplier of 1.5 gives 2 * 15.45 = 30.9 and is stored as 30. The size is
  // checked before the assignment, so a refused one leaves the old size in place.
  text.Style.FontSize = std::trunc(2.0f * AdjustUiSize(NeedFontSize(ui, function, size)));
  ui.MarkDirty(false);
}

// The parts of a style that a shared font material stands for: the font and the outline and
// underlay looks. Size, colour, alignment and wrapping stay the text's own.
void ApplyFontMaterial(TextStyle& style, const TextStyle& material) {
  style.Font = material.Font;
  style.OutlineWidth = material.OutlineWidth;
  style.OutlineColor = material.OutlineColor;
  style.OutlineEnabled = material.OutlineEnabled;
  style.OutlineOutside = material.OutlineOutside;
  style.OutlineSoftness = material.OutlineSoftness;
  style.UnderlayOffset = material.UnderlayOffset;
  style.UnderlaySoftness = material.UnderlaySoftness;
  style.UnderlayColor = material.UnderlayColor;
  style.UnderlayEnabled = material.UnderlayEnabled;
  style.UnderlayDilate = material.UnderlayDilate;
}

// Filled, by the horizontal method, unless it already is filled.
void MakeFilled(Image& image) {
  // Leaving early keeps a vertical or radial method chosen before. Otherwise each new fill amount
  // would turn the image back to horizontal.
  if (image.Type == ImageType::Filled) return;
  image.Type = ImageType::Filled;
  image.Method = FillMethod::Horizontal;
}

// Unlike MakeFilled this replaces the method of an image that is already filled. The fill amount
// and origin stay as they are.
void SetFillMethod(InGameUILayoutComponent& ui, FillMethod method) {
  Image& image = BackgroundImage(ui);
  image.Type = ImageType::Filled;
  image.Method = method;
}

}  // namespace

// ---- The UI size multiplier

float UiSizeMultiplier() noexcept { return s_uiSizeMultiplier; }
// Returns the old value so that a caller can put it back afterwards.
float SetUiSizeMultiplier(float multiplier) noexcept {
  const float previous = s_uiSizeMultiplier;
  s_uiSizeMultiplier = multiplier;
  return previous;
}
float AdjustUiSize(float size) noexcept { return size * s_uiSizeMultiplier; }

// ---- Text frames

void SetTextRtlSupport(InGameUILayoutComponent& text, bool value) {
  // Called only for its check; the returned text isn't needed. SetTextAlignment reads the flag at
  // the moment it is called, so an alignment set earlier isn't redone here.
  NeedText(text, "SetTextRtlSupport");
  text.DisableRtlSupport = !value;
}

void SetTextAlignment(InGameUILayoutComponent& text, const std::string& alignment) {
  // The direction is settled at the time of the call, from the frame's flag and the current
  // language.
  VivideUiExtensions::SetTextAlignment(NeedText(text, "SetTextAlignment"), alignment, RightToLeft(text));
}

void SetTextWrapping(InGameUILayoutComponent& text, bool enable) { NeedText(text, "SetTextWrapping").Style.Wrap = enable; }

void SetTextOverflow(InGameUILayoutComponent& text, bool enable) {
  NeedText(text, "SetTextOverflow").Style.Overflow =
      enable ? Platform::Canvas::TextOverflow::Overflow : Platform::Canvas::TextOverflow::Truncate;
}

void SetTextFontSize(InGameUILayoutComponent& text, float size) {
  // One size sets the font size and both its bounds, after scaling by the UI multiplier.
  SetAllSizes(NeedText(text, "SetTextFontSize").Style, AdjustUiSize(NeedFontSize(text, "SetTextFontSize", size)));
  // The font size changes what the text layout measures, so the frame has to be laid out again.
  text.MarkDirty(false);
}

void SetTextFontSizeMin(InGameUILayoutComponent& text, float size) {
  // Moves the lower bound alone and doesn't compare it with the upper one.
  NeedText(text, "SetTextFontSizeMin").Style.FontSizeMin = AdjustUiSize(NeedFontSize(text, "SetTextFontSizeMin", size));
  text.MarkDirty(false);
}

void SetTextFontSizeMax(InGameUILayoutComponent& text, float size) {
  NeedText(text, "SetTextFontSizeMax").Style.FontSizeMax = AdjustUiSize(NeedFontSize(text, "SetTextFontSizeMax", size));
  text.MarkDirty(false);
}

void SetTextColor(InGameUILayoutComponent& text, float r, float g, float b) {
  // Alpha is fixed at 1, so this makes a translucent text opaque again. The channels are stored as
  // given, without the 8-bit rounding of outline and shadow colours.
  NeedText(text, "SetTextColor").Style.Color = {r, g, b, 1.0f};
}

void SetTextOutline(InGameUILayoutComponent& text, bool outline) {
  NeedText(text, "SetTextOutline").Style.OutlineEnabled = outline;
}

void SetTextOutlineOutside(InGameUILayoutComponent& text, bool outside) {
  NeedText(text, "SetTextOutlineOutside").Style.OutlineOutside = outside;
}

void SetTextOutlineColor(InGameUILayoutComponent& text, float r, float g, float b, float a) {
  NeedText(text, "SetTextOutlineColor").Style.OutlineColor = ToByteColor(r, g, b, a);
}

void SetTextOutlineWidth(InGameUILayoutComponent& text, float width) {
  NeedText(text, "SetTextOutlineWidth").Style.OutlineWidth = width;
}

void SetTextOutlineSoftness(InGameUILayoutComponent& text, float softness) {
  NeedText(text, "SetTextOutlineSoftness").Style.OutlineSoftness = softness;
}

void SetTextShadow(InGameUILayoutComponent& text, bool enableShadow) {
  NeedText(text, "SetTextShadow").Style.UnderlayEnabled = enableShadow;
}

void SetTextShadowColor(InGameUILayoutComponent& text, float r, float g, float b, float a) {
  NeedText(text, "SetTextShadowColor").Style.UnderlayColor = ToByteColor(r, g, b, a);
}

void SetTextShadowWidth(InGameUILayoutComponent& text, float width) {
  // The width of a shadow is the dilation of the underlay; the shadow setters around this one all
  // write underlay fields.
  NeedText(text, "SetTextShadowWidth").Style.UnderlayDilate = width;
}

void SetTextShadowSoftness(InGameUILayoutComponent& text, float softness) {
  NeedText(text, "SetTextShadowSoftness").Style.UnderlaySoftness = softness;
}

void SetTextShadowDirection(InGameUILayoutComponent& text, float x, float y) {
  NeedText(text, "SetTextShadowDirection").Style.UnderlayOffset = {x, y};
}

void SetTextExpression(InGameUILayoutComponent& text, const std::string& content) {
  // Checked before parsing, so a frame of the wrong kind is reported as such even when the
  // expression is faulty too.
  NeedText(text, "SetTextExpression");
  text.SetTextExpression(NeedHost(text, "SetTextExpression").ParseStringExpression(content));
}

// ---- Input and user-input text frames

std::string GetInputText(InGameUILayoutComponent& text) { return NeedInput(text, "GetInputText").Value; }

void SetInputText(InGameUILayoutComponent& text, const std::string& content) {
  Platform::Canvas::InputField& field = NeedInput(text, "SetInputText");
  // The value is stored first, because the call below gets only the field and shows what it holds.
  // The frame isn't marked dirty: the size of an input frame doesn't depend on its text.
  field.Value = content;
  Platform::Canvas::ShowInputFieldValue(field);
}

void SetInputTextFontSize(InGameUILayoutComponent& text, float size) {
  SetPlainTextFontSize(text, "SetInputTextFontSize", size);
}

void SetInputTextColor(InGameUILayoutComponent& text, float r, float g, float b) {
  // Accepts input frames and user-input text frames alike, as SetUserInputTextColor does; both end
  // at the same element.
  NeedInputTextElement(text, "SetInputTextColor").Style.Color = {r, g, b, 1.0f};
}

// Changes nothing and doesn't look at the frame, so it can't fail on a wrong frame type. The
// caller gets a fixed text back.
std::string SetInputTextOutline(InGameUILayoutComponent&, bool) { return InputTextOutlineText; }

void SetInputTextWrapping(InGameUILayoutComponent& text, bool enable) {
  // For an input frame wrapping is a property of the field, not of the text style that
  // SetUserInputTextWrapping changes.
  NeedInput(text, "SetInputTextWrapping").MultiLine = enable;
}

void SetInputPlaceholder(InGameUILayoutComponent& text, const std::string& content) {
  VivideUiExtensions::SetTextMaybeRightToLeft(NeedPlaceholder(text, "SetInputPlaceholder"), content);
}

void SetInputPlaceholderFontSize(InGameUILayoutComponent& text, float size) {
  // Placeholder and size are both checked before the first write, so a refused size leaves style
  // and margins as they were.
  Text& placeholder = NeedPlaceholder(text, "SetInputPlaceholderFontSize");
  const float scaled = AdjustUiSize(NeedFontSize(text, "SetInputPlaceholderFontSize", size));
  SetAllSizes(placeholder.Style, scaled);
  // The margin grows with the font: size 14 at a multiplier of 2 is 28, with a margin of 4 on
  // every side.
  const float margin = scaled / 7.0f;
  placeholder.MarginLeft = placeholder.MarginRight = placeholder.MarginTop = placeholder.MarginBottom = margin;
}

void SetInputPlaceholderColor(InGameUILayoutComponent& text, float r, float g, float b) {
  NeedPlaceholder(text, "SetInputPlaceholderColor").Style.Color = {r, g, b, 1.0f};
}

void SetInputPlaceholderOutline(InGameUILayoutComponent& text, bool outline) {
  Text& placeholder = NeedPlaceholder(text, "SetInputPlaceholderOutline");
  // Takes over the font and the whole outline and underlay look of the host's material, replacing
  // what the placeholder had. The color and font size set by the functions above survive.
  ApplyFontMaterial(placeholder.Style, NeedHost(text, "SetInputPlaceholderOutline").GetFontMaterial(outline));
}

void SetUserInputText(InGameUILayoutComponent& text, const std::string& content) {
  // Written straight into the text element, as this frame type isn't handled through an input
  // field.
  NeedUserInputText(text, "SetUserInputText").Value = content;
  text.MarkDirty(false);
}

void SetUserInputTextFontSize(InGameUILayoutComponent& text, float size) {
  SetPlainTextFontSize(text, "SetUserInputTextFontSize", size);
}

void SetUserInputTextColor(InGameUILayoutComponent& text, float r, float g, float b) {
  NeedInputTextElement(text, "SetUserInputTextColor").Style.Color = {r, g, b, 1.0f};
}

void SetUserInputTextWrapping(InGameUILayoutComponent& text, bool enable) {
  NeedUserInputText(text, "SetUserInputTextWrapping").Style.Wrap = enable;
}

// ---- Background image

Image& BackgroundImage(InGameUILayoutComponent& ui) {
  // Adds the image when the frame has none, so any setter that goes through here gives a plain
  // frame a background image.
  return VivideUiExtensions::GetOrAddComponent<Image>(ui.GetNode());
}

void SetBackgroundImage(InGameUILayoutComponent& ui, const std::string& name) {
  // Looked up before the image component is touched, so a frame without a host throws before it
  // gets an image.
  std::shared_ptr<const Platform::Canvas::UiSprite> sprite = NeedHost(ui, "SetBackgroundImage").FindImage(name);
  Image& image = BackgroundImage(ui);
  // An unknown name isn't an error: the image is hidden and its sprite dropped.
  if (sprite == nullptr) {
    image.Enabled = false;
    image.Sprite = nullptr;
  } else {
    image.Enabled = true;
    // A filled image stays filled, so a progress bar keeps its fill when its sprite changes.
    // Otherwise a sprite with a left border is sliced, even if the image was tiled. Without that
    // border a tiled image stays tiled and a sliced one falls back to simple.
    if (image.Type != ImageType::Filled) {
      if (sprite->BorderLeft > 0.0f) image.Type = ImageType::Sliced;
      else if (image.Type != ImageType::Tiled) image.Type = ImageType::Simple;
    }
    // Moved only now, since the border test above still reads the sprite.
    image.Sprite = std::move(sprite);
  }
  // The frame layout uses the sprite's size when a background ratio is set, so a new sprite can
  // change the size of the frame.
  ui.MarkDirty(false);
}

void SetBackgroundImageTiled(InGameUILayoutComponent& ui, bool setTiled) {
  // Switching tiling off gives a simple image, whatever type it had before, sliced and filled
  // included.
  BackgroundImage(ui).Type = setTiled ? ImageType::Tiled : ImageType::Simple;
}

void SetPixelsPerUnitMultiplier(InGameUILayoutComponent& ui, float pixelsPerUnitMultiplier) {
  Image& image = BackgroundImage(ui);
  // The multiplier is meant for sliced and tiled images, so every other type, a filled one
  // included, becomes tiled.
  if (image.Type != ImageType::Sliced && image.Type != ImageType::Tiled) image.Type = ImageType::Tiled;
  image.PixelsPerUnitMultiplier = pixelsPerUnitMultiplier;
}

void SetBackgroundImageFillAmount(InGameUILayoutComponent& ui, float fill) {
  Image& image = BackgroundImage(ui);
  MakeFilled(image);
  // NaN counts as empty, and other values are limited to 0 through 1: a fill of 1.3 is stored as
  // 1.
  image.FillAmount = std::isnan(fill) ? 0.0f : std::clamp(fill, 0.0f, 1.0f);
}

float GetBackgroundImageFillAmount(const InGameUILayoutComponent& ui) {
  // Reads the node directly instead of calling BackgroundImage, so asking for the value doesn't
  // add an image. No image, or one that isn't filled, reads as 0.
  const auto& image = ui.GetNode().ImageComponent;
  return image && image->Type == ImageType::Filled ? image->FillAmount : 0.0f;
}

void SetBackgroundImageFillHorizontal(InGameUILayoutComponent& ui) { SetFillMethod(ui, FillMethod::Horizontal); }
void SetBackgroundImageFillVertical(InGameUILayoutComponent& ui) { SetFillMethod(ui, FillMethod::Vertical); }
void SetBackgroundImageFillRadial(InGameUILayoutComponent& ui) { SetFillMethod(ui, FillMethod::Radial360); }

void SetBackgroundImageFillOrigin(InGameUILayoutComponent& ui, std::int32_t origin) {
  Image& image = BackgroundImage(ui);
  MakeFilled(image);
  // Stored as given, without a range check.
  image.FillOrigin = origin;
}

void SetBackgroundImageColor(InGameUILayoutComponent& ui, float r, float g, float b, float a) {
  Image& image = BackgroundImage(ui);
  image.Color = {r, g, b, a};
  // Enabled so that the colour shows even after SetBackgroundImage hid the image for an unknown
  // name. The greyscale setter does the same.
  image.Enabled = true;
}

void SetBackgroundImageGrayScale(InGameUILayoutComponent& ui, bool isGrayScale) {
  Image& image = BackgroundImage(ui);
  image.Grey = isGrayScale;
  image.Enabled = true;
}

// Each binding is parsed before anything of the frame changes, so a text that does not parse
// leaves the frame as it was.

void SetBackgroundImageExpression(InGameUILayoutComponent& ui, const std::string& expression) {
  ui.SetBackgroundImageExpression(NeedHost(ui, "SetBackgroundImageExpression").ParseExpression(expression));
}

void SetBackgroundImageGrayScaleExpression(InGameUILayoutComponent& ui, const std::string& expression) {
  ui.SetBackgroundImageGrayScaleExpression(NeedHost(ui, "SetBackgroundImageGrayScaleExpression").ParseExpression(expression));
}

void SetBackgroundImageColorExpression(InGameUILayoutComponent& ui, const std::string& r, const std::string& g,
                                       const std::string& b, const std::string& a) {
  InGameUi& host = NeedHost(ui, "SetBackgroundImageColorExpression");
  std::vector<std::shared_ptr<Expression>> channels;
  // The list holds pointers because an initializer list can't hold references, and strings would
  // be copied. All four channels must parse before the image is enabled below; their order r, g,
  // b, a is the order the frame receives.
  for (const std::string* text : {&r, &g, &b, &a}) channels.push_back(host.ParseExpression(*text));
  BackgroundImage(ui).Enabled = true;
  ui.SetBackgroundImageColorExpression(channels);
}

void SetBackgroundImageFillAmountExpression(InGameUILayoutComponent& ui, const std::string& expression, bool inverse) {
  std::shared_ptr<Expression> parsed = NeedHost(ui, "SetBackgroundImageFillAmountExpression").ParseExpression(expression);
  // Comes after the parsing, since it may add an image to the frame and change its type. A fill
  // amount has an effect only on a filled image.
  MakeFilled(BackgroundImage(ui));
  ui.SetBackgroundImageFillAmountExpression(std::move(parsed));
  ui.SetBackgroundImageFillAmountExpressionInverse(inverse);
}

void SetEnableButtonExpression(InGameUILayoutComponent& ui, const std::string& expression) {
  ui.SetEnableButtonExpression(NeedHost(ui, "SetEnableButtonExpression").ParseExpression(expression));
}

void SetWidthExpression(InGameUILayoutComponent& ui, const std::string& expression) {
  std::shared_ptr<Expression> parsed = NeedHost(ui, "SetWidthExpression").ParseExpression(expression);
  // The multiplier is fixed when the binding is made. A later SetUiSizeMultiplier doesn't reach
  // this expression; the size has to be bound again.
  parsed->SetMultiplier(UiSizeMultiplier());
  ui.SetWidthExpression(std::move(parsed));
}

void SetHeightExpression(InGameUILayoutComponent& ui, const std::string& expression) {
  std::shared_ptr<Expression> parsed = NeedHost(ui, "SetHeightExpression").ParseExpression(expression);
  parsed->SetMultiplier(UiSizeMultiplier());
  ui.SetHeightExpression(std::move(parsed));
}

// Blocking works through the background image, so a frame without one gets one here, even when the
// value is false.
void SetBlockInput(InGameUILayoutComponent& ui, bool value) { BackgroundImage(ui).RaycastTarget = value; }

// ---- Tooltip

void SetTooltipText(InGameUILayoutComponent& ui, const std::string& text) {
  ui.Tooltip = text;
  // The frame has to catch the pointer for a tooltip to notice it. Blocking is switched on for an
  // empty text too, and clearing the tooltip doesn't switch it off.
  SetBlockInput(ui, true);
}

}  // namespace VORN::Engine::Ui::FrameProperties
