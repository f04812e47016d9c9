// Binary form of vorn/brackmoor/card.proto: the descriptor's declaration order against the wire's
// number order, present defaults, the card-type choices, packed lists, preserved fields, and
// protoc reading what we write.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <google/protobuf/descriptor.pb.h>

#include "tests/proto/CardExamples.h"
#include "tests/proto/ProtocTesting.h"

namespace {

using namespace VORN::Test;
using namespace VORN::Test::CardExamples;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

TEST(CardSchema, FullyPopulatedExamplesRoundTripAndProtocReadsThem) {
  const auto examples = Everything();
  EXPECT_THAT(UnsetFields(pb::CardDefinitions::descriptor()->file(), examples), IsEmpty());
  for (const auto& example : examples) ExpectProtocRoundTrip(*example);
}

TEST(CardSchema, FileLayoutFixesDescriptorPositions) {
  const auto* file = pb::CardDefinitions::descriptor()->file();
  EXPECT_EQ(file->package(), "vorn.brackmoor.proto");
  ASSERT_EQ(file->dependency_count(), 1);
  EXPECT_EQ(file->dependency(0)->name(), "vorn/brackmoor/common.proto");
  EXPECT_EQ(file->options().csharp_namespace(), "VORN.BrackMoor.Proto");
  const char* order[] = {"CardDefinitions", "PowerIndexParameters", "CardDefinition", "ScalingSettings", "PlayerLoadout",
                         "CardProgression", "PlayerProgression", "PlayerSettingsBundle", "CardLevelUpCost", "CardLevelCap",
                         "SkillLevelUpCost", "CardEvolveCost", "CardAwakenCost", "CardSkin", "XpStoneSetting",
                         "PlayerGrowthSetting", "CardGrowthSetting", "UnitUpgrade", "CardSkill", "CardAwaken",
                         "SkillRechargeConfig", "CardInfo", "CardTag", "CardSkinDefinitions", "CardSkinData",
                         "CardSkinDefinition", "CardSkinProgression", "InGamePlayerDeck"};
  ASSERT_EQ(file->message_type_count(), 28);
  EXPECT_THAT(MessageNames(file), ElementsAreArray(order));
  int types = 0;
  for (int i = 0; i < 28; ++i) types += 1 + file->message_type(i)->nested_type_count();
  EXPECT_EQ(types, 43);
  EXPECT_EQ(pb::CardSkinDefinition::HeroActor::descriptor()->index(), 1);
  EXPECT_EQ(pb::CardInfo::SpellCardStats::descriptor()->index(), 4);
  EXPECT_EQ(pb::CardSkin::descriptor()->FindFieldByName("skin_cost")->message_type()->full_name(),
            "vorn.brackmoor.proto.InventoryItemKeyValuePair");

  // The only reserved number of the file.
  const auto* tower = pb::CardDefinition::TowerCard::descriptor();
  ASSERT_EQ(tower->reserved_range_count(), 1);
  EXPECT_EQ(tower->reserved_range(0)->start, 3);
  EXPECT_EQ(tower->reserved_range(0)->end, 4);
  EXPECT_EQ(pb::CardDefinition::HeroCard::descriptor()->reserved_range_count(), 0);
}

TEST(CardSchema, DeclarationOrderDiffersFromNumberOrder) {
  using V = std::vector<std::string>;
  EXPECT_EQ(FieldNames(pb::CardDefinition::descriptor()),
            (V{"name", "loadout_icon", "card_icon", "portrait_image", "affinity", "card_skills", "unit_upgrades", "card_awaken",
               "card_info", "shard_id", "level_up_popup_msg", "display_name", "vo_paths", "base_power_index", "module_path",
               "hide", "hero", "tower", "spell"}));
  EXPECT_EQ(OneofNames(pb::CardDefinition::descriptor()),
            (V{"dummy_oneof_for_name", "dummy_oneof_for_loadout_icon", "dummy_oneof_for_card_icon",
               "dummy_oneof_for_portrait_image", "dummy_oneof_for_affinity", "dummy_oneof_for_card_info",
               "dummy_oneof_for_shard_id", "dummy_oneof_for_level_up_popup_msg", "dummy_oneof_for_display_name",
               "dummy_oneof_for_base_power_index", "dummy_oneof_for_module_path", "dummy_oneof_for_hide", "card_type"}));
  EXPECT_EQ(FieldNames(pb::CardAwakenCost::descriptor())[0], "card");
  EXPECT_EQ(OneofNames(pb::CardAwakenCost::descriptor())[0], "dummy_oneof_for_card");
  EXPECT_EQ(FieldNames(pb::CardSkinDefinition::descriptor()), (V{"name", "hide", "hero", "tower", "card_skin"}));
  EXPECT_EQ(OneofNames(pb::CardSkinDefinition::descriptor()), (V{"dummy_oneof_for_name", "dummy_oneof_for_hide", "card_type"}));

  // The wire follows the numbers: a definition with every field set.
  EXPECT_EQ(FieldNumbers(HeroDefinition().SerializeAsString()),
            (std::vector<int>{1, 2, 3, 4, 5, 6, 6, 7, 8, 9, 10, 11, 14, 15, 20, 20, 30, 40, 99}));
  pb::CardSkinDefinition skin = SkinDefinitions().card_skin_definitions(0);
  EXPECT_EQ(FieldNumbers(skin.SerializeAsString()), (std::vector<int>{1, 11, 13, 99}));
  pb::CardAwakenCost row;
  row.set_card("xy");
  row.set_level(3);
  EXPECT_EQ(ToHex(row.SerializeAsString()), "08 03 22 02 78 79");
}

// Present fields are written even at their default; the exact bytes of small records.
TEST(CardSchema, PresentDefaultsAndTagsAreWritten) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* hex;
  };
  pb::CardSkin general;
  general.set_skin_type(pb::CardSkin::GENERAL);
  pb::CardSkin emptyCost;
  emptyCost.mutable_skin_cost();
  pb::CardInfo hero, tower, spell, offensive, bar;
  hero.mutable_hero_card_stats();
  tower.mutable_tower_card_stats();
  spell.mutable_spell_card_stats();
  offensive.set_offensive(0);
  bar.add_starts_bars();
  pb::CardTag tag;
  tag.set_tag_name("");
  pb::CardDefinition hide, physical, power, noName, vo, module;
  hide.set_hide(false);
  physical.set_affinity(pb::CardDefinition::PHYSICAL);
  power.set_base_power_index(0);
  noName.set_name("");
  vo.add_vo_paths("v");
  module.set_module_path("m");
  pb::CardSkill skillPower;
  skillPower.set_base_power_index(1);
  pb::CardDefinitions noParams;
  noParams.mutable_power_index_parameters();
  pb::CardDefinition::TowerCard limits;
  for (int v : {1, 2, 300}) limits.add_build_limits(v);
  pb::UnitUpgrade upgrade;
  upgrade.set_health(1.5f);
  upgrade.set_damage(-2.0f);
  pb::PowerIndexParameters factor;
  factor.set_card_level_factor(1.0);
  factor.add_awaken_factors(0.5);
  pb::CardLevelUpCost level0;
  level0.set_level(0);
  pb::CardEvolveCost noCard;
  noCard.set_card("");
  pb::CardGrowthSetting emptyRow;
  emptyRow.add_card_awaken_cost();
  pb::CardProgression none;
  none.set_card_status(pb::CardProgression::NONE);
  pb::PlayerLoadout limit0, limitMinus;
  limit0.set_heros_limit(0);
  limitMinus.set_heros_limit(-1);
  pb::InGamePlayerDeck::PlayerCard featured;
  featured.set_featured(false);
  pb::ScalingSettings::ScalingParameters star1;
  star1.set_star1(0.0);
  pb::PlayerSettingsBundle emptyLoadout;
  emptyLoadout.mutable_player_loadout();
  const Case cases[] = {
      {"empty card definition", pb::CardDefinition().SerializeAsString(), ""},
      {"empty growth setting", pb::CardGrowthSetting().SerializeAsString(), ""},
      {"skin type GENERAL", general.SerializeAsString(), "20 00"},
      {"empty skin cost", emptyCost.SerializeAsString(), "1a 00"},
      {"empty hero stats", hero.SerializeAsString(), "aa 01 00"},
      {"empty tower stats", tower.SerializeAsString(), "b2 01 00"},
      {"empty spell stats", spell.SerializeAsString(), "ba 01 00"},
      {"offensive 0", offensive.SerializeAsString(), "59 00 00 00 00 00 00 00 00"},
      {"empty stats bar", bar.SerializeAsString(), "12 00"},
      {"empty tag name", tag.SerializeAsString(), "0a 00"},
      {"hide false", hide.SerializeAsString(), "98 06 00"},
      {"affinity PHYSICAL", physical.SerializeAsString(), "20 00"},
      {"base power index 0", power.SerializeAsString(), "f0 01 00"},
      {"empty name", noName.SerializeAsString(), "0a 00"},
      {"vo path", vo.SerializeAsString(), "a2 01 01 76"},
      {"module path", module.SerializeAsString(), "c2 02 01 6d"},
      {"skill base power index", skillPower.SerializeAsString(), "a0 01 01"},
      {"empty power index parameters", noParams.SerializeAsString(), "12 00"},
      {"build limits packed", limits.SerializeAsString(), "22 04 01 02 ac 02"},
      {"unit upgrade floats", upgrade.SerializeAsString(), "0d 00 00 c0 3f 15 00 00 00 c0"},
      {"card level factor and a factor list", factor.SerializeAsString(), "09 00 00 00 00 00 00 f0 3f 22 08 00 00 00 00 00 00 e0 3f"},
      {"level 0", level0.SerializeAsString(), "08 00"},
      {"evolve card empty", noCard.SerializeAsString(), "0a 00"},
      {"one empty awaken row", emptyRow.SerializeAsString(), "3a 00"},
      {"card status NONE", none.SerializeAsString(), "40 00"},
      {"heros limit 0", limit0.SerializeAsString(), "28 00"},
      {"heros limit -1", limitMinus.SerializeAsString(), "28 ff ff ff ff ff ff ff ff ff 01"},
      {"featured false", featured.SerializeAsString(), "18 00"},
      {"star1 0.0", star1.SerializeAsString(), "09 00 00 00 00 00 00 00 00"},
      {"empty loadout", emptyLoadout.SerializeAsString(), "1a 00"},
  };
  for (const Case& c : cases) EXPECT_EQ(ToHex(c.bytes), c.hex) << c.name;

  EXPECT_TRUE(general.has_skin_type());
  general.clear_dummy_oneof_for_skin_type();
  EXPECT_EQ(general.dummy_oneof_for_skin_type_case(), pb::CardSkin::DUMMY_ONEOF_FOR_SKIN_TYPE_NOT_SET);
  EXPECT_EQ(general.skin_type(), pb::CardSkin::GENERAL);
  EXPECT_EQ(general.SerializeAsString(), "");
}

