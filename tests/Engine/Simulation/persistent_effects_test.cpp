// Persistent effects: when their periods end at 16 ticks a second, what they apply and in which
// order, how they follow and outlive their unit, the select modes, the end flags, and the bounds
// on channelled effects and on bad data.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Engine/Simulation/Effects/PersistentEffects.h"
#include "tests/Engine/Simulation/EffectTesting.h"

namespace VORN::Engine::Simulation {
namespace {

namespace pb = vorn::engine::proto;
using Platform::Ecs::Entity;
using Testing::EffectWorld;

// The catalog the tests share. The plain effects deal 0 damage, so Dummy's 100 health is not used
// up and they serve only as marks to be recorded. Durations are chosen against a tick of 0.0625:
// 0.5 is 8 ticks, 0.09375 one and a half, 0.03125 half a tick. A single entry in periodicDurations
// serves every period, so Half needs only one for its three. The tests expect exact ticks, so
// changing a count or duration here changes their results.
constexpr const char* kLevel = R"({
  "units": {"Dummy": {"components": {"health": {"maxHealth": 100}}}},
  "effects": {
    "Begin": {"damage": {"damageAmount": 0}},
    "Tick": {"damage": {"damageAmount": 0}},
    "End": {"damage": {"damageAmount": 0}},
    "A": {"damage": {"damageAmount": 0}},
    "B": {"damage": {"damageAmount": 0}},
    "C": {"damage": {"damageAmount": 0}},
    "Half": {"persistent": {"periodicCount": 3, "periodicDurations": [0.5], "periodicEffects": ["Tick"],
                            "startEffect": "Begin", "finalEffect": "End"}},
    "OneAndAHalf": {"persistent": {"periodicCount": 6, "periodicDurations": [0.09375], "periodicEffects": ["Tick"]}},
    "HalfTick": {"persistent": {"periodicCount": 4, "periodicDurations": [0.03125], "periodicEffects": ["Tick"]}},
    "NoDurations": {"persistent": {"periodicCount": 3, "periodicEffects": ["Tick"], "finalEffect": "End"}},
    "Instant": {"persistent": {"periodicCount": 0, "startEffect": "Begin", "finalEffect": "End"}},
    "StartOnly": {"persistent": {"periodicCount": -1, "startEffect": "Begin", "finalEffect": "End"}},
    "Sequence": {"persistent": {"periodicCount": 4, "periodicDurations": [0.0625], "periodicEffects": ["A", "B", "C"]}},
    "Shuffle": {"persistent": {"periodicCount": 6, "periodicDurations": [0.0625], "periodicEffects": ["A", "B", "C"],
                               "periodicEffectSelectMode": "RANDOM_SHUFFLE"}},
    "Once": {"persistent": {"periodicCount": 5, "periodicDurations": [0.0625], "periodicEffects": ["Tick"],
                            "terminateOnPeriodicEffectSuccess": true, "finalEffect": "End"}},
    "Follow": {"persistent": {"periodicCount": 3, "periodicDurations": [0.0625], "periodicEffects": ["Tick"]}},
    "Channel": {"persistent": {"periodicEffects": ["Tick"], "finalEffect": "End"}}
  }
})";

// Stands in for both event interfaces and keeps what they report in call order, so a test can
// compare a whole run with one list. It also answers the channel question from a flag the test
// sets.
struct Recorder final : EffectEvents, PersistentEffectEvents {
  std::vector<std::string> Applied;  // "tick:name"
  std::vector<std::string> Presentation;
  std::map<std::string, std::vector<std::pair<std::int32_t, FVector>>> Targets;  // name -> (target index or -1, position)
  // Stays 0 until the first step, so whatever is applied at once is recorded as "0:name".
  std::int32_t Tick = 0;
  bool Channeling = true;
  // Filled only by PersistentEffectOn; an effect that ends without an entity leaves it empty.
  std::vector<Entity> Created;

