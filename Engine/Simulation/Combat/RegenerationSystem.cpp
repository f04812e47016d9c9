/*
 * Schedules one chunk job per deterministic update that counts down regeneration delays and moves
 * health, mana and shield by rate times tick. The query fixes which chunks are visited, the clock
 * found during cross-reference setup gives the scaled tick, and the job receives both the tick and
 * new type handles on every update.
 */
#include "Engine/Simulation/Combat/RegenerationSystem.h"

#include <algorithm>

#include "Engine/Simulation/Input/InputSystem.h"
#include "platform/ecs/JobChunk.h"

namespace VORN::Engine::Simulation {

using Components::UnitHealthComponent;
using Components::UnitManaComponent;
using Components::UnitShieldComponent;
using Platform::Ecs::ComponentType;

namespace {

FP ClampTo(FP value, FP low, FP high) noexcept { return std::max(low, std::min(value, high)); }

// Counts the delay down; true when the value may move this tick.
bool Regenerates(FP& delay, FP dt) noexcept {
  // The tick that uses up a delay still returns false and its surplus is dropped: a delay of 0.1
  // with a tick of 0.25 ends at -0.15, and the value first moves on the next tick.
  if (delay > FP::Zero) {
    delay -= dt;
    return false;
  }
  return true;
}

}  // namespace

void RegenerationJob::Execute(UnitHealthComponent& health, UnitManaComponent& mana, UnitShieldComponent& shield) const noexcept {
  const FP dt = DeltaTime;
  // Health has no lower bound here: a negative rate lowers it without a floor.
  if (Regenerates(health.RegenerationDelay, dt))
    health.m_curHealth = std::min(health.m_curHealth + health.Regeneration * dt, health.MaxHealth);
  // The inner clamp matters for a value above its maximum: mana 120 of 100 at rate -10 and tick
  // 0.5 becomes 100, then 95, where a single outer clamp would give 100.
  if (Regenerates(mana.RegenerationDelay, dt))
    mana.m_curMana = ClampTo(ClampTo(mana.m_curMana, FP::Zero, mana.MaxMana) + mana.Regeneration * dt, FP::Zero, mana.MaxMana);
  if (Regenerates(shield.RegenerationDelay, dt))
    shield.m_curShield =
        ClampTo(ClampTo(shield.m_curShield, FP::Zero, shield.MaxShield) + shield.Regeneration * dt, FP::Zero, shield.MaxShield);
}

void RegenerationJob::Execute(const Platform::Ecs::ArchetypeChunk& chunk, int, int) const {
  const auto healths = chunk.GetNativeArray(Healths);
  const auto manas = chunk.GetNativeArray(Manas);
  const auto shields = chunk.GetNativeArray(Shields);
  for (std::size_t i = 0; i < healths.size(); ++i) Execute(healths[i], manas[i], shields[i]);
}

void RegenerationSystem::OnCreate() {
  DeterministicJobComponentSystemWithInitializer::OnCreate();
  m_units = GetEntityQuery({ComponentType::ReadWrite<UnitHealthComponent>(), ComponentType::ReadWrite<UnitManaComponent>(),
                            ComponentType::ReadWrite<UnitShieldComponent>()});
}

void RegenerationSystem::InitializeCrossReferences(Bootstrap::GameWorld& world) {
  m_clock = world.GetExistingSimulationSystem<InputSystem>();
}
void RegenerationSystem::CleanupCrossReferences() { m_clock = nullptr; }

Platform::Ecs::JobHandle RegenerationSystem::OnDeterministicUpdate(Platform::Ecs::JobHandle inputDeps) {
  RegenerationJob job;
  // Without a clock the tick is zero, so neither delays nor rates advance.
  job.DeltaTime = m_clock != nullptr ? m_clock->ScaledDeltaTime() : FP::Zero;
  job.Healths = GetComponentTypeHandle<UnitHealthComponent>();
  job.Manas = GetComponentTypeHandle<UnitManaComponent>();
  job.Shields = GetComponentTypeHandle<UnitShieldComponent>();
  return Platform::Ecs::JobChunk::Schedule(job, m_units, inputDeps);
}

}  // namespace VORN::Engine::Simulation
