/*
 * Turns an effect's caster, source and target into a concrete entity, point or range by reading
 * the entity manager. The unit pick checks that its candidate still exists before handing it out,
 * while the position pick leaves that to the component check in UnitPosition. Both answer through
 * their return value, which callers must look at before they use the output argument. Range
 * extension stands apart: it takes entities that were already chosen and returns a new number.
 */
#include "Engine/Simulation/Evaluation/EffectPicking.h"

#include <string>

#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Evaluation/DataErrors.h"

namespace VORN::Engine::Simulation {

namespace pb = ::vorn::engine::proto;

namespace {
// Writes `position` only on success, so GetEffectPosition can return this result directly.
bool UnitPosition(const Platform::Ecs::EntityManager& manager, Platform::Ecs::Entity e, FVector& position) {
  if (!manager.HasComponent<Components::PositionComponent>(e)) return false;  // also false for a dead entity
  position = manager.GetComponentData<Components::PositionComponent>(e).Value;
  return true;
}
}  // namespace

bool EffectPicking::GetEffectUnit(const Platform::Ecs::EntityManager& manager, pb::EffectUnitTarget::Type type,
                                  const EffectCaster& caster, const EffectSource& source, const Target& target,
                                  Platform::Ecs::Entity& e) {
  // The candidate stays in a local until the existence check has passed; writing to `e` inside the
  // switch would change it on a failed pick.
  Platform::Ecs::Entity picked;
  switch (type) {
    case pb::EffectUnitTarget::TARGET_UNIT:
      if (target.Type != TargetType::Unit) return false;
      picked = target.Entity;
      break;
    case pb::EffectUnitTarget::SOURCE_UNIT:
      if (source.Type != EffectSourceType::Unit) return false;
      picked = source.Entity;
      break;
    case pb::EffectUnitTarget::CASTER_UNIT: picked = caster.Entity; break;
    default: return false;
  }
  // An entity handle can outlive its entity, so all three kinds pass through this one check.
  if (!manager.Exists(picked)) return false;
  e = picked;
  return true;
}

bool EffectPicking::GetEffectPosition(const Platform::Ecs::EntityManager& manager, pb::EffectTarget::Type type,
                                      const EffectCaster& caster, const EffectSource& source, const Target& target,
                                      FVector& position) {
  switch (type) {
    // NONE is a legitimate choice of "no point" and fails quietly; only a value that no case lists
    // reaches the report below.
    case pb::EffectTarget::NONE: return false;
    case pb::EffectTarget::TARGET_UNIT:
      return target.Type == TargetType::Unit && UnitPosition(manager, target.Entity, position);
    case pb::EffectTarget::TARGET_LOCATION:
    case pb::EffectTarget::TARGET_UNIT_OR_LOCATION:
      if (target.Type == TargetType::Location) {
        position = target.Location;
        return true;
      }
      return UnitPosition(manager, target.Entity, position);
    case pb::EffectTarget::SOURCE_UNIT:
    case pb::EffectTarget::SOURCE_LOCATION:
    case pb::EffectTarget::SOURCE_UNIT_OR_LOCATION:
      if (source.Type == EffectSourceType::Location) {
        position = source.Location;
        return true;
      }
      return UnitPosition(manager, source.Entity, position);
    case pb::EffectTarget::CASTER_UNIT:
    case pb::EffectTarget::CASTER_LOCATION:
    case pb::EffectTarget::CASTER_UNIT_OR_LOCATION: return UnitPosition(manager, caster.Entity, position);
    default: break;
  }
  ReportDataError("Unhandled target type " + std::to_string(static_cast<int>(type)));
  return false;
}

FP EffectPicking::ExtendedRange(FP value, Platform::Ecs::Entity source, Platform::Ecs::Entity target,
                                const Platform::Ecs::EntityManager& manager, pb::DistanceCheckModes distanceCheckMode,
                                pb::DistanceExtendModes distanceExtendModes) {
  using Stats = Components::UnitStatsComponent;
  // The two extensions are independent and add up: range 5 with target radius 1 and source radius
  // 0.5 becomes 6.5 when both apply, and 6 under CHECK_CLOSEST_EDGE alone.
  if (distanceCheckMode == pb::CHECK_CLOSEST_EDGE && manager.HasComponent<Stats>(target)) {
    value = value + manager.GetComponentData<Stats>(target).Radius();
  }
  if (distanceExtendModes == pb::INCLUDE_SOURCE_UNIT_RADIUS && manager.HasComponent<Stats>(source)) {
    value = value + manager.GetComponentData<Stats>(source).Radius();
  }
  return value;
}

}  // namespace VORN::Engine::Simulation
