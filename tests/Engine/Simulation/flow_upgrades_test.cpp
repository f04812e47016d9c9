/*
 * Runs the upgrade system and the tower build limits through whole simulation steps and checks
 * what comes out. Upgrade commands are queued, a Step carries them out, and recording targets keep
 * the begin, apply and end calls as text, so their order and their absence can both be compared.
 * The build limit tests create units with card ids, step, and read the limit, the number built and
 * the number left for a card. Fixtures are made anew for each case, so no level or call carries
 * over.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Simulation/Flow/UpgradeSystem.h"
#include "platform/log/Log.h"
#include "tests/Engine/Simulation/SimulationTesting.h"
#include "vorn/engine/unit.pb.h"

namespace VORN::Engine::Simulation {
namespace {

// Records the upgrade cycle of every effect as text.
class RecordingTargets final : public UpgradeTargets {
 public:
  std::map<std::int32_t, std::vector<std::int32_t>> Modifies;  // upgrade -> effects
  // One list for all effects, so the order between effects is checked as well as the order within
  // one.
  std::vector<std::string> Calls;
  std::set<std::int32_t> Failing;

  std::vector<std::int32_t> EffectsModifiedBy(std::int32_t upgradeId) override {
    const auto it = Modifies.find(upgradeId);
    return it == Modifies.end() ? std::vector<std::int32_t>{} : it->second;
  }
  void BeginUpgrade(std::int32_t e) override { Calls.push_back("begin " + std::to_string(e)); }
  void ApplyUpgrade(std::int32_t e, std::int32_t u, std::int32_t level) override {
    Calls.push_back("apply " + std::to_string(e) + " u" + std::to_string(u) + "@" + std::to_string(level));
  }
  // The message is appended to output, and the end call is recorded before the failure check, so a
  // failing effect leaves its "end" entry too.
  bool EndUpgrade(std::int32_t e, std::string& output) override {
    Calls.push_back("end " + std::to_string(e));
    if (!Failing.count(e)) return true;
    output += "effect " + std::to_string(e) + " broke\n";
    return false;
  }
};

struct UpgradeFixture : Testing::SimulationFixture {
  UpgradeSystem& Upgrades = *World->GetExistingSimulationSystem<UpgradeSystem>();
  std::shared_ptr<RecordingTargets> Targets = std::make_shared<RecordingTargets>();
  UpgradeFixture() {
    // Effect 5 has two sources and effect 6 one, so a change of upgrade 2 must leave effect 6
    // alone.
    Targets->Modifies = {{1, {5, 6}}, {2, {5}}};
    Upgrades.SetTargets(Targets);
  }
};

TEST(Upgrades, TwoUpgradesOfOneEffectApplyInRegistrationOrder) {
  UpgradeFixture f;
  f.Upgrades.EnqueueUpgradeCommand(2, 1);
  f.Upgrades.EnqueueUpgradeCommand(1, 3);
  f.Step();
  // Both upgrades changed effect 5, yet it is rebuilt once, with u2 first because it was queued
  // first.
  EXPECT_EQ(f.Targets->Calls, (std::vector<std::string>{"begin 5", "apply 5 u2@1", "apply 5 u1@3", "end 5", "begin 6", "apply 6 u1@3",
                                                         "end 6"}));
  // A new level of upgrade 2 keeps its place in effect 5's order.
  f.Targets->Calls.clear();
  f.Upgrades.EnqueueUpgradeCommand(2, 4);
  f.Step();
  EXPECT_EQ(f.Targets->Calls, (std::vector<std::string>{"begin 5", "apply 5 u2@4", "apply 5 u1@3", "end 5"}));
  // Removed and registered again, it moves to the end.
  f.Targets->Calls.clear();
  // Both commands carry weight within one tick: keeping just the last level would leave upgrade 2
  // in its old place before upgrade 1.
  f.Upgrades.EnqueueUpgradeCommand(2, 0);
  f.Upgrades.EnqueueUpgradeCommand(2, 1);
  f.Step();
  EXPECT_EQ(f.Upgrades.UpgradeSources(5), (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(f.Targets->Calls, (std::vector<std::string>{"begin 5", "apply 5 u1@3", "apply 5 u2@1", "end 5"}));
}

TEST(Upgrades, LastCommandOfATickWinsAndRemovalRestores) {
  struct Case {
    std::vector<std::pair<std::int32_t, std::int32_t>> commands;
    std::int32_t level;
    std::vector<std::string> calls;
  };
  // A level of zero or below removes the upgrade and reads back as 0. Effect 5 is still rebuilt,
  // with nothing applied.
  const Case cases[] = {
      {{{2, 3}, {2, 0}}, 0, {"begin 5", "end 5"}},
      {{{2, 3}, {2, -7}}, 0, {"begin 5", "end 5"}},
      {{{2, 3}, {2, 2}}, 2, {"begin 5", "apply 5 u2@2", "end 5"}},
      {{{9, 1}}, 1, {}},  // an upgrade that modifies nothing rebuilds nothing
  };
  for (const Case& c : cases) {
    UpgradeFixture f;
    for (const auto& [id, level] : c.commands) f.Upgrades.EnqueueUpgradeCommand(id, level);
    f.Step();
    EXPECT_EQ(f.Upgrades.UpgradeLevel(c.commands.front().first), c.level);
    EXPECT_EQ(f.Targets->Calls, c.calls);
  }
}

TEST(Upgrades, FailedRebuildIsLoggedAndTheOthersStillRebuild) {
  UpgradeFixture f;
  f.Targets->Failing = {5};
  Platform::CapturingLogSink log;
  f.Upgrades.EnqueueUpgradeCommand(1, 1);
  f.Step();
  EXPECT_EQ(f.Targets->Calls.back(), "end 6");
  EXPECT_EQ(log.Messages(Platform::LogLevel::Error),
            (std::vector<std::string>{"Upgraded data has failed validation: effect 5 broke\n"}));
}

TEST(BuildLimits, CountsStructuresOfEachCardAgainstItsLimit) {
  Testing::SimulationFixture f;
  auto& limits = *f.World->GetExistingSimulationSystem<TowerBuildLimitSystem>();
  // For a repeated card the later entry holds, so card 7 has 3 + 2 = 5 and card 8 has 0 + 2 = 2.
  limits.SetLimitSettings({{7, 2, "Archer"}, {8, 0, "Free"}, {7, 3, "Archer again"}});
  limits.IncreaseTowerBuildLimit(2);  // before the first update: remembered
  auto structure = [&](std::int32_t id, std::int32_t card, bool isStructure) {
    const auto e = f.MakeUnit(id, 1);
    auto unit = f.Manager.GetComponentData<Components::UnitComponent>(e);
    unit.Info.CardId = card;
    unit.Info.UnitType = isStructure ? ::vorn::engine::proto::UnitComponent_UnitType_STRUCTURE
                                     : ::vorn::engine::proto::UnitComponent_UnitType_UNIT;
    f.Manager.SetComponentData(e, unit);
    return e;
  };
  const auto a = structure(1, 7, true);
  structure(2, 7, true);
  structure(3, 7, false);  // a troop of the card does not count
  structure(4, 8, true);
  structure(5, 99, true);  // a card without a limit
  f.Step();
  ASSERT_TRUE(limits.Limits().has_value());
  const auto& archer = limits.Limits()->at(7);
  EXPECT_EQ(archer.Name, "Archer again");
  EXPECT_EQ(archer.Limit, 5);
  EXPECT_EQ(archer.Built, 2);
  EXPECT_EQ(archer.Available(), 3);
  EXPECT_FALSE(archer.Limited());
  const auto& free = limits.Limits()->at(8);
  EXPECT_EQ(free.Limit, 2);
  EXPECT_EQ(free.Built, 1);
  EXPECT_EQ(free.Available(), 1);
  EXPECT_EQ(limits.Limits()->count(99), 0u);

  // Card 7 drops to 5 - 4 = 1 with one structure still standing, so it is limited. Card 8 drops to
  // 2 - 4 = -2.
  limits.IncreaseTowerBuildLimit(-4);
  f.Manager.DestroyEntity(a);
  f.Step();
  EXPECT_EQ(limits.Limits()->at(7).Built, 1);
  EXPECT_EQ(limits.Limits()->at(7).Limit, 1);
  EXPECT_TRUE(limits.Limits()->at(7).Limited());
  EXPECT_EQ(limits.Limits()->at(8).Limit, -2);  // no limit any more
  EXPECT_FALSE(limits.Limits()->at(8).Limited());
  // A negative limit gives nothing available and yet is not limited, so neither answer can be
  // derived from the other.
  EXPECT_EQ(limits.Limits()->at(8).Available(), 0);
}

TEST(BuildLimits, LevelWithoutSettingsHasNoLimits) {
  Testing::SimulationFixture f;
  f.MakeUnit(1, 1);
  f.Step();
  auto& limits = *f.World->GetExistingSimulationSystem<TowerBuildLimitSystem>();
  // After a step the limits exist even without settings: an empty map, not an empty optional.
  ASSERT_TRUE(limits.Limits().has_value());
  EXPECT_TRUE(limits.Limits()->empty());
}

}  // namespace
}  // namespace VORN::Engine::Simulation
