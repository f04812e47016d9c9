// Binary form of vorn/brackmoor/ship_upgrade.proto: the boost choice, present defaults, list
// tags, preserved fields, and protoc reading what we write.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/proto/ProtocTesting.h"
#include "tests/proto/ShipUpgradeExamples.h"

namespace {

using namespace VORN::Test;
using namespace VORN::Test::ShipUpgradeExamples;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Checks the ship upgrade messages at three levels: the descriptors, the bytes written for small
// messages, and the messages obtained from given bytes. The boost choice runs through them all,
// since its two members share one slot and setting either drops the other. Protoc serves as a
// second reader for the full examples and for an enum number the schema does not declare.
TEST(ShipUpgradeSchema, FullyPopulatedExamplesRoundTripAndProtocReadsThem) {
  const auto examples = Everything();
  EXPECT_THAT(UnsetFields(pb::ShipUpgradeDefinitions::descriptor()->file(), examples), IsEmpty());
  for (const auto& example : examples) ExpectProtocRoundTrip(*example);
}

TEST(ShipUpgradeSchema, FileLayout) {
  const auto* file = pb::CardBoost::descriptor()->file();
  EXPECT_EQ(file->dependency_count(), 0);
  const char* order[] = {"ShipUpgradeDefinitions", "ShipTierSetting", "CardBoost", "ShipTalentCardRequirement",
                         "ShipTalentDefinition", "ShipTierProgression", "ShipTalentConfiguration", "ShipUpgradeProgression"};
  ASSERT_EQ(file->message_type_count(), 8);
  EXPECT_THAT(MessageNames(file), ElementsAreArray(order));

  // The real choice is the first oneof of CardBoost, before the three presence oneofs.
  const auto* boost = pb::CardBoost::descriptor();
  // One real oneof plus three presence oneofs makes 4, and the ASSERT keeps index 3 below in
  // range. Protobuf places the oneofs it makes for optional fields after the declared ones.
  ASSERT_EQ(boost->oneof_decl_count(), 4);
  EXPECT_EQ(boost->oneof_decl(0)->name(), "boost_type");
  EXPECT_EQ(boost->oneof_decl(0)->field_count(), 2);
  EXPECT_EQ(boost->oneof_decl(3)->name(), "dummy_oneof_for_card_awaken_boost");
  EXPECT_THAT(EnumValueNames(pb::CardBoost::CardType_descriptor()), ElementsAre("All", "Hero", "Tower", "Spell"));
}

TEST(ShipUpgradeSchema, BytesOfSmallRecords) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* hex;
  };
  pb::CardBoost towerBoost;
  // The first call creates the record and selects it; the next returns the same one, so both
  // values land together. Tower is 2, giving 08 02 10 01 inside, hence 12 04 in front.
  towerBoost.mutable_card_type()->set_card_type(pb::CardBoost::Tower);
  towerBoost.mutable_card_type()->set_card_slot_boost(1);
  towerBoost.set_card_level_boost(2);
  pb::CardBoost emptyType, emptyName, minus;
  emptyType.mutable_card_type();
  emptyName.set_card_name("");
  minus.set_card_level_boost(-1);
  pb::CardBoost::CardTypeBoost all;
  // All is the enum's zero value, yet being set it is written as 08 00.
  all.set_card_type(pb::CardBoost::All);
  pb::ShipTierProgression tier0;
  tier0.set_ship_tier(0);
  pb::ShipTierSetting setting;
  setting.set_tier(1);
  setting.add_talent_names("t");
  setting.set_gold_star_requirement(2);
  // Numbers 6 to 14 are used here, so each tag fits in one byte, from 32 to 72. The empty upgrade,
  // boost and requirement still take two bytes each, and the repeated sub-talent is written twice.
  pb::ShipTalentDefinition lists;
  lists.set_icon("i");
  lists.set_ship_tier_requirement(0);
  lists.add_upgrades("");
  lists.add_unlocked_abilities("a");
  lists.add_unlocked_weapons("w");
  lists.add_unlocked_behaviors("b");
  lists.add_card_boosts();
  lists.add_card_requirements();
  lists.add_sub_talents("s");
  lists.add_sub_talents("s");
  const Case cases[] = {
      {"tower type boost", towerBoost.SerializeAsString(), "12 04 08 02 10 01 18 02"},
      {"empty type boost", emptyType.SerializeAsString(), "12 00"},
      {"empty card name", emptyName.SerializeAsString(), "0a 00"},
      {"no boost target", pb::CardBoost().SerializeAsString(), ""},
      {"level boost -1", minus.SerializeAsString(), "18 ff ff ff ff ff ff ff ff ff 01"},
      {"card type All", all.SerializeAsString(), "08 00"},
      {"ship tier 0", tier0.SerializeAsString(), "08 00"},
      {"talent names between tier and stars", setting.SerializeAsString(), "08 01 12 01 74 18 02"},
      {"talent lists", lists.SerializeAsString(), "32 01 69 38 00 42 00 4a 01 61 52 01 77 5a 01 62 62 00 6a 00 72 01 73 72 01 73"},
  };
  for (const Case& c : cases) EXPECT_EQ(ToHex(c.bytes), c.hex) << c.name;
  // An empty type record is a choice of its own on the wire: 12 00 against no bytes.
  EXPECT_NE(emptyType.SerializeAsString(), pb::CardBoost().SerializeAsString());
  // The getter cannot tell an empty name from no name, since both read as "". Code that needs the
  // difference has to ask boost_type_case().
  EXPECT_EQ(emptyName.card_name(), pb::CardBoost().card_name());
}

