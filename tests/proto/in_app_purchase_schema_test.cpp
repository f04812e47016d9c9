// Binary form of vorn/brackmoor/in_app_purchase.proto: wire order, the group choice, reserved
// numbers kept as unknown fields, and protoc reading what we write.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/proto/InAppPurchaseExamples.h"
#include "tests/proto/ProtocTesting.h"

namespace {

using namespace VORN::Test;
using ::testing::IsEmpty;
using namespace VORN::Test::InAppPurchaseExamples;

TEST(InAppPurchaseSchema, FullCatalogRoundTripsAndProtocReadsIt) {
  const Catalog catalog = FullCatalog();
  EXPECT_THAT(UnsetFields(Catalog::descriptor()->file(), {&catalog}), IsEmpty());
  ExpectProtocRoundTrip(catalog);
  const std::string text = ProtocText(catalog);
  EXPECT_NE(text.find("override_id: \"starter_v2\""), std::string::npos) << text;
  EXPECT_NE(text.find("unlock_progress: 12"), std::string::npos) << text;
}

TEST(InAppPurchaseSchema, EmptyBytesAreAnEmptyCatalog) {
  Catalog c;
  ASSERT_TRUE(c.ParseFromString(""));
  EXPECT_FALSE(c.has_sale_definition());
  EXPECT_EQ(c.tabs_size(), 0);
  EXPECT_EQ(c.SerializeAsString(), "");
}

TEST(InAppPurchaseSchema, DealGroupsAreWrittenBeforeBundleDefinitions) {
  Catalog c;
  c.add_bundle_definitions()->set_product_id("b");
  c.add_deal_groups()->set_group_id("g");
  // Declared after bundle_definitions (7), but field 6 goes first on the wire.
  EXPECT_EQ(ToHex(c.SerializeAsString()), "32 03 0a 01 67 3a 03 0a 01 62");
  const auto* desc = Catalog::descriptor();
  EXPECT_EQ(desc->field(5)->name(), "bundle_definitions");
  EXPECT_EQ(desc->field(6)->name(), "deal_groups");
}

TEST(InAppPurchaseSchema, PresentDefaultsAreWritten) {
  Catalog::Subscription sub;
  sub.set_persistent(false);
  EXPECT_EQ(ToHex(sub.SerializeAsString()), "30 00");
  Catalog::Product product;
  product.set_gems(0);
  EXPECT_EQ(ToHex(product.SerializeAsString()), "10 00");
  EXPECT_TRUE(product.has_gems());
  EXPECT_FALSE(Catalog::Product().has_gems());
  Catalog::LimitedBundles limited;
  limited.set_show_pip(false);
  EXPECT_EQ(ToHex(limited.SerializeAsString()), "60 00");
  Catalog::LimitedBundles back;
  ASSERT_TRUE(back.ParseFromString(limited.SerializeAsString()));
  EXPECT_TRUE(back.has_show_pip());
  Catalog withSale;
  withSale.mutable_sale_definition();
  EXPECT_EQ(ToHex(withSale.SerializeAsString()), "42 00");
}

TEST(InAppPurchaseSchema, TwoByteTagsOfHighFieldNumbers) {
  Catalog::LimitedBundles limited;
  limited.add_post_purchase_triggers();
  limited.mutable_enable_filter();
  limited.set_asset("");
  limited.set_banner_asset("");
  limited.set_override_id("");
  EXPECT_EQ(ToHex(limited.SerializeAsString()), "82 01 00 92 01 00 a2 01 00 b2 01 00 ba 01 00");
  Catalog::CampaignSaleBundle campaign;
  campaign.set_unlock_progress(1);
  EXPECT_EQ(ToHex(campaign.SerializeAsString()), "b8 01 01");
  Catalog::Product product;
  product.set_tab_key("t");
  EXPECT_EQ(ToHex(product.SerializeAsString()), "aa 01 01 74");
}

TEST(InAppPurchaseSchema, GroupTypeKeepsTheLastMember) {
  struct Case {
    const char* name;
    const char* hex;
    int wantCase;
    int wantLevelGroups;
  };
  const Case cases[] = {
      {"calendar then one-time", "3a 00 42 02 10 05", Catalog::DealGroup::kOnetimeGroup, 0},
      {"one-time then calendar", "42 02 10 05 3a 00", Catalog::DealGroup::kCalendarGroup, 0},
      // Two occurrences of the calendar group merge: the level group lists are appended.
      {"calendar twice", "3a 04 0a 02 08 01 3a 04 0a 02 08 02", Catalog::DealGroup::kCalendarGroup, 2},
  };
  for (const Case& c : cases) {
    Catalog::DealGroup group;
    ASSERT_TRUE(group.ParseFromString(FromHex(c.hex))) << c.name;
    EXPECT_EQ(group.group_type_case(), c.wantCase) << c.name;
    if (c.wantCase == Catalog::DealGroup::kOnetimeGroup) {
      EXPECT_FALSE(group.has_calendar_group());
      EXPECT_EQ(group.onetime_group().duration_time_seconds(), 5);
    } else {
      EXPECT_EQ(group.calendar_group().level_groups_size(), c.wantLevelGroups) << c.name;
    }
  }
  Catalog::DealGroup group;
  group.mutable_calendar_group();
  group.mutable_onetime_group();
  EXPECT_FALSE(group.has_calendar_group());
  group.set_allocated_calendar_group(nullptr);
  EXPECT_EQ(group.group_type_case(), Catalog::DealGroup::GROUP_TYPE_NOT_SET);
}

// Numbers that a record reserves (or that belong to another record's field) stay with the
// record as unknown fields and are written back after the known fields.
TEST(InAppPurchaseSchema, ReservedNumbersAreKeptAsUnknownFields) {
  struct Case {
    const char* name;
    std::unique_ptr<google::protobuf::Message> message;
    const char* hex;
    const char* wantHex;
  };
  Case cases[] = {
      {"subscription 4", std::make_unique<Catalog::Subscription>(), "20 07 0a 01 61", "0a 01 61 20 07"},
      {"subscription 12", std::make_unique<Catalog::Subscription>(), "60 01", "60 01"},
      {"sale bundle 12 (show_pip elsewhere)", std::make_unique<Catalog::SaleBundle>(), "60 01", "60 01"},
      {"sale bundle 22 (banner_asset elsewhere)", std::make_unique<Catalog::SaleBundle>(), "b2 01 01 62", "b2 01 01 62"},
      {"daily trial 16", std::make_unique<Catalog::DailyTrialBundle>(), "82 01 00", "82 01 00"},
      {"deal group 5", std::make_unique<Catalog::DealGroup>(), "28 01 0a 01 67", "0a 01 67 28 01"},
  };
  for (Case& c : cases) {
    ASSERT_TRUE(c.message->ParseFromString(FromHex(c.hex))) << c.name;
    const auto* reflection = c.message->GetReflection();
    EXPECT_FALSE(reflection->GetUnknownFields(*c.message).empty()) << c.name;
    EXPECT_EQ(ToHex(c.message->SerializeAsString()), c.wantHex) << c.name;
  }
  Catalog::SaleBundle sale;
  ASSERT_TRUE(sale.ParseFromString(FromHex("60 01")));
  EXPECT_EQ(sale.GetDescriptor()->FindFieldByNumber(12), nullptr);
}

}  // namespace
