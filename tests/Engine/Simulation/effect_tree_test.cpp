// Effect trees: set order, the chain depth limit and its refusal text, self-referential sets,
// switch cases, the effect side of area searches, enumeration orders and the unit and position
// of each role.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Simulation/Timers/TimerSystem.h"
#include "tests/Engine/Simulation/EffectTesting.h"

namespace VORN::Engine::Simulation {
namespace {

namespace pb = vorn::engine::proto;
using Platform::CapturingLogSink;
using Platform::LogLevel;
using Platform::Ecs::Entity;
using Testing::EffectWorld;

// Level data shared by the tests below. N1 to N34 form a straight chain of sets that ends in "A",
// so the starting name decides the depth: from N1 the 34th effect is N34, from N3 the 33rd is "A".
// Loop1 and Loop2 name each other three times, so they branch as well as recurse. The two
// validators have the same body; only their ids tell them apart for the fake evaluator. "Area" and
// "AreaNoMax" differ only in maxUnitCount.
constexpr const char* kLevel = R"({
  "units": {"Dummy": {"components": {"health": {"maxHealth": 100}}}},
  "validators": {"Yes": {"waveStarted": {}}, "No": {"waveStarted": {}}},
  "effects": {
    "A": {"damage": {"damageAmount": 1}},
    "B": {"damage": {"damageAmount": 1}},
    "C": {"damage": {"damageAmount": 1}},
    "Hit": {"damage": {"damageAmount": 1}},
    "Mend": {"heal": {"valueType": "VALUE", "healAmount": 1}},
    "ABC": {"set": {"effectList": ["A", "B", "C"]}},
    "Loop1": {"set": {"effectList": ["Loop2", "Loop2", "Loop2"]}},
    "Loop2": {"set": {"effectList": ["Loop1", "Loop1", "Loop1"]}},
    "Switch": {"switchEffect": {"cases": [{"effect": "A", "validator": "No"}, {"effect": "B", "validator": "Yes", "fallThrough": true},
                                          {"effect": "C"}, {"effect": "Hit"}]}},
    "Area": {"areaSearch": {"areaSearchType": {"circle": {"radius": 2}}, "maxUnitCount": 5, "effect": "Hit", "missingEffect": "Mend"}},
    "AreaNoMax": {"areaSearch": {"areaSearchType": {"circle": {"radius": 2}}, "effect": "Hit", "missingEffect": "Mend"}},
    "Sweep": {"enumerateUnitList": {"iterationMode": "FALL_THROUGH", "repeatList": true, "useSearchLocation": {},
              "stepCount": 7, "searchEffect": "AreaNoMax", "impactEffect": "Hit"}},
    "Hammer": {"enumerateUnitList": {"iterationMode": "REPEAT", "useSearchLocation": {}, "stepCount": 5,
               "searchEffect": "AreaNoMax", "impactEffect": "Hit"}},
    "Picky": {"enumerateUnitList": {"iterationMode": "FALL_THROUGH", "useSearchLocation": {}, "stepCount": 7,
              "validator": "No", "searchEffect": "AreaNoMax", "impactEffect": "Hit"}},
    "Empty": {"enumerateUnitList": {"useSearchLocation": {}, "stepCount": 3, "searchEffect": "AreaNoMax",
              "impactEffect": "Hit", "missingEffect": "Mend"}},
    "Delayed": {"enumerateUnitList": {"iterationMode": "FALL_THROUGH", "useTargetLocation": {"stepDelay": 0.5}, "stepCount": 3,
                "searchEffect": "AreaNoMax", "impactEffect": "Hit", "missingEffect": "Mend"}},
    "N1": {"set": {"effectList": ["N2"]}},
    "N2": {"set": {"effectList": ["N3"]}},
    "N3": {"set": {"effectList": ["N4"]}},
    "N4": {"set": {"effectList": ["N5"]}},
    "N5": {"set": {"effectList": ["N6"]}},
    "N6": {"set": {"effectList": ["N7"]}},
    "N7": {"set": {"effectList": ["N8"]}},
    "N8": {"set": {"effectList": ["N9"]}},
    "N9": {"set": {"effectList": ["N10"]}},
    "N10": {"set": {"effectList": ["N11"]}},
    "N11": {"set": {"effectList": ["N12"]}},
    "N12": {"set": {"effectList": ["N13"]}},
    "N13": {"set": {"effectList": ["N14"]}},
    "N14": {"set": {"effectList": ["N15"]}},
    "N15": {"set": {"effectList": ["N16"]}},
    "N16": {"set": {"effectList": ["N17"]}},
    "N17": {"set": {"effectList": ["N18"]}},
    "N18": {"set": {"effectList": ["N19"]}},
    "N19": {"set": {"effectList": ["N20"]}},
    "N20": {"set": {"effectList": ["N21"]}},
    "N21": {"set": {"effectList": ["N22"]}},
    "N22": {"set": {"effectList": ["N23"]}},
    "N23": {"set": {"effectList": ["N24"]}},
    "N24": {"set": {"effectList": ["N25"]}},
    "N25": {"set": {"effectList": ["N26"]}},
    "N26": {"set": {"effectList": ["N27"]}},
    "N27": {"set": {"effectList": ["N28"]}},
    "N28": {"set": {"effectList": ["N29"]}},
    "N29": {"set": {"effectList": ["N30"]}},
    "N30": {"set": {"effectList": ["N31"]}},
    "N31": {"set": {"effectList": ["N32"]}},
    "N32": {"set": {"effectList": ["N33"]}},
    "N33": {"set": {"effectList": ["N34"]}},
    "N34": {"set": {"effectList": ["A"]}}
  }
})";

