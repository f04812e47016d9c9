// Abilities: the stage machine as tick tables (charges, cooldown, speed sign), the start checks
// in their order (costs, family pre-emption, range modes), payment at the cast point, the
// command drains, the typed cooldown and charge changes, and list resynchronisation, on units
// of a real game world whose drain executes casts the way the action queue does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Data/Catalogs/PlayerData.h"
#include "Engine/Simulation/Combat/AbilitySystem.h"
#include "Engine/Simulation/Evaluation/EvaluationServices.h"
#include "Engine/Simulation/Evaluation/WorldView.h"
#include "Engine/Simulation/Movement/MovementComponents.h"
#include "platform/log/Log.h"
#include "tests/Engine/Simulation/EffectTesting.h"

namespace VORN::Engine::Simulation {
namespace {

namespace pb = ::vorn::engine::proto;
using Components::UnitHealthComponent;
using Components::UnitManaComponent;
using Components::UnitStatsComponent;
using Components::UnitValueComponent;
using Movement::MovementComponent;

// Sixteen ticks make one second. A sixteenth is exact in binary, so sixteen steps bring a timer of
// 1 s to zero without a remainder, and the tick numbers expected below depend on that.
const FP kTick = FP(1) / FP(16);

// A modifier that, applied to 1, gives `speed`.
BehaviorModifier SpeedModifier(std::int32_t speed) {
  // The modifier adds to the base of 1, hence the minus one: speed 2 is stored as 1, speed 0 as -1
  // and speed -2 as -3.
  BehaviorModifier m;
  m.Unscaled = FP(speed - 1);
  return m;
}

// --- The per-unit update alone

struct JobRun {
  // The job writes its commands into these queues and nothing here drains them, so a test can read
  // what the updates asked for. The job holds the address of Queues, so a copied JobRun would
  // still write into the original.
  AbilityCommandQueues Queues;
  AbilityUpdateJob Job;
  JobRun() {
    Job.DeltaTime = kTick;
    Job.Queues = &Queues;
  }
  // Ticks until the element leaves `stage` (at most `limit`); 0 when it never does.
  int TicksIn(AbilityBufferElement& e, AbilityStage stage, int limit = 200) {
    // Counting starts at 1, so the result is the number of the update that changed the stage, and
    // 0 stays free to mean that the limit was reached first.
    for (int tick = 1; tick <= limit; ++tick) {
      Job.Execute(Entity{}, std::span<AbilityBufferElement>(&e, 1), false);
      if (e.Stage != stage) return tick;
    }
    return 0;
  }
};

TEST(AbilityStageMachine, SpeedScalesPreparationFinishAndCooldownAndItsSignDecidesTheRule) {
  struct Case {
    std::int32_t Speed;
    int PrepEnds;      // tick on which PrepTime of 1 s becomes OnCastBegan
    int CooldownEnds;  // tick on which a cooldown of 1 s reaches zero and the stage becomes Ready
  };
  // The stage changes on the first tick that finds its timer at or below zero; a cooldown
  // stage ends on the tick its count reaches zero.
  const Case cases[] = {{1, 17, 16}, {2, 9, 8}, {-2, 33, 32}, {-1, 17, 16}, {0, 0, 0}};
  // Speed 2 takes 2/16 s off per tick, so 1 s is gone after 8 ticks and preparation ends on the
  // 9th. A negative speed divides: -2 takes off 1/32 s per tick, giving 32 and 33, and -1 equals
  // 1. At speed 0 the timers stand still, which TicksIn reports as 0.
  for (const Case& c : cases) {
    JobRun run;
    AbilityBufferElement prep;
    prep.Id = 1;
    prep.Enabled = true;
    prep.MaxCharge = 1;
    prep.CurrentCharge = 1;
    prep.Stage = AbilityStage::PrepTime;
    prep.StageTimer = FP(1);
    prep.AbilityModifiers.AbilitySpeedModifier = SpeedModifier(c.Speed);
    EXPECT_EQ(run.TicksIn(prep, AbilityStage::PrepTime), c.PrepEnds) << "speed " << c.Speed;
    if (c.PrepEnds != 0) {
      EXPECT_EQ(prep.Stage, AbilityStage::OnCastBegan);
    }

    // The copy keeps the speed modifier and the maximum charge. Stage, charge and cooldown are set
    // anew, because the preparation run has left the element in another stage, or still preparing
    // at speed 0.
    AbilityBufferElement cooling = prep;
    cooling.Stage = AbilityStage::Cooldown;
    cooling.CurrentCharge = 0;
    cooling.Cooldown = FP(1);
    EXPECT_EQ(run.TicksIn(cooling, AbilityStage::Cooldown), c.CooldownEnds) << "speed " << c.Speed;
  }
}

TEST(AbilityStageMachine, CooldownSpeedMultipliesWithAbilitySpeed) {
  JobRun run;
  AbilityBufferElement e;
  e.Id = 1;
  e.MaxCharge = 1;
  e.Stage = AbilityStage::Cooldown;
  e.Cooldown = FP(1);
  e.AbilityModifiers.CooldownSpeedModifier = SpeedModifier(2);
  e.AbilityModifiers.AbilitySpeedModifier = SpeedModifier(2);
  // The two speeds multiply to 4, so 16 ticks shrink to 4. Adding their bonuses to 1 would give 3
  // and end the cooldown on tick 6.
  EXPECT_EQ(run.TicksIn(e, AbilityStage::Cooldown), 4);
  // The stage change queued the "on" command.
  ASSERT_EQ(run.Queues.AbilityOnOff.size(), 1u);
  EXPECT_TRUE(run.Queues.AbilityOnOff[0].IsOn);
}

TEST(AbilityStageMachine, InterruptionsCancelTimedStagesButNotACastPoint) {
  struct Case {
    const char* Name;
    AbilityStage Stage;
    bool Cancel, Suppressed, Enabled;
    AbilityStage Expected;
  };
  const Case cases[] = {
      {"cancel in preparation", AbilityStage::PrepTime, true, false, true, AbilityStage::OnCanceled},
      {"suppressed in finish", AbilityStage::FinishTime, false, true, true, AbilityStage::OnCanceled},
      {"disabled in preparation", AbilityStage::PrepTime, false, false, false, AbilityStage::OnCanceled},
      {"cancel while casting waits for the signal", AbilityStage::Casting, true, false, true, AbilityStage::Casting},
      {"suppressed while ready", AbilityStage::Ready, false, true, true, AbilityStage::Ready},
  };
  // Cancelling, suppressing and disabling each end a stage that is waiting on its timer. Casting
  // stays, because its cast has already been handed over and the answer is still to come, and
  // Ready has nothing to break off.
  for (const Case& c : cases) {
    JobRun run;
    AbilityBufferElement e;
    e.Id = 1;
    e.MaxCharge = 1;
    e.CurrentCharge = 1;
    e.Stage = c.Stage;
    // One second is far more than the single tick run here, so a change of stage can come only
    // from the interruption.
    e.StageTimer = FP(1);
    e.Cancel = c.Cancel;
    e.Enabled = c.Enabled;
    // Suppression belongs to the unit and is passed to the update, whereas cancel and enabled are
    // kept on the single ability.
    run.Job.Execute(Entity{}, std::span<AbilityBufferElement>(&e, 1), c.Suppressed);
    EXPECT_EQ(e.Stage, c.Expected) << c.Name;
  }
}

TEST(AbilityStageMachine, EndOfCastReturnsToReadyOnlyWithAPositiveCharge) {
  // One charge left leads to Ready; 0 and -1 both lead to Cooldown, so the test is for a positive
  // count and not for a count other than zero.
  for (const std::int32_t charge : {1, 0, -1}) {
    JobRun run;
    AbilityBufferElement e;
    e.Id = 7;
    e.MaxCharge = 3;
    e.CurrentCharge = charge;
    e.Cooldown = FP(1);
    e.Stage = AbilityStage::OnFinished;
    // Both flags start out set to show that the end of a cast clears them. Left standing, they
    // would cancel the next cast or make it free.
    e.Cancel = true;
    e.IgnoreNextCastCost = true;
    run.Job.Execute(Entity{}, std::span<AbilityBufferElement>(&e, 1), false);
    EXPECT_EQ(e.Stage, charge > 0 ? AbilityStage::Ready : AbilityStage::Cooldown) << charge;
    EXPECT_FALSE(e.Cancel);
    EXPECT_FALSE(e.IgnoreNextCastCost);
    EXPECT_EQ(run.Queues.StopAnimation.size(), 1u);
    // The off command belongs to the step into Cooldown: with a charge left the ability remains
    // available and nothing is announced.
    EXPECT_EQ(run.Queues.AbilityOnOff.size(), charge > 0 ? 0u : 1u);
  }
}

TEST(AbilityStageMachine, BlockingFollowsTheHoldingStagesAndTheLastHolderDecidesMovement) {
  JobRun run;
  std::vector<AbilityBufferElement> abilities(3);
  for (auto& e : abilities) {
    e.Id = 1;
    e.Enabled = true;
    e.MaxCharge = 1;
    e.CurrentCharge = 1;
    // Five seconds keep the timed stages from ending during the updates below, so the results
    // depend on the stages and their order alone.
    e.StageTimer = FP(5);
  }
  abilities[0].Stage = AbilityStage::PrepTime;
  abilities[1].Stage = AbilityStage::FinishTime;
  abilities[1].CanCastWhileMoving = true;
  abilities[2].Stage = AbilityStage::Ready;
  // Two abilities hold the unit, the first in preparation and the second in finish. Weapons are
  // blocked by either, while movement follows the later of the two. The third is Ready and holds
  // nothing, so it has no say although it comes last.
  auto blocking = run.Job.Execute(Entity{}, abilities, false);
  EXPECT_TRUE(blocking.Weapons);
  EXPECT_FALSE(blocking.Movement);  // the later holder casts while moving
  // Now the ability that may be cast while moving comes first and the one that may not comes last,
  // so the same pair blocks movement.
  std::swap(abilities[0], abilities[1]);
  blocking = run.Job.Execute(Entity{}, abilities, false);
  EXPECT_TRUE(blocking.Movement);
  abilities.resize(1);
  abilities[0].Stage = AbilityStage::Ready;
  blocking = run.Job.Execute(Entity{}, abilities, false);
  EXPECT_FALSE(blocking.Weapons);
  EXPECT_FALSE(blocking.Movement);
}

TEST(AbilityStageMachine, UnlimitedChargesAccumulateWithoutOverflowAndZeroChargeDefinitionsNeverCharge) {
  JobRun run;
  AbilityBufferElement e;
  e.Id = 1;
  e.Stage = AbilityStage::Ready;
  e.MaxCharge = AbilityBufferElement::UnlimitedCharge;
  e.CurrentCharge = 0;
  e.PeriodBase = FP(1) / FP(8);  // two ticks per charge
  // A charge arrives on ticks 1, 3, 5 and 7, which makes 4 after seven updates.
  for (int tick = 0; tick < 7; ++tick) run.Job.Execute(Entity{}, std::span<AbilityBufferElement>(&e, 1), false);
  EXPECT_EQ(e.CurrentCharge, 4);  // the first on the first update, then one per period
  // The count already stands at the limit and the cooldown is at zero, so a further charge would
  // be due. The update must leave the count alone, as one more could overflow it.
  e.CurrentCharge = AbilityBufferElement::UnlimitedCharge;
  e.Cooldown = FP::Zero;
  run.Job.Execute(Entity{}, std::span<AbilityBufferElement>(&e, 1), false);
  EXPECT_EQ(e.CurrentCharge, AbilityBufferElement::UnlimitedCharge);

  AbilityBufferElement none;
  none.Id = 2;
  none.Stage = AbilityStage::NoCharge;
  // Fifty ticks without a change give 0: an ability with the default maximum is never charged and
  // so never leaves NoCharge.
  EXPECT_EQ(run.TicksIn(none, AbilityStage::NoCharge, 50), 0);
  EXPECT_EQ(none.CurrentCharge, 0);
}

TEST(AbilityStageMachine, AStageOutsideTheEnumerationIsAnError) {
  JobRun run;
  AbilityBufferElement e;
  // An unknown stage must stop the update with an exception; passing over it would leave the
  // ability stuck without a sign.
  e.Stage = static_cast<AbilityStage>(10);
  EXPECT_THROW(run.Job.Execute(Entity{}, std::span<AbilityBufferElement>(&e, 1), false), std::out_of_range);
}

// --- A world with the ability system

const char* const kLevel = R"({
  "units": {"Mage": {"references": {"abilityList": ["Bolt", "Nova"]}}, "Golem": {"components": {"unitValue": {"goldCost": 50}}},
            "Imp": {"components": {"unitValue": {"goldCost": 20}}}},
  "validators": {"NoWave": {"waveStarted": {}}, "NotNoWave": {"negate": true, "waveStarted": {}}},
  "effects": {"Zap": {"damage": {"damageAmount": 1}}, "Grow": {"morph": {"targetUnit": "Golem"}}},
  "abilities": {
    "Bolt": {"effect": "Zap", "stats": {"period": 1, "maxCharge": 1}},
    "Triple": {"effect": "Zap", "stats": {"period": 1, "maxCharge": 3}},
    "Costly": {"effect": "Zap", "stats": {"period": 1, "maxCharge": 1}, "cost": {"health": 10, "mana": 20, "gold": 30}, "addToUnitCost": true},
    "Morph": {"effect": "Grow", "useUnitCostDifference": true, "stats": {"period": 1, "maxCharge": 1}},
    "Low": {"effect": "Zap", "family": "Spell", "priority": 1, "stats": {"prepTime": 1, "period": 1, "maxCharge": 1}},
    "High": {"effect": "Zap", "family": "Spell", "priority": 2, "stats": {"prepTime": 1, "period": 1, "maxCharge": 1}},
    "Plain1": {"effect": "Zap", "stats": {"prepTime": 1, "period": 1, "maxCharge": 1}},
    "Plain2": {"effect": "Zap", "stats": {"prepTime": 1, "period": 1, "maxCharge": 1}},
    "Near": {"effect": "Zap", "abilityType": "TARGET", "stats": {"range": 5, "period": 1, "maxCharge": 1}},
    "Clamp": {"effect": "Zap", "abilityType": "TARGET", "targetRangeMode": "CLAMP", "stats": {"range": 5, "period": 1, "maxCharge": 1}},
    "Reach": {"effect": "Zap", "abilityType": "TARGET", "targetRangeMode": "MAX_RANGE", "stats": {"range": 5, "period": 1, "maxCharge": 1}},
    "Nova": {"effect": "Zap", "abilityTags": ["aoe"], "family": "Other", "stats": {"prepTime": 1, "period": 10, "maxCharge": 2}},
    "Auto": {"effect": "Zap", "castType": "AUTO", "stats": {"period": 1, "maxCharge": 1}},
    "Ward": {"effect": "Zap", "hide": true, "disabled": true, "stats": {"period": 4, "maxCharge": 2}},
    "Lazy": {"effect": "Zap", "chargeIgnoreCooldown": true, "stats": {"period": 1, "maxCharge": 1}},
    "Never": {"effect": "Zap", "stats": {"period": 1, "maxCharge": 0}},
    "Aimed": {"effect": "Zap", "stats": {"prepTime": 0.125, "finishTime": 0.125, "period": 1, "maxCharge": 2}},
    "Picky": {"effect": "Zap", "castType": "AUTO", "Validators": ["NoWave"], "stats": {"period": 1, "maxCharge": 1}},
    "Eager": {"effect": "Zap", "Validators": ["NotNoWave"], "stats": {"period": 1, "maxCharge": 1}}
  }
})";

