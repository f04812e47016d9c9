/*
 * Builds the validator records of a level in two steps and answers lookups by id or name. Load
 * turns each definition into a typed record whose id equals its slot in DataList, leaving
 * references to other records as names. Validate must follow, once the unit types are loaded: it
 * turns those names into ids, fills the reference lists and then walks the combine validators for
 * cycles. BuildBlobData mirrors the same slots, so an id means the same validator in the list and
 * in the blob.
 */
#include "Engine/Data/Validators/ValidatorData.h"

#include <algorithm>

#include "Engine/Data/Catalogs/CatalogSet.h"
#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Data/UnitSchemaNames.h"
#include "platform/log/Log.h"
#include "vorn/engine/data.pb.h"

namespace VORN::Engine::Data {

namespace pb = vorn::engine::proto;
using Common::FixedPointMath::FP;
using Platform::Log;

namespace {

const std::string kValidationFailed = "Validator data validation failed. ";
// References one combine's cycle walk may visit. Shared sub-lists are walked again on every path
// that reaches them, so a few dozen layers of diamonds in level data would otherwise take
// exponential time at load.
constexpr std::int64_t kCycleWalkBudget = 1 << 16;

RangeInterval<std::int32_t> IntRange(const pb::ValidatorExpressions::RangeInt& range) { return {range.min(), range.max()}; }
// The schema's doubles become fixed-point numbers here, once at load, so later comparisons work on
// FP values.
RangeInterval<FP> FPRange(const pb::ValidatorExpressions::RangeDouble& range) { return {FP(range.min()), FP(range.max())}; }

// A definition that leaves its unit unset means the target unit; the substitution is made here so
// that the stored record already carries the effective choice.
UnitTarget UnitOrTarget(UnitTarget which) { return which == pb::EffectUnitTarget::NONE ? pb::EffectUnitTarget::TARGET_UNIT : which; }

// The record of a definition whose kind is set; null for a kind this catalog does not build.
std::shared_ptr<ValidatorBase> NewRecord(std::int32_t id, const std::string& name, const pb::Validator& d) {
  switch (d.oneof_validator_type_case()) {
    case pb::Validator::kUnitWithinRange: {
      const auto& m = d.unit_within_range();
      auto r = std::make_shared<ValidatorUnitWithinRange>(id, name, &d);
      // Points into the definition instead of copying. Protobuf returns a default instance for a
      // message that is not set, so this pointer is not null even when the definition has no
      // filter.
      r->SearchFilter = &m.search_filter();
      r->Range = FP(m.range());
      r->UnitCountRange = IntRange(m.unit_count_range());
      // Only room is made here. The names may refer to validators that have no record yet, so
      // Validate adds the references.
      r->TargetValidatorRefList.reserve(static_cast<size_t>(m.target_validators_size()));
      return r;
    }
    case pb::Validator::kNearbyUnitHealth: {
      const auto& m = d.nearby_unit_health();
      auto r = std::make_shared<ValidatorNearbyUnitHealth>(id, name, &d);
      r->SearchFilter = &m.search_filter();
      r->Range = FP(m.range());
      r->ValueType = m.value_type() == pb::Validator::NONE ? pb::Validator::ABSOLUTE : m.value_type();
      r->UnitCountRange = IntRange(m.unit_count_range());
      r->HealthValueRange = FPRange(m.health_value_range());
      r->CheckHealthUnitRange = IntRange(m.check_health_unit_range());
      return r;
    }
    case pb::Validator::kHealthValue: {
      const auto& m = d.health_value();
      auto r = std::make_shared<ValidatorHealthValue>(id, name, &d);
      r->WhichUnit = UnitOrTarget(m.which_unit());
      // NONE stays NONE here, whereas the nearby-unit kind above turns it into ABSOLUTE; code
      // reading the two records must not assume the same rule.
      r->ValueType = m.value_type();
      r->HealthValueRange = FPRange(m.health_value_range());
      return r;
    }
    case pb::Validator::kTroopAmount: {
      auto r = std::make_shared<ValidatorTroopAmount>(id, name, &d);
      r->TroopAmountRange = IntRange(d.troop_amount().amount_range());
      // Holds the name with id 0 until Validate looks up the unit type.
      r->UnitRef = DataReference(d.troop_amount().unit_type_name(), 0);
      return r;
    }
    case pb::Validator::kExpression: {
      auto r = std::make_shared<ValidatorExpression>(id, name, &d);
      r->Expression = &d.expression();
      return r;
    }
    case pb::Validator::kUnitFilter: {
      auto r = std::make_shared<ValidatorUnitFilter>(id, name, &d);
      r->UnitFilter = d.unit_filter().validate_unit_filter();
      r->WhichUnit = UnitOrTarget(d.unit_filter().which_unit());
      return r;
    }
    case pb::Validator::kUnitType: {
      auto r = std::make_shared<ValidatorUnitType>(id, name, &d);
      r->UnitRef = DataReference(d.unit_type().unit_type_name(), 0);
      r->WhichUnit = UnitOrTarget(d.unit_type().which_unit());
      return r;
    }
    case pb::Validator::kCombine: {
      auto r = std::make_shared<ValidatorCombine>(id, name, &d);
      r->Operation = d.combine().operation();
      r->ValidatorRefList.reserve(static_cast<size_t>(d.combine().validator_list_size()));
      return r;
    }
    case pb::Validator::kUnitEngaged: {
      auto r = std::make_shared<ValidatorUnitEngaged>(id, name, &d);
      r->WhichUnit = d.unit_engaged().which_unit();
      return r;
    }
    case pb::Validator::kLocationIsLane: {
      auto r = std::make_shared<ValidatorLocationIsLane>(id, name, &d);
      const PointTarget target = d.location_is_lane().target();
      r->Target = target == pb::EffectTarget::NONE ? pb::EffectTarget::TARGET_UNIT : target;
      return r;
    }
    case pb::Validator::kUnitAiBehavior: {
      auto r = std::make_shared<ValidatorUnitAiBehavior>(id, name, &d);
      r->WhichUnit = UnitOrTarget(d.unit_ai_behavior().which_unit());
      r->BehaviorType = d.unit_ai_behavior().behavior_type();
      return r;
    }
    case pb::Validator::kWaveStarted: return std::make_shared<ValidatorWaveStarted>(id, name, &d);
    case pb::Validator::kUnitStats: {
      auto r = std::make_shared<ValidatorUnitStats>(id, name, &d);
      r->WhichUnit = UnitOrTarget(d.unit_stats().which_unit());
      // The cast keeps the number as it is, so UnitFilterFlag and the schema's flag must go on
      // using equal numbers.
      r->Air = static_cast<UnitFilterFlag>(d.unit_stats().air());
      return r;
    }
    case pb::Validator::kPointOnNavmesh: return std::make_shared<ValidatorPointOnNavmesh>(id, name, &d);
    case pb::Validator::kEffectCriticalHit: return std::make_shared<ValidatorEffectCriticalHit>(id, name, &d);
    case pb::Validator::kUnitIsMoving: {
      auto r = std::make_shared<ValidatorUnitIsMoving>(id, name, &d);
      r->WhichUnit = UnitOrTarget(d.unit_is_moving().which_unit());
      return r;
    }
    case pb::Validator::kPointOnCliff: return std::make_shared<ValidatorPointOnCliff>(id, name, &d);
    case pb::Validator::ONEOF_VALIDATOR_TYPE_NOT_SET: break;
  }
  // Load reports a null record as an unhandled type and gives it no id.
  return nullptr;
}

}  // namespace

// Slot 0 is filled even before any Load, so id 0 can be looked up in an empty catalog.
ValidatorData::ValidatorData() { ResetContainers(std::make_shared<ValidatorNone>()); }

void ValidatorData::Load(const pb::DataFile& fileProto) {
  ResetContainers(std::make_shared<ValidatorNone>(), fileProto.validators_size());
  // Ids start after the slot-0 record. With definitions "a", "b" and "c" where "b" has no kind,
  // "a" gets 1 and "c" gets 2.
  std::int32_t id = 1;
  for (const auto& definition : DefinitionsInIdOrder(fileProto.validators())) {
    const pb::Validator& d = *definition.proto;
    const std::string member = ValidatorKindName(d.oneof_validator_type_case());
    const std::string of = "> of <" + definition.name + ">";
    if (d.oneof_validator_type_case() == pb::Validator::ONEOF_VALIDATOR_TYPE_NOT_SET) {
      Log::Error("Validator Load Error: Invalid type <" + member + of);
      continue;
    }
    // The field can hold a number that the enum does not declare; such a definition is dropped
    // before a record is made or an id is used.
    if (d.has_health_value() && !pb::Validator::ValidatorValueType_IsValid(d.health_value().value_type())) {
      Log::Error("Validator Load Error: Unknown health value type <" + std::to_string(d.health_value().value_type()) + ">");
      continue;
    }
    std::shared_ptr<ValidatorBase> record = NewRecord(id, definition.name, d);
    if (record == nullptr) {
      Log::Error("Validator Load Error: Unhandled type <" + member + of);
      continue;
    }
    // The id advances only together with Append, which keeps id and slot equal. Validate checks
    // that equality again.
    ++id;
    Append(definition.name, std::move(record));
  }
}

bool ValidatorData::Validate(const CatalogSet& sharedData) {
  const UnitTypeData& units = CatalogOrEmpty(sharedData.Units);
  auto unitId = [&](const std::string& unitName) { return units.FindId(unitName); };
  // An unknown name is logged by GetValidator and still yields a reference, with the name kept and
  // id 0, so the list has one entry per name written, in the same order.
  auto referTo = [&](const std::string& validatorName) {
    const ValidatorBase* target = GetValidator(validatorName);
    return DataReference(validatorName, target ? target->Id : 0);
  };
  bool result = true;
  for (std::int32_t i = 1; i < Count(); ++i) {
    ValidatorBase& r = *DataList[static_cast<size_t>(i)];
    if (r.Id != i) {
      Log::Error(kValidationFailed + "Validator <" + r.Name + ">" +
                 " Id <" + std::to_string(r.Id) + "> does not match list index <" + std::to_string(i) + ">.");
      result = false;
    }
    // The record's check stands on the left of && so that it runs even after an earlier failure;
    // swapped, the first failure would silence the checks of all later records.
    result = r.Validate(sharedData) && result;
    switch (r.Type()) {
      case ValidatorType::Combine: {
        auto& combine = static_cast<ValidatorCombine&>(r);
        if (r.Proto->combine().validator_list().empty()) {
          Log::Error(kValidationFailed + "Combine Validator <" + r.Name + "> does not have any element in the list.");
          break;
        }
        for (const std::string& name : r.Proto->combine().validator_list()) combine.ValidatorRefList.push_back(referTo(name));
        break;
      }
      case ValidatorType::UnitType: {
        auto& unitType = static_cast<ValidatorUnitType&>(r);
        if (units.Exists(unitType.UnitRef.Name())) {
          unitType.UnitRef.SetId(unitId(unitType.UnitRef.Name()));
        } else {
          Log::Error(kValidationFailed + "UnitType Validator <" + r.Name + "> has invalid unit type <" +
                     unitType.UnitRef.Name() + ">.");
        }
        break;
      }
      case ValidatorType::TroopAmount: {
        auto& troops = static_cast<ValidatorTroopAmount&>(r);
        troops.UnitRef.SetId(unitId(troops.UnitRef.Name()));
        break;
      }
      case ValidatorType::UnitWithinRange: {
        auto& within = static_cast<ValidatorUnitWithinRange&>(r);
        for (const std::string& name : r.Proto->unit_within_range().target_validators()) {
          within.TargetValidatorRefList.push_back(referTo(name));
        }
        break;
      }
      default: break;
    }
  }
  // Has to wait until the loop is done: the walk follows ValidatorRefList, and combines later in
  // the list would still have theirs empty.
  CheckCombineValidatorCircularDependencies();
  return result;
}

void ValidatorData::CheckCombineValidatorCircularDependencies() const {
  for (std::int32_t i = 1; i < Count(); ++i) {
    const ValidatorBase& r = *DataList[static_cast<size_t>(i)];
    if (r.Type() != ValidatorType::Combine) continue;
    if (r.Proto->combine().validator_list().empty()) {
      Log::Error(kValidationFailed + "Combine Validator <" + r.Name + "> does not have any element in the list.");
      continue;
    }
    std::vector<std::string> chain{r.Name};
    // Each starting combine gets a full budget, so one that runs out does not shorten the check of
    // the next.
    std::int64_t budget = kCycleWalkBudget;
    if (!CheckCircularRecursive(chain, static_cast<const ValidatorCombine&>(r).ValidatorRefList, budget)) {
      Log::Error(kValidationFailed + "Combine Validator <" + r.Name +
                 "> reaches too many validators to be checked for circular dependencies.");
    }
  }
}

// Depth-first walk in which `parentNames` holds only the path from the starting combine to the
// current one, not everything visited. Meeting a name already on the path is a cycle; meeting a
// record again by another path is not.
bool ValidatorData::CheckCircularRecursive(std::vector<std::string>& parentNames,
                                           const std::vector<DataReference>& children, std::int64_t& budget) const {
  for (const DataReference& child : children) {
    // Counts references, not records. If each layer has two combines that both list the two of the
    // next layer, 15 layers cost 2 + 4 + ... + 32768 = 65534 visits and fit in 65536; a 16th does
    // not.
    if (--budget < 0) return false;
    const ValidatorBase* record = GetValidator(child.Name());
    if (record == nullptr) continue;
    const auto seen = std::find(parentNames.begin(), parentNames.end(), record->Name);
    if (seen != parentNames.end()) {
      std::string line = kValidationFailed + "Combine Validator <" + record->Name + "> has circular dependencies. ";
      // Starts at the repeated name, leaving out the way into the loop: with path A, B, C and
      // child B the line ends in "B->C->B". The walks begun at B and at C report the same loop
      // from their own side.
      for (auto it = seen; it != parentNames.end(); ++it) line += *it + "->";
      Log::Error(line + record->Name);
      // Not descending again is what ends the recursion on a cycle; the remaining siblings are
      // still checked.
      continue;
    }
    if (record->Type() != ValidatorType::Combine) continue;
    parentNames.push_back(record->Name);
    const bool finished = CheckCircularRecursive(parentNames, static_cast<const ValidatorCombine*>(record)->ValidatorRefList, budget);
    // Popped before the result is looked at, so the path is restored on both outcomes and siblings
    // do not see this record as their parent.
    parentNames.pop_back();
    if (!finished) return false;
  }
  return true;
}

void ValidatorData::BuildBlobData(const BlobSharedData& sharedData) {
  std::vector<const pb::Validator*> source;
  source.reserve(DataList.size());
  // Keeps one entry per slot, null for slot 0, which has no definition; leaving it out would shift
  // every blob index by one against the ids.
  for (const auto& record : DataList) source.push_back(record ? record->Proto : nullptr);
  m_blobData = BlobData<ProtoBlobAsset::Validator>::Build(source, sharedData, &ProtoBlobAsset::Validator::Build);
}

const ValidatorBase& ValidatorData::GetValidator(std::int32_t validatorId) const {
  // at() checks the upper bound, and a negative id becomes a huge index through the cast, so an id
  // outside the list raises instead of reading past it.
  return *DataList.at(static_cast<size_t>(validatorId));
}

// Find itself gives just null; the message is added here, so Validate and the cycle walk report
// unknown names through this one place.
const ValidatorBase* ValidatorData::GetValidator(std::string_view validatorName) const {
  const ValidatorBase* record = Find(validatorName);
  if (record == nullptr) {
    Log::Error("Validator Data Error: Invalid name <" + std::string(validatorName) + "> to get validator.");
    return nullptr;
  }
  return record;
}

std::int32_t ValidatorData::GetValidatorId(std::string_view name) const {
  const ValidatorBase* record = GetValidator(name);
  // 0 is also the id of the slot-0 record, so used as an id, the result for an unknown name
  // selects the validator that always passes.
  return record ? record->Id : 0;
}

}  // namespace VORN::Engine::Data
