// Passive behaviours: applying, stacking and refreshing, removal, enabling and disabling, the
// unit modification, stat recomputation from the buffer, and the per-tick system (expiry,
// periods, validators, death) with its actions running in the same tick's drain.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "Engine/Simulation/Behaviors/PassiveBehaviorCombat.h"
#include "Engine/Simulation/Behaviors/PassiveBehaviorLifecycle.h"
#include "Engine/Simulation/Behaviors/PassiveBehaviorSystem.h"
#include "Engine/Simulation/Behaviors/PassiveBehaviors.h"
#include "Engine/Simulation/Tags/TagSystem.h"
#include "tests/Engine/Simulation/EffectTesting.h"

namespace VORN::Engine::Simulation {
namespace {

using Platform::Ecs::Entity;
using Testing::EffectWorld;

// The level all tests load. Effects deal 0 damage, so running one leaves a line in the event log
// without moving health. The two validators have identical bodies, and their names decide nothing:
// ScriptedEvaluator passes or fails them by id. The behaviours differ in one or two settings each,
// so changing a number here shifts the expected values worked out in the tests below.
constexpr const char* kLevel = R"({
  "units": {
    "Knight": {"components": {"health": {"maxHealth": 100, "startHealth": 80}, "mana": {"maxMana": 50}}, "cardName": "Knights"},
    "Priest": {"components": {"health": {"maxHealth": 100}}, "cardName": "Priests"},
    "Paladin": {"components": {"health": {"maxHealth": 100}}, "references": {"behaviorList": ["Might", "Oath"]}}
  },
  "validators": {"Yes": {"waveStarted": {}}, "No": {"waveStarted": {}}},
  "effects": {
    "Start": {"damage": {"damageAmount": 0}},
    "Final": {"damage": {"damageAmount": 0}},
    "Refresh": {"damage": {"damageAmount": 0}},
    "Tick": {"damage": {"damageAmount": 0}},
    "Expire": {"damage": {"damageAmount": 0}},
    "GiveMight": {"applyBehavior": {"behavior": "Might", "stackCount": 2}},
    "GiveTimedLonger": {"applyBehavior": {"behavior": "Timed", "duration": 9, "extendDuration": true}},
    "TakeMight": {"removeBehavior": {"behavior": "Might", "stackCount": 1}},
    "TakeMightFormula": {"removeBehavior": {"behavior": "Might", "stackCountExpressions": [{}]}}
  },
  "behaviors": {
    "Might": {"maxStackCount": 3, "refreshStack": true, "refreshEffect": "Refresh", "startEffect": "Start", "finalEffect": "Final",
              "behaviorTagArray": [{"name": "mighty", "count": 2}],
              "modifiers": {"maxHealthModifier": {"scaled": 10, "additiveFactor": 0.25}}},
    "Double": {"modifiers": {"maxHealthModifier": {"multiplierFactor": 0.5}}},
    "Vigour": {"modifiers": {"maxHealthModifier": {"unscaled": 50}}},
    "Blessed": {"modifiers": {"maxHealthModifier": {"unifiedFactor": 0.3}}},
    "Holy": {"modifiers": {"maxHealthModifier": {"unifiedFactor": 0.5}}},
    "Cursed": {"modifiers": {"maxHealthModifier": {"unifiedFactor": -0.2}}},
    "Wither": {"modifiers": {"maxHealthModifier": {"scaled": -500}, "maxManaModifier": {"scaled": -500}}},
    "Tripled": {"modifiers": {"maxHealthModifier": {"multiplierFactor": 0.1}}},
    "Broken": {"modifiers": {"maxHealthModifier": {"multiplierFactor": -3}}},
    "Root": {"modifiers": {"flags": {"suppressMovement": true}}},
    "Snare": {"modifiers": {"flags": {"suppressMovement": true, "stealth": true}}},
    "Chains": {"disabled": true, "startEffect": "Start", "behaviorTagArray": [{"name": "chained", "count": 1}],
               "modifiers": {"maxHealthModifier": {"unscaled": 50}}},
    "Charm": {"unitModifier": {"ownership": "CASTER_UNIT"}, "behaviorTagArray": [{"name": "charmed", "count": 1}]},
    "Timed": {"duration": 5, "expireEffect": "Expire"},
    "Pulse": {"periodicInterval": 1, "periodicEffect": "Tick", "periodicEffectCount": 3},
    "Layers": {"duration": 1, "stacksRemovedOnExpire": 1},
    "Fragile": {"behaviorValidatorsDisable": ["Yes"], "updateDurationWhileDisabled": true, "duration": 1,
                "expireEffect": "Expire", "modifiers": {"maxHealthModifier": {"unscaled": 50}}},
    "Doomed": {"behaviorValidatorsRemove": ["Yes"], "duration": 0.0625, "expireEffect": "Expire", "finalEffect": "Final"},
    "Picky": {"behaviorValidatorsApply": ["No"]},
    "Lucky": {"duration": 2, "durationRandomAddition": 1},
    "Endless": {"durationRandomAddition": 1},
    "Barrier": {"modifiers": {"maxShieldModifier": {"scaled": 20}}},
    "Ward": {"modifiers": {"weaponDamageTakenModifier": {"multiplierFactor": -0.5}, "abilityDamageTakenModifier": {"unscaled": -3}}},
    "Oath": {"persistThroughMorph": true, "duration": 10, "startEffect": "Start", "finalEffect": "Final",
             "behaviorTagArray": [{"name": "sworn", "count": 1}], "modifiers": {"maxHealthModifier": {"unscaled": 50}}}
  },
  "abilities": {
    "Smite": {"effect": "Start", "criticalEffect": "Final"},
    "Crit": {"effect": "Start", "criticalChance": 1, "criticalEffect": "Final"}
  }
})";

