// The frame property functions over real frames of a standalone host: text sizes scaled by the
// UI size multiplier at the call, the text's look (8-bit outline and shadow colours, switches
// that keep their settings), logical alignments in both reading directions, input and
// user-input text elements (doubled integer sizes, the field's value, the placeholder's size,
// margins and font material), the background image's draw types as sprites, tiling and fills
// change them, tooltips catching input, bindings parsed at the call (a width taking the
// multiplier of that moment, a text that does not parse changing nothing), and the errors for
// frames without the needed part.

#include <gtest/gtest.h>

#include <cmath>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Ui/InGame/FrameProperties.h"
#include "Engine/Ui/InGame/InGameUi.h"
#include "Engine/Ui/InGameUILayoutComponent.h"
#include "platform/localization/Localization.h"
#include "platform/prefs/PersistentData.h"
#include "tests/Engine/Ui/InGame/ScriptingEngineStub.h"

namespace VORN::Engine::Ui {
namespace {

namespace P = FrameProperties;
using Platform::Canvas::FillMethod;
using Platform::Canvas::ImageType;
using Platform::Canvas::Node;
using Platform::Canvas::TextAlignment;
using Platform::Canvas::UiSprite;

// Restores the process-wide multiplier, whatever a test sets.
struct ScopedMultiplier {
  // The setter returns the multiplier it replaces, so this one call both installs the new value
  // and saves the old one. Nested scopes unwind in reverse order, and each puts back what it
  // found.
  explicit ScopedMultiplier(float value) : previous(P::SetUiSizeMultiplier(value)) {}
  ~ScopedMultiplier() { P::SetUiSizeMultiplier(previous); }
  float previous;
};

// The message of a call that must fail, or "" when it did not.
template <class Call>
std::string ErrorOf(Call&& call) {
  // Only exceptions derived from std::exception become a message here; any other type passes
  // through to the test framework. A throw whose message is empty could not be told from a call
  // that succeeded, so callers compare with a non-empty text.
  try {
    call();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// The fixture shares its name with the namespace of the functions under test. From here on the
// plain name means this class, which is why the tests reach the functions through the alias P,
// declared before it. Each test gets a new fixture and so its own host, but the size multiplier
// and the language do not belong to the fixture, and a test that changes them has to put them
// back.
class FrameProperties : public ::testing::Test {
 protected:
  std::unique_ptr<InGameUi> ui = InGameUi::CreateStandalone();
  std::string error;

  // Takes a pointer to one of the host's factory members, so one helper serves texts, inputs,
  // buttons and plain frames. The factories report failure through the string, which must still be
  // empty afterwards. The new frame goes directly under the host's root.
  InGameUILayoutComponent& Make(Node& (InGameUi::*make)(Node&, std::string&)) {
    Node& node = (ui.get()->*make)(ui->GetRoot(), error);
    EXPECT_EQ(error, "");
    return *InGameUILayoutComponent::Of(node);
  }
  // Reaches the text that the field draws, not the value it stores. Tests that read it check that
  // a value or style set on the field has arrived in what is displayed.
  static Platform::Canvas::Text& InputText(InGameUILayoutComponent& input) {
    return *input.GetNode().InputComponent->TextNode->TextComponent;
  }
  static Platform::Canvas::Text& Placeholder(InGameUILayoutComponent& input) {
    return *input.GetNode().InputComponent->Placeholder->TextComponent;
  }
  // Marks clean the frame and its ancestors, so that a later mark shows.
  static void Clean(InGameUILayoutComponent& frame) {
    // The walk starts at the frame itself and ends after the topmost layout, whose ParentFrame is
    // null. Without the reset, the flag left from creating the frame would satisfy the dirty
    // checks whatever the tested call did.
    for (InGameUILayoutComponent* at = &frame; at != nullptr; at = at->ParentFrame()) at->IsDirty = false;
  }
};

TEST_F(FrameProperties, FontSizesAreScaledByTheMultiplierAtTheCallAndMarkTheFrame) {
  InGameUILayoutComponent& text = Make(&InGameUi::NewText);
  // A reference, not a copy: the expectations below read the live style after each call.
  const auto& style = text.GetTextElement()->Style;
  {
    ScopedMultiplier multiplier(1.5f);
    Clean(text);
    // 20 x 1.5 = 30, written to the size and to both ends of the range.
    P::SetTextFontSize(text, 20);
    EXPECT_EQ(style.FontSize, 30.0f);
    EXPECT_EQ(style.FontSizeMin, 30.0f);
    EXPECT_EQ(style.FontSizeMax, 30.0f);
    EXPECT_TRUE(text.IsDirty);
    EXPECT_TRUE(ui->GetRootLayout().IsDirty) << "the mark reaches the root";
    // Only the lower end moves, to 10 x 1.5 = 15; the size and the maximum keep the 30 of the call
    // before.
    P::SetTextFontSizeMin(text, 10);
    EXPECT_EQ(style.FontSizeMin, 15.0f);
    EXPECT_EQ(style.FontSize, 30.0f);
  }
  // Later changes of the multiplier do not rescale what was set.
  EXPECT_EQ(style.FontSizeMax, 30.0f);
  // The range in both orders: a size after a minimum collapses it, a minimum after a size keeps it.
  P::SetTextFontSize(text, 20);
  // The scope above has ended, so the sizes arrive unscaled again. The expected 10, 20 and 40 rest
  // on the multiplier being 1 outside any ScopedMultiplier.
  P::SetTextFontSizeMin(text, 10);
  EXPECT_EQ(style.FontSizeMin, 10.0f);
  EXPECT_EQ(style.FontSizeMax, 20.0f);
  P::SetTextFontSizeMax(text, 40);
  EXPECT_EQ(style.FontSizeMax, 40.0f);
  // A size that is no number is refused before anything changes.
  EXPECT_NE(ErrorOf([&] { P::SetTextFontSize(text, NAN); }).find("SetTextFontSize"), std::string::npos);
  // Still the 20 from before the refused call, so the number is checked before the first write to
  // the style.
  EXPECT_EQ(style.FontSize, 20.0f);
}

TEST_F(FrameProperties, TheTextsLookKeepsEightBitColoursAndSwitchesThatKeepTheirSettings) {
  InGameUILayoutComponent& text = Make(&InGameUi::NewText);
  const auto& style = text.GetTextElement()->Style;
  // Kept for comparison with the width after switching off. It has to be above zero, or "the width
  // is unchanged" would also hold for a switch that clears it.
  const float outlineWidth = style.OutlineWidth;
  ASSERT_GT(outlineWidth, 0.0f) << "the text template is outlined";
  P::SetTextColor(text, 0.2f, 0.4f, 0.6f);
  // The call takes three channels; the alpha becomes 1.
  EXPECT_EQ(style.Color, (Platform::Host::Color{0.2f, 0.4f, 0.6f, 1.0f}));

  P::SetTextOutline(text, false);
  EXPECT_FALSE(style.OutlineEnabled);
  EXPECT_EQ(style.OutlineWidth, outlineWidth);
  P::SetTextOutline(text, true);
  EXPECT_TRUE(style.OutlineEnabled);
  P::SetTextOutlineOutside(text, true);
  P::SetTextOutlineWidth(text, 0.3f);
  P::SetTextOutlineSoftness(text, 0.1f);
  EXPECT_TRUE(style.OutlineOutside);
  EXPECT_EQ(style.OutlineWidth, 0.3f);
  EXPECT_EQ(style.OutlineSoftness, 0.1f);
  // 0.5 rounds to 128 / 255; values outside 0..1 are clamped.
  P::SetTextOutlineColor(text, 0.5f, 2.0f, -1.0f, 1.0f);
  EXPECT_EQ(style.OutlineColor, (Platform::Host::Color{128 / 255.0f, 1.0f, 0.0f, 1.0f}));

  P::SetTextShadow(text, false);
  EXPECT_FALSE(style.UnderlayEnabled);
  // The shadow is switched off at this point, yet its colour, width, softness and offset are all
  // stored. The alpha shows the 8-bit step: 0.25 x 255 = 63.75, which rounds to 64.
  P::SetTextShadowColor(text, 0, 0, 0, 0.25f);
  EXPECT_EQ(style.UnderlayColor.a, 64 / 255.0f);
  P::SetTextShadowWidth(text, 0.4f);
  P::SetTextShadowSoftness(text, 0.2f);
  P::SetTextShadowDirection(text, 3, -2);
  EXPECT_EQ(style.UnderlayDilate, 0.4f);
  EXPECT_EQ(style.UnderlaySoftness, 0.2f);
  EXPECT_EQ(style.UnderlayOffset.x, 3.0f);
  EXPECT_EQ(style.UnderlayOffset.y, -2.0f);

  P::SetTextWrapping(text, false);
  EXPECT_FALSE(style.Wrap);
  // The flag means "may overflow": false cuts the text off, true lets it run past its box.
  P::SetTextOverflow(text, false);
  EXPECT_EQ(style.Overflow, Platform::Canvas::TextOverflow::Truncate);
  P::SetTextOverflow(text, true);
  EXPECT_EQ(style.Overflow, Platform::Canvas::TextOverflow::Overflow);
}

TEST_F(FrameProperties, AlignmentNamesAreExactAndMirrorInRightToLeftUnlessTheFrameOptsOut) {
  Platform::ScopedDataFolder folder;
  InGameUILayoutComponent& text = Make(&InGameUi::NewText);
  const auto& style = text.GetTextElement()->Style;
  // In a right-to-left language only the horizontal side is swapped: "bottom-end" becomes
  // BottomLeft and keeps its bottom, while "top" names no side and stays as it is. The last row
  // must stay last, because the check of unknown names further down expects the Left it leaves
  // behind.
  const struct {
    const char* language;
    bool rtlSupport;
    const char* name;
    TextAlignment expected;
  } cases[] = {
      {"English", true, "start", TextAlignment::Left},       {"English", true, "end", TextAlignment::Right},
      {"English", true, "top-end", TextAlignment::TopRight}, {"English", true, "bottom", TextAlignment::Bottom},
      {"Arabic", true, "start", TextAlignment::Right},       {"Arabic", true, "bottom-end", TextAlignment::BottomLeft},
      {"Arabic", true, "top", TextAlignment::Top},           {"Arabic", false, "start", TextAlignment::Left},
  };
  for (const auto& c : cases) {
    Platform::LocalizationManager::SetCurrentLanguage(c.language);
    // The language and the opt-out are both in place before the alignment is set, so that call has
    // what it needs to choose the side. The frame stores the opposite of the argument, in
    // DisableRtlSupport.
    P::SetTextRtlSupport(text, c.rtlSupport);
    EXPECT_EQ(text.DisableRtlSupport, !c.rtlSupport);
    P::SetTextAlignment(text, c.name);
    EXPECT_EQ(style.Alignment, c.expected) << c.language << " " << c.name;
  }
  // Unknown names, a centred one and a wrong case among them, change nothing.
  for (const char* name : {"center", "Start", "", "top-start "}) {
    // The language is still Arabic and the opt-out still on from the last table row. The names are
    // compared whole: a capital letter or a trailing blank is enough to make one unknown, and an
    // unknown name is ignored without an error.
    P::SetTextAlignment(text, name);
    EXPECT_EQ(style.Alignment, TextAlignment::Left) << name;
  }
  // The language is set through a static call and not held by the fixture, so the test puts it
  // back itself.
  Platform::LocalizationManager::SetCurrentLanguage("English");
}

TEST_F(FrameProperties, InputTextElementsTakeDoubledIntegerSizesAndTheFieldShowsItsValue) {
  InGameUILayoutComponent& input = Make(&InGameUi::NewInput);
  InGameUILayoutComponent& user = Make(&InGameUi::NewUserInputText);
  // A user-input text frame keeps its text in a child node called "Text", so the test looks it up
  // there.
  Platform::Canvas::Text& userText = *user.GetNode().Find("Text")->TextComponent;
  // 2 x 10.3 = 20.6 is cut to 20; rounding would give 21.
  P::SetInputTextFontSize(input, 10.3f);
  EXPECT_EQ(InputText(input).Style.FontSize, 20.0f);
  {
    ScopedMultiplier multiplier(1.5f);
    // The order of the steps matters: 7.9 x 1.5 = 11.85 is doubled first and cut to an integer
    // last, giving 23. Cutting before doubling would give 22.
    P::SetUserInputTextFontSize(user, 7.9f);  // 2 x 11.85 = 23.7
    EXPECT_EQ(userText.Style.FontSize, 23.0f);
  }
  P::SetInputTextColor(input, 1, 0, 0);
  P::SetUserInputTextColor(user, 0, 1, 0);
  EXPECT_EQ(InputText(input).Style.Color, (Platform::Host::Color{1, 0, 0, 1}));
  EXPECT_EQ(userText.Style.Color, (Platform::Host::Color{0, 1, 0, 1}));

  P::SetInputText(input, "hello");
  EXPECT_EQ(P::GetInputText(input), "hello");
  EXPECT_EQ(InputText(input).Value, "hello") << "a value set from code shows at once";
  EXPECT_FALSE(input.GetNode().InputComponent->Placeholder->ActiveSelf());
  // Emptying the field brings the placeholder back, so its visibility follows the value in both
  // directions.
  P::SetInputText(input, "");
  EXPECT_TRUE(input.GetNode().InputComponent->Placeholder->ActiveSelf());
  // For an input field wrapping is a switch of the input component, MultiLine. For a user-input
  // text, below, it is the Wrap flag of the text's style.
  P::SetInputTextWrapping(input, true);
  EXPECT_TRUE(input.GetNode().InputComponent->MultiLine);

  P::SetUserInputText(user, "typed");
  EXPECT_EQ(userText.Value, "typed");
  P::SetUserInputTextWrapping(user, false);
  EXPECT_FALSE(userText.Style.Wrap);

  // Outline is not for input texts: the message comes back and nothing changes.
  const Platform::Canvas::TextStyle before = InputText(input).Style;
  // The refusal is a returned text, not an exception, and it is the same for switching on and off.
  // The whole style is compared with a copy taken before, so a change to any compared setting
  // would show.
  EXPECT_EQ(P::SetInputTextOutline(input, true), "Input text doesn't support outline.");
  EXPECT_EQ(P::SetInputTextOutline(input, false), P::InputTextOutlineText);
  EXPECT_EQ(InputText(input).Style, before);
}

TEST_F(FrameProperties, ThePlaceholdersSizeMarginsMaterialAndDirection) {
  Platform::ScopedDataFolder folder;
  InGameUILayoutComponent& input = Make(&InGameUi::NewInput);
  Platform::Canvas::Text& placeholder = Placeholder(input);
  // Unlike the text of the field, the placeholder takes its size undoubled: 14 stays 14. The
  // minimum and maximum take the same value.
  P::SetInputPlaceholderFontSize(input, 14);
  EXPECT_EQ(placeholder.Style.FontSize, 14.0f);
  EXPECT_EQ(placeholder.Style.FontSizeMin, 14.0f);
  EXPECT_EQ(placeholder.Style.FontSizeMax, 14.0f);
  for (float margin : {placeholder.MarginLeft, placeholder.MarginRight, placeholder.MarginTop, placeholder.MarginBottom})
    EXPECT_EQ(margin, 2.0f);
  P::SetInputPlaceholderColor(input, 0.5f, 0.5f, 0.5f);

  // The material switch takes the host's shared look but keeps the placeholder's own size and colour.
  P::SetInputPlaceholderOutline(input, false);
  // The expected look is read from the host instead of being written as constants, so the test
  // follows a change of the shared material.
  const Platform::Canvas::TextStyle plain = ui->GetFontMaterial(false);
  EXPECT_EQ(placeholder.Style.OutlineWidth, plain.OutlineWidth);
  EXPECT_EQ(placeholder.Style.UnderlayColor, plain.UnderlayColor);
  EXPECT_EQ(placeholder.Style.FontSize, 14.0f);
  EXPECT_EQ(placeholder.Style.Color, (Platform::Host::Color{0.5f, 0.5f, 0.5f, 1.0f}));
  P::SetInputPlaceholderOutline(input, true);
  EXPECT_EQ(placeholder.Style.OutlineWidth, ui->GetFontMaterial(true).OutlineWidth);
  // Makes sure the two materials really differ in outline width; if they were equal, the
  // comparisons above would pass even with a switch that does nothing.
  EXPECT_NE(placeholder.Style.OutlineWidth, plain.OutlineWidth);

  // A left-aligned placeholder reads from the right in a right-to-left language, and back.
  ASSERT_EQ(placeholder.Style.Alignment, TextAlignment::Left);
  Platform::LocalizationManager::SetCurrentLanguage("Arabic");
  // The direction is checked after the placeholder is set again, not straight after the language
  // change.
  P::SetInputPlaceholder(input, "name");
  EXPECT_TRUE(placeholder.Style.RightToLeft);
  EXPECT_EQ(placeholder.Style.Alignment, TextAlignment::Right);
  Platform::LocalizationManager::SetCurrentLanguage("English");
  // The text is the same "name" as in the call before, and the direction still has to turn back. A
  // shortcut that returns early on an unchanged text would break this.
  P::SetInputPlaceholder(input, "name");
  EXPECT_FALSE(placeholder.Style.RightToLeft);
  EXPECT_EQ(placeholder.Style.Alignment, TextAlignment::Left);
  EXPECT_EQ(placeholder.Value, "name");
}

TEST_F(FrameProperties, FramesWithoutTheNeededPartAreRefusedByName) {
  InGameUILayoutComponent& plain = Make(&InGameUi::NewFrame);
  InGameUILayoutComponent& text = Make(&InGameUi::NewText);
  InGameUILayoutComponent& input = Make(&InGameUi::NewInput);
  // The error messages quote the node's name, so the expected texts are built from the names the
  // host gave.
  const std::string frame = plain.GetNode().Name(), label = text.GetNode().Name(), field = input.GetNode().Name();
  // Each message names the function called, the node, and the kind of frame it wanted. An input
  // frame counts neither as a text frame nor as a user-input text frame. The row with "{gold}" has
  // no binding of that name registered, so the kind of frame must be reported ahead of any trouble
  // with the expression.
  const struct {
    std::string message;
    std::function<void()> call;
  } cases[] = {
      {"SetTextColor: " + frame + " is not a text frame.", [&] { P::SetTextColor(plain, 1, 1, 1); }},
      {"SetTextAlignment: " + field + " is not a text frame.", [&] { P::SetTextAlignment(input, "start"); }},
      {"SetTextExpression: " + frame + " is not a text frame.", [&] { P::SetTextExpression(plain, "{gold}"); }},
      {"GetInputText: " + label + " is not an input frame.", [&] { P::GetInputText(text); }},
      {"SetInputTextFontSize: " + frame + " is not an input frame.", [&] { P::SetInputTextFontSize(plain, 10); }},
      {"SetInputPlaceholder: " + label + " is not an input frame.", [&] { P::SetInputPlaceholder(text, "x"); }},
      {"SetUserInputText: " + field + " is not a user-input text frame.", [&] { P::SetUserInputText(input, "x"); }},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.call), c.message);
  // Nothing was added on the way.
  EXPECT_FALSE(plain.GetNode().ImageComponent);
}

// Adds an image lookup with two known sprites to the frame fixture: "panel", which has a border,
// and "icon", which has none. Any other name gives null, which stands for an unknown image.
class BackgroundImage : public FrameProperties {
 protected:
  BackgroundImage() {
    bordered->Name = "panel";
    // One border above zero is enough for the sprite to be drawn sliced; the other sides are left
    // at their defaults.
    bordered->BorderLeft = 8;
    plainSprite->Name = "icon";
    // The lambda uses members declared below the constructor. They are already built when its body
    // runs, because members are initialised before the constructor body.
    ui->SetImageLookup([this](const std::string& name) -> std::shared_ptr<const UiSprite> {
      asked.push_back(name);
      if (name == "panel") return bordered;
      if (name == "icon") return plainSprite;
      return nullptr;
    });
  }
  std::shared_ptr<UiSprite> bordered = std::make_shared<UiSprite>();
  std::shared_ptr<UiSprite> plainSprite = std::make_shared<UiSprite>();
  std::vector<std::string> asked;
};

TEST_F(BackgroundImage, TheSpriteSetsTheDrawTypeUnlessTheImageIsFilledOrTiled) {
  InGameUILayoutComponent& frame = Make(&InGameUi::NewFrame);
  Node& node = frame.GetNode();
  const Node& tooltipPanel = *ui->GetHostNode().Find("Tooltip/Frame");
  // Remembered so that the end of the test can tell whether any of the lookups touched the
  // tooltip's panel.
  const auto tooltipSprite = tooltipPanel.ImageComponent ? tooltipPanel.ImageComponent->Sprite : nullptr;
  P::SetBackgroundImage(frame, "icon");
  ASSERT_TRUE(node.ImageComponent);
  EXPECT_FALSE(node.ImageComponent->RaycastTarget) << "an image added on first use catches no input";
  // Filled is kept whatever the sprite. Otherwise a bordered sprite makes the image Sliced, even
  // if it was Tiled, and a borderless one turns Sliced into Simple but leaves Tiled alone.
  const struct {
    ImageType before;
    const char* name;
    ImageType after;
  } cases[] = {
      {ImageType::Simple, "panel", ImageType::Sliced}, {ImageType::Filled, "panel", ImageType::Filled},
      {ImageType::Tiled, "panel", ImageType::Sliced},  {ImageType::Sliced, "icon", ImageType::Simple},
      {ImageType::Tiled, "icon", ImageType::Tiled},    {ImageType::Filled, "icon", ImageType::Filled},
  };
  for (const auto& c : cases) {
    // The type is written directly, so a row does not depend on the result of the row before it.
    node.ImageComponent->Type = c.before;
    Clean(frame);
    P::SetBackgroundImage(frame, c.name);
    EXPECT_EQ(node.ImageComponent->Type, c.after) << c.name << " on type " << static_cast<int>(c.before);
    EXPECT_TRUE(node.ImageComponent->Enabled);
    EXPECT_EQ(node.ImageComponent->Sprite, std::string(c.name) == "panel" ? bordered : plainSprite);
    EXPECT_TRUE(frame.IsDirty);
  }
  // An unknown name disables and clears the image.
  P::SetBackgroundImage(frame, "missing");
  EXPECT_FALSE(node.ImageComponent->Enabled);
  EXPECT_EQ(node.ImageComponent->Sprite, nullptr);
  // One call creates the image, six come from the table and one asks for the missing name: 1 + 6 +
  // 1 = 8.
  EXPECT_EQ(asked.size(), 8u) << "one lookup per call";
  // Looking sprites up leaves the tooltip's own panel as it was.
  EXPECT_EQ(tooltipPanel.ImageComponent ? tooltipPanel.ImageComponent->Sprite : nullptr, tooltipSprite);
}

TEST_F(BackgroundImage, TilingFillsColourAndGreyScale) {
  InGameUILayoutComponent& frame = Make(&InGameUi::NewFrame);
  // Refers to the node's own component slot, which is still empty here. The next setter fills it,
  // and the reference then sees the new image; a copy taken now would stay empty.
  auto& image = frame.GetNode().ImageComponent;
  EXPECT_EQ(P::GetBackgroundImageFillAmount(frame), 0.0f) << "no image yet";
  // On a frame without an image this one call adds the image, makes it Filled and picks the
  // horizontal method.
  P::SetBackgroundImageFillAmount(frame, 0.25f);
  EXPECT_EQ(image->Type, ImageType::Filled);
  EXPECT_EQ(image->Method, FillMethod::Horizontal);
  EXPECT_EQ(P::GetBackgroundImageFillAmount(frame), 0.25f);
  P::SetBackgroundImageFillVertical(frame);
  // 1.5 is limited to a full bar, 1.
  P::SetBackgroundImageFillAmount(frame, 1.5f);
  P::SetBackgroundImageFillOrigin(frame, 1);
  EXPECT_EQ(image->Method, FillMethod::Vertical) << "an image already filled keeps its method";
  EXPECT_EQ(image->FillAmount, 1.0f);
  EXPECT_EQ(image->FillOrigin, 1);
  P::SetBackgroundImageFillRadial(frame);
  EXPECT_EQ(image->Method, FillMethod::Radial360);

  P::SetBackgroundImageTiled(frame, false);
  EXPECT_EQ(image->Type, ImageType::Simple) << "untiling a filled image makes it simple";
  EXPECT_EQ(P::GetBackgroundImageFillAmount(frame), 0.0f) << "an image that is not filled reads 0";
  // Setting the origin turns the simple image back into a filled one and starts again from
  // Horizontal; the Radial360 chosen earlier does not come back.
  P::SetBackgroundImageFillOrigin(frame, 0);
  EXPECT_EQ(image->Type, ImageType::Filled);
  EXPECT_EQ(image->Method, FillMethod::Horizontal);
  P::SetBackgroundImageTiled(frame, true);
  EXPECT_EQ(image->Type, ImageType::Tiled);

  // The density multiplier makes a simple image tiled and leaves a sliced one sliced.
  P::SetBackgroundImageTiled(frame, false);
  P::SetPixelsPerUnitMultiplier(frame, 2);
  EXPECT_EQ(image->Type, ImageType::Tiled);
  // Set directly, because the call before left the image Tiled and the sliced case needs its own
  // starting point.
  image->Type = ImageType::Sliced;
  P::SetPixelsPerUnitMultiplier(frame, 0.5f);
  EXPECT_EQ(image->Type, ImageType::Sliced);
  EXPECT_EQ(image->PixelsPerUnitMultiplier, 0.5f);

  // Colour and grey scale show a disabled image again.
  P::SetBackgroundImage(frame, "missing");
  P::SetBackgroundImageColor(frame, 0.1f, 0.2f, 0.3f, 0.4f);
  EXPECT_TRUE(image->Enabled);
  EXPECT_EQ(image->Color, (Platform::Host::Color{0.1f, 0.2f, 0.3f, 0.4f}));
  // The colour call has just enabled the image, so it is disabled by hand to show that the grey
  // scale call enables it on its own.
  image->Enabled = false;
  P::SetBackgroundImageGrayScale(frame, true);
  EXPECT_TRUE(image->Enabled);
  EXPECT_TRUE(image->Grey);
  P::SetBackgroundImageGrayScale(frame, false);
  EXPECT_FALSE(image->Grey);
}

TEST_F(BackgroundImage, ATooltipMakesTheFrameCatchInput) {
  InGameUILayoutComponent& frame = Make(&InGameUi::NewFrame);
  P::SetBackgroundImageColor(frame, 1, 1, 1, 1);
  // The image exists and lets input through at this point, so the change seen below can only come
  // from the tooltip call.
  ASSERT_FALSE(frame.GetNode().ImageComponent->RaycastTarget);
  P::SetTooltipText(frame, "Gold mine");
  EXPECT_EQ(frame.Tooltip, "Gold mine");
  EXPECT_TRUE(frame.GetNode().ImageComponent->RaycastTarget);
  // The later call decides: input passes through again although the frame was given a tooltip.
  P::SetBlockInput(frame, false);
  EXPECT_FALSE(frame.GetNode().ImageComponent->RaycastTarget);
  // A frame without an image gets one that catches input at once.
  InGameUILayoutComponent& bare = Make(&InGameUi::NewFrame);
  P::SetTooltipText(bare, "Barracks");
  ASSERT_TRUE(bare.GetNode().ImageComponent);
  EXPECT_TRUE(bare.GetNode().ImageComponent->RaycastTarget);
}

// Bindings through the host's parser and the frame's binding pass, over Lua data-binding values.
class FrameBindingFunctions : public FrameProperties {
 protected:
  FrameBindingFunctions() {
    ui->SetScriptingEngine(&engine);
    // The root name "gold" is registered before any test writes an expression with it; the values
    // are then looked up under full dotted names such as "gold.amount".
    ui->RegisterBinding("gold", Scripting::ScriptObject{});
    ui->UpdateDataBindingValues(&values);
  }
  // The host keeps the pointer to the value map, and the map is destroyed before the host because
  // derived members go first. Taking the pointer back here keeps the host from holding a dangling
  // one.
  ~FrameBindingFunctions() override { ui->UpdateDataBindingValues(nullptr); }
  Testing::ScriptingEngineStub engine;
  std::map<std::string, Scripting::ScriptValue> values{
      {"gold.amount", 12.0}, {"gold.share", 0.25}, {"gold.open", 0.0}, {"gold.red", 1.0}};
};

TEST_F(FrameBindingFunctions, BoundValuesFollowTheirExpressionsAndSizesTakeTheMultiplierOfTheCall) {
  InGameUILayoutComponent& text = Make(&InGameUi::NewText);
  InGameUILayoutComponent& box = Make(&InGameUi::NewFrame);
  InGameUILayoutComponent& bar = Make(&InGameUi::NewFrame);
  InGameUILayoutComponent& button = Make(&InGameUi::NewButton);
  P::SetTextExpression(text, "Gold: {gold.amount}");
  {
    ScopedMultiplier multiplier(2.0f);
    // A size is a bare expression, while a text puts its expressions in braces. The factor 2 is
    // taken now and applied at each pass: 12 x 2 = 24, for both the minimum and the maximum width.
    P::SetWidthExpression(box, "gold.amount");
  }
  // Outside the scope, so the same expression gives a height of 12.
  P::SetHeightExpression(box, "gold.amount");
  P::SetBackgroundImageFillAmountExpression(bar, "gold.share", true);
  ASSERT_TRUE(bar.GetNode().ImageComponent);
  EXPECT_EQ(bar.GetNode().ImageComponent->Type, ImageType::Filled) << "filled at the call, before any pass";
  EXPECT_EQ(bar.GetNode().ImageComponent->Method, FillMethod::Horizontal);
  // The four expressions are red, green, blue and alpha, giving 1, 0.25, 0.25 and 1. The box had
  // no image before this binding.
  P::SetBackgroundImageColorExpression(box, "gold.red", "gold.share", "gold.share", "gold.red");
  P::SetEnableButtonExpression(button, "gold.open");
  {
    ScopedMultiplier later(3.0f);  // changed after the call: the width keeps the factor 2
    // The pass evaluates the expressions and writes the results. Had the width used the multiplier
    // of this moment, it would be 12 x 3 = 36.
    ui->UpdateBinding();
  }
  EXPECT_EQ(text.GetTextElement()->Value, "Gold: 12");
  EXPECT_EQ(box.MinWidth, 24.0f);
  EXPECT_EQ(box.MaxWidth, 24.0f);
  EXPECT_EQ(box.MinHeight, 12.0f);
  EXPECT_EQ(bar.GetNode().ImageComponent->FillAmount, 0.75f) << "inverse: 1 - 0.25";
  EXPECT_EQ(box.GetNode().ImageComponent->Color, (Platform::Host::Color{1.0f, 0.25f, 0.25f, 1.0f}));
  ASSERT_TRUE(button.GetNode().ButtonComponent);
  // The bound value 0 counts as false and disables the button.
  EXPECT_FALSE(button.GetNode().ButtonComponent->Interactable);
  // Changed in place without handing the map over again: the next pass reads the current values
  // through the pointer the host kept.
  values["gold.amount"] = 13.0;
  ui->UpdateBinding();
  EXPECT_EQ(text.GetTextElement()->Value, "Gold: 13");
}

TEST_F(FrameBindingFunctions, ATextThatDoesNotParseChangesNothing) {
  InGameUILayoutComponent& frame = Make(&InGameUi::NewFrame);
  InGameUILayoutComponent& text = Make(&InGameUi::NewText);
  EXPECT_EQ(ErrorOf([&] { P::SetBackgroundImageFillAmountExpression(frame, "", true); }), "Expression cannot be empty.");
  // The first two channels are valid and only the third is empty, so all the channels have to be
  // parsed before the image is added or a binding is registered.
  EXPECT_EQ(ErrorOf([&] { P::SetBackgroundImageColorExpression(frame, "gold.red", "gold.red", "", "gold.red"); }),
            "Expression cannot be empty.");
  EXPECT_FALSE(frame.GetNode().ImageComponent) << "no image was added for a binding that failed";
  P::SetTextExpression(text, "{gold.amount}");
  EXPECT_EQ(ErrorOf([&] { P::SetTextExpression(text, "Gold: {gold.amount"); }), "Missing closing }");
  ui->UpdateBinding();
  EXPECT_EQ(text.GetTextElement()->Value, "12") << "the binding before the failed call stays";
  // Neither failed call left anything behind, not even bindings for the channels that did parse.
  EXPECT_FALSE(frame.HasBindings());
}

}  // namespace
}  // namespace VORN::Engine::Ui
