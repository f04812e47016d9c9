/*
 * Converts a validator message into its blob record. Validator::Build writes the common fields and
 * the case number, then offers each possible kind to BuildIf together with its presence flag, and
 * the kind's own Build fills the embedded record. Names of units and of other validators are
 * turned into numeric ids through the shared data, so that data must be ready before a build
 * starts. Each Build sets HasData first and has the same parameter list, with unused parameters
 * left unnamed.
 */
#include "Engine/Data/ProtoBlobAsset/ValidatorBlob.h"

#include <span>

#include "Engine/Data/Blobs/BlobSharedData.h"
#include "Engine/Data/ProtoBlobAsset/BlobBuildHelpers.h"

namespace VORN::Engine::ProtoBlobAsset {

namespace pb = vorn::engine::proto;
using Data::BlobSharedData;
using Platform::Ecs::BlobBuilder;
using Detail::BuildIf;
using PV = pb::Validator;

// Validator also has a data member called UnitWithinRange, but a name followed by :: is looked up
// among types and namespaces only, so this still finds the struct. In the parameter list the plain
// name means the blob layout and the PV:: name the message.
void Validator::UnitWithinRange::Build(BlobBuilder& builder, const BlobSharedData& s, const PV::UnitWithinRange& p,
                                       UnitWithinRange& b, std::int32_t) {
  b.HasData = true;
  b.Range = p.range();
  BuildIf(builder, s, p.has_unit_count_range(), p.unit_count_range(), b.UnitCountRange);
  // The earlier filter and the current one are carried side by side under their own presence
  // flags. No conversion between them takes place here, so a reader has to look at HasData of
  // both.
  BuildIf(builder, s, p.has_deprecated_filter(), p.deprecated_filter(), b.DeprecatedFilter);
  b.DistanceCheckMode = p.distance_check_mode();
  b.DistanceExtendMode = p.distance_extend_mode();
  BuildIf(builder, s, p.has_search_filter(), p.search_filter(), b.SearchFilter);
  // The names become ids of other validator records; the validators themselves are not copied into
  // this one.
  Detail::BuildIds(builder, s, "SupportedValidatorNames", p.target_validators(), b.TargetValidators);
}

// Beyond the unit count range it carries two more ranges: one of doubles for the health value and
// one of integers for the units checked. Unlike UnitWithinRange it has no list of further
// validators.
void Validator::NearbyUnitHealth::Build(BlobBuilder& builder, const BlobSharedData& s, const PV::NearbyUnitHealth& p,
                                        NearbyUnitHealth& b, std::int32_t) {
  b.HasData = true;
  b.Range = p.range();
  BuildIf(builder, s, p.has_unit_count_range(), p.unit_count_range(), b.UnitCountRange);
  b.ValueType = p.value_type();
  BuildIf(builder, s, p.has_health_value_range(), p.health_value_range(), b.HealthValueRange);
  BuildIf(builder, s, p.has_check_health_unit_range(), p.check_health_unit_range(), b.CheckHealthUnitRange);
  BuildIf(builder, s, p.has_deprecated_filter(), p.deprecated_filter(), b.DeprecatedFilter);
  b.DistanceCheckMode = p.distance_check_mode();
  b.DistanceExtendMode = p.distance_extend_mode();
  BuildIf(builder, s, p.has_search_filter(), p.search_filter(), b.SearchFilter);
}

void Validator::HealthValue::Build(BlobBuilder& builder, const BlobSharedData& s, const PV::HealthValue& p, HealthValue& b,
                                   std::int32_t) {
  b.HasData = true;
  b.WhichUnit = p.which_unit();
  BuildIf(builder, s, p.has_health_value_range(), p.health_value_range(), b.HealthValueRange);
  b.ValueType = p.value_type();
}

void Validator::TroopAmount::Build(BlobBuilder& builder, const BlobSharedData& s, const PV::TroopAmount& p, TroopAmount& b,
                                   std::int32_t) {
  b.HasData = true;
  BuildIf(builder, s, p.has_amount_range(), p.amount_range(), b.AmountRange);
  // The list named here differs from the one UnitType::Build uses for its field of the same name;
  // the two are not interchangeable.
  b.UnitTypeName = s.GetRecordId("SupportedBaseUnitNamesWithNull", p.unit_type_name());
}

void Validator::UnitFilter::Build(BlobBuilder&, const BlobSharedData&, const PV::UnitFilter& p, UnitFilter& b, std::int32_t) {
  b.HasData = true;
  b.ValidateUnitFilter = p.validate_unit_filter();
  b.WhichUnit = p.which_unit();
}

void Validator::Combine::Build(BlobBuilder& builder, const BlobSharedData& s, const PV::Combine& p, Combine& b, std::int32_t) {
  b.HasData = true;
  b.Operation = p.operation();
  // Operands are stored as ids in message order, so a combination can name another combination
  // without nesting its record. Operation says how they are joined and is stored as its number.
  Detail::BuildIds(builder, s, "SupportedValidatorNames", p.validator_list(), b.ValidatorList);
}

void Validator::UnitEngaged::Build(BlobBuilder&, const BlobSharedData&, const PV::UnitEngaged& p, UnitEngaged& b, std::int32_t) {
  b.HasData = true;
  b.WhichUnit = p.which_unit();
}

void Validator::UnitType::Build(BlobBuilder&, const BlobSharedData& s, const PV::UnitType& p, UnitType& b, std::int32_t) {
  b.HasData = true;
  b.UnitTypeName = s.GetRecordId("SupportedBaseUnitNames", p.unit_type_name());
  b.WhichUnit = p.which_unit();
}

void Validator::LocationIsLane::Build(BlobBuilder&, const BlobSharedData&, const PV::LocationIsLane& p, LocationIsLane& b,
                                      std::int32_t) {
  b.HasData = true;
  b.Target = p.target();
  b.IgnoreRallyDisabledLanes = p.ignore_rally_disabled_lanes();
}

void Validator::UnitAiBehavior::Build(BlobBuilder&, const BlobSharedData&, const PV::UnitAiBehavior& p, UnitAiBehavior& b,
                                      std::int32_t) {
  b.HasData = true;
  b.BehaviorType = p.behavior_type();
  b.WhichUnit = p.which_unit();
}

// This kind has no settings, so the message is left unnamed and HasData is the whole record.
void Validator::WaveStarted::Build(BlobBuilder&, const BlobSharedData&, const PV::WaveStarted&, WaveStarted& b, std::int32_t) {
  b.HasData = true;
}

void Validator::UnitStats::Build(BlobBuilder&, const BlobSharedData&, const PV::UnitStats& p, UnitStats& b, std::int32_t) {
  b.HasData = true;
  b.WhichUnit = p.which_unit();
  // A numbered flag as in SearchFilter, not a yes/no value, so it must not be tested as a boolean.
  b.Air = p.air();
}

void Validator::PointOnNavmesh::Build(BlobBuilder&, const BlobSharedData&, const PV::PointOnNavmesh& p, PointOnNavmesh& b,
                                      std::int32_t) {
  b.HasData = true;
  b.Target = p.target();
}

void Validator::EffectCriticalHit::Build(BlobBuilder&, const BlobSharedData&, const PV::EffectCriticalHit&, EffectCriticalHit& b,
                                         std::int32_t) {
  b.HasData = true;
}

void Validator::UnitIsMoving::Build(BlobBuilder&, const BlobSharedData&, const PV::UnitIsMoving& p, UnitIsMoving& b, std::int32_t) {
  b.HasData = true;
  b.WhichUnit = p.which_unit();
}

void Validator::PointOnCliff::Build(BlobBuilder&, const BlobSharedData&, const PV::PointOnCliff& p, PointOnCliff& b, std::int32_t) {
  b.HasData = true;
  b.Location = p.location();
}

void Validator::Build(BlobBuilder& builder, const BlobSharedData& s, const PV& p, Validator& b, std::int32_t) {
  b.HasData = true;
  b.Negate = p.negate();
  // Protobuf numbers the cases by field number and uses 0 when none is set, so the cast is right
  // only while OneofValidatorType has the same numbers. A message holding unit_type gives 9, which
  // is OneofValidatorType::UnitType.
  b.OneofValidatorTypeCase = static_cast<OneofValidatorType>(p.oneof_validator_type_case());
  // The kinds share one oneof, so at most one of these presence flags is true and the order of the
  // calls does not matter. With unit_type set, only UnitType gets a true flag. A new kind needs a
  // line here, an enum value and an embedded member; without the line its case would be stored but
  // its record left unbuilt.
  BuildIf(builder, s, p.has_unit_within_range(), p.unit_within_range(), b.UnitWithinRange);
  BuildIf(builder, s, p.has_nearby_unit_health(), p.nearby_unit_health(), b.NearbyUnitHealth);
  BuildIf(builder, s, p.has_health_value(), p.health_value(), b.HealthValue);
  BuildIf(builder, s, p.has_troop_amount(), p.troop_amount(), b.TroopAmount);
  BuildIf(builder, s, p.has_unit_filter(), p.unit_filter(), b.UnitFilter);
  BuildIf(builder, s, p.has_combine(), p.combine(), b.Combine);
  BuildIf(builder, s, p.has_unit_engaged(), p.unit_engaged(), b.UnitEngaged);
  BuildIf(builder, s, p.has_unit_type(), p.unit_type(), b.UnitType);
  BuildIf(builder, s, p.has_location_is_lane(), p.location_is_lane(), b.LocationIsLane);
  BuildIf(builder, s, p.has_unit_ai_behavior(), p.unit_ai_behavior(), b.UnitAiBehavior);
  BuildIf(builder, s, p.has_wave_started(), p.wave_started(), b.WaveStarted);
  BuildIf(builder, s, p.has_unit_stats(), p.unit_stats(), b.UnitStats);
  BuildIf(builder, s, p.has_point_on_navmesh(), p.point_on_navmesh(), b.PointOnNavmesh);
  BuildIf(builder, s, p.has_effect_critical_hit(), p.effect_critical_hit(), b.EffectCriticalHit);
  BuildIf(builder, s, p.has_unit_is_moving(), p.unit_is_moving(), b.UnitIsMoving);
  BuildIf(builder, s, p.has_point_on_cliff(), p.point_on_cliff(), b.PointOnCliff);
  // The expression belongs to the same oneof, but its layout and Build come from the expression
  // blobs.
  BuildIf(builder, s, p.has_expression(), p.expression(), b.Expression);
  Detail::CopyText(builder, p.comment(), b.Comment);
}

}  // namespace VORN::Engine::ProtoBlobAsset