// Every applied effect as "name>target index".
struct RecordingEffectEvents final : EffectEvents {
  // Entries stand in the order the events are raised. A set or switch raises its event after its
  // members have run, so a parent comes after its children here.
  std::vector<std::string> Applied;
  void OnEffect(const Data::EffectBase& effect, Entity, Entity, Entity target, FVector) override {
    Applied.push_back(effect.Name + ">" + std::to_string(target.Index));
  }
  // Keeps the recorded order. The ">" is part of the prefix, so asking for "N1" does not also
  // return the entries of "N10".
  std::vector<std::string> Named(const std::string& name) const {
    std::vector<std::string> out;
    for (const auto& a : Applied)
      if (a.rfind(name + ">", 0) == 0) out.push_back(a);
    return out;
  }
};

// Passes validator "Yes" and fails "No".
struct FakeEvaluator final : EffectEvaluator {
  // Holds 0 until TreeWorld fills in the catalog id of the failing validator.
  std::int32_t No = 0;
  // Any id other than No passes, so a new validator in the level data passes without further
  // setup.
  bool Validate(std::int32_t id, const EffectEvaluationContext&) override { return id != No; }
  FP Accumulate(const ExpressionList&, const EffectEvaluationContext&) override { return FP::Zero; }
};

// An effect world whose search results are set by the test. The event sink and the evaluator are
// members handed over by address, and the search callback captures this, so the world must stay
// where it was constructed. Found starts empty, which is the nothing-found case until a test
// assigns it.
struct TreeWorld : EffectWorld {
  TreeWorld() : EffectWorld(kLevel) {
    Effects.SetEvents(&Events);
    Evaluator.No = Catalogs.validators.Get("No")->Id;
    Effects.SetEvaluator(&Evaluator);
    Caster = Unit("Dummy");
    Effects.SetAreaSearch([this](const Data::EffectAreaSearch&, const EffectCaster&, const EffectSource&, const Target&,
                                 std::optional<FP>, std::vector<Entity>& found) {
      // The list is copied as it is, without looking at radius, position or maximum, so the order
      // in which effects hit depends only on how the effect code walks it. The same list is served
      // to later searches until a test replaces it.
      found = Found;
      return static_cast<std::int32_t>(found.size());
    });
  }
  // Gives the same index text that RecordingEffectEvents writes after the ">", so that expected
  // entries can be joined from a name and a unit.
  std::string On(Entity e) const { return std::to_string(e.Index); }
  // The delayed steps waiting in effect-carrying timers, as "<steps> after <period> on <target>",
  // each a timer that fires once; the timers are taken (destroyed).
  std::vector<std::string> TakeSteps() {
    std::vector<std::string> steps;
    auto query = Manager.CreateEntityQuery({Platform::Ecs::ComponentType::ReadOnly<TimerSystem::TimerComponent>()});
    for (const Entity timer : query.ToEntityArray()) {
      const auto countdown = Manager.GetComponentData<TimerSystem::TimerComponent>(timer);
      // The countdown and the effect data are two components on the same timer entity: the first
      // says when the step is due, the second which effect resumes, on which target and with how
      // many steps left.
      const auto step = Manager.GetComponentData<TimerSystem::RunEffectDataComponent>(timer);
      EXPECT_EQ(countdown.Action, TimerSystem::TimeUpAction::RunEffect);
      EXPECT_EQ(countdown.LifeCount, 1);
      // Holds only when the steps are taken before a tick has run the countdown down, so call this
      // directly after applying the effect.
      EXPECT_EQ(countdown.CountdownTime, countdown.Period);
      EXPECT_EQ(step.EffectId, Catalogs.EffectId("Delayed"));
      // A step with two rounds left, waiting half a second on the unit with index 7, reads "2
      // after 0.5 on 7", followed by " (location)" when the target is of the location type.
      steps.push_back(std::to_string(step.StepCount) + " after " + countdown.Period.ToString() + " on " +
                      std::to_string(step.Target.Entity.Index) + (step.Target.Type == TargetType::Location ? " (location)" : ""));
      // Without this, a second call in the same test would report the earlier steps again.
      Manager.DestroyEntity(timer);
    }
    return steps;
  }
  RecordingEffectEvents Events;
  FakeEvaluator Evaluator;
  Entity Caster;
  std::vector<Entity> Found;
};

