// Missile launches through a recording mover: the ends, the facing and offsets, the flying
// entity and its suppression, the launch effects and the search; and HitSystem's reach.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Simulation/Effects/HitSystem.h"
#include "Engine/Simulation/Effects/MissileEffects.h"
#include "Engine/Simulation/Units/DirectStateActions.h"
#include "tests/Engine/Simulation/EffectTesting.h"

namespace VORN::Engine::Simulation {
namespace {

namespace pb = vorn::engine::proto;
using Platform::Ecs::Entity;
using Testing::EffectWorld;

constexpr const char* kLevel = R"({
  "units": {
    "Archer": {"components": {"health": {"maxHealth": 100}}},
    "Arrow": {"components": {"health": {"maxHealth": 1}}}
  },
  "effects": {
    "Impact": {"damage": {"damageAmount": 30}},
    "OnMissile": {"damage": {"damageAmount": 0}},
    "OnTarget": {"damage": {"damageAmount": 0}},
    "Search": {"areaSearch": {"areaSearchType": {"circle": {"radius": 1}}}},
    "Shoot": {"launchMissile": {"missileUnit": "Arrow", "effect": "Impact", "missileEffect": "OnMissile", "startEffect": "OnTarget",
                                "areaSearchEffect": "Search", "arriveOnSearchHit": true, "dynamicSearchArea": true}},
    "Leap": {"launchMissile": {"effect": "Impact", "launchOffset": {"forward": 1}, "impactLocation": "TARGET_UNIT"}},
    "Lob": {"launchMissile": {"missileUnit": "Arrow", "useMissileHeightAtDestination": true}}
  }
})";

// Answers the questions a launch asks about flight, but moves nothing. A missile therefore never
// arrives, and the impact effect never shows up among the recorded calls.
struct RecordingMover final : MissileMover {
  std::vector<std::pair<Entity, MissileLaunch>> Launches;
  std::vector<Entity> Flying;
  std::optional<SearchState> Flight;
  std::vector<Entity> SearchHits;

  // Flying is filled by Launch and never emptied, so an entity launched once counts as flying for
  // the rest of its test.
  bool IsFlying(const EntityManager&, Entity e) override { return std::find(Flying.begin(), Flying.end(), e) != Flying.end(); }
  // A fixed height of 2 that no target in these tests has, so a location that took its height from
  // the mover can be recognised.
  FP Height(const EntityManager&, Entity) override { return FP(2); }
  void Launch(Entity flying, const Data::EffectLaunchMissile&, const MissileLaunch& launch, Common::FixedPointMath::FRandom&) override {
    Launches.emplace_back(flying, launch);
    // Without this the second Leap in the suppression test would look like a first launch.
    Flying.push_back(flying);
  }
  // Empty until a test sets Flight.
  std::optional<SearchState> Search(Entity) override { return Flight; }
  void SetAreaSearchHit(Entity missile) override { SearchHits.push_back(missile); }
};

// Both event interfaces write to one list, so the order of effects relative to launch events can
// be compared, not just their presence.
struct Recorder final : EffectEvents, MissileEvents {
  std::vector<std::string> Calls;
  void OnEffect(const Data::EffectBase& effect, Entity, Entity, Entity target, FVector) override {
    // A null target entity means the effect was applied at a place, giving for example "OnTarget
    // at location".
    Calls.push_back(effect.Name + (target.IsNull() ? " at location" : " on " + std::to_string(target.Index)));
  }
  void UnitDeathEvent(Entity unit, const Components::UnitComponent&) override { Calls.push_back("death " + std::to_string(unit.Index)); }
  void LaunchMissileEvent(std::int32_t, Entity flying, const EffectCaster&, const Target&, const Target& target, FVector) override {
    Calls.push_back("launch " + std::to_string(flying.Index) + (target.Type == TargetType::Unit ? " at unit" : " at location"));
  }
};

