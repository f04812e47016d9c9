#pragma once
// What an effect or validator looks at: a unit picked by an EffectUnitTarget.Type, a point
// picked by an EffectTarget.Type, and ranges extended by unit radii. Reads the entity manager
// only; missing entities and components make a pick fail, never raise.

#include "Engine/Simulation/Actions/EffectAddressing.h"
#include "math/FP.h"
#include "math/FVector.h"
#include "platform/ecs/EntityManager.h"
#include "vorn/engine/effect.pb.h"

namespace VORN::Engine::Simulation {

struct EffectPicking {
  // TARGET_UNIT: the target's entity when the target is a unit that exists; SOURCE_UNIT: the
  // source's when the source is a unit that exists; CASTER_UNIT: the caster's when it exists.
  // NONE and failures: false, `e` untouched.
  static bool GetEffectUnit(const Platform::Ecs::EntityManager& manager, ::vorn::engine::proto::EffectUnitTarget::Type type,
                            const EffectCaster& caster, const EffectSource& source, const Target& target,
                            Platform::Ecs::Entity& e);
  // NONE: false. TARGET_UNIT: the target unit's position (false for a location target);
  // TARGET_LOCATION / TARGET_UNIT_OR_LOCATION: the target's location, or its unit's position;
  // the SOURCE_ kinds the same of the source; the CASTER_ kinds the caster unit's position. A
  // unit that does not exist or has no position gives false; a kind beyond the schema logs a
  // data error once and gives false.
  static bool GetEffectPosition(const Platform::Ecs::EntityManager& manager, ::vorn::engine::proto::EffectTarget::Type type,
                                const EffectCaster& caster, const EffectSource& source, const Target& target,
                                FVector& position);
  // `value`, plus the target's radius under CHECK_CLOSEST_EDGE when the target has unit stats,
  // plus the source's radius under INCLUDE_SOURCE_UNIT_RADIUS when the source has unit stats.
  static FP ExtendedRange(FP value, Platform::Ecs::Entity source, Platform::Ecs::Entity target,
                          const Platform::Ecs::EntityManager& manager, ::vorn::engine::proto::DistanceCheckModes distanceCheckMode,
                          ::vorn::engine::proto::DistanceExtendModes distanceExtendModes);
};

}  // namespace VORN::Engine::Simulation
