#pragma once
// What an unset target or location field of an effect kind means: each reader returns the
// field's value, or the kind's default when the field reads NONE. Also the offsets of effect
// definitions as fixed-point vectors. Nothing here changes its argument.

#include "math/FVector.h"
#include "vorn/engine/effect.pb.h"

namespace VORN::Engine::Data {

struct EffectProtoExtensions {
  using Target = vorn::engine::proto::EffectTarget::Type;
  using UnitTarget = vorn::engine::proto::EffectUnitTarget::Type;

  // ---- Locations (EffectTarget.Type) ----
  static Target LaunchLocationOrDefault(const vorn::engine::proto::EffectLaunchMissile& e);  // SOURCE_UNIT_OR_LOCATION
  static Target ImpactLocationOrDefault(const vorn::engine::proto::EffectLaunchMissile& e);  // TARGET_UNIT_OR_LOCATION
  static Target LocationOrDefault(const vorn::engine::proto::EffectPersistent& e);           // TARGET_UNIT_OR_LOCATION
  static Target OffsetStartOrDefault(const vorn::engine::proto::EffectPersistent& e);        // SOURCE_UNIT_OR_LOCATION
  static Target OffsetEndOrDefault(const vorn::engine::proto::EffectPersistent& e);          // TARGET_UNIT_OR_LOCATION
  static Target LocationOrDefault(const vorn::engine::proto::EffectAreaSearch& e);           // TARGET_UNIT_OR_LOCATION
  static Target OffsetStartOrDefault(const vorn::engine::proto::EffectAreaSearch& e);        // SOURCE_UNIT_OR_LOCATION
  static Target OffsetEndOrDefault(const vorn::engine::proto::EffectAreaSearch& e);          // TARGET_UNIT_OR_LOCATION
  static Target LocationOrDefault(const vorn::engine::proto::EffectSpawn& e);                // TARGET_UNIT_OR_LOCATION

  // ---- Units (EffectUnitTarget.Type) ----
  static UnitTarget OwnerOrDefault(const vorn::engine::proto::EffectSpawn& e);  // CASTER_UNIT
  // The rest default to TARGET_UNIT.
  static UnitTarget LocationOrDefault(const vorn::engine::proto::EffectDamage& e);
  static UnitTarget LocationOrDefault(const vorn::engine::proto::EffectHeal& e);
  static UnitTarget LocationOrDefault(const vorn::engine::proto::EffectRemove& e);
  static UnitTarget LocationOrDefault(const vorn::engine::proto::EffectModifyUnit& e);
  static UnitTarget LocationOrDefault(const vorn::engine::proto::EffectDisengage& e);
  static UnitTarget TargetOrDefault(const vorn::engine::proto::EffectApplyBehavior& e);
  static UnitTarget TargetOrDefault(const vorn::engine::proto::EffectRemoveBehavior& e);
  static UnitTarget TargetOrDefault(const vorn::engine::proto::EffectAddGold& e);
  static UnitTarget TargetOrDefault(const vorn::engine::proto::EffectConsumeMana& e);
  static UnitTarget TargetOrDefault(const vorn::engine::proto::EffectSetBounty& e);
  static UnitTarget TargetOrDefault(const vorn::engine::proto::EffectStop& e);
  static UnitTarget TargetOrDefault(const vorn::engine::proto::EffectTeleport& e);
  static UnitTarget TargetOrDefault(const vorn::engine::proto::EffectTeleportAlongWaypoint& e);
  static UnitTarget AbilityCasterOrDefault(const vorn::engine::proto::EffectIssueAbility& e);
  static UnitTarget AbilityTargetOrDefault(const vorn::engine::proto::EffectIssueAbility& e);

  // ---- Other ----
  // TARGET_, SOURCE_ and CASTER_UNIT_OR_LOCATION.
  static bool IsUnitOrLocation(Target type);
  // An absent offset (null) or one whose three numbers are exactly 0.
  static bool IsEmpty(const vorn::engine::proto::EffectOffset* offset);
  static bool IsEmpty(const Common::FixedPointMath::FVector& offset);
  // (right, up, forward); the zero vector for an absent offset (null).
  static Common::FixedPointMath::FVector ToFVector(const vorn::engine::proto::EffectOffset* offset);
};

}  // namespace VORN::Engine::Data