// The simulation fixture with a level's catalogs, two players and the ability system connected to
// them. The services and action handlers write to Events and Executed, so tests can check both
// what happened and in which order.
struct AbilityWorld : Testing::SimulationFixture {
  Testing::JsonCatalogs Catalogs{kLevel};
  Data::PlayerData Players;
  AbilitySystem& Abilities = *World->GetExistingSimulationSystem<AbilitySystem>();
  std::vector<Action> Executed;
  std::vector<std::string> Events;
  int Tick = 0;

  // The world keeps a pointer to this object from Attach until Detach, so it must live as long as
  // the world can evaluate validators.
  EvaluationServices Evaluation;

  AbilityWorld() {
    // Validators read the level's catalog through the world's evaluation services.
    Evaluation.Validators = &Catalogs.validators;
    EvaluationServices::Attach(Manager, &Evaluation);
    Players.Add(1, 1, 100);
    Players.Add(2, 2, 100);
    // The last argument makes player 1 the local player, the one whose refused manual casts
    // produce notifications.
    Abilities.SetLevel(Catalogs.set, &Players, 1);
    // The action queue's cast execution: pay, then end the cast point.
    Actions.SetHandler(ActionType::ExecuteAbility, [this](ActionSystem&, const Action& a) {
      // Payment comes first because its result is the signal: true completes the cast and uses a
      // charge, false turns it into a cancel. Without a signal the ability would remain in
      // Casting.
      const bool paid = Abilities.TryConsumeAbilityCost(a.AbilityId, a.Entity, a.IgnoreAbilityCost);
      Abilities.SignalAbility(a.Entity, a.AbilityId, paid);
      Executed.push_back(a);
    });
    Actions.SetHandler(ActionType::OnStartAbility, [this](ActionSystem&, const Action& a) { Events.push_back("start " + Name(a.AbilityId)); });
    Actions.SetHandler(ActionType::OnGoldChanged, [this](ActionSystem&, const Action& a) {
      Events.push_back("gold " + std::to_string(a.Amount.AsInt()));
    });
    Actions.SetAbilityNameResolver([this](std::int32_t id) { return Name(id); });
    Actions.SetScriptingSystem(&Scripts);
    AbilityServices services;
    services.UnitAbilityStartEvent = [this](Entity, std::int32_t id, const Components::UnitComponent&, const Target&, FVector, FP) {
      Events.push_back("actor start " + Name(id));
    };
    services.CancelWeaponAttack = [this](Entity, bool, bool) { Events.push_back("cancel weapons"); };
    services.ShowNotification = [this](const std::string& text) { Events.push_back("notify " + text); };
    // The wrapper marks text that went through translation, so the expected events tell a
    // translated key from plain text.
    services.Translate = [](const std::string& key) { return "T(" + key + ")"; };
    Abilities.SetServices(services);
    // One update runs before any caster exists, and the script calls it leaves behind are dropped,
    // so tests compare only their own. This step is not counted in Tick.
    Step();
    Scripts.Calls.clear();
  }

