// Binary form of vorn/brackmoor/common.proto: presence, the page choice, nesting, unknown
// fields, and protoc reading what we write.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/proto/CommonExamples.h"
#include "tests/proto/ProtocTesting.h"

namespace {

using namespace VORN::Test;
using ::testing::IsEmpty;
using namespace VORN::Test::CommonExamples;

TEST(CommonSchema, FullyPopulatedExamplesRoundTripAndProtocReadsThem) {
  const auto examples = Everything();
  EXPECT_THAT(UnsetFields(Entry::descriptor()->file(), examples), IsEmpty());
  for (const auto& example : examples) ExpectProtocRoundTrip(*example);
}

TEST(CommonSchema, ProtocNamesTheNestedPageChain) {
  const std::string text = ProtocText(EveryPage()[18]);
  EXPECT_NE(text.find("item_navigation_page {"), std::string::npos) << text;
  EXPECT_NE(text.find("go_button_navigation {"), std::string::npos) << text;
  EXPECT_NE(text.find("challenge_mode: true"), std::string::npos) << text;
}

// Exact bytes of small messages, present defaults included.
TEST(CommonSchema, PresentDefaultsAreWritten) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* hex;
  };
  Entry cardList;
  cardList.mutable_card_list_page();
  Entry::HeroCardPage skill;
  skill.set_tab(Entry::HeroCardPage::SKILL);
  Entry::MinePage mine;
  mine.set_floor(3);
  pb::InventoryItemKeyValuePair zeroItem;
  zeroItem.set_key("");
  zeroItem.set_value(0);
  pb::IntRange zeroMin;
  zeroMin.set_min(0);
  Entry::LoadoutPage::CampaignEntry zeroCampaign;
  zeroCampaign.set_world_index(0);
  zeroCampaign.set_level_index(0);
  zeroCampaign.set_challenge_mode(false);
  Entry::LoadoutPage::CampaignEntry challenge;
  challenge.set_challenge_mode(true);
  const Case cases[] = {
      {"empty entry", Entry().SerializeAsString(), ""},
      {"empty item pair", pb::InventoryItemKeyValuePair().SerializeAsString(), ""},
      {"card list page", cardList.SerializeAsString(), "8a 01 00"},
      {"hero tab SKILL", skill.SerializeAsString(), "10 00"},
      {"mine floor 3", mine.SerializeAsString(), "10 03"},
      {"item pair zeroes", zeroItem.SerializeAsString(), "0a 00 10 00"},
      {"range min 0", zeroMin.SerializeAsString(), "08 00"},
      {"campaign zeroes", zeroCampaign.SerializeAsString(), "08 00 10 00 18 00"},
      {"challenge mode", challenge.SerializeAsString(), "18 01"},
  };
  for (const Case& c : cases) EXPECT_EQ(ToHex(c.bytes), c.hex) << c.name;

  EXPECT_TRUE(skill.has_tab());
  EXPECT_FALSE(Entry::HeroCardPage().has_tab());
  EXPECT_EQ(Entry::HeroCardPage().tab(), Entry::HeroCardPage::SKILL);
  EXPECT_NE(zeroItem.SerializeAsString(), pb::InventoryItemKeyValuePair().SerializeAsString());
}

TEST(CommonSchema, EveryPageMemberHasItsTag) {
  // The member tags of the entry choice, by field number 11..29.
  const char* tags[] = {"5a", "62", "6a", "72", "7a", "82 01", "8a 01", "92 01", "9a 01", "a2 01",
                        "aa 01", "b2 01", "ba 01", "c2 01", "ca 01", "d2 01", "da 01", "e2 01", "ea 01"};
  const auto* desc = Entry::descriptor();
  for (int number = 11; number <= 29; ++number) {
    const auto* field = desc->FindFieldByNumber(number);
    ASSERT_NE(field, nullptr) << number;
    Entry e;
    e.GetReflection()->MutableMessage(&e, field);
    EXPECT_EQ(e.entry_case(), number);
    EXPECT_EQ(ToHex(e.SerializeAsString()), std::string(tags[number - 11]) + " 00") << field->name();
  }
}

