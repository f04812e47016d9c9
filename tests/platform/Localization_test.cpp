#include "platform/localization/Localization.h"

#include <gtest/gtest.h>

#include "platform/prefs/PersistentData.h"

namespace VORN::Platform {
namespace {

TEST(LocalizationTest, RightToLeftFixReversesCodePoints) {
  EXPECT_EQ(LocalizationManager::ApplyRTLfix("abc"), "cba");
  EXPECT_EQ(LocalizationManager::ApplyRTLfix("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D 1"), "1 \xD7\x9D\xD7\x95\xD7\x9C\xD7\xA9");
  EXPECT_EQ(LocalizationManager::ApplyRTLfix("a\xE2\x82\xAC"), "\xE2\x82\xAC" "a");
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
  EXPECT_EQ(source->Translate("Only", "German"), "");
  EXPECT_EQ(source->Translate("Start", "French"), std::nullopt);
  EXPECT_EQ(source->Translate("Missing", "English"), std::nullopt);
  for (const char* bad : {R"([])", R"({"languages": "English"})", R"({"languages": [1]})",
                          R"({"languages": ["English"], "terms": {"A": ["a", "b"]}})",
                          R"({"languages": ["English"], "terms": {"A": [1]}})"}) {
    EXPECT_THROW(LanguageSource::FromJson(nlohmann::ordered_json::parse(bad)), std::runtime_error) << bad;
  }
}

}  // namespace
}  // namespace VORN::Platform