// The script, presentation and effect events, in one log.
struct Recorder final : PassiveBehaviorEvents, EffectEvents {
  // Shared by both event interfaces, so the tests can check the order in which effects and
  // behaviour events interleave, not merely that each one happened.
  std::vector<std::string> Calls;
  // The on and off callbacks receive no name, so they are logged by id. Expected logs therefore
  // build these lines from Id() at run time, while the other lines use names.
  void BehaviorOn(std::int32_t id, Entity, const Components::UnitComponent&) override { Calls.push_back("on " + std::to_string(id)); }
  void BehaviorOff(std::int32_t id, Entity, const Components::UnitComponent&) override { Calls.push_back("off " + std::to_string(id)); }
  void OnUnitBehaviorAdd(Entity, Entity, Entity, FVector, std::int32_t, const std::string& name) override { Calls.push_back("add " + name); }
  void OnUnitBehaviorRemoved(Entity, std::int32_t, const std::string& name) override { Calls.push_back("removed " + name); }
  void OnUnitBehaviorExpire(Entity, std::int32_t, const std::string& name) override { Calls.push_back("expire " + name); }
  void OnUnitBehaviorEnabledDisabled(bool on, Entity, std::int32_t, const std::string& name) override {
    Calls.push_back((on ? "enabled " : "disabled ") + name);
  }
  void OnEffect(const Data::EffectBase& effect, Entity, Entity, Entity, FVector) override { Calls.push_back("effect " + effect.Name); }
  // Empties the log while returning it, so an assertion sees just what happened since the previous
  // call. Tests also call it and drop the result to discard the events of their setup.
  std::vector<std::string> Take() { return std::exchange(Calls, {}); }
};

// Validators pass when listed; formulas sum to `Sum`.
struct ScriptedEvaluator final : EffectEvaluator {
  // Starts empty, so a validator with a non-zero id fails until a test inserts that id.
  std::set<std::int32_t> Passing;
  FP Sum;
  // Id 0 passes without being listed, so an unset validator does not block anything.
  bool Validate(std::int32_t id, const EffectEvaluationContext&) override { return id == 0 || Passing.count(id) > 0; }
  // An empty list gives zero whatever Sum holds, so Sum reaches only effects that carry a formula,
  // such as TakeMightFormula with its single empty expression.
  FP Accumulate(const ExpressionList& expressions, const EffectEvaluationContext&) override { return expressions.empty() ? FP::Zero : Sum; }
};

// Connects the behaviour code to the simulation world of the base class. The base is built first
// from kLevel, then the members in declaration order, and the constructor body runs last, when
// each object whose address it hands out exists.
struct BehaviorWorld : EffectWorld {
  BehaviorWorld() : EffectWorld(kLevel) {
    // The numbers map each name to a distinct value and are not tag counts. The counts come from
    // behaviorTagArray: chained maps to 3 here, yet Chains asks for a count of 1.
    Tags.LoadTagNames(TagDictionary{{"", 0}, {"mighty", 2}, {"chained", 3}, {"charmed", 4}, {"sworn", 5}});
    Behaviors.SetEvents(&Events);
    Behaviors.SetEvaluator(&Evaluator);
    // Connects the queued apply and remove actions to Behaviors. The tests that enqueue an action
    // and then drain rely on it.
    Behaviors.InstallHandlers();
    Effects.SetEvents(&Events);
    System.SetBehaviorCatalog(&Catalogs.behaviors);
    System.SetEvaluator(&Evaluator);
    // Lets unit initialisation reach the behaviours. Without it a Paladin would start without its
    // listed Might and Oath, and a morph through InitializeUnit would carry nothing over.
    Units.SetEvents(&Lifecycle);
  }

  // The default Knight starts with 80 of 100 health, the base of most sums below. The buffer is
  // added only when missing, because unit creation can already have filled one, as it does for the
  // Paladin.
  Entity Carrier(const char* type = "Knight", std::int32_t player = 1) {
    const Entity e = Unit(type, player);
    if (!Manager.HasBuffer<PassiveBehaviorBufferElement>(e)) Manager.AddBuffer<PassiveBehaviorBufferElement>(e);
    return e;
  }
  // The name must exist in kLevel, since the lookup result is dereferenced directly.
  std::int32_t Id(const char* behavior) const { return Catalogs.behaviors.GetBehavior(behavior)->Id; }
  std::int32_t ValidatorId(const char* name) const { return Catalogs.validators.GetValidatorId(name); }
  void Give(const char* behavior, Entity unit, std::int32_t count = 1) { Behaviors.ApplyPassiveBehaviorCount(Id(behavior), unit, count); }
  // A count of 0 removes the whole instance whatever its stacks. The last argument is the morph
  // flag; false gives a normal removal with its final effect and removed event.
  void Take(const char* behavior, Entity unit, std::int32_t count = 0) { Behaviors.RemovePassiveBehavior(Id(behavior), unit, count, false); }
  // Returns a copy, which suits assertions. Changing the result does not touch the unit; a test
  // that wants to alter an element fetches the live buffer and writes back with Set.
  std::vector<PassiveBehaviorBufferElement> Buffer(Entity e) { return Manager.GetBuffer<PassiveBehaviorBufferElement>(e, true).ToVector(); }
  FP MaxHealth(Entity e) { return Health(e).MaxHealth; }
  std::int32_t TagCount(Entity e, const char* tag) { return Tags.GetGlobalTagCount(e, tag); }

  Recorder Events;
  ScriptedEvaluator Evaluator;
  // Tags and System refer to the instances the world already owns, so what the tests configure
  // here is what runs when the world is drained.
  TagSystem& Tags = *World->GetExistingSimulationSystem<TagSystem>();
  PassiveBehaviorSystem& System = *World->GetExistingSimulationSystem<PassiveBehaviorSystem>();
  // Declared after Tags and before Lifecycle, because it takes the address of the first and is
  // itself passed to the second. Members are initialised in this order, so moving these lines
  // would use objects not yet initialised.
  PassiveBehaviors Behaviors{Actions, Effects, Catalogs.set, Random, &Tags};
  PassiveBehaviorLifecycle Lifecycle{Behaviors};
};

// --- Stat recomputation

TEST(PassiveBehaviorModifiers, CombineStacksFactorsAndBoundsOverTheBuffer) {
  struct Case {
    std::vector<std::pair<const char*, int>> behaviors;
    double maxHealth;
  };
  // The sum is (base + scaled) x (1 + additive) x (1 + unified) x multipliers. Holy with Cursed
  // gives 100 x (1 + 0.5 - 0.2) = 130, and three stacks of Holy give the same 150 as one. Wither
  // reaches 100 - 500 = -400 and Broken reaches 0, and both end at the floor of 1.
  const std::vector<Case> cases = {
      {{}, 100},
      // (100 + 2 x 10) x (1 + 2 x 0.25) x 1 x 1.5 = 270.
      {{{"Might", 2}, {"Double", 1}}, 270},
      // Unified factors do not stack: only the strongest bonus and the strongest malus count.
      {{{"Blessed", 1}, {"Holy", 1}}, 150},
      {{{"Holy", 1}, {"Cursed", 1}}, 130},
      {{{"Holy", 3}}, 150},
      // The maximum never drops below 1.
      {{{"Wither", 1}}, 1},
      // A multiplier below -1 counts as -1 and zeroes the product.
      {{{"Broken", 1}}, 1},
  };
  for (const Case& c : cases) {
    // A new world for each case, so behaviours from one row cannot leak into the next.
    BehaviorWorld w;
    const Entity e = w.Carrier();
    for (const auto& [name, count] : c.behaviors) w.Give(name, e, count);
    // Compared with a tolerance because factors such as 0.3 and 0.2 have no exact binary form.
    EXPECT_NEAR(w.MaxHealth(e).AsFloat(), c.maxHealth, 1e-4) << c.behaviors.size() << " behaviours";
  }
}

