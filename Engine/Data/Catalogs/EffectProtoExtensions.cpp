/*
 * Gives unset target and location fields of effect definitions their meaning. Every OrDefault
 * reader hands its field and the kind's default to Or, which returns the default only when the
 * field reads NONE; the offset helpers treat a null offset like a zero one. Nothing is stored, so
 * the readers can be called in any order.
 */
#include "Engine/Data/Catalogs/EffectProtoExtensions.h"

#include "Engine/Data/EffectOffsets.h"

namespace VORN::Engine::Data {

namespace pb = vorn::engine::proto;
using Common::FixedPointMath::FP;
using Common::FixedPointMath::FVector;
using Target = EffectProtoExtensions::Target;
using UnitTarget = EffectProtoExtensions::UnitTarget;

namespace {
// A set value is returned unchanged, with no test of whether it suits the effect kind. An unset
// launch_location gives SOURCE_UNIT_OR_LOCATION, while CASTER_UNIT_OR_LOCATION stays what it is.
constexpr Target Or(Target value, Target fallback) { return value == pb::EffectTarget::NONE ? fallback : value; }
// Both enums have their own NONE, so the argument type picks the overload and a unit default
// cannot end up in a location field.
constexpr UnitTarget Or(UnitTarget value, UnitTarget fallback) {
  return value == pb::EffectUnitTarget::NONE ? fallback : value;
}
constexpr Target kTargetEither = pb::EffectTarget::TARGET_UNIT_OR_LOCATION;
constexpr Target kSourceEither = pb::EffectTarget::SOURCE_UNIT_OR_LOCATION;
constexpr UnitTarget kTarget = pb::EffectUnitTarget::TARGET_UNIT;
}  // namespace

// With this and the impact default, a missile with neither field set runs from the source to the
// target.
Target EffectProtoExtensions::LaunchLocationOrDefault(const pb::EffectLaunchMissile& e) { return Or(e.launch_location(), kSourceEither); }
Target EffectProtoExtensions::ImpactLocationOrDefault(const pb::EffectLaunchMissile& e) { return Or(e.impact_location(), kTargetEither); }
Target EffectProtoExtensions::LocationOrDefault(const pb::EffectPersistent& e) { return Or(e.location(), kTargetEither); }
// Start and end default to opposite sides, source and target; giving both the same default would
// leave the offset no direction between them.
Target EffectProtoExtensions::OffsetStartOrDefault(const pb::EffectPersistent& e) { return Or(e.offset_start(), kSourceEither); }
Target EffectProtoExtensions::OffsetEndOrDefault(const pb::EffectPersistent& e) { return Or(e.offset_end(), kTargetEither); }
Target EffectProtoExtensions::LocationOrDefault(const pb::EffectAreaSearch& e) { return Or(e.location(), kTargetEither); }
Target EffectProtoExtensions::OffsetStartOrDefault(const pb::EffectAreaSearch& e) { return Or(e.offset_start(), kSourceEither); }
Target EffectProtoExtensions::OffsetEndOrDefault(const pb::EffectAreaSearch& e) { return Or(e.offset_end(), kTargetEither); }
Target EffectProtoExtensions::LocationOrDefault(const pb::EffectSpawn& e) { return Or(e.location(), kTargetEither); }

// The one unit reader that falls back to the caster; the ones below fall back to the target unit.
UnitTarget EffectProtoExtensions::OwnerOrDefault(const pb::EffectSpawn& e) { return Or(e.owner(), pb::EffectUnitTarget::CASTER_UNIT); }
UnitTarget EffectProtoExtensions::LocationOrDefault(const pb::EffectDamage& e) { return Or(e.which_unit(), kTarget); }
UnitTarget EffectProtoExtensions::LocationOrDefault(const pb::EffectHeal& e) { return Or(e.which_unit(), kTarget); }
UnitTarget EffectProtoExtensions::LocationOrDefault(const pb::EffectRemove& e) { return Or(e.which_unit(), kTarget); }
UnitTarget EffectProtoExtensions::LocationOrDefault(const pb::EffectModifyUnit& e) { return Or(e.which_unit(), kTarget); }
// Reads location() where the other unit overloads of this name read which_unit(); the value is a
// unit choice all the same.
UnitTarget EffectProtoExtensions::LocationOrDefault(const pb::EffectDisengage& e) { return Or(e.location(), kTarget); }
UnitTarget EffectProtoExtensions::TargetOrDefault(const pb::EffectApplyBehavior& e) { return Or(e.target(), kTarget); }
UnitTarget EffectProtoExtensions::TargetOrDefault(const pb::EffectRemoveBehavior& e) { return Or(e.target(), kTarget); }
UnitTarget EffectProtoExtensions::TargetOrDefault(const pb::EffectAddGold& e) { return Or(e.target(), kTarget); }
UnitTarget EffectProtoExtensions::TargetOrDefault(const pb::EffectConsumeMana& e) { return Or(e.target(), kTarget); }
UnitTarget EffectProtoExtensions::TargetOrDefault(const pb::EffectSetBounty& e) { return Or(e.which_unit(), kTarget); }
UnitTarget EffectProtoExtensions::TargetOrDefault(const pb::EffectStop& e) { return Or(e.which_unit(), kTarget); }
UnitTarget EffectProtoExtensions::TargetOrDefault(const pb::EffectTeleport& e) { return Or(e.which_unit(), kTarget); }
UnitTarget EffectProtoExtensions::TargetOrDefault(const pb::EffectTeleportAlongWaypoint& e) { return Or(e.which_unit(), kTarget); }
// Caster and target have the same default, so an effect that sets neither names the target unit
// for both roles.
UnitTarget EffectProtoExtensions::AbilityCasterOrDefault(const pb::EffectIssueAbility& e) { return Or(e.ability_caster(), kTarget); }
UnitTarget EffectProtoExtensions::AbilityTargetOrDefault(const pb::EffectIssueAbility& e) { return Or(e.ability_target(), kTarget); }

// NONE gives false, so pass a field through its OrDefault reader first if an unset one should
// count by its default.
bool EffectProtoExtensions::IsUnitOrLocation(Target type) {
  return type == pb::EffectTarget::TARGET_UNIT_OR_LOCATION || type == pb::EffectTarget::SOURCE_UNIT_OR_LOCATION ||
         type == pb::EffectTarget::CASTER_UNIT_OR_LOCATION;
}

bool EffectProtoExtensions::IsEmpty(const pb::EffectOffset* offset) { return offset == nullptr || IsZeroOffset(*offset); }

bool EffectProtoExtensions::IsEmpty(const FVector& offset) {
  // Exact comparison without tolerance: the smallest fixed-point step on one axis already makes
  // the offset non-empty.
  return offset.x == FP::Zero && offset.y == FP::Zero && offset.z == FP::Zero;
}

FVector EffectProtoExtensions::ToFVector(const pb::EffectOffset* offset) {
  // The zero vector keeps the two IsEmpty forms in agreement: a null offset is empty before and
  // after conversion.
  return offset == nullptr ? FVector::zero() : ToVector(*offset);
}

}  // namespace VORN::Engine::Data
