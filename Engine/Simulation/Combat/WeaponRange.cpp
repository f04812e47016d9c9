// Weapon range, arc and target validity: the pure tests of the weapon system.

#include <string>

#include "Engine/Data/Catalogs/WeaponData.h"
#include "Engine/Simulation/Combat/TurningSystem.h"
#include "Engine/Simulation/Combat/WeaponSystem.h"
#include "Engine/Simulation/Evaluation/BlobExpressionContext.h"
#include "Engine/Simulation/Evaluation/EffectPicking.h"
#include "Engine/Simulation/Evaluation/ValidatorEvaluation.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Simulation {

using Components::UnitStatsComponent;

namespace {

// A null entity or one without stats is an ordinary case here: the range helpers then add or
// subtract no radius instead of reporting an error.
bool HasStats(const WorldView::Lookup<UnitStatsComponent>& stats, Entity e) {
  return !e.IsNull() && stats.HasComponent(e);
}

FP GroundDistanceSq(FVector a, FVector b) noexcept { return WeaponSystemExtension::GroundDistanceSq(a, b); }

void LogIndexError(std::int32_t index, std::int32_t length) {
  Platform::Log::Error("Weapon index out of range. Given Index: <" + std::to_string(index) + ">. Array length :<" +
                       std::to_string(length) + ">");
}

// The element and record at `index`, or false after the index error.
bool WeaponAt(const Data::DataView& data, const WorldView& view, Entity unit, std::int32_t index, WeaponBufferElement& weapon,
              const WeaponInfoBlob*& info) {
  // A unit without a weapon buffer counts as having 0 weapons, so every index fails the next test
  // and the buffer is read only when it exists.
  const std::int32_t length = WeaponSystem::UnitWeaponCount(view, unit);
  if (index < 0 || index >= length) {
    LogIndexError(index, length);
    return false;
  }
  // This is a copy, and it is filled in even when the definition then turns out to be missing.
  // Callers may use `weapon` and `info` only after a true result.
  weapon = view.WeaponBufferData[unit][index];
  info = WeaponSystem::GetWeaponInfo(data, weapon.Id);
  if (info == nullptr) {
    Platform::Log::Error("Weapon " + std::to_string(weapon.Id) + " has no definition.");
    return false;
  }
  return true;
}

}  // namespace

// The two modes act independently on a centre-to-centre range. With a range of 6, a target radius
// of 0.5 and a source radius of 1, CHECK_CLOSEST_EDGE alone gives 6.5, and
// INCLUDE_SOURCE_UNIT_RADIUS on top of it gives 7.5.
FP WeaponSystemExtension::ExtendedRange(FP value, Entity source, Entity target, const WorldView::Lookup<UnitStatsComponent>& stats,
                                        DistanceCheckModes checkMode, DistanceExtendModes extendMode) {
  if (checkMode == ::vorn::engine::proto::CHECK_CLOSEST_EDGE && HasStats(stats, target)) value += stats[target].Radius();
  if (extendMode == ::vorn::engine::proto::INCLUDE_SOURCE_UNIT_RADIUS && HasStats(stats, source)) value += stats[source].Radius();
  return value;
}

// The source entity and the extend mode take no part; the parameters only mirror those of
// ExtendedRange.
FP WeaponSystemExtension::ExtendedMinRange(FP value, Entity, Entity target, const WorldView::Lookup<UnitStatsComponent>& stats,
                                           DistanceCheckModes checkMode, DistanceExtendModes) {
  if (checkMode == ::vorn::engine::proto::CHECK_CLOSEST_EDGE && HasStats(stats, target)) {
    value -= stats[target].Radius();
    // The result gets squared by the caller, so a negative one must not leave here: a minimum of 1
    // against a radius of 3 would be -2, whose square of 4 would refuse targets nearer than 2.
    if (value < FP::Zero) value = FP::Zero;
  }
  return value;
}

FP WeaponSystemExtension::ExtendedRange(FP value, Entity source, Entity target, const Platform::Ecs::EntityManager& manager,
                                        DistanceCheckModes checkMode, DistanceExtendModes extendMode) {
  return EffectPicking::ExtendedRange(value, source, target, manager, checkMode, extendMode);
}