  // The members of this class are destroyed before the world in the base class, so the world has
  // to let go of Evaluation here or it would be left with a dangling pointer.
  ~AbilityWorld() { EvaluationServices::Detach(Manager); }

  std::string Name(std::int32_t id) const { return Catalogs.abilities.GetAbilityName(id); }
  std::int32_t Id(const std::string& name) const { return Catalogs.abilities.GetAbilityId(name); }

  // Makes a living unit with full health and mana of 100 and the named abilities in the given
  // order. The names must exist in the level, since the lookup result is dereferenced unchecked.
  Entity Caster(std::vector<std::string> abilities, std::int32_t player = 1, FVector position = FVector::zero()) {
    const Entity e = MakeUnit(0, player, position);
    UnitStatsComponent stats;
    stats.EntityState = Components::EntityState::Normal;
    Manager.SetComponentData(e, stats);
    UnitHealthComponent health;
    health.MaxHealth = FP(100);
    health.SetCurHealth(FP(100));
    Manager.SetComponentData(e, health);
    UnitManaComponent mana;
    mana.MaxMana = FP(100);
    mana.SetCurMana(FP(100));
    Manager.SetComponentData(e, mana);
    // Ability, movement and weapon components are added because the ability system reads the first
    // and reports its blocking through the other two.
    Manager.AddComponentData(e, AbilityComponent{});
    Manager.AddComponentData(e, MovementComponent{});
    Manager.AddComponentData(e, WeaponComponent{});
    auto buffer = Manager.AddBuffer<AbilityBufferElement>(e);
    for (const auto& name : abilities) buffer.Add(AbilityRules::MakeElement(*Catalogs.abilities.GetAbility(name)));
    // MakeUnit cleared the cached view when it created the entity, but the unit has gained
    // components and abilities since then, so the cache is cleared once more.
    WorldView::InvalidateCache();
    return e;
  }
  // Returns a copy, so a test has to ask again after each tick or change to see the new state.
  AbilityBufferElement Element(Entity e, const std::string& name) {
    AbilityBufferElement element;
    EXPECT_TRUE(Abilities.GetAbilityById(e, Id(name), element)) << name;
    return element;
  }
  CheckAbilityResult Start(Entity caster, const std::string& name, Target target) {
    // The two flags mean that the cost is not waived and that this is a manual cast, which may
    // notify the local player. The target is taken by value, so a location moved by the range
    // rules is not seen by the caller.
    return Abilities.TryStartAbility(Id(name), caster, target, false, true);
  }
  CheckAbilityResult Start(Entity caster, const std::string& name) { return Start(caster, name, Target::FromEntity(caster)); }
  void Tick1() {
    ++Tick;
    Step();
  }
};

