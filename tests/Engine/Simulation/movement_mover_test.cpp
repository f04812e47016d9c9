// The mover system in a full world: what a flying missile queues and in which order (searches,
// impact, kill, removal, all in the next tick's drain), pursuit of a moving target, targets that
// die or vanish in flight, and the records built from mover definitions.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Engine/Data/Catalogs/EffectRecords.h"
#include "Engine/Data/Catalogs/UpgradeData.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Movement/EffectMissileMover.h"
#include "Engine/Simulation/Movement/MoverSystem.h"
#include "SimulationTesting.h"
#include "platform/ecs/World.h"
#include "vorn/engine/mover.pb.h"

namespace VORN::Engine::Simulation {
namespace {

namespace Ecs = Platform::Ecs;
namespace pb = ::vorn::engine::proto;
using namespace Movement;
using Components::PositionComponent;
using Components::UnitStateFlags;
using Components::UnitStatsComponent;

FVector V(double x, double y, double z) { return FVector(FP(x), FP(y), FP(z)); }

struct MoverFixture : Testing::SimulationFixture {
  std::vector<std::string> Drained;  // the missile actions in drain order, with their tick

  MoverFixture() {
    const auto record = [this](ActionType type) {
      Actions.SetHandler(type, [this, type](ActionSystem&, const Action& a) {
        std::string text = std::to_string(Input.FrameCount()) + " ";
        switch (type) {
          case ActionType::ApplyLaunchMissileSearchEffect: text += "search " + std::to_string(a.EffectId); break;
          case ActionType::ApplyLaunchMissileImpactEffect:
            text += "impact " + std::to_string(a.LaunchMissileEffectId) + "/" + std::to_string(a.EffectId) +
                    (a.Target.Type == TargetType::Unit ? " unit " : " location ") + std::to_string(a.Target.Entity.Index);
            LastImpact = a;
            break;
          case ActionType::KillUnit: text += "kill " + std::to_string(a.Target.Entity.Index); break;
          default: text += "remove " + std::to_string(a.Target.Entity.Index); break;
        }
        Drained.push_back(text);
      });
    };
    for (ActionType type : {ActionType::ApplyLaunchMissileSearchEffect, ActionType::ApplyLaunchMissileImpactEffect,
                            ActionType::KillUnit, ActionType::RemoveUnit}) {
      record(type);
    }
    Step();  // the world's first step starts the clock; every later one is a tick of 1/16 s
  }

  Ecs::Entity Unit(std::int32_t id, FVector at) {
    const Ecs::Entity e = MakeUnit(id, 1, at);
    if (!Manager.HasComponent<TurningComponent>(e)) Manager.AddComponentData(e, TurningComponent());
    if (!Manager.HasComponent<MoverComponent>(e)) Manager.AddComponentData(e, MoverComponent());
    UnitStatsComponent stats = Manager.GetComponentData<UnitStatsComponent>(e);
    stats.EntityState = Components::EntityState::Normal;
    Manager.SetComponentData(e, stats);
    return e;
  }

  // A guided missile at `from` flying to `target` at `speed`, launched like the launch effect does.
  Ecs::Entity Missile(FVector from, Target target, double speed, std::int32_t impactEffect = 7,
                      MissileDeathType death = pb::EffectLaunchMissile_MissileDeathType_IMPACT, bool unitOrLocation = false) {
    const Ecs::Entity missile = Unit(100 + static_cast<std::int32_t>(Drained.size()), from);
    const FVector destination = target.Type == TargetType::Unit ? Position(target.Entity) : target.Location;
    const MoverComponent mover = MoverComponent::New(EffectCaster(), from, FVector::zero(), target, EffectSource(), destination,
                                                     FVector::zero(), 3, impactEffect, 0, death, FP(speed), unitOrLocation, false, false);
    MoverSystem::Launch(Manager, missile, mover);
    return missile;
  }

  FVector Position(Ecs::Entity e) { return Manager.GetComponentData<PositionComponent>(e).Value; }
  MoverComponent Mover(Ecs::Entity e) { return Manager.GetComponentData<MoverComponent>(e); }
  std::int32_t Frozen(Ecs::Entity e) {
    return Manager.GetComponentData<UnitStatsComponent>(e).UnitState.SuppressMovement.StaticCount;
  }
  // Steps until the missile's mover is inactive; the number of ticks, 0 when it never lands.
  int FlyToEnd(Ecs::Entity missile, int limit = 400) {
    for (int tick = 1; tick <= limit; ++tick) {
      Step();
      if (!Mover(missile).IsActive()) return tick;
    }
    return 0;
  }

