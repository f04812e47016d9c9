/*
 * Builds the weapon catalog in two stages. Loading copies each definition into a record, leaves
 * references to effects and validators as names with id 0, and numbers the weapon families.
 * Validation then looks those names up in the other catalogs, fills in the ids and repairs some
 * bad values; only a missing main effect makes it return false. The lookups by id or name hand out
 * pointers to the stored records and stats, not copies.
 */
#include "Engine/Data/Catalogs/WeaponData.h"

#include <algorithm>

#include "Engine/Data/Catalogs/CatalogSet.h"
#include "Engine/Data/Validators/ValidatorData.h"
#include "Engine/Data/Catalogs/EffectData.h"
#include "math/FMath.h"
#include "platform/log/Log.h"
#include "vorn/engine/data.pb.h"

namespace VORN::Engine::Data {

namespace pb = vorn::engine::proto;
using Common::FixedPointMath::FMath;
using Common::FixedPointMath::FP;
using Platform::Log;

WeaponStats WeaponStats::FromProto(const pb::WeaponStats& proto) {
  WeaponStats stats;
  stats.PreSwing = FP(proto.pre_swing());
  stats.BackSwing = FP(proto.back_swing());
  stats.Period = FP(proto.period());
  stats.Range = FP(proto.range());
  stats.MinimalRange = FP(proto.minimal_range());
  stats.ScanRange = FP(proto.scan_range());
  stats.RandomPreSwingDelayMin = FP(proto.random_preswing_delay_min());
  stats.RandomPreSwingDelayMax = FP(proto.random_preswing_delay_max());
  stats.BufferRange = FP(proto.buffer_range());
  stats.UseCooldownOnEnable = proto.use_cooldown_on_enable();
  stats.UseInitialCooldown = proto.use_initial_cooldown();
  return stats;
}

WeaponData::WeaponData() { ResetContainers(std::make_shared<WeaponInfo>()); }

void WeaponData::Load(const pb::DataFile& fileProto) {
  ResetContainers(std::make_shared<WeaponInfo>(), fileProto.weapons_size());
  std::set<std::string, std::less<>> families;
  std::int32_t id = 1;
  // Ids count up from 1 in this order, because slot 0 holds a blank weapon and each append must
  // land at the index equal to the weapon's id.
  for (const auto& definition : DefinitionsInIdOrder(fileProto.weapons())) {
    const pb::Weapon& d = *definition.proto;
    auto weapon = std::make_shared<WeaponInfo>();
    weapon->Name = definition.name;
    weapon->Id = id++;
    weapon->EffectRef = DataReference(d.effect(), 0);
    weapon->CriticalEffectRef = DataReference(d.critical_effect(), 0);
    weapon->CriticalChance = FP(d.critical_chance());
    // Points into the data file, as Proto does, so the file must outlive these records. An unset
    // filter gives protobuf's default value, so the pointer is not null.
    weapon->TargetFilter = &d.target_filter();
    weapon->IndependentTargetAcquisition = d.independent_target_acquisition();
    weapon->IndependentPreAndBackSwing = d.independent_pre_and_back_swing();
    weapon->CanFireWhileMoving = d.can_fire_while_moving();
    weapon->Channeled = d.channeled();
    weapon->ForceCastFollowthrough = d.force_cast_followthrough();
    weapon->NoTurnOutsideOfArc = d.no_turn_outside_of_arc();
    weapon->DistanceCheckMode = d.distance_check_mode();
    weapon->DistanceExtendMode = d.distance_extend_mode();
    weapon->Disabled = d.disabled();
    weapon->Proto = &d;
    if (!d.family().empty()) {
      families.insert(d.family());
      weapon->WeaponFamily = DataReference(d.family(), 0);
    }
    for (const std::string& validator : d.validators()) weapon->Validators.emplace_back(validator, 0);
    weapon->Stats = WeaponStats::FromProto(d.stats());
    Append(definition.name, std::move(weapon));
  }
  // Families can be numbered only once all their names are collected, so a second pass fills in
  // the ids. The empty name maps to 0, the id of a weapon with no family.
  m_families = NumberNames(families);
  m_families.emplace(std::string(), 0);
  for (size_t i = 1; i < DataList.size(); ++i) {
    WeaponInfo& weapon = *DataList[i];
    if (!weapon.WeaponFamily.Name().empty()) weapon.WeaponFamily.SetId(m_families.find(weapon.WeaponFamily.Name())->second);
  }
}

bool WeaponData::Validate(const CatalogSet& sharedData) {
  const EffectData& effects = CatalogOrEmpty(sharedData.Effects);
  bool result = true;
  for (size_t i = 1; i < DataList.size(); ++i) {
    WeaponInfo* weapon = DataList[i].get();
    if (weapon == nullptr) continue;
    // The weapon's part of a message, built only for a message.
    const auto weaponPart = [weapon] { return "Weapon name <" + weapon->Name + ">. Id <" + std::to_string(weapon->Id) + ">"; };
    // The id must be set first, since the next lookup goes by id.
    weapon->EffectRef.SetId(effects.GetEffectId(weapon->EffectRef.Name()));
    const EffectBase* effect = effects.GetEffect(weapon->EffectRef.Id());
    if (effect == nullptr) {
      Log::Error("Weapon Data Validation Failed. Invalid effect reference. " + weaponPart());
      result = false;
      // The channel check below dereferences the effect, so this weapon gets no further checks.
      continue;
    }
    // A channeled weapon needs a persistent effect whose location is NONE or TARGET_UNIT. A breach
    // is logged but does not change the result.
    if (weapon->Channeled) {
      const std::string effectPart = ". Effect <" + weapon->EffectRef.Name() + "> ";
      if (effect->GetEffectType() == EffectType::Persistent) {
        const auto location = effect->Proto()->persistent().location();
        if (location != pb::EffectTarget::NONE && location != pb::EffectTarget::TARGET_UNIT) {
          Log::Error("Weapon Data Validation Failed.Channel weapon can only have target as persistent effect location." +
                     weaponPart() + effectPart);
        }
      } else {
        Log::Error("Weapon Data Validation Failed.Channel weapon can only have persistent effect." + weaponPart() +
                   effectPart);
      }
    }
    // Without a critical effect the chance is not looked at. A chance of 1.5 becomes 1, and one of
    // -0.2 becomes 0.
    if (!weapon->CriticalEffectRef.Name().empty()) {
      weapon->CriticalEffectRef.SetId(effects.GetEffectId(weapon->CriticalEffectRef.Name()));
      if (weapon->CriticalChance < FP::Zero || weapon->CriticalChance > FP::One) {
        Log::Error("Weapon Data Validation Failed. Weapon has a critical chance that are not in range [0, 1]. Value "
                   "will be clamped. " + weaponPart());
        weapon->CriticalChance = FMath::Clamp01(weapon->CriticalChance);
      }
    }
    // Equal ranges pass. Otherwise the values are kept as they are and the result does not change.
    if (weapon->Stats->Range < weapon->Stats->MinimalRange) {
      Log::Error("Weapon Data Validation Failed. Weapon range must be greater or equal than minimal range. " + weaponPart());
    }
    for (DataReference& validator : weapon->Validators) {
      // With no validator catalog at all, each validator of the weapon counts as invalid.
      if (sharedData.Validators && sharedData.Validators->Exists(validator.Name())) {
        validator.SetId(sharedData.Validators->GetValidatorId(validator.Name()));
      } else {
        Log::Error("Weapon Data Validation Failed. Weapon has an invalid validator <" + validator.Name() + ">. " +
                   weaponPart());
      }
    }
    // An unresolved validator still has the id 0 it got in Load, which is how it is found and
    // dropped here. Of "a", "b" and "c" with only "b" unknown, "a" and "c" remain, in that order.
    std::erase_if(weapon->Validators, [](const DataReference& r) { return r.Id() == 0; });
  }
  return result;
}

// Id 0 is in range and gives the blank weapon, not null.
WeaponInfo* WeaponData::GetWeaponInfo(std::int32_t weaponId) const {
  if (weaponId < 0 || weaponId >= Count()) return nullptr;
  return DataList[static_cast<size_t>(weaponId)].get();
}

std::string WeaponData::GetWeaponName(std::int32_t weaponId) const {
  const WeaponInfo* weapon = GetWeaponInfo(weaponId);
  return weapon ? weapon->Name : std::string();
}

// Null both for an id out of range and for a weapon that holds no stats.
const WeaponStats* WeaponData::GetWeaponStats(std::int32_t weaponId) const {
  const WeaponInfo* weapon = GetWeaponInfo(weaponId);
  return weapon && weapon->Stats ? &*weapon->Stats : nullptr;
}

// Logs on behalf of the two name overloads below, so they add no message of their own.
WeaponInfo* WeaponData::FindByName(std::string_view weaponName) const {
  WeaponInfo* weapon = nullptr;
  if (!TryGet(weaponName, weapon)) {
    Log::Error("Weapon Data Error: Invalid name <" + std::string(weaponName) + "> to get weapon info.");
  }
  return weapon;
}

WeaponInfo* WeaponData::GetWeaponInfo(std::string_view weaponName) const { return FindByName(weaponName); }

const WeaponStats* WeaponData::GetWeaponStats(std::string_view weaponName) const {
  const WeaponInfo* weapon = FindByName(weaponName);
  return weapon && weapon->Stats ? &*weapon->Stats : nullptr;
}

std::int32_t WeaponData::GetWeaponId(std::string_view name) const {
  WeaponInfo* weapon = nullptr;
  if (!TryGet(name, weapon)) {
    Log::Error("Weapon Data Error: Invalid name <" + std::string(name) + "> to get weapon id.");
    return 0;
  }
  // A name whose record is null gives 0 without a message.
  return weapon ? weapon->Id : 0;
}

}  // namespace VORN::Engine::Data