// Multiplier factors are raised to the stack count, not summed: three stacks of 0.1 give 1.331,
// where a sum would give 1.3 and a maximum of 130.
TEST(PassiveBehaviorModifiers, MultipliersCompoundPerStackAndManaReachesZero) {
  BehaviorWorld w;
  const Entity e = w.Carrier();
  w.Give("Tripled", e, 3);
  EXPECT_NEAR(w.MaxHealth(e).AsFloat(), 133.1f, 1e-3f);  // 100 x 1.1^3
  w.Give("Wither", e);
  // 50 - 500 is negative and ends at 0. Maximum mana has a floor of 0, unlike maximum health,
  // which stops at 1.
  EXPECT_EQ(w.Manager.GetComponentData<Components::UnitManaComponent>(e).MaxMana, FP::Zero);
}

// Raising the maximum by 50 also raises current health by 50, from 80 to 130. Lowering it again
// does not subtract 50; it cuts 130 down to the new maximum of 100. The unit therefore ends 20
// above where it began.
TEST(PassiveBehaviorModifiers, CurrentHealthGainsTheDifferenceAndIsOnlyClampedBack) {
  BehaviorWorld w;
  const Entity e = w.Carrier();
  ASSERT_EQ(w.Health(e).CurHealth(), FP(80));
  w.Give("Vigour", e);
  EXPECT_EQ(w.Health(e).CurHealth(), FP(130));
  EXPECT_EQ(w.MaxHealth(e), FP(150));
  w.Take("Vigour", e);
  EXPECT_EQ(w.Health(e).CurHealth(), FP(100));
  EXPECT_EQ(w.MaxHealth(e), FP(100));
}

TEST(PassiveBehaviorModifiers, FlagsCountInstancesNotStacks) {
  BehaviorWorld w;
  const Entity e = w.Carrier();
  // Five stacks are still one instance, so Root adds 1 to the movement count and Snare adds the
  // other 1.
  w.Give("Root", e, 5);
  w.Give("Snare", e);
  auto state = w.Stats(e).UnitState;
  EXPECT_EQ(state.SuppressMovement.DynamicCount, 2);
  EXPECT_EQ(state.Stealth.DynamicCount, 1);
  w.Take("Root", e);
  // The state was copied, so it has to be read again after the removal. Snare still holds one
  // count, and that is enough to keep the unit from moving.
  state = w.Stats(e).UnitState;
  EXPECT_EQ(state.SuppressMovement.DynamicCount, 1);
  EXPECT_FALSE(w.Stats(e).CanMove());
}

// The modifiers of a disabled instance stay out of the recomputation although the instance remains
// in the buffer. Enabling and disabling must each trigger a recomputation, or the maximum would
// not move between 100 and 150.
TEST(PassiveBehaviorModifiers, DisabledInstancesCountForNothing) {
  BehaviorWorld w;
  const Entity e = w.Carrier();
  w.Give("Chains", e);  // locked: applied disabled
  EXPECT_EQ(w.MaxHealth(e), FP(100));
  w.Behaviors.ApplyEnableDisablePassiveBehavior(w.Id("Chains"), e, true);
  EXPECT_EQ(w.MaxHealth(e), FP(150));
  w.Behaviors.ApplyEnableDisablePassiveBehavior(w.Id("Chains"), e, false);
  EXPECT_EQ(w.MaxHealth(e), FP(100));
}

// --- Applying and stacking

TEST(PassiveBehaviorApply, StackingRespectsTheCapAndRefreshes) {
  BehaviorWorld w;
  const Entity e = w.Carrier();
  // Five requested stacks are cut to the maxStackCount of 3 even on the first application. The
  // tags follow the stacks actually granted: 3 x 2 = 6.
  w.Give("Might", e, 5);
  ASSERT_EQ(w.Buffer(e).size(), 1u);
  EXPECT_EQ(w.Buffer(e)[0].StackCount, 3);
  EXPECT_EQ(w.TagCount(e, "mighty"), 6);
  EXPECT_EQ(w.Events.Take(), (std::vector<std::string>{"on " + std::to_string(w.Id("Might")), "effect Start", "add Might"}));
  // At the cap: nothing grows, but the refresh still resets progress and fires its effect.
  auto buffer = w.Manager.GetBuffer<PassiveBehaviorBufferElement>(e);
  auto element = buffer[0];
  // Progress is set by hand so that the reset is visible; a value already at zero would prove
  // nothing. The element is a copy, so Set is needed to store it.
  element.Progress = FP(2);
  buffer.Set(0, element);
  w.Give("Might", e, 1);
  EXPECT_EQ(w.Buffer(e)[0].StackCount, 3);
  EXPECT_EQ(w.Buffer(e)[0].Progress, FP::Zero);
  // Reapplying to an existing instance raises no on or add event and does not run the start effect
  // again.
  EXPECT_EQ(w.Events.Take(), std::vector<std::string>{"effect Refresh"});
}

// Normally a second application stacks onto the existing instance. When that instance is already
// marked for removal, stacking onto it would lose the new stacks together with it, so a separate
// instance is created.
TEST(PassiveBehaviorApply, SecondInstanceOnlyBesideOneQueuedForRemoval) {
  BehaviorWorld w;
  const Entity e = w.Carrier();
  w.Give("Might", e, 1);
  auto buffer = w.Manager.GetBuffer<PassiveBehaviorBufferElement>(e);
  auto marked = buffer[0];
  // Stands for a removal that is queued but has not run yet: the mark is set while the element is
  // still in the buffer.
  marked.RemoveState = PassiveBehaviorRemoveState::Remove;
  buffer.Set(0, marked);
  w.Give("Might", e, 2);
  ASSERT_EQ(w.Buffer(e).size(), 2u);
  EXPECT_EQ(w.Buffer(e)[1].StackCount, 2);
  // The queued removal takes the oldest (marked) instance; the new one stays in force.
  w.Take("Might", e);
  ASSERT_EQ(w.Buffer(e).size(), 1u);
  EXPECT_EQ(w.Buffer(e)[0].StackCount, 2);
  EXPECT_EQ(w.MaxHealth(e), FP(180));  // (100 + 20) x 1.5
}

