// The ability and wave relays of the direct state actions, the region actions, and the timer and
// region queries: each event reaches its receiver once with the catalog's name and the target's
// place; region actions act at once and a second removal does nothing; timers fire the script
// trigger on their period and never after their entity is gone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Engine/Simulation/Evaluation/WorldView.h"
#include "Engine/Simulation/Regions/RegionSystem.h"
#include "Engine/Simulation/Timers/TimerSystem.h"
#include "Engine/Simulation/Units/DirectStateActions.h"
#include "Engine/Simulation/Units/ScriptQueries.h"
#include "tests/Engine/Simulation/EffectTesting.h"

namespace VORN::Engine::Simulation {
namespace {

using Platform::Ecs::Entity;
using Testing::EffectWorld;
using FVector2 = Common::FixedPointMath::FVector2;

// The level every RelayWorld starts from. The tests look up "Knight" and "Bolt" by these exact
// keys, so renaming one here means renaming it in the tests too.
constexpr const char* kLevel = R"({
  "units": {"Knight": {"components": {"health": {"maxHealth": 100}}}},
  "effects": {"Zap": {"damage": {"damageAmount": 1}}},
  "abilities": {"Bolt": {"effect": "Zap", "stats": {"period": 1, "maxCharge": 1}}}
})";

std::string Index(Entity e) { return std::to_string(e.Index); }
// AsInt drops any fraction, so the tests keep to whole coordinates: the place (4, 0, -2) is
// written "4,0,-2".
std::string Place(FVector v) {
  return std::to_string(v.x.AsInt()) + "," + std::to_string(v.y.AsInt()) + "," + std::to_string(v.z.AsInt());
}

// Turns each callback into one line of text, in the order of the calls, so that a single
// comparison of Calls checks number, order and arguments together. The name stands in quotes so
// that an empty one still shows, as ''.
struct RecordingScriptEvents final : DirectStateScriptEvents {
  std::vector<std::string> Calls;
  void OnUnitCastAbility(Entity unit, std::int32_t id, const std::string& name, Entity target, FVector position) override {
    Calls.push_back("cast " + Index(unit) + " " + std::to_string(id) + " '" + name + "' " + Index(target) + " " + Place(position));
  }
  void OnUnitUseAbility(Entity unit, std::int32_t id, const std::string& name, Entity target, FVector position) override {
    Calls.push_back("use " + Index(unit) + " " + std::to_string(id) + " '" + name + "' " + Index(target) + " " + Place(position));
  }
  void OnUnitActivateAbility(Entity unit, std::int32_t id, const std::string& name) override {
    Calls.push_back("activate " + Index(unit) + " " + std::to_string(id) + " '" + name + "'");
  }
  void OnUnitDeactivateAbility(Entity unit, std::int32_t id, const std::string& name) override {
    Calls.push_back("deactivate " + Index(unit) + " " + std::to_string(id) + " '" + name + "'");
  }
  // std::to_string writes a float with six decimals, so 3.5 is recorded as "3.500000".
  void OnWaveCalled(float remaining) override { Calls.push_back("wave called " + std::to_string(remaining)); }
};

// An effect world whose direct actions report to a recorder. The members are built from Actions,
// Catalogs and World of the base, which exist by then, and the constructor body runs after all
// members, so &Events may be handed out although Events is declared last. Neither Direct nor
// Queries gets the region system here: a test that needs regions calls SetRegions on both.
struct RelayWorld : EffectWorld {
  RelayWorld() : EffectWorld(kLevel) {
    Direct.SetAbilities(&Catalogs.abilities);
    Direct.InstallHandlers();
    Direct.SetScriptEvents(&Events);
    Actions.SetScriptingSystem(&Scripts);
    // Runs whatever the set-up queued, then drops what Scripts recorded of it. The tests compare
    // the whole of Scripts.Calls, so a line left over from here would fail them.
    Drain();
    Scripts.Calls.clear();
  }
  std::int32_t Bolt() const { return Catalogs.abilities.GetAbilityId("Bolt"); }
  DirectStateActions Direct{Actions, nullptr};
  ScriptQueries Queries{Actions, Catalogs.units};
  // Looked up once while the members are built, so the base must already have created the region
  // system in its world.
  RegionSystem& Regions = *World->GetExistingSimulationSystem<RegionSystem>();
  RecordingScriptEvents Events;
};

