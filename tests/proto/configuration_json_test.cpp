// JSON form, merge and equality of vorn/platform/configuration.proto through the support layer.
#include <gtest/gtest.h>

#include "proto/support/Json.h"
#include "proto/support/Message.h"
#include "tests/proto/ConfigurationExamples.h"
#include "tests/proto/SchemaJsonTesting.h"

namespace {

using namespace VORN::Test;
using namespace VORN::Test::ConfigurationExamples;
using VORN::Proto::Equals;
using VORN::Proto::Merge;
using VORN::Proto::ToJson;

TEST(ConfigurationJson, FullConfigurationRoundTrips) {
  const pb::Configuration config = Full();
  ExpectJsonRoundTrip(config);
  const std::string json = ToJson(config);
  for (const char* key : {"\"entryPoint\"", "\"loadingTips\"", "\"googlePlayGames\"", "\"appsFlyer\"", "\"deltaDna\"",
                          "\"overrideFonts\"", "\"disableNavmeshObstaclesInRvo\"", "\"lowMemoryNotice\""})
    EXPECT_NE(json.find(key), std::string::npos) << key;
}

TEST(ConfigurationJson, TextForm) {
  pb::Configuration config;
  config.mutable_localization()->set_enabled(false);
  config.mutable_resolution()->set_orientation(pb::ResolutionConfiguration::BOTH);
  config.add_loading_tips("a");
  EXPECT_EQ(CompactJson(ToJson(config)),
            R"({"resolution":{"orientation":"BOTH"},"localization":{"enabled":false},"loadingTips":["a"]})");
}

TEST(ConfigurationJson, MergeAppendsTipsAndMergesSubMessages) {
  pb::Configuration into, from;
  into.add_loading_tips("B");
  into.mutable_web()->set_https_server_address("https://a/");
  from.add_loading_tips("A");
  from.mutable_web()->set_dev_https_server_address("https://dev/");
  Merge(into, from);
  ASSERT_EQ(into.loading_tips_size(), 2);
  EXPECT_EQ(into.loading_tips(0), "B");
  EXPECT_EQ(into.loading_tips(1), "A");
  EXPECT_EQ(into.web().https_server_address(), "https://a/");
  EXPECT_EQ(into.web().dev_https_server_address(), "https://dev/");
}

TEST(ConfigurationJson, PresentEmptyFieldsTakePartInEquality) {
  pb::Configuration withEmail = Full(), without = Full();
  without.clear_support_email();
  EXPECT_FALSE(Equals(withEmail, without));
  withEmail.clear_support_email();
  EXPECT_TRUE(Equals(withEmail, without));

  pb::Configuration noLocalization, disabled;
  disabled.mutable_localization()->set_enabled(false);
  EXPECT_FALSE(Equals(noLocalization, disabled));
}

}  // namespace
