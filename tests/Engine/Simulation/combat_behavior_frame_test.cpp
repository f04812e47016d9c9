// The behaviour system frame: the AI's random generator, the dispatch by behaviour type, the
// cast-ability commands, the idle event, the ship search and bad behaviour types.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CombatTesting.h"
#include "Engine/Simulation/Combat/BehaviorSystem.h"
#include "Engine/Simulation/Evaluation/DataErrors.h"
#include "Engine/Simulation/World/DebugToggle.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Simulation {
namespace {

using Testing::At;
using Testing::CombatFixture;
namespace pb = ::vorn::engine::proto;

// The exact values are pinned because one changed shift, or a step made before the draw is
// returned, would alter the whole sequence that follows.
TEST(BehaviorRandom, XorShiftReferenceAndDraws) {
  // The published (13, 17, 5) sequence from 1.
  std::uint32_t x = 1;
  std::vector<std::uint32_t> steps;
  // Each result is fed back as the next state. From 1, the left shift by 13 gives 8193, the right
  // shift by 17 changes nothing, and the left shift by 5 gives 8193 ^ 262176 = 270369.
  for (int i = 0; i < 5; ++i) steps.push_back(x = BehaviorRandom::Step(x));
  EXPECT_EQ(steps, (std::vector<std::uint32_t>{270369u, 67634689u, 2647435461u, 307599695u, 2398689233u}));

  // A draw returns the state, then steps.
  BehaviorRandom random{1};
  EXPECT_EQ(random.NextUInt(), 1u);
  EXPECT_EQ(random.State, 270369u);
  // NextInt from the state before the step: min + (x * span) >> 32; max exclusive.
  BehaviorRandom big{2647435461u};
  // The product needs 64 bits, hence the ull factors. The span is 11 - (-10) = 21 and the state is
  // about 0.616 of 2^32, so the scaled offset is 12 and the result is 2.
  EXPECT_EQ(big.NextInt(-10, 11), -10 + static_cast<std::int32_t>((2647435461ull * 21ull) >> 32));
  EXPECT_EQ(big.State, 307599695u);
  BehaviorRandom top{0xFFFFFFFFu};
  // The largest state gives 0xFFFFFFFF * 100 >> 32 = 99, so the scaling alone keeps the result
  // below the maximum.
  EXPECT_EQ(top.NextInt(0, 100), 99);
  BehaviorRandom odd{3};
  EXPECT_TRUE(odd.NextBool());
  // The tick's seed: one step over the level generator's draw, which spans the full 31 bits.
  EXPECT_EQ(BehaviorRandom::FromSeed(1).State, 270369u);
  Common::FixedPointMath::FRandom level(5489);
  const auto s = static_cast<std::uint32_t>(level.Next(0, 2147483647));
  // The expected draw is the generator's first 32-bit output for the seed 5489 with its top bit
  // dropped: 3499211612 - 2147483648 = 1351727964.
  EXPECT_EQ(s, 3499211612u % 2147483648u);
}

// Records which routine ran for which unit.
class RecordingRoutines final : public BehaviorRoutines {
 public:
  // Holds the calls in order. Tests compare the whole list, so an extra, missing or reordered call
  // fails as well as a wrong one.
  std::vector<std::string> Calls;
  void UpdateTdGenericControllable(ContextData&, Entity, TdBehaviorComponent&, bool isHero) override {
    Calls.push_back(isHero ? "controllable hero" : "controllable");
  }
  void UpdateTdTowerTroop(ContextData&, Entity, TdBehaviorComponent&) override { Calls.push_back("troop"); }
  void UpdateTdTower(ContextData&, Entity, TdBehaviorComponent&) override { Calls.push_back("tower"); }
  void UpdateTdCreep(ContextData&, Entity, TdBehaviorComponent&, bool aggressive) override {
    Calls.push_back(aggressive ? "creep aggressive" : "creep");
  }
  void UpdateJungleCreep(ContextData&, Entity, TdBehaviorComponent&) override { Calls.push_back("jungle"); }
  void UpdateWander(ContextData&, Entity, TdBehaviorComponent&) override { Calls.push_back("wander"); }
  void ProcessShipMoveCmd(ContextData&, Entity, TdBehaviorComponent&) override { Calls.push_back("ship move"); }
  void CalcChildrenFormation(ContextData&, Entity) override { Calls.push_back("formation"); }
  void UpdateGenericControllable(ContextData&, Entity, GenericControllableUnitBehavior&) override { Calls.push_back("generic"); }
  void UpdateWander(ContextData&, Entity, WanderBehavior& w) override {
    Calls.push_back("wanderer");
    // A visible change to the component passed by reference. ThreePassesInOrder reads it from the
    // entity afterwards to show that the pass stored it.
    w.ChangeLocationCd = FP::One;
  }
};

// Takes the place of the ability code: it starts nothing and turns a request into text, the id
// followed by the flags that are set. Ability 7 with feedback and without ignoreCost becomes "7
// feedback".
class RecordingAbilities final : public BehaviorAbilities {
 public:
  std::vector<std::string> Calls;
  CheckAbilityResultCode TryStartAbility(std::int32_t abilityId, Entity, const Target&, bool ignoreCost, bool feedback) override {
    Calls.push_back(std::to_string(abilityId) + (ignoreCost ? " free" : "") + (feedback ? " feedback" : ""));
    return 0;
  }
};

// Connects the recorders to the world's behaviour system. The base class is built first, so World
// exists when Behaviors is bound, and the recorders exist by the time the constructor body hands
// out their addresses.
struct FrameFixture : CombatFixture {
  FrameFixture() : CombatFixture(R"({ "weapons": {} })") {
    Behaviors.SetRoutines(&Routines);
    Behaviors.SetAbilities(&Abilities);
  }
  ~FrameFixture() {
    // The recorders are destroyed after this body but before the base fixture, so the system has
    // to let go of their addresses here.
    Behaviors.SetRoutines(nullptr);
    Behaviors.SetAbilities(nullptr);
  }
  BehaviorSystem& Behaviors = *World->GetExistingSimulationSystem<BehaviorSystem>();
  RecordingRoutines Routines;
  RecordingAbilities Abilities;