TEST(CommonSchema, SelectingAPageDropsThePreviousOne) {
  Entry e;
  e.mutable_hero_card_page()->set_card_name("archer");
  e.mutable_website()->set_url("u");
  EXPECT_EQ(e.entry_case(), Entry::kWebsite);
  EXPECT_FALSE(e.has_hero_card_page());
  EXPECT_EQ(&e.hero_card_page(), &Entry::HeroCardPage::default_instance());
  EXPECT_EQ(ToHex(e.SerializeAsString()).substr(0, 5), "aa 01");

  // Setting another member to no message clears the choice, whichever member was selected.
  e.set_allocated_hero_card_page(nullptr);
  EXPECT_EQ(e.entry_case(), Entry::ENTRY_NOT_SET);
  EXPECT_EQ(e.SerializeAsString(), "");

  Entry::LoadoutPage loadout;
  loadout.mutable_campaign();
  EXPECT_EQ(loadout.entry_case(), Entry::LoadoutPage::kCampaign);
  loadout.clear_entry();
  EXPECT_EQ(loadout.entry_case(), Entry::LoadoutPage::ENTRY_NOT_SET);
}

TEST(CommonSchema, ParsingPageMembers) {
  struct Case {
    const char* name;
    const char* hex;
    int wantCase;
    const char* wantHex;  // the entry written back
  };
  const Case cases[] = {
      // A later different member replaces the earlier one.
      {"hero then crane", "5a 03 0a 01 61 62 02 10 01", Entry::kCranePage, "62 02 10 01"},
      // The same member twice merges: card_name from the first, tab from the second.
      {"hero twice", "5a 03 0a 01 61 5a 02 10 02", Entry::kHeroCardPage, "5a 05 0a 01 61 10 02"},
      {"card list page", "8a 01 00", Entry::kCardListPage, "8a 01 00"},
      // An enum number outside the enumeration is kept as read.
      {"event tab 9", "c2 01 02 08 09", Entry::kEventPage, "c2 01 02 08 09"},
      {"unknown field kept", "f0 01 05", Entry::ENTRY_NOT_SET, "f0 01 05"},
  };
  for (const Case& c : cases) {
    Entry e;
    ASSERT_TRUE(e.ParseFromString(FromHex(c.hex))) << c.name;
    EXPECT_EQ(e.entry_case(), c.wantCase) << c.name;
    EXPECT_EQ(ToHex(e.SerializeAsString()), c.wantHex) << c.name;
  }
  Entry event;
  ASSERT_TRUE(event.ParseFromString(FromHex("c2 01 02 08 09")));
  EXPECT_EQ(static_cast<int>(event.event_page().tab()), 9);
}

TEST(CommonSchema, MineFloorOneIsReservedAndKeptAsUnknown) {
  Entry::MinePage mine;
  ASSERT_TRUE(mine.ParseFromString(FromHex("08 05")));
  EXPECT_FALSE(mine.has_floor());
  EXPECT_EQ(mine.floor(), 0);
  EXPECT_EQ(ToHex(mine.SerializeAsString()), "08 05");
  // Unknown fields follow the known ones.
  mine.set_floor(3);
  EXPECT_EQ(ToHex(mine.SerializeAsString()), "10 03 08 05");
}

TEST(CommonSchema, ItemPageChainsParseUpToTheNestingLimit) {
  const Entry deepest = ItemPageChain(100);
  Entry back;
  ASSERT_TRUE(back.ParseFromString(deepest.SerializeAsString()));
  EXPECT_EQ(back.SerializeAsString(), deepest.SerializeAsString());
  int depth = 0;
  for (const Entry* e = &back; e->has_item_navigation_page(); ++depth) {
    if (!e->item_navigation_page().has_go_button_navigation()) break;
    e = &e->item_navigation_page().go_button_navigation();
  }
  EXPECT_EQ(depth, 50);

  EXPECT_FALSE(back.ParseFromString(ItemPageChain(101).SerializeAsString()));
  EXPECT_FALSE(back.ParseFromString(ItemPageChain(140).SerializeAsString()));
}

TEST(CommonSchema, MalformedBytesFailToParse) {
  const char* bad[] = {
      "5a 05 0a 01",   // length beyond the input
      "0a",            // tag without a value
      "08 ff ff ff ff ff ff ff ff ff ff",  // varint of eleven bytes
      "00 01",         // field number 0
      "5f",            // wire type 7
  };
  for (const char* hex : bad) {
    Entry e;
    EXPECT_FALSE(e.ParseFromString(FromHex(hex))) << hex;
  }
}

}  // namespace