TEST(AbilityCast, SingleChargeCastsThenCoolsDownAndIsCastableOneTickAfterReady) {
  AbilityWorld w;
  const Entity mage = w.Caster({"Bolt"});
  ASSERT_EQ(w.Start(mage, "Bolt"), CheckAbilityResult::Success);
  // Bolt has no preparation time, so the start takes it straight to Casting and the next tick
  // carries the cast out.
  EXPECT_EQ(w.Element(mage, "Bolt").Stage, AbilityStage::Casting);
  struct Row {
    AbilityStage Stage;
    std::int32_t Charge;
    bool Ready;
  };
  std::vector<Row> rows;
  // Row t - 1 holds the state after tick t. The cast is paid on tick 1 and the cooldown of 1 s
  // runs over the sixteen updates from tick 2 to tick 17. The charge follows one tick later, so on
  // tick 17 the stage is Ready but the ability cannot be cast yet.
  for (int t = 1; t <= 18; ++t) {
    w.Tick1();
    const auto e = w.Element(mage, "Bolt");
    rows.push_back({e.Stage, e.CurrentCharge, w.Abilities.AbilityIsReady(w.Id("Bolt"), mage)});
  }
  ASSERT_EQ(w.Executed.size(), 1u);  // the cast executed in the first tick's drain
  EXPECT_EQ(rows[0].Stage, AbilityStage::OnFinished);
  EXPECT_EQ(rows[0].Charge, 0);
  EXPECT_EQ(rows[1].Stage, AbilityStage::Cooldown);
  EXPECT_EQ(rows[15].Stage, AbilityStage::Cooldown);  // tick 16
  EXPECT_EQ(rows[16].Stage, AbilityStage::Ready);     // tick 17: the cooldown reached zero
  EXPECT_EQ(rows[16].Charge, 0);
  EXPECT_FALSE(rows[16].Ready);
  EXPECT_EQ(rows[17].Charge, 1);  // tick 18: refilled
  EXPECT_TRUE(rows[17].Ready);
  EXPECT_EQ(w.Start(mage, "Bolt"), CheckAbilityResult::Success);
  // The script events: off when the cooldown began, on when it ended.
  const std::string id = std::to_string(w.Id("Bolt"));
  const std::string unit = std::to_string(mage.Index);
  // Two calls in the whole run: the spent charge turns the ability off and the end of the cooldown
  // turns it on. The refill on tick 18 adds no call.
  EXPECT_EQ(w.Scripts.Calls, (std::vector<std::string>{"OnUnitAbilityOnOff " + unit + " " + id + " Bolt 0",
                                                       "OnUnitAbilityOnOff " + unit + " " + id + " Bolt 1"}));
}

TEST(AbilityCast, ThreeChargesCastInARowAndRechargeFromTheFirstCast) {
  AbilityWorld w;
  const Entity mage = w.Caster({"Triple"});
  std::vector<int> casts;
  std::vector<int> cooldownTicks;
  for (int t = 0; t < 40; ++t) {
    // Casting as soon as possible shows the rhythm: a cast started at 0 executes on tick 1 and the
    // ability is Ready again on tick 2, while charges remain. The recorded number is the count of
    // ticks before the cast executes.
    if (w.Abilities.AbilityIsReady(w.Id("Triple"), mage)) {
      ASSERT_EQ(w.Start(mage, "Triple"), CheckAbilityResult::Success);
      casts.push_back(w.Tick);
    }
    w.Tick1();
    if (w.Element(mage, "Triple").Stage == AbilityStage::Cooldown) cooldownTicks.push_back(w.Tick);
  }
  // Three casts two ticks apart; the recharge begun by the first cast (tick 1) gives a charge
  // on tick 18, the next one 16 ticks later.
  EXPECT_EQ(casts, (std::vector<int>{0, 2, 4, 18, 34}));
  ASSERT_FALSE(cooldownTicks.empty());
  // The third cast starts at 4, executes on tick 5 and spends the last charge, so tick 6 is the
  // first to show Cooldown. Until then the recharge runs in the background without holding back
  // the next cast.
  EXPECT_EQ(cooldownTicks.front(), 6);  // only after the last charge was spent
}

TEST(AbilityCast, ChargeIgnoreCooldownNeverRefillsAndZeroChargeDefinitionsStayUncastable) {
  AbilityWorld w;
  const Entity mage = w.Caster({"Lazy", "Never"});
  ASSERT_EQ(w.Start(mage, "Lazy"), CheckAbilityResult::Success);
  // Forty ticks are two and a half periods of 1 s, so an ordinary ability would have been refilled
  // by now.
  for (int t = 0; t < 40; ++t) w.Tick1();
  EXPECT_EQ(w.Element(mage, "Lazy").Stage, AbilityStage::Ready);
  EXPECT_EQ(w.Element(mage, "Lazy").CurrentCharge, 0);
  EXPECT_EQ(w.Start(mage, "Lazy"), CheckAbilityResult::AbilityIsBusy);
  // A charge given from outside is the way back for Lazy: its stage has been Ready all along and
  // only the count was missing.
  w.Abilities.SetAbilityCurrentCharge(mage, w.Id("Lazy"), 1, true);
  EXPECT_EQ(w.Start(mage, "Lazy"), CheckAbilityResult::Success);
  EXPECT_EQ(w.Element(mage, "Never").Stage, AbilityStage::NoCharge);
  EXPECT_EQ(w.Start(mage, "Never"), CheckAbilityResult::AbilityIsBusy);
}

TEST(AbilityCast, ZeroOrNegativeChargesNeverAllowACast) {
  AbilityWorld w;
  const Entity mage = w.Caster({"Bolt"});
  // The last value is the smallest 32-bit integer, written as a difference because 2147483648
  // alone does not fit an int. It would show a check that subtracts from the count and wraps round
  // to a positive number.
  for (const std::int32_t charge : {0, -1, -2147483647 - 1}) {
    // With false as the last argument the count is stored as given, even below zero, which the
    // next check confirms.
    w.Abilities.SetAbilityCurrentCharge(mage, w.Id("Bolt"), charge, false);
    EXPECT_EQ(w.Element(mage, "Bolt").CurrentCharge, charge);
    EXPECT_FALSE(w.Abilities.AbilityIsReady(w.Id("Bolt"), mage)) << charge;
    EXPECT_EQ(w.Start(mage, "Bolt"), CheckAbilityResult::AbilityIsBusy) << charge;
  }
}

TEST(AbilityCast, APreparedCastRunsThroughItsCastPointAndFinishHoldingTheUnit) {
  AbilityWorld w;
  const Entity mage = w.Caster({"Aimed"});
  ASSERT_EQ(w.Start(mage, "Aimed"), CheckAbilityResult::Success);
  std::vector<AbilityStage> stages;
  std::vector<bool> held;
  // An eighth of a second is two ticks, and a timed stage ends on the update after its time has
  // run out. Preparation is seen on ticks 1 and 2 and the cast point on tick 3; finish is seen on
  // ticks 4 to 6 and ends on tick 7. The unit is held through all of these and released with
  // OnFinished.
  for (int t = 1; t <= 8; ++t) {
    w.Tick1();
    stages.push_back(w.Element(mage, "Aimed").Stage);
    held.push_back(static_cast<bool>(w.Manager.GetComponentData<WeaponComponent>(mage).BlockedByAbility));
  }
  using S = AbilityStage;
  EXPECT_EQ(stages, (std::vector<S>{S::PrepTime, S::PrepTime, S::OnCastBegan, S::FinishTime, S::FinishTime, S::FinishTime,
                                    S::OnFinished, S::Ready}));
  EXPECT_EQ(held, (std::vector<bool>{true, true, true, true, true, true, false, false}));
  ASSERT_EQ(w.Executed.size(), 1u);  // executed in the drain of the tick that reached the cast point
  // One of two charges is spent, which is why the last stage is Ready and not Cooldown.
  EXPECT_EQ(w.Element(mage, "Aimed").CurrentCharge, 1);
}

