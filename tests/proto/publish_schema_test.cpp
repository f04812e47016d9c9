// Binary form of vorn/engine/publish.proto: a whole bundle, presence of module fields, unknown
// fields, and protoc reading what we write.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/proto/PublishExamples.h"
#include "tests/proto/ProtocTesting.h"

namespace {

using namespace VORN::Test;
using ::testing::IsEmpty;
using namespace VORN::Test::PublishExamples;

TEST(PublishSchema, FullBundleRoundTripsAndProtocReadsIt) {
  const pb::PublishedBundle bundle = FullBundle();
  EXPECT_THAT(UnsetFields(bundle.GetDescriptor()->file(), {&bundle}), IsEmpty());
  ExpectProtocRoundTrip(bundle);
  const std::string text = ProtocText(bundle);
  EXPECT_NE(text.find("gameEntityList: \"[]\""), std::string::npos) << text;
}

TEST(PublishSchema, TopLevelMessagesKeepTheirIndexes) {
  EXPECT_EQ(pb::PublishedBundle::descriptor()->index(), 5);
  EXPECT_EQ(pb::PackageInfo::descriptor()->index(), 4);
  EXPECT_EQ(pb::PublishedModule::descriptor()->index(), 3);
  EXPECT_EQ(pb::PublishedModule::descriptor()->FindFieldByNumber(13)->name(), "gameEntityList");
}

TEST(PublishSchema, ModuleFieldPresence) {
  pb::PublishedModule absent, empty;
  empty.set_module("");
  // The same module key either way, but only the second is present and written.
  EXPECT_EQ(absent.module(), empty.module());
  EXPECT_FALSE(absent.has_module());
  EXPECT_EQ(ToHex(empty.SerializeAsString()), "52 00");
  EXPECT_EQ(absent.pathfinding(), "");

  pb::PublishedModule level;
  level.set_gameentitylist("");
  level.mutable_additional_scripts_data();
  EXPECT_EQ(ToHex(level.SerializeAsString()), "6a 00 92 01 00");

  pb::ImageData::Image nameOnly;
  nameOnly.set_name("a.png");
  EXPECT_FALSE(nameOnly.has_data());
  EXPECT_EQ(nameOnly.data(), "");
}

TEST(PublishSchema, UnknownFieldsSurvive) {
  pb::PublishedBundle bundle;
  ASSERT_TRUE(bundle.ParseFromString(FromHex("18 01 5a 01 61")));  // field 3 (unused), entry_point
  EXPECT_EQ(bundle.entry_point(), "a");
  EXPECT_EQ(ToHex(bundle.SerializeAsString()), "5a 01 61 18 01");
  EXPECT_FALSE(bundle.ParseFromString(FromHex("0a 03 0a 05")));
}

}  // namespace
