// Turning and regeneration: the per-unit steps as tick tables, and both systems stepping the
// units of a real game world once per admitted tick.
#include <gtest/gtest.h>

#include <cmath>

#include "Engine/Simulation/Combat/RegenerationSystem.h"
#include "Engine/Simulation/Combat/TurningSystem.h"
#include "tests/Engine/Simulation/SimulationTesting.h"

namespace VORN::Engine::Simulation {
namespace {

using Components::EntityState;
using Components::PositionComponent;
using Components::RotationComponent;
using Components::UnitHealthComponent;
using Components::UnitManaComponent;
using Components::UnitShieldComponent;
using Components::UnitStatsComponent;

const FP kTick = FP(1) / FP(16);

TurnJob Turn() {
  TurnJob job;
  job.DeltaTime = kTick;
  return job;
}
RegenerationJob Regenerate() {
  RegenerationJob job;
  job.DeltaTime = kTick;
  return job;
}

UnitStatsComponent Living() {
  UnitStatsComponent stats;
  stats.EntityState = EntityState::Normal;
  return stats;
}

double DegreesBetween(FQuaternion a, FQuaternion b) { return static_cast<double>(FQuaternion::Angle(a, b)); }

// Component-wise distance (Angle's arc cosine is coarse next to zero angles).
double Distance(FQuaternion a, FQuaternion b) {
  a.Normalize();
  b.Normalize();
  const double d[] = {static_cast<double>(a.x - b.x), static_cast<double>(a.y - b.y), static_cast<double>(a.z - b.z),
                      static_cast<double>(a.w - b.w)};
  return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2] + d[3] * d[3]);
}

FQuaternion Yaw(int degrees) { return FQuaternion::Euler(FP::Zero, FP(degrees), FP::Zero); }

TEST(Turning, BySpeedAtMostSpeedTimesTickAndNeverPastTheTarget) {
  const TurnJob job = Turn();
  RotationComponent rotation(FQuaternion::identity);
  TurningComponent turning(FQuaternion::identity, FP(180));
  turning.SetTargetRotation(Yaw(90));
  std::vector<double> turned;
  for (int tick = 1; tick <= 9; ++tick) {
    job.Execute(rotation, turning, Living());
    turned.push_back(DegreesBetween(FQuaternion::identity, rotation.Value()));
  }
  EXPECT_NEAR(turned[0], 11.25, 0.01);
  EXPECT_NEAR(turned[3], 45.0, 0.02);
  EXPECT_NEAR(turned[7], 90.0, 0.02);  // 8 ticks of 11.25 degrees
  EXPECT_NEAR(turned[8], 90.0, 0.02);  // and no further
}

TEST(Turning, TimedTurnsEndOnTimeAndANewTargetCancelsThem) {
  const TurnJob job = Turn();
  // Speed 0 never turns by speed, but a timed turn still works: 0.5 s is eight ticks.
  RotationComponent rotation(FQuaternion::identity);
  TurningComponent turning(FQuaternion::identity, FP::Zero);
  turning.SetTargetRotation(Yaw(80));
  job.Execute(rotation, turning, Living());
  EXPECT_EQ(rotation.Value(), FQuaternion::identity);
  turning.TurningDuration = FP(1) / FP(2);
  for (int tick = 1; tick <= 7; ++tick) job.Execute(rotation, turning, Living());
  EXPECT_GT(Distance(rotation.Value(), Yaw(80)), 0.005);
  EXPECT_GT(turning.TurningDuration, FP::Zero);
  job.Execute(rotation, turning, Living());
  EXPECT_EQ(turning.TurningDuration, FP::Zero);
  EXPECT_LT(Distance(rotation.Value(), Yaw(80)), 1e-6);

  // Halfway through a timed turn a new target ends the timing; the turn goes on by speed.
  RotationComponent other(FQuaternion::identity);
  TurningComponent timed(FQuaternion::identity, FP(16));
  timed.SetTargetRotation(Yaw(90));
  timed.TurningDuration = FP(1);
  for (int tick = 1; tick <= 8; ++tick) job.Execute(other, timed, Living());
  const double before = DegreesBetween(FQuaternion::identity, other.Value());
  FQuaternion unnormalized(FP::Zero, FP(3), FP::Zero, FP(3));
  timed.SetTargetRotation(unnormalized);
  EXPECT_EQ(timed.TurningDuration, FP::Zero);
  EXPECT_NEAR(static_cast<double>(unnormalized.w), std::sqrt(0.5), 1e-6);  // the caller's copy is normalised too
  job.Execute(other, timed, Living());
  EXPECT_NEAR(DegreesBetween(FQuaternion::identity, other.Value()) - before, 1.0, 0.02);  // 16 deg/s for 1/16 s
}