TEST(CardSchema, SettingAChoiceMemberDropsTheOtherOne) {
  pb::CardDefinition d = HeroDefinition();
  d.mutable_tower()->add_build_limits(4);
  EXPECT_EQ(d.card_type_case(), 12);
  EXPECT_FALSE(d.has_hero());
  EXPECT_EQ(d.hero().subtitle(), "");
  // Assigning no record to any member clears the choice, also a member that is not the one set.
  d.set_allocated_spell(nullptr);
  EXPECT_EQ(d.card_type_case(), pb::CardDefinition::CARD_TYPE_NOT_SET);
  EXPECT_FALSE(d.has_tower());

  pb::CardInfo info = HeroDefinition().card_info();
  info.mutable_tower_card_stats()->set_price(10);
  EXPECT_EQ(info.card_type_case(), 22);
  EXPECT_FALSE(info.has_hero_card_stats());
  info.clear_card_type();
  EXPECT_EQ(info.card_type_case(), pb::CardInfo::CARD_TYPE_NOT_SET);
  EXPECT_TRUE(info.has_offensive());  // the overall stats are not part of the choice
  EXPECT_EQ(info.speed(), 3);

  pb::CardSkinDefinition skin = SkinDefinitions().card_skin_definitions(0);
  skin.mutable_tower();
  EXPECT_EQ(skin.card_type_case(), pb::CardSkinDefinition::kTower);
  EXPECT_EQ(skin.hero().unit_actor(), "");
  EXPECT_EQ(skin.card_skin_size(), 1);
}

