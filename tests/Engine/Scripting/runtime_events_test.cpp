// The event entry points over a recording engine: which callbacks each event runs, in which
// order, with which arguments, and what it leaves in the triggering values.
#include <gtest/gtest.h>

#include "Engine/Simulation/Components/Components.h"
#include "RuntimeTesting.h"
#include "platform/log/Log.h"
#include "vorn/engine/input_event.pb.h"

namespace {
using namespace VORN::Engine::Scripting;
using namespace VORN::Engine::Scripting::Testing;
using Api = ScriptingSystem::ScriptingApi;
using Unit = ScriptingSystem::Unit;
using Region = ScriptingSystem::Region;
using Float3 = ScriptingSystem::Float3;
using Slot = ScriptingSystem::Slot;
using VORN::Engine::Simulation::Components::UnitComponent;
using VORN::Platform::CapturingLogSink;
using VORN::Platform::LogLevel;

// Holds a runtime wired to a fake engine that records calls instead of running Lua. Tests register
// callbacks made with Named, raise an event on the runtime and compare Trace, the names in the
// order they ran, or the recorded calls with their arguments. The entities, the provider and the
// timers are declared before the runtime, which keeps pointers to them and is therefore destroyed
// first.
class RuntimeFixture : public ::testing::Test {
 protected:
  RuntimeFixture() : timers(entities) {
    ScriptingSystem::World world;
    world.EntityManager = &entities;
    world.Timers = &timers;
    // The name filters of any-unit triggers compare against this text: type 1 is "Archer" and any
    // other type is "Knight". The ids passed to MakeUnit are chosen to match.
    world.UnitTypeName = [](std::int32_t id) { return id == 1 ? std::string("Archer") : std::string("Knight"); };
    world.WeaponName = [](std::int32_t id) { return "Bow" + std::to_string(id); };
    world.EffectName = [](std::int32_t id) { return "Blast" + std::to_string(id); };
    runtime = std::make_unique<ScriptingSystem>(world, &provider);
    // The runtime and the timers refer to each other: the world hands the timers to the runtime,
    // so the way back can be set only once the runtime exists.
    timers.Runtime = runtime.get();
  }

  Entity MakeUnit(std::int32_t team, std::int32_t typeId) { return MakeUnitEntity(entities, team, typeId); }
  ValidatedCallback Named(const std::string& name, FakeEngine::Behaviour behaviour = {}) {
    // The engine gives the function a handle, and the name is stored under that handle's Ref,
    // which is how a call shows up in the trace by name. The behaviour, if given, runs when the
    // callback is called; tests use it to change registrations in the middle of a pass or to
    // throw.
    const ScriptHandle handle = engine().Function(std::move(behaviour));
    engine().Names[handle.Ref] = name;
    return ValidatedCallback{handle};
  }
  FakeEngine& engine() { return provider.Engine; }
  // Returns a copy, so a comparison is not affected by later events. To start a new count, a test
  // clears the engine's own list through engine().Trace.
  std::vector<std::string> Trace() { return engine().Trace; }

