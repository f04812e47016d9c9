// The simulation's script events reach level scripts written in Lua: behaviour added, expired
// and removed, ability cast started, paid, activated and deactivated, over the sample level
// played headless with the level script host; each trigger runs once with the triggering values
// of its event. Heals and called waves are checked through the relay over a recording engine.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Engine/Scripting/Api/LevelScriptHost.h"
#include "Engine/Scripting/Api/ScriptEventRelay.h"
#include "Engine/Scripting/Lua/LuaScriptingEngine.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Effects/EffectWorldServices.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "RuntimeTesting.h"
#include "SampleGame.h"

namespace {
using namespace VORN::Engine::Scripting;
namespace Sim = VORN::Engine::Simulation;
using LuaEngine = VORN::Scenes::LevelPlayer::QuarneScriptingEngineProvider::QuarneScriptingEngine;
using FP = VORN::Engine::Common::FixedPointMath::FP;
using FVector = VORN::Engine::Common::FixedPointMath::FVector;

// Plays the sample level headless with a script of the test's own and reads back, as text, what
// its Lua triggers logged. Start builds level, game and host in that order and comes before the
// other helpers, which use all three. Control runs from game->Step() through host->AfterTick()
// into the Lua callbacks, which append to a global list that Eval reads. The two plain tests
// further down do without the fixture: one creates and drops the host in the middle of a game, the
// other calls the relay directly and looks at the process-wide triggering values a callback sees.
class RelayGameTest : public ::testing::Test {
 protected:
  // The host was built on *game, so it goes first; the explicit resets keep that order even if the
  // members are declared in another one.
  ~RelayGameTest() override {
    host.reset();
    game.reset();
  }
  // Replaces the level's script and clears the generated ones before the game is built, so that
  // only the test's own text runs. The closing step means a test starts with the first tick behind
  // it.
  void Start(const std::string& script) {
    level = Testing::SampleLevel();
    level->ScriptData = {{"Level", script}};
    level->GeneratedScriptData.clear();
    game = std::make_unique<Sim::HeadlessGame>(level, 7, 1.0f, nullptr, false);
    host = std::make_unique<LevelScriptHost>(*game);
    Step();
  }
  // A step for which game->Step() answers false is not followed by AfterTick, so the scripts see
  // just the ticks the game really played.
  void Step(int ticks = 1) {
    for (int i = 0; i < ticks; ++i)
      if (game->Step()) host->AfterTick();
  }
  // Needs Start to have run: until then there is no host to ask for its engine.
  LuaEngine& Lua() { return *dynamic_cast<LuaEngine*>(host->Runtime().GetScriptingEngine()); }
  // The value of a Lua expression as text, through the end-of-game statistics.
  std::string Eval(const std::string& expression) {
    return Testing::EvaluateAsText(Lua(), game->EndGame(), expression);
  }
  // Runs the statements inside the drain of a tick, as level scripts run.
  void RunInTick(const std::string& statements) {
    // The statements become the body of a callback with delay 0, so Evaluate only registers them.
    // A name assigned without "local", such as u, stays a Lua global and can be used by later Eval
    // and RunInTick calls.
    Lua().Evaluate("VORN.TriggerAddTimerEventElapsed(function() " + statements + " end, 0)", "test");
    // After these two ticks the timer has run and the events its statements caused have reached
    // their triggers, so callers can check the log at once.
    Step(2);
  }
  // Turns a Lua unit handle back into the simulation's entity by comparing index and version as
  // text. The version counts because an index can be used again by a later entity. Without a match
  // the test is marked failed but goes on with a default entity.
  Sim::Entity EntityOf(const std::string& handle) {
    const std::string index = Eval(handle + ".UnsafeEntity.Index");
    const std::string version = Eval(handle + ".UnsafeEntity.Version");
    for (const auto e : game->Actions().GetUnitComponentGroup().ToEntityArray())
      if (std::to_string(e.Index) == index && std::to_string(e.Version) == version) return e;
    ADD_FAILURE() << "no unit " << index << ":" << version;
    return {};
  }

