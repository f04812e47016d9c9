/*
 * Turns schema enum values into fixed strings through three independent switches that share no
 * state. The spellings are written out by hand, not read from protobuf's descriptors, so a value
 * added to the schema needs its own case here. Until it has one, a validator kind reads as "None",
 * while the other two functions give the bare number as text.
 */
#include "Engine/Data/UnitSchemaNames.h"

namespace VORN::Engine::Data {

namespace pb = vorn::engine::proto;

// ValidatorData::Load puts this text into its error lines, so a definition with no kind set is
// reported there as type <None>.
std::string ValidatorKindName(pb::Validator::OneofValidatorTypeCase kind) {
  switch (kind) {
    case pb::Validator::kUnitWithinRange: return "UnitWithinRange";
    case pb::Validator::kNearbyUnitHealth: return "NearbyUnitHealth";
    case pb::Validator::kHealthValue: return "HealthValue";
    case pb::Validator::kTroopAmount: return "TroopAmount";
    case pb::Validator::kUnitFilter: return "UnitFilter";
    case pb::Validator::kCombine: return "Combine";
    case pb::Validator::kUnitEngaged: return "UnitEngaged";
    case pb::Validator::kUnitType: return "UnitType";
    case pb::Validator::kLocationIsLane: return "LocationIsLane";
    case pb::Validator::kUnitAiBehavior: return "UnitAiBehavior";
    case pb::Validator::kWaveStarted: return "WaveStarted";
    case pb::Validator::kUnitStats: return "UnitStats";
    case pb::Validator::kPointOnNavmesh: return "PointOnNavmesh";
    case pb::Validator::kEffectCriticalHit: return "EffectCriticalHit";
    case pb::Validator::kUnitIsMoving: return "UnitIsMoving";
    case pb::Validator::kPointOnCliff: return "PointOnCliff";
    case pb::Validator::kExpression: return "Expression";
    // With no default label, a compiler that warns about unhandled enum values can point out a
    // kind that the schema has and this switch lacks.
    case pb::Validator::ONEOF_VALIDATOR_TYPE_NOT_SET: break;
  }
  return "None";
}

std::string BehaviorTypeName(pb::BehaviorComponent::BehaviorType type) {
  switch (type) {
    case pb::BehaviorComponent::DO_NOTHING: return "DoNothing";
    case pb::BehaviorComponent::GENERIC_CONTROLLABLE_UNIT: return "GenericControllableUnit";
    case pb::BehaviorComponent::TD_HERO: return "TdHero";
    case pb::BehaviorComponent::TD_HERO_PET: return "TdHeroPet";
    case pb::BehaviorComponent::TD_TOWER: return "TdTower";
    case pb::BehaviorComponent::TD_TOWER_TROOP: return "TdTowerTroop";
    case pb::BehaviorComponent::TD_CREEP: return "TdCreep";
    case pb::BehaviorComponent::TD_CREEP_AGGRESSIVE: return "TdCreepAggressive";
    // The schema spells this one member in mixed case; the text returned still follows the pattern
    // of its neighbours.
    case pb::BehaviorComponent::TD_CreepNoEngage: return "TdCreepNoEngage";
    case pb::BehaviorComponent::TD_JUNGLE_CREEP: return "TdJungleCreep";
    case pb::BehaviorComponent::TD_SHIP: return "TdShip";
    case pb::BehaviorComponent::TD_SUMMONED_TROOP: return "TdSummonedTroop";
    case pb::BehaviorComponent::WANDER: return "Wander";
    default: break;  // the open enum's sentinels and numbers read from data
  }
  // Distinct unnamed values stay distinguishable in a log: 99 comes out as "99", not as a shared
  // placeholder.
  return std::to_string(static_cast<int>(type));
}

std::string CommandCardIconName(pb::Ability::UiButtonImageType image) {
  switch (image) {
    case pb::Ability::UI_BUTTON_IMAGE_TYPE_UNKNOWN: return "Unknown";
    case pb::Ability::BARRACKS: return "Barracks";
    case pb::Ability::CANNON: return "Cannon";
    case pb::Ability::CANNON_V2: return "CannonV2";
    case pb::Ability::CANNON_V3: return "CannonV3";
    case pb::Ability::REPEATER_V1: return "RepeaterV1";
    case pb::Ability::TESLA_V1: return "TeslaV1";
    case pb::Ability::TESLA_V2: return "TeslaV2";
    case pb::Ability::D_ARROW: return "DArrow";
    case pb::Ability::D_BARRACKS: return "DBarracks";
    case pb::Ability::D_CANNON: return "DCannon";
    case pb::Ability::D_TESLA: return "DTesla";
    case pb::Ability::D_COIN: return "DCoin";
    // The enum can hold numbers read from data that match no member, so the fallback below is
    // reachable.
    default: break;
  }
  return std::to_string(static_cast<int>(image));
}

}  // namespace VORN::Engine::Data
