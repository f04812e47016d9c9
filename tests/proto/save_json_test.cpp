// vorn/brackmoor/save.proto through the support layer: JSON names, merging whole saves, the
// backup's shared names, unkeyed lists, presence in equality.
#include <gtest/gtest.h>

#include <string>

#include "proto/support/Binary.h"
#include "proto/support/Json.h"
#include "proto/support/Message.h"
#include "tests/proto/SaveExamples.h"
#include "tests/proto/SchemaJsonTesting.h"

namespace {

using namespace VORN::Test;
using namespace VORN::Test::SaveExamples;
using VORN::Proto::Equals;
using VORN::Proto::Merge;
using VORN::Proto::ParseJson;
using VORN::Proto::ToJson;

TEST(SaveJson, FullyPopulatedExamplesRoundTrip) {
  for (const auto& example : Everything()) ExpectJsonRoundTrip(*example);
  const std::string json = ToJson(Save());
  for (const char* key : {"{\"playerInfo\":{", "\"facebookId\":", "\"exp\":5400", "\"experiments\":[{\"key\":\"shop_layout\",\"value\":\"b\"}]",
                          "\"mapSaveData\":", "\"entryPoint\":", "\"levelProgresses\":", "\"cumulativeValue\":",
                          "\"promotionBundleStatus\":[", "\"regenerationStartTime\":", "\"gold\":0"}) {
    EXPECT_NE(json.find(key), std::string::npos) << key;
  }
}

// JSON keys are names, not numbers: a backup's JSON reads as a save with the same records,
// though three of them sit under other numbers on the wire.
TEST(SaveJson, BackupJsonReadsAsASaveWithTheSameRecords) {
  const pb::BackUpData backup = BackUp();
  pb::SaveFile save;
  ASSERT_TRUE(ParseJson(ToJson(backup), save));
  EXPECT_TRUE(Equals(save.campaign_progress(), backup.campaign_progress()));
  EXPECT_TRUE(Equals(save.generic_data_progress(), backup.generic_data_progress()));
  ASSERT_EQ(save.achievement_progresses_size(), 1);
  EXPECT_TRUE(Equals(save.achievement_progresses(0), backup.achievement_progresses(0)));
  EXPECT_FALSE(save.has_player_info());
  // Each writes its members in its own number order: the backup puts its campaign first.
  EXPECT_EQ(ToJson(save).rfind("{\"playerEnergy\":", 0), 0u);
  EXPECT_EQ(ToJson(backup).rfind("{\"campaignProgress\":", 0), 0u);
  pb::BackUpData again;
  ASSERT_TRUE(ParseJson(ToJson(save), again));
  EXPECT_TRUE(Equals(again, backup));
}

TEST(SaveJson, MergingSavesAppendsListsAndMergesRecords) {
  pb::SaveFile target = Save();
  pb::SaveFile source;
  source.mutable_player_info()->set_gold(7);
  source.mutable_player_info()->add_experiments()->set_key("shop_layout");
  source.add_player_loadouts()->set_name("Second");
  source.add_liked_comment_ids("comment-1");
  source.mutable_player_energy()->set_max_energy(0);
  Merge(target, source);
  EXPECT_EQ(target.player_info().gold(), 7);
  EXPECT_EQ(target.player_info().name(), "Mira");
  ASSERT_EQ(target.player_info().experiments_size(), 2);
  EXPECT_FALSE(target.player_info().experiments(1).has_value());
  EXPECT_EQ(target.player_loadouts_size(), 2);
  EXPECT_EQ(target.liked_comment_ids_size(), 2);
  EXPECT_EQ(target.player_energy().max_energy(), 0);
  EXPECT_EQ(target.player_energy().current_energy(), 18);

  pb::AchievementProgress claimed;
  claimed.set_progress(5);
  claimed.set_reward_claimed(true);
  pb::AchievementProgress notClaimed;
  notClaimed.set_progress(3);
  notClaimed.set_reward_claimed(false);
  Merge(claimed, pb::AchievementProgress());
  EXPECT_TRUE(claimed.reward_claimed());
  Merge(claimed, notClaimed);
  EXPECT_EQ(claimed.progress(), 3);
  EXPECT_FALSE(claimed.reward_claimed());
  EXPECT_TRUE(claimed.has_reward_claimed());

  // Items with one key stay apart; the same items in another order are another inventory.
  pb::UserInventory a, b;
  for (const char* key : {"gem", "gem"}) a.add_items()->set_key(key);
  Merge(a, a);
  EXPECT_EQ(a.items_size(), 4);
  b.add_items()->set_key("gold");
  b.add_items()->set_key("gem");
  pb::UserInventory c;
  c.add_items()->set_key("gem");
  c.add_items()->set_key("gold");
  EXPECT_FALSE(Equals(b, c));
}

TEST(SaveJson, PresenceCounts) {
  pb::MapProgress unset, notCompleted;
  notCompleted.set_completed(false);
  EXPECT_FALSE(Equals(unset, notCompleted));
  EXPECT_EQ(ToJson(notCompleted), R"({"completed":false})");
  pb::MapProgress back;
  ASSERT_TRUE(ParseJson(R"({"completed": false})", back));
  EXPECT_TRUE(Equals(back, notCompleted));
  ASSERT_TRUE(ParseJson(R"({"completed": null})", back));
  EXPECT_TRUE(Equals(back, unset));

  pb::EnergyData over;  // no relation between the values is checked
  ASSERT_TRUE(ParseJson(R"({"currentEnergy": 50, "maxEnergy": 10, "regenerationStartTime": -1})", over));
  EXPECT_EQ(ToHex(VORN::Proto::ToBinary(over)), "08 32 10 0a 18 ff ff ff ff ff ff ff ff ff 01");
}

}  // namespace
