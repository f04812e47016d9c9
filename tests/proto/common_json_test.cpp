// JSON form, merge and equality of vorn/brackmoor/common.proto through the support layer.
#include <gtest/gtest.h>

#include "proto/support/Binary.h"
#include "proto/support/Json.h"
#include "proto/support/Message.h"
#include "tests/proto/CommonExamples.h"
#include "tests/proto/SchemaJsonTesting.h"

namespace {

using namespace VORN::Test;
using namespace VORN::Test::CommonExamples;
using VORN::Proto::Equals;
using VORN::Proto::JsonError;
using VORN::Proto::Merge;
using VORN::Proto::ParseJson;
using VORN::Proto::ToJson;

TEST(CommonJson, FullyPopulatedExamplesRoundTrip) {
  for (const auto& example : Everything()) ExpectJsonRoundTrip(*example);
}

TEST(CommonJson, TextFormUsesLowerCamelCaseAndWritesPresentDefaults) {
  Entry hero;
  hero.mutable_hero_card_page()->set_card_name("");
  hero.mutable_hero_card_page()->set_tab(Entry::HeroCardPage::SKILL);
  EXPECT_EQ(CompactJson(ToJson(hero)), R"({"heroCardPage":{"cardName":"","tab":"SKILL"}})");
  EXPECT_EQ(CompactJson(VORN::Proto::ToString(hero)), CompactJson(ToJson(hero)));

  Entry cardList;
  cardList.mutable_card_list_page();
  EXPECT_EQ(CompactJson(ToJson(cardList)), R"({"cardListPage":{}})");
  EXPECT_EQ(CompactJson(ToJson(Entry())), "{}");

  EXPECT_EQ(CompactJson(ToJson(Stats())), R"({"maxGold":900,"goldEarned":1200,"goldSpent":0})");
  EXPECT_EQ(CompactJson(ToJson(EveryPage()[15])),
            R"({"loadoutPage":{"campaign":{"worldIndex":1,"levelIndex":12,"challengeMode":true}}})");
}

TEST(CommonJson, ReadingMembers) {
  struct Case {
    const char* name;
    const char* json;
    bool ok;
    int wantCase;
  };
  const Case cases[] = {
      {"json name", R"({"shopPage":{"productId":"p"}})", true, Entry::kShopPage},
      {"schema name", R"({"shop_page":{"product_id":"p"}})", true, Entry::kShopPage},
      {"two members of entry", R"({"shopPage":{},"questPage":{}})", false, 0},
      {"one member by both names", R"({"shopPage":{},"shop_page":{}})", false, 0},
      {"null member selects nothing", R"({"heroCardPage":null})", true, Entry::ENTRY_NOT_SET},
      {"unknown member skipped", R"({"future":{"a":[1,{"b":2}]},"guildPage":{}})", true, Entry::kGuildPage},
      {"unknown enum name", R"({"questPage":{"tab":"DAILY"}})", false, 0},
      {"enum by number", R"({"eventPage":{"tab":9}})", true, Entry::kEventPage},
  };
  for (const Case& c : cases) {
    Entry e;
    const auto result = ParseJson(c.json, e);
    EXPECT_EQ(result.ok(), c.ok) << c.name << ": " << result.message;
    if (!c.ok) {
      EXPECT_EQ(result.error, JsonError::Schema) << c.name;
      continue;
    }
    EXPECT_EQ(e.entry_case(), c.wantCase) << c.name;
  }
  Entry e;
  ASSERT_TRUE(ParseJson(R"({"eventPage":{"tab":9}})", e).ok());
  EXPECT_EQ(static_cast<int>(e.event_page().tab()), 9);
  EXPECT_EQ(ParseJson(R"({"shopPage":)", e).error, JsonError::Syntax);
}

TEST(CommonJson, PresenceFromJson) {
  // A member makes its field present even with the default value; null leaves it absent.
  pb::IntRange range;
  ASSERT_TRUE(ParseJson(R"({"min":null,"max":0})", range).ok());
  EXPECT_FALSE(range.has_min());
  EXPECT_TRUE(range.has_max());
  EXPECT_FALSE(Equals(range, pb::IntRange()));
  EXPECT_EQ(CompactJson(ToJson(range)), R"({"max":0})");

  pb::InventoryItemKeyValuePair zero, empty;
  zero.set_key("");
  zero.set_value(0);
  EXPECT_FALSE(Equals(zero, empty));
  EXPECT_TRUE(Equals(empty, pb::InventoryItemKeyValuePair()));
}

TEST(CommonJson, MergingEntries) {
  // A different member replaces the destination's selection.
  Entry into, from;
  into.mutable_quest_page()->set_tab(Entry::QuestPage::QUEST);
  from.mutable_shop_page()->set_product_id("gems");
  Merge(into, from);
  EXPECT_EQ(into.entry_case(), Entry::kShopPage);
  EXPECT_EQ(into.shop_page().product_id(), "gems");

  // The same member merges field by field.
  Entry hero, tab;
  hero.mutable_hero_card_page()->set_card_name("archer");
  tab.mutable_hero_card_page()->set_tab(Entry::HeroCardPage::PROMOTE);
  Merge(hero, tab);
  EXPECT_EQ(hero.hero_card_page().card_name(), "archer");
  EXPECT_EQ(hero.hero_card_page().tab(), Entry::HeroCardPage::PROMOTE);

  // Nothing selected in the source leaves the selection alone.
  const Entry before = hero;
  Merge(hero, Entry());
  EXPECT_TRUE(Equals(hero, before));
}

TEST(CommonJson, EqualityFollowsTheSelectedPage) {
  const auto pages = EveryPage();
  for (size_t i = 0; i < pages.size(); ++i)
    for (size_t j = 0; j < pages.size(); ++j) EXPECT_EQ(Equals(pages[i], pages[j]), i == j) << i << " " << j;

  Entry a = pages[18], b = pages[18];
  b.mutable_item_navigation_page()->mutable_go_button_navigation()->mutable_loadout_page()->mutable_campaign()->set_level_index(13);
  EXPECT_FALSE(Equals(a, b));
}

TEST(CommonJson, DeepItemChainsStopAtTheNestingLimit) {
  // One JSON object level per message level.
  std::string deep = "{}";
  for (int i = 0; i < 60; ++i) deep = R"({"itemNavigationPage":{"goButtonNavigation":)" + deep + "}}";
  Entry e;
  EXPECT_FALSE(ParseJson(deep, e).ok());
  std::string shallow = "{}";
  for (int i = 0; i < 20; ++i) shallow = R"({"itemNavigationPage":{"goButtonNavigation":)" + shallow + "}}";
  EXPECT_TRUE(ParseJson(shallow, e).ok());
}

}  // namespace
