// Binary form of the localization schema, checked against protoc's reading of the schema file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/proto/LevelDataExamples.h"
#include "tests/proto/ProtocTesting.h"

namespace {

using namespace VORN::Test;
using namespace VORN::Test::LevelData;

TEST(LocalizationSchema, ExampleSetsEveryFieldAndRoundTrips) {
  const auto entry = MakeLocalizationEntry();
  EXPECT_THAT(UnsetFields(pb::LocalizationEntry::descriptor()->file(), {&entry}), testing::IsEmpty());
  ExpectProtocRoundTripMapsByKey(entry);
}

// An empty translation is a translation: it wins over the entry's own text.
TEST(LocalizationSchema, EmptyTranslationTextIsPresent) {
  pb::LocalizationEntry entry;
  auto* german = entry.add_translations();
  german->set_key("German");
  german->mutable_value()->set_text("");
  pb::LocalizationEntry back;
  ASSERT_TRUE(back.ParseFromString(entry.SerializeAsString()));
  ASSERT_EQ(back.translations_size(), 1);
  EXPECT_TRUE(back.translations(0).value().has_text());
  EXPECT_FALSE(back.has_text());
}

}  // namespace