// Each refusal leaves the buffer as it was. The dead unit is refused by its stats, and Picky by
// its apply validator, which fails until its id is listed as passing.
TEST(PassiveBehaviorApply, RefusedForDeadUnitsFailedValidatorsAndUnitsWithoutBuffer) {
  BehaviorWorld w;
  const Entity dead = w.Carrier();
  auto stats = w.Stats(dead);
  // MarkDeath works on the local copy of the stats, so the unit counts as dead only once the
  // result is written back.
  w.Manager.SetComponentData(dead, stats.MarkDeath(true));
  w.Give("Might", dead);
  EXPECT_TRUE(w.Buffer(dead).empty());
  const Entity e = w.Carrier();
  w.Give("Picky", e);
  EXPECT_TRUE(w.Buffer(e).empty());
  w.Evaluator.Passing.insert(w.ValidatorId("No"));
  w.Give("Picky", e);
  EXPECT_EQ(w.Buffer(e).size(), 1u);
  // Created through Unit, not Carrier, so no buffer is forced onto it. The check runs only if unit
  // creation added none itself.
  const Entity bare = w.Unit("Knight");
  if (!w.Manager.HasBuffer<PassiveBehaviorBufferElement>(bare)) {
    w.Give("Might", bare);  // a unit without the buffer carries nothing and nothing breaks
    EXPECT_FALSE(w.Manager.HasBuffer<PassiveBehaviorBufferElement>(bare));
  }
}

// Being locked holds back the tags and the modifiers, but not the application itself: the on
// event, the start effect and the add event come in the same order as for an enabled behaviour.
TEST(PassiveBehaviorApply, LockedBehaviourStartsDisabledWithoutTagsButWithEvents) {
  BehaviorWorld w;
  const Entity e = w.Carrier();
  w.Give("Chains", e);
  ASSERT_EQ(w.Buffer(e).size(), 1u);
  EXPECT_FALSE(static_cast<bool>(w.Buffer(e)[0].Enabled));
  EXPECT_EQ(w.TagCount(e, "chained"), 0);
  EXPECT_EQ(w.Events.Take(), (std::vector<std::string>{"on " + std::to_string(w.Id("Chains")), "effect Start", "add Chains"}));
}

// Goes through effects from the level data, so it covers the handlers that turn effect fields into
// a stack count and a duration. Might ends with 2 - 1 = 1 stack.
TEST(PassiveBehaviorApply, EffectKindsResolveCountsAndDurations) {
  BehaviorWorld w;
  const Entity caster = w.Carrier("Priest", 2);
  const Entity e = w.Carrier();
  w.Apply("GiveMight", caster, e);
  ASSERT_EQ(w.Buffer(e).size(), 1u);
  EXPECT_EQ(w.Buffer(e)[0].StackCount, 2);
  // Duration 9 extending the behaviour's own 5 on a new instance.
  w.Apply("GiveTimedLonger", caster, e);
  ASSERT_EQ(w.Buffer(e).size(), 2u);
  EXPECT_EQ(w.Buffer(e)[1].Duration, FP(14));
  w.Apply("TakeMight", caster, e);
  EXPECT_EQ(w.Buffer(e)[0].StackCount, 1);
}

TEST(PassiveBehaviorApply, ActionKindsApplyAtLeastOneStackAndUpdateDurations) {
  BehaviorWorld w;
  const Entity e = w.Carrier();
  // A requested count of 0 is raised to 1, so a queued application still creates an instance.
  w.Actions.EnqueueApplyPassiveBehaviorAction(w.Id("Might"), 0, e);
  // Without extending, the given 3 replaces the behaviour's own duration of 5.
  w.Actions.EnqueueApplyPassiveBehaviorWithDurationAction(w.Id("Timed"), e, 3.0f, false);
  w.Drain();
  ASSERT_EQ(w.Buffer(e).size(), 2u);
  EXPECT_EQ(w.Buffer(e)[0].StackCount, 1);
  EXPECT_EQ(w.Buffer(e)[1].Duration, FP(3));
  // Extending adds to the whole duration, not to the time left.
  w.Actions.EnqueueApplyPassiveBehaviorWithDurationAction(w.Id("Timed"), e, 2.5f, true);
  w.Drain();
  EXPECT_EQ(w.Buffer(e)[1].Duration, FP(5.5));
  EXPECT_EQ(w.Buffer(e)[1].StackCount, 2);
  // With a count of 1, one of the two stacks of Timed goes. The next call has no count and removes
  // Might entirely, which leaves Timed alone in the buffer with one stack.
  w.Actions.EnqueueRemovePassiveBehaviorAction(w.Id("Timed"), 1, e);
  w.Actions.EnqueueRemovePassiveBehaviorAction(w.Id("Might"), e);
  w.Drain();
  ASSERT_EQ(w.Buffer(e).size(), 1u);
  EXPECT_EQ(w.Buffer(e)[0].StackCount, 1);
}

// Lucky lasts 2 plus a random part of at most 1, so between 2 and 3. Endless has no duration, and
// the addition must not give it one, since that would turn a lasting behaviour into one that
// expires. Applying Lucky again keeps the first result and does not roll a new one.
TEST(PassiveBehaviorApply, RandomAdditionOnlyForNewTimedInstances) {
  BehaviorWorld w;
  const Entity e = w.Carrier();
  w.Give("Lucky", e);
  w.Give("Endless", e);
  const FP lucky = w.Buffer(e)[0].Duration;
  EXPECT_GE(lucky, FP(2));
  EXPECT_LE(lucky, FP(3));
  EXPECT_EQ(w.Buffer(e)[1].Duration, FP::Zero);
  w.Give("Lucky", e);
  EXPECT_EQ(w.Buffer(e)[0].Duration, lucky);
}