TEST(EffectTree, ASetAppliesItsMembersLastToFirst) {
  TreeWorld w;
  const Entity t = w.Unit("Dummy");
  w.Apply("ABC", w.Caster, t);
  const std::string i = w.On(t);
  // The set itself comes last because its event follows those of its members.
  EXPECT_EQ(w.Events.Applied, (std::vector<std::string>{"C>" + i, "B>" + i, "A>" + i, "ABC>" + i}));
}

TEST(EffectTree, The34thNestedEffectIsRefusedWithTheWholeChain) {
  TreeWorld w;
  CapturingLogSink log;
  w.Apply("N1", w.Caster, w.Caster);
  std::string chain;
  // The expected text lists the innermost effect first: it starts with the refused N34 and ends
  // with N1, where the chain began.
  for (int i = 34; i >= 1; --i) chain += "Effect => N" + std::to_string(i) + "\n";
  const std::vector<std::string> errors = log.Messages(LogLevel::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0],
            "Effects chain depth exceed per-frame limit (depth >= 34). There are likely an infinite chain of effects in the data or "
            "trigger. \nThe whole effect chain stack:\n" + chain);
  // N1 to N33 are applied. N34 would be the 34th level and is cut before its event, so "A" below
  // it is not reached either.
  EXPECT_EQ(w.Events.Applied.size(), 33u) << "33 nested effects run, the refused one raises no event";
  // Events are raised on the way back up, so the deepest effect that ran is the first entry.
  EXPECT_EQ(w.Events.Applied.front(), "N33>" + w.On(w.Caster));
  // The refusal has to unwind both the stack and the abort flag. Anything left over would count
  // against the next chain or stop it.
  EXPECT_TRUE(w.Actions.EffectChainStack().empty());
  EXPECT_FALSE(w.Effects.ChainAborted());

  // The next chain counts from zero again.
  w.Events.Applied.clear();
  // N3 to N34 are 32 sets, and "A" makes 33, one short of the limit.
  w.Apply("N3", w.Caster, w.Caster);
  EXPECT_EQ(w.Events.Applied.size(), 33u);
  // The sink still holds the line from the first chain, so a count of 1 means that this chain
  // added none.
  EXPECT_EQ(log.Messages(LogLevel::Error).size(), 1u) << "N3 to N34 and A are 33 deep: no refusal";
}

TEST(EffectTree, ASelfReferentialSetIsRefusedOnceAndStopsAtOnce) {
  // Each set names the other three times: without the abort this is 3^34 applications.
  TreeWorld w;
  CapturingLogSink log;
  w.Apply("Loop1", w.Caster, w.Caster);
  EXPECT_EQ(log.Messages(LogLevel::Error).size(), 1u);
  // The first branch goes down Loop1, Loop2, Loop1 and so on to level 33. The abort then skips the
  // remaining two members at each level on the way up, which leaves one entry per level.
  EXPECT_EQ(w.Events.Applied.size(), 33u) << "only the one chain that reached the limit ran";
  EXPECT_TRUE(w.Actions.EffectChainStack().empty());
  // A later effect runs normally.
  w.Events.Applied.clear();
  w.Apply("A", w.Caster, w.Caster);
  EXPECT_EQ(w.Events.Applied.size(), 1u);
}