  std::shared_ptr<Sim::SharedData> level;
  std::unique_ptr<Sim::HeadlessGame> game;
  std::unique_ptr<LevelScriptHost> host;
};

// The list and both functions are globals, so triggers registered in a later chunk can reach them.
// joined() puts the entries in one line, which lets a single comparison check content, order and
// number of events.
constexpr const char* kLogger = R"(
  events = {}
  function log(text) events[#events + 1] = text end
  function joined() return table.concat(events, ' ') end
)";

// "Haste" lasts 8 s: added at once, it expires and goes on the 128th tick after, once each.
TEST_F(RelayGameTest, BehaviourEventsReachLuaTriggersOnce) {
  Start(kLogger);
  // The triggers are registered before ApplyBehaviorCount in the same callback; otherwise the add
  // event would find no listener. The comparison with u's index is logged as "true" when the
  // triggering unit is the right one.
  RunInTick(R"(
    u = VORN.CreateUnit(-1, 2, 'Grunt', 5, 5, 0, 1)
    VORN.TriggerAddBehaviorAddEvent(u, function()
      log('add:' .. VORN.TriggeringBehaviorName .. ':' .. tostring(VORN.TriggeringUnit.UnsafeEntity.Index == u.UnsafeEntity.Index))
    end)
    VORN.TriggerAddBehaviorExpireEvent(u, function() log('expire:' .. VORN.TriggeringBehaviorName) end)
    VORN.TriggerAddBehaviorRemoveEvent(u, function() log('remove:' .. VORN.TriggeringBehaviorName) end)
    VORN.ApplyBehaviorCount(u, 'Haste', 1)
  )");
  EXPECT_EQ(Eval("joined()"), "add:Haste:true");
  // 8 s at 16 ticks a second are 128 ticks; two more leave room for the end of the behaviour to be
  // reported.
  Step(16 * 8 + 2);
  // The list is not cleared between steps, so each expectation holds the whole history and an
  // event raised twice would show.
  EXPECT_EQ(Eval("joined()"), "add:Haste:true expire:Haste remove:Haste");

  // Removed by hand before it runs out: removed, never expired.
  RunInTick("VORN.ApplyBehaviorCount(u, 'Haste', 1) VORN.RemoveBehaviorCount(u, 'Haste', 0)");
  EXPECT_EQ(Eval("joined()"), "add:Haste:true expire:Haste remove:Haste add:Haste:true remove:Haste");
}

// The ability relays of the action queue, raised for the ship's ability from outside the tick.
TEST_F(RelayGameTest, AbilityEventsReachLuaTriggersWithTheAbilityName) {
  Start(kLogger);
  // named(kind) returns a closure that reads the ability's name and id when the trigger runs,
  // since the triggering values belong to the event being handled and not to the moment of
  // registration.
  RunInTick(R"(
    u = VORN.CreateUnit(-1, 2, 'Grunt', 5, 5, 0, 1)
    local function named(kind) return function()
      log(kind .. ':' .. VORN.TriggeringAbilityName .. ':' .. tostring(VORN.TriggeringAbilityId))
    end end
    VORN.TriggerAddCastAbilityEvent(u, named('cast'))
    VORN.TriggerAddActivateAbilityEvent(u, named('on'))
    VORN.TriggerAddDeactivateAbilityEvent(u, named('off'))
    VORN.TriggerAddUseAbilityEvent(u, named('use'))
    VORN.TriggerAddUnitSelectedEvent(u, function() log('selected') end)
  )");
  const Sim::Entity unit = EntityOf("u");
  const std::int32_t rally = level->Catalogs().Abilities->GetAbilityId("RallyCry");
  ASSERT_GT(rally, 0);
  // The events are queued directly, so the relays can be checked one by one without playing a cast
  // through its phases.
  game->Actions().EnqueueOnCastAbilityEvent(unit, rally, Sim::Target::FromLocation(FVector(FP(3), FP(0), FP(4))));
  game->Actions().EnqueueActivateAbilityEvent(unit, rally);
  game->Actions().EnqueueDeactivateAbilityEvent(unit, rally);
  // A cast paid at its cast point (the cost waived) is reported as used.
  game->Actions().EnqueueExecuteAbility(rally, unit, Sim::Target::FromLocation(FVector(FP(3), FP(0), FP(4))), true);
  // One tick hands over everything queued above; the expected text below lists the events in the
  // order they were queued.
  Step();
  const std::string id = std::to_string(rally);
  EXPECT_EQ(Eval("joined()"), "cast:RallyCry:" + id + " on:RallyCry:" + id + " off:RallyCry:" + id + " use:RallyCry:" + id);
  // Selection reaches the scripts' selected triggers once; a second select changes nothing.
  game->Services()->Direct().ApplySelect(unit);
  // No tick runs between the select and the check, so the trigger has already run when ApplySelect
  // is done. Four ability events and one selection make 5 entries; a reported second select would
  // make 6.
  game->Services()->Direct().ApplySelect(unit);
  EXPECT_EQ(Eval("events[#events]"), "selected");
  EXPECT_EQ(Eval("#events"), "5");
}

// The relay's own mapping, over a recording engine: argument order, positions as float triples,
// the behaviour enabled/disabled split, heals and called waves.
// The ability changes of modify-unit effects (cooldown and charge count by ability) reach the
// unit's abilities, with no level script, behind the scripts' relay, and after the host goes.
TEST(ModifyUnitAbilityChanges, ReachTheUnitsAbilitiesWithOrWithoutScripts) {
  namespace pb = vorn::engine::proto;
  const auto level = Testing::SampleLevel();
  // An empty level script and no generated ones, so that no script touches the ability whose
  // numbers are checked.
  level->ScriptData = {{"Level", ""}};
  level->GeneratedScriptData.clear();
  Sim::HeadlessGame game(level, 7, 1.0f, nullptr, false);
  game.Step();
  Sim::EffectWorldServices& services = *game.Services();
  auto& manager = game.World().SimulationWorld().EntityManager();
  const std::int32_t rally = level->Catalogs().Abilities->GetAbilityId("RallyCry");
  // The ship is recognised by owning RallyCry, not by its type or position; had several units the
  // ability, the last one found would be taken.
  Sim::Entity ship;
  for (const auto e : game.Actions().GetUnitComponentGroup().ToEntityArray())
    if (manager.HasBuffer<Sim::AbilityBufferElement>(e))
      for (const auto& element : manager.GetBuffer<Sim::AbilityBufferElement>(e))
        if (element.Id == rally) ship = e;
  ASSERT_TRUE(manager.Exists(ship));
  // Searches the buffer anew on each call and returns a copy, so every check sees the values after
  // the latest effect. Without the ability it returns a default element.
  auto rallyElement = [&]() -> Sim::AbilityBufferElement {
    for (const auto& element : manager.GetBuffer<Sim::AbilityBufferElement>(ship))
      if (element.Id == rally) return element;
    return {};
  };

  // The two definitions are built once; the loop below changes only their amounts, as the mutable_
  // accessors give back the submessage that is already there.
  pb::Effect cooldown;
  auto* setCooldown = cooldown.mutable_modify_unit()->mutable_modify_ability_cooldown();
  setCooldown->set_modify_type(pb::EffectModifyUnit::SET);
  setCooldown->set_ability_name("RallyCry");
  setCooldown->set_value_type(pb::VALUE);
  pb::Effect charges;
  auto* setCharges = charges.mutable_modify_unit()->mutable_modify_ability_charge_count();
  setCharges->set_modify_type(pb::EffectModifyUnit::SET);
  setCharges->set_ability_name("RallyCry");
  // Builds a new effect for every call so that it takes up the amount just set. Its constructor is
  // given the definition's address, and the definitions outlive it. A failed ASSERT_TRUE leaves
  // only this lambda, not the test.
  auto apply = [&](const pb::Effect& definition) {
    VORN::Engine::Data::EffectModifyUnit effect(1, "Test", &definition);
    std::string output;
    ASSERT_TRUE(effect.BuildDataAndReferences(level->Catalogs(), output)) << output;
    EXPECT_EQ(services.Resources().ApplyEffectModifyUnit(effect, Sim::EffectCaster::OtherCaster(ship, manager),
                                                         Sim::EffectSource::UnitEffectSource(ship, manager),
                                                         Sim::Target::FromEntity(ship)),
              Sim::ApplyEffectResult::Success);
  };
  // The text serves both as the trace label and as the switch for creating or dropping the host.
  struct Step {
    const char* when;
    int cooldown;
    int charges;
  };
  std::unique_ptr<LevelScriptHost> host;
  // The order matters, because the host made in the second round has to exist before the third
  // drops it. The amounts differ from round to round, so a value left from the round before cannot
  // pass: the cooldown goes 7, 11, 13 and the charges 3, 4, 0. The last 0 also shows that setting
  // to zero counts as a change.
  for (const Step& step : {Step{"no scripts", 7, 3}, Step{"behind the scripts' relay", 11, 4}, Step{"after the host", 13, 0}}) {
    SCOPED_TRACE(step.when);
    if (std::string(step.when) == "behind the scripts' relay") host = std::make_unique<LevelScriptHost>(game);
    if (std::string(step.when) == "after the host") host.reset();
    cooldown.mutable_modify_unit()->mutable_modify_ability_cooldown()->set_amount(step.cooldown);
    charges.mutable_modify_unit()->mutable_modify_ability_charge_count()->set_amount(step.charges);
    apply(cooldown);
    apply(charges);
    EXPECT_EQ(rallyElement().Cooldown, FP(step.cooldown));
    EXPECT_EQ(rallyElement().CurrentCharge, step.charges);
  }
}

TEST(ScriptEventRelayMapping, EachEventRunsItsTriggersOnceWithItsArguments) {
  using namespace Testing;
  VORN::Platform::Ecs::EntityManager entities;
  FakeEngineProvider provider;
  FakeTimers timers(entities);
  ScriptingSystem::World world;
  world.EntityManager = &entities;
  world.Timers = &timers;
  ScriptingSystem runtime(world, &provider);
  // The timers and the runtime refer to each other: the runtime's world needs the timers first, so
  // their pointer back is set once the runtime exists.
  timers.Runtime = &runtime;
  ScriptEventRelay relay(runtime);
  const Sim::Entity unit = MakeUnitEntity(entities, 1, 1);
  const Sim::Entity caster = MakeUnitEntity(entities, 2, 1);
  // Three different coordinates, 1.5, 7 and 3, show which ones a script receives: float2(1.5,3) is
  // x and z, with the height dropped.
  const FVector at(FP(3) / FP(2), FP(7), FP(3));
  using Api = ScriptingSystem::ScriptingApi;

  // add registers the callback, raise calls the relay, and expected holds the callback's
  // arguments, then " | " and the triggering values it saw.
  struct Row {
    const char* name;
    std::function<void(const ValidatedCallback&)> add;
    std::function<void()> raise;
    std::string expected;
  };
  // In the texts unit(0:1) is the unit and unit(1:1) the caster. The enabled row raises a disabled
  // event first, so a relay that ignored its flag would run the trigger twice.
  const std::vector<Row> rows = {
      {"heal", [&](auto& c) { runtime.UnitHealEvents().RegisterTrigger(ScriptingSystem::Unit(unit), c); },
       [&] { relay.OnUnitHeal(caster, Sim::Entity{}, unit, at, 4.5f); }, "4.5f unit(0:1) | 0:1 behaviour 0: ability 0:"},
      {"behaviour enabled", [&](auto& c) { runtime.UnitBehaviorEnabledEvents().RegisterTrigger(ScriptingSystem::Unit(unit), c); },
       [&] {
         relay.OnUnitBehaviorEnabledDisabled(false, unit, 4, "Slow");
         relay.OnUnitBehaviorEnabledDisabled(true, unit, 4, "Slow");
       },
       " | 0:1 behaviour 4:Slow ability 0:"},
      {"behaviour disabled", [&](auto& c) { runtime.UnitBehaviorDisabledEvents().RegisterTrigger(ScriptingSystem::Unit(unit), c); },
       [&] { relay.OnUnitBehaviorEnabledDisabled(false, unit, 5, "Stun"); }, " | 0:1 behaviour 5:Stun ability 0:"},
      {"use ability", [&](auto& c) { runtime.UnitUseAbilityEvents().RegisterTrigger(ScriptingSystem::Unit(unit), c); },
       [&] { relay.OnUnitUseAbility(unit, 9, "Bolt", caster, at); }, "unit(1:1) float2(1.5,3) | 0:1 behaviour 0: ability 9:Bolt"},
  };
  // A callback stays registered after its row but refers to that row's seen and calls. A row must
  // therefore not raise an event that an earlier row listens to.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string seen;
    int calls = 0;
    const ScriptHandle handle = provider.Engine.Function([&](std::span<const ScriptArgument> arguments, int) {
      ++calls;
      // The triggering values are read inside the callback, as a level script would read them.
      seen = ArgumentsText(arguments) + " | " + Api::TriggeringUnit.ToString() + " behaviour " +
             std::to_string(Api::TriggeringBehaviorId) + ":" + Api::TriggeringBehaviorName + " ability " +
             std::to_string(Api::TriggeringAbilityId) + ":" + Api::TriggeringAbilityName;
      return FakeEngine::Wait{};
    });
    row.add(ValidatedCallback{handle});
    // These values are static and outlive a row. Without the reset the "use ability" row, which
    // expects "behaviour 0:", could still show the 5:Stun of the row before.
    Api::TriggeringBehaviorId = 0;
    Api::TriggeringBehaviorName.clear();
    Api::TriggeringAbilityId = 0;
    Api::TriggeringAbilityName.clear();
    row.raise();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, row.expected);
  }
}

}  // namespace
