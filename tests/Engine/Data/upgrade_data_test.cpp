// Players and gold, upgrades into effect patches, movers and data upgrades.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Data/Catalogs/PlayerData.h"
#include "Engine/Data/Catalogs/UpgradeData.h"
#include "tests/Engine/Data/CatalogTesting.h"

namespace VORN::Engine::Data {
namespace {

namespace pb = vorn::engine::proto;
using Common::FixedPointMath::FP;
using Test::DataFromFixture;
using Test::Errors;

// The statistics come from the difference between the old and new amount at each write: 100 to 80
// adds 20 to the gold spent, and 80 to 150 adds 70 to the gold earned.
TEST(PlayerData, GoldStatistics) {
  PlayerInfo player(1, 1, 100);
  EXPECT_EQ(player.Gold(), FP(100));
  EXPECT_EQ(player.GoldStats().MaxGold, FP::Zero);  // the initial gold is not a write
  player.SetGold(FP(80));
  EXPECT_EQ(player.GoldStats().GoldSpent, FP(20));
  // The highest amount is 80 although the player began with 100, since it is taken from writes
  // alone.
  EXPECT_EQ(player.GoldStats().MaxGold, FP(80));
  player.SetGold(FP(150));
  EXPECT_EQ(player.GoldStats().GoldEarned, FP(70));
  EXPECT_EQ(player.GoldStats().MaxGold, FP(150));
  EXPECT_EQ(player.GoldStats().GoldSpent, FP(20));
  // Writing the same amount is a difference of zero and counts as neither earned nor spent.
  player.SetGold(FP(150));
  EXPECT_EQ(player.GoldStats().GoldEarned, FP(70));
}

// Asking for a team or setting one leaves missing players missing and logs nothing. GetPlayerInfo
// is the call that creates them, with an error.
TEST(PlayerData, MissingPlayersAreCreatedOnLookup) {
  PlayerData players;
  players.Add(PlayerInfo::DefaultTeamId, PlayerInfo::DefaultPlayerId, 50);
  players.Add(PlayerInfo::DefaultEnemyTeamId, PlayerInfo::DefaultEnemyPlayerId, 0);
  Platform::CapturingLogSink log;
  EXPECT_EQ(players.DefaultPlayerInfo().Gold(), FP(50));
  EXPECT_EQ(players.GetPlayerTeamId(-1), -1);
  // 0 stands for a player not found; the same call gives 7 once the player exists.
  EXPECT_EQ(players.GetPlayerTeamId(7), 0);
  EXPECT_FALSE(players.SetPlayerTeamId(8, 2));
  EXPECT_EQ(players.AllPlayers().size(), 2u);
  EXPECT_TRUE(Errors(log).empty());
  // The new player gets its own id as its team and no gold. The reference is used until the end of
  // the test, so later lookups must not move the stored player.
  PlayerInfo& seven = players.GetPlayerInfo(7);
  EXPECT_EQ(Errors(log), (std::vector<std::string>{"Cannot find player info for 7"}));
  EXPECT_EQ(seven.Team, 7);
  EXPECT_EQ(seven.Gold(), FP::Zero);
  EXPECT_EQ(players.GetPlayerTeamId(7), 7);
  EXPECT_EQ(&players.GetPlayerInfo(7), &seven);  // found the second time, no message
  EXPECT_EQ(Errors(log).size(), 1u);
  EXPECT_TRUE(players.SetPlayerTeamId(7, 3));
  EXPECT_EQ(seven.Team, 3);
}

// Adds three catalogs to the shared set. The base is constructed first, so its file is already
// filled when the constructor body loads from it. Validation is left to the tests, which need to
// capture its messages.
struct UpgradeLevel : Test::LoadedCatalogs {
  UpgradeLevel() : LoadedCatalogs(DataFromFixture("upgrades.json")) {
    upgrades.Load(file);
    movers.Load(file);
    dataUpgrades.Load(file);
  }
  UpgradeData upgrades;
  MoverData movers;
  DataUpgradeData dataUpgrades;
};

TEST(UpgradeData, ModificationsBecomeEffectPatches) {
  UpgradeLevel level;
  Platform::CapturingLogSink log;
  // Validation also builds the patches, so EffectUpgrades is read only after this call.
  EXPECT_FALSE(level.upgrades.Validate(level.set));
  // The order is part of the check. An unknown effect gives one error, while a modification that
  // cannot be turned into a patch gives an exception entry followed by an error naming the
  // upgrade. The failures do not stop the remaining modifications.
  const std::vector<Platform::CapturingLogSink::Entry> expected = {
      {Platform::LogLevel::Error, "Upgrade \"Broken\": invalid effect name \"Nowhere\".\n"},
      {Platform::LogLevel::Exception, "Unsupported upgrade type Add for field vorn.engine.proto.EffectApplyTag.tag_name."},
      {Platform::LogLevel::Error, "Failed to process an effect modification for upgrade \"Broken\"."},
      {Platform::LogLevel::Exception, "The effect modification holds no modification."},
      {Platform::LogLevel::Error, "Failed to process an effect modification for upgrade \"Broken\"."},
  };
  EXPECT_EQ(log.Entries(), expected);

  // The second modification of one effect replaces the first.
  const UpgradeInfo& sharper = level.upgrades["Sharper"];
  // Patches are stored by effect id, which leaves room for one patch per effect.
  ASSERT_EQ(sharper.EffectUpgrades.size(), 1u);
  const std::int32_t bolt = level.effects.GetEffectId("Bolt");
  // Works on a copy, so applying the patch leaves the effect in the catalog as it was loaded.
  pb::Effect copy = *level.effects.GetEffect(bolt)->Proto();
  sharper.EffectUpgrades.at(bolt).Apply(3, copy);
  EXPECT_EQ(copy.damage().damage_amount(), 7);
  // A failing upgrade keeps the patches it could build.
  const UpgradeInfo& broken = level.upgrades["Broken"];
  ASSERT_EQ(broken.EffectUpgrades.size(), 1u);
  EXPECT_EQ(broken.EffectUpgrades.count(level.effects.GetEffectId("Tag")), 1u);
}

// "Dud" has neither a flight time nor a speed and fails the whole catalog. The movers are also
// validated one by one, which shows that the others are not affected by it.
TEST(MoverData, BallisticFlightsNeedTimeOrSpeed) {
  UpgradeLevel level;
  Platform::CapturingLogSink log;
  EXPECT_FALSE(level.movers.Validate(level.set));
  EXPECT_EQ(Errors(log), (std::vector<std::string>{
                             "Ballistic mover \"Dud\" have 0 flight time and speed. One of the two must be positive."}));
  EXPECT_TRUE(level.movers["Lob"].Validate(level.set));
  EXPECT_TRUE(level.movers["Seeker"].Validate(level.set));
  EXPECT_EQ(level.movers["Arc"].DebugName(), "Mover \"Arc\"");
  EXPECT_EQ(level.movers["Arc"].Id, 1);
}

TEST(DataUpgradeData, Lookups) {
  UpgradeLevel level;
  Platform::CapturingLogSink log;
  // The two names differ only in case and are separate records, so lookups must match case
  // exactly; "ARMOR" finds neither.
  EXPECT_EQ(level.dataUpgrades.GetDataUpgradeId("armor"), 1);  // lower case first
  EXPECT_EQ(level.dataUpgrades.GetDataUpgradeId("Armor"), 2);
  EXPECT_EQ(level.dataUpgrades.GetDataUpgrade("Armor")->Proto->level(), 2);
  EXPECT_EQ(level.dataUpgrades.GetDataUpgradeId("ARMOR"), 0);
  EXPECT_EQ(level.dataUpgrades.GetDataUpgrade("ARMOR"), nullptr);
  // Both lookups miss with the same name but log different endings, which tells the search for an
  // id from the search for a record.
  EXPECT_EQ(Errors(log), (std::vector<std::string>{"Upgrade Data Error: Invalid name <ARMOR> to get Upgrade id.",
                                                   "Upgrade Data Error: Invalid name <ARMOR> to get upgrade."}));
  EXPECT_TRUE(level.dataUpgrades.Validate(level.set));
  EXPECT_EQ(level.dataUpgrades["Armor"].DebugName(), "DataUpgrade \"Armor\"");
}

}  // namespace
}  // namespace VORN::Engine::Data
