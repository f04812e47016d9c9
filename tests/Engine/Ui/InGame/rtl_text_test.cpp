// The right-to-left text helpers: direction, alignment mirroring, the shaping and reordering of
// right-to-left text with its rich-text tags, and getting or adding components.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Engine/Ui/InGame/RtlText.h"
#include "platform/localization/Localization.h"
#include "platform/prefs/PersistentData.h"

namespace VORN::Engine::Ui {
namespace {

using Platform::Canvas::TextAlignment;
using Platform::LocalizationManager;

TEST(RtlTextTest, LogicalAlignmentNamesMirrorInRightToLeft) {
  struct Case {
    std::optional<std::string_view> name;
    TextAlignment leftToRight, rightToLeft;
  };
  // Starting from the middle centre, which no name gives: a name outside the table keeps it.
  for (const Case& c : {Case{"top-start", TextAlignment::TopLeft, TextAlignment::TopRight},
                        Case{"top", TextAlignment::Top, TextAlignment::Top},
                        Case{"top-end", TextAlignment::TopRight, TextAlignment::TopLeft},
                        Case{"start", TextAlignment::Left, TextAlignment::Right},
                        Case{"end", TextAlignment::Right, TextAlignment::Left},
                        Case{"bottom-start", TextAlignment::BottomLeft, TextAlignment::BottomRight},
                        Case{"bottom", TextAlignment::Bottom, TextAlignment::Bottom},
                        Case{"bottom-end", TextAlignment::BottomRight, TextAlignment::BottomLeft},
                        Case{"center", TextAlignment::Center, TextAlignment::Center},
                        Case{"Start", TextAlignment::Center, TextAlignment::Center},
                        Case{std::nullopt, TextAlignment::Center, TextAlignment::Center}}) {
    for (bool rtl : {false, true}) {
      Platform::Canvas::Text text;
      text.Style.Alignment = TextAlignment::Center;
      VivideUiExtensions::SetTextAlignment(text, c.name, rtl);
      EXPECT_EQ(text.Style.Alignment, rtl ? c.rightToLeft : c.leftToRight) << c.name.value_or("(none)") << rtl;
    }
  }
}

TEST(RtlTextTest, TheCurrentLanguageSetsDirectionAndMirrorsOnlyTheMiddleRow) {
  Platform::ScopedDataFolder folder;
  struct Case {
    const char* language;
    TextAlignment before, after;
  };
  for (const Case& c : {Case{"Arabic", TextAlignment::Left, TextAlignment::Right},
                        Case{"Arabic", TextAlignment::TopLeft, TextAlignment::TopLeft},
                        Case{"Arabic", TextAlignment::Center, TextAlignment::Center},
                        Case{"English", TextAlignment::Right, TextAlignment::Left},
                        Case{"English", TextAlignment::BottomRight, TextAlignment::BottomRight}}) {
    LocalizationManager::SetCurrentLanguage(c.language);
    const bool rtl = std::string_view(c.language) == "Arabic";
    Platform::Canvas::Text text;
    text.Style.Alignment = c.before;
    text.Style.RightToLeft = !rtl;
    VivideUiExtensions::SetTextMaybeRightToLeft(text, "(\xD8\xB3)");  // "(" seen ")"
    EXPECT_EQ(text.Style.Alignment, c.after) << c.language;
    EXPECT_EQ(text.Style.RightToLeft, rtl) << c.language;
    EXPECT_EQ(text.Value, rtl ? "(\xEF\xBA\xB1)" : "(\xD8\xB3)") << c.language;
  }
}

TEST(RtlTextTest, RightToLeftTextIsShapedAndReorderedWithItsTagsIntact) {
  struct Case {
    const char* what;
    const char* text;
    bool richText;
    const char* expected;
  };
  for (const Case& c : {
           // "salam" in a colour, then "alaykum": the words swap, each reversed in its joined forms
           // (the lam and alef of "salam" join into one ligature).
           Case{"tagged words", "<color=red>\u0633\u0644\u0627\u0645</color> \u0639\u0644\u064A\u0643\u0645", true,
                "\uFEE2\uFEDC\uFEF4\uFEE0\uFECB <color=red>\uFEE1\uFEFC\uFEB3</color>"},
           // Nested tags split by the reordering are closed and opened again around the same letters;
           // a tag that never closes goes out before the letter after it.
           Case{"nested and point tags", "<b>\u0628<color=red>\u062A</color></b><pos=50%>\u062B", true,
                "<pos=50%>\uFE9A<b><color=red>\uFE98</color>\uFE91</b>"},
           Case{"lam-alef ligature", "\u0644\u0627", true, "\uFEFB"},
           Case{"digits keep their order", "\u0633\u0644\u0627\u0645 123", true, "123 \uFEE1\uFEFC\uFEB3"},
           Case{"brackets mirror", "(\u0633)", true, "(\uFEB1)"},
           Case{"left-to-right paragraph", "abc 12", true, "abc 12"},
           Case{"unmatched tag", "\u0633</i>", true, "\uFEB1</i>"},
           Case{"tags as text", "\u0633<b>", false, "<b>\uFEB1"},
           Case{"tag read", "\u0633<b>", true, "\uFEB1<b>"},
           Case{"outside the basic plane", "\U0001F600\u0633", true, "\uFEB1\U0001F600"},
           Case{"bad UTF-8", "\xFF\u0633", true, "\uFEB1\uFFFD"},
           Case{"empty", "", true, ""},
       }) {
    EXPECT_EQ(VivideUiExtensions::FixRightToLeft(c.text, c.richText), c.expected) << c.what;
  }
}

TEST(RtlTextTest, DeeplyNestedTagsAllComeOutWithTheirLetter) {
  // Past the text layout's depth limit tags stop opening (they stay where they stand), so the
  // nesting an outside text can build stays bounded.
  for (int depth : {3, 40, 20000}) {
    std::string deep;
    for (int i = 0; i < depth; ++i) deep += "<b>";
    deep += "\u0633";
    std::string closing;
    for (int i = 0; i < depth; ++i) closing += "</b>";
    const std::string fixed = VivideUiExtensions::FixRightToLeft(deep + closing, true);
    // The letter's presentation form is one byte longer; no tag is lost or added.
    EXPECT_EQ(fixed.size(), deep.size() + closing.size() + 1) << depth;
    if (depth == 3) {
      EXPECT_EQ(fixed, "<b><b><b>\uFEB1</b></b></b>");
    }
  }
}

TEST(RtlTextTest, SettingContentInADirectionSwitchesRenderingAndFixesOnlyRightToLeft) {
  Platform::Canvas::Text text;
  text.Style.Alignment = TextAlignment::Left;
  VivideUiExtensions::SetTextContent(text, "<b>\u0633\u0644\u0627\u0645</b>", true);
  EXPECT_TRUE(text.Style.RightToLeft);
  EXPECT_EQ(text.Value, "<b>\uFEE1\uFEFC\uFEB3</b>");
  EXPECT_EQ(text.Style.Alignment, TextAlignment::Left);  // the alignment is the caller's
  VivideUiExtensions::SetTextContent(text, "<b>\u0633</b>", false);
  EXPECT_FALSE(text.Style.RightToLeft);
  EXPECT_EQ(text.Value, "<b>\u0633</b>");
}

TEST(RtlTextTest, GetOrAddComponentKeepsWhatIsThereAndAddsImagesThatCatchNoPointer) {
  Platform::Canvas::Canvas canvas;
  Platform::Canvas::Node& node = canvas.Root().CreateChild("frame");
  Platform::Canvas::Image& added = VivideUiExtensions::GetOrAddComponent<Platform::Canvas::Image>(node);
  EXPECT_FALSE(added.RaycastTarget);
  added.RaycastTarget = true;
  added.Color = {0.5f, 0.5f, 0.5f, 1.0f};
  Platform::Canvas::Image& again = VivideUiExtensions::GetOrAddComponent<Platform::Canvas::Image>(node);
  EXPECT_EQ(&again, &added);
  EXPECT_TRUE(again.RaycastTarget);
  EXPECT_EQ(again.Color.r, 0.5f);
  EXPECT_TRUE(VivideUiExtensions::GetOrAddComponent<Platform::Canvas::Button>(node).Interactable);
  EXPECT_TRUE(node.ButtonComponent.has_value());
  VivideUiExtensions::GetOrAddComponent<Platform::Canvas::PointerHandlers>(node);
  EXPECT_TRUE(node.Handlers.has_value());
}

}  // namespace
}  // namespace VORN::Engine::Ui