// Same arithmetic as the lookup overload, including the floor at zero, for callers that hold an
// entity manager and no world view.
FP WeaponSystemExtension::ExtendedMinRange(FP value, Entity, Entity target, const Platform::Ecs::EntityManager& manager,
                                           DistanceCheckModes checkMode, DistanceExtendModes) {
  if (checkMode == ::vorn::engine::proto::CHECK_CLOSEST_EDGE && !target.IsNull() && manager.HasComponent<UnitStatsComponent>(target)) {
    value -= manager.GetComponentData<UnitStatsComponent>(target).Radius();
    if (value < FP::Zero) value = FP::Zero;
  }
  return value;
}

// The modifier belongs to the unit's own element, so two units with the same weapon can reach
// differently. It scales the weapon range alone, since radii are added afterwards by
// ExtendedRange.
FP WeaponSystemExtension::ModifiedRange(const Data::WeaponStats& stats, const WeaponBufferElement& weapon) noexcept {
  return weapon.WeaponModifiers.WeaponRangeModifier.Apply(stats.Range);
}

FP WeaponSystemExtension::ModifiedScanRange(const Data::WeaponStats& stats, const WeaponBufferElement& weapon) noexcept {
  return weapon.WeaponModifiers.WeaponScanRangeModifier.Apply(stats.ScanRange);
}

// The blob record's number is turned into FP before the modifier is applied, so the modifier works
// in FP here as well.
FP WeaponSystemExtension::ModifiedRange(const ProtoBlobAsset::WeaponStats& stats, const WeaponBufferElement& weapon) noexcept {
  return weapon.WeaponModifiers.WeaponRangeModifier.Apply(FP(stats.Range));
}

FP WeaponSystemExtension::ModifiedScanRange(const ProtoBlobAsset::WeaponStats& stats, const WeaponBufferElement& weapon) noexcept {
  return weapon.WeaponModifiers.WeaponScanRangeModifier.Apply(FP(stats.ScanRange));
}

// Ids of zero and below stand for no weapon and give null without a lookup. Callers must test the
// result before using it.
const WeaponInfoBlob* WeaponSystem::GetWeaponInfo(const Data::DataView& data, std::int32_t weaponId) noexcept {
  if (weaponId <= 0) return nullptr;
  return Data::DataView::Item<WeaponInfoBlob>(data.WeaponBlobAssetReference, weaponId);
}

std::int32_t WeaponSystem::UnitWeaponCount(const WorldView& view, Entity unit) {
  return view.WeaponBufferData.HasBuffer(unit) ? view.WeaponBufferData[unit].Length() : 0;
}

// Whatever prevents measuring, be it a bad index, a missing definition or a missing position,
// answers true. An attack is then refused and a running channel ends.
bool WeaponSystem::TargetIsOutOfWeaponRange(const Data::DataView& data, const WorldView& view, Entity unit, Entity target,
                                            std::int32_t weaponIndex) {
  WeaponBufferElement weapon;
  const WeaponInfoBlob* info = nullptr;
  if (!WeaponAt(data, view, unit, weaponIndex, weapon, info)) return true;
  if (!view.PositionData.HasComponent(unit) || !view.PositionData.HasComponent(target)) return true;
  const FP d = GroundDistanceSq(view.PositionData[unit].Value, view.PositionData[target].Value);
  const FP r = WeaponSystemExtension::ExtendedRange(WeaponSystemExtension::ModifiedRange(info->Stats, weapon), unit, target,
                                                    view.UnitStatsData, static_cast<DistanceCheckModes>(info->DistanceCheckMode),
                                                    static_cast<DistanceExtendModes>(info->DistanceExtendMode));
  // Both sides are squared, which spares a root. Equality is still in range: a reach of 5.5
  // squares to 30.25, and a target at exactly that squared distance can be hit.
  return r * r < d;
}

// With no usable weapon at the index the answer is true, after the logged error; a missing
// position or rotation answers false through the overload below. The two cases differ on purpose
// of the result, not of the arc.
bool WeaponSystem::TargetIsInsideWeaponArc(const Data::DataView& data, const WorldView& view, Entity unit, Entity target,
                                           std::int32_t weaponIndex) {
  WeaponBufferElement weapon;
  const WeaponInfoBlob* info = nullptr;
  if (!WeaponAt(data, view, unit, weaponIndex, weapon, info)) return true;
  return TargetIsInsideWeaponArc(view, unit, target, FP(info->Stats.Arc));
}

// The arc is passed on as given. The substitute for a zero arc is applied in TryWeaponAttack and
// not here.
bool WeaponSystem::TargetIsInsideWeaponArc(const WorldView& view, Entity unit, Entity target, FP arc) {
  if (!view.PositionData.HasComponent(unit) || !view.RotationData.HasComponent(unit) || !view.PositionData.HasComponent(target))
    return false;
  return TurningSystem::IsUnitFacingTargetLocation(view.PositionData[unit], view.RotationData[unit], view.PositionData[target].Value,
                                                   arc, true);
}

