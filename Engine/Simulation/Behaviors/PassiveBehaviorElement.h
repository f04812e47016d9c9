#pragma once
// Building and reading one passive-behaviour instance (PassiveBehaviorBufferElement): a new
// instance from its definition, the damage-response cooldown, and the caster its effects use.

#include <cstdint>

#include "Engine/Data/Catalogs/BehaviorData.h"
#include "Engine/Simulation/Combat/CombatComponents.h"

namespace VORN::Engine::Simulation::PassiveBehaviorElements {

// A new instance of `info` with `count` stacks: enabled, not marked for removal, no progress, no
// tags, no unit modification and no retained caster; the timing and effect ids from the
// definition. An absent `periodic_effect_count` reads as -1 (the periodic effect never runs out).
PassiveBehaviorBufferElement NewPassiveBehavior(const Data::BehaviorInfo& info, std::int32_t count);

// {0, 0} without a response; else no remaining cooldown and the response's cooldown.
DamageResponseStatus DamageResponseFromProto(const ::vorn::engine::proto::Behavior& definition);
inline bool CanUseDamageResponse(const DamageResponseStatus& status) noexcept { return status.RemainingCooldown <= FP::Zero; }
// Starts the cooldown; false (and nothing changed) when the response has none.
inline bool UseDamageResponse(DamageResponseStatus& status) noexcept {
  if (status.Cooldown <= FP::Zero) return false;
  status.RemainingCooldown = status.Cooldown;
  return true;
}

// The retained caster, else a plain caster of the unit itself (a new effect tree of it).
EffectCaster GetCaster(const PassiveBehaviorBufferElement& element, Entity unit, EntityManager& manager);

}  // namespace VORN::Engine::Simulation::PassiveBehaviorElements