// Reading: last value wins, messages merge, lists append, the last choice member wins, and
// whatever the schema does not declare is kept and written after the declared fields.
TEST(CardSchema, ParsingRecords) {
  const RewriteCase cases[] = {
      {"hero then tower keeps the tower", pb::CardDefinition::default_instance(), "5a 03 0a 01 61 62 02 0a 00", "62 02 0a 00"},
      {"hero twice merges", pb::CardDefinition::default_instance(), "5a 06 0a 01 61 22 01 70 5a 06 0a 01 62 22 01 71",
       "5a 09 0a 01 62 22 01 70 22 01 71"},
      {"tower after hero starts empty", pb::CardDefinition::default_instance(), "5a 03 0a 01 61 62 03 0a 01 62", "62 03 0a 01 62"},
      {"hero stats then tower stats", pb::CardInfo::default_instance(), "aa 01 02 08 01 b2 01 00", "b2 01 00"},
      {"hero stats twice merge", pb::CardInfo::default_instance(),
       "aa 01 12 09 00 00 00 00 00 00 f0 3f 11 00 00 00 00 00 00 f0 3f aa 01 09 09 00 00 00 00 00 00 00 40",
       "aa 01 12 09 00 00 00 00 00 00 00 40 11 00 00 00 00 00 00 f0 3f"},
      {"skin name twice keeps the second", pb::CardSkin::default_instance(), "12 01 61 12 01 62", "12 01 62"},
      {"skin cost twice merges", pb::CardSkin::default_instance(), "1a 03 0a 01 6b 1a 02 10 05", "1a 05 0a 01 6b 10 05"},
      {"build limits unpacked", pb::CardDefinition::TowerCard::default_instance(), "20 01 20 02 20 ac 02", "22 04 01 02 ac 02"},
      {"build limits mixed", pb::CardDefinition::TowerCard::default_instance(), "20 01 22 02 02 03 20 04", "22 04 01 02 03 04"},
      {"factors unpacked", pb::PowerIndexParameters::default_instance(), "11 00 00 00 00 00 00 f0 3f 12 08 00 00 00 00 00 00 00 40",
       "12 10 00 00 00 00 00 00 f0 3f 00 00 00 00 00 00 00 40"},
      {"undeclared number and a varint at a string field", pb::CardSkin::default_instance(), "08 05 a0 1f 01 12 01 61",
       "12 01 61 08 05 a0 1f 01"},
      {"awaken cost numbers 2 and 3", pb::CardAwakenCost::default_instance(), "10 07 08 01", "08 01 10 07"},
      {"skin type 9", pb::CardSkin::default_instance(), "20 09", "20 09"},
      {"affinity -1", pb::CardDefinition::default_instance(), "20 ff ff ff ff ff ff ff ff ff 01", "20 ff ff ff ff ff ff ff ff ff 01"},
      {"reserved 3 of a tower card is kept", pb::CardDefinition::TowerCard::default_instance(), "18 05 0a 00", "0a 00 18 05"},
      {"3 of a hero card is kept", pb::CardDefinition::HeroCard::default_instance(), "1a 01 61", "1a 01 61"},
      {"16 of a definition is kept", pb::CardDefinition::default_instance(), "80 01 01 98 06 01", "98 06 01 80 01 01"},
      {"skill 11 is kept", pb::CardSkill::default_instance(), "58 01 0a 00", "0a 00 58 01"},
      {"info 4 and 16 are kept", pb::CardInfo::default_instance(), "20 01 80 01 02 ba 01 00", "ba 01 00 20 01 80 01 02"},
      {"progression 1, 8, 9 after 10", pb::PlayerProgression::default_instance(), "0a 00 40 01 52 00 48 02", "52 00 0a 00 40 01 48 02"},
      {"level twice keeps the second", pb::CardProgression::default_instance(), "10 03 10 04", "10 04"},
      {"hero scaling twice merges", pb::ScalingSettings::default_instance(),
       "0a 09 09 00 00 00 00 00 00 f0 3f 0a 09 11 00 00 00 00 00 00 00 40",
       "0a 12 09 00 00 00 00 00 00 f0 3f 11 00 00 00 00 00 00 00 40"},
      {"status 7", pb::CardProgression::default_instance(), "40 07", "40 07"},
      {"three skins in order", pb::CardSkinData::default_instance(), "0a 02 0a 00 0a 00 0a 02 12 00", "0a 02 0a 00 0a 00 0a 02 12 00"},
  };
  ExpectRewrites(cases);

  pb::CardDefinition twice;
  ASSERT_TRUE(twice.ParseFromString(FromHex("5a 06 0a 01 61 22 01 70 5a 06 0a 01 62 22 01 71")));
  EXPECT_EQ(twice.hero().subtitle(), "b");
  EXPECT_EQ(twice.hero().pet_units_size(), 2);
  pb::CardSkin nine;
  ASSERT_TRUE(nine.ParseFromString(FromHex("20 09")));
  EXPECT_EQ(static_cast<int>(nine.skin_type()), 9);
  pb::CardDefinition minus;
  ASSERT_TRUE(minus.ParseFromString(FromHex("20 ff ff ff ff ff ff ff ff ff 01")));
  EXPECT_EQ(static_cast<int>(minus.affinity()), -1);
}

