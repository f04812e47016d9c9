// The diagnostic text of the card, ship-upgrade and save messages: exact spacing, field-number
// order, present defaults, enum names and numbers, non-finite numbers, and masked passwords.
#include "Shell/MessageText.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "tests/proto/CardExamples.h"
#include "tests/proto/SchemaTesting.h"
#include "vorn/brackmoor/save.pb.h"
#include "vorn/brackmoor/ship_upgrade.pb.h"

namespace {

namespace pb = vorn::brackmoor::proto;
using VORN::BrackMoor::Proto::SpaceJson;
using VORN::BrackMoor::Proto::ToString;
using VORN::Test::FromHex;

TEST(MessageText, PrintsTheSpacedJsonForm) {
  struct Case {
    const char* name;
    std::string text;
    const char* want;
  };
  pb::CardSkin general;
  general.set_skin_type(pb::CardSkin::GENERAL);
  pb::CardSkin nine;
  ASSERT_TRUE(nine.ParseFromString(FromHex("20 09")));
  pb::CardSkin skin;
  skin.set_card("A");
  skin.set_skin_name("w");
  skin.mutable_skin_cost();
  skin.set_skin_type(pb::CardSkin::EVENT);
  pb::CardInfo info;
  info.add_tag_names("a");
  info.add_tag_names("b");
  info.add_starts_bars();
  info.set_offensive(0);
  info.mutable_hero_card_stats();
  pb::CardAwakenCost awaken;
  awaken.set_card("xy");
  awaken.set_level(3);
  pb::PowerIndexParameters factors;
  factors.set_card_level_factor(std::numeric_limits<double>::quiet_NaN());
  factors.add_promotion_factors(std::numeric_limits<double>::infinity());
  factors.add_promotion_factors(-std::numeric_limits<double>::infinity());
  factors.add_promotion_factors(1.5);
  pb::CardProgression locked, seven;
  locked.set_card_status(pb::CardProgression::LOCKED);
  ASSERT_TRUE(seven.ParseFromString(FromHex("40 07")));
  pb::InGamePlayerDeck::PlayerCard card;
  card.set_affinity(1);
  pb::UnitUpgrade upgrade;
  upgrade.set_health(0.1f);
  pb::CardTag tricky;
  tricky.set_tag_name("a \"b\", {c}: [d]");
  pb::CardSkin preserved;  // field 500 and a varint at the string field 1
  ASSERT_TRUE(preserved.ParseFromString(FromHex("a0 1f 01 08 05 12 01 61")));
  pb::CardBoost boost;
  boost.mutable_card_type()->set_card_type(pb::CardBoost::Hero);
  pb::CardDefinition definition;
  definition.set_hide(false);
  definition.mutable_hero();
  definition.set_name("");
  const Case cases[] = {
      {"empty message", ToString(pb::CardSkin()), "{ }"},
      {"present default enum", ToString(general), R"({ "skinType": "GENERAL" })"},
      {"enum number the enum does not name", ToString(nine), R"({ "skinType": 9 })"},
      {"nested empty message", ToString(skin), R"({ "card": "A", "skinName": "w", "skinCost": { }, "skinType": "EVENT" })"},
      {"lists and a choice", ToString(info),
       R"({ "tagNames": [ "a", "b" ], "startsBars": [ { } ], "offensive": 0, "heroCardStats": { } })"},
      {"number order, not declaration order", ToString(awaken), R"({ "level": 3, "card": "xy" })"},
      {"non-finite numbers", ToString(factors), R"({ "cardLevelFactor": "NaN", "promotionFactors": [ "Infinity", "-Infinity", 1.5 ] })"},
      {"status name", ToString(locked), R"({ "cardStatus": "LOCKED" })"},
      {"status number", ToString(seven), R"({ "cardStatus": 7 })"},
      {"affinity of a deck card is a plain number", ToString(card), R"({ "affinity": 1 })"},
      {"float", ToString(upgrade), R"({ "health": 0.1 })"},
      {"strings are copied unchanged", ToString(tricky), R"({ "tagName": "a \"b\", {c}: [d]" })"},
      {"preserved fields are not printed", ToString(preserved), R"({ "skinName": "a" })"},
      {"nested enum of the boost", ToString(boost), R"({ "cardType": { "cardType": "Hero" } })"},
      {"choice before a higher number", ToString(definition), R"({ "name": "", "hero": { }, "hide": false })"},
      {"loadout", ToString(VORN::Test::CardExamples::Loadout()),
       R"({ "heros": [ "Archer" ], "towers": [ "Cannon", "Cannon" ], "spells": [ "Meteor" ], "name": "Default", )"
       R"("herosLimit": 1, "towersLimit": 4, "spellsLimit": 2 })"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.want) << c.name;
}

TEST(MessageText, SpacesCompactJson) {
  struct Case {
    const char* compact;
    const char* spaced;
  };
  const Case cases[] = {
      {"{}", "{ }"},
      {"[]", "[ ]"},
      {R"({"a":[{},{"b":1}],"c":"x"})", R"({ "a": [ { }, { "b": 1 } ], "c": "x" })"},
      {R"({"s":"\\\"{,:}\\"})", R"({ "s": "\\\"{,:}\\" })"},  // escapes end and do not end strings
  };
  for (const Case& c : cases) EXPECT_EQ(SpaceJson(c.compact), c.spaced) << c.compact;
}

TEST(MessageText, MasksPasswordsWhereverTheySit) {
  pb::PlayerInfo player;
  player.set_uuid("u-1");
  player.set_password("hunter2");
  player.set_name("Mira");
  EXPECT_EQ(ToString(player), R"({ "uuid": "u-1", "password": "***", "name": "Mira" })");
  EXPECT_EQ(player.password(), "hunter2");  // the message itself is untouched

  pb::PlayerInfo empty;
  empty.set_password("");  // even an empty password says nothing about itself
  EXPECT_EQ(ToString(empty), R"({ "password": "***" })");
  EXPECT_EQ(ToString(pb::PlayerInfo()), "{ }");

  pb::SaveFile save;
  save.mutable_player_info()->set_password("hunter2");
  save.mutable_player_info()->set_gold(0);
  save.add_liked_comment_ids("hunter2-is-not-a-password-here");
  const std::string text = ToString(save);
  EXPECT_EQ(text, R"({ "playerInfo": { "password": "***", "gold": 0 }, "likedCommentIds": [ "hunter2-is-not-a-password-here" ] })");
  EXPECT_EQ(save.player_info().password(), "hunter2");
}

}  // namespace