  Action LastImpact;
};

TEST(MoverQueue, ArrivalQueuesSearchImpactKillAndRemovalInTheNextDrain) {
  struct Case {
    const char* name;
    std::int32_t impactEffect;
    MissileDeathType death;
    std::vector<std::string> expected;  // after the landing tick's number
  };
  const std::vector<Case> cases = {
      {"impact death", 7, pb::EffectLaunchMissile_MissileDeathType_IMPACT, {"search 5", "impact 3/7 location 0", "kill", "remove"}},
      {"survives", 7, pb::EffectLaunchMissile_MissileDeathType_NONE, {"search 5", "impact 3/7 location 0"}},
      {"no impact effect", 0, pb::EffectLaunchMissile_MissileDeathType_IMPACT, {"search 5", "kill", "remove"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MoverFixture f;
    const Ecs::Entity missile = f.Missile(V(0, 1, 0), Target::FromLocation(V(2, 1, 0)), 4.0, c.impactEffect, c.death);
    MoverComponent withSearch = f.Mover(missile);
    withSearch.AreaSearchEffect = 5;
    f.Manager.SetComponentData(missile, withSearch);
    ASSERT_EQ(f.Frozen(missile), 1);

    const int landed = f.FlyToEnd(missile);
    // 2 units at 4 per second in steps of 1/16 s (the fixed-point direction may leave one short
    // step for a ninth tick).
    ASSERT_GE(landed, 8);
    ASSERT_LE(landed, 9);
    EXPECT_EQ(f.Position(missile), V(2, 1, 0));
    EXPECT_EQ(f.Frozen(missile), 0);  // unfrozen in the landing tick
    const std::int32_t landingTick = f.Input.FrameCount();
    // Every tick of flight queued its search; the landing tick's actions run in the next drain.
    EXPECT_EQ(f.Drained.size(), static_cast<std::size_t>(landed - 1));
    f.Drained.clear();
    f.Step();
    std::vector<std::string> expected;
    for (std::string text : c.expected) {
      if (text == "kill" || text == "remove") text += " " + std::to_string(missile.Index);
      expected.push_back(std::to_string(landingTick + 1) + " " + text);
    }
    EXPECT_EQ(f.Drained, expected);
    // An inactive mover is left alone, except that it follows its unit's position.
    f.Manager.SetComponentData(missile, PositionComponent(V(9, 9, 9)));
    f.Drained.clear();
    f.Step();
    f.Step();
    EXPECT_TRUE(f.Drained.empty());
    EXPECT_EQ(f.Mover(missile).LastLocation, V(9, 9, 9));
    EXPECT_EQ(f.Position(missile), V(9, 9, 9));
  }
}

TEST(MoverQueue, RelaunchFreezesOnceAndARemovedMissileLandsNowhere) {
  MoverFixture f;
  const Ecs::Entity missile = f.Missile(V(0, 0, 0), Target::FromLocation(V(50, 0, 0)), 1.0);
  MoverSystem::Launch(f.Manager, missile, f.Mover(missile));  // re-launch in flight
  EXPECT_EQ(f.Frozen(missile), 1);
  f.Step();
  UnitStatsComponent stats = f.Manager.GetComponentData<UnitStatsComponent>(missile);
  stats.EntityState = Components::EntityState::Removing;
  f.Manager.SetComponentData(missile, stats);
  f.Step();
  f.Step();
  EXPECT_FALSE(f.Mover(missile).IsActive());
  EXPECT_TRUE(f.Drained.empty());
  EXPECT_EQ(f.Frozen(missile), 1);  // deactivated without impact and without unfreezing
}

// The launch effect's mover: a launch writes the record the mover system flies; the launch
// effect holds the missile itself, and the landing releases that hold exactly once.
TEST(MoverQueue, EffectLaunchesFlyAsMoverRecordsAndLandOnce) {
  MoverFixture f;
  const Data::CatalogSet catalogs;
  EffectMissileMover mover(f.Manager, catalogs);
  const Ecs::Entity missile = f.Unit(300, V(0, 0, 0));
  EXPECT_FALSE(mover.IsFlying(f.Manager, missile));
  EXPECT_FALSE(mover.Search(missile).has_value());
  // What the launch effect does before it hands the flight over: hold the unit once.
  UnitStatsComponent stats = f.Manager.GetComponentData<UnitStatsComponent>(missile);
  stats.UnitState.SuppressMovement.StaticCount += 1;
  stats.UnitState.SuppressTurning.StaticCount += 1;
  stats.UnitState.SuppressWeapon.StaticCount += 1;
  f.Manager.SetComponentData(missile, stats);
  MissileLaunch launch;
  launch.StartLocation = V(0, 0, 0);
  launch.Target = Target::FromLocation(V(2, 0, 0));
  launch.LastTargetLocation = V(2, 0, 0);
  launch.LaunchEffectId = 3;
  launch.ImpactEffectId = 7;
  launch.Speed = FP(16);
  launch.DynamicSearchArea = true;
  const pb::Effect definition;
  const Data::EffectLaunchMissile effect(3, "Launch", &definition);
  Common::FixedPointMath::FRandom random(1);
  mover.Launch(missile, effect, launch, random);
  ASSERT_TRUE(mover.IsFlying(f.Manager, missile));
  EXPECT_EQ(f.Frozen(missile), 1);  // the record alone: no second hold
  EXPECT_EQ(f.Mover(missile).LaunchEffect, 3);
  const auto search = mover.Search(missile);
  ASSERT_TRUE(search.has_value());
  EXPECT_TRUE(search->DynamicSearchArea);
  EXPECT_FALSE(search->ArriveOnSearchHit);
  mover.SetAreaSearchHit(missile);
  EXPECT_TRUE(static_cast<bool>(f.Mover(missile).AreaSearchHit));
  for (int tick = 0; tick < 8 && f.Mover(missile).IsActive(); ++tick) f.Step();
  f.Step();
  EXPECT_FALSE(f.Mover(missile).IsActive());
  ASSERT_FALSE(f.Drained.empty());
  EXPECT_NE(f.Drained.front().find("impact 3/7 location"), std::string::npos) << f.Drained.front();
  EXPECT_EQ(f.Frozen(missile), 0);
}

TEST(MoverPursuit, GuidedMissileCatchesAMovingTargetAndHitsIt) {
  MoverFixture f;
  const Ecs::Entity target = f.Unit(1, V(10, 0, 0));
  const Ecs::Entity missile = f.Missile(V(0, 0, 0), Target::FromEntity(target), 8.0);
  MoverComponent offset = f.Mover(missile);
  offset.TargetOffset = V(0, 1, 0);  // aims at the chest
  f.Manager.SetComponentData(missile, offset);
  int ticks = 0;
  while (f.Mover(missile).IsActive() && ticks < 400) {
    // The target walks away along z at 2 per second.
    const FVector p = f.Position(target);
    f.Manager.SetComponentData(target, PositionComponent(FVector(p.x, p.y, p.z + FP(2) / FP(16))));
    f.Step();
    ++ticks;
  }
  ASSERT_LT(ticks, 400);
  EXPECT_GT(ticks, 20);  // longer than the 10 units straight ahead would take
  // It lands exactly on the target's point of this tick plus the offset.
  EXPECT_EQ(f.Position(missile), f.Position(target) + V(0, 1, 0));
  f.Step();
  ASSERT_FALSE(f.Drained.empty());
  EXPECT_NE(f.Drained.front().find("impact 3/7 unit " + std::to_string(target.Index)), std::string::npos) << f.Drained.front();
}

TEST(MoverPursuit, TargetThatDiesOrVanishesInFlight) {
  // Dead at impact: with UnitOrLocation the impact goes to the landing point and still names
  // the unit; without it, to the unit unchanged.
  for (const bool unitOrLocation : {true, false}) {
    SCOPED_TRACE(unitOrLocation);
    MoverFixture f;
    const Ecs::Entity target = f.Unit(1, V(4, 0, 0));
    const Ecs::Entity missile = f.Missile(V(0, 0, 0), Target::FromEntity(target), 8.0, 7,
                                          pb::EffectLaunchMissile_MissileDeathType_IMPACT, unitOrLocation);
    f.Step();
    UnitStatsComponent stats = f.Manager.GetComponentData<UnitStatsComponent>(target);
    stats.MarkDeath(true);
    f.Manager.SetComponentData(target, stats);
    ASSERT_GT(f.FlyToEnd(missile), 0);
    f.Step();
    ASSERT_EQ(f.Drained.size(), 3u);
    EXPECT_EQ(f.LastImpact.Target.Entity, target);
    EXPECT_EQ(f.LastImpact.Target.Type, unitOrLocation ? TargetType::Location : TargetType::Unit);
    if (unitOrLocation) {
      EXPECT_EQ(f.LastImpact.Target.Location, V(4, 0, 0));
    }
  }
  // Removed from the world: the missile flies on to the last known point as a location missile.
  {
    MoverFixture f;
    const Ecs::Entity target = f.Unit(1, V(4, 0, 0));
    const Ecs::Entity missile = f.Missile(V(0, 0, 0), Target::FromEntity(target), 8.0);
    f.Step();
    f.Manager.SetComponentData(target, PositionComponent(V(4, 0, 2)));
    f.Step();
    f.Manager.DestroyEntity(target);
    f.Step();
    EXPECT_EQ(f.Mover(missile).Target.Type, TargetType::Location);
    ASSERT_GT(f.FlyToEnd(missile), 0);
    EXPECT_EQ(f.Position(missile), V(4, 0, 2));
    f.Step();
    EXPECT_NE(f.Drained.front().find("impact 3/7 location"), std::string::npos) << f.Drained.front();
  }
  // Bound to its target: killed and removed at once, without impact and without moving, its
  // search of that tick still queued.
  {
    MoverFixture f;
    const Ecs::Entity target = f.Unit(1, V(8, 0, 0));
    const Ecs::Entity missile = f.Missile(V(0, 0, 0), Target::FromEntity(target), 1.0);
    MoverComponent bound = f.Mover(missile);
    bound.DestroyIfOrphan = true;
    bound.AreaSearchEffect = 5;
    f.Manager.SetComponentData(missile, bound);
    f.Step();
    const FVector before = f.Position(missile);
    f.Manager.DestroyEntity(target);
    f.Drained.clear();
    f.Step();
    EXPECT_EQ(f.Position(missile), before);
    EXPECT_TRUE(f.Mover(missile).IsActive());
    f.Drained.clear();
    f.Step();
    const std::string tick = std::to_string(f.Input.FrameCount()) + " ";
    const std::string index = std::to_string(missile.Index);
    EXPECT_EQ(f.Drained, (std::vector<std::string>{tick + "search 5", tick + "kill " + index, tick + "remove " + index}));
    EXPECT_EQ(f.Frozen(missile), 1);
  }
}

TEST(MoverRecords, DefinitionsDrawTheirSpreadsInOrderAndDegenerateOnesAreMended) {
  // How many values FromProto took from the generator: the next value after it matches a fresh
  // generator's after that many spreads.
  const auto draws = [](const pb::Mover& proto) {
    FRandom random(11);
    MoverParameters::FromProto("M", proto, random);
    const std::int32_t next = random.Next();
    for (int n = 0; n < 4; ++n) {
      FRandom reference(11);
      for (int i = 0; i < n; ++i) reference.Next(FP::Zero, FP::Zero);
      if (reference.Next() == next) return n;
    }
    return -1;
  };
  pb::Mover guided;
  guided.mutable_guidance()->set_speed(3);
  pb::Mover ballistic;
  ballistic.mutable_ballistic()->set_flight_time(1);
  pb::Mover sine;
  sine.mutable_sine_wave()->set_speed(2);
  sine.mutable_sine_wave()->set_peak_count(2);
  pb::Mover orbit;
  orbit.mutable_orbiting()->set_radius(2);
  EXPECT_EQ(draws(guided), 2);
  EXPECT_EQ(draws(ballistic), 2);
  EXPECT_EQ(draws(sine), 0);
  EXPECT_EQ(draws(orbit), 0);

  FRandom random(3);
  // A data mover with zero speed and no spread flies at speed 0; the spreads add to the numbers.
  guided.mutable_guidance()->set_speed(0);
  EXPECT_EQ(MoverParameters::FromProto("G", guided, random).CurrentSpeed, FP::Zero);
  guided.mutable_guidance()->set_speed_range(1);
  const FP spread = MoverParameters::FromProto("G", guided, random).CurrentSpeed;
  EXPECT_GE(spread, FP::Zero);
  EXPECT_LE(spread, FP(1.001));

  pb::Mover badPeaks;
  badPeaks.mutable_sine_wave()->set_peak_count(-3);
  EXPECT_EQ(MoverParameters::FromProto("S", badPeaks, random).PeakCount, 1);

  pb::Mover none;
  none.set_no_rotation(true);
  const MoverParameters fallback = MoverParameters::FromProto("N", none, random);
  EXPECT_EQ(fallback.CurrentSpeed, FP::One);
  EXPECT_EQ(fallback.MaxSpeed, FP::One);
  EXPECT_FALSE(fallback.NoRotation);

  // Orbit axes: given ones are normalised, absent, zero or too short ones point up.
  pb::Mover tilted;
  tilted.mutable_orbiting()->mutable_axis()->set_right(3);
  const FVector axis = MoverParameters::FromProto("O", tilted, random).Axis;
  EXPECT_NEAR(axis.x.AsDouble(), 1.0, 1e-6);
  EXPECT_EQ(axis.y, FP::Zero);
  tilted.mutable_orbiting()->mutable_axis()->set_right(1e-12);
  EXPECT_EQ(MoverParameters::FromProto("O", tilted, random).Axis, FVector::up());
  EXPECT_EQ(MoverParameters::FromProto("O", orbit, random).Axis, FVector::up());
  EXPECT_TRUE(MoverParameters::FromProto("O", orbit, random).DestroyIfTimeUp == false);
  orbit.mutable_orbiting()->set_life_period(2);
  EXPECT_TRUE(MoverParameters::FromProto("O", orbit, random).DestroyIfTimeUp);
}

TEST(MoverRecords, NewFromADefinitionFillsTheModelAndFallsBackWithoutOne) {
  Ecs::World world{"Movers"};
  pb::Effect definition;
  const Data::EffectLaunchMissile effect(12, "Launch", &definition);
  FRandom random(5);
  const auto build = [&](const pb::Mover& proto) {
    const Data::MoverInfo info(1, "Mover", proto);
    return MoverComponent::New(effect, EffectCaster(), EffectSource(), V(1, 0, 1), V(0, 2, 0), Target::FromLocation(V(9, 0, 9)),
                               V(9, 0, 9), V(0, 1, 0), 7, 8, pb::EffectLaunchMissile_MissileDeathType_NONE, info, random, true, true,
                               false, world.EntityManager());
  };
  pb::Mover orbit;
  orbit.mutable_orbiting()->set_radius(2);
  orbit.mutable_orbiting()->set_speed(FP::Pi.AsDouble() * 2.0);
  orbit.mutable_orbiting()->set_bind_to_owner(true);
  const MoverComponent orbiting = build(orbit);
  EXPECT_EQ(orbiting.Type, MoverType::Orbiting);
  EXPECT_EQ(orbiting.LaunchEffect, 12);
  EXPECT_EQ(orbiting.ImpactEffect, 7);
  EXPECT_EQ(orbiting.AreaSearchEffect, 8);
  EXPECT_TRUE(orbiting.DestroyIfOrphan);
  EXPECT_EQ(orbiting.LastStartPosition, V(1, 0, 1));
  EXPECT_EQ(orbiting.StartPosition, V(1, 0, 1));
  EXPECT_EQ(orbiting.MoverLocation, V(1, 0, 1));
  EXPECT_NEAR(orbiting.Parameters.DegreePerSecond.AsDouble(), 180.0, 1e-3);  // one turn in 2 s
  EXPECT_NEAR(orbiting.Parameters.InitialVector.x.AsDouble(), 2.0 / std::sqrt(2.0), 1e-4);
  EXPECT_NEAR(orbiting.Parameters.InitialVector.z.AsDouble(), -2.0 / std::sqrt(2.0), 1e-4);
  // An orbit of radius 0 has no turn time: it keeps the data's angular speed (0 here) instead of
  // the -1 a division by zero gives.
  orbit.mutable_orbiting()->set_radius(0);
  EXPECT_EQ(build(orbit).Parameters.DegreePerSecond, FP::Zero);

  // No motion: a guided mover of speed 1 that is no longer a unit-or-location missile.
  const MoverComponent fallback = build(pb::Mover());
  EXPECT_EQ(fallback.Type, MoverType::Guidance);
  EXPECT_EQ(fallback.Parameters.CurrentSpeed, FP::One);
  EXPECT_FALSE(fallback.UnitOrLocation);
  EXPECT_TRUE(fallback.ArriveOnSearchHit);
  EXPECT_EQ(fallback.LaunchEffect, 12);
  EXPECT_EQ(fallback.StartPosition, FVector::zero());
  EXPECT_EQ(fallback.MoverLocation, V(1, 0, 1));
}

}  // namespace
}  // namespace VORN::Engine::Simulation