TEST(PassiveBehaviorApply, MorphKeepsActorEventsButNotScriptEventsOrStartAndFinalEffects) {
  BehaviorWorld w;
  const Entity e = w.Carrier();
  const auto caster = EffectCaster::OtherCaster(e, w.Manager);
  const auto source = EffectSource::UnitEffectSource(e, w.Manager);
  // The last argument marks a morph, as it does in the removal below. The on and off lines stay in
  // the log, while add, removed and the Start and Final effects are missing. Stats and tags are
  // still applied and taken back.
  w.Behaviors.ApplyPassiveBehavior(w.Id("Might"), caster, source, Target::FromEntity(e), 1, std::nullopt, false, false, true);
  const std::string id = std::to_string(w.Id("Might"));
  EXPECT_EQ(w.Events.Take(), std::vector<std::string>{"on " + id});
  EXPECT_EQ(w.MaxHealth(e), FP(137.5));  // (100 + 10) x 1.25
  w.Behaviors.RemovePassiveBehavior(w.Id("Might"), e, 0, true);
  EXPECT_EQ(w.Events.Take(), std::vector<std::string>{"off " + id});
  EXPECT_EQ(w.TagCount(e, "mighty"), 0);
}

// The credit goes to the caster's card name, not to the unit that receives the shield, and is
// entered under both barrier and healing. Two applications give 2 x 20 = 40 maximum shield, but
// only the first 20 are credited.
TEST(PassiveBehaviorApply, ShieldBehaviourCreditsTheCastersCard) {
  BehaviorWorld w;
  const Entity caster = w.Carrier("Priest", 1);
  const Entity e = w.Carrier();
  w.Behaviors.ApplyPassiveBehaviorCount(w.Id("Barrier"), caster, caster, e, 1);
  w.Behaviors.ApplyPassiveBehaviorCount(w.Id("Barrier"), caster, caster, e, 1);  // a refresh credits nothing
  EXPECT_EQ(w.Effects.Statistics().CardDamageBarrier["Priests"], 20.0f);
  EXPECT_EQ(w.Effects.Statistics().CardDamageHealed["Priests"], 20.0f);
  EXPECT_EQ(w.Shield(e).MaxShield, FP(40));
}

// Smite sets no critical chance and Crit sets a chance of 1, so both outcomes are certain whatever
// the random source returns. One effect runs in each case, the critical one replacing the normal
// one.
TEST(PassiveBehaviorAbility, CriticalRollPicksTheEffectAndMarksTheCaster) {
  BehaviorWorld w;
  const Entity e = w.Carrier();
  for (const auto& [ability, critical, effect] :
       {std::tuple{"Smite", false, "effect Start"}, std::tuple{"Crit", true, "effect Final"}}) {
    // Built anew for each ability because the call marks this object as critical; a reused caster
    // would carry the mark from one ability to the next.
    EffectCaster caster = EffectCaster::OtherCaster(e, w.Manager);
    w.Behaviors.ApplyAbilityEffect(*w.Catalogs.abilities.Get(ability), caster, e, Target::FromEntity(e));
    EXPECT_EQ(static_cast<bool>(caster.IsCriticalHit), critical) << ability;
    EXPECT_EQ(w.Events.Take(), std::vector<std::string>{effect}) << ability;
  }
  EXPECT_EQ(w.Behaviors.EntityDebugName(e), "Knight");
  EXPECT_EQ(w.Behaviors.EntityDebugName(Entity()), "(null)");
  EXPECT_EQ(w.Behaviors.EntityDebugName(w.Manager.CreateEntity()), "(not_a_unit)");
}

TEST(PassiveBehaviorMorph, PersistingBehavioursKeepTheirStateAndLiveTags) {
  BehaviorWorld w;
  const Entity e = w.Carrier();
  w.Give("Oath", e, 2);
  w.Give("Might", e, 1);
  auto buffer = w.Manager.GetBuffer<PassiveBehaviorBufferElement>(e);
  auto oath = buffer[0];
  // A value that differs from the starting progress, so that a restore which simply applied Oath
  // afresh would be noticed.
  oath.Progress = FP(4);
  buffer.Set(0, oath);
  w.Events.Take();
  // Must be paired with the restore call below, in this order. The buffer is empty in between, so
  // the stacks and progress of Oath are held elsewhere until they are put back.
  w.Behaviors.RemovePassiveBehaviorsForMorph(e);
  EXPECT_TRUE(w.Buffer(e).empty());
  w.Behaviors.RestorePassiveBehaviorsAfterMorph(e);
  ASSERT_EQ(w.Buffer(e).size(), 1u);
  EXPECT_EQ(w.Buffer(e)[0].BehaviorId, w.Id("Oath"));
  EXPECT_EQ(w.Buffer(e)[0].StackCount, 2);
  EXPECT_EQ(w.Buffer(e)[0].Progress, FP(4));
  // Two stacks of 50 on a base of 100, so the stats are recomputed as part of the restore.
  EXPECT_EQ(w.MaxHealth(e), FP(200));
  // Only the behaviour that does not persist runs its final effect and script event.
  const std::string oathId = std::to_string(w.Id("Oath")), mightId = std::to_string(w.Id("Might"));
  EXPECT_EQ(w.Events.Take(),
            (std::vector<std::string>{"off " + oathId, "off " + mightId, "effect Final", "removed Might", "on " + oathId}));
  // The carried instance's tags are the live bundle: a later removal clears them.
  EXPECT_EQ(w.TagCount(e, "sworn"), 2);
  w.Take("Oath", e);
  EXPECT_EQ(w.TagCount(e, "sworn"), 0);
}

// The Paladin's behaviours come from its behaviorList while the unit is being created, without a
// Give. The unscaled 50 of Oath is added after the factors, so the 1.25 from Might does not
// multiply it.
TEST(PassiveBehaviorMorph, UnitInitialisationAppliesListedBehavioursAndCarriesPersistingOnes) {
  BehaviorWorld w;
  const Entity e = w.Carrier("Paladin");
  ASSERT_EQ(w.Buffer(e).size(), 2u);
  EXPECT_EQ(w.Buffer(e)[0].BehaviorId, w.Id("Might"));
  EXPECT_EQ(w.MaxHealth(e), FP(187.5));  // (100 + 10) x 1.25 + 50
  // A morph into a type listing none keeps only the persisting behaviour.
  auto unit = w.Manager.GetComponentData<Components::UnitComponent>(e);
  // The new type must be stored before InitializeUnit runs, since the behaviour list to apply
  // comes from the unit's type. The true passed there makes it a morph, which is why Oath survives
  // and Might does not.
  unit.Info.TypeId = w.Catalogs.UnitId("Knight");
  w.Manager.SetComponentData(e, unit);
  w.Units.InitializeUnit(e, true);
  ASSERT_EQ(w.Buffer(e).size(), 1u);
  EXPECT_EQ(w.Buffer(e)[0].BehaviorId, w.Id("Oath"));
}

