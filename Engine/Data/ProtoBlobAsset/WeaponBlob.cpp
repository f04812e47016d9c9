/*
 * Converts weapon messages into blob records: text goes through the builder, names of weapons,
 * effects and validators become ids, and stats and target filter are built into embedded records
 * when present. Weapon::Build also reads the weapon catalog to add a family number that the
 * message lacks, so the catalog has to be filled beforehand.
 */
#include "Engine/Data/ProtoBlobAsset/WeaponBlob.h"

#include "Engine/Data/Catalogs/WeaponData.h"
#include "Engine/Data/ProtoBlobAsset/BlobBuildHelpers.h"

namespace VORN::Engine::ProtoBlobAsset {

namespace pb = vorn::engine::proto;
using Data::BlobSharedData;
using Detail::BuildIf;
using Detail::CopyText;
using Platform::Ecs::BlobBuilder;

void WeaponStats::Build(BlobBuilder&, const BlobSharedData&, const pb::WeaponStats& p, WeaponStats& b, std::int32_t) {
  b.HasData = true;
  b.DeprecatedDamagePoint = p.deprecated_damage_point();
  b.PreSwing = p.pre_swing();
  b.RandomPreswingDelayMin = p.random_preswing_delay_min();
  b.RandomPreswingDelayMax = p.random_preswing_delay_max();
  b.BackSwing = p.back_swing();
  b.Period = p.period();
  b.UseInitialCooldown = p.use_initial_cooldown();
  b.UseCooldownOnEnable = p.use_cooldown_on_enable();
  b.MinimalRange = p.minimal_range();
  b.Range = p.range();
  b.ScanRange = p.scan_range();
  b.Arc = p.arc();
  b.BufferRange = p.buffer_range();
}

void Weapon::Build(BlobBuilder& builder, const BlobSharedData& s, const pb::Weapon& p, Weapon& b, std::int32_t id) {
  b.HasData = true;
  CopyText(builder, p.prefix(), b.Prefix);
  // Protobuf adds the underscore because template is a C++ keyword.
  b.Template = p.template_();
  CopyText(builder, p.comment(), b.Comment);
  b.Parent = s.GetRecordId("SupportedWeaponNamesWithNullWithTemplate", p.parent());
  CopyText(builder, p.family(), b.Family);
  b.Effect = s.GetRecordId("SupportedEffectListNames", p.effect());
  b.CriticalChance = p.critical_chance();
  // Looked up in a different list from Effect above, so the two names must not be swapped.
  b.CriticalEffect = s.GetRecordId("SupportedEffectListNamesWithNull", p.critical_effect());
  b.IndependentTargetAcquisition = p.independent_target_acquisition();
  b.IndependentPreAndBackSwing = p.independent_pre_and_back_swing();
  b.CanFireWhileMoving = p.can_fire_while_moving();
  b.Channeled = p.channeled();
  b.ForceCastFollowthrough = p.force_cast_followthrough();
  b.NoTurnOutsideOfArc = p.no_turn_outside_of_arc();
  Detail::BuildIds(builder, s, "SupportedValidatorNames", p.validators(), b.Validators);
  BuildIf(builder, s, p.has_stats(), p.stats(), b.Stats);
  b.DistanceCheckMode = p.distance_check_mode();
  b.DistanceExtendMode = p.distance_extend_mode();
  // The filter is stored as the message gives it; no default filter is merged in here.
  BuildIf(builder, s, p.has_target_filter(), p.target_filter(), b.TargetFilter);
  b.Disabled = p.disabled();
  // Either missing link, the catalogs or the weapon table, leads to a null weapon and a FamilyId
  // of 0. If the record for id is found and its family has id 3, then 3 is stored.
  const Data::WeaponData* weapons = s.Catalogs ? s.Catalogs->Weapons : nullptr;
  const Data::WeaponInfo* weapon = weapons ? weapons->GetWeaponInfo(id) : nullptr;
  b.FamilyId = weapon ? weapon->WeaponFamily.Id() : 0;
}

}  // namespace VORN::Engine::ProtoBlobAsset
