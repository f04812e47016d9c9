/*
 * Builds the caster, source and target records from live entities. Caster constructors all end in
 * one of two places: the six-argument one, which reads owner and team from the unit, or the
 * copying one, which takes them from an existing caster. Unless the tree id is passed in,
 * NextEffectTreeId draws a new one from the counter stored on the caster's tag component, so
 * building a caster changes simulation state. Source and target code only reads components.
 */
#include "Engine/Simulation/Actions/EffectAddressing.h"

#include <limits>

#include "Engine/Simulation/Actions/SimulationErrors.h"
#include "Engine/Simulation/Components/Components.h"

namespace VORN::Engine::Simulation {

namespace {

// The result is written to the caller's `out` and the returned reference is that same object, so
// it lives only as long as the caller's variable. Existence is tested before the component lookup,
// and `out` stays untouched when this throws.
const Components::UnitComponent& RequireUnit(const EntityManager& manager, Entity e, Components::UnitComponent& out) {
  if (!manager.Exists(e) || !manager.HasComponent<Components::UnitComponent>(e)) {
    throw SimulationError("Non-exist entity for effect caster " + e.ToString());
  }
  out = manager.GetComponentData<Components::UnitComponent>(e);
  return out;
}

}  // namespace

// Needs a UnitTagComponent, not a UnitComponent, so an entity can pass RequireUnit and still raise
// SimulationError here.
std::int32_t NextEffectTreeId(EntityManager& manager, Entity e) {
  if (!manager.Exists(e) || !manager.HasComponent<Components::UnitTagComponent>(e)) {
    throw SimulationError("Non-exist entity for effect tree " + e.ToString());
  }
  auto tag = manager.GetComponentData<Components::UnitTagComponent>(e);
  // A last id of 5 gives 6; 2147483647 gives 2. The maximum is tested before adding because signed
  // overflow is undefined behaviour.
  tag.LastEffectTreeId = tag.LastEffectTreeId == std::numeric_limits<std::int32_t>::max() ? 2 : tag.LastEffectTreeId + 1;
  // `tag` is a local copy, so without this store the next call would hand out the same id again.
  manager.SetComponentData(e, tag);
  return tag.LastEffectTreeId;
}

// Never throws for a missing unit by its own checks: a unit target without a position yields the
// zero vector, which a caller cannot tell from a unit standing at the origin. A location target
// ignores the manager.
FVector Target::GetLocation(const EntityManager& manager) const {
  if (Type == TargetType::Location) return Location;
  if (manager.Exists(Entity) && manager.HasComponent<Components::PositionComponent>(Entity)) {
    return manager.GetComponentData<Components::PositionComponent>(Entity).Value;
  }
  return FVector::zero();
}

// Takes the tree id exactly as given and leaves the counter alone. The damage modifier and
// critical-hit flag keep their defaults.
EffectCaster::EffectCaster(Platform::Ecs::Entity e, EffectDamageSource source, std::int32_t sourceId, std::int32_t effectTreeId,
                           EntityManager& manager, EffectDamageResponseType damageResponseType)
    : Entity(e), Source(source), SourceId(sourceId), EffectTreeId(effectTreeId), DamageResponseType(damageResponseType) {
  Components::UnitComponent unit;
  RequireUnit(manager, e, unit);
  PlayerId = unit.PlayerId;
  TeamId = unit.TeamId;
}

// Delegates with a placeholder tree id of 0 and replaces it in the body, so the entity needs both
// the unit and the tag component.
EffectCaster::EffectCaster(Platform::Ecs::Entity e, EffectDamageSource source, std::int32_t sourceId, EntityManager& manager,
                           EffectDamageResponseType damageResponseType)
    : EffectCaster(e, source, sourceId, 0, manager, damageResponseType) {
  // The owner is read first: a missing unit raises before any counter changes.
  EffectTreeId = NextEffectTreeId(manager, e);
}

// For sources without an id of their own: the source id is 0, and a new tree is still started.
EffectCaster::EffectCaster(Platform::Ecs::Entity e, EffectDamageSource source, EntityManager& manager,
                           EffectDamageResponseType damageResponseType)
    : EffectCaster(e, source, 0, manager, damageResponseType) {}

// Owner and team come from `other` and are not read again, so they stay as they were when that
// caster was built. The entity must still exist with its tag component, since a new id is drawn
// from it. The damage modifier and critical-hit flag are not carried over.
EffectCaster::EffectCaster(const EffectCaster& other, EntityManager& manager, EffectDamageResponseType damageResponseType)
    : Entity(other.Entity),
      PlayerId(other.PlayerId),
      TeamId(other.TeamId),
      Source(other.Source),
      SourceId(other.SourceId),
      EffectTreeId(NextEffectTreeId(manager, other.Entity)),
      DamageResponseType(damageResponseType) {}

// Keeps the source and source id of this caster, so the response is still attributed to the same
// weapon or ability, but under a new tree id.
EffectCaster EffectCaster::ToAttackDamageResponseCaster(EntityManager& manager) const {
  return EffectCaster(*this, manager, EffectDamageResponseType::Attacker);
}
EffectCaster EffectCaster::OtherCaster(Platform::Ecs::Entity caster, EntityManager& manager) {
  return EffectCaster(caster, EffectDamageSource::Other, 0, manager, EffectDamageResponseType::None);
}
// The explicit -1 selects the six-argument constructor, so no counter advances and no tag
// component is needed.
EffectCaster EffectCaster::OtherCasterWithoutEffectTree(Platform::Ecs::Entity caster, EntityManager& manager) {
  return EffectCaster(caster, EffectDamageSource::Other, 0, -1, manager, EffectDamageResponseType::None);
}
EffectCaster EffectCaster::DefendCaster(Platform::Ecs::Entity caster, EntityManager& manager) {
  return EffectCaster(caster, EffectDamageSource::Other, 0, manager, EffectDamageResponseType::Defender);
}
EffectCaster EffectCaster::WeaponCaster(Platform::Ecs::Entity caster, std::int32_t weaponId, EntityManager& manager) {
  return EffectCaster(caster, EffectDamageSource::Weapon, weaponId, manager, EffectDamageResponseType::None);
}
EffectCaster EffectCaster::AbilityCaster(Platform::Ecs::Entity caster, std::int32_t abilityId, EntityManager& manager) {
  return EffectCaster(caster, EffectDamageSource::Ability, abilityId, manager, EffectDamageResponseType::None);
}
EffectCaster EffectCaster::AbilityCasterWithoutEffectTree(Platform::Ecs::Entity caster, std::int32_t abilityId,
                                                          EntityManager& manager) {
  return EffectCaster(caster, EffectDamageSource::Ability, abilityId, -1, manager, EffectDamageResponseType::None);
}

// Type keeps its default of Unit. Location is not filled in, and the rotation is set to four
// zeros, not to the unit's facing.
EffectSource::EffectSource(Platform::Ecs::Entity e, const EntityManager& manager) : Entity(e), Rotation(FP::Zero, FP::Zero, FP::Zero, FP::Zero) {
  if (!manager.Exists(e) || !manager.HasComponent<Components::UnitComponent>(e)) {
    throw SimulationError("Non-exist entity for effect source " + e.ToString());
  }
  const auto unit = manager.GetComponentData<Components::UnitComponent>(e);
  PlayerId = unit.PlayerId;
  TeamId = unit.TeamId;
}

EffectSource::EffectSource(FVector location, FQuaternion rotation, std::int32_t playerId, std::int32_t teamId) noexcept
    : Type(EffectSourceType::Location), PlayerId(playerId), TeamId(teamId), Location(location), Rotation(rotation) {}

// The entity is copied in both cases; for a location source it is whatever the source holds, and
// readers must go by Type. The point is copied only for a location source, because a unit target
// looks its position up later through GetLocation.
Target EffectSource::ToTarget() const noexcept {
  Target target;
  target.Type = Type == EffectSourceType::Unit ? TargetType::Unit : TargetType::Location;
  target.Entity = Entity;
  if (Type == EffectSourceType::Location) target.Location = Location;
  return target;
}

}  // namespace VORN::Engine::Simulation