TEST(AbilityCast, ValidatorsDecideAndARefusedAutoAbilityIsRetriedEveryTick) {
  AbilityWorld w;
  const Entity mage = w.Caster({"Picky", "Eager"});
  Target self = Target::FromEntity(mage);
  // No wave has started in this world, so NoWave refuses Picky, and its negated twin lets Eager
  // through.
  EXPECT_EQ(w.Abilities.TryStartAbilityInternal(w.Id("Picky"), mage, self, false), CheckAbilityResult::ValidatorFailed);
  for (int t = 0; t < 3; ++t) {
    w.Tick1();
    // A refusal costs neither the stage nor a charge, so the automatic ability is still Ready and
    // can be tried again on the next tick.
    EXPECT_EQ(w.Element(mage, "Picky").Stage, AbilityStage::Ready);
  }
  EXPECT_TRUE(w.Executed.empty());
  EXPECT_EQ(w.Abilities.TryStartAbilityInternal(w.Id("Eager"), mage, self, false), CheckAbilityResult::Success);
}

// The targeting's preview asks the same validators as the cast, but only the cast opens an effect
// tree: the caster's tree counter (hashed by the checkpoints) must not move while a player aims.
TEST(AbilityCast, APreviewOfTheValidatorsAgreesWithTheCastAndOpensNoEffectTree) {
  AbilityWorld w;
  const Entity mage = w.Caster({"Picky", "Eager"});
  const Target self = Target::FromEntity(mage);
  // Reads the counter from the component on each call; a value kept from before would hide the
  // change.
  const auto treeCounter = [&] { return w.Manager.GetComponentData<Components::UnitTagComponent>(mage).LastEffectTreeId; };
  for (const auto& [name, accepted] : {std::pair{"Picky", false}, std::pair{"Eager", true}}) {
    const Data::AbilityInfo& ability = *w.Catalogs.abilities.GetAbility(name);
    const std::int32_t before = treeCounter();
    EXPECT_EQ(w.Abilities.CheckAbilityValidators(mage, self, ability, AbilitySystem::ValidatorCaster::Preview), accepted) << name;
    EXPECT_EQ(treeCounter(), before) << name;
    // Without the last argument the check counts as part of a cast and opens a tree, even when the
    // validators refuse, as the Picky round shows.
    EXPECT_EQ(w.Abilities.CheckAbilityValidators(mage, self, ability), accepted) << name;
    EXPECT_EQ(treeCounter(), before + 1) << name;
  }
}

TEST(AbilityStart, ChecksRefuseInTheirOrder) {
  AbilityWorld w;
  struct Case {
    const char* Name;
    double Health, Mana, Gold;
    bool Dead, Suppressed, MissingTarget;
    CheckAbilityResult Expected;
  };
  const Case cases[] = {
      {"health equal to its cost", 10, 0, 0, false, false, false, CheckAbilityResult::NotEnoughHealth},
      {"mana short after health", 11, 19, 0, false, false, false, CheckAbilityResult::NotEnoughMana},
      {"mana equal to its cost, gold short", 11, 20, 29, false, false, false, CheckAbilityResult::NotEnoughGold},
      {"everything paid exactly", 11, 20, 30, false, false, false, CheckAbilityResult::Success},
      {"dead before cost", 0, 0, 0, true, true, true, CheckAbilityResult::InvalidCaster},
      {"suppressed before target", 0, 0, 0, false, true, true, CheckAbilityResult::AbilitySuppressed},
      {"missing target before cost", 0, 0, 0, false, false, true, CheckAbilityResult::InvalidTarget},
  };
  // Costly takes 10 health, 20 mana and 30 gold. Health must stay above zero, so 10 is refused and
  // 11 passes, while mana and gold may be spent to the last unit. Where several things are wrong
  // at once, the result shows which check comes first: caster, suppression, target, then cost.
  for (const Case& c : cases) {
    // A new caster for each case, because the successful one leaves its ability in the middle of a
    // cast.
    const Entity mage = w.Caster({"Costly"});
    auto health = w.Manager.GetComponentData<UnitHealthComponent>(mage);
    health.SetCurHealth(FP(c.Health));
    w.Manager.SetComponentData(mage, health);
    auto mana = w.Manager.GetComponentData<UnitManaComponent>(mage);
    mana.SetCurMana(FP(c.Mana));
    w.Manager.SetComponentData(mage, mana);
    // Gold belongs to the player and is shared by the casters of all cases, so it has to be set
    // again each time.
    w.Players.GetPlayerInfo(1).SetGold(FP(c.Gold));
    auto stats = w.Manager.GetComponentData<UnitStatsComponent>(mage);
    if (c.Dead) stats.MarkDeath(true);
    if (c.Suppressed) stats.UnitState.SuppressAbility.DynamicCount = 1;
    w.Manager.SetComponentData(mage, stats);
    Target target = Target::FromEntity(mage);
    if (c.MissingTarget) target = Target::FromEntity(Entity{999, 1});
    EXPECT_EQ(w.Abilities.TryStartAbilityInternal(w.Id("Costly"), mage, target, false), c.Expected) << c.Name;
  }
  // A caster without the ability, and an unknown id.
  const Entity plain = w.Caster({"Bolt"});
  // The sink is created only now, so that it holds just the errors of the two calls below, one for
  // each failed lookup.
  Platform::CapturingLogSink log;
  Target self = Target::FromEntity(plain);
  EXPECT_EQ(w.Abilities.TryStartAbilityInternal(w.Id("Costly"), plain, self, false), CheckAbilityResult::AbilityNotFound);
  EXPECT_EQ(w.Abilities.TryStartAbilityInternal(12345, plain, self, false), CheckAbilityResult::AbilityNotFound);
  ASSERT_EQ(log.Messages(Platform::LogLevel::Error).size(), 2u);
  EXPECT_EQ(log.Messages(Platform::LogLevel::Error)[0], "Start Ability Error: Cannot find ability with Id <" + std::to_string(w.Id("Costly")) +
                                                            "> and name <Costly> bound to entity <" + plain.ToString() + ">");
}

TEST(AbilityStart, CostIsPaidAtTheCastPointOnlyWhenEveryPartCanBePaid) {
  AbilityWorld w;
  const Entity mage = w.Caster({"Costly"});
  w.Players.GetPlayerInfo(1).SetGold(FP(30));
  // The start checks the cost but takes nothing, so 30 gold is enough here even though it will be
  // gone when the bill comes.
  ASSERT_EQ(w.Start(mage, "Costly"), CheckAbilityResult::Success);
  // The gold goes elsewhere before the cast point: nothing at all is taken.
  w.Players.GetPlayerInfo(1).SetGold(FP(29));
  // Health and mana would suffice, but the gold is one short. The payment is all or nothing, so
  // neither of them is touched and the failed payment turns the cast into a cancel.
  w.Tick1();
  EXPECT_EQ(w.Manager.GetComponentData<UnitHealthComponent>(mage).CurHealth(), FP(100));
  EXPECT_EQ(w.Manager.GetComponentData<UnitManaComponent>(mage).CurMana(), FP(100));
  EXPECT_EQ(w.Players.GetPlayerInfo(1).Gold(), FP(29));
  EXPECT_EQ(w.Element(mage, "Costly").Stage, AbilityStage::OnCanceled);
  EXPECT_EQ(w.Element(mage, "Costly").CurrentCharge, 1);  // a failed cast spends no charge
  EXPECT_EQ(w.Manager.GetComponentData<UnitValueComponent>(mage).AdditionalCost, FP::Zero);

  w.Tick1();  // back to Ready
  w.Players.GetPlayerInfo(1).SetGold(FP(40));
  // The failed attempt has left its own start events behind; without clearing them the list below
  // would not match.
  w.Events.clear();
  ASSERT_EQ(w.Start(mage, "Costly"), CheckAbilityResult::Success);
  w.Tick1();
  EXPECT_EQ(w.Manager.GetComponentData<UnitHealthComponent>(mage).CurHealth(), FP(90));
  EXPECT_EQ(w.Manager.GetComponentData<UnitManaComponent>(mage).CurMana(), FP(80));
  EXPECT_EQ(w.Players.GetPlayerInfo(1).Gold(), FP(10));
  // The level marks Costly as adding to the unit's cost, so the 30 gold paid is also counted in
  // the value of the unit.
  EXPECT_EQ(w.Manager.GetComponentData<UnitValueComponent>(mage).AdditionalCost, FP(30));
  // The order is part of the check: the start is announced before the payment changes the gold.
  EXPECT_EQ(w.Events, (std::vector<std::string>{"actor start Costly", "start Costly", "gold -30"}));
}

