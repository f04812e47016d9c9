#pragma once
// The three records that address every effect, ability and command: who casts (EffectCaster),
// where the effect comes from (EffectSource) and what it aims at (Target). They are plain
// values copied into action records, effect handlers and actor events. Builders that take an
// entity manager read the unit's components through it and queue nothing; every caster builder
// except the two "WithoutEffectTree" ones advances the caster's effect-tree counter, so they
// are used only inside the simulation.

#include <cstdint>

#include "Engine/Simulation/Components/BehaviorModifier.h"
#include "math/FQuaternion.h"
#include "math/FVector.h"
#include "math/Utilities/Blittable/Bool.h"
#include "platform/ecs/Entity.h"
#include "platform/ecs/EntityManager.h"

namespace VORN::Engine::Simulation {

using Common::FixedPointMath::FQuaternion;
using Common::FixedPointMath::FVector;
using Platform::Ecs::Entity;
using Platform::Ecs::EntityManager;

enum class EffectDamageSource : std::int32_t { None = 0, Weapon = 1, Ability = 2, Other = 3 };
enum class EffectDamageResponseType : std::int32_t { None = 0, Attacker = 1, Defender = 2 };
enum class EffectSourceType : std::int32_t { Unit = 0, Location = 1 };
enum class TargetType : std::int32_t { Unit = 0, Location = 1 };

// The next effect-tree id of unit `e`: its last id + 1, or 2 after the int32 maximum; stored back.
// Raises EffectAddressingError when `e` has no tag component (it does not exist).
std::int32_t NextEffectTreeId(EntityManager& manager, Entity e);

struct Target {
  TargetType Type = TargetType::Unit;
  Platform::Ecs::Entity Entity;
  FVector Location;

  static Target FromEntity(Platform::Ecs::Entity e) noexcept {
    Target t;
    t.Entity = e;
    return t;
  }
  static Target FromLocation(FVector location) noexcept {
    Target t;
    t.Type = TargetType::Location;
    t.Location = location;
    return t;
  }
  // The point: for a unit, its position while it exists, else the zero vector.
  FVector GetLocation(const EntityManager& manager) const;
  // Only a unit target naming the null entity is null.
  bool IsNull() const noexcept { return Type == TargetType::Unit && Entity.IsNull(); }
};

struct EffectCaster {
  Platform::Ecs::Entity Entity;
  std::int32_t PlayerId = 0;
  std::int32_t TeamId = 0;
  EffectDamageSource Source = EffectDamageSource::None;
  std::int32_t SourceId = 0;
  std::int32_t EffectTreeId = 0;
  EffectDamageResponseType DamageResponseType = EffectDamageResponseType::None;
  BehaviorModifierOrNull DamageModifier;
  Common::Bool IsCriticalHit;

  EffectCaster() = default;
  // Owner and team from e's UnitComponent. Raises EffectAddressingError when e does not exist.
  EffectCaster(Platform::Ecs::Entity e, EffectDamageSource source, std::int32_t sourceId, std::int32_t effectTreeId,
               EntityManager& manager, EffectDamageResponseType damageResponseType);
  // As above with a new effect tree of e.
  EffectCaster(Platform::Ecs::Entity e, EffectDamageSource source, std::int32_t sourceId, EntityManager& manager,
               EffectDamageResponseType damageResponseType);
  EffectCaster(Platform::Ecs::Entity e, EffectDamageSource source, EntityManager& manager,
               EffectDamageResponseType damageResponseType);
  // Copies entity, source, source id, owner and team of `other`; a new effect tree of its entity.
  EffectCaster(const EffectCaster& other, EntityManager& manager, EffectDamageResponseType damageResponseType);
  EffectCaster(const EffectCaster&) = default;
  EffectCaster& operator=(const EffectCaster&) = default;

  EffectCaster ToAttackDamageResponseCaster(EntityManager& manager) const;
  static EffectCaster OtherCaster(Platform::Ecs::Entity caster, EntityManager& manager);
  static EffectCaster OtherCasterWithoutEffectTree(Platform::Ecs::Entity caster, EntityManager& manager);
  static EffectCaster DefendCaster(Platform::Ecs::Entity caster, EntityManager& manager);
  static EffectCaster WeaponCaster(Platform::Ecs::Entity caster, std::int32_t weaponId, EntityManager& manager);
  static EffectCaster AbilityCaster(Platform::Ecs::Entity caster, std::int32_t abilityId, EntityManager& manager);
  static EffectCaster AbilityCasterWithoutEffectTree(Platform::Ecs::Entity caster, std::int32_t abilityId,
                                                     EntityManager& manager);
};

struct EffectCasterOrNull {
  Common::Bool HasValue;
  EffectCaster Value;

  EffectCasterOrNull() = default;
  EffectCasterOrNull(const EffectCaster& caster) : HasValue(true), Value(caster) {}  // NOLINT(google-explicit-constructor)
};

struct EffectSource {
  EffectSourceType Type = EffectSourceType::Unit;
  Platform::Ecs::Entity Entity;
  std::int32_t PlayerId = 0;
  std::int32_t TeamId = 0;
  FVector Location;
  FQuaternion Rotation;

  EffectSource() = default;
  // A unit source. Raises EffectAddressingError "Non-exist entity for effect source {0}" when
  // e does not exist.
  EffectSource(Platform::Ecs::Entity e, const EntityManager& manager);
  EffectSource(FVector location, FQuaternion rotation, std::int32_t playerId, std::int32_t teamId) noexcept;

  static EffectSource UnitEffectSource(Platform::Ecs::Entity e, const EntityManager& manager) { return EffectSource(e, manager); }
  static EffectSource LocationEffectSource(FVector location, FQuaternion rotation, std::int32_t playerId, std::int32_t teamId) {
    return EffectSource(location, rotation, playerId, teamId);
  }
  // A unit target for a unit source; a location target (carrying the source's point) for a
  // location source.
  Target ToTarget() const noexcept;
};

struct EffectExtensions {
  static EffectSource ToEffectSource(FVector location, FQuaternion rotation, std::int32_t playerId, std::int32_t teamId) {
    return EffectSource::LocationEffectSource(location, rotation, playerId, teamId);
  }
  static EffectSource ToEffectSource(Entity e, const EntityManager& manager) { return EffectSource::UnitEffectSource(e, manager); }
};

}  // namespace VORN::Engine::Simulation