// --- Removal

TEST(PassiveBehaviorRemove, PartialWholeAndNegativeCounts) {
  struct Case {
    int count;
    int stacksLeft;  // -1: the instance is gone
    std::vector<std::string> events;
  };
  // Each row starts from three stacks. A count of 3 or more, or exactly 0, ends the instance and
  // runs the full removal; a smaller positive count lowers the stacks and raises no event.
  const std::vector<Case> cases = {
      {1, 2, {}},
      {2, 1, {}},
      {3, -1, {"off", "effect Final", "removed Might"}},
      {7, -1, {"off", "effect Final", "removed Might"}},
      {0, -1, {"off", "effect Final", "removed Might"}},
      // A negative count removes nothing (it would otherwise add stacks).
      {-2, 3, {}},
  };
  for (const Case& c : cases) {
    BehaviorWorld w;
    const Entity e = w.Carrier();
    w.Give("Might", e, 3);
    w.Events.Take();
    w.Take("Might", e, c.count);
    std::vector<std::string> events = w.Events.Take();
    // Cuts the id off the leading off line, because the table is written without knowing the ids.
    if (!events.empty()) events[0] = events[0].substr(0, 3);
    EXPECT_EQ(events, c.events) << c.count;
    if (c.stacksLeft < 0) {
      EXPECT_TRUE(w.Buffer(e).empty()) << c.count;
      EXPECT_EQ(w.TagCount(e, "mighty"), 0);
      EXPECT_EQ(w.MaxHealth(e), FP(100));
    } else {
      ASSERT_EQ(w.Buffer(e).size(), 1u) << c.count;
      EXPECT_EQ(w.Buffer(e)[0].StackCount, c.stacksLeft) << c.count;
      // Tags belong to the instance as a whole and are cleared when it goes, so the 3 x 2 = 6
      // granted at the start remain even with one stack left.
      EXPECT_EQ(w.TagCount(e, "mighty"), 6) << "a partial removal leaves the tags";
    }
  }
}

// The same rule as the negative row above, but with the count coming from a formula. The
// expression list is not empty, so it evaluates to Sum, and -5 arrives as the stack count.
TEST(PassiveBehaviorRemove, NegativeFormulaCountThroughTheEffectRemovesNothing) {
  BehaviorWorld w;
  const Entity e = w.Carrier();
  w.Give("Might", e, 2);
  w.Evaluator.Sum = FP(-5);
  w.Apply("TakeMightFormula", e, e);
  ASSERT_EQ(w.Buffer(e).size(), 1u);
  EXPECT_EQ(w.Buffer(e)[0].StackCount, 2);
}

// Disabling skips the final effect on removal, unlike the start effect, which runs even for a
// behaviour applied as disabled. The off and removed events are still raised, so listeners are
// told that the instance has gone.
TEST(PassiveBehaviorRemove, DisabledInstanceAppliesNoFinalEffectButRaisesTheEvent) {
  BehaviorWorld w;
  const Entity e = w.Carrier();
  w.Give("Might", e);
  w.Behaviors.ApplyEnableDisablePassiveBehavior(w.Id("Might"), e, false);
  w.Events.Take();
  w.Take("Might", e);
  EXPECT_EQ(w.Events.Take(), (std::vector<std::string>{"off " + std::to_string(w.Id("Might")), "removed Might"}));
}

// --- Enabling, disabling and unit modification

TEST(PassiveBehaviorEnable, ReenablingGivesTheTagsANewBundleThatRemovalClears) {
  BehaviorWorld w;
  const Entity e = w.Carrier();
  w.Give("Might", e, 2);
  // Remembered to show that the tags get a new instance id when they are applied again. Disabling
  // clears the old bundle, and the later removal has to use the id now stored in the element; with
  // the old one, 2 x 2 = 4 tags would stay on the unit.
  const std::int32_t first = w.Buffer(e)[0].AppliedTagInstanceId;
  w.Behaviors.ApplyEnableDisablePassiveBehavior(w.Id("Might"), e, false);
  EXPECT_EQ(w.TagCount(e, "mighty"), 0);
  EXPECT_EQ(w.MaxHealth(e), FP(100));
  w.Behaviors.ApplyEnableDisablePassiveBehavior(w.Id("Might"), e, true);
  EXPECT_NE(w.Buffer(e)[0].AppliedTagInstanceId, first);
  EXPECT_EQ(w.TagCount(e, "mighty"), 4);
  w.Take("Might", e);
  EXPECT_EQ(w.TagCount(e, "mighty"), 0);
}

// Walks through apply, disable, enable and remove, because each change of state has to apply or
// undo the ownership. The original player and team must survive a full cycle, so that the final
// removal still gives back player 1 and team 1.
TEST(PassiveBehaviorUnitModification, OwnershipFollowsTheCasterWhileEnabledAndIsUndone) {
  struct Case {
    std::int32_t casterTeam;
    std::int32_t teamWhileCharmed;
  };
  // A caster of team 0 carries no team: the unit's team is neither changed nor restored.
  for (const Case c : {Case{2, 2}, Case{0, 1}}) {
    BehaviorWorld w;
    const Entity caster = w.Carrier("Priest", 2);
    auto casterUnit = w.Manager.GetComponentData<Components::UnitComponent>(caster);
    // Written over after creation so that the team differs from case to case while the caster's
    // player stays 2.
    casterUnit.TeamId = c.casterTeam;
    w.Manager.SetComponentData(caster, casterUnit);
    const Entity e = w.Carrier("Knight", 1);
    w.Behaviors.ApplyPassiveBehaviorCount(w.Id("Charm"), caster, caster, e, 1);
    auto unit = w.Manager.GetComponentData<Components::UnitComponent>(e);
    EXPECT_EQ(unit.PlayerId, 2);
    EXPECT_EQ(unit.TeamId, c.teamWhileCharmed);
    w.Behaviors.ApplyEnableDisablePassiveBehavior(w.Id("Charm"), e, false);
    unit = w.Manager.GetComponentData<Components::UnitComponent>(e);
    EXPECT_EQ(unit.PlayerId, 1);
    EXPECT_EQ(unit.TeamId, 1);
    w.Behaviors.ApplyEnableDisablePassiveBehavior(w.Id("Charm"), e, true);
    EXPECT_EQ(w.Manager.GetComponentData<Components::UnitComponent>(e).PlayerId, 2);
    w.Take("Charm", e);
    unit = w.Manager.GetComponentData<Components::UnitComponent>(e);
    EXPECT_EQ(unit.PlayerId, 1);
    EXPECT_EQ(unit.TeamId, 1);
  }
}

