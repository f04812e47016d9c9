/*
 * Aiming and turning are separate steps: the helpers only store a target rotation in a unit's
 * TurningComponent, and the scheduled TurnJob later moves the RotationComponent toward it. The job
 * takes its time step from the InputSystem clock, which is borrowed between the two
 * cross-reference calls. Turns by speed go through a memo owned by the system, while timed turns
 * are computed afresh.
 */
#include "Engine/Simulation/Combat/TurningSystem.h"

#include "Engine/Simulation/Input/InputSystem.h"
#include "platform/ecs/JobChunk.h"

namespace VORN::Engine::Simulation {

using Components::PositionComponent;
using Components::RotationComponent;
using Components::UnitStatsComponent;
using Platform::Ecs::ComponentType;
using Platform::Ecs::Entity;

TurningComponent TurningComponent::FromProto(const ::vorn::engine::proto::UnitTurningComponent& message) noexcept {
  TurningComponent result(FQuaternion::identity);
  const double speed = message.turning_speed();
  // Zero, negative and NaN speeds all fail the comparison and become zero, which TurnJob treats as
  // no turning by speed.
  result.TurningSpeed = speed > 0 ? FP(speed) : FP::Zero;
  return result;
}

void TurnJob::Execute(RotationComponent& rotation, TurningComponent& turning, const UnitStatsComponent& stats,
                      TurnBySpeedMemo* memo, Entity unit) const {
  // Leaving here also freezes TurningDuration, so a timed turn resumes with its remaining time
  // once the unit can turn again.
  if (!stats.CanTurn()) return;
  const FQuaternion target = turning.TargetRotation();
  if (turning.TurningDuration <= FP::Zero) {
    if (turning.TurningSpeed < FP::Epsilon) return;
    // The lambda may depend on nothing but its inputs: the memo compares only those, so any other
    // dependency could return a stale rotation. At 180 degrees per second and a 0.05 s tick,
    // MaxDegrees is 9.
    const auto turn = [](const TurnBySpeedInputs& in) {
      return RotationComponent(FQuaternion::RotateTowards(in.From, in.To, in.MaxDegrees));
    };
    const TurnBySpeedInputs inputs{rotation.Value(), target, turning.TurningSpeed * DeltaTime};
    rotation = memo != nullptr ? memo->Get(unit, inputs, turn) : turn(inputs);
  } else if (DeltaTime < turning.TurningDuration) {
    // Dividing by the time left, not the full duration, keeps the rate even. With 90 degrees to
    // go, 3 s left and a 1 s step, it turns 1/3 of 90, then 1/2 of 60, 30 degrees each; the last
    // step lands in the branch below.
    rotation.SetValue(FQuaternion::Slerp(rotation.Value(), target, DeltaTime / turning.TurningDuration));
    turning.TurningDuration -= DeltaTime;
  } else {
    rotation.SetValue(target);
    turning.TurningDuration = FP::Zero;
  }
}

void TurnJob::Execute(const Platform::Ecs::ArchetypeChunk& chunk, int, int) const {
  const auto rotations = chunk.GetNativeArray(Rotations);
  const auto turnings = chunk.GetNativeArray(Turnings);
  const auto stats = chunk.GetNativeArray(Stats);
  const auto entities = chunk.GetNativeArray(Entities);
  for (std::size_t i = 0; i < rotations.size(); ++i) Execute(rotations[i], turnings[i], stats[i], Memo, entities[i]);
}

void TurningSystem::OnCreate() {
  DeterministicJobComponentSystemWithInitializer::OnCreate();
  m_units = GetEntityQuery({ComponentType::ReadWrite<RotationComponent>(), ComponentType::ReadWrite<TurningComponent>(),
                            ComponentType::ReadOnly<UnitStatsComponent>()});
}

void TurningSystem::InitializeCrossReferences(Bootstrap::GameWorld& world) {
  m_clock = world.GetExistingSimulationSystem<InputSystem>();
}
void TurningSystem::CleanupCrossReferences() { m_clock = nullptr; }

Platform::Ecs::JobHandle TurningSystem::OnDeterministicUpdate(Platform::Ecs::JobHandle inputDeps) {
  TurnJob job;
  // Without a clock the step is zero, so rotations and remaining durations stay as they are.
  job.DeltaTime = m_clock != nullptr ? m_clock->ScaledDeltaTime() : FP::Zero;
  job.Rotations = GetComponentTypeHandle<RotationComponent>();
  job.Turnings = GetComponentTypeHandle<TurningComponent>();
  job.Stats = GetComponentTypeHandle<UnitStatsComponent>(true);
  job.Entities = GetEntityTypeHandle();
  job.Memo = &m_turns;
  return Platform::Ecs::JobChunk::Schedule(job, m_units, inputDeps);
}

namespace {
// The direction from the unit to `position`, flat with `is2D`.
FVector DirectionTo(const PositionComponent& from, FVector position, bool is2D) noexcept {
  FVector d = position - from.Value;
  if (is2D) d.y = FP::Zero;
  return d;
}
}  // namespace

bool BehaviorTurning::TurnTowardTargetPosition(const WorldView& view, Entity unit, FVector position, bool is2D) {
  if (!view.PositionData.HasComponent(unit) || !view.TurningData.HasComponent(unit)) return false;
  const FVector d = DirectionTo(view.PositionData[unit], position, is2D);
  // A direction of almost no length cannot be normalised into a heading.
  if (d.IsNearlyZero()) return false;
  TurningComponent turning = view.TurningData[unit];
  turning.SetTargetRotation(FQuaternion::LookRotation(FVector::Normalize(d)));
  // The target was set on a local copy, so it takes effect only through this write.
  view.TurningData.SetComponent(unit, turning);
  return true;
}

bool BehaviorTurning::IsUnitInTargetTurning(FQuaternion current, FQuaternion target, FP angle) noexcept {
  current.Normalize();
  target.Normalize();
  return FQuaternion::Angle(current, target) <= angle;
}

void TurningSystem::TurnTowardTargetPosition(const WorldView& view, Entity unit, FVector position, bool is2D) {
  BehaviorTurning::TurnTowardTargetPosition(view, unit, position, is2D);
}

// Aims at a snapshot of the target's position; following a moving target takes repeated calls.
void TurningSystem::TurnTowardTarget(const WorldView& view, Entity unit, Entity target, bool is2D) {
  if (!view.PositionData.HasComponent(target)) return;
  TurnTowardTargetPosition(view, unit, view.PositionData[target].Value, is2D);
}

bool TurningSystem::IsUnitFacingTargetLocation(const PositionComponent& position, const RotationComponent& rotation,
                                               FVector target, FP arc, bool is2D) noexcept {
  const FVector d = DirectionTo(position, target, is2D);
  if (d.IsNearlyZero()) return true;
  // Half of 360 is 180, the largest angle between two rotations, so any facing passes. An arc of
  // 90 accepts up to 45 degrees either way.
  if (arc == FP::Zero) arc = FP(360);
  return FQuaternion::Angle(FQuaternion::LookRotation(FVector::Normalize(d)), rotation.Value()) <= arc / FP(2);
}

}  // namespace VORN::Engine::Simulation