// The memo of turns by speed must give the very bits of the plain step: two units share one
// memo (one starts as the other's index reused by a later unit), their targets change, and one
// is turned at another speed with the same rotation and target.
TEST(Turning, AMemoOfTurnsGivesTheBitsOfThePlainStep) {
  const TurnJob job = Turn();
  TurnBySpeedMemo memo;
  struct Walker {
    Platform::Ecs::Entity Unit;
    RotationComponent Plain{FQuaternion::identity}, Memoized{FQuaternion::identity};
    TurningComponent PlainTurning{FQuaternion::identity, FP(90)}, MemoizedTurning{FQuaternion::identity, FP(90)};
  };
  Walker walkers[] = {{Platform::Ecs::Entity{3, 1}}, {Platform::Ecs::Entity{3, 2}}, {Platform::Ecs::Entity{7, 1}}};
  walkers[2].PlainTurning.TurningSpeed = walkers[2].MemoizedTurning.TurningSpeed = FP(45);
  for (int tick = 0; tick < 100; ++tick) {
    for (std::size_t w = 0; w < std::size(walkers); ++w) {
      Walker& walker = walkers[w];
      if (tick % 13 == 0 && tick < 30) {  // three targets, a different one for each walker
        const FQuaternion target = Yaw(static_cast<int>(17 * tick + 50 * w));
        walker.PlainTurning.SetTargetRotation(target);
        walker.MemoizedTurning.SetTargetRotation(target);
      }
      job.Execute(walker.Plain, walker.PlainTurning, Living());
      job.Execute(walker.Memoized, walker.MemoizedTurning, Living(), &memo, walker.Unit);
      ASSERT_EQ(walker.Memoized.Value(), walker.Plain.Value()) << "walker " << w << " tick " << tick;
    }
  }
  // They reached their targets (a turn may end on the target's negation, the same rotation).
  for (const Walker& walker : walkers) EXPECT_LT(DegreesBetween(walker.Plain.Value(), walker.PlainTurning.TargetRotation()), 0.1);
}

TEST(Turning, UnitsThatCannotTurnKeepRotationAndTarget) {
  const TurnJob job = Turn();
  UnitStatsComponent dead = Living();
  dead.EntityState = EntityState::Uninitialized;
  UnitStatsComponent suppressed = Living();
  suppressed.UnitState.SuppressTurning.DynamicCount = 1;
  for (const UnitStatsComponent& stats : {dead, suppressed}) {
    RotationComponent rotation(FQuaternion::identity);
    TurningComponent turning(Yaw(90), FP(360));
    turning.TurningDuration = FP(1);
    job.Execute(rotation, turning, stats);
    EXPECT_EQ(rotation.Value(), FQuaternion::identity);
    EXPECT_EQ(turning.TurningDuration, FP(1));
  }
  vorn::engine::proto::UnitTurningComponent data;
  data.set_turning_speed(-45);
  EXPECT_EQ(TurningComponent::FromProto(data).TurningSpeed, FP::Zero);
  data.set_turning_speed(270.5);
  EXPECT_EQ(TurningComponent::FromProto(data).TurningSpeed, FP(270.5));
  EXPECT_EQ(TurningComponent::FromProto(data).TargetRotation(), FQuaternion::identity);
}