TEST(AbilityStart, AFreeCastSkipsTheCostButStillAddsToTheUnitsValue) {
  AbilityWorld w;
  const Entity mage = w.Caster({"Costly"});
  w.Players.GetPlayerInfo(1).SetGold(FP::Zero);
  Target self = Target::FromEntity(mage);
  // The first flag waives the cost. It travels with the queued action to the handler, which passes
  // it on when the cast is paid; with no gold at all, a cast that had to pay would be cancelled.
  ASSERT_EQ(w.Abilities.TryStartAbility(w.Id("Costly"), mage, self, true, false), CheckAbilityResult::Success);
  w.Tick1();
  EXPECT_EQ(w.Element(mage, "Costly").Stage, AbilityStage::OnFinished);
  EXPECT_EQ(w.Manager.GetComponentData<UnitHealthComponent>(mage).CurHealth(), FP(100));
  EXPECT_EQ(w.Players.GetPlayerInfo(1).Gold(), FP::Zero);
  EXPECT_EQ(w.Manager.GetComponentData<UnitValueComponent>(mage).AdditionalCost, FP(30));
}

TEST(AbilityStart, MorphCostIsTheDifferenceOfTheUnitTypesGoldCosts) {
  AbilityWorld w;
  const Entity imp = w.Caster({"Morph"});
  auto unit = w.Manager.GetComponentData<Components::UnitComponent>(imp);
  // The cost depends on what the caster is now, so the unit needs the Imp type. Changing an Imp
  // worth 20 into a Golem worth 50 costs 30, which makes 29 gold too little and 30 just enough.
  unit.Info.TypeId = w.Catalogs.UnitId("Imp");
  w.Manager.SetComponentData(imp, unit);
  w.Players.GetPlayerInfo(1).SetGold(FP(29));
  EXPECT_EQ(w.Abilities.CheckAbilityCost(w.Id("Morph"), imp), CheckAbilityResult::NotEnoughGold);
  w.Players.GetPlayerInfo(1).SetGold(FP(30));
  ASSERT_EQ(w.Start(imp, "Morph"), CheckAbilityResult::Success);
  w.Tick1();
  EXPECT_EQ(w.Players.GetPlayerInfo(1).Gold(), FP::Zero);
}

TEST(AbilityStart, HigherPriorityPreemptsItsFamilyAndEqualOrLowerPriorityIsBusy) {
  AbilityWorld w;
  // Low in preparation, High started: Low is cancelled at once and High starts.
  const Entity a = w.Caster({"Low", "High", "Nova"});
  // Nova has a preparation of 1 s, so it is still running when the other two start and shows that
  // a different family neither blocks nor is cancelled.
  ASSERT_EQ(w.Start(a, "Nova"), CheckAbilityResult::Success);  // another family is not touched
  ASSERT_EQ(w.Start(a, "Low"), CheckAbilityResult::Success);
  EXPECT_EQ(w.Start(a, "High"), CheckAbilityResult::Success);
  // Low is cancelled within the start itself; no tick has passed since.
  EXPECT_EQ(w.Element(a, "Low").Stage, AbilityStage::OnCanceled);
  EXPECT_EQ(w.Element(a, "High").Stage, AbilityStage::PrepTime);
  EXPECT_EQ(w.Element(a, "Nova").Stage, AbilityStage::PrepTime);
  // The reverse order refuses.
  const Entity b = w.Caster({"Low", "High"});
  ASSERT_EQ(w.Start(b, "High"), CheckAbilityResult::Success);
  EXPECT_EQ(w.Start(b, "Low"), CheckAbilityResult::AbilityIsBusy);
  EXPECT_EQ(w.Element(b, "High").Stage, AbilityStage::PrepTime);
  // Abilities without a family block each other like one family.
  const Entity c = w.Caster({"Plain1", "Plain2"});
  // Neither of the two has a family or a priority. They count as one family with equal rank, and
  // equal rank does not pre-empt.
  ASSERT_EQ(w.Start(c, "Plain1"), CheckAbilityResult::Success);
  EXPECT_EQ(w.Start(c, "Plain2"), CheckAbilityResult::AbilityIsBusy);
  // Feedback for the local player's manual cast.
  EXPECT_EQ(w.Events.back(), "notify T(ui/ingame/spell_is_not_ready)");
}

TEST(AbilityStart, RangeModesTestAndMoveLocationTargets) {
  AbilityWorld w;
  const Entity mage = w.Caster({"Near", "Clamp", "Reach"});
  struct Case {
    const char* Ability;
    FVector At;
    bool Passes;
    FVector MovedTo;
  };
  const FP five(5);
  const Case cases[] = {
      {"Near", FVector(FP(3), FP::Zero, FP(4)), true, FVector(FP(3), FP::Zero, FP(4))},
      {"Near", FVector(FP(6), FP::Zero, FP::Zero), false, FVector(FP(6), FP::Zero, FP::Zero)},
      {"Clamp", FVector(FP(10), FP::Zero, FP::Zero), true, FVector(five, FP::Zero, FP::Zero)},
      {"Clamp", FVector(FP(2), FP::Zero, FP::Zero), true, FVector(FP(2), FP::Zero, FP::Zero)},
      {"Reach", FVector(FP(2), FP::Zero, FP::Zero), true, FVector(five, FP::Zero, FP::Zero)},
      {"Reach", FVector(FP::Zero, FP::Zero, FP(-20)), true, FVector(FP::Zero, FP::Zero, -five)},
      // A point on the caster has no direction: it stays where it is.
      {"Reach", FVector::zero(), true, FVector::zero()},
  };
  // The range is 5. The point (3, 0, 4) lies exactly 5 away and still passes, so the limit is
  // inclusive. Near refuses a farther point and leaves it alone, Clamp pulls it back to 5, and
  // Reach puts any point at 5 in its direction, nearer ones included.
  for (const Case& c : cases) {
    Target target = Target::FromLocation(c.At);
    AbilityBufferElement element = w.Element(mage, c.Ability);
    // The check writes the moved location back into the target it is given, so the target is made
    // anew for each case.
    EXPECT_EQ(w.Abilities.CheckRangeMode(element, mage, target), c.Passes) << c.Ability;
    // Scaling a direction to a length of 5 can round in the last digits, so the points are
    // compared by distance and not for equality.
    EXPECT_LT(FVector::Distance(target.Location, c.MovedTo), FP::EN6) << c.Ability;
  }
  // The start sees the moved target.
  Target far = Target::FromLocation(FVector(FP(10), FP::Zero, FP::Zero));
  // Called directly and not through Start, because Start works on a copy and the test wants to see
  // the moved location.
  EXPECT_EQ(w.Abilities.TryStartAbility(w.Id("Clamp"), mage, far, false, false), CheckAbilityResult::Success);
  EXPECT_LT(FVector::Distance(far.Location, FVector(five, FP::Zero, FP::Zero)), FP::EN6);
  // Clamp has just been started on the same unit, yet the answer is OutOfRange and not
  // AbilityIsBusy.
  EXPECT_EQ(w.Start(mage, "Near", Target::FromLocation(FVector(FP(9), FP::Zero, FP::Zero))), CheckAbilityResult::OutOfRange);
}