  // Persistent effects are skipped, or the wrapper would be listed among the effects it starts. A
  // null target is stored as -1, which tells a hit on a place from a hit on a unit; the position
  // is kept in both cases.
  void OnEffect(const Data::EffectBase& effect, Entity, Entity, Entity target, FVector position) override {
    if (effect.GetEffectType() == Data::EffectType::Persistent) return;
    Applied.push_back(std::to_string(Tick) + ":" + effect.Name);
    Targets[effect.Name].emplace_back(target.IsNull() ? -1 : target.Index, position);
  }
  void PersistentEffectOn(std::int32_t, Entity e) override {
    Presentation.push_back("on");
    Created.push_back(e);
  }
  void PersistentEffectOff(std::int32_t, Entity) override { Presentation.push_back("off"); }
  void PersistentEvent(std::int32_t, Entity e, const EffectCaster&, const Target&, const Target&, FVector) override {
    Presentation.push_back(e.IsNull() ? "create null" : "create");
  }
  bool IsChanneling(const EntityManager&, Entity, std::int32_t) override { return Channeling; }
};

// Joins the effect world to the recorder. The handlers and both event sinks are set in the
// constructor, so a test can apply effects straight away and loses no event.
struct PersistentWorld : EffectWorld {
  PersistentWorld() : EffectWorld(kLevel) {
    Persistent.InstallHandlers();
    Persistent.SetEvents(&Events);
    Effects.SetEvents(&Events);
    Caster = Unit("Dummy");
    Victim = Unit("Dummy");
  }
  // The counter goes up before the step, so effects run by the first step carry tick 1, not 0.
  void Steps(int n) {
    for (int i = 0; i < n; ++i) {
      ++Events.Tick;
      Step();
    }
  }
  // Returns the ticks at which one effect ran, in order and with repeats: "1:Tick", "1:Tick",
  // "2:Tick" gives 1, 1, 2. The split is at the first colon, the one behind the tick number.
  std::vector<std::string> Named(const std::string& name) {
    std::vector<std::string> ticks;
    for (const std::string& a : Events.Applied) {
      if (a.substr(a.find(':') + 1) == name) ticks.push_back(a.substr(0, a.find(':')));
    }
    return ticks;
  }
  // The cast is unchecked, so the name must be that of a persistent effect. It lets a test call
  // ApplyEffectPersistent itself and see the result.
  const Data::EffectPersistent& Record(const char* name) {
    return static_cast<const Data::EffectPersistent&>(*Catalogs.effects.GetEffect(Catalogs.EffectId(name)));
  }

  // Built from the base's effects and its EffectSystem, which must therefore exist once the base
  // constructor is done.
  PersistentEffects Persistent{Effects, *World->GetExistingSimulationSystem<EffectSystem>()};
  Recorder Events;
  Entity Caster;
  Entity Victim;
};

TEST(PersistentEffects, PeriodsEndOnTheTicksTheirDurationsReach) {
  struct Case {
    const char* effect;
    int ticks;
    std::vector<std::string> periods;
  };
  // OneAndAHalf ends its periods at 1.5, 3, 4.5, 6, 7.5 and 9 ticks, and each shows on the first
  // whole tick that reaches it. Half runs two ticks past its last period, which would reveal a
  // fourth.
  const Case cases[] = {
      {"Half", 26, {"8", "16", "24"}},
      {"OneAndAHalf", 10, {"2", "3", "5", "6", "8", "9"}},  // the remainder of 0.03125 carries over
      {"HalfTick", 3, {"1", "1", "2", "2"}},                // two periods in every pass
      {"NoDurations", 2, {"1", "1", "1"}},                  // all periods in the first pass
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.effect);
    PersistentWorld w;
    // No time has passed when the effect is applied, so its first period is counted from tick 1
    // on.
    ASSERT_EQ(w.Input.ScaledDeltaTime(), FP::Zero);
    w.Apply(c.effect, w.Caster, w.Victim);
    w.Steps(c.ticks);
    EXPECT_EQ(w.Input.ScaledDeltaTime(), FP(0.0625));
    EXPECT_EQ(w.Named("Tick"), c.periods);
    ASSERT_EQ(w.Events.Created.size(), 1u);
    EXPECT_FALSE(w.Manager.Exists(w.Events.Created[0])) << "gone once its periods are done";
  }
}

