// JSON form and merge of the localization schema through the support layer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "proto/support/Json.h"
#include "proto/support/Message.h"
#include "tests/proto/LevelDataExamples.h"
#include "tests/proto/SchemaJsonTesting.h"

namespace {

using namespace VORN::Test;
using namespace VORN::Test::LevelData;

TEST(LocalizationJson, ExampleTextForm) {
  const auto entry = MakeLocalizationEntry();
  const std::string json = VORN::Proto::ToJson(entry);
  EXPECT_EQ(json,
            R"({"text":"Wave incoming","description":"banner at wave start","translations":)"
            R"({"French":{"text":"Vague en approche","origin":"machine"},"German":{"text":""}}})");
  ExpectJsonRoundTrip(entry);
}

// Modules merge entries of one key: present texts replace, translations replace per language,
// and a language only one module has survives.
TEST(LocalizationJson, MergeReplacesPerLanguage) {
  pb::LocalizationEntry earlier, later;
  ASSERT_TRUE(VORN::Proto::ParseJson(
      R"({"text":"Hi","description":"greeting","translations":{"French":{"text":"Salut"},"German":{"text":"Hallo"}}})",
      earlier));
  ASSERT_TRUE(VORN::Proto::ParseJson(R"({"text":"Hello","translations":{"German":{"origin":"review"}}})", later));
  VORN::Proto::Merge(earlier, later);
  EXPECT_EQ(earlier.text(), "Hello");
  EXPECT_EQ(earlier.description(), "greeting");
  ASSERT_EQ(earlier.translations_size(), 2);
  EXPECT_EQ(earlier.translations(0).value().text(), "Salut");
  EXPECT_EQ(earlier.translations(1).key(), "German");
  EXPECT_FALSE(earlier.translations(1).value().has_text());  // replaced whole
  EXPECT_EQ(earlier.translations(1).value().origin(), "review");
}

}  // namespace
