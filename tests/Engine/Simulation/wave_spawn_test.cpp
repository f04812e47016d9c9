/*
 * Drives SpawnSystem tick by tick and checks the wave countdown, call bonus, sub-wave order, lane
 * indicators and game entities it derives from level data. FakeLevel answers the system's
 * questions from maps that a test fills in, and WaveFixture connects it along with a spawner that
 * records each unit with its tick. A test builds its waves, then either hands them to
 * StartLevelWaves or puts them in the level and lets Step pick them up. The level holds plain
 * pointers to the waves, so the test's own unique_ptr must stay alive while the system runs.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <memory>
#include <optional>
#include <utility>
#include <vector>
#include <nlohmann/json.hpp>

#include "Engine/Simulation/Flow/SpawnSystem.h"
#include "platform/log/Log.h"
#include "tests/Engine/Simulation/SimulationTesting.h"

namespace VORN::Engine::Simulation {
namespace {

using Common::FixedPointMath::FP;
using Common::FixedPointMath::FVector2;
using Data::DataReference;

// A level of hand-built records: one lane, a group pattern per sub-wave id, unit types by id.
class FakeLevel final : public SpawnLevelData {
 public:
  // The edges run along x = 0 and x = 2 from z = 0 to z = 10, so the centre of the lane lies at x
  // = 1.
  FakeLevel() : Lane(1, "lane", std::vector<FVector2>{{FP(0), FP(0)}, {FP(0), FP(10)}}, std::vector<FVector2>{{FP(2), FP(0)}, {FP(2), FP(10)}}, false) {}

  std::vector<Data::Wave*> LevelWaves() override { return Waves; }
  // Looked up by waypoints id, not sub-wave id. An id without an entry gets the default Lane, so
  // only tests about routes need to fill Routes.
  const Data::Waypoints* Route(const Data::SubWave& subWave) override {
    const auto it = Routes.find(subWave.WaypointsRef.Id());
    return it == Routes.end() ? &Lane : it->second.get();
  }
  bool IsAir(const DataReference& unit) override { return AirUnits.count(unit.Id()) != 0; }
  // Keyed by the sub-wave's own Id. Null stands for a sub-wave without a pattern, as with three of
  // the four lanes in the indicator test.
  const Data::SpawnGroupPattern* Group(const Data::SubWave& subWave) override {
    const auto it = Groups.find(subWave.Id);
    return it == Groups.end() ? nullptr : it->second.get();
  }
  // Only the type id is filled in; it comes back through the spawner, which is how a test tells
  // the units in Spawned apart.
  Components::UnitComponent UnitOf(const DataReference& unit) override {
    Components::UnitComponent c;
    c.Info.TypeId = unit.Id();
    return c;
  }
  FP MaxHealthOf(const DataReference&) override { return FP(50); }
  // Knows the single name "Tower", with type id 5. Any other name returns false and leaves the
  // reference untouched, which is how the "Dragon" entry gets rejected.
  bool FindUnit(const std::string& name, DataReference& unit) override {
    if (name != "Tower") return false;
    unit = DataReference("Tower", 5);
    return true;
  }
  Data::PlayerInfo* DefaultPlayer() override { return &Player; }
  const nlohmann::ordered_json* GameEntities() override { return Entities ? &*Entities : nullptr; }
  // Empty unless a test assigns it, in which case GameEntities returns a pointer into it instead
  // of null.
  std::optional<nlohmann::ordered_json> Entities;

  Data::Waypoints Lane;
  std::map<std::int32_t, std::unique_ptr<Data::Waypoints>> Routes;
  std::set<std::int32_t> AirUnits;
  std::map<std::int32_t, std::unique_ptr<Data::SpawnGroupPattern>> Groups;
  std::vector<Data::Wave*> Waves;
  Data::PlayerInfo Player{1, 1, 0};
};

struct WaveFixture : Testing::SimulationFixture {
  // The base fixture has already built World when this reference is bound, so the system must be
  // one that World contains.
  SpawnSystem& Spawn = *World->GetExistingSimulationSystem<SpawnSystem>();
  // Shared with the system, so a test can still change waves, routes or the lane after the
  // constructor has run.
  std::shared_ptr<FakeLevel> Level = std::make_shared<FakeLevel>();
  // (tick, unit type id, team) of every spawned unit.
  std::vector<std::tuple<std::int32_t, std::int32_t, std::int32_t>> Spawned;

  WaveFixture() {
    Spawn.SetLevelData(Level);
    Spawn.SetUnitSpawner([this](const Components::UnitComponent& unit, FVector position, Common::FixedPointMath::FQuaternion) {
      Spawned.emplace_back(Input.FrameCount(), unit.Info.TypeId, unit.TeamId);
      // The record is added first, so the size doubles as a running number: the first unit gets 1,
      // the second 2.
      const auto e = MakeUnit(static_cast<std::int32_t>(Spawned.size()), unit.PlayerId, position);
      // Replaces the component with the one SpawnSystem passed in, so that its type and team are
      // what the simulation sees from here on.
      Manager.SetComponentData(e, unit);
      return e;
    });
  }
  // Gives a wave without sub-waves. Tests add those afterwards, since each SubWave is constructed
  // with a reference to its wave.
  static std::unique_ptr<Data::Wave> MakeWave(std::int32_t id, double bonus, double countdown, double startDelay = 0) {
    auto wave = std::make_unique<Data::Wave>(id, "wave" + std::to_string(id), nullptr);
    wave->BonusGold = FP(bonus);
    wave->CallWaveCountdown = FP(countdown);
    wave->StartDelay = FP(startDelay);
    return wave;
  }
};

TEST(Waves, CallBonusFallsLinearlyAfterTheFirstFourSeconds) {
  struct Case {
    double remaining;
    FP expected;
  };
  const FP b(64);
  // The period is 20 and the first 4 seconds are free, so the full 64 is paid down to 16
  // remaining. Below that the share is remaining / 16: 8 gives 32 and 0.5 gives 2. These fractions
  // are powers of two, which allows exact comparison.
  for (const Case c : {Case{18, b}, Case{16, b}, Case{8, b / FP(2)}, Case{0.5, b / FP(32)}, Case{0, FP::Zero}}) {
    WaveFixture f;
    auto wave = WaveFixture::MakeWave(3, 64, 20);
    f.Spawn.StartLevelWaves({wave.get()});
    // Overwrites the countdown that StartLevelWaves set, which saves stepping through the seconds
    // before the call.
    f.Spawn.CallWaveCountdown = FP(c.remaining);
    FP remaining;
    // A countdown of exactly 0 means the wave is spawning: nothing to call.
    const bool called = f.Spawn.SkipStartDelay(remaining);
    EXPECT_EQ(called, c.remaining != 0) << c.remaining;
    EXPECT_EQ(f.Level->Player.Gold(), c.expected) << c.remaining;
    if (called) {
      EXPECT_EQ(remaining, FP(c.remaining));
    }
    // Holds for both outcomes: a successful call uses up the countdown, and in the refused case it
    // was 0 already.
    EXPECT_EQ(f.Spawn.CallWaveCountdown, FP::Zero);
  }
}

TEST(Waves, FirstWavePaysWhenCurrentThenWaitsToBeCalled) {
  WaveFixture f;
  auto first = WaveFixture::MakeWave(1, 30, 20, 0.5);
  f.Level->Waves = {first.get()};
  // One tick is enough to make the wave current, pay its 30 gold and enter the 0.5 second start
  // delay.
  f.Step();
  EXPECT_EQ(f.Level->Player.Gold(), FP(30));
  EXPECT_EQ(f.Spawn.Status, SpawnStatus::Delay);
  // Twenty ticks outlast the start delay. The first wave then stays in NotStarted until it is
  // called, rather than spawning by itself.
  for (int i = 0; i < 20; ++i) f.Step();
  EXPECT_EQ(f.Spawn.Status, SpawnStatus::NotStarted);
  FP remaining;
  ASSERT_TRUE(f.Spawn.SkipStartDelay(remaining));
  EXPECT_EQ(remaining, FP(20));  // the first wave reports its whole period
  EXPECT_EQ(f.Level->Player.Gold(), FP(30));  // no second bonus
  f.Step();
  // No sub-waves: the wave is spent at once and the waves are finished.
  EXPECT_EQ(f.Spawn.Status, SpawnStatus::Finished);
}

TEST(Waves, DisableAutoSpawnAndTimerPause) {
  WaveFixture f;
  auto wave = WaveFixture::MakeWave(2, 0, 0.125);
  f.Level->Waves = {wave.get()};
  f.Spawn.TimerPaused = true;
  // Stepping while paused must leave the whole 0.125 in place; the status still moves on to
  // CountDown.
  for (int i = 0; i < 5; ++i) f.Step();
  EXPECT_EQ(f.Spawn.Status, SpawnStatus::CountDown);
  EXPECT_EQ(f.Spawn.CallWaveCountdown, FP(0.125));
  f.Spawn.TimerPaused = false;
  f.Spawn.DisableAutoSpawn = true;
  for (int i = 0; i < 3; ++i) f.Step();
  // With automatic spawning off, the expired countdown rests at -1 and not at 0, since 0 would
  // mean that the wave is spawning. One more tick brings the status to NotStarted.
  EXPECT_EQ(f.Spawn.CallWaveCountdown, -FP::One);
  f.Step();
  EXPECT_EQ(f.Spawn.Status, SpawnStatus::NotStarted);
}

TEST(Waves, DependentSubWaveStartsOnlyAfterItsPredecessorsLastGroupIsSpawned) {
  WaveFixture f;
  auto wave = WaveFixture::MakeWave(2, 0, 0);
  wave->GoldPerHitPoint = FP(2);
  // Sub-wave 0: two groups two seconds apart, each of a unit now and one a second later; it
  // unlocks sub-wave 1, which waits for it (lock count 1).
  wave->SubWaves.emplace(0, Data::SubWave("lane", "a", 0, *wave, {}, DataReference("lane", 1), 2, FP::Zero, {1}, 0, false));
  wave->SubWaves.emplace(1, Data::SubWave("lane", "b", 1, *wave, {}, DataReference("lane", 1), 1, FP::Zero, {}, 1, false));
  wave->SubWaves.at(0).GroupInterval = FP(2);
  f.Level->Groups[0] = std::make_unique<Data::SpawnGroupPattern>(
      "ga", 1, std::vector<Data::SpawnGroupUnit>{{DataReference("a", 10), FP::Zero, FP::Zero}, {DataReference("a", 10), FP(1), FP::Zero}});
  f.Level->Groups[1] = std::make_unique<Data::SpawnGroupPattern>(
      "gb", 2, std::vector<Data::SpawnGroupUnit>{{DataReference("b", 20), FP::Zero, FP::Zero}});
  f.Level->Waves = {wave.get()};

  // The limit of 200 ticks turns a sub-wave that never unlocks into a failed assertion instead of
  // an endless loop.
  for (int i = 0; i < 200 && f.Spawn.Status != SpawnStatus::Finished; ++i) f.Step();
  ASSERT_EQ(f.Spawn.Status, SpawnStatus::Finished);
  // Two groups of two units from sub-wave 0 plus one unit from sub-wave 1 make 5.
  ASSERT_EQ(f.Spawned.size(), 5u);
  std::int32_t lastA = 0, firstB = 0;
  for (const auto& [tick, type, team] : f.Spawned) {
    EXPECT_EQ(team, -1);
    if (type == 10) lastA = std::max(lastA, tick);
    // Zero can mark "not seen yet" because the earliest spawn is recorded at tick 1.
    if (type == 20 && firstB == 0) firstB = tick;
  }
  // The group unit with delay 0 spawns in the tick its group is created.
  EXPECT_EQ(std::get<0>(f.Spawned[0]), 1);
  // Sub-wave 1 is signalled when the last unit of sub-wave 0 spawns and counts from the next tick.
  EXPECT_EQ(firstB, lastA + 1);
  // No handler is registered for the bounty action, so the missing-handler count shows that one
  // was sent for each of the 5 units.
  EXPECT_EQ(f.Actions.MissingHandlerCount(ActionType::SetUnitBounty), 5);
}

TEST(Waves, SkipStartDelayWithoutACurrentWaveDoesNothing) {
  WaveFixture f;
  auto wave = WaveFixture::MakeWave(2, 64, 20);
  f.Spawn.StartLevelWaves({wave.get()});
  EXPECT_EQ(f.Spawn.CallWaveCountdown, FP(20));
  // Ending the waves during the countdown leaves the countdown value but no wave to read.
  EXPECT_FALSE(f.Spawn.CallNextWave());
  EXPECT_EQ(f.Spawn.Status, SpawnStatus::Finished);
  // Starts at 7 to prove that a refused call still writes the output, setting it to zero.
  FP remaining = FP(7);
  EXPECT_FALSE(f.Spawn.SkipStartDelay(remaining));
  EXPECT_EQ(remaining, FP::Zero);
  EXPECT_EQ(f.Level->Player.Gold(), FP::Zero);
}

TEST(WaveIndicators, LanesEnterTheVisibleAreaAndCloseOnesMerge) {
  WaveFixture f;
  auto route = [&](std::int32_t id, std::vector<FVector2> left, std::vector<FVector2> right) {
    f.Level->Routes[id] = std::make_unique<Data::Waypoints>(id, "route" + std::to_string(id), left, right, false);
  };
  // Route 2 walks from x = -20 into the area [-5, 5] x [-5, 5] along z = 0; route 3 starts 0.5
  // beside it; route 4 stays outside; route 5 has edges of different lengths.
  route(2, {{FP(-21), FP(0)}, {FP(-11), FP(0)}, {FP(-1), FP(0)}}, {{FP(-19), FP(0)}, {FP(-9), FP(0)}, {FP(1), FP(0)}});
  route(3, {{FP(-21), FP(0.5)}, {FP(-11), FP(0.5)}, {FP(-1), FP(0.5)}}, {{FP(-19), FP(0.5)}, {FP(-9), FP(0.5)}, {FP(1), FP(0.5)}});
  route(4, {{FP(50), FP(50)}, {FP(60), FP(50)}}, {{FP(50), FP(52)}, {FP(60), FP(52)}});
  route(5, {{FP(0), FP(0)}}, {{FP(1), FP(0)}, {FP(2), FP(0)}});
  auto wave = WaveFixture::MakeWave(2, 0, 10);
  for (const std::int32_t id : {2, 3, 4, 5}) {
    wave->SubWaves.emplace(id, Data::SubWave("l", "s" + std::to_string(id), id, *wave, {}, DataReference("r", id), 1, FP::Zero, {}, 0, false));
  }
  // Affinity and the flying unit are set on sub-wave 3 only, so finding them on the first
  // indicator proves the merge.
  wave->SubWaves.at(3).Affinity = ::vorn::engine::proto::SpawnLane::FIRE;
  f.Level->Groups[3] = std::make_unique<Data::SpawnGroupPattern>("air", 3, std::vector<Data::SpawnGroupUnit>{{DataReference("w", 30), FP::Zero, FP::Zero}});
  f.Level->AirUnits = {30};
  // Centre (0, 0) and size 10 by 10, which gives the area from -5 to 5 on both axes.
  f.Spawn.SetVisibleArea({0, 0, 10, 10});
  Platform::CapturingLogSink log;
  f.Spawn.StartLevelWaves({wave.get()});
  EXPECT_EQ(log.Messages(Platform::LogLevel::Error), (std::vector<std::string>{"Invalid waypoints data route5"}));
  // Of four lanes, route 5 is rejected for its uneven edges and route 3 merges into route 2, which
  // leaves two.
  ASSERT_EQ(f.Spawn.WaveIndicators.size(), 2u);
  const auto& entry = f.Spawn.WaveIndicators[0];
  EXPECT_TRUE(entry.HasFlyer);  // merged from route 3
  EXPECT_EQ(entry.Affinity, ::vorn::engine::proto::SpawnLane::FIRE);
  // The crossing of the left border x = -5, found to within the bisection's stop.
  EXPECT_LT(FP::Abs(entry.Position.x - FP(-5)), FP(0.5));
  // The y of this 2D vector is the world's z. It stays at route 2's 0, so merging does not average
  // in route 3's 0.5.
  EXPECT_EQ(entry.Position.y, FP::Zero);
  // A lane that never enters the area shows at its start.
  EXPECT_EQ(f.Spawn.WaveIndicators[1].Position, FVector2(FP(50), FP(51)));
}

TEST(Waves, GameEntitiesLoadAndBadEntriesAreSkipped) {
  WaveFixture f;
  // Entries count from 0. Entry 2 lacks a position, entry 3 names an unknown unit and entry 5 has
  // a number for a name; 0, 1 and 4 load.
  f.Level->Entities = nlohmann::ordered_json::parse(R"({"GameEntityList": [
    {"UnitName": "Tower", "Position": [1, 0, 2], "Rotation": [0, 0, 0, 2], "Team": "PLAYER"},
    {"UnitName": "Tower", "Position": [3, 0, 4], "Rotation": [0, 0, 0, 1], "Player": 3},
    {"UnitName": "Tower", "Rotation": [0, 0, 0, 1], "Team": "PLAYER"},
    {"UnitName": "Dragon", "Position": [0, 0, 0], "Rotation": [0, 0, 0, 1], "Team": "ENEMY"},
    {"UnitName": "Tower", "Position": [5, 0, 6], "Rotation": [0, 0, 0, 1], "Team": "ENEMY"},
    {"UnitName": 7, "Position": [0, 0, 0], "Rotation": [0, 0, 0, 1]}
  ]})");
  Platform::CapturingLogSink log;
  f.Step();
  ASSERT_EQ(f.Spawned.size(), 3u);
  // "PLAYER" gives team 1, an explicit "Player": 3 gives team 3, and "ENEMY" gives -1.
  EXPECT_EQ(std::get<2>(f.Spawned[0]), 1);
  EXPECT_EQ(std::get<2>(f.Spawned[1]), 3);
  EXPECT_EQ(std::get<2>(f.Spawned[2]), -1);
  EXPECT_EQ(std::get<1>(f.Spawned[0]), 5);
  std::vector<std::string> errors;
  for (const auto& message : log.Messages(Platform::LogLevel::Error)) {
    // The prefix stops before the ending of "entity", so a message about the entities as a whole
    // would be counted too and break the expected 3.
    if (message.starts_with("Failed to load game entit")) errors.push_back(message);
  }
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_TRUE(errors[0].starts_with("Failed to load game entity, Skipped entry <2>: ")) << errors[0];
  EXPECT_TRUE(errors[1].starts_with("Failed to load game entity, Skipped entry <3>: ")) << errors[1];
  EXPECT_TRUE(errors[2].starts_with("Failed to load game entity, Skipped entry <5>: ")) << errors[2];
  // A list that is not a list stops the entities; the waves still start.
  WaveFixture g;
  g.Level->Entities = nlohmann::ordered_json::parse(R"({"GameEntityList": 5})");
  auto wave = WaveFixture::MakeWave(1, 3, 0);
  g.Level->Waves = {wave.get()};
  g.Step();
  EXPECT_TRUE(g.Spawned.empty());
  EXPECT_EQ(g.Spawn.CurrentWaveId(), 1);
}

TEST(Waves, SideOffsetsOnARoadWithoutWidthGiveADispersalOfOne) {
  WaveFixture f;
  // Both edges the same line: the road has width 0.
  f.Level->Lane = Data::Waypoints(1, "flat", std::vector<FVector2>{{FP(0), FP(0)}, {FP(0), FP(10)}},
                                  std::vector<FVector2>{{FP(0), FP(0)}, {FP(0), FP(10)}}, false);
  ASSERT_EQ(f.Level->Lane.RoadWidth, FP::Zero);
  std::vector<FP> dispersals;
  // Registered before the first Step so that no waypoint action is missed; the values arrive in
  // the order of the pattern's units.
  f.Actions.SetHandler(ActionType::SetWaypoints, [&](ActionSystem&, const Action& a) { dispersals.push_back(a.WaypointsDispersal); });
  auto wave = WaveFixture::MakeWave(2, 0, 0);
  wave->SubWaves.emplace(0, Data::SubWave("lane", "a", 0, *wave, {}, DataReference("flat", 1), 1, FP::Zero, {}, 0, false));
  f.Level->Groups[0] = std::make_unique<Data::SpawnGroupPattern>(
      "g", 1, std::vector<Data::SpawnGroupUnit>{{DataReference("a", 10), FP::Zero, FP(1)}, {DataReference("a", 10), FP::Zero, FP(-1)},
                                                {DataReference("a", 10), FP::Zero, FP::Zero}});
  f.Level->Waves = {wave.get()};
  f.Step();
  f.Step();
  ASSERT_EQ(dispersals.size(), 3u);
  // Only the size is fixed here. The next check ties the second unit to the opposite sign,
  // whichever side the first one took.
  EXPECT_EQ(FP::Abs(dispersals[0]), FP::One);
  EXPECT_EQ(dispersals[1], -dispersals[0]);  // the other side
  EXPECT_EQ(dispersals[2], FP::Zero);        // no offset keeps the task's dispersal (pattern range 0)
}

TEST(Waves, WaveCounts) {
  WaveFixture f;
  f.Spawn.StaticWaveCount = 3;
  // A dynamic count of -1 makes the total -1 whatever the static count is. Otherwise the two are
  // summed: 3 - 2 = 1 and 3 + 2 = 5. The last result also shows that a call replaces the earlier
  // value, as accumulating -2 and 2 would give 3.
  for (const auto& [dynamic, total] : {std::pair{-1, -1}, std::pair{-2, 1}, std::pair{2, 5}}) {
    f.Spawn.AddDynamicSpawnWaves(dynamic);
    EXPECT_EQ(f.Spawn.TotalWaveCount(), total);
  }
}

}  // namespace
}  // namespace VORN::Engine::Simulation
