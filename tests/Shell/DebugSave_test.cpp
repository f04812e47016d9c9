// A save given to a debug start as protobuf JSON text, turned into the wire form that the script
// layer loads.
#include "Shell/DebugSave.h"

#include <gtest/gtest.h>

#include <string>

#include "proto/support/Binary.h"
#include "proto/support/Message.h"
#include "vorn/brackmoor/save.pb.h"

namespace {

namespace pb = vorn::brackmoor::proto;
using VORN::BrackMoor::Proto::DebugSaveToWire;
using VORN::BrackMoor::Proto::ReadDebugSave;
using VORN::Proto::JsonError;

// A debug save as a developer writes it: JSON names and schema names mixed, present defaults,
// members that no build of the schema declares (one holding nested objects and arrays), and
// records of the card and ship-upgrade files inside the save.
constexpr const char* kSave = R"({
  "playerInfo": {"uuid": "u-1", "password": "p-1", "gold": 0, "experiments": [{"key": "shop", "value": "b"}],
                 "nickname": "not a field"},
  "player_progression": {"cardProgressions": [{"name": "Archer", "level": 3, "cardStatus": "UNLOCKED"}], "heroCardXp": 10},
  "playerEnergy": {"currentEnergy": 0},
  "shipUpgradeProgression": {"goldTierProgression": [{"shipTier": 1, "equippedTalent": "Broadside"}]},
  "playerLoadouts": [{"heros": ["Archer"], "herosLimit": 1}],
  "map_save_data": [{"key": "m", "save": "", "timestamp": "2024-01-02"}],
  "debugOnly": {"nested": [1, {"deep": [true, null]}], "n": 3},
  "promotionBundleStatus": [{"promotionBundleKey": "starter"}, {}]
})";

// Builds by hand the message that kSave must give. The undeclared members have no counterpart
// here, and the two must be changed together.
pb::SaveFile Expected() {
  pb::SaveFile s;
  pb::PlayerInfo* p = s.mutable_player_info();
  p->set_uuid("u-1");
  p->set_password("p-1");
  // Setting a zero still marks the field as present, so it is written to the wire; without this
  // call the expected bytes would be two shorter.
  p->set_gold(0);
  pb::PlayerInfo::Experiment* e = p->add_experiments();
  e->set_key("shop");
  e->set_value("b");
  pb::CardProgression* card = s.mutable_player_progression()->add_card_progressions();
  card->set_name("Archer");
  card->set_level(3);
  card->set_card_status(pb::CardProgression::UNLOCKED);
  s.mutable_player_progression()->set_hero_card_xp(10);
  s.mutable_player_energy()->set_current_energy(0);
  pb::ShipTierProgression* tier = s.mutable_ship_upgrade_progression()->add_gold_tier_progression();
  tier->set_ship_tier(1);
  tier->set_equipped_talent("Broadside");
  pb::PlayerLoadout* loadout = s.add_player_loadouts();
  loadout->add_heros("Archer");
  loadout->set_heros_limit(1);
  pb::SaveFile::SaveData* data = s.add_map_save_data();
  data->set_key("m");
  data->set_save("");
  data->set_timestamp("2024-01-02");
  s.add_promotion_bundle_status()->set_promotion_bundle_key("starter");
  // The empty object in the JSON array still counts as an element, so a record with no field set
  // is added.
  s.add_promotion_bundle_status();
  return s;
}

TEST(DebugSave, ReadsTheSaveAndSkipsUndeclaredMembers) {
  pb::SaveFile save;
  const auto result = ReadDebugSave(kSave, save);
  ASSERT_TRUE(result) << result.message;
  EXPECT_TRUE(VORN::Proto::Equals(save, Expected()));
  EXPECT_TRUE(save.player_energy().has_current_energy());
  // Undeclared members must be dropped altogether, not carried along as unknown fields that would
  // reappear in the wire form.
  EXPECT_TRUE(save.GetReflection()->GetUnknownFields(save).empty());

  std::string wire;
  ASSERT_TRUE(DebugSaveToWire(kSave, wire));
  EXPECT_EQ(wire, VORN::Proto::ToBinary(Expected()));
  // The wire form starts with the account record and holds the present zeroes.
  EXPECT_EQ(wire.substr(0, 2), std::string("\x0a\x18", 2));  // uuid 5, password 5, gold 2, experiment 12
  // 0x1a is field 3, length-delimited, with 2 bytes: 0x08 is field 1 as a varint, then its value
  // 0. The explicit length 4 is needed because a string made from the bare literal would stop at
  // the zero byte.
  EXPECT_NE(wire.find(std::string("\x1a\x02\x08\x00", 4)), std::string::npos);  // playerEnergy {currentEnergy: 0}
}

TEST(DebugSave, BadTextFailsWithoutAWireForm) {
  struct Case {
    const char* name;
    const char* json;
    JsonError error;
  };
  // Syntax stands for text that is not one complete JSON value, Schema for valid JSON that does
  // not fit the message. The twice-named field is a Schema case because playerInfo and player_info
  // are two spellings of one field.
  const Case cases[] = {
      {"not JSON", R"({"playerInfo": {)", JsonError::Syntax},
      {"trailing text", R"({} x)", JsonError::Syntax},
      {"a field named twice", R"({"playerInfo": {}, "player_info": {}})", JsonError::Schema},
      {"unknown enum name", R"({"playerProgression": {"cardProgressions": [{"cardStatus": "OPEN"}]}})", JsonError::Schema},
      {"wrong value type", R"({"playerLoadouts": {"heros": []}})", JsonError::Schema},
      {"not an object", R"([1, 2])", JsonError::Schema},
  };
  for (const Case& c : cases) {
    // Starts non-empty so that the check below proves a failure clears the output and leaves no
    // earlier bytes for a caller to use.
    std::string wire = "stale";
    const auto result = DebugSaveToWire(c.json, wire);
    EXPECT_EQ(result.error, c.error) << c.name << ": " << result.message;
    EXPECT_FALSE(result.message.empty()) << c.name;
    EXPECT_TRUE(wire.empty()) << c.name;
  }
  pb::SaveFile save;
  // The same rule for the message form: a record set before the call must be gone after a failed
  // read.
  save.mutable_player_info()->set_name("old");
  EXPECT_FALSE(ReadDebugSave(R"({"playerInfo": 3})", save));
  EXPECT_FALSE(save.has_player_info());
}

TEST(DebugSave, ErrorsDoNotQuoteThePassword) {
  std::string wire;
  // The password is a number where the schema wants a string, so the error concerns that very
  // value, and a message quoting the offending value would reveal it.
  const auto result = DebugSaveToWire(R"({"playerInfo": {"password": 424242}})", wire);
  EXPECT_EQ(result.error, JsonError::Schema);
  EXPECT_EQ(result.message.find("424242"), std::string::npos) << result.message;
}

}  // namespace