struct MissileWorld : EffectWorld {
  // The handlers, the recorder and the mover must be in place before a test applies its first
  // effect. Members are already constructed when this body runs, so taking the addresses of Events
  // and Mover is valid.
  MissileWorld() : EffectWorld(kLevel) {
    Direct.InstallHandlers();
    Missiles.InstallHandlers();
    Missiles.SetEvents(&Events);
    Effects.SetEvents(&Events);
    Effects.SetMissileMover(&Mover);
    // The launcher looks along +x, straight at the foe, so forward offsets show up in x alone.
    const FQuaternion towardX = FQuaternion::LookRotation(FVector(FP::One, FP::Zero, FP::Zero), FVector::up());
    Archer = Units.CreateUnit("Archer", 1, 1, FVector(FP::Zero, FP::Zero, FP::Zero), towardX);
    Foe = Units.CreateUnit("Archer", 2, 2, FVector(FP(10), FP::Zero, FP::Zero), FQuaternion::identity);
  }
  Components::UnitState State(Entity e) { return Stats(e).UnitState; }

  DirectStateActions Direct{Actions, nullptr};
  // Built from members of the base class, which is constructed first.
  MissileEffects Missiles{Effects, Units};
  RecordingMover Mover;
  Recorder Events;
  Entity Archer;
  Entity Foe;
};

TEST(MissileLaunch, AMissileUnitFliesFromTheLauncherAndTheLaunchEffectsRunInOrder) {
  MissileWorld w;
  w.Apply("Shoot", w.Archer, w.Foe);
  // An ASSERT, because the next line indexes the list and must not run on an empty one.
  ASSERT_EQ(w.Mover.Launches.size(), 1u);
  const auto& [missile, launch] = w.Mover.Launches[0];
  EXPECT_NE(missile, w.Archer);
  const auto unit = w.Manager.GetComponentData<Components::UnitComponent>(missile);
  EXPECT_EQ(unit.UnitType(), pb::UnitComponent_UnitType_MISSILE);
  EXPECT_EQ(unit.TypeId(), w.Catalogs.UnitId("Arrow"));
  // The missile belongs to the launcher's player.
  EXPECT_EQ(unit.PlayerId, 1);
  EXPECT_EQ(launch.Target.Type, TargetType::Unit);
  EXPECT_EQ(launch.Target.Entity, w.Foe);
  EXPECT_EQ(launch.LastTargetLocation, FVector(FP(10), FP::Zero, FP::Zero));
  EXPECT_EQ(launch.ImpactEffectId, w.Catalogs.EffectId("Impact"));
  EXPECT_EQ(launch.AreaSearchEffectId, w.Catalogs.EffectId("Search"));
  EXPECT_EQ(launch.LaunchEffectId, w.Catalogs.EffectId("Shoot"));
  // Shoot leaves impactLocation out and gets true here, while Leap asks for TARGET_UNIT and gets
  // false.
  EXPECT_TRUE(launch.UnitOrLocation);
  EXPECT_TRUE(launch.ArriveOnSearchHit);
  EXPECT_TRUE(launch.DynamicSearchArea);
  // The suppression lands on whatever flies: the new missile here, the launcher itself when no
  // missile unit is named.
  EXPECT_EQ(w.State(missile).SuppressMovement.StaticCount, 1);
  EXPECT_EQ(w.State(w.Archer).SuppressMovement.StaticCount, 0) << "the launcher stays free";
  const std::string m = std::to_string(missile.Index);
  // The missile's own effect comes first, then the start effect on the target, then the launch
  // event, and Shoot itself is reported last. Their damage is 0, so no death entry gets in
  // between.
  EXPECT_EQ(w.Events.Calls, (std::vector<std::string>{"OnMissile on " + m, "OnTarget on " + std::to_string(w.Foe.Index), "launch " + m + " at unit",
                                                      "Shoot on " + std::to_string(w.Foe.Index)}));
}

