// Binary form of vorn/brackmoor/save.proto: present defaults, two-byte keys, the save and the
// backup that share names but not numbers, unkeyed lists, preserved fields, and protoc reading
// what we write.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/proto/ProtocTesting.h"
#include "tests/proto/SaveExamples.h"

namespace {

using namespace VORN::Test;
using namespace VORN::Test::SaveExamples;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Compares the bytes that the generated save classes write with hex spelled out in tables, and
// feeds hand-written bytes back through them. Two tests guard the schema's shape: one fails when
// the examples leave a field unset, the other when messages are added or moved. The byte table
// covers writing, the rewrite table reading followed by writing, and the last test parses one
// message type's bytes as another. Messages are built inside each test, so no state passes between
// them.
TEST(SaveSchema, FullyPopulatedExamplesRoundTripAndProtocReadsThem) {
  const auto examples = Everything();
  EXPECT_THAT(UnsetFields(pb::SaveFile::descriptor()->file(), examples), IsEmpty());
  for (const auto& example : examples) ExpectProtocRoundTrip(*example);
}

// Declaration order is compared, not just the set of names, so moving a message in the schema
// fails here. The ASSERTs on counts stop the test before an index could run past the descriptor's
// lists.
TEST(SaveSchema, FileLayout) {
  const auto* file = pb::SaveFile::descriptor()->file();
  ASSERT_EQ(file->dependency_count(), 2);
  EXPECT_EQ(file->dependency(0)->name(), "vorn/brackmoor/card.proto");
  EXPECT_EQ(file->dependency(1)->name(), "vorn/brackmoor/ship_upgrade.proto");
  const char* order[] = {"PlayerInfo", "CardUsageStats", "SaveFile", "ConsumableItemSave", "SavedMapComment",
                         "MapProgress", "EnergyData", "PromotionBundleStatus", "BackUpData", "CampaignProgress",
                         "AchievementProgress", "InventoryItem", "UserInventory", "GenericDataProgress"};
  ASSERT_EQ(file->message_type_count(), 14);
  EXPECT_THAT(MessageNames(file), ElementsAreArray(order));
  int types = 0;
  // Adds one for the message itself and one for each type declared directly inside it: 14
  // top-level messages and 5 nested ones give 19. A map field would also raise the sum, because
  // protobuf generates a nested entry type for it.
  for (int i = 0; i < 14; ++i) types += 1 + file->message_type(i)->nested_type_count();
  EXPECT_EQ(types, 19);
}

// Fields are set to their default values on purpose: presence is tracked, so a set 0, false or ""
// is still written. Current energy 0 gives tag 08 (number 1, varint) and value 00.
TEST(SaveSchema, BytesOfSmallRecords) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* hex;
  };
  pb::EnergyData energy0;
  energy0.set_current_energy(0);
  pb::MapProgress notCompleted;
  notCompleted.set_completed(false);
  pb::AchievementProgress notClaimed;
  notClaimed.set_reward_claimed(false);
  pb::ConsumableItemSave emptyKey, minus;
  emptyKey.set_key("");
  // A negative value is sign-extended to 64 bits before it is written as a varint, so -1 takes ten
  // bytes after its tag, 10.
  minus.set_amount(-1);
  pb::PlayerInfo gold0, late, keyOnly;
  gold0.set_gold(0);
  // Adds an element with nothing in it, which still appears as a tag and length 0. Its number is
  // 21, and 21 * 8 + 2 = 170 needs two varint bytes, aa 01.
  late.add_experiments();
  late.set_sequence_number(1);
  keyOnly.add_experiments()->set_key("k");
  pb::SaveFile::SaveData emptySave;
  emptySave.set_save("");
  pb::SaveFile emptyPlayer, keys, campaign, liked;
  emptyPlayer.mutable_player_info();
  // Numbers 21, 31, 41 and 51 are all above 15, where a tag stops fitting in one byte. For 41 the
  // tag is 41 * 8 + 2 = 330, written ca 02.
  keys.mutable_generic_data_progress();
  keys.add_map_save_data();
  keys.mutable_card_usage_stats();
  keys.add_promotion_bundle_status();
  campaign.mutable_campaign_progress();
  liked.add_liked_comment_ids("");
  liked.add_liked_comment_ids("c");
  pb::BackUpData backupKeys, backupCampaign;
  backupKeys.mutable_card_usage_stats();
  backupKeys.add_promotion_bundle_status();
  // The campaign is number 1 here (0a) and 11 in a save (5a); in a backup 5a is the generic data
  // instead.
  backupCampaign.mutable_campaign_progress();
  backupCampaign.mutable_generic_data_progress();
  pb::CampaignProgress oneLevel;
  oneLevel.add_level_progresses();
  pb::CampaignProgress::LevelProgress level;
  level.set_world("w");
  level.set_level("l");
  level.set_finish(false);
  level.set_perfect(true);
  level.set_challenge_level(3);
  const Case cases[] = {
      {"empty save", pb::SaveFile().SerializeAsString(), ""},
      {"current energy 0", energy0.SerializeAsString(), "08 00"},
      {"completed false", notCompleted.SerializeAsString(), "10 00"},
      {"reward claimed false", notClaimed.SerializeAsString(), "18 00"},
      {"empty key", emptyKey.SerializeAsString(), "0a 00"},
      {"amount -1", minus.SerializeAsString(), "10 ff ff ff ff ff ff ff ff ff 01"},
      {"gold 0", gold0.SerializeAsString(), "60 00"},
      {"experiments and sequence number", late.SerializeAsString(), "aa 01 00 f8 01 01"},
      {"experiment without a value", keyOnly.SerializeAsString(), "aa 01 03 0a 01 6b"},
      {"empty saved data", emptySave.SerializeAsString(), "12 00"},
      {"empty player info", emptyPlayer.SerializeAsString(), "0a 00"},
      {"two-byte keys of a save", keys.SerializeAsString(), "aa 01 00 fa 01 00 ca 02 00 9a 03 00"},
      {"two-byte keys of a backup", backupKeys.SerializeAsString(), "ca 02 00 9a 03 00"},
      {"campaign of a save", campaign.SerializeAsString(), "5a 00"},
      {"campaign and generic data of a backup", backupCampaign.SerializeAsString(), "0a 00 5a 00"},
      {"one empty level", oneLevel.SerializeAsString(), "0a 00"},
      {"level progress tags", level.SerializeAsString(), "0a 01 77 12 01 6c 18 00 20 01 28 03"},
      {"liked comment ids", liked.SerializeAsString(), "22 00 22 01 63"},
  };
  for (const Case& c : cases) EXPECT_EQ(ToHex(c.bytes), c.hex) << c.name;
}