TEST(AbilityStart, FeedbackOnlyForTheLocalPlayersManualCasts) {
  AbilityWorld w;
  const Entity mine = w.Caster({"Costly", "Auto"});
  const Entity theirs = w.Caster({"Costly"}, 2);
  w.Players.GetPlayerInfo(1).SetGold(FP::Zero);
  // Both players are out of gold, so both casts fail for the same reason and only the owner
  // decides whether a message appears.
  w.Players.GetPlayerInfo(2).SetGold(FP::Zero);
  w.Events.clear();
  EXPECT_EQ(w.Start(mine, "Costly"), CheckAbilityResult::NotEnoughGold);
  EXPECT_EQ(w.Start(theirs, "Costly"), CheckAbilityResult::NotEnoughGold);
  auto health = w.Manager.GetComponentData<UnitHealthComponent>(mine);
  // Five health is below the cost of 10, and health is checked before gold, so the reason for the
  // refusal changes.
  health.SetCurHealth(FP(5));
  w.Manager.SetComponentData(mine, health);
  EXPECT_EQ(w.Start(mine, "Costly"), CheckAbilityResult::NotEnoughHealth);
  Target self = Target::FromEntity(mine);
  EXPECT_EQ(w.Abilities.TryStartAbility(w.Id("Costly"), mine, self, false, false), CheckAbilityResult::NotEnoughHealth);
  // Four refusals, two messages: the other player's cast and the one started with the manual flag
  // off stay silent. Missing gold uses a translated key and missing health a plain text.
  EXPECT_EQ(w.Events, (std::vector<std::string>{"notify T(ui/ingame/need_gear)", "notify not enough cost"}));
}

TEST(AbilityStart, ByTagPicksTheFirstTaggedAbilityAndPreparationHoldsTheUnit) {
  AbilityWorld w;
  const Entity mage = w.Caster({"Bolt", "Nova"});
  Target self = Target::FromEntity(mage);
  EXPECT_EQ(w.Abilities.TryStartAbilityByTag("none", mage, self, false), CheckAbilityResult::AbilityNotFound);
  w.Events.clear();
  // Bolt comes first in the list but has no tag, so the search passes over it to Nova.
  ASSERT_EQ(w.Abilities.TryStartAbilityByTag("aoe", mage, self, false), CheckAbilityResult::Success);
  // Entering preparation also breaks off a weapon attack in progress, before any tick has run.
  EXPECT_EQ(w.Events, (std::vector<std::string>{"actor start Nova", "cancel weapons"}));
  w.Tick1();
  EXPECT_TRUE(w.Manager.GetComponentData<WeaponComponent>(mage).BlockedByAbility);
  EXPECT_TRUE(w.Manager.GetComponentData<MovementComponent>(mage).Blocked);
  EXPECT_TRUE(AbilitySystem::IsManualAbilityCasting(w.Manager, mage, false));
  // A cancel during preparation ends it on the next update and frees the unit the tick after.
  w.Abilities.CancelAbilities(mage, false);
  // The cancel request waits for the update: this tick makes it OnCanceled and the next one
  // returns to Ready and lifts both blocks.
  w.Tick1();
  EXPECT_EQ(w.Element(mage, "Nova").Stage, AbilityStage::OnCanceled);
  w.Tick1();
  EXPECT_EQ(w.Element(mage, "Nova").Stage, AbilityStage::Ready);
  EXPECT_FALSE(w.Manager.GetComponentData<WeaponComponent>(mage).BlockedByAbility);
  EXPECT_FALSE(w.Manager.GetComponentData<MovementComponent>(mage).Blocked);
}

TEST(AbilityQueues, ACastPointWhoseTargetDiedCancelsWithoutPaying) {
  AbilityWorld w;
  const Entity mage = w.Caster({"Nova"});
  const Entity victim = w.Caster({});
  ASSERT_EQ(w.Start(mage, "Nova", Target::FromEntity(victim)), CheckAbilityResult::Success);
  // One second of preparation runs out after 16 ticks, and the 17th update reaches the cast point.
  for (int t = 0; t < 17; ++t) w.Tick1();
  ASSERT_EQ(w.Element(mage, "Nova").Stage, AbilityStage::OnCastBegan);
  w.Manager.DestroyEntity(victim);
  // The entity is destroyed behind the systems' backs, so the cached view must be cleared or the
  // cast could still find the dead target.
  WorldView::InvalidateCache();
  w.Tick1();
  EXPECT_TRUE(w.Executed.empty());
  EXPECT_EQ(w.Element(mage, "Nova").Stage, AbilityStage::OnCanceled);
  // The cast never reached its execution, so nothing was paid and both charges remain.
  EXPECT_EQ(w.Element(mage, "Nova").CurrentCharge, 2);
}

TEST(AbilityQueues, AutoAbilitiesAreTriedEveryTickWhileReady) {
  AbilityWorld w;
  const Entity mage = w.Caster({"Auto"});
  // Nobody starts this ability: the system tries it itself, with the caster as its own target.
  w.Tick1();  // tried and started (no preparation: cast at once)
  w.Tick1();  // executed in this tick's drain
  ASSERT_EQ(w.Executed.size(), 1u);
  EXPECT_EQ(w.Executed[0].Target.Entity, mage);
  // Disabled: never tried.
  const Entity other = w.Caster({"Auto"});
  // ElementAt gives access to the stored element, so this switches off the ability on the unit and
  // not a copy.
  w.Manager.GetBuffer<AbilityBufferElement>(other).ElementAt(0).Enabled = false;
  for (int t = 0; t < 3; ++t) w.Tick1();
  for (const auto& a : w.Executed) EXPECT_NE(a.Entity, other);
}