TEST(ScriptRelays, AbilityEventsReachTheScriptsOnceWithTheCatalogName) {
  RelayWorld w;
  const Entity caster = w.Unit("Knight");
  const Entity target = w.Unit("Knight");
  // The target is moved before the drain because the first cast line below expects this place,
  // although only the entity is passed with the event.
  w.Direct.ApplySetUnitPosition(target, FVector(FP(4), FP(0), FP(-2)), false);
  const std::int32_t bolt = w.Bolt();
  // The expected texts are built from this id, so the test stops here if the catalog gives none.
  ASSERT_GT(bolt, 0);

  w.Actions.EnqueueOnCastAbilityEvent(caster, bolt, Target::FromEntity(target));
  // A location target has no entity: the receiver gets the default Entity() and the given point,
  // 7,1,3.
  w.Actions.EnqueueOnCastAbilityEvent(caster, bolt, Target::FromLocation(FVector(FP(7), FP(1), FP(3))));
  w.Actions.EnqueueActivateAbilityEvent(caster, bolt);
  w.Actions.EnqueueDeactivateAbilityEvent(caster, bolt);
  // An id the catalog lacks still reaches the scripts, with an empty name.
  w.Actions.EnqueueActivateAbilityEvent(caster, 999);
  w.Drain();
  const std::string c = Index(caster);
  // Five events queued and five lines expected in the same order: a doubled relay or a changed
  // order fails this one comparison.
  EXPECT_EQ(w.Events.Calls, (std::vector<std::string>{
                                "cast " + c + " " + std::to_string(bolt) + " 'Bolt' " + Index(target) + " 4,0,-2",
                                "cast " + c + " " + std::to_string(bolt) + " 'Bolt' " + Index(Entity()) + " 7,1,3",
                                "activate " + c + " " + std::to_string(bolt) + " 'Bolt'",
                                "deactivate " + c + " " + std::to_string(bolt) + " 'Bolt'",
                                "activate " + c + " 999 ''",
                            }));
  EXPECT_EQ(w.Actions.MissingHandlerCount(ActionType::OnStartAbility), 0);

  // The on/off kind, which the dispatcher relays itself, carries the same catalog name once the
  // world's services install the resolver; here the name is the direct actions' own.
  w.Actions.SetAbilityNameResolver([&](std::int32_t id) { return w.Direct.AbilityName(id); });
  w.Actions.EnqueueAbilityOnOffEvent(caster, bolt, true);
  w.Drain();
  // This kind arrives in Scripts.Calls and not in Events.Calls. The list was cleared in the
  // constructor, so a single line also proves that the five events before left nothing here. The
  // closing 1 is the "on" flag.
  EXPECT_EQ(w.Scripts.Calls, (std::vector<std::string>{"OnUnitAbilityOnOff " + c + " " + std::to_string(bolt) + " Bolt 1"}));
}

TEST(ScriptRelays, ACalledWaveIsReportedOnlyWhenTheCountdownEnded) {
  RelayWorld w;
  w.Actions.EnqueueStartWaves();
  w.Drain();
  EXPECT_TRUE(w.Events.Calls.empty()) << "without a wave caller the kind is the spawn system's";

  bool running = true;
  int asked = 0;
  // The lambda captures by reference, so changing running between two drains changes its answer.
  // It returns the remaining time through its parameter, 7 / 2 = 3.5 while running, and the
  // returned bool decides whether the call is reported.
  w.Direct.SetWaveCaller([&](FP& remaining) {
    ++asked;
    remaining = running ? FP(7) / FP(2) : FP::Zero;
    return running;
  });
  w.Actions.EnqueueStartWaves();
  w.Drain();
  running = false;
  w.Actions.EnqueueStartWaves();
  w.Drain();
  // Both later drains ask the caller, but only the one answered with true leaves a line. The first
  // EnqueueStartWaves came before the caller was set and is not counted.
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(w.Events.Calls, (std::vector<std::string>{"wave called 3.500000"}));
}