TEST(Turning, FacingAndTurningTests) {
  const PositionComponent at(FVector(FP(10), FP::Zero, FP(10)));
  const RotationComponent facingForward(FQuaternion::identity);  // looks along +z
  struct Case {
    FVector target;
    int arc;
    bool is2D;
    bool faces;
  };
  const Case cases[] = {
      {FVector(FP(10), FP::Zero, FP(20)), 10, true, true},
      {FVector(FP(19), FP::Zero, FP(20)), 90, true, true},   // 42 degrees off
      {FVector(FP(22), FP::Zero, FP(20)), 90, true, false},  // 50 degrees off
      {FVector(FP(10), FP::Zero, FP(0)), 0, true, true},     // behind, but arc 0 is the full circle
      {FVector(FP(10), FP::Zero, FP(0)), 350, true, false},
      {FVector(FP(10), FP(7), FP(10)), 1, true, true},        // straight above: its own place in 2D
      {FVector(FP(10), FP(30), FP(11)), 90, false, false},    // steeply above in 3D
      {FVector(FP(10), FP(30), FP(11)), 90, true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TurningSystem::IsUnitFacingTargetLocation(at, facingForward, c.target, FP(c.arc), c.is2D), c.faces)
        << static_cast<double>(c.target.x) << "," << static_cast<double>(c.target.y) << "," << static_cast<double>(c.target.z)
        << " arc " << c.arc;
  }
  EXPECT_TRUE(BehaviorTurning::IsUnitInTargetTurning(Yaw(10), Yaw(30), FP(20) + FP::Epsilon));
  EXPECT_FALSE(BehaviorTurning::IsUnitInTargetTurning(Yaw(10), Yaw(40), FP(20)));
  EXPECT_TRUE(BehaviorTurning::IsUnitInTargetTurning(FQuaternion(FP::Zero, FP::Zero, FP::Zero, FP(5)), FQuaternion::identity, FP::Zero));
}

TEST(Regeneration, TickTables) {
  const RegenerationJob job = Regenerate();
  // Health 50/100 at 4 per second: 0.25 a tick, stopping exactly at 100.
  UnitHealthComponent health;
  health.m_curHealth = FP(50);
  health.MaxHealth = FP(100);
  health.Regeneration = FP(4);
  UnitManaComponent mana;
  mana.m_curMana = FP(1);
  mana.MaxMana = FP(10);
  mana.Regeneration = FP(-8);  // drains to 0 and no further
  UnitShieldComponent shield;
  shield.m_curShield = FP(5);
  shield.MaxShield = FP(20);
  shield.Regeneration = FP(16);
  shield.RegenerationDelay = FP(3) / FP(16);  // a hit three ticks ago... still waiting
  job.Execute(health, mana, shield);
  EXPECT_EQ(health.m_curHealth, FP(50) + FP(1) / FP(4));
  EXPECT_EQ(mana.m_curMana, FP(1) / FP(2));
  EXPECT_EQ(shield.m_curShield, FP(5));
  job.Execute(health, mana, shield);
  job.Execute(health, mana, shield);
  EXPECT_EQ(mana.m_curMana, FP::Zero);
  EXPECT_EQ(shield.m_curShield, FP(5));
  EXPECT_LE(shield.RegenerationDelay, FP::Zero);
  job.Execute(health, mana, shield);  // the delay ran out last tick: regenerating now
  EXPECT_EQ(shield.m_curShield, FP(6));
  for (int i = 0; i < 400; ++i) job.Execute(health, mana, shield);
  EXPECT_EQ(health.m_curHealth, FP(100));
  EXPECT_EQ(shield.m_curShield, FP(20));
  EXPECT_EQ(mana.m_curMana, FP::Zero);

  // Above a lowered maximum: cut on the first tick without a delay, even at rate 0.
  UnitHealthComponent over;
  over.m_curHealth = FP(150);
  over.MaxHealth = FP(130);
  UnitManaComponent overMana;
  overMana.m_curMana = FP(-3);
  overMana.MaxMana = FP(10);
  UnitShieldComponent none;
  job.Execute(over, overMana, none);
  EXPECT_EQ(over.m_curHealth, FP(130));
  EXPECT_EQ(overMana.m_curMana, FP::Zero);
  // Health has no floor here.
  over.Regeneration = FP(-32 * 16);
  over.m_curHealth = FP(1);
  job.Execute(over, overMana, none);
  EXPECT_EQ(over.m_curHealth, FP(1) - FP(32));
}

