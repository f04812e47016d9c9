// Binary form of vorn/platform/configuration.proto: presence of sub-messages, two-byte tags,
// unknown fields, and protoc reading what we write.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/proto/ConfigurationExamples.h"
#include "tests/proto/ProtocTesting.h"

namespace {

using namespace VORN::Test;
using ::testing::IsEmpty;
using namespace VORN::Test::ConfigurationExamples;

TEST(ConfigurationSchema, FullConfigurationRoundTripsAndProtocReadsIt) {
  const pb::Configuration config = Full();
  // The example has to pass UnsetFields with nothing reported before the round trip means much,
  // because a field left unset would leave no bytes for protoc to read.
  EXPECT_THAT(UnsetFields(config.GetDescriptor()->file(), {&config}), IsEmpty());
  ExpectProtocRoundTrip(config);
  EXPECT_NE(ProtocText(config).find("orientation: PORTRAIT"), std::string::npos);
}

TEST(ConfigurationSchema, EmptyInputIsAnEmptyConfiguration) {
  pb::Configuration config;
  // Zero bytes are a valid message in protobuf, so the parse succeeds and leaves each field unset.
  ASSERT_TRUE(config.ParseFromString(""));
  EXPECT_FALSE(config.has_web());
  EXPECT_FALSE(config.has_localization());
  EXPECT_EQ(config.name(), "");
  EXPECT_EQ(config.loading_tips_size(), 0);
  // The getters above only read. Calling has_web() or name() must not create presence, so the
  // message still writes nothing.
  EXPECT_EQ(config.SerializeAsString(), "");
}

TEST(ConfigurationSchema, PresenceAndTags) {
  struct Case {
    const char* name;
    void (*fill)(pb::Configuration&);
    const char* hex;
  };
  // A tag is the field number times 8 plus the wire type, as a varint. 6a is 106 = 13 * 8 + 2,
  // field 13 with a length. aa 01 is 42 + 1 * 128 = 170 = 21 * 8 + 2, field 21. From field 16 on
  // the tag needs two bytes. The final 00 is either a zero length or a present value of zero.
  const Case cases[] = {
      {"localization disabled", [](pb::Configuration& c) { c.mutable_localization()->set_enabled(false); }, "6a 02 08 00"},
      {"empty support email", [](pb::Configuration& c) { c.set_support_email(""); }, "4a 00"},
      {"android", [](pb::Configuration& c) { c.mutable_android(); }, "aa 01 00"},
      {"vivide", [](pb::Configuration& c) { c.mutable_vivide(); }, "8a 02 00"},
      {"helpshift", [](pb::Configuration& c) { c.mutable_helpshift(); }, "ba 02 00"},
      {"loading tip", [](pb::Configuration& c) { c.add_loading_tips(""); }, "aa 06 00"},
      {"font settings", [](pb::Configuration& c) { c.mutable_font_settings(); }, "f2 06 00"},
      {"landscape present", [](pb::Configuration& c) { c.mutable_resolution()->set_orientation(pb::ResolutionConfiguration::LANDSCAPE); }, "5a 02 08 00"},
  };
  for (const Case& c : cases) {
    pb::Configuration config;
    c.fill(config);
    EXPECT_EQ(ToHex(config.SerializeAsString()), c.hex) << c.name;
  }
  pb::Configuration config;
  config.mutable_localization()->set_enabled(false);
  // The case value of a oneof is the number of the member that is set, here the same 13 that gives
  // the tag 6a in the table.
  EXPECT_EQ(config.dummy_oneof_for_localization_case(), 13);
  EXPECT_NE(pb::Configuration().SerializeAsString(), config.SerializeAsString());
}

TEST(ConfigurationSchema, UnknownFieldIsWrittenBackAfterTheLastKnownField) {
  pb::Configuration config;
  // 80 01 is 128 = 16 * 8 + 0, a varint field, with value 7. It arrives first but is written last,
  // so input and output bytes differ although no data is lost.
  ASSERT_TRUE(config.ParseFromString(FromHex("80 01 07 f2 06 00")));  // field 16 (not in the schema), font_settings
  EXPECT_TRUE(config.has_font_settings());
  EXPECT_EQ(ToHex(config.SerializeAsString()), "f2 06 00 80 01 07");
}

TEST(ConfigurationSchema, RepeatedSubMessagesMergeWhenParsed) {
  // web twice: the second occurrence merges into the first.
  pb::Configuration config;
  // ba 01 is field 23, web, with three bytes of content: first field 1 = "a", then field 2 = "b".
  // aa 06 is field 101, a repeated string, so "A" and "B" are appended instead.
  ASSERT_TRUE(config.ParseFromString(FromHex("ba 01 03 0a 01 61 ba 01 03 12 01 62 aa 06 01 41 aa 06 01 42")));
  EXPECT_EQ(config.web().https_server_address(), "a");
  EXPECT_EQ(config.web().dev_https_server_address(), "b");
  // Stops the test on a wrong size, since loading_tips(1) below needs two elements.
  ASSERT_EQ(config.loading_tips_size(), 2);
  EXPECT_EQ(config.loading_tips(1), "B");
}

}  // namespace
