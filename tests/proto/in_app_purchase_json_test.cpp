// JSON form, merge and equality of vorn/brackmoor/in_app_purchase.proto through the support layer.
#include <gtest/gtest.h>

#include "proto/support/Binary.h"
#include "proto/support/Json.h"
#include "proto/support/Message.h"
#include "tests/proto/InAppPurchaseExamples.h"
#include "tests/proto/SchemaJsonTesting.h"

namespace {

using namespace VORN::Test;
using namespace VORN::Test::InAppPurchaseExamples;
using VORN::Proto::Equals;
using VORN::Proto::Merge;
using VORN::Proto::ParseJson;
using VORN::Proto::ToJson;

TEST(InAppPurchaseJson, FullCatalogRoundTrips) {
  const Catalog catalog = FullCatalog();
  ExpectJsonRoundTrip(catalog);
  const std::string json = ToJson(catalog);
  // Members in field-number order: dealGroups (6) before bundleDefinitions (7).
  EXPECT_LT(json.find("\"dealGroups\""), json.find("\"bundleDefinitions\""));
  EXPECT_NE(json.find("\"postPurchaseTriggers\""), std::string::npos);
  EXPECT_NE(json.find("\"onetimeGroup\""), std::string::npos);
}

TEST(InAppPurchaseJson, TextFormOfSmallRecords) {
  Catalog::Product product;
  product.set_id("gems");
  product.set_gems(0);
  product.set_us_dollars(1.5);
  product.set_tab_key("t");
  EXPECT_EQ(CompactJson(ToJson(product)), R"({"id":"gems","gems":0,"usDollars":1.5,"tabKey":"t"})");

  Catalog::Filter filter;
  filter.add_have_items()->set_key("gem");
  filter.set_triggered(false);
  EXPECT_EQ(CompactJson(ToJson(filter)), R"({"haveItems":[{"key":"gem"}],"triggered":false})");
}

TEST(InAppPurchaseJson, GroupTypeIsOneChoice) {
  Catalog::DealGroup group;
  EXPECT_FALSE(ParseJson(R"({"calendarGroup":{},"onetimeGroup":{}})", group).ok());
  ASSERT_TRUE(ParseJson(R"({"onetime_group":{"bundle_ids":["a"],"durationTimeSeconds":60}})", group).ok());
  EXPECT_EQ(group.group_type_case(), Catalog::DealGroup::kOnetimeGroup);
  EXPECT_EQ(group.onetime_group().bundle_ids(0), "a");
}

TEST(InAppPurchaseJson, MergingDealGroups) {
  Catalog::DealGroup into, from;
  into.set_group_id("a");
  into.set_refresh_time_seconds(10);
  into.add_bundles()->set_product_id("x");
  into.mutable_calendar_group()->add_level_groups()->set_player_level_min(1);
  from.set_refresh_time_seconds(0);
  from.add_bundles()->set_product_id("y");
  from.mutable_calendar_group()->add_level_groups()->set_player_level_min(5);
  Merge(into, from);
  EXPECT_EQ(into.group_id(), "a");
  EXPECT_EQ(into.refresh_time_seconds(), 0);
  ASSERT_EQ(into.bundles_size(), 2);
  EXPECT_EQ(into.bundles(1).product_id(), "y");
  ASSERT_EQ(into.calendar_group().level_groups_size(), 2);

  // A member of the other kind replaces the target's member.
  Catalog::DealGroup once;
  once.mutable_onetime_group()->set_duration_time_seconds(3);
  Merge(into, once);
  EXPECT_EQ(into.group_type_case(), Catalog::DealGroup::kOnetimeGroup);
  EXPECT_EQ(into.onetime_group().duration_time_seconds(), 3);
}

TEST(InAppPurchaseJson, EqualityTellsPresentDefaultsFromAbsentOnes) {
  Catalog::Subscription persistentFalse, unset;
  persistentFalse.set_persistent(false);
  EXPECT_FALSE(Equals(persistentFalse, unset));
  Catalog::Subscription parsed;
  ASSERT_TRUE(ParseJson(R"({"persistent":false})", parsed).ok());
  EXPECT_TRUE(Equals(parsed, persistentFalse));

  // Reserved numbers read from binary take part in equality as unknown fields.
  Catalog::Subscription withReserved;
  ASSERT_TRUE(VORN::Proto::ParseBinary(FromHex("20 07"), withReserved));
  EXPECT_FALSE(Equals(withReserved, unset));
}

}  // namespace