TEST(ShipUpgradeSchema, BoostChoice) {
  pb::CardBoost b;
  b.set_card_name("Cannon");
  b.set_card_skill_level_boost(4);
  b.mutable_card_type()->set_card_slot_boost(1);
  EXPECT_EQ(b.boost_type_case(), pb::CardBoost::kCardType);
  // Reading the member that is not chosen gives its default and does not change the choice.
  EXPECT_EQ(b.card_name(), "");
  b.set_card_name("Archer");
  EXPECT_EQ(b.boost_type_case(), pb::CardBoost::kCardName);
  EXPECT_FALSE(b.has_card_type());
  // Assigning no record to card_type clears the choice, also when it held a name.
  b.set_allocated_card_type(nullptr);
  EXPECT_EQ(b.boost_type_case(), pb::CardBoost::BOOST_TYPE_NOT_SET);
  // The choice is already empty at this point, so a name is set again to give clear_boost_type()
  // something to clear.
  b.set_card_name("Archer");
  b.clear_boost_type();
  EXPECT_EQ(b.boost_type_case(), pb::CardBoost::BOOST_TYPE_NOT_SET);
  EXPECT_EQ(b.card_skill_level_boost(), 4);  // the boost values are not part of the choice
}

TEST(ShipUpgradeSchema, ParsingRecords) {
  // The order of the two members decides: the later one on the wire wins. Only a repeat of the
  // same member merges, so type 1 with slot 2 followed by slot 5 gives type 1 with slot 5. With a
  // name in between, the first type record is lost and just slot 5 remains.
  const RewriteCase cases[] = {
      {"name then type keeps the type", pb::CardBoost::default_instance(), "0a 01 61 12 02 10 03", "12 02 10 03"},
      {"type then name keeps the name", pb::CardBoost::default_instance(), "12 02 10 03 0a 01 61", "0a 01 61"},
      {"type twice merges", pb::CardBoost::default_instance(), "12 04 08 01 10 02 12 02 10 05", "12 04 08 01 10 05"},
      {"type after a name starts empty", pb::CardBoost::default_instance(), "12 02 08 01 0a 01 61 12 02 10 05", "12 02 10 05"},
      {"card type 7", pb::CardBoost::CardTypeBoost::default_instance(), "08 07", "08 07"},
      {"talent field 5 after 14", pb::ShipTalentDefinition::default_instance(), "2a 01 78 72 01 73 0a 01 6e", "0a 01 6e 72 01 73 2a 01 78"},
      {"empty boost entry", pb::ShipTalentDefinition::default_instance(), "62 00", "62 00"},
  };
  ExpectRewrites(cases);
  pb::CardBoost::CardTypeBoost seven;
  ASSERT_TRUE(seven.ParseFromString(FromHex("08 07")));
  // The enum is open, so 7 is stored as it came instead of going to the unknown fields.
  EXPECT_EQ(static_cast<int>(seven.card_type()), 7);
  EXPECT_NE(ProtocText(seven).find("card_type: 7"), std::string::npos);

  pb::ShipTalentDefinition talent;
  ASSERT_TRUE(talent.ParseFromString(FromHex("62 00")));
  ASSERT_EQ(talent.card_boosts_size(), 1);
  // A zero-length entry still counts as a list element, with no boost target chosen.
  EXPECT_EQ(talent.card_boosts(0).boost_type_case(), pb::CardBoost::BOOST_TYPE_NOT_SET);
}

}  // namespace