  // Takes the type as a plain integer so that a test can also pass a value such as 99. The
  // component is new, so fields other than these two keep their defaults.
  Entity Td(std::int32_t type, bool enabled = true) {
    const Entity e = Unit(1, At(0, 0));
    TdBehaviorComponent b;
    b.Enabled = enabled;
    b.TdBehaviorType = static_cast<pb::BehaviorComponent_BehaviorType>(type);
    SetBehavior(e, b);
    return e;
  }
  // Appends to the unit's queue without running it. By default the command counts as scripted,
  // because fromInput is false.
  void Command(Entity e, UnitCommandType type, std::int32_t abilityId = 0, bool fromInput = false) {
    UnitCommandBufferElement command;
    command.Type = type;
    command.CastingAbilityId = abilityId;
    command.FromInput = fromInput;
    Manager.GetBuffer<UnitCommandBufferElement>(e).Add(command);
  }
  std::int32_t Commands(Entity e) { return Manager.GetBuffer<UnitCommandBufferElement>(e).Length(); }
  // Updates one unit directly with a new context, without going through RunPasses or a step of the
  // simulation.
  void Run(Entity e) {
    auto context = Context();
    Behaviors.UpdateTdUnit(context, e);
  }
};

TEST(BehaviorFrame, DispatchByBehaviorType) {
  // Row n is the expected call list for type n, so the rows must stay in the order of the type
  // values. The ship has no children here, so its row has no formation call.
  const std::vector<std::vector<std::string>> expected = {
      {},                      // DO_NOTHING
      {"controllable"},        // GENERIC_CONTROLLABLE_UNIT
      {"controllable hero"},   // TD_HERO
      {"troop"},               // TD_HERO_PET
      {"tower"},               // TD_TOWER
      {"troop"},               // TD_TOWER_TROOP
      {"creep"},               // TD_CREEP
      {"creep aggressive"},    // TD_CREEP_AGGRESSIVE
      {"creep"},               // TD_CreepNoEngage
      {"jungle"},              // TD_JUNGLE_CREEP
      {"ship move", "tower"},  // TD_SHIP: one scripted command
      {"controllable hero"},   // TD_SUMMONED_TROOP
      {"wander"},              // WANDER
  };
  for (std::int32_t type = 0; type <= 12; ++type) {
    // A new fixture per type keeps the recorded calls of one type out of the next comparison.
    FrameFixture w;
    const Entity e = w.Td(type);
    w.Command(e, UnitCommandType::MoveToLocation);
    w.Run(e);
    EXPECT_EQ(w.Routines.Calls, expected[static_cast<std::size_t>(type)]) << type;
    // The queue is emptied for all these types, including those that make no call for a move
    // command.
    EXPECT_EQ(w.Commands(e), 0) << type;
  }
}

// With the developer switch god mode on, the ship's step fills its health every tick; with it
// off the health stays, and no other kind of unit is ever healed by it.
TEST(BehaviorFrame, GodModeKeepsOnlyTheShipAtFullHealth) {
  struct Case {
    const char* name;
    pb::BehaviorComponent_BehaviorType type;
    bool godMode;
    int expected;
  };
  // Health starts at 30 of 200, so a refill shows as 200 and an untouched unit as 30.
  for (const Case& c : {Case{"ship, god mode", pb::BehaviorComponent_BehaviorType_TD_SHIP, true, 200},
                        Case{"ship, off", pb::BehaviorComponent_BehaviorType_TD_SHIP, false, 30},
                        Case{"tower, god mode", pb::BehaviorComponent_BehaviorType_TD_TOWER, true, 30}}) {
    SCOPED_TRACE(c.name);
    FrameFixture w;
    const Entity e = w.Td(c.type);
    auto health = w.Manager.GetComponentData<Components::UnitHealthComponent>(e);
    health.MaxHealth = FP(200);
    health.SetCurHealth(FP(30));
    w.Manager.SetComponentData(e, health);
    DebugToggle::GodMode = c.godMode;
    w.Run(e);
    // The switch is global and outlives the fixture, so it is turned off again before it can
    // affect the next case or another test.
    DebugToggle::GodMode = false;
    EXPECT_EQ(w.Manager.GetComponentData<Components::UnitHealthComponent>(e).CurHealth(), FP(c.expected));
  }
}

TEST(BehaviorFrame, UnknownBehaviorTypeIsADataErrorNotAStop) {
  // Reported errors are remembered, so a report made by an earlier test could keep the message
  // expected below from being logged.
  ResetReportedDataErrors();
  FrameFixture w;
  const Entity bad = w.Td(99);
  const Entity good = w.Td(6);
  w.Command(bad, UnitCommandType::CastAbility, 4);
  Platform::CapturingLogSink log;
  // The bad unit runs before and after the good one. The creep call shows that the error does not
  // stop other units, and the single message after two bad runs shows that it is reported once.
  w.Run(bad);
  w.Run(good);
  w.Run(bad);
  EXPECT_EQ(w.Routines.Calls, std::vector<std::string>{"creep"});
  EXPECT_TRUE(w.Abilities.Calls.empty());
  // The cast command was not tried and is still queued, so an unknown type ends the unit's update
  // before its commands are handled.
  EXPECT_EQ(w.Commands(bad), 1);
  EXPECT_EQ(log.Messages(Platform::LogLevel::Error), std::vector<std::string>{"Unhandled behavior type 99"});

  // At load: a unit type with a type outside the range is reported by name.
  const VORN::Test::BlobLevel level(R"({ "units": {
      "Odd": { "components": { "behavior": { "tdTypes": { "behaviorType": 42 } } } },
      "Fine": { "components": { "behavior": { "tdTypes": { "behaviorType": "TD_CREEP" } } } } } })");
  // The return value counts the bad unit types, here only "Odd". The sink still holds the message
  // for 99, which is why the next check looks at the last entry.
  EXPECT_EQ(BehaviorSystem::ValidateBehaviorTypes(level.units), 1);
  EXPECT_EQ(log.Messages(Platform::LogLevel::Error).back(), "Unhandled behavior type 42 in unit \"Odd\"");
}