TEST(PersistentEffects, StartAtOnceFinalRightBehindTheLastPeriod) {
  PersistentWorld w;
  w.Apply("Half", w.Caster, w.Victim);
  EXPECT_EQ(w.Events.Applied, std::vector<std::string>{"0:Begin"}) << "the start effect runs at once";
  // One tick short of the third period's end at 3 * 8 = 24, so the entity must still be there.
  w.Steps(23);
  const Entity e = w.Events.Created.at(0);
  EXPECT_TRUE(w.Manager.Exists(e));
  w.Steps(1);
  EXPECT_EQ(w.Events.Applied, (std::vector<std::string>{"0:Begin", "8:Tick", "16:Tick", "24:Tick", "24:End"}));
  EXPECT_FALSE(w.Manager.Exists(e)) << "destroyed by the barrier within the tick that ended it";
  EXPECT_EQ(w.Events.Presentation, (std::vector<std::string>{"on", "create", "off"}));
}

// A count of 0 runs the start and the final effect at once, while -1 runs the start effect only.
// Either way the create event comes with a null entity, and neither "on" nor "off" is sent.
TEST(PersistentEffects, WithoutPeriodsNoEntity) {
  PersistentWorld w;
  w.Apply("Instant", w.Caster, w.Victim);
  EXPECT_EQ(w.Events.Applied, (std::vector<std::string>{"0:Begin", "0:End"}));
  w.Apply("StartOnly", w.Caster, w.Victim);
  EXPECT_EQ(w.Events.Applied, (std::vector<std::string>{"0:Begin", "0:End", "0:Begin"}));
  EXPECT_EQ(w.Events.Presentation, (std::vector<std::string>{"create null", "create null"}));
  EXPECT_TRUE(w.Events.Created.empty());
}

TEST(PersistentEffects, SelectModes) {
  PersistentWorld w;
  w.Apply("Sequence", w.Caster, w.Victim);
  w.Steps(5);
  std::vector<std::string> names;
  for (const std::string& a : w.Events.Applied) names.push_back(a.substr(a.find(':') + 1));
  // The fourth period wraps round to the first entry.
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C", "A"}));

  PersistentWorld s;
  s.Apply("Shuffle", s.Caster, s.Victim);
  s.Steps(7);
  // Must hold before the loop, which indexes up to entry 5.
  ASSERT_EQ(s.Events.Applied.size(), 6u);
  // The order within a pass is random, so only the set is compared; three draws that fill a set of
  // three cannot contain a repeat.
  for (std::size_t pass = 0; pass < 2; ++pass) {
    std::set<std::string> seen;
    for (std::size_t i = 0; i < 3; ++i) {
      const std::string& a = s.Events.Applied[pass * 3 + i];
      seen.insert(a.substr(a.find(':') + 1));
    }
    EXPECT_EQ(seen, (std::set<std::string>{"A", "B", "C"})) << "each entry once per pass of three";
  }
}

TEST(PersistentEffects, TerminateOnSuccessEndsAfterOnePeriod) {
  PersistentWorld w;
  w.Apply("Once", w.Caster, w.Victim);
  w.Steps(4);
  // The count is 5, but the first Tick succeeds even with 0 damage, so the final effect follows in
  // the same tick and ticks 2 to 4 add nothing.
  EXPECT_EQ(w.Events.Applied, (std::vector<std::string>{"1:Tick", "1:End"}));
}

TEST(PersistentEffects, OutlivesItsUnitAtTheLastSeenPlace) {
  PersistentWorld w;
  w.Manager.SetComponentData(w.Victim, Components::PositionComponent(FVector(FP(2), FP::Zero, FP(3))));
  w.Apply("Follow", w.Caster, w.Victim);
  // Moved after applying, so the place expected later, (5, 0, 7), can only come from following the
  // unit and not from the (2, 0, 3) it started at.
  w.Manager.SetComponentData(w.Victim, Components::PositionComponent(FVector(FP(5), FP::Zero, FP(7))));
  w.Steps(1);
  w.Manager.DestroyEntity(w.Victim);
  w.Steps(3);
  const auto& targets = w.Events.Targets["Tick"];
  ASSERT_EQ(targets.size(), 3u);
  EXPECT_EQ(targets[0].first, static_cast<std::int32_t>(w.Victim.Index)) << "a unit target while the unit is there";
  for (std::size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(targets[i].first, -1);
    EXPECT_EQ(targets[i].second, FVector(FP(5), FP::Zero, FP(7))) << "where the unit was last seen";
  }
}