  VORN::Platform::Ecs::EntityManager entities;
  FakeEngineProvider provider;
  FakeTimers timers;
  std::unique_ptr<ScriptingSystem> runtime;
};

// Fills the shared triggering values with marks that the events here do not produce: -1 for ids,
// "-" for names and entity 99:9 for the unit and the region. An event that writes 0 or the null
// unit can then be told from one that writes nothing. The effect context is the exception and is
// simply emptied.
void ResetStatics() {
  Api::TriggeringUnit = Unit(Entity{99, 9});
  Api::TriggeringEffectContext = {};
  Api::TriggeringWaveId = -1;
  Api::TriggeringWaveStatus = "-";
  Api::TriggeringAbilityId = -1;
  Api::TriggeringAbilityName = "-";
  Api::TriggeringWeaponId = -1;
  Api::TriggeringWeaponName = "-";
  Api::TriggeringBehaviorId = -1;
  Api::TriggeringBehaviorName = "-";
  Api::TriggeringRegion = Region(Entity{99, 9});
  Api::TriggeringEffectId = -1;
  Api::TriggeringEffectName = "-";
  Api::TriggeringJoystickAxes = {-1, -1};
  Api::TriggeringJoystickId = -1;
  Api::TriggeringJoystickButtonId = -1;
  Api::TriggeringJoystickButtonEventType = -1;
  Api::TriggeringPlayerId = -1;
}

// Every triggering value that differs from ResetStatics, as text.
std::string ChangedStatics() {
  std::string text;
  // Puts a space between two items but none before the first, so that the result can be compared
  // directly with the statics text of a row.
  auto add = [&](const std::string& item) { text += (text.empty() ? "" : " ") + item; };
  if (!(Api::TriggeringUnit == Unit(Entity{99, 9}))) add("unit=" + Api::TriggeringUnit.ToString());
  if (!(Api::TriggeringEffectContext == ScriptingSystem::EffectContext{}))
    add("ctx=" + RecordText(std::get<VORN::Engine::Scripting::ScriptRecord>(ScriptingSystem::ToArgument(Api::TriggeringEffectContext))));
  if (Api::TriggeringWaveId != -1) add("wave=" + std::to_string(Api::TriggeringWaveId));
  if (Api::TriggeringWaveStatus != "-") add("status=" + Api::TriggeringWaveStatus);
  // The name is printed along with its id and only when the id has changed. A new event that set a
  // name alone would not show up here.
  if (Api::TriggeringAbilityId != -1) add("ability=" + std::to_string(Api::TriggeringAbilityId) + ":" + Api::TriggeringAbilityName);
  if (Api::TriggeringWeaponId != -1) add("weapon=" + std::to_string(Api::TriggeringWeaponId) + ":" + Api::TriggeringWeaponName);
  if (Api::TriggeringBehaviorId != -1)
    add("behavior=" + std::to_string(Api::TriggeringBehaviorId) + ":" + Api::TriggeringBehaviorName);
  if (!(Api::TriggeringRegion == Region(Entity{99, 9}))) add("region=" + Api::TriggeringRegion.ToString());
  if (Api::TriggeringEffectId != -1) add("effect=" + std::to_string(Api::TriggeringEffectId) + ":" + Api::TriggeringEffectName);
  // The axes are printed as tenths in whole numbers, which avoids comparing float texts: 0.5 and
  // -1 become "5,-10". Both axes at -1 is the mark for untouched, so a row cannot use exactly that
  // pair.
  if (!(Api::TriggeringJoystickAxes == ScriptingSystem::Float2{-1, -1}))
    add("axes=" + std::to_string(static_cast<int>(Api::TriggeringJoystickAxes.x * 10)) + "," +
        std::to_string(static_cast<int>(Api::TriggeringJoystickAxes.y * 10)));
  if (Api::TriggeringJoystickId != -1) add("joystick=" + std::to_string(Api::TriggeringJoystickId));
  if (Api::TriggeringJoystickButtonId != -1)
    add("button=" + std::to_string(Api::TriggeringJoystickButtonId) + "/" + std::to_string(Api::TriggeringJoystickButtonEventType));
  if (Api::TriggeringPlayerId != -1) add("player=" + std::to_string(Api::TriggeringPlayerId));
  return text;
}

// One row per entry point: how the callback is registered, how the event is raised, the
// arguments the callback receives and the triggering values left afterwards.
TEST_F(RuntimeFixture, EntryPointsSetTheirStaticsAndPassTheirArguments) {
  // Entities are numbered in the order of creation, so unit is 0:1, other is 1:1 and region is
  // 2:1. The expected texts below spell these numbers out; creating another entity before them
  // would shift every row.
  const Entity unit = MakeUnit(1, 1);   // 0:1
  const Entity other = MakeUnit(2, 2);  // 0:1
  const Entity region = entities.CreateEntity();  // 1:1
  // The height of 7 must not appear anywhere: scripts get positions on the ground plane, so this
  // point reaches them as float2(1.5,3), made of x and z.
  const Float3 at{1.5f, 7, 3};
  struct Row {
    const char* name;
    std::function<void(ScriptingSystem&, const ValidatedCallback&)> add;
    std::function<void(ScriptingSystem&)> raise;
    std::string arguments;
    std::string statics;
  };
  // The effect context in the order in which the events pass it: other as 1:1, then the empty
  // entity as 0:0, then the unit itself as 0:1, and the point as x and z. The damage, heal,
  // behaviour and effect rows share it.
  const std::string ctx = "ctx(unit(1:1),unit(0:0),unit(0:1),float2(1.5,3))";
  // Some rows hold an edge case. Gold is cut toward zero, so -2.7 arrives as -2, and 0.9 still
  // raises the event, with 0. Events without a unit write the null unit, shown as unit=0:0,
  // instead of leaving the previous one. A touch on entity 77:1, which does not exist, passes the
  // point alone and no unit argument.
  const std::vector<Row> rows = {
      {"selected", [&](auto& r, auto& c) { r.UnitSelectedEvents().RegisterTrigger(Unit(unit), c); },
       [&](auto& r) { r.OnUnitSelected(unit); }, "", "unit=0:1"},
      {"deselected", [&](auto& r, auto& c) { r.UnitDeselectedEvents().RegisterTrigger(Unit(unit), c); },
       [&](auto& r) { r.OnUnitDeselected(unit); }, "", "unit=0:1"},
      {"damage", [&](auto& r, auto& c) { r.UnitDamageEvents().RegisterTrigger(Unit(unit), c); },
       [&](auto& r) { r.OnUnitDamage(other, Entity{}, unit, at, 12.5f, false); }, "12.5f unit(0:1)", "unit=0:1 ctx=" + ctx},
      {"critical", [&](auto& r, auto& c) { r.UnitCriticalDamageEvents().RegisterTrigger(Unit(unit), c); },
       [&](auto& r) { r.OnUnitDamage(other, Entity{}, unit, at, 3, true); }, "3f unit(0:1)", "unit=0:1 ctx=" + ctx},
      {"heal", [&](auto& r, auto& c) { r.UnitHealEvents().RegisterTrigger(Unit(unit), c); },
       [&](auto& r) { r.OnUnitHeal(other, Entity{}, unit, at, 4); }, "4f unit(0:1)", "unit=0:1 ctx=" + ctx},
      {"spawn", [&](auto& r, auto& c) { r.UnitSpawnEvents().RegisterTrigger(Unit(unit), c); },
       [&](auto& r) { r.OnUnitSpawn(unit); }, "", "unit=0:1"},
      {"died", [&](auto& r, auto& c) { r.UnitDiedEvents().RegisterTrigger(Unit(unit), c); },
       [&](auto& r) { r.OnUnitDied(unit, other); }, "unit(1:1)", "unit=0:1"},
      {"move command", [&](auto& r, auto& c) { r.UnitMoveCommandEvents().RegisterTrigger(Unit(unit), c); },
       [&](auto& r) { r.OnUnitMoveCommand(unit, at); }, "float2(1.5,3)", "unit=0:1"},
      {"idle", [&](auto& r, auto& c) { r.UnitIdleEvents().RegisterTrigger(Unit(unit), c); },
       [&](auto& r) { r.OnUnitIdle(unit); }, "", "unit=0:1"},
      {"cast ability", [&](auto& r, auto& c) { r.UnitCastAbilityEvents().RegisterTrigger(Unit(unit), c); },
       [&](auto& r) { r.OnUnitCastAbility(unit, 5, "Bolt", other, at); }, "unit(1:1) float2(1.5,3)",
       "unit=0:1 ability=5:Bolt"},
      {"use ability", [&](auto& r, auto& c) { r.UnitUseAbilityEvents().RegisterTrigger(Unit(unit), c); },
       [&](auto& r) { r.OnUnitUseAbility(unit, 6, "Nova", Entity{}, at); }, "unit(0:0) float2(1.5,3)",
       "unit=0:1 ability=6:Nova"},
      {"activate ability", [&](auto& r, auto& c) { r.UnitActivateAbilityEvents().RegisterTrigger(Unit(unit), c); },
       [&](auto& r) { r.OnUnitActivateAbility(unit, 7, "Aura"); }, "", "unit=0:1 ability=7:Aura"},
      {"ability on/off", [&](auto& r, auto& c) { r.UnitAbilityOnOffEvents().RegisterTrigger(Unit(unit), c); },
       [&](auto& r) { r.OnUnitAbilityOnOff(unit, 8, "Shield", true); }, "true", "unit=0:1 ability=8:Shield"},
      {"deactivate ability", [&](auto& r, auto& c) { r.UnitDeactivateAbilityEvents().RegisterTrigger(Unit(unit), c); },
       [&](auto& r) { r.OnUnitDeactivateAbility(unit, 9, "Aura"); }, "", "unit=0:1 ability=9:Aura"},
      {"use weapon", [&](auto& r, auto& c) { r.UnitUseWeaponEvents().RegisterTrigger(Unit(unit), c); },
       [&](auto& r) { r.OnUnitUseWeapon(unit, 3, other, at); }, "unit(1:1) float2(1.5,3)", "unit=0:1 weapon=3:Bow3"},
      {"behavior add", [&](auto& r, auto& c) { r.UnitBehaviorAddEvents().RegisterTrigger(Unit(unit), c); },
       [&](auto& r) { r.OnUnitBehaviorAdd(other, Entity{}, unit, at, 4, "Slow"); }, ctx, "unit=0:1 behavior=4:Slow"},
      {"behavior expire", [&](auto& r, auto& c) { r.UnitBehaviorExpireEvents().RegisterTrigger(Unit(unit), c); },
       [&](auto& r) { r.OnUnitBehaviorExpire(unit, 4, "Slow"); }, "", "unit=0:1 behavior=4:Slow"},
      {"behavior removed", [&](auto& r, auto& c) { r.UnitBehaviorRemoveEvents().RegisterTrigger(Unit(unit), c); },
       [&](auto& r) { r.OnUnitBehaviorRemoved(unit, 4, "Slow"); }, "", "unit=0:1 behavior=4:Slow"},
      {"behavior enabled", [&](auto& r, auto& c) { r.UnitBehaviorEnabledEvents().RegisterTrigger(Unit(unit), c); },
       [&](auto& r) { r.OnUnitBehaviorEnabledDisabled(true, unit, 4, "Slow"); }, "", "unit=0:1 behavior=4:Slow"},
      {"behavior disabled", [&](auto& r, auto& c) { r.UnitBehaviorDisabledEvents().RegisterTrigger(Unit(unit), c); },
       [&](auto& r) { r.OnUnitBehaviorEnabledDisabled(false, unit, 4, "Slow"); }, "", "unit=0:1 behavior=4:Slow"},
      {"enter region", [&](auto& r, auto& c) { r.UnitEnterRegionEvents().RegisterTrigger(Region(region), Unit(), c); },
       [&](auto& r) { r.OnUnitEnterRegion(region, unit); }, "", "unit=0:1 region=2:1"},
      {"leave region", [&](auto& r, auto& c) { r.UnitLeaveRegionEvents().RegisterTrigger(Region(region), Unit(unit), c); },
       [&](auto& r) { r.OnUnitLeaveRegion(region, unit); }, "", "unit=0:1 region=2:1"},
      {"effect", [&](auto& r, auto& c) { r.EffectEvents().RegisterTrigger(11, c); },
       [&](auto& r) { r.OnEffect(11, other, Entity{}, unit, at); }, ctx, "ctx=" + ctx + " effect=11:Blast11"},
      {"gold", [&](auto& r, auto& c) { r.GoldChangedEvents().RegisterTrigger(Api::UnitAny, c); },
       [&](auto& r) { r.OnGoldChanged(2, -2.7f); }, "2 -2", "unit=0:0"},
      {"gold below one", [&](auto& r, auto& c) { r.GoldChangedEvents().RegisterTrigger(Api::UnitAny, c); },
       [&](auto& r) { r.OnGoldChanged(1, 0.9f); }, "1 0", "unit=0:0"},
      {"wave status", [&](auto& r, auto& c) { r.WaveSpawnEvents().RegisterTrigger(Api::UnitAny, c); },
       [&](auto& r) { r.OnWaveStatusChange(3, "Spawning"); }, "", "unit=0:0 wave=3 status=Spawning"},
      {"wave called", [&](auto& r, auto& c) { r.CallWaveEvents().RegisterTrigger(Api::UnitAny, c); },
       [&](auto& r) { r.OnWaveCalled(4.5f); }, "4.5f", "unit=0:0"},
      {"next wave", [&](auto& r, auto& c) { r.SetSlot(Slot::NextSpawnWave, c); },
       [&](auto& r) { r.OnGenerateNextWave(2); }, "", "wave=2"},
      {"victory", [&](auto& r, auto& c) { r.SetSlot(Slot::Victory, c); }, [&](auto& r) { r.OnGameEnd(true); }, "", ""},
      {"defeat", [&](auto& r, auto& c) { r.SetSlot(Slot::Defeat, c); }, [&](auto& r) { r.OnGameEnd(false); }, "", ""},
      {"mouse up on ground", [&](auto& r, auto& c) { r.SetSlot(Slot::LeftMouseUp, c); },
       [&](auto& r) { r.OnMouseButton(0, 1, Entity{}, at, 2); }, "float2(1.5,3)", "player=2"},
      {"mouse down on unit", [&](auto& r, auto& c) { r.SetSlot(Slot::MiddleMouseDown, c); },
       [&](auto& r) { r.OnMouseButton(2, 0, unit, at, 1); }, "float2(1.5,3) unit(0:1)", "player=1"},
      {"touch down", [&](auto& r, auto& c) { r.SetSlot(Slot::TouchDown, c); },
       [&](auto& r) { r.OnTouchDown(other, at, 3); }, "float2(1.5,3) unit(1:1)", "player=3"},
      {"touch up on a dead unit", [&](auto& r, auto& c) { r.SetSlot(Slot::TouchUp, c); },
       [&](auto& r) { r.OnTouchUp(Entity{77, 1}, at, 3); }, "float2(1.5,3)", "player=3"},
      {"swipe down", [&](auto& r, auto& c) { r.SetSlot(Slot::SwipeTouchDown, c); },
       [&](auto& r) { r.OnSwipeTouchDown(0.5f, 0.25f, 1); }, "float2(0.5,0.25)", "player=1"},
      {"swipe up", [&](auto& r, auto& c) { r.SetSlot(Slot::SwipeTouchUp, c); },
       [&](auto& r) { r.OnSwipeTouchUp(1, 2, 1); }, "float2(1,2)", "player=1"},
      {"fast forward", [&](auto& r, auto& c) { r.SetSlot(Slot::FastForward, c); },
       [&](auto& r) { r.OnSetFastForward(true); }, "true", ""},
      {"joystick", [&](auto& r, auto& c) { r.SetJoystickTrigger(ScriptingSystem::JoystickMap::Move, 1, c); },
       [&](auto& r) { r.OnJoystick(1, 0.5f, -1, 4); }, "", "axes=5,-10 joystick=1 player=4"},
      {"joystick swipe", [&](auto& r, auto& c) { r.SetJoystickTrigger(ScriptingSystem::JoystickMap::Swipe, 0, c); },
       [&](auto& r) { r.OnJoystickSwipe(0, 1, 0, 4); }, "", "axes=10,0 joystick=0 player=4"},
      {"joystick release", [&](auto& r, auto& c) { r.SetJoystickTrigger(ScriptingSystem::JoystickMap::Release, 2, c); },
       [&](auto& r) { r.OnJoystickRelease(2, 4); }, "", "joystick=2 player=4"},
      {"joystick tap", [&](auto& r, auto& c) { r.SetJoystickTrigger(ScriptingSystem::JoystickMap::Tap, 2, c); },
       [&](auto& r) { r.OnJoystickTap(2, 4); }, "", "joystick=2 player=4"},
      {"joystick button", [&](auto& r, auto& c) { r.JoystickButtonEvents().RegisterTrigger(1, c); },
       [&](auto& r) { r.OnJoystickButton(1, 1, 5); }, "", "button=1/1 player=5"},
      {"text command", [&](auto& r, auto& c) { r.SetSlot(Slot::TextCommand, c); },
       [&](auto& r) { r.OnTextCommand("gold 10", 2); }, "'gold 10'", "player=2"},
      {"custom iap", [&](auto& r, auto& c) { r.SetSlot(Slot::CustomIap, c); },
       [&](auto& r) { r.RunCustomIapCallback("pack.1"); }, "'pack.1'", ""},
      {"question button", [&](auto& r, auto& c) { r.SetSlot(Slot::QuestionButton, c); },
       [&](auto& r) { r.RunQuestionButtonCallback(); }, "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh runtime per row, so that every registration stands alone.
    runtime.reset();
    // Cleared after the old runtime is gone and before the new one is built, so that calls from an
    // earlier row cannot enter this row's count.
    provider.Engine.Calls.clear();
    ScriptingSystem::World world;
    world.EntityManager = &entities;
    world.Timers = &timers;
    world.WeaponName = [](std::int32_t id) { return "Bow" + std::to_string(id); };
    world.EffectName = [](std::int32_t id) { return "Blast" + std::to_string(id); };
    runtime = std::make_unique<ScriptingSystem>(world, &provider);
    const ValidatedCallback callback{engine().Function()};
    row.add(*runtime, callback);
    // The marks must be set after the new runtime is built, since building one empties the
    // triggering values, and before the event is raised. In any other order each row would report
    // values that its event did not write.
    ResetStatics();
    row.raise(*runtime);
    // Checked with ASSERT because the next line reads the first call. It also catches an event
    // that runs its callback twice or reaches another list as well.
    ASSERT_EQ(engine().Calls.size(), 1u);
    EXPECT_EQ(engine().Calls[0].Arguments, row.arguments);
    EXPECT_EQ(ChangedStatics(), row.statics);
  }
}

// With nobody listening, an event must leave the triggering values as they were, because a
// callback that is still running may be reading the values of its own event. Damage is the
// exception and writes its context in any case.
TEST_F(RuntimeFixture, EventsWithoutListenersSetNothingButTheEffectContext) {
  const Entity unit = MakeUnit(1, 1);
  ResetStatics();
  runtime->OnUnitSelected(unit);
  runtime->OnUnitCastAbility(unit, 5, "Bolt", unit, {});
  runtime->OnWaveStatusChange(1, "Delay");
  runtime->OnMouseButton(0, 0, unit, {}, 3);
  runtime->OnKeyMappedEvent({{"jump", VORN::Engine::Simulation::KeyEventType::InputDataEvent_OneInput_KeyMappedEvent_KeyEventType_DOWN}}, 3);
  EXPECT_EQ(ChangedStatics(), "");
  // A critical hit with no damage trigger still leaves its context.
  runtime->OnUnitDamage(unit, unit, unit, {2, 0, 4}, 1, true);
  EXPECT_EQ(ChangedStatics(), "ctx=ctx(unit(0:1),unit(0:1),unit(0:1),float2(2,4))");
  // Unsupported buttons and event types do nothing, even with every slot set.
  for (int slot = 0; slot < static_cast<int>(Slot::Count); ++slot)
    runtime->SetSlot(static_cast<Slot>(slot), ValidatedCallback{engine().Function()});
  // Needed again because the critical hit above left its context behind, which would spoil the
  // comparison below.
  ResetStatics();
  // Each call is wrong in a different place: button 3 does not exist, event type 2 is neither down
  // (0) nor up (1), and the last has both at -1. With every slot filled, a wrong index computed
  // from these numbers would run some callback and show up in Calls.
  runtime->OnMouseButton(3, 0, unit, {}, 3);
  runtime->OnMouseButton(0, 2, unit, {}, 3);
  runtime->OnMouseButton(-1, -1, unit, {}, 3);
  EXPECT_EQ(ChangedStatics(), "");
  EXPECT_TRUE(engine().Calls.empty());
}

TEST_F(RuntimeFixture, PerEntityCallbacksRunBeforeAnyUnitCallbacksThatPassTheirFilter) {
  const Entity archer = MakeUnit(2, 1);
  const Entity knight = MakeUnit(1, 2);
  auto& died = runtime->UnitDiedEvents();
  // Builds a unit that has a filter but no entity, so registering it goes to the any-unit list. A
  // missing team and an empty name each mean that this part is not checked.
  auto filtered = [](std::optional<std::int32_t> team, std::string name) {
    Unit any;
    any.filter.team = team;
    any.filter.name = std::move(name);
    return any;
  };
  died.RegisterTrigger(Api::UnitAny, Named("any"));
  died.RegisterTrigger(Unit(archer), Named("a1"));
  died.RegisterTrigger(filtered(std::nullopt, "Archer"), Named("archers"));
  died.RegisterTrigger(Unit(archer), Named("a2"));
  died.RegisterTrigger(filtered(2, ""), Named("team2"));
  died.RegisterTrigger(filtered(2, "Knight"), Named("team2knights"));
  // A unit-handle filter on a real unit is ignored: the registration is per entity.
  died.RegisterTrigger(filtered(1, "Nobody"), Named("dummy-any"));

  // The archer is of team 2. Its own callbacks come first in the order they were added, although
  // "any" was registered before them. Then the any-unit list runs in its own order: "any",
  // "archers" and "team2" pass, "team2knights" fails on the name and "dummy-any" on team and name.
  runtime->OnUnitDied(archer, knight);
  EXPECT_EQ(Trace(), (std::vector<std::string>{"a1", "a2", "any", "archers", "team2"}));
  engine().Trace.clear();
  // The knight is of team 1 and has no callbacks of its own. "archers" fails on the name and both
  // team 2 filters fail on the team, which leaves "any".
  runtime->OnUnitDied(knight, archer);
  EXPECT_EQ(Trace(), (std::vector<std::string>{"any"}));
  engine().Trace.clear();
  // The null entity and a unit that no longer exists pass only the empty filter.
  runtime->OnUnitDied(Entity{}, archer);
  runtime->OnUnitDied(Entity{55, 3}, archer);
  EXPECT_EQ(Trace(), (std::vector<std::string>{"any", "any"}));
}

// Callbacks may change the very list that is being run. The test fixes what scripts can observe in
// three cases: adding to a list of one, adding to a longer list, and removing everything in the
// middle of a pass.
TEST_F(RuntimeFixture, CallbacksAddedOrRemovedDuringAPassAreHandledSafely) {
  const Entity one = MakeUnit(1, 1);
  const Entity two = MakeUnit(1, 1);
  auto& spawn = runtime->UnitSpawnEvents();
  // With exactly one callback, one added during the pass waits for the next event.
  spawn.RegisterTrigger(Unit(one), Named("first", [&](auto, int) {
                          spawn.RegisterTrigger(Unit(one), Named("late"));
                          return FakeEngine::Wait{};
                        }));
  runtime->OnUnitSpawn(one);
  EXPECT_EQ(Trace(), (std::vector<std::string>{"first"}));
  // With two or more, the copies share their list, so a new one joins the running pass.
  spawn.RegisterTrigger(Unit(two), Named("b1", [&](auto, int) {
                          // The count check keeps the callback from adding b3 again if it runs
                          // once more: it adds only while the list holds exactly b1 and b2.
                          if (spawn.PerEntityCount(two) == 2) spawn.RegisterTrigger(Unit(two), Named("b3"));
                          return FakeEngine::Wait{};
                        }));
  spawn.RegisterTrigger(Unit(two), Named("b2"));
  engine().Trace.clear();
  runtime->OnUnitSpawn(two);
  EXPECT_EQ(Trace(), (std::vector<std::string>{"b1", "b2", "b3"}));

  // A callback that removes its own unit's registrations: the rest of the pass is released and
  // never reaches the engine.
  const Entity three = MakeUnit(1, 1);
  auto& removed = runtime->UnitIdleEvents();
  removed.RegisterTrigger(Unit(three), Named("remover", [&](auto, int) {
                            runtime->RemoveAllTriggersFromEntity(three);
                            return FakeEngine::Wait{};
                          }));
  // Kept in a variable so that its handle can be looked up after the pass. It is queued behind
  // "remover", and once the removal drops its last registration the handle is disposed at once;
  // calling it afterwards would hand the engine a dead handle.
  const ValidatedCallback after = Named("after");
  removed.RegisterTrigger(Unit(three), after);
  engine().Trace.clear();
  runtime->OnUnitIdle(three);
  EXPECT_EQ(Trace(), (std::vector<std::string>{"remover"}));
  EXPECT_TRUE(engine().WasDisposed(std::get<ScriptHandle>(after.Callback)));
}

// One handle sits in several lists, and each registration holds it once. The test takes the
// registrations away one after another and checks that the engine's handle is disposed with the
// last one and not before.
TEST_F(RuntimeFixture, ACallbackRegisteredInSeveralPlacesIsReleasedWithItsLastRegistration) {
  const Entity a = MakeUnit(1, 1);
  const Entity b = MakeUnit(1, 1);
  const ValidatedCallback shared = Named("shared");
  runtime->UnitDamageEvents().RegisterTrigger(Unit(a), shared);
  runtime->AddSimpleTrigger(shared);
  runtime->UnitDiedEvents().RegisterTrigger(Unit(b), shared);
  runtime->UnitIdleEvents().RegisterTrigger(Api::UnitAny, shared);
  // Two entities have registrations, a and b. The any-unit list and the mark as a simple trigger
  // belong to no entity and are not counted here.
  EXPECT_EQ(runtime->RegisteredEntities(), 2);

  // Drops the damage registration of a. The handle must survive this, as the died trigger of b and
  // the any-unit list still hold it.
  runtime->OnUnitRemoved(a);
  EXPECT_EQ(runtime->RegisteredEntities(), 1);
  EXPECT_FALSE(engine().WasDisposed(std::get<ScriptHandle>(shared.Callback)));
  EXPECT_TRUE(runtime->IsSimpleTrigger(shared));
  // Still registered on b: the died trigger runs, directly, since the handle is simple.
  runtime->OnUnitDied(b, a);
  ASSERT_EQ(engine().Calls.size(), 1u);
  EXPECT_TRUE(engine().Calls[0].Direct);

  runtime->OnUnitRemoved(b);
  EXPECT_FALSE(engine().WasDisposed(std::get<ScriptHandle>(shared.Callback)));  // the any-unit list keeps it
  // What remains is the idle registration in the any-unit list, which gives the count of 1.
  // Marking the callback as simple adds no hold of its own.
  EXPECT_EQ(runtime->RetainCount(shared), 1);
  // Removing an entity without registrations does nothing.
  runtime->RemoveAllTriggersFromEntity(a);
  EXPECT_EQ(runtime->RetainCount(shared), 1);

  // A single slot lets go of the callback it held when a new one replaces it.
  const ValidatedCallback first = Named("first");
  runtime->SetSlot(Slot::TouchDown, first);
  runtime->SetSlot(Slot::TouchDown, Named("second"));
  EXPECT_TRUE(engine().WasDisposed(std::get<ScriptHandle>(first.Callback)));
  // Re-registering the same callback in its own slot keeps it alive.
  const ValidatedCallback same = Named("same");
  runtime->SetSlot(Slot::TouchUp, same);
  // The slot already holds this callback once. Letting go of the old entry before taking the new
  // one would bring the count to zero and dispose the handle that is about to be stored.
  runtime->SetSlot(Slot::TouchUp, same);
  EXPECT_FALSE(engine().WasDisposed(std::get<ScriptHandle>(same.Callback)));
}

// Each of the four registrations covers one combination of a given or any region with a given or
// any unit. The exact pair and the unit in any region exclude each other, with the pair going
// first. The region's own list and the list for anything run in addition.
TEST_F(RuntimeFixture, RegionEventsRunTheFirstMatchingCase) {
  const Entity unit = MakeUnit(1, 1);
  const Entity r1 = entities.CreateEntity();
  const Entity r2 = entities.CreateEntity();
  auto& enter = runtime->UnitEnterRegionEvents();
  enter.RegisterTrigger(Region(r1), Unit(unit), Named("pair"));
  enter.RegisterTrigger(Api::RegionAny, Unit(unit), Named("unit-anywhere"));
  enter.RegisterTrigger(Region(r1), Api::UnitAny, Named("r1-own"));
  enter.RegisterTrigger(Api::RegionAny, Api::UnitAny, Named("anything"));
  const Entity stranger = MakeUnit(1, 1);

  // "unit-anywhere" would fit too, but the exact pair for r1 and this unit has already matched, so
  // it is skipped. In r2 there is no pair, and it gets its turn.
  runtime->OnUnitEnterRegion(r1, unit);
  EXPECT_EQ(Trace(), (std::vector<std::string>{"pair", "r1-own", "anything"}));
  engine().Trace.clear();
  runtime->OnUnitEnterRegion(r2, unit);
  EXPECT_EQ(Trace(), (std::vector<std::string>{"unit-anywhere", "anything"}));
  // The triggering region is the region that was really entered, even when the callbacks that ran
  // were registered for any region.
  EXPECT_EQ(Api::TriggeringRegion, Region(r2));
  engine().Trace.clear();
  runtime->OnUnitEnterRegion(r1, stranger);
  EXPECT_EQ(Trace(), (std::vector<std::string>{"r1-own", "anything"}));
  // Pair registrations are not per-entity registrations: removing the unit keeps them.
  EXPECT_EQ(runtime->RegisteredEntities(), 1);  // r1's own list
  runtime->RemoveAllTriggersFromEntity(unit);
  engine().Trace.clear();
  // Enter and leave keep separate registrations. All of the callbacks were added for entering, so
  // leaving r1 runs nothing.
  runtime->OnUnitLeaveRegion(r1, unit);
  EXPECT_TRUE(Trace().empty());
  runtime->OnUnitEnterRegion(r1, unit);
  EXPECT_EQ(Trace(), (std::vector<std::string>{"pair", "r1-own", "anything"}));
}

// Results of requests come back with the id that was handed out at registration. A callback
// registered once is used up and released by its first result, while a persistent one stays under
// its id.
TEST_F(RuntimeFixture, AsynchronousResultsRunUnderTheirInstanceIds) {
  using Data = VORN::Engine::Simulation::TriggerCallbackData;
  auto& callbacks = runtime->TriggerCallbacks();
  const ValidatedCallback once = Named("once");
  const ValidatedCallback persistent = Named("persistent");
  // Both kinds draw from one counter that starts at 0, so 0 is a valid id and must not be treated
  // as "none".
  EXPECT_EQ(callbacks.RegisterOnce(once), 0);
  EXPECT_EQ(callbacks.RegisterPersistent(persistent), 1);
  EXPECT_EQ(callbacks.RegisterOnce(Named("plain")), 2);

  Data table;
  table.set_table_value("{\"rank\":3}");
  runtime->RunTriggerCallback(0, &table);
  ASSERT_EQ(engine().Calls.size(), 1u);
  EXPECT_EQ(engine().Json, (std::vector<std::string>{"{\"rank\":3}"}));
  // The JSON text becomes a table in the engine, which is passed to the callback and has to be
  // released afterwards. The first disposed handle is that very table; without the release each
  // table result would leave a handle behind.
  EXPECT_EQ(engine().Calls[0].Arguments, "table#" + std::to_string(engine().Disposed.at(0)));
  EXPECT_TRUE(engine().WasDisposed(std::get<ScriptHandle>(once.Callback)));

  Data flag;
  flag.set_bool_value(true);
  Data number;
  number.set_int_value(-4);
  // The persistent callback runs twice under id 1, and each result's type decides the argument.
  // The result without data then calls its callback with no argument at all.
  runtime->RunTriggerCallback(1, &flag);
  runtime->RunTriggerCallback(1, &number);
  runtime->RunTriggerCallback(2, nullptr);
  ASSERT_EQ(engine().Calls.size(), 4u);
  EXPECT_EQ(engine().Calls[1].Arguments, "true");
  EXPECT_EQ(engine().Calls[2].Arguments, "-4");
  EXPECT_EQ(engine().Calls[3].Arguments, "");

  CapturingLogSink log;
  // Id 0 was used up by its first result, and -7 was never handed out. Both are logged as errors
  // and call nothing, so a late or repeated answer does no harm to the game.
  runtime->RunTriggerCallback(0, nullptr);
  runtime->RunTriggerCallback(-7, nullptr);
  EXPECT_EQ(log.Messages(LogLevel::Error), (std::vector<std::string>{"Trigger called with id 0 cannot be found.",
                                                                     "Trigger called with id -7 cannot be found."}));
  EXPECT_EQ(engine().Calls.size(), 4u);
}

TEST_F(RuntimeFixture, SlotsKeyedMapsAndUiCallbacks) {
  CapturingLogSink log;
  // Generating the next wave needs its callback, so an empty slot is an error in the log. Other
  // events with an empty slot pass silently, and the back button simply reports false.
  runtime->OnGenerateNextWave(1);
  EXPECT_EQ(log.Messages(LogLevel::Error), (std::vector<std::string>{"Invalid dynamic wave callback."}));
  EXPECT_FALSE(runtime->OnBackButton());
  // The back button reports that its callback ran even when the callback fails.
  runtime->SetSlot(Slot::BackButton, Named("back", [](auto, int) -> FakeEngine::Wait { throw std::runtime_error("boom"); }));
  EXPECT_TRUE(runtime->OnBackButton());

  // Key events run in list order, each with its name; unknown types are skipped.
  using Type = VORN::Engine::Simulation::KeyEventType;
  runtime->SetKeyMappedTrigger(ScriptingSystem::KeyMap::Down, "jump", Named("down"));
  runtime->SetKeyMappedTrigger(ScriptingSystem::KeyMap::Up, "jump", Named("up"));
  engine().Trace.clear();
  // The back button's call is still in both lists. They are cleared so that index 1 below means
  // the second key event.
  engine().Calls.clear();
  // The same key goes down and comes up within one event list. The entry between them has a type
  // that is neither, and it must be skipped without ending the loop, or "up" would never run.
  runtime->OnKeyMappedEvent({{"jump", Type::InputDataEvent_OneInput_KeyMappedEvent_KeyEventType_DOWN},
                             {"jump", static_cast<Type>(7)},
                             {"jump", Type::InputDataEvent_OneInput_KeyMappedEvent_KeyEventType_UP}},
                            6);
  EXPECT_EQ(Trace(), (std::vector<std::string>{"down", "up"}));
  EXPECT_EQ(engine().Calls[1].Arguments, "'jump'");
  EXPECT_EQ(Api::TriggeringPlayerId, 6);

  // UI callbacks: ids from 1; refused values hand out no id; a destroyed widget is logged.
  EXPECT_THROW(runtime->AddUiCallback(engine().Table()), std::runtime_error);
  EXPECT_THROW(runtime->AddUiCallback(3.0), std::runtime_error);
  const ScriptHandle click = engine().Function();
  // The first id is 1 although two registrations were refused just before: the check for a
  // function comes before an id is taken.
  EXPECT_EQ(runtime->AddUiCallback(click), 1);
  EXPECT_EQ(runtime->AddUiCallback(engine().Function()), 2);
  EXPECT_EQ(runtime->UiCallbacks(), 2);
  runtime->ForgetUiCallback(2);
  EXPECT_EQ(runtime->UiCallbacks(), 1);
  log.Clear();
  engine().Calls.clear();
  // Three runs give one call and one logged error. Id 1 is registered and runs; id 2 was forgotten
  // and id 40 was never handed out, so neither of them may reach the engine.
  runtime->RunUiCallback(1);
  runtime->RunUiCallback(2);
  runtime->RunUiCallback(40);
  EXPECT_EQ(engine().Calls.size(), 1u);
  EXPECT_EQ(log.Messages(LogLevel::Error), (std::vector<std::string>{"Callback is called on already destroyed UI."}));
}

// An exception thrown by a script ends at the runtime: it is logged, and the remaining callbacks
// of the same event still run. One faulty trigger therefore cannot silence the others.
TEST_F(RuntimeFixture, AFailingScriptNeitherStopsTheEventNorTheLoad) {
  const Entity unit = MakeUnit(1, 1);
  runtime->UnitSpawnEvents().RegisterTrigger(Unit(unit), Named("bad", [](auto, int) -> FakeEngine::Wait {
                                               throw std::runtime_error("script exploded");
                                             }));
  runtime->UnitSpawnEvents().RegisterTrigger(Api::UnitAny, Named("good"));
  CapturingLogSink log;
  runtime->OnUnitSpawn(unit);
  // The unit's own callback runs before the any-unit one, so "good" comes after the failure and
  // proves that the pass went on.
  EXPECT_EQ(Trace(), (std::vector<std::string>{"bad", "good"}));
  ASSERT_EQ(log.Messages(LogLevel::Exception).size(), 1u);
  EXPECT_NE(log.Messages(LogLevel::Exception)[0].find("script exploded"), std::string::npos);
  // Initialisation that raises is logged, and the runtime keeps running events.
  engine().OnInitialize = [] { throw std::runtime_error("built-in script broken"); };
  runtime->Initialize();
  // The engine counts as initialised even though the built-in script raised an error, and events
  // go on working: the second spawn adds "bad" and "good" again, which makes four entries in
  // total.
  EXPECT_TRUE(engine().Initialized);
  runtime->OnUnitSpawn(unit);
  EXPECT_EQ(Trace().size(), 4u);
}

TEST_F(RuntimeFixture, DisposeRunsOnDestroyCallbacksWhileTheApiIsBound) {
  ScriptingSystem* boundDuringCallback = nullptr;
  runtime->AddOnDestroyTrigger(Named("bye", [&](auto, int) {
    // Reads the owner from inside the callback. Scripts that run on destruction may still call the
    // API, which needs an owner, so the runtime may unbind itself only after these callbacks are
    // done.
    boundDuringCallback = Api::m_owner;
    return FakeEngine::Wait{};
  }));
  EXPECT_EQ(Api::m_owner, runtime.get());
  runtime->Dispose();
  EXPECT_EQ(boundDuringCallback, runtime.get());
  EXPECT_EQ(Api::m_owner, nullptr);
  EXPECT_TRUE(provider.Disposed);
  // A second call must do nothing: "bye" stays in the trace once. This matters because the fixture
  // still destroys the runtime at the end of the test.
  runtime->Dispose();  // once only
  EXPECT_EQ(Trace(), (std::vector<std::string>{"bye"}));
}

}  // namespace

// The triggering values are shared by every game a process plays: a game played after another
// one starts from none, as the first game of a process does.
TEST_F(RuntimeFixture, ANewGameStartsWithNoneOfTheTriggeringValuesThePreviousGameLeft) {
  ResetStatics();  // every value set, as a game's triggers leave them
  // The old runtime is removed before the new one is built, as happens when one game follows
  // another in a process. The shared values outlive it, so the clearing has to come with the new
  // runtime.
  runtime.reset();
  ScriptingSystem::World world;
  world.EntityManager = &entities;
  world.Timers = &timers;
  runtime = std::make_unique<ScriptingSystem>(world, &provider);
  EXPECT_EQ(Api::TriggeringUnit, Unit{});
  EXPECT_EQ(Api::TriggeringRegion, Region{});
  EXPECT_EQ(Api::TriggeringEffectContext, ScriptingSystem::EffectContext{});
  EXPECT_EQ(Api::TriggeringJoystickAxes, (ScriptingSystem::Float2{0, 0}));
  // Zero is the value of a process that has played no game yet. A value left at -1 here would have
  // been carried over from the marks set at the top, so any triggering value added later belongs
  // in these lists as well.
  for (const std::int32_t value : {Api::TriggeringWaveId, Api::TriggeringAbilityId, Api::TriggeringWeaponId, Api::TriggeringBehaviorId,
                                   Api::TriggeringEffectId, Api::TriggeringJoystickId, Api::TriggeringJoystickButtonId,
                                   Api::TriggeringJoystickButtonEventType, Api::TriggeringPlayerId, Api::TriggeringButtonIndex})
    EXPECT_EQ(value, 0);
  for (const std::string* text : {&Api::TriggeringWaveStatus, &Api::TriggeringAbilityName, &Api::TriggeringWeaponName,
                                  &Api::TriggeringBehaviorName, &Api::TriggeringEffectName})
    EXPECT_EQ(*text, "");
}