TEST(BehaviorFrame, DisabledUnitsKeepTheirCommands) {
  FrameFixture w;
  const Entity e = w.Td(6, false);
  w.Command(e, UnitCommandType::CastAbility, 3);
  TdBehaviorComponent b = w.Behavior(e);
  // Without this flag no idle event would be due anyway, and the unchanged action count would say
  // nothing about disabled units.
  b.IdleParams.CheckIdle = true;
  w.SetBehavior(e, b);
  const auto queued = w.Actions.QueuedCount();
  w.Run(e);
  EXPECT_TRUE(w.Routines.Calls.empty());
  EXPECT_TRUE(w.Abilities.Calls.empty());
  EXPECT_EQ(w.Commands(e), 1);
  EXPECT_EQ(w.Actions.QueuedCount(), queued);
}

TEST(BehaviorFrame, CastCommandsInOrderThenCleared) {
  FrameFixture w;
  const Entity e = w.Td(4);
  w.Command(e, UnitCommandType::CastAbility, 7, true);
  // A move between two casts must neither be tried as an ability nor stop the later cast, and it
  // is cleared with the rest.
  w.Command(e, UnitCommandType::MoveToLocation);
  w.Command(e, UnitCommandType::CastAbility, 8, false);
  w.Run(e);
  // FromInput arrives as the feedback flag, so 7 asks for feedback and 8 does not. Neither entry
  // says "free", so ignoreCost was false for both.
  EXPECT_EQ(w.Abilities.Calls, (std::vector<std::string>{"7 feedback", "8"}));
  EXPECT_EQ(w.Commands(e), 0);
}

