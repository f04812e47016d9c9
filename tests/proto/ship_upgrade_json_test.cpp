// vorn/brackmoor/ship_upgrade.proto through the support layer: the boost choice in JSON and in
// merges, the PascalCase card types, names, and appended lists.
#include <gtest/gtest.h>

#include <string>

#include "proto/support/Json.h"
#include "proto/support/Message.h"
#include "tests/proto/SchemaJsonTesting.h"
#include "tests/proto/ShipUpgradeExamples.h"

namespace {

using namespace VORN::Test;
using namespace VORN::Test::ShipUpgradeExamples;
using VORN::Proto::JsonError;
using VORN::Proto::Merge;
using VORN::Proto::ParseJson;
using VORN::Proto::ToJson;

// Reads and writes the ship upgrade messages as JSON and merges them, checking the outcome through
// the generated accessors or the exact JSON text. ParseJson's result is used in two ways: as a
// condition when the input must be accepted, and through its error when it must be refused. The
// tests on card types and the boost choice parse again and again into one message, which works
// because a parse replaces what the message held.
TEST(ShipUpgradeJson, FullyPopulatedExamplesRoundTrip) {
  for (const auto& example : Everything()) ExpectJsonRoundTrip(*example);
  const std::string json = ToJson(Definitions());
  for (const char* key : {"\"description2\":", "\"cardType\":{\"cardType\":\"Tower\",\"cardSlotBoost\":1}",
                          "\"shipGoldTierSettings\":", "\"unlockedBehaviors\":", "\"subTalents\":"}) {
    EXPECT_NE(json.find(key), std::string::npos) << key;
  }
}

TEST(ShipUpgradeJson, CardTypesAreSpelledAsDeclared) {
  pb::CardBoost::CardTypeBoost t;
  ASSERT_TRUE(ParseJson(R"({"cardType": "Spell"})", t));
  EXPECT_EQ(t.card_type(), pb::CardBoost::Spell);
  ASSERT_TRUE(ParseJson(R"({"cardType": "All"})", t));
  EXPECT_TRUE(t.has_card_type());
  EXPECT_EQ(ToJson(t), R"({"cardType":"All"})");
  // Enum names match by exact case, so HERO is refused although Hero exists. An undeclared number
  // such as 7 is accepted below and written back as a number, having no name to print.
  EXPECT_EQ(ParseJson(R"({"cardType": "HERO"})", t).error, JsonError::Schema);
  ASSERT_TRUE(ParseJson(R"({"cardType": 7})", t));
  EXPECT_EQ(ToJson(t), R"({"cardType":7})");
}

TEST(ShipUpgradeJson, BoostChoice) {
  pb::CardBoost b;
  EXPECT_EQ(ParseJson(R"({"cardName": "Cannon", "cardType": {}})", b).error, JsonError::Schema);
  // The field name and the JSON name denote one field, so giving both is a duplicate even with
  // equal values.
  EXPECT_EQ(ParseJson(R"({"card_name": "Cannon", "cardName": "Cannon"})", b).error, JsonError::Schema);
  // An empty object is enough to select the member; the record is present with no fields set.
  ASSERT_TRUE(ParseJson(R"({"cardType": {}, "cardLevelBoost": 0})", b));
  EXPECT_EQ(b.boost_type_case(), pb::CardBoost::kCardType);
  EXPECT_EQ(ToJson(b), R"({"cardType":{},"cardLevelBoost":0})");
  ASSERT_TRUE(ParseJson(R"({"cardName": ""})", b));
  // The cardLevelBoost of the parse before is gone, so nothing carries over between parses.
  EXPECT_EQ(ToJson(b), R"({"cardName":""})");

  // Merging: a name replaces; a type record merges into the same member or starts empty.
  pb::CardBoost target;
  target.mutable_card_type()->set_card_type(pb::CardBoost::Hero);
  target.set_card_awaken_boost(1);
  pb::CardBoost slot;
  slot.mutable_card_type()->set_card_slot_boost(2);
  Merge(target, slot);
  EXPECT_EQ(target.card_type().card_type(), pb::CardBoost::Hero);
  EXPECT_EQ(target.card_type().card_slot_boost(), 2);
  pb::CardBoost name;
  name.set_card_name("Archer");
  Merge(target, name);
  EXPECT_EQ(target.boost_type_case(), pb::CardBoost::kCardName);
  EXPECT_EQ(target.card_awaken_boost(), 1);
  // The Hero set at the start was dropped when the name took over, so only the slot boost comes
  // back.
  Merge(target, slot);
  EXPECT_EQ(target.boost_type_case(), pb::CardBoost::kCardType);
  EXPECT_FALSE(target.card_type().has_card_type());  // started from an empty record
  Merge(target, pb::CardBoost());
  EXPECT_EQ(target.boost_type_case(), pb::CardBoost::kCardType);
}

TEST(ShipUpgradeJson, MergingAppendsEveryList) {
  pb::ShipUpgradeDefinitions defs = Definitions();
  // Entries are appended without matching names: one definition plus the same one gives two.
  // Likewise the talent's two card boosts become four.
  Merge(defs, Definitions());
  EXPECT_EQ(defs.ship_talent_definitions_size(), 2);
  EXPECT_EQ(defs.ship_talent_definitions(1).name(), defs.ship_talent_definitions(0).name());
  EXPECT_EQ(defs.ship_gold_tier_settings_size(), 2);
  pb::ShipTalentDefinition talent = Talent();
  Merge(talent, Talent());
  EXPECT_EQ(talent.card_boosts_size(), 4);
  EXPECT_EQ(talent.sub_talents_size(), 2);
}

}  // namespace