TEST(CombatSystems, TurnAndRegenerateOncePerAdmittedTick) {
  auto world = Bootstrap::CreateAndInitializeWorld("W", HostServices{});
  HeadlessFixedStepPlatform host;
  Testing::GatedProxy proxy;
  auto& input = *world->GetExistingSimulationSystem<InputSystem>();
  input.SetPlatform(&host);
  input.SetInputProxy(&proxy);
  auto& manager = world->SimulationWorld().EntityManager();
  using Platform::Ecs::ComponentType;
  const auto unit = manager.CreateEntity({ComponentType::ReadWrite<RotationComponent>(), ComponentType::ReadWrite<TurningComponent>(),
                                          ComponentType::ReadWrite<UnitStatsComponent>(), ComponentType::ReadWrite<UnitHealthComponent>(),
                                          ComponentType::ReadWrite<UnitManaComponent>(), ComponentType::ReadWrite<UnitShieldComponent>()});
  manager.SetComponentData(unit, RotationComponent(FQuaternion::identity));
  TurningComponent turning(FQuaternion::identity, FP(180));
  turning.SetTargetRotation(Yaw(90));
  manager.SetComponentData(unit, turning);
  manager.SetComponentData(unit, Living());
  UnitHealthComponent health;
  health.m_curHealth = FP(50);
  health.MaxHealth = FP(100);
  health.Regeneration = FP(4);
  manager.SetComponentData(unit, health);

  host.Advance();
  world->GetSimulationSystemGroup().Update();  // no tick admitted yet
  EXPECT_EQ(manager.template GetComponentData<UnitHealthComponent>(unit).m_curHealth, FP(50));
  proxy.Open = true;
  for (int i = 0; i < 4; ++i) {
    host.Advance();
    world->GetSimulationSystemGroup().Update();
  }
  EXPECT_EQ(input.FrameCount(), 4);
  EXPECT_EQ(manager.template GetComponentData<UnitHealthComponent>(unit).m_curHealth, FP(51));
  EXPECT_NEAR(DegreesBetween(FQuaternion::identity, manager.template GetComponentData<RotationComponent>(unit).Value()), 45.0, 0.05);

  // Aiming through the world view: the own place (or straight above it in 2D) changes nothing;
  // a real direction sets the target and ends a timed turn.
  manager.AddComponentData(unit, PositionComponent(FVector(FP(4), FP::Zero, FP(4))));
  TurningComponent timed = manager.template GetComponentData<TurningComponent>(unit);
  timed.TurningDuration = FP(2);
  manager.SetComponentData(unit, timed);
  const WorldView fresh(*world->GetExistingSimulationSystem<TurningSystem>(), false);
  EXPECT_FALSE(BehaviorTurning::TurnTowardTargetPosition(fresh, unit, FVector(FP(4), FP(9), FP(4)), true));
  EXPECT_EQ(manager.template GetComponentData<TurningComponent>(unit).TurningDuration, FP(2));
  EXPECT_TRUE(BehaviorTurning::TurnTowardTargetPosition(fresh, unit, FVector(FP(4), FP(9), FP(-6)), true));
  const TurningComponent aimed = manager.template GetComponentData<TurningComponent>(unit);
  EXPECT_EQ(aimed.TurningDuration, FP::Zero);
  EXPECT_LT(Distance(aimed.TargetRotation(), Yaw(180)), 1e-6);  // looking along -z
  const auto nobody = Platform::Ecs::Entity{};
  EXPECT_FALSE(BehaviorTurning::TurnTowardTargetPosition(fresh, nobody, FVector(FP(1), FP(1), FP(1)), false));
  TurningSystem::TurnTowardTarget(fresh, unit, nobody, true);  // a target without a position: nothing
  EXPECT_LT(Distance(manager.template GetComponentData<TurningComponent>(unit).TargetRotation(), Yaw(180)), 1e-6);
}

}  // namespace
}  // namespace VORN::Engine::Simulation