TEST(ScriptRelays, RegionActionsActAtOnceAndASecondRemovalDoesNothing) {
  RelayWorld w;
  EXPECT_EQ(w.Direct.CreateRegionAction(FVector::zero(), FP(2), FP(2), -1), Entity()) << "no region system yet";
  w.Direct.SetRegions(&w.Regions);
  // Direct and Queries each keep their own link to the region system, so setting one does not
  // serve the other.
  w.Queries.SetRegions(&w.Regions);

  (void)WorldView::GetCache(w.Actions);
  const Entity region = w.Direct.CreateRegionAction(FVector(FP(3), FP(0), FP(5)), FP(4), FP(2), -1);
  ASSERT_TRUE(w.Manager.Exists(region));
  // A cache was built just before the region was created. Creating an entity changes the world
  // under that cache, so the action has to leave it usable for the next reader.
  EXPECT_NO_THROW((void)WorldView::GetCache(w.Actions));
  // The centre is given on the ground plane: x and z of the position, so (3, 0, 5) reads as (3,
  // 5).
  EXPECT_EQ(w.Queries.GetRegionCenter(region), FVector2(FP(3), FP(5)));

  // Removed through the queue: the entity goes at once, not after the drain.
  w.Actions.EnqueueRemoveRegionAction(region);
  w.Drain();
  EXPECT_FALSE(w.Manager.Exists(region));
  EXPECT_NO_THROW((void)WorldView::GetCache(w.Actions));
  // A second removal, queued or at once, finds nothing to do.
  w.Actions.EnqueueRemoveRegionAction(region);
  w.Drain();
  // The direct call skips the queue, so both ways into the removal are tried on an entity that no
  // longer exists.
  w.Direct.ApplyRemoveRegion(region);
  EXPECT_NO_THROW((void)WorldView::GetCache(w.Actions));
}

TEST(ScriptQueries, TimersRunTheScriptTriggerEveryPeriodAndNotAfterTheyAreGone) {
  RelayWorld w;
  // One second is 16 ticks: a two-life timer fires on the 16th and the 32nd, the second time as
  // its last.
  const Entity timer = w.Queries.CreateTriggerTimer(FP(1), false, 2, false);
  // Shows where the arguments land: the period 1 fills both Period and CountdownTime, the first
  // false selects LifeCount, 2 is the number of lives and the last false leaves UseRealTime off.
  const auto record = w.Manager.GetComponentData<TimerSystem::TimerComponent>(timer);
  EXPECT_EQ(record.TimerType, TimerSystem::TimerType::LifeCount);
  EXPECT_EQ(record.Action, TimerSystem::TimeUpAction::RunTrigger);
  EXPECT_EQ(record.LifeCount, 2);
  EXPECT_EQ(record.Period, FP(1));
  EXPECT_EQ(record.CountdownTime, FP(1));
  EXPECT_FALSE(static_cast<bool>(record.UseRealTime));
  // With the second argument true the timer is Indefinite; the 5 is still stored as LifeCount but
  // does not choose the type.
  const Entity forever = w.Queries.CreateTriggerTimer(FP(1), true, 5, true);
  const auto indefinite = w.Manager.GetComponentData<TimerSystem::TimerComponent>(forever);
  EXPECT_EQ(indefinite.TimerType, TimerSystem::TimerType::Indefinite);
  EXPECT_EQ(indefinite.LifeCount, 5);
  EXPECT_TRUE(static_cast<bool>(indefinite.UseRealTime));
  w.Manager.DestroyEntity(forever);  // a timer that is gone never fires
  // The timer was destroyed through the manager and not by an action, so the test drops the cached
  // view itself before ticking on.
  WorldView::InvalidateCache();

  std::vector<int> firings;
  for (int tick = 1; tick <= 40; ++tick) {
    // Cleared before each drain, so every call read below belongs to this tick.
    w.Scripts.Calls.clear();
    w.Drain();
    for (const std::string& call : w.Scripts.Calls) {
      // rfind with position 0 succeeds only at the start of the text, so this is a prefix check:
      // each call must name the two-life timer.
      EXPECT_EQ(call.rfind("OnTimer " + Index(timer) + " ", 0), 0u) << call;
      firings.push_back(tick);
      // The text ends in "true" when the firing is the timer's last. With two lives that holds at
      // tick 32 and not at tick 16.
      EXPECT_EQ(call.substr(call.size() - 4) == "true", tick == 32) << call;
    }
  }
  EXPECT_EQ(firings, (std::vector<int>{16, 32}));
  EXPECT_FALSE(w.Manager.Exists(timer)) << "destroyed after its last firing";
}

