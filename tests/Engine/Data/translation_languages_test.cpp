// The language codes of a level's translations: which keys read as codes, and the load's
// warnings about the keys that do not (one a distinct key, bounded, with outside bytes escaped).

#include "Engine/Data/Loading/TranslationLanguages.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/log/Log.h"

namespace VORN::Engine::Data {
namespace {

// The rows mark the limits of the form. Two or three lower-case letters pass as the language,
// while one or four fail. Subtags of two to four characters pass, digits included, as in "es-419";
// an empty one, a single letter or ten characters fail.
TEST(TranslationLanguages, LanguageCodesAreLowerCaseLanguagesWithSubtags) {
  struct Case {
    const char* key;
    bool code;
  };
  // The last row is three bytes long, as is "de\n", so a check of the length alone would accept
  // both; the bytes themselves have to be lower-case ASCII letters.
  const Case cases[] = {
      {"de", true},        {"fr", true},        {"fil", true},      {"pt-BR", true},    {"zh-Hans", true},
      {"sr-Latn-RS", true}, {"es-419", true},   {"German", false},  {"French", false},  {"DE", false},
      {"d", false},        {"deut", false},     {"", false},        {"de-", false},     {"de-B", false},
      {"de_DE", false},    {"de-toolongsub", false}, {"de--AT", false}, {" de", false}, {"de\n", false},
      {"\xC3\xA9n", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsLanguageCode(c.key), c.code) << c.key;
}

// Builds a data file whose entries and translations keep the order given, which the expected order
// of the warnings relies on.
vorn::engine::proto::DataFile Entries(std::initializer_list<std::pair<std::string, std::vector<std::string>>> entries) {
  vorn::engine::proto::DataFile data;
  for (const auto& [key, codes] : entries) {
    auto* entry = data.add_localization_entries();
    entry->set_key(key);
    entry->mutable_value()->set_text("text");
    for (const std::string& code : codes) {
      auto* translation = entry->mutable_value()->add_translations();
      translation->set_key(code);
      translation->mutable_value()->set_text("Text");
    }
  }
  return data;
}

TEST(TranslationLanguages, EachKeyThatIsNoCodeIsWarnedAboutOnceWithItsEntries) {
  Platform::CapturingLogSink log;
  // The result counts distinct keys, not uses: "German" occurs in two entries and "French" in one,
  // which gives 2. The warnings follow first appearance, so "German" precedes "French" although it
  // sorts after it.
  EXPECT_EQ(WarnAboutTranslationKeys(Entries({{"unit.a", {"German", "de", "French"}}, {"unit.b", {"German"}}, {"unit.c", {"fr"}}})), 2u);
  EXPECT_EQ(log.Messages(Platform::LogLevel::Warning),
            (std::vector<std::string>{
                "Localization: the translation key \"German\" of 2 entries (the first \"unit.a\") is no language code such as "
                "\"de\" or \"fr\": its texts are never shown.",
                "Localization: the translation key \"French\" of 1 entry (the first \"unit.a\") is no language code such as "
                "\"de\" or \"fr\": its texts are never shown."}));

  log.Clear();
  EXPECT_EQ(WarnAboutTranslationKeys(Entries({{"unit.a", {"de", "fr"}}})), 0u);
  EXPECT_TRUE(log.Entries().empty());

  // Outside bytes are escaped and long keys cut; a flood of keys gives a bounded number of lines.
  log.Clear();
  // The key carries a byte outside ASCII, a line break and more text than a message may hold; the
  // entry's name carries quotes.
  WarnAboutTranslationKeys(Entries({{"unit.\"x\"", {std::string("Bad\xFF\n") + std::string(100, 'k')}}}));
  ASSERT_EQ(log.Messages(Platform::LogLevel::Warning).size(), 1u);
  const std::string line = log.Messages(Platform::LogLevel::Warning)[0];
  // The expected text holds a literal backslash sequence, so the line break cannot split the log
  // line. The quotes in the entry's name become \x22 in the same way and cannot be taken for the
  // closing quote.
  EXPECT_NE(line.find("\"Bad\\xFF\\x0Akkk"), std::string::npos) << line;
  EXPECT_NE(line.find("k...\""), std::string::npos) << line;
  EXPECT_NE(line.find("\"unit.\\x22x\\x22\""), std::string::npos) << line;
  log.Clear();
  vorn::engine::proto::DataFile flood;
  auto* entry = flood.add_localization_entries();
  entry->set_key("unit.a");
  for (int i = 0; i < 10'000; ++i) {
    auto* translation = entry->mutable_value()->add_translations();
    translation->set_key("Language" + std::to_string(i));
  }
  // The return value is the full count even though far fewer lines are logged.
  EXPECT_EQ(WarnAboutTranslationKeys(flood), 10'000u);
  const auto lines = log.Messages(Platform::LogLevel::Warning);
  // One line for each key up to the limit, then a summary of the rest: 10,000 - 9984 = 16 keys
  // have a line of their own. The summary's number is written out below, so changing the limit
  // means changing that text too.
  ASSERT_EQ(lines.size(), MaxTranslationKeyWarnings + 1);
  EXPECT_EQ(lines.back(), "Localization: 9984 more translation keys are no language codes.");
}

}  // namespace
}  // namespace VORN::Engine::Data