TEST(AbilityChanges, TypedCooldownAndChargeChangesMatchBySelectorOrAll) {
  AbilityWorld w;
  const Entity mage = w.Caster({"Nova", "Ward", "Bolt"});
  pb::EffectModifyUnit_ModifyAbilityCooldown cooldown;
  cooldown.set_ability_tag("aoe");
  cooldown.set_value_type(pb::PERCENTAGE);
  cooldown.set_amount(0.5);
  // A percentage refers to the period and not to the cooldown still left: half of Nova's 10 s sets
  // 5, and adding half once more gives 10. Adding half of the remaining 5 would give 7.5.
  w.Abilities.ModifyAbilityCooldownByType(mage, cooldown, false, pb::EffectModifyUnit_ModifyType_SET);
  EXPECT_EQ(w.Element(mage, "Nova").Cooldown, FP(5));
  w.Abilities.ModifyAbilityCooldownByType(mage, cooldown, false, pb::EffectModifyUnit_ModifyType_ADD);
  EXPECT_EQ(w.Element(mage, "Nova").Cooldown, FP(10));
  EXPECT_EQ(w.Element(mage, "Bolt").Cooldown, FP::Zero);
  cooldown.set_value_type(pb::VALUE);
  cooldown.set_amount(-1);
  // With true the selector is ignored and each ability of the unit changes: Nova goes from 10 to
  // 9, the two idle ones from 0 to -1. A cooldown may go below zero.
  w.Abilities.ModifyAbilityCooldownByType(mage, cooldown, true, pb::EffectModifyUnit_ModifyType_ADD);
  EXPECT_EQ(w.Element(mage, "Nova").Cooldown, FP(9));
  EXPECT_EQ(w.Element(mage, "Ward").Cooldown, FP(-1));  // hidden and disabled ones too
  pb::EffectModifyUnit_ModifyAbilityCooldown none;  // no selector: nothing matches
  none.set_value_type(pb::VALUE);
  none.set_amount(3);
  w.Abilities.ModifyAbilityCooldownByType(mage, none, false, pb::EffectModifyUnit_ModifyType_SET);
  // Bolt still has the -1 from before. Had the empty request matched, it would be 3.
  EXPECT_EQ(w.Element(mage, "Bolt").Cooldown, FP(-1));

  pb::EffectModifyUnit_ModifyAbilityChargeCount charges;
  charges.set_ability_family("Other");
  charges.set_amount(5);
  w.Abilities.ModifyAbilityChargeCountByType(mage, charges, false, pb::EffectModifyUnit_ModifyType_ADD);
  EXPECT_EQ(w.Element(mage, "Nova").CurrentCharge, 7);  // above the maximum without clamp
  // With clamping the count stays within its range: 7 minus 100 ends at 0, not at -93.
  charges.set_clamp(true);
  charges.set_amount(-100);
  w.Abilities.ModifyAbilityChargeCountByType(mage, charges, false, pb::EffectModifyUnit_ModifyType_ADD);
  EXPECT_EQ(w.Element(mage, "Nova").CurrentCharge, 0);
  charges.set_clamp(false);
  charges.set_amount(2147483647);
  // The first call takes the count from 0 to the largest 32-bit integer and the second would go
  // past it.
  w.Abilities.ModifyAbilityChargeCountByType(mage, charges, false, pb::EffectModifyUnit_ModifyType_ADD);
  w.Abilities.ModifyAbilityChargeCountByType(mage, charges, false, pb::EffectModifyUnit_ModifyType_ADD);
  EXPECT_EQ(w.Element(mage, "Nova").CurrentCharge, 2147483647);  // saturates instead of wrapping
  // The family is cleared so that the name alone selects; Nova must not be changed by what
  // follows.
  charges.clear_ability_family();
  charges.set_ability_name("Bolt");
  charges.set_amount(-3);
  w.Abilities.ModifyAbilityChargeCountByType(mage, charges, false, pb::EffectModifyUnit_ModifyType_SET);
  EXPECT_EQ(w.Element(mage, "Bolt").CurrentCharge, -3);

  // Mode 0 sets the cooldown to a fraction of the period, so one half of 10 s gives 5.
  EXPECT_TRUE(w.Abilities.TryModifyAbilityCooldown(w.Id("Nova"), mage, 0, FP(1) / FP(2)));
  EXPECT_EQ(w.Element(mage, "Nova").Cooldown, FP(5));
  EXPECT_TRUE(w.Abilities.TryModifyAbilityPeriod(w.Id("Nova"), mage, FP(3)));
  EXPECT_EQ(w.Element(mage, "Nova").PeriodBase, FP(3));
  // The unit does not carry Auto, and a change to an ability it lacks reports false.
  EXPECT_FALSE(w.Abilities.TryModifyAbilityCooldown(w.Id("Auto"), mage, 1, FP(1)));
  AbilityBufferElement out;
  // The id is filled beforehand to show that a failed lookup resets the result; otherwise a caller
  // could go on with an old element.
  out.Id = 77;
  EXPECT_FALSE(w.Abilities.GetAbilityById(mage, 0, out));
  EXPECT_EQ(out.Id, 0);
}

TEST(AbilityChanges, UnitTypeListChangesResynchroniseKeepingStateAndOrder) {
  AbilityWorld w;
  const std::int32_t mageType = w.Catalogs.UnitId("Mage");
  const Entity mage = w.Caster({"Bolt", "Nova"});
  auto unit = w.Manager.GetComponentData<Components::UnitComponent>(mage);
  // A change to a type's list reaches the units of that type, so the caster has to be a Mage. Its
  // abilities are the same as the type's list, in the same order.
  unit.Info.TypeId = mageType;
  w.Manager.SetComponentData(mage, unit);
  auto ability = w.Manager.GetComponentData<AbilityComponent>(mage);
  // Takes over the current revision, so that the unit counts as up to date and the edit below is
  // what makes it stale.
  ability.UnitDataRevision = w.Catalogs.units.Get(mageType)->Revision;
  w.Manager.SetComponentData(mage, ability);
  // Nova is put into preparation so that there is a state which a rebuilt list could lose.
  ASSERT_EQ(w.Start(mage, "Nova"), CheckAbilityResult::Success);

  // The queued edit takes effect during the next tick, while RemoveUnitAbility further down
  // changes the unit's list before it returns.
  w.Abilities.EnqueueAddUnitAbility(mageType, w.Id("Auto"));
  w.Tick1();
  auto buffer = w.Manager.GetBuffer<AbilityBufferElement>(mage, true);
  ASSERT_EQ(buffer.Length(), 3);
  EXPECT_EQ(buffer[0].Id, w.Id("Bolt"));
  EXPECT_EQ(buffer[1].Id, w.Id("Nova"));
  EXPECT_EQ(buffer[1].Stage, AbilityStage::PrepTime);  // kept with its state
  EXPECT_EQ(buffer[2].Id, w.Id("Auto"));

  w.Scripts.Calls.clear();
  w.Abilities.RemoveUnitAbility(mageType, w.Id("Nova"));
  // The buffer is fetched again after the change, so the checks do not read through a handle from
  // before the removal.
  buffer = w.Manager.GetBuffer<AbilityBufferElement>(mage, true);
  ASSERT_EQ(buffer.Length(), 2);
  EXPECT_EQ(buffer[0].Id, w.Id("Bolt"));
  EXPECT_EQ(buffer[1].Id, w.Id("Auto"));
  w.Tick1();
  // The removed cast went off.
  const std::string off = "OnUnitAbilityOnOff " + std::to_string(mage.Index) + " " + std::to_string(w.Id("Nova")) + " Nova 0";
  // The call is searched for and not compared with the whole list, since Auto now casts by itself
  // and may add calls of its own.
  EXPECT_NE(std::find(w.Scripts.Calls.begin(), w.Scripts.Calls.end(), off), w.Scripts.Calls.end());
}

TEST(AbilitySignal, ASignalWithoutACastIsLoggedAndChangesNothing) {
  AbilityWorld w;
  const Entity mage = w.Caster({"Bolt"});
  Platform::CapturingLogSink log;
  // Bolt is Ready and no cast is waiting for an answer. Accepting the signal would spend a charge
  // for a cast that never took place.
  w.Abilities.SignalAbility(mage, w.Id("Bolt"), true);
  EXPECT_EQ(w.Element(mage, "Bolt").CurrentCharge, 1);
  ASSERT_EQ(log.Messages(Platform::LogLevel::Error).size(), 1u);
  // The unit does carry Bolt; the message stands for any ability that is not found in a stage
  // waiting for a signal.
  EXPECT_EQ(log.Messages(Platform::LogLevel::Error)[0], "Signal Ability Error: Entity <" + mage.ToString() + "> does not have ability with Id <" +
                                                            std::to_string(w.Id("Bolt")) + ">, and name <Bolt>");
}

}  // namespace
}  // namespace VORN::Engine::Simulation