TEST(ScriptQueries, RegionQueriesAnswerForLiveRegionsAndStayEmptyForGoneOnes) {
  RelayWorld w;
  // Starts as a live unit on purpose: the failed lookup below must reset it to Entity(), which an
  // empty start value could not show.
  Entity none = w.Unit("Knight");
  EXPECT_FALSE(w.Queries.FindRegionByName("Dock", none)) << "no region system";
  EXPECT_EQ(none, Entity());
  w.Queries.SetRegions(&w.Regions);
  w.Direct.SetRegions(&w.Regions);

  nlohmann::ordered_json level;
  // The sizes are full widths around the centre: x runs from 4 - 3 = 1 to 7 and z from 2 - 4 = -2
  // to 6. So (6, 5) lies inside and (8, 2) outside.
  level["RegionList"].push_back({{"regionName", "Dock"}, {"center", {{"X", 4}, {"Y", 0}, {"Z", 2}}}, {"sizeX", 6}, {"sizeY", 8}});
  ASSERT_EQ(w.Regions.LoadRegions(level), 1);
  // The regions were loaded straight into the world, so a view cached earlier does not know them.
  WorldView::InvalidateCache();
  Entity dock;
  ASSERT_TRUE(w.Queries.FindRegionByName("Dock", dock));
  EXPECT_FALSE(w.Queries.FindRegionByName("dock", none)) << "names compare exactly";
  EXPECT_EQ(w.Queries.GetRegionName(dock), "Dock");
  EXPECT_EQ(w.Queries.GetRegionCenter(dock), FVector2(FP(4), FP(2)));
  EXPECT_TRUE(w.Queries.CheckPointInRegion(dock, FVector2(FP(6), FP(5))));
  EXPECT_FALSE(w.Queries.CheckPointInRegion(dock, FVector2(FP(8), FP(2))));
  const FVector2 point = w.Queries.GetRandomPointInRegion(dock);
  // The point is random, so only its being inside the region can be checked.
  EXPECT_TRUE(w.Queries.CheckPointInRegion(dock, point));

  const Entity knight = w.Unit("Knight");
  w.Direct.ApplySetUnitPosition(knight, FVector(FP(5), FP(0), FP(3)), false);
  w.Drain();  // the grid holds the knight after this tick
  w.Drain();
  // (5, 3) lies within x 1 to 7 and z -2 to 6. The knight made at the top of the test is still
  // alive but must not be listed.
  EXPECT_EQ(w.Queries.GetUnitsInRegion(dock), std::vector<Entity>{knight});

  w.Queries.HideRegion(dock);
  EXPECT_TRUE(w.Manager.GetComponentData<RegionComponent>(dock).Rendering);
  w.Queries.RevealRegion(dock);
  EXPECT_FALSE(w.Manager.GetComponentData<RegionComponent>(dock).Rendering);
  w.Queries.MoveRegion(dock, FVector(FP(-10), FP(0), FP(-10)));
  EXPECT_EQ(w.Queries.GetRegionCenter(dock), FVector2(FP(-10), FP(-10)));

  // A gone region, and a unit passed as a region, answer empty and take no command.
  for (const Entity bad : {knight, dock}) {
    // The dock is removed only in its own pass, so the knight is tried first while a real region
    // still exists.
    if (bad == dock) w.Direct.ApplyRemoveRegion(dock);
    SCOPED_TRACE(bad == dock ? "removed region" : "a unit");
    EXPECT_EQ(w.Queries.GetRegionName(bad), "");
    EXPECT_EQ(w.Queries.GetRegionCenter(bad), FVector2::zero());
    EXPECT_EQ(w.Queries.GetRandomPointInRegion(bad), FVector2::zero());
    EXPECT_FALSE(w.Queries.CheckPointInRegion(bad, FVector2::zero()));
    EXPECT_TRUE(w.Queries.GetUnitsInRegion(bad).empty());
    EXPECT_NO_THROW(w.Queries.HideRegion(bad));
    EXPECT_NO_THROW(w.Queries.MoveRegion(bad, FVector::zero()));
  }
  // Removing the entity takes its name out of the lookup as well.
  EXPECT_FALSE(w.Queries.FindRegionByName("Dock", none));
}

}  // namespace
}  // namespace VORN::Engine::Simulation