TEST(EffectTree, SelfReferenceThroughTheQueueIsBoundedPerDrain) {
  // The same set queued 100 times in one drain: each record starts a chain of its own, each is
  // refused once, and the drain completes.
  TreeWorld w;
  CapturingLogSink log;
  // The records go through the action queue instead of being applied directly, which tests that
  // the abort of one record does not carry over to the next.
  for (int i = 0; i < 100; ++i) {
    w.Actions.EnqueueEffect(w.Catalogs.EffectId("Loop1"), EffectCaster::OtherCaster(w.Caster, w.Manager), w.Caster,
                            Target::FromEntity(w.Caster));
  }
  w.Drain();
  // Refused chains must not keep the drain from finishing its queue.
  EXPECT_TRUE(w.Actions.LastDrainCompleted());
  // One line per record: the chain refusal is not reduced to a single line when the same effect
  // fails again.
  EXPECT_EQ(log.Messages(LogLevel::Error).size(), 100u);
  // 100 records with 33 applied effects each.
  EXPECT_EQ(w.Events.Applied.size(), 3300u);
}

TEST(EffectTree, SwitchCasesMatchInOrderAndFallThrough) {
  TreeWorld w;
  w.Apply("Switch", w.Caster, w.Caster);
  const std::string i = w.On(w.Caster);
  // "A" fails its validator, "B" matches and falls through, "C" (no validator) matches and stops.
  EXPECT_EQ(w.Events.Applied, (std::vector<std::string>{"B>" + i, "C>" + i, "Switch>" + i}));
}

TEST(EffectTree, AreaSearchFinalEffectLastToFirstAndMissingEffectsUpToTheMaximum) {
  TreeWorld w;
  const Entity u1 = w.Unit("Dummy");
  const Entity u2 = w.Unit("Dummy");
  // Two units found against a maximum of 5 leave three places, and each gets the missing effect.
  // The found units are walked from the back, so u2 is hit before u1.
  w.Found = {u1, u2};
  w.Apply("Area", w.Caster, w.Caster);
  const std::string c = w.On(w.Caster);
  EXPECT_EQ(w.Events.Applied, (std::vector<std::string>{"Hit>" + w.On(u2), "Hit>" + w.On(u1), "Mend>" + c, "Mend>" + c, "Mend>" + c,
                                                        "Area>" + c}));
  w.Events.Applied.clear();
  w.Apply("AreaNoMax", w.Caster, w.Caster);
  // "AreaNoMax" sets no maxUnitCount, which reads as 0. There are then no places to fill, although
  // the effect does name a missing effect.
  EXPECT_TRUE(w.Events.Named("Mend").empty()) << "maximum 0 never applies the missing effect";
}

TEST(EffectTree, EnumerationOrders) {
  TreeWorld w;
  const Entity u1 = w.Unit("Dummy");
  const Entity u2 = w.Unit("Dummy");
  const Entity u3 = w.Unit("Dummy");
  const std::string a = "Hit>" + w.On(u1), b = "Hit>" + w.On(u2), c = "Hit>" + w.On(u3);

  w.Found = {u1, u2, u3};
  w.Apply("Sweep", w.Caster, w.Caster);
  // Seven steps over three units make two full passes and one more hit on the first unit.
  EXPECT_EQ(w.Events.Named("Hit"), (std::vector<std::string>{a, b, c, a, b, c, a})) << "fall-through with the list repeated";

  w.Events.Applied.clear();
  w.Found = {u2};
  w.Apply("Hammer", w.Caster, w.Caster);
  // A single found unit takes all five steps. The list has just one entry, so repeating does not
  // depend on repeatList, which "Hammer" leaves unset.
  EXPECT_EQ(w.Events.Named("Hit"), (std::vector<std::string>(5, b))) << "repeat hits one unit every step";

  // A validator that fails every unit ends the walk after one miss per unit.
  w.Events.Applied.clear();
  w.Found = {u1, u2, u3};
  // All three units miss, so the walk stops although the effect allows seven steps.
  w.Apply("Picky", w.Caster, w.Caster);
  EXPECT_TRUE(w.Events.Named("Hit").empty());

  // A destroyed unit in the list counts as a miss, and misses are not reset when the walk wraps:
  // the third pass meets the third miss and ends the walk with steps left.
  w.Events.Applied.clear();
  // Found keeps the stale entity, since the fake search does not filter it. The walk itself has to
  // notice that the unit is gone.
  w.Manager.DestroyEntity(u2);
  w.Apply("Sweep", w.Caster, w.Caster);
  // The passes give a, miss, c, then a, miss, c, then a and the third miss. As many misses as the
  // list has entries end the walk, here after five hits of the seven steps.
  EXPECT_EQ(w.Events.Named("Hit"), (std::vector<std::string>{a, c, a, c, a}));
}