TEST(CardSchema, ProtocReadsPresentDefaultsAndChoices) {
  pb::CardDefinition d;
  d.set_hide(false);
  d.set_affinity(pb::CardDefinition::PHYSICAL);
  d.mutable_spell();
  const std::string text = ProtocText(d);
  EXPECT_NE(text.find("affinity: PHYSICAL"), std::string::npos) << text;
  EXPECT_NE(text.find("hide: false"), std::string::npos) << text;
  EXPECT_NE(text.find("spell {"), std::string::npos) << text;

  pb::CardSkin skin;
  ASSERT_TRUE(skin.ParseFromString(FromHex("20 09")));
  EXPECT_NE(ProtocText(skin).find("skin_type: 9"), std::string::npos);
}

TEST(CardSchema, MalformedBytesFailToParse) {
  const char* bad[] = {
      "5a 05 0a 01",                       // length beyond the input
      "0a",                                // tag without a value
      "08 ff ff ff ff ff ff ff ff ff ff",  // varint of eleven bytes
      "00 01",                             // field number 0
      "0e",                                // wire type 6
      "0c",                                // end of a group that never started
  };
  for (const char* hex : bad) {
    pb::CardDefinition d;
    EXPECT_FALSE(d.ParseFromString(FromHex(hex))) << hex;
  }
}

}  // namespace
