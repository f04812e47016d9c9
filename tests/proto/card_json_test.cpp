// vorn/brackmoor/card.proto through the support layer: JSON names and text, reading rules,
// merges of the card-type choices and lists, equality by bit pattern and presence.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <google/protobuf/descriptor.h>

#include "proto/support/Binary.h"
#include "proto/support/Json.h"
#include "proto/support/Message.h"
#include "tests/proto/CardExamples.h"
#include "tests/proto/SchemaJsonTesting.h"
#include "vorn/brackmoor/save.pb.h"
#include "vorn/brackmoor/ship_upgrade.pb.h"

namespace {

using namespace VORN::Test;
using namespace VORN::Test::CardExamples;
using VORN::Proto::Equals;
using VORN::Proto::Hash;
using VORN::Proto::JsonError;
using VORN::Proto::Merge;
using VORN::Proto::ParseJson;
using VORN::Proto::ToJson;

// The count runs on through the recursion by reference, so the caller gets one total that includes
// nested message types.
void CheckJsonNames(const google::protobuf::Descriptor* d, int& fields) {
  for (int i = 0; i < d->field_count(); ++i) {
    const auto* f = d->field(i);
    ++fields;
    EXPECT_EQ(f->json_name(), LowerCamel(f->name())) << f->full_name();
    // has_json_name tells whether the schema sets a name explicitly. The comparison above cannot
    // show that, since an explicit name may equal the derived one.
    EXPECT_FALSE(f->has_json_name()) << f->full_name();  // no field names its own key
  }
  for (int i = 0; i < d->nested_type_count(); ++i) CheckJsonNames(d->nested_type(i), fields);
}

TEST(CardJson, EveryFieldOfTheThreeFilesHasTheDerivedJsonName) {
  int fields = 0;
  // Each message here only gives access to its file; the loop then visits the top-level messages
  // of that file.
  for (const auto* file : {pb::CardDefinitions::descriptor()->file(), pb::CardBoost::descriptor()->file(),
                           vorn::brackmoor::proto::SaveFile::descriptor()->file()}) {
    for (int i = 0; i < file->message_type_count(); ++i) CheckJsonNames(file->message_type(i), fields);
  }
  // Guards against a walk that visits few or no fields, in which case the checks inside it would
  // pass without testing anything.
  EXPECT_GT(fields, 300);
  // The spellings that are easy to get wrong.
  EXPECT_EQ(pb::CardInfo::descriptor()->FindFieldByName("starts_bars")->json_name(), "startsBars");
  // The letter after an underscore is raised and the digit stays, giving item1Type. Capitals
  // depend on the underscores alone: levelup becomes Levelup, while level_up becomes LevelUp.
  // These literals also check the result without relying on LowerCamel.
  EXPECT_EQ(pb::CardAwakenCost::descriptor()->FindFieldByName("item1_type")->json_name(), "item1Type");
  EXPECT_EQ(pb::CardGrowthSetting::descriptor()->FindFieldByName("hero_card_levelup_cost")->json_name(), "heroCardLevelupCost");
  EXPECT_EQ(pb::CardGrowthSetting::descriptor()->FindFieldByName("skill_level_up_cost")->json_name(), "skillLevelUpCost");
  EXPECT_EQ(pb::CardSkinDefinition::Skin::descriptor()->FindFieldByName("ingame_icon")->json_name(), "ingameIcon");
}

TEST(CardJson, FullyPopulatedExamplesRoundTrip) {
  for (const auto& example : Everything()) ExpectJsonRoundTrip(*example);
  const std::string json = ToJson(Catalogue());
  for (const char* key : {"\"startsBars\":", "\"cardAwaken\":", "\"voPaths\":", "\"buildLimits\":[1,2,300]",
                          "\"levelUpPopupMsg\":", "\"heroCardStats\":", "\"hide\":false", "\"affinity\":\"FIRE\""}) {
    EXPECT_NE(json.find(key), std::string::npos) << key;
  }
  const std::string growth = ToJson(Growth());
  EXPECT_NE(growth.find("\"heroCardLevelupCost\":"), std::string::npos);
  EXPECT_NE(growth.find("\"skillLevelUpCost\":"), std::string::npos);
  EXPECT_NE(growth.find("\"item5Num\":-1"), std::string::npos);
}

TEST(CardJson, TextFollowsNumbersAndKeepsPresentDefaults) {
  struct Case {
    const char* name;
    std::string json;
    const char* want;
  };
  pb::CardAwakenCost awaken;
  // card is set before level, yet level comes first in the expected text, so the order of the
  // setter calls has no influence.
  awaken.set_card("xy");
  awaken.set_level(3);
  pb::CardLevelUpCost level0;
  level0.set_level(0);
  pb::CardSkinDefinition skin;
  skin.set_hide(false);
  skin.add_card_skin()->set_ingame_icon("i");
  // Calling the mutable accessor is enough to select hero, which is then written as an empty
  // object.
  skin.mutable_hero();
  skin.set_name("n");
  pb::UnitUpgrade floats;
  // The float must print as 0.1, not as the longer digits it has once widened to double. The
  // negative zero below must keep its sign and print as -0.
  floats.set_health(0.1f);
  floats.set_damage(-0.0f);
  pb::CardSkin nine;
  // 20 is the tag of field 4 as a varint and 09 its value. The enum has no name for 9, so the text
  // carries the number.
  ASSERT_TRUE(nine.ParseFromString(FromHex("20 09")));
  pb::InGamePlayerDeck::PlayerCard card;
  // affinity is a plain integer in this message and prints as -3, whereas the catalogue's affinity
  // is an enum and prints as a name such as "FIRE".
  card.set_affinity(-3);
  card.set_featured(false);
  const Case cases[] = {
      {"empty", ToJson(pb::CardDefinition()), "{}"},
      {"level before card", ToJson(awaken), R"({"level":3,"card":"xy"})"},
      {"level 0", ToJson(level0), R"({"level":0})"},
      {"hide written last", ToJson(skin), R"({"name":"n","hero":{},"cardSkin":[{"ingameIcon":"i"}],"hide":false})"},
      {"floats", ToJson(floats), R"({"health":0.1,"damage":-0})"},
      {"enum number", ToJson(nine), R"({"skinType":9})"},
      {"plain numbers", ToJson(card), R"({"featured":false,"affinity":-3})"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.json, c.want) << c.name;
}

TEST(CardJson, ReadingRules) {
  pb::CardDefinition d;
  // Schema names and lowerCamelCase names may be mixed in one object. Zero and false count as
  // present once they are read.
  ASSERT_TRUE(ParseJson(R"({"hide": false, "base_power_index": 0, "affinity": "PHYSICAL"})", d));
  EXPECT_TRUE(d.has_hide());
  EXPECT_TRUE(d.has_base_power_index());
  EXPECT_TRUE(d.has_affinity());
  // An enum may be given as a number, an integer as quoted text, and an unknown key is skipped
  // together with its nested value.
  ASSERT_TRUE(ParseJson(R"({"affinity": 6, "tower": {"buildLimits": [1, "2"]}, "futureField": {"a": [1]}})", d));
  EXPECT_EQ(static_cast<int>(d.affinity()), 6);
  EXPECT_EQ(d.tower().build_limits_size(), 2);
  // A null reads as an absent field, for a message as well as for a string.
  ASSERT_TRUE(ParseJson(R"({"cardInfo": null, "name": null})", d));
  EXPECT_FALSE(d.has_card_info());
  EXPECT_FALSE(d.has_name());

  struct Bad {
    const char* name;
    const char* json;
  };
  // All of these are well-formed JSON, so the error has to be Schema. Both display keys lead to
  // one field, which makes them a duplicate just like the repeated hide.
  const Bad bad[] = {
      {"two card types", R"({"hero": {}, "tower": {}})"},
      {"one field by both names", R"({"displayName": "a", "display_name": "b"})"},
      {"one field twice", R"({"hide": true, "hide": false})"},
      {"unknown affinity", R"({"affinity": "ICE"})"},
      {"text for a number", R"({"basePowerIndex": "many"})"},
  };
  for (const Bad& b : bad) {
    const auto result = ParseJson(b.json, d);
    EXPECT_EQ(result.error, JsonError::Schema) << b.name;
  }

  pb::CardInfo info;
  EXPECT_EQ(ParseJson(R"({"heroCardStats": {}, "spellCardStats": {}})", info).error, JsonError::Schema);
  // JSON has no number form for NaN or infinity, so they are given as strings. The empty
  // spell_card_stats object still selects that member of the choice.
  ASSERT_TRUE(ParseJson(R"({"spell_card_stats": {}, "offensive": "NaN", "speed": "-Infinity"})", info));
  EXPECT_EQ(info.card_type_case(), pb::CardInfo::kSpellCardStats);
  EXPECT_TRUE(std::isnan(info.offensive()));
  EXPECT_EQ(info.speed(), -std::numeric_limits<double>::infinity());
}

TEST(CardJson, MergingChoices) {
  // A member of another kind replaces the target's member with a copy of the source's.
  pb::CardSkinDefinition tower = SkinDefinitions().card_skin_definitions(1);
  const pb::CardSkinDefinition hero = SkinDefinitions().card_skin_definitions(0);
  Merge(tower, hero);
  EXPECT_EQ(tower.card_type_case(), pb::CardSkinDefinition::kHero);
  EXPECT_EQ(tower.hero().unit_actor(), "ArcherActor");
  EXPECT_EQ(tower.card_skin_size(), 1);

  pb::CardDefinition target = HeroDefinition();
  // A hero definition takes on the tower member, while fields outside the choice follow the usual
  // rules: name is overwritten and card_skills stays.
  Merge(target, TowerDefinition());
  EXPECT_EQ(target.card_type_case(), pb::CardDefinition::kTower);
  EXPECT_EQ(target.tower().build_limits_size(), 3);
  EXPECT_EQ(target.name(), "Cannon");
  EXPECT_EQ(target.card_skills_size(), 1);  // absent in the source: kept
  // The same member merges field by field; lists inside it append.
  pb::CardDefinition more;
  more.mutable_tower()->add_build_limits(9);
  // card_info holds a choice of its own. It must already be on tower_card_stats for this to merge
  // by field, so that price becomes 1 and damage stays 7.
  more.mutable_card_info()->mutable_tower_card_stats()->set_price(1);
  Merge(target, more);
  // The three limits from the earlier merge plus the 9 added here.
  EXPECT_EQ(target.tower().build_limits_size(), 4);
  EXPECT_EQ(target.tower().tower_slot_ability(), "CannonSlot");
  EXPECT_EQ(target.card_info().tower_card_stats().price(), 1);
  EXPECT_EQ(target.card_info().tower_card_stats().damage(), 7);
  // A source without a member leaves the target's.
  Merge(target, pb::CardDefinition());
  EXPECT_EQ(target.card_type_case(), pb::CardDefinition::kTower);
}

TEST(CardJson, MergingTablesAppendsRowsAndOverwritesPresentFields) {
  pb::CardGrowthSetting growth = Growth();
  Merge(growth, Growth());
  EXPECT_EQ(growth.hero_card_levelup_cost_size(), 4);
  EXPECT_EQ(growth.card_awaken_cost_size(), 2);
  // Index 2 is the first row appended from the source, after the target's own two rows.
  EXPECT_EQ(growth.hero_card_levelup_cost(2).level(), 1);  // same levels are neither joined nor replaced

  pb::SkillLevelUpCost row, zeroGold, noGold;
  row.set_gold(500);
  row.set_level(2);
  zeroGold.set_gold(0);
  noGold.set_skill_points(1);
  // The order matters: the row without gold has to be merged while gold is still 500, since the
  // next merge sets it to 0 and would hide a wrong overwrite.
  Merge(row, noGold);
  EXPECT_EQ(row.gold(), 500);
  Merge(row, zeroGold);
  EXPECT_TRUE(row.has_gold());
  EXPECT_EQ(row.gold(), 0);
  EXPECT_EQ(row.level(), 2);

  pb::PlayerProgression progression = Progression();
  pb::PlayerProgression source;
  source.add_card_progressions()->set_name("Archer");
  source.set_skill_points(0);
  Merge(progression, source);
  ASSERT_EQ(progression.card_progressions_size(), 2);
  // The appended row carries only a name, so level reads as the default 0 and is not filled in
  // from another row.
  EXPECT_EQ(progression.card_progressions(1).level(), 0);
  EXPECT_EQ(progression.skill_points(), 0);
  EXPECT_EQ(progression.hero_card_xp(), 450);
}

TEST(CardJson, EqualityByBitsPresenceOrderAndPreservedFields) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A second NaN with a different payload, copied in as raw bits. An ordinary == is false for two
  // NaNs, whatever their bits.
  double otherNan;
  const std::uint64_t bits = 0x7FF8000000000001ull;
  std::memcpy(&otherNan, &bits, sizeof otherNan);
  auto stars = [](double v) {
    pb::ScalingSettings::ScalingParameters p;
    p.set_star2(v);
    return p;
  };
  EXPECT_TRUE(Equals(stars(nan), stars(nan)));
  EXPECT_EQ(Hash(stars(nan)), Hash(stars(nan)));
  EXPECT_FALSE(Equals(stars(nan), stars(otherNan)));
  // These two compare equal with ==, but they differ in the sign bit, and that is what Equals
  // looks at.
  EXPECT_FALSE(Equals(stars(0.0), stars(-0.0)));
  EXPECT_FALSE(Equals(stars(0.0), pb::ScalingSettings::ScalingParameters()));

  pb::CardInfo offensive0, none;
  offensive0.set_offensive(0);
  EXPECT_FALSE(Equals(offensive0, none));
  pb::CardInfo emptyHero;
  // The accessor alone makes the empty member present, which sets this message apart from one with
  // no member.
  emptyHero.mutable_hero_card_stats();
  EXPECT_FALSE(Equals(emptyHero, none));

  // Both start from the same loadout, so the order of heros is the only difference between them.
  pb::PlayerLoadout ab = Loadout(), ba = Loadout();
  ba.clear_heros();
  ba.add_heros("B");
  ba.add_heros("A");
  ab.clear_heros();
  ab.add_heros("A");
  ab.add_heros("B");
  EXPECT_FALSE(Equals(ab, ba));

  pb::PlayerProgression withNine, without;
  // 52 00 is field 10 with length 0, and 48 02 is field 9 with the varint 2. Field 9 must count in
  // the comparison and be written back, here after field 10.
  ASSERT_TRUE(VORN::Proto::ParseBinary(FromHex("52 00 48 02"), withNine));
  ASSERT_TRUE(VORN::Proto::ParseBinary(FromHex("52 00"), without));
  EXPECT_FALSE(Equals(withNine, without));
  EXPECT_EQ(ToHex(VORN::Proto::ToBinary(withNine)), "52 00 48 02");

  // Each call builds its own catalogue, so equality and hash must depend on content and not on the
  // object's identity.
  EXPECT_TRUE(Equals(Catalogue(), Catalogue()));
  EXPECT_EQ(Hash(Catalogue()), Hash(Catalogue()));
}

}  // namespace