TEST(EffectTree, EnumerationWithNothingFoundAndWithADelay) {
  TreeWorld w;
  const Entity target = w.Unit("Dummy");
  const std::string c = w.On(w.Caster);
  // Caster and target are different units here, so the expected entries show which of the two
  // receives the missing effect. All three steps run at once because "Empty" sets no step delay.
  w.Apply("Empty", w.Caster, target);
  EXPECT_EQ(w.Events.Named("Mend"), (std::vector<std::string>(3, "Mend>" + c))) << "the missing effect hits the caster";

  w.Events.Applied.clear();
  w.Apply("Delayed", w.Caster, target);
  // With a delay only the first of the three steps runs now; the other two wait in one timer.
  EXPECT_EQ(w.Events.Named("Mend").size(), 1u);
  // Nothing was hit, so the next step keeps the original target as an entity target.
  EXPECT_EQ(w.TakeSteps(), (std::vector<std::string>{"2 after 0.5 on " + w.On(target)}));

  // With units found, one hit, then the next step from the unit just hit as a location target.
  w.Events.Applied.clear();
  const Entity u1 = w.Unit("Dummy");
  // u1 stands first in the list and differs from the effect's target, so the next step can be seen
  // to move on to the unit that was hit.
  w.Found = {u1, target};
  w.Apply("Delayed", w.Caster, target);
  EXPECT_EQ(w.Events.Named("Hit"), (std::vector<std::string>{"Hit>" + w.On(u1)}));
  // The target has the location type yet still carries the entity of the unit that was hit, whose
  // index is printed here.
  EXPECT_EQ(w.TakeSteps(), (std::vector<std::string>{"2 after 0.5 on " + w.On(u1) + " (location)"}));

  // The step comes back as a parameterised action with its step count.
  w.Events.Applied.clear();
  // Builds by hand the action that resumes an enumeration, because TakeSteps has destroyed the
  // timer that would have led to it. StepCount is the number of steps still to run, so 2 means the
  // first of three is done.
  Action step;
  step.Type = ActionType::ApplyEffectWithParameter;
  step.EffectId = w.Catalogs.EffectId("Delayed");
  step.Caster = EffectCaster::OtherCaster(w.Caster, w.Manager);
  step.EffectSource = EffectSource::UnitEffectSource(w.Caster, w.Manager);
  step.Target = Target::FromEntity(u1);
  step.StepCount = 2;
  w.Actions.ExecuteAction(step);
  EXPECT_EQ(w.Events.Applied, (std::vector<std::string>{"Hit>" + w.On(u1), "Delayed>" + w.On(u1)}));
}