TEST(MissileLaunch, TheLauncherLeapsAheadAndIsSuppressedOnce) {
  MissileWorld w;
  // Leap names no missile unit, so the launcher becomes the flying entity.
  w.Apply("Leap", w.Archer, w.Foe);
  ASSERT_EQ(w.Mover.Launches.size(), 1u);
  EXPECT_EQ(w.Mover.Launches[0].first, w.Archer);
  // Facing +x from the launcher to the target: forward 1 is one unit along +x, moved at once.
  const FVector p = w.Manager.GetComponentData<Components::PositionComponent>(w.Archer).Value;
  EXPECT_NEAR(p.x.AsFloat(), 1.0f, 1e-3f);
  EXPECT_NEAR(p.z.AsFloat(), 0.0f, 1e-3f);
  // The start is the position after the offset, about (1, 0, 0), not the origin where the launcher
  // stood.
  EXPECT_EQ(w.Mover.Launches[0].second.StartLocation, p);
  EXPECT_FALSE(w.Mover.Launches[0].second.UnitOrLocation);
  // The archer is in the mover's Flying list by now, so this launch must leave the counters at 1
  // instead of raising them to 2.
  w.Apply("Leap", w.Archer, w.Foe);
  const auto state = w.State(w.Archer);
  EXPECT_EQ(state.SuppressMovement.StaticCount, 1) << "a flying entity is not suppressed twice";
  EXPECT_EQ(state.SuppressTurning.StaticCount, 1);
  EXPECT_EQ(state.SuppressWeapon.StaticCount, 1);
}

TEST(MissileLaunch, ALocationImpactTakesTheMissileHeight) {
  MissileWorld w;
  // The target height of 9 must be replaced by the mover's 2, while x and z stay 4 and 5.
  w.Effects.ApplyEffect(w.Catalogs.EffectId("Lob"), EffectCaster::OtherCaster(w.Archer, w.Manager), EffectSource::UnitEffectSource(w.Archer, w.Manager),
                        Target::FromLocation(FVector(FP(4), FP(9), FP(5))));
  ASSERT_EQ(w.Mover.Launches.size(), 1u);
  EXPECT_EQ(w.Mover.Launches[0].second.Target.Type, TargetType::Location);
  EXPECT_EQ(w.Mover.Launches[0].second.LastTargetLocation, FVector(FP(4), FP(2), FP(5)));
}

TEST(MissileLaunch, UnresolvedEndsCreateNothing) {
  MissileWorld w;
  const EffectCaster caster = EffectCaster::OtherCaster(w.Archer, w.Manager);
  // The cast is unchecked, so Shoot has to remain a launchMissile effect in the level.
  const auto& shoot = static_cast<const Data::EffectLaunchMissile&>(*w.Catalogs.effects.GetEffect(w.Catalogs.EffectId("Shoot")));
  // Counted beforehand to show that a refused launch leaves no missile unit behind.
  const std::int32_t before = w.Actions.GetUnitComponentGroup().CalculateEntityCount();
  EXPECT_EQ(w.Missiles.ApplyEffectLaunchMissile(shoot, caster, EffectSource::UnitEffectSource(w.Archer, w.Manager), Target()),
            ApplyEffectResult::InvalidTarget);
  // Only the source entity is cleared and the target is valid, so the result can come from the
  // source alone.
  EffectSource nowhere = EffectSource::UnitEffectSource(w.Archer, w.Manager);
  nowhere.Entity = Entity();
  EXPECT_EQ(w.Missiles.ApplyEffectLaunchMissile(shoot, caster, nowhere, Target::FromEntity(w.Foe)), ApplyEffectResult::InvalidSource);
  EXPECT_EQ(w.Actions.GetUnitComponentGroup().CalculateEntityCount(), before);
  EXPECT_TRUE(w.Mover.Launches.empty());
}

TEST(MissileSearch, TheDistanceMovedSizesTheSearchAndAHitEndsTheFlight) {
  MissileWorld w;
  w.Apply("Shoot", w.Archer, w.Foe);
  const Entity missile = w.Mover.Launches.at(0).first;
  std::vector<std::optional<FP>> lengths;
  // Captured by reference below, so raising it later makes the same search function report a unit.
  std::int32_t found = 0;
  w.Effects.SetAreaSearch([&](const Data::EffectAreaSearch&, const EffectCaster&, const EffectSource&, const Target&, std::optional<FP> length,
                              std::vector<Entity>& units) {
    lengths.push_back(length);
    for (std::int32_t i = 0; i < found; ++i) units.push_back(w.Foe);
    return found;
  });
  // The two points are (3, 0, 4) and the origin, so the distance is the root of 9 + 16, which is
  // 5.
  w.Mover.Flight = MissileMover::SearchState{true, true, FVector(FP(3), FP::Zero, FP(4)), FVector::zero()};
  const EffectCaster caster = EffectCaster::OtherCaster(w.Archer, w.Manager);
  w.Actions.EnqueueLaunchMissileSearchEffect(w.Catalogs.EffectId("Search"), caster, missile, Target::FromEntity(w.Foe));
  w.Drain();
  found = 1;
  // The points are still 5 apart, yet with the dynamic area off no length may be passed on.
  w.Mover.Flight->DynamicSearchArea = false;
  w.Actions.EnqueueLaunchMissileSearchEffect(w.Catalogs.EffectId("Search"), caster, missile, Target::FromEntity(w.Foe));
  w.Drain();
  ASSERT_EQ(lengths.size(), 2u);
  EXPECT_EQ(lengths[0], std::optional<FP>(FP(5)));
  EXPECT_EQ(lengths[1], std::nullopt);
  EXPECT_EQ(w.Mover.SearchHits, std::vector<Entity>{missile}) << "only the search that found a unit";
}