TEST(SaveSchema, ParsingRecords) {
  // Each row gives a message type, the input and the bytes expected after parsing and writing
  // again. Known fields come out in number order with unknown ones behind them, so 20 01 18 02
  // becomes 18 02 20 01. In the merged player info the name turns from 61 to 62 while both empty
  // experiments stay, so its length grows from 6 to 9.
  const RewriteCase cases[] = {
      {"max energy twice keeps the second", pb::EnergyData::default_instance(), "10 05 10 07", "10 07"},
      {"energy field 4 after 3", pb::EnergyData::default_instance(), "20 01 18 02", "18 02 20 01"},
      {"two level records", pb::CampaignProgress::default_instance(), "0a 00 0a 00", "0a 00 0a 00"},
      {"experiments keep order and repeats", pb::PlayerInfo::default_instance(), "aa 01 03 0a 01 6b aa 01 05 0a 01 6b 12 00",
       "aa 01 03 0a 01 6b aa 01 05 0a 01 6b 12 00"},
      // Two account records merge: the later set fields win, experiments append.
      {"player info twice merges", pb::SaveFile::default_instance(), "0a 06 1a 01 61 aa 01 00 0a 06 1a 01 62 aa 01 00",
       "0a 09 1a 01 62 aa 01 00 aa 01 00"},
      {"save numbers 9 and 22 are kept", pb::SaveFile::default_instance(), "48 01 b2 01 00 22 00", "22 00 48 01 b2 01 00"},
      {"backup numbers 8 and 21 are kept", pb::BackUpData::default_instance(), "40 01 aa 01 00 0a 00", "0a 00 40 01 aa 01 00"},
  };
  ExpectRewrites(cases);
}

// The save's bytes read as a backup: the shared names sit under other numbers.
TEST(SaveSchema, SaveBytesReadAsBackupKeepOnlyTheSharedNumbers) {
  pb::SaveFile save;
  save.mutable_campaign_progress()->add_level_progresses()->set_world("w");  // 11 in a save
  // The backup has no field 21, so this record survives the parse only as an unknown field.
  save.mutable_generic_data_progress()->add_items()->set_key("g");           // 21 in a save
  save.mutable_player_energy()->set_max_energy(30);                          // 3 in both
  pb::BackUpData backup;
  ASSERT_TRUE(backup.ParseFromString(save.SerializeAsString()));
  EXPECT_EQ(backup.player_energy().max_energy(), 30);
  EXPECT_FALSE(backup.has_campaign_progress());
  // The save's campaign record under 11 is the backup's generic data progress.
  ASSERT_TRUE(backup.has_generic_data_progress());
  // The nested numbers happen to line up: list 1 of the campaign is read as list 1 of the generic
  // data, and the level's field 1 as the item's key.
  EXPECT_EQ(backup.generic_data_progress().items_size(), 1);
  EXPECT_EQ(backup.generic_data_progress().items(0).key(), "w");  // the level record's world
  // A count of one shows that 3 and 11 were both taken as known fields.
  EXPECT_EQ(backup.GetReflection()->GetUnknownFields(backup).field_count(), 1);  // 21
  const std::string text = ProtocText(backup);
  EXPECT_NE(text.find("21 {"), std::string::npos) << text;
}

}  // namespace