TEST(EffectTree, RolesResolveToUnitsAndPositions) {
  TreeWorld w;
  // A destroyed unit leaves a handle that is not null but names no living entity. The null caster
  // below is the other kind of missing unit, and the two give different results.
  const Entity gone = w.Unit("Dummy");
  w.Manager.DestroyEntity(gone);
  const EffectCaster caster = EffectCaster::OtherCaster(w.Caster, w.Manager);
  EffectCaster deadCaster = caster;
  deadCaster.Entity = gone;
  EffectCaster nullCaster = caster;
  nullCaster.Entity = Entity();
  const EffectSource source = EffectSource::UnitEffectSource(w.Caster, w.Manager);
  const FVector point(FP(3), FP(0), FP(4));
  const Target location = Target::FromLocation(point);

  FVector position;
  ApplyEffectResult result;
  // A location target has no unit to take a position from. The call returns false but reports
  // Success, so callers must test the return value and not the result code to know whether
  // position was filled.
  EXPECT_FALSE(EffectExecution::GetEffectPosition(w.Manager, pb::EffectTarget_Type_TARGET_UNIT, caster, source, location, position, result));
  EXPECT_EQ(result, ApplyEffectResult::Success);
  // The same location target does give a position once the role allows a location.
  EXPECT_TRUE(EffectExecution::GetEffectPosition(w.Manager, pb::EffectTarget_Type_TARGET_UNIT_OR_LOCATION, caster, source, location,
                                                 position, result));
  EXPECT_EQ(position, point);
  EXPECT_FALSE(EffectExecution::GetEffectPosition(w.Manager, pb::EffectTarget_Type_NONE, caster, source, location, position, result));
  EXPECT_EQ(result, ApplyEffectResult::InvalidLocation);
  // A number outside the enumeration throws instead of returning a result, unlike NONE, which is a
  // valid value that fails with InvalidLocation.
  EXPECT_THROW(EffectExecution::GetEffectPosition(w.Manager, static_cast<pb::EffectTarget_Type>(10), caster, source, location, position,
                                                  result),
               std::invalid_argument);

  Entity unit;
  // A destroyed caster gives EffectFailure, a null one InvalidCaster: the first was a unit once,
  // the second names none.
  EXPECT_FALSE(EffectExecution::GetEffectUnit(w.Manager, pb::EffectUnitTarget_Type_CASTER_UNIT, deadCaster, source, location, unit, result));
  EXPECT_EQ(result, ApplyEffectResult::EffectFailure);
  EXPECT_FALSE(EffectExecution::GetEffectUnit(w.Manager, pb::EffectUnitTarget_Type_CASTER_UNIT, nullCaster, source, location, unit, result));
  EXPECT_EQ(result, ApplyEffectResult::InvalidCaster);
  EXPECT_FALSE(EffectExecution::GetEffectUnit(w.Manager, pb::EffectUnitTarget_Type_TARGET_UNIT, caster, source, location, unit, result));
  EXPECT_EQ(result, ApplyEffectResult::InvalidTarget) << "a location target names the null entity";
  EXPECT_TRUE(EffectExecution::GetEffectUnit(w.Manager, pb::EffectUnitTarget_Type_SOURCE_UNIT, caster, source, location, unit, result));
  EXPECT_EQ(unit, w.Caster);
  EXPECT_FALSE(EffectExecution::GetEffectUnit(w.Manager, pb::EffectUnitTarget_Type_NONE, caster, source, location, unit, result));
  EXPECT_EQ(result, ApplyEffectResult::InvalidUnit);

  std::int32_t player = 0, team = 0;
  // This lookup takes no entity manager, so it can answer only from the records passed in. A
  // location target has no owner to report.
  EXPECT_FALSE(EffectExecution::GetPlayerAndTeamId(pb::EffectUnitTarget_Type_TARGET_UNIT, caster, source, location, player, team));
  EXPECT_TRUE(EffectExecution::GetPlayerAndTeamId(pb::EffectUnitTarget_Type_CASTER_UNIT, caster, source, location, player, team));
  EXPECT_EQ(player, 1);
  // An unknown role throws std::out_of_range here but std::invalid_argument in GetEffectPosition.
  // Code that handles both needs their common base, std::logic_error.
  EXPECT_THROW(EffectExecution::GetPlayerAndTeamId(static_cast<pb::EffectUnitTarget_Type>(9), caster, source, location, player, team),
               std::out_of_range);
}

TEST(EffectTree, InvalidAndUnknownEffects) {
  TreeWorld w;
  CapturingLogSink log;
  // Id 0 is passed straight to ApplyEffect, since no effect name leads to it. The refusal prints
  // an empty name and the type None.
  w.Effects.ApplyEffect(0, EffectCaster::OtherCaster(w.Caster, w.Manager), EffectSource::UnitEffectSource(w.Caster, w.Manager),
                        Target::FromEntity(w.Caster));
  EXPECT_EQ(log.Messages(LogLevel::Error),
            (std::vector<std::string>{"Effect System Error: Invalid effect <> sent to cast. Effect type is <None>."}));
  EXPECT_EQ(w.Events.Applied.size(), 1u) << "the script event is still raised";
  // An id the catalog never issued is refused with a log line and no crash.
  w.Effects.ApplyEffect(1 << 30, EffectCaster::OtherCaster(w.Caster, w.Manager), EffectSource::UnitEffectSource(w.Caster, w.Manager),
                        Target::FromEntity(w.Caster));
  // Compares the last line only, because the sink still holds the one from id 0.
  EXPECT_EQ(log.Messages(LogLevel::Error).back(), "Invalid effect.");
  // Both refusals must leave the chain stack balanced, or later effects would start at a false
  // depth.
  EXPECT_TRUE(w.Actions.EffectChainStack().empty());
}

}  // namespace
}  // namespace VORN::Engine::Simulation