TEST(PassiveBehaviorUnitModification, DisengageFreesBothSides) {
  BehaviorWorld w;
  const Entity a = w.Carrier();
  const Entity b = w.Carrier();
  for (const Entity e : {a, b}) {
    if (!w.Manager.HasComponent<TdBehaviorComponent>(e)) w.Manager.AddComponentData(e, TdBehaviorComponent{});
  }
  // A local component that is not stored on a unit. ApplyDisEngage changes it in place and reaches
  // the partner through TargetEntity, so the partner is the one checked through the manager.
  TdBehaviorComponent mine;
  mine.TargetEntity = b;
  mine.EngageStatus = EngageStatus::Engaged;
  TdBehaviorComponent theirs;
  // The partner is engaged with a third unit, not with the caller's. It is freed all the same, so
  // the call does not depend on the two targeting each other.
  theirs.TargetEntity = w.Carrier();
  theirs.EngageStatus = EngageStatus::Engaged;
  w.Manager.SetComponentData(b, theirs);
  w.Behaviors.ApplyDisEngage(mine);
  EXPECT_TRUE(mine.TargetEntity.IsNull());
  EXPECT_EQ(mine.EngageStatus, EngageStatus::DisEngaged);
  const auto other = w.Manager.GetComponentData<TdBehaviorComponent>(b);
  EXPECT_TRUE(other.TargetEntity.IsNull());
  EXPECT_EQ(other.EngageStatus, EngageStatus::DisEngaged);
}

// --- Damage path

TEST(PassiveBehaviorCombatAccess, ReadsTheBufferAndIgnoresStaleIndices) {
  BehaviorWorld w;
  PassiveBehaviorCombat combat(w.Manager, w.Catalogs.set);
  const Entity e = w.Carrier();
  w.Give("Might", e, 2);
  ASSERT_EQ(combat.PassiveBehaviorCount(e), 1);
  EXPECT_EQ(combat.PassiveBehavior(e, 0).StackCount, 2);
  combat.SetRemainingCooldown(e, 0, FP(3));
  // Index 5 is past the end of the one-element buffer: the write is dropped and the cooldown of
  // element 0 stays as it was. The read at index 9 below likewise returns an element with
  // behaviour id 0.
  combat.SetRemainingCooldown(e, 5, FP(3));
  EXPECT_EQ(w.Buffer(e)[0].DamageResponseStatus.RemainingCooldown, FP(3));
  EXPECT_EQ(combat.PassiveBehavior(e, 9).BehaviorId, 0);
  // Might defines no damage response, so callers have to expect a null pointer even for a valid
  // behaviour id.
  EXPECT_EQ(combat.DamageResponse(w.Id("Might")), nullptr);
  EXPECT_EQ(combat.PassiveBehaviorCount(Entity()), 0);
  // The damage-taken modifiers that recomputation keeps follow the unit's behaviours.
  w.Give("Ward", e);
  // The weapon modifier halves, 10 x (1 - 0.5) = 5, and the ability modifier subtracts, 10 - 3 =
  // 7. The accessor was created before Ward was given, so it reads current values and keeps no
  // copy from its construction.
  EXPECT_EQ(combat.WeaponDamageTakenModifier(e).Apply(FP(10)), FP(5));
  EXPECT_EQ(combat.AbilityDamageTakenModifier(e).Apply(FP(10)), FP(7));
  w.Take("Ward", e);
  EXPECT_EQ(combat.WeaponDamageTakenModifier(e).Apply(FP(10)), FP(10));
  EXPECT_EQ(combat.AbilityDamageTakenModifier(e).Apply(FP(10)), FP(10));
}

// --- Per-tick system

TEST(PassiveBehaviorSystemTick, ExpiresOnTheEightiethTickAtSixteenTicksPerSecond) {
  BehaviorWorld w;
  const Entity e = w.Carrier();
  w.Give("Timed", e);
  w.Events.Take();
  // Each drain is one tick of 1/16 second. After 79 ticks the progress is 4.9375, still short of
  // 5; the next tick reaches it exactly, and that is enough to expire.
  for (int tick = 1; tick <= 79; ++tick) w.Drain();
  EXPECT_EQ(w.Buffer(e).size(), 1u);
  EXPECT_EQ(w.Events.Take(), std::vector<std::string>{});
  w.Drain();
  EXPECT_TRUE(w.Buffer(e).empty());
  // The expire effect and event come before the instance is taken out, so they precede the off and
  // removed lines of the ordinary removal.
  EXPECT_EQ(w.Events.Take(),
            (std::vector<std::string>{"effect Expire", "expire Timed", "off " + std::to_string(w.Id("Timed")), "removed Timed"}));
}

// Calls Pass directly with a step of 0.75, which does not divide the period of 1, so each surplus
// has to be carried. Dropping it would make the periods drift. The collected effects are not run
// here.
TEST(PassiveBehaviorSystemTick, PeriodsCarryTheSurplusAndRunOut) {
  BehaviorWorld w;
  const Entity e = w.Carrier();
  w.Give("Pulse", e);
  w.Events.Take();
  std::vector<PassiveBehaviorSystem::Action> actions;
  std::vector<PassiveBehaviorSystem::Effect> effects;
  std::vector<FP> progress;
  for (int tick = 0; tick < 6; ++tick) {
    w.System.Pass(e, FP(0.75), actions, effects);
    progress.push_back(w.Buffer(e)[0].PeriodicProgress);
  }
  // 0.75, 1.5 -> 0.5, 1.25 -> 0.25, 1.0 -> 0, 0.75, 1.5 -> 0.5 (no firing left, the period still turns).
  EXPECT_EQ(progress, (std::vector<FP>{FP(0.75), FP(0.5), FP(0.25), FP::Zero, FP(0.75), FP(0.5)}));
  // The two lists are not cleared between passes, so this counts all six: one firing in each of
  // the second, third and fourth. The sixth completes a period too, but the count of 3 is already
  // used up.
  EXPECT_EQ(effects.size(), 3u);
  EXPECT_EQ(w.Buffer(e)[0].PeriodicEffectCount, 0);
  EXPECT_TRUE(actions.empty());
}