TEST(MissileLaunch, AdjustImpactLocation) {
  MissileWorld w;
  pb::EffectLaunchMissile::ImpactLocationOffset offset;
  offset.set_forward(2);
  const EffectCaster caster = EffectCaster::OtherCaster(w.Archer, w.Manager);
  const FVector location(FP(10), FP::Zero, FP::Zero);
  EXPECT_EQ(w.Missiles.AdjustImpactLocation(nullptr, caster, w.Archer, Target::FromEntity(w.Foe), location), location);
  // The direction runs from the archer at x 0 to the foe at x 10, so 2 forward moves the impact
  // from 10 to 12.
  const FVector adjusted = w.Missiles.AdjustImpactLocation(&offset, caster, w.Archer, Target::FromEntity(w.Foe), location);
  EXPECT_NEAR(adjusted.x.AsFloat(), 12.0f, 1e-3f);
  // The target is straight above the archer, which leaves no ground direction to offset along, so
  // the location comes back unchanged.
  EXPECT_EQ(w.Missiles.AdjustImpactLocation(&offset, caster, w.Archer, Target::FromLocation(FVector(FP::Zero, FP(5), FP::Zero)), location),
            location)
      << "origin and goal on the same ground point";
  offset.set_direction(static_cast<pb::EffectLaunchMissile::ImpactLocationOffset::DirectionType>(7));
  EXPECT_THROW(w.Missiles.AdjustImpactLocation(&offset, caster, w.Archer, Target::FromEntity(w.Foe), location), std::invalid_argument);
}

TEST(HitSystem, FiresWithinReachAndOnlyRemovesForAGoneTarget) {
  struct Case {
    const char* name;
    double distance;
    bool fires;
  };
  // The two distances bracket the reach closely. The location also lies 5 up in both cases and the
  // first still fires, so height does not count towards the distance.
  for (const Case& c : {Case{"0.31 away fires", 0.31, true}, Case{"0.32 away waits", 0.32, false}}) {
    SCOPED_TRACE(c.name);
    MissileWorld w;
    const Entity hitter = w.Unit("Arrow");
    w.Manager.AddComponentData(hitter, HitSystem::HitLocation(EffectCaster::OtherCaster(w.Archer, w.Manager), FVector(FP(c.distance), FP(5), FP::Zero),
                                                              w.Catalogs.EffectId("OnTarget"), w.Archer));
    w.Drain();
    EXPECT_EQ(w.Events.Calls, c.fires ? std::vector<std::string>{"OnTarget at location"} : std::vector<std::string>{});
    // Firing uses the hitter up; one that waits stays in the world.
    EXPECT_EQ(w.Manager.Exists(hitter), !c.fires);
  }
  MissileWorld w;
  const Entity hitter = w.Unit("Arrow");
  w.Manager.AddComponentData(hitter, HitSystem::HitUnit(EffectCaster::OtherCaster(w.Archer, w.Manager), w.Foe, w.Catalogs.EffectId("Impact"), w.Archer));
  w.Drain();
  EXPECT_TRUE(w.Manager.Exists(hitter)) << "10 away: waits";
  // With its target gone the hitter must be removed on the next drain, without applying Impact.
  w.Manager.DestroyEntity(w.Foe);
  w.Drain();
  EXPECT_FALSE(w.Manager.Exists(hitter));
  EXPECT_TRUE(w.Events.Calls.empty()) << "no effect for a gone target";
}

}  // namespace
}  // namespace VORN::Engine::Simulation