// An empty list passes before the job is looked at, so weapons without validators work with a null
// job. When there are validators but no job or manager to run them, the answer is false.
bool WeaponSystem::CheckValidators(const WorldView& view, Data::ValidateValidatorJob* job, std::int32_t weaponId,
                                   const WeaponInfoBlob& weaponInfo, Entity unit, Entity target) {
  if (weaponInfo.Validators.Length() == 0) return true;
  if (job == nullptr || view.EntityManager == nullptr) return false;
  auto& manager = *view.EntityManager;
  // The attacking unit serves as both caster and source; the caster also carries the weapon id.
  const Data::BlobExpressionContext context(EffectCaster::WeaponCaster(unit, weaponId, manager),
                                            EffectSource::UnitEffectSource(unit, manager), Target::FromEntity(target));
  return Data::BlobValidatorData::ValidateAll(*job, weaponInfo.Validators, context);
}

bool WeaponSystem::CheckValidators(const Data::WeaponInfo& weapon, Platform::Ecs::EntityManager& manager, Entity unit, Entity target) {
  if (weapon.Validators.empty()) return true;
  const EffectCaster caster = EffectCaster::WeaponCaster(unit, weapon.Id, manager);
  const EffectSource source = EffectSource::UnitEffectSource(unit, manager);
  const ExpressionContext context(caster, source, Target::FromEntity(target), manager, nullptr, FP::Zero);
  // All validators must pass, and the first one to fail ends the loop.
  for (const Data::DataReference& validator : weapon.Validators)
    if (!ValidatorEvaluation::Validate(validator.Id(), context)) return false;
  return true;
}

bool WeaponSystem::CheckValidators(const Data::WeaponInfo& weapon, Entity unit, Entity target) {
  return CheckValidators(weapon, EntityManager(), unit, target);
}

// The filter needs the unit data of both sides and the stats of the target; if one of these is
// missing, the target is not included.
bool WeaponSystem::FilterIncludes(const WorldView& view, const WeaponInfoBlob& weaponInfo, Entity unit, Entity target) {
  if (!view.UnitData.HasComponent(unit) || !view.UnitData.HasComponent(target) || !view.UnitStatsData.HasComponent(target))
    return false;
  const UnitFilter filter = UnitFilterExtensions::ToUnitFilter(weaponInfo.TargetFilter);
  return UnitFilterExtensions::Includes(filter, view.UnitData[unit], view.UnitData[target], view.UnitStatsData[target]);
}

// The filter goes first, so validators are evaluated only for targets it lets through.
// TryWeaponAttack calls the two halves itself, in the opposite order, to give each its own result
// code.
bool WeaponSystem::TargetIsValidForWeapon(const WorldView& view, Data::ValidateValidatorJob* job, std::int32_t weaponId,
                                          const WeaponInfoBlob& weaponInfo, Entity unit, Entity target) {
  return FilterIncludes(view, weaponInfo, unit, target) && CheckValidators(view, job, weaponId, weaponInfo, unit, target);
}

// Counts enabled weapons whose filter and validators accept the target. Range, arc and stage are
// not looked at, so a weapon that is cooling down or too far away still counts.
std::int32_t WeaponSystem::ValidWeaponCount(const Data::DataView& data, const WorldView& view, Data::ValidateValidatorJob* job,
                                            Entity unit, Entity target, bool dependentWeaponsOnly) {
  if (!view.WeaponBufferData.HasBuffer(unit)) return 0;
  std::int32_t count = 0;
  const auto weapons = view.WeaponBufferData[unit];
  for (std::int32_t i = 0; i < weapons.Length(); ++i) {
    const WeaponBufferElement& weapon = weapons[i];  // read in place: the test below writes nothing
    if (!weapon.Enabled) continue;
    const WeaponInfoBlob* info = GetWeaponInfo(data, weapon.Id);
    // A missing definition is passed over without a log entry, unlike in WeaponAt.
    if (info == nullptr) continue;
    if (dependentWeaponsOnly && info->IndependentTargetAcquisition) continue;
    if (TargetIsValidForWeapon(view, job, weapon.Id, *info, unit, target)) ++count;
  }
  return count;
}

}  // namespace VORN::Engine::Simulation
