/*
 * Checks how texts are looked up, replaced and reversed for right-to-left languages. A
 * LanguageSource holds a table with one row per term and one column per language, filled from JSON
 * and later overwritten one column at a time. LocalizationManager gathers the sources found on
 * kept scene objects whenever UpdateSources runs and merges their languages. The current language
 * and the kept objects are shared by the whole process, so the last test clears the objects at
 * both ends.
 */
#include "platform/localization/Localization.h"

#include <gtest/gtest.h>

#include "platform/assets/Asset.h"
#include "platform/assets/ObjectTemplate.h"
#include "platform/prefs/PersistentData.h"

namespace VORN::Platform {
namespace {

TEST(LocalizationTest, RightToLeftFixReversesCodePoints) {
  EXPECT_EQ(LocalizationManager::ApplyRTLfix("abc"), "cba");
  EXPECT_EQ(LocalizationManager::ApplyRTLfix("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D 1"), "1 \xD7\x9D\xD7\x95\xD7\x9C\xD7\xA9");
  // The literal is split because a hex escape takes every hex digit that follows: \xAC directly
  // before an a would be read as one longer escape.
  EXPECT_EQ(LocalizationManager::ApplyRTLfix("a\xE2\x82\xAC"), "\xE2\x82\xAC" "a");
  // 0xFF can never start a character and 0xC3 lacks its second byte, so each moves as a unit of
  // its own.
  EXPECT_EQ(LocalizationManager::ApplyRTLfix("\xFF\xC3"), "\xC3\xFF");  // stray bytes stay whole
  EXPECT_EQ(LocalizationManager::ApplyRTLfix(""), "");

  ScopedDataFolder folder;
  EXPECT_FALSE(LocalizationManager::IsRight2Left());
  LocalizationManager::SetCurrentLanguage("Arabic");
  EXPECT_TRUE(LocalizationManager::IsRight2Left());
  EXPECT_EQ(LocalizationManager::CurrentLanguage(), "Arabic");
}

TEST(LocalizationTest, LanguageSourcesTranslateAndRejectMalformedTables) {
  auto source = LanguageSource::FromJson(
      nlohmann::ordered_json::parse(R"({"languages": ["English", "German"], "terms": {"Start": ["Start", "Los"], "Only": ["Only"]}})"));
  EXPECT_EQ(source->Translate("Start", "German"), "Los");
  // The row for "Only" has one text for two languages. The missing cell reads as an empty string,
  // while an unknown language or term gives nullopt.
  EXPECT_EQ(source->Translate("Only", "German"), "");
  EXPECT_EQ(source->Translate("Start", "French"), std::nullopt);
  EXPECT_EQ(source->Translate("Missing", "English"), std::nullopt);
  // In turn: a root that is not an object, languages that are not a list, a language that is not a
  // string, a row with more texts than languages, and a text that is not a string.
  for (const char* bad : {R"([])", R"({"languages": "English"})", R"({"languages": [1]})",
                          R"({"languages": ["English"], "terms": {"A": ["a", "b"]}})",
                          R"({"languages": ["English"], "terms": {"A": [1]}})"}) {
    EXPECT_THROW(LanguageSource::FromJson(nlohmann::ordered_json::parse(bad)), std::runtime_error) << bad;
  }
}

TEST(LocalizationTest, CachedTextsReplaceOneLanguageAllOrNothing) {
  auto source = LanguageSource::FromJson(nlohmann::ordered_json::parse(
      R"({"languages": ["English", "German", "en"], "terms": {"Start": ["Start", "Los", "go"], "Quit": ["Quit", "Ende"]}})"));
  // Names with a region suffix find the language without it; other names find nothing.
  const std::pair<const char*, std::optional<std::size_t>> names[] = {
      {"German", 1}, {"German (Austria)", 1}, {"en-GB", 2}, {"en_US", 2}, {"English", 0},
      {"Germany", std::nullopt}, {"", std::nullopt}, {" German", std::nullopt}, {"French", std::nullopt}};
  // A shared beginning is not enough: "German (Austria)" gives 1 because a separator follows the
  // name, but "Germany" gives nothing.
  for (const auto& [name, index] : names) EXPECT_EQ(source->LanguageIndex(name), index) << name;

  // The result counts the terms taken from the text: "Start" is replaced and "New" is added, which
  // makes 2.
  EXPECT_EQ(source->ImportCachedTexts(1, R"({"Start": "Auf geht's", "New": "Neu \u00fc"})"), 2u);
  EXPECT_EQ(source->Translate("Start", "German"), "Auf geht's");
  EXPECT_EQ(source->Translate("Start", "English"), "Start");  // other languages keep theirs
  EXPECT_EQ(source->Translate("Quit", "German"), "Ende");     // terms not named keep theirs
  EXPECT_EQ(source->Translate("New", "German"), "Neu \xC3\xBC");
  // Importing "New" for German created the row, so English now has an empty cell instead of
  // nullopt.
  EXPECT_EQ(source->Translate("New", "English"), "");

  // Refused texts change nothing, not even the terms before the fault.
  const std::string notUtf8 = "{\"Start\": \"\xFF\"}";
  // The third text is the telling one: its "Start" is valid and comes before the number that
  // spoils it, so a term-by-term import would already have changed "Start".
  for (const std::string& bad : {std::string("hallo"), std::string("[\"Start\"]"), std::string(R"({"Start": "x", "Quit": 3})"),
                                 notUtf8, std::string(R"({"Start": "x")"), std::string()}) {
    EXPECT_THROW(source->ImportCachedTexts(1, bad), std::runtime_error) << bad;
  }
  // The source has three languages, at 0 to 2, so 3 is the first index out of range.
  EXPECT_THROW(source->ImportCachedTexts(3, "{}"), std::runtime_error);
  EXPECT_EQ(source->Translate("Start", "German"), "Auf geht's");
  EXPECT_EQ(source->Translate("Quit", "German"), "Ende");
}

TEST(LocalizationTest, TheKeptSourcesGiveEveryLanguageOnceAndASourceHoldsEachAssetOnce) {
  Scene::ClearKeptObjects();
  const auto keep = [](const char* json) {
    auto object = std::dynamic_pointer_cast<ObjectTemplate>(ObjectTemplate::FromFile(json));
    Scene::KeepAcrossSceneChanges(object);
    return object;
  };
  keep(R"({"name": "A", "components": {"LanguageSource": {"languages": ["English", "French"]}}})");
  keep(R"({"name": "B", "components": {"LanguageSource": {"languages": ["German", "English", "Polish"]}}})");
  LocalizationManager::UpdateSources();
  // Languages come in the order first met: A gives English and French, then B adds German and
  // Polish, and its English is skipped.
  EXPECT_EQ(LocalizationManager::GetAllLanguages(), (std::vector<std::string>{"English", "French", "German", "Polish"}));

  LanguageSource& source = *LocalizationManager::Sources()[0];
  auto font = std::make_shared<Asset>();
  auto material = std::make_shared<Asset>();
  source.AddAsset(font);
  source.AddAsset(material);
  source.AddAsset(font);
  source.AddAsset(nullptr);
  // The second font and the null are dropped without an error, and the order of first adding is
  // kept.
  EXPECT_EQ(source.Assets(), (std::vector<std::shared_ptr<Asset>>{font, material}));
  // The source lives in its kept object: a refresh of the sources keeps what it holds.
  LocalizationManager::UpdateSources();
  EXPECT_EQ(LocalizationManager::Sources()[0]->Assets().size(), 2u);
  Scene::ClearKeptObjects();
  LocalizationManager::UpdateSources();
  EXPECT_TRUE(LocalizationManager::GetAllLanguages().empty());
}

}  // namespace
}  // namespace VORN::Platform