TEST(BehaviorFrame, ShipMovesPerScriptCommandThenTowerStepWithFormation) {
  FrameFixture w;
  const Entity ship = w.Td(10);
  w.Command(ship, UnitCommandType::MoveToLocation, 0, false);
  // This command comes from input and gets no ship move call, so three commands give two calls.
  w.Command(ship, UnitCommandType::MoveToLocation, 0, true);
  w.Command(ship, UnitCommandType::MoveToLocation, 0, false);
  const Entity troop = w.Td(5);
  // The ship has one child that it has not recorded yet, and this difference triggers the
  // formation. By the second run LastChildrenCount is 1 as well, so the formation is skipped.
  w.Manager.GetBuffer<ChildrenEntityBufferElement>(ship).Add(ChildrenEntityBufferElement(troop));
  w.Run(ship);
  EXPECT_EQ(w.Routines.Calls, (std::vector<std::string>{"ship move", "ship move", "tower", "formation"}));
  EXPECT_EQ(w.Behavior(ship).LastChildrenCount, 1);
  w.Routines.Calls.clear();
  w.Run(ship);
  EXPECT_EQ(w.Routines.Calls, std::vector<std::string>{"tower"});
}

TEST(BehaviorFrame, IdleEventOncePerIdleSpell) {
  FrameFixture w;
  // Type 0 runs no routine, which leaves the idle check as the thing under test.
  const Entity e = w.Td(0);
  TdBehaviorComponent b = w.Behavior(e);
  b.IdleParams.CheckIdle = true;
  w.SetBehavior(e, b);
  auto queued = w.Actions.QueuedCount();
  w.Run(e);
  EXPECT_EQ(w.Actions.QueuedCount(), queued + 1);
  w.Run(e);
  EXPECT_EQ(w.Actions.QueuedCount(), queued + 1);
  // Busy for a tick (a weapon attack occupies it), then idle again: a second event.
  WeaponComponent busy = w.Weapons(e);
  // A firing weapon id other than 0 makes the unit busy. That run queues nothing but clears the
  // idle flag, so over the four runs the count stands at +1, +1, +1 and +2.
  busy.CurrentFiringWeaponId = 3;
  w.Put(e, busy);
  w.Run(e);
  EXPECT_FALSE(w.Behavior(e).IdleParams.UnitIsIdleLastFrame);
  busy.CurrentFiringWeaponId = 0;
  w.Put(e, busy);
  w.Run(e);
  EXPECT_EQ(w.Actions.QueuedCount(), queued + 2);
}

TEST(BehaviorFrame, ThreePassesInOrder) {
  FrameFixture w;
  const Entity e = w.Td(6);
  GenericControllableUnitBehavior g;
  g.Enabled = true;
  w.Put(e, g);
  WanderBehavior wander;
  wander.Enabled = true;
  w.Put(e, wander);
  // This unit carries all three components with none of them enabled, so it adds no routine call
  // and keeps its command through all the passes.
  const Entity off = w.Td(0, false);
  w.Put(off, GenericControllableUnitBehavior{});
  w.Put(off, WanderBehavior{});
  w.Command(off, UnitCommandType::CastAbility, 5);
  w.Command(e, UnitCommandType::CastAbility, 5);
  auto context = w.Context();
  w.Behaviors.RunPasses(context);
  EXPECT_EQ(w.Routines.Calls, (std::vector<std::string>{"creep", "generic", "wanderer"}));
  // The commands are tried and cleared by the first pass that runs the unit.
  EXPECT_EQ(w.Abilities.Calls, std::vector<std::string>{"5"});
  EXPECT_EQ(w.Commands(e), 0);
  EXPECT_EQ(w.Commands(off), 1);
  // Each pass writes its component back.
  EXPECT_EQ(w.Manager.GetComponentData<WanderBehavior>(e).ChangeLocationCd, FP::One);
}

TEST(BehaviorFrame, LastEnabledShipWinsEachTick) {
  FrameFixture w;
  EXPECT_EQ(w.Behaviors.ShipEntity(), Entity::Null());
  const Entity first = w.Td(10);
  const Entity second = w.Td(10);
  // Created last but disabled, so it must not win over the second ship.
  w.Td(10, false);
  w.SimulationFixture::Step();
  EXPECT_EQ(w.Behaviors.ShipEntity(), second);
  TdBehaviorComponent b = w.Behavior(second);
  b.Enabled = false;
  w.SetBehavior(second, b);
  w.SimulationFixture::Step();
  EXPECT_EQ(w.Behaviors.ShipEntity(), first);
  b = w.Behavior(first);
  b.Enabled = false;
  w.SetBehavior(first, b);
  w.SimulationFixture::Step();
  // With no enabled ship left the result returns to null instead of staying at the ship found in
  // the step before.
  EXPECT_EQ(w.Behaviors.ShipEntity(), Entity::Null());
}

}  // namespace
}  // namespace VORN::Engine::Simulation