TEST(PassiveBehaviorSystemTick, ExpiryRemovesOneStackAtATimeThenTheRest) {
  BehaviorWorld w;
  const Entity e = w.Carrier();
  w.Give("Layers", e, 3);
  std::vector<int> stacks;
  for (int tick = 0; tick < 16 * 3; ++tick) {
    w.Drain();
    // An empty buffer is recorded as 0 stacks, which avoids indexing an element that is gone.
    // Entry i holds the state after tick i + 1.
    stacks.push_back(w.Buffer(e).empty() ? 0 : w.Buffer(e)[0].StackCount);
  }
  EXPECT_EQ(stacks[14], 3);
  // One second is 16 ticks, so the first stack goes on tick 16, stored at index 15. The duration
  // then starts over, giving 32 and 48 for the other two, and losing the last stack ends the
  // instance.
  EXPECT_EQ(stacks[15], 2);
  EXPECT_EQ(stacks[31], 1);
  EXPECT_EQ(stacks[47], 0);
}

// The disable validator is checked on every tick and works as a switch: passing disables, failing
// enables again. Actions are queued only when the state changes, otherwise the off and disabled
// events would repeat each tick.
TEST(PassiveBehaviorSystemTick, DisableValidatorSwitchesAndDisabledTimeStillRuns) {
  BehaviorWorld w;
  const Entity e = w.Carrier();
  w.Give("Fragile", e);
  w.Events.Take();
  w.Evaluator.Passing.insert(w.ValidatorId("Yes"));
  w.Drain();
  ASSERT_EQ(w.Buffer(e).size(), 1u);
  EXPECT_FALSE(static_cast<bool>(w.Buffer(e)[0].Enabled));
  EXPECT_EQ(w.MaxHealth(e), FP(100));
  EXPECT_EQ(w.Events.Take(), (std::vector<std::string>{"off " + std::to_string(w.Id("Fragile")), "disabled Fragile"}));
  // Nothing more is queued while the state does not change.
  w.Drain();
  EXPECT_EQ(w.Events.Take(), std::vector<std::string>{});
  w.Evaluator.Passing.clear();
  w.Drain();
  EXPECT_TRUE(static_cast<bool>(w.Buffer(e)[0].Enabled));
  EXPECT_EQ(w.MaxHealth(e), FP(150));
  w.Events.Take();
  // Disabled again: time still runs (update while disabled), and the expiry fires no expire effect.
  w.Evaluator.Passing.insert(w.ValidatorId("Yes"));
  // Three ticks have already run, two of them disabled, and 3 + 13 = 16 makes up the one second of
  // Fragile. The expiry falls on the last of these ticks only because the disabled ones counted as
  // well.
  for (int tick = 0; tick < 13; ++tick) w.Drain();
  EXPECT_TRUE(w.Buffer(e).empty());
  const auto events = w.Events.Take();
  // Counted, not compared as a whole log, because disabling and removal add their own lines here.
  // The expire event is raised even though the effect is withheld.
  EXPECT_EQ(std::count(events.begin(), events.end(), "effect Expire"), 0);
  EXPECT_EQ(std::count(events.begin(), events.end(), "expire Fragile"), 1);
}

// The duration of 0.0625 equals the step of this pass, so removal by validator and expiry fall due
// together. Removal wins: one action is queued, and the expire effect is not.
TEST(PassiveBehaviorSystemTick, RemoveValidatorDropsOnceAndSkipsExpiryOfTheSameTick) {
  BehaviorWorld w;
  const Entity e = w.Carrier();
  w.Give("Doomed", e);
  w.Give("Doomed", e);  // refreshed, still one instance
  w.Events.Take();
  w.Evaluator.Passing.insert(w.ValidatorId("Yes"));
  std::vector<PassiveBehaviorSystem::Action> actions;
  std::vector<PassiveBehaviorSystem::Effect> effects;
  w.System.Pass(e, FP(0.0625), actions, effects);
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].Type, PassiveBehaviorSystem::Action::Kind::Remove);
  // Zero stands for the whole instance, as in RemovePassiveBehavior, so the two applications go
  // together.
  EXPECT_EQ(actions[0].StacksRemoved, 0);
  EXPECT_TRUE(effects.empty());
}

// Death strips Might on the next tick. Chains stays because its definition is locked, and locked
// behaviours are left out of the tick, the death check included.
TEST(PassiveBehaviorSystemTick, DeadUnitsLoseUnlockedBehavioursAndKeepLockedOnes) {
  BehaviorWorld w;
  const Entity e = w.Carrier();
  w.Give("Might", e);
  w.Give("Chains", e);
  auto stats = w.Stats(e);
  w.Manager.SetComponentData(e, stats.MarkDeath(true));
  w.Drain();
  ASSERT_EQ(w.Buffer(e).size(), 1u);
  EXPECT_EQ(w.Buffer(e)[0].BehaviorId, w.Id("Chains"));
}

TEST(PassiveBehaviorSystemTick, DamageResponseCooldownRunsWhileDisabled) {
  BehaviorWorld w;
  const Entity e = w.Carrier();
  w.Give("Chains", e);  // locked behaviours are not ticked at all
  // Both instances are disabled, but for different reasons: Chains by its definition, Might at run
  // time. The order of the two calls gives Chains index 0 and Might index 1 in the checks below.
  w.Give("Might", e);
  w.Behaviors.ApplyEnableDisablePassiveBehavior(w.Id("Might"), e, false);
  auto buffer = w.Manager.GetBuffer<PassiveBehaviorBufferElement>(e);
  for (std::int32_t i = 0; i < buffer.Length(); ++i) {
    auto element = buffer[i];
    element.DamageResponseStatus.RemainingCooldown = FP(1);
    buffer.Set(i, element);
  }
  std::vector<PassiveBehaviorSystem::Action> actions;
  std::vector<PassiveBehaviorSystem::Effect> effects;
  w.System.Pass(e, FP(0.25), actions, effects);
  EXPECT_EQ(w.Buffer(e)[0].DamageResponseStatus.RemainingCooldown, FP(1));
  // 1 - 0.25 = 0.75: disabling Might at run time does not freeze its cooldown, so it cannot be
  // used to prolong it.
  EXPECT_EQ(w.Buffer(e)[1].DamageResponseStatus.RemainingCooldown, FP(0.75));
}

}  // namespace
}  // namespace VORN::Engine::Simulation
