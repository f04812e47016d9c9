// The shell's own texts: every term the home page's scenes and scripts show has its text in each
// of the language source's languages, with the same "{n}" places as the English one; a text
// shown through the UI's text helper reads from the right in Arabic.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Engine/Ui/InGame/RtlText.h"
#include "Shell/Ui/ZendoAdapters.h"
#include "platform/canvas/CanvasTree.h"
#include "platform/localization/Localization.h"
#include "tests/Shell/Store/ShellLanguage.h"

namespace VORN::BrackMoor {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The terms the shell shows: texts of the scenes' Text elements that are terms, and terms the
// scripts look up (MenuRows.Text, QuarneManager.GetTranslation).
std::set<std::string> ShownTerms() {
  const fs::path content(VORN_SHELL_CONTENT);
  const std::regex sceneTerm(R"(<Text[^>]*>(ui/[^<]+)</Text>)");
  const std::regex scriptTerm(R"((?:Text|GetTranslation)\("(ui/[^"]+)\")");
  std::set<std::string> terms;
  const auto collect = [&terms](const std::string& text, const std::regex& pattern) {
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it) terms.insert((*it)[1]);
  };
  for (const auto& entry : fs::directory_iterator(content / "scenes")) {
    if (entry.path().extension() == ".xml") collect(ReadAll(entry.path()), sceneTerm);
  }
  for (const auto& entry : fs::recursive_directory_iterator(content / "Lua")) {
    if (entry.path().string().ends_with(".lua.txt")) collect(ReadAll(entry.path()), scriptTerm);
  }
  return terms;
}

std::multiset<std::string> Places(const std::string& text) {
  static const std::regex place(R"(\{\d+\})");
  std::multiset<std::string> places;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), place); it != std::sregex_iterator(); ++it) places.insert(it->str());
  return places;
}

TEST(ShellTexts, EveryShownTermHasItsTextInEveryLanguage) {
  const std::set<std::string> terms = ShownTerms();
  // The menus' terms are found: the scan itself works.
  for (const char* term : {"ui/community/title", "ui/community/row", "ui/store/choose", "ui/result/watch_ad", "ui/result/reward",
                           "ui/home/store", "ui/cards/title", "ui/play/sample"}) {
    EXPECT_TRUE(terms.contains(term)) << term;
  }
  std::map<std::string, std::string> english;
  for (const char* language : {"English", "German", "Arabic"}) {
    const Testing::ShellLanguage shown(language);
    for (const std::string& term : terms) {
      SCOPED_TRACE(std::string(language) + " " + term);
      const std::optional<std::string> text = Platform::LocalizationManager::GetTranslation(term);
      ASSERT_TRUE(text.has_value());
      EXPECT_FALSE(text->empty());
      if (std::string(language) == "English") {
        english[term] = *text;
        continue;
      }
      EXPECT_EQ(Places(*text), Places(english[term]));
      // Arabic is another script: a text left in English is a missing translation.
      if (std::string(language) == "Arabic") {
        EXPECT_NE(*text, english[term]);
      }
    }
  }
}

TEST(ShellTexts, TheUiTextHelperLaysArabicOutFromTheRight) {
  const std::string arabic = "تضاعفت المكافأة: 20 جوهرة";
  Platform::Canvas::Text text;
  text.Style.Alignment = Platform::Canvas::TextAlignment::Left;
  {
    const Testing::ShellLanguage shown("Arabic");
    ZENDO::ShowText(text, arabic);
    EXPECT_EQ(text.Value, Engine::Ui::VivideUiExtensions::FixRightToLeft(arabic, false));
    EXPECT_NE(text.Value, arabic);
    EXPECT_TRUE(text.Style.RightToLeft);
  }
  const Testing::ShellLanguage shown("German");
  ZENDO::ShowText(text, "Belohnung: 20 Edelsteine");
  EXPECT_EQ(text.Value, "Belohnung: 20 Edelsteine");
  EXPECT_FALSE(text.Style.RightToLeft);
  EXPECT_EQ(text.Style.Alignment, Platform::Canvas::TextAlignment::Left);
}

}  // namespace
}  // namespace VORN::BrackMoor