TEST(PersistentEffects, ChannelledWithoutDurationEndsOnePeriodPerPass) {
  PersistentWorld w;
  // The action is filled in by hand to carry the channelled weapon's id, 7, the same as its
  // caster's.
  w.Effects.ApplyEffectWithParameter([&] {
    Action action;
    action.Type = ActionType::ApplyEffectWithParameter;
    action.EffectId = w.Catalogs.EffectId("Channel");
    action.Caster = EffectCaster::WeaponCaster(w.Caster, 7, w.Manager);
    action.EffectSource = EffectSource::UnitEffectSource(w.Caster, w.Manager);
    action.Target = Target::FromEntity(w.Victim);
    action.ChanneledWeaponId = 7;
    return action;
  }());
  ASSERT_EQ(w.Events.Created.size(), 1u);
  // Channel has neither a count nor durations. NoDurations ran all its periods in one pass; here a
  // pass must stop after one, since nothing else would end it while the channel holds.
  w.Steps(3);
  EXPECT_EQ(w.Named("Tick"), (std::vector<std::string>{"1", "2", "3"}));
  w.Events.Channeling = false;
  w.Steps(2);
  EXPECT_EQ(w.Named("Tick").size(), 3u) << "the period at which the channel is gone applies nothing";
  EXPECT_EQ(w.Named("End"), std::vector<std::string>{"4"});
  EXPECT_FALSE(w.Manager.Exists(w.Events.Created[0]));
}

TEST(PersistentEffects, AChannelledEffectNeedsItsCaster) {
  PersistentWorld w;
  // Caster and source are taken while the unit lives, then it is destroyed. All three calls use
  // them, so the results differ only by the weapon id (7 is channelled, -1 is not) and the target.
  const EffectCaster caster = EffectCaster::WeaponCaster(w.Caster, 7, w.Manager);
  const EffectSource source = EffectSource::UnitEffectSource(w.Caster, w.Manager);
  w.Manager.DestroyEntity(w.Caster);
  EXPECT_EQ(w.Persistent.ApplyEffectPersistent(w.Record("Channel"), caster, source, Target::FromEntity(w.Victim), 7),
            ApplyEffectResult::InvalidCaster);
  EXPECT_EQ(w.Persistent.ApplyEffectPersistent(w.Record("Follow"), caster, source, Target::FromLocation(FVector::zero()), -1),
            ApplyEffectResult::Success)
      << "a point is enough for one that is not channelled";
  EXPECT_EQ(w.Persistent.ApplyEffectPersistent(w.Record("Follow"), caster, source, Target(), -1), ApplyEffectResult::InvalidTarget);
}

TEST(PersistentEffects, AnUnknownSelectModeCreatesNothing) {
  PersistentWorld w;
  pb::Effect definition;
  definition.mutable_persistent()->set_periodic_count(2);
  definition.mutable_persistent()->set_periodic_offset_select_mode(static_cast<pb::EffectPersistent::SelectMode>(9));
  // The record is given a pointer to the definition, which is declared first and so outlives it.
  Data::EffectPersistent record(99, "Broken", &definition);
  EXPECT_THROW(w.Persistent.ApplyEffectPersistent(record, EffectCaster::OtherCaster(w.Caster, w.Manager),
                                                  EffectSource::UnitEffectSource(w.Caster, w.Manager), Target::FromEntity(w.Victim), -1),
               std::out_of_range);
  EXPECT_TRUE(w.Events.Created.empty());
  w.Steps(1);  // the pass finds nothing half-built
}

}  // namespace
}  // namespace VORN::Engine::Simulation
