/*
 * Turns the unit and spawn-pattern definitions of a data file into id-indexed catalogs and answers
 * lookups by name and id. Units are built in two steps: Load copies the names of abilities,
 * weapons and behaviors with id 0, then Validate replaces those ids using the other catalogs, so
 * these must be loaded before it runs. Ids start at 1 in both catalogs, which leaves 0 to mean
 * "unresolved" for units and the empty default pattern for spawn patterns. Bad references are
 * logged and reported through the return value, not thrown.
 */
#include "Engine/Data/Catalogs/UnitTypeData.h"

#include <algorithm>

#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Data/Catalogs/BehaviorData.h"
#include "Engine/Data/Catalogs/CatalogSet.h"
#include "Engine/Data/Catalogs/WeaponData.h"
#include "math/NumberText.h"
#include "platform/log/Log.h"
#include "vorn/engine/data.pb.h"

namespace VORN::Engine::Data {

namespace pb = vorn::engine::proto;
using Common::FixedPointMath::FP;
using Platform::Log;

// The behavior value is held apart from the tuple of message pointers, so it is counted
// separately. A unit with that value plus health and movement messages gives 1 + 2 = 3.
int UnitComponentValues::Count() const {
  int count = m_tdBehavior ? 1 : 0;
  std::apply([&](const auto*... values) { ((count += values != nullptr ? 1 : 0), ...); }, m_messages);
  return count;
}

// No check for duplicates is made: adding the same ability twice leaves two entries. The raised
// revision marks that the lists differ from before.
void UnitInfo::AddAbility(DataReference ability) {
  Reference.AbilityList.push_back(std::move(ability));
  ++Revision;
}

// Erases every entry with this id, so duplicates go together. The revision rises even when nothing
// matched, so a change in it does not prove that the list changed. Entries still unresolved share
// id 0 and would all match a call with 0.
void UnitInfo::RemoveAbility(std::int32_t abilityId) {
  std::erase_if(Reference.AbilityList, [&](const DataReference& r) { return r.Id() == abilityId; });
  ++Revision;
}

void UnitInfo::AddWeapon(DataReference weapon) {
  Reference.WeaponList.push_back(std::move(weapon));
  ++Revision;
}

void UnitInfo::RemoveWeapon(std::int32_t weaponId) {
  std::erase_if(Reference.WeaponList, [&](const DataReference& r) { return r.Id() == weaponId; });
  ++Revision;
}

namespace {

// Keeps the order and any repeats of the names. Id 0 stands until UnitTypeData::Validate looks
// each name up.
std::vector<DataReference> Unresolved(const google::protobuf::RepeatedPtrField<std::string>& names) {
  std::vector<DataReference> references;
  references.reserve(static_cast<size_t>(names.size()));
  for (const std::string& name : names) references.emplace_back(name, 0);
  return references;
}

// Chooses the one behavior component for the unit. The whole component message is passed in as
// well because the battle data sits beside the behavior in it, not inside it.
void LoadBehavior(UnitInfo& unit, const pb::BehaviorComponent& behavior, const pb::UnitComponents& components) {
  using Behavior = pb::BehaviorComponent;
  // Combines the plain behavior type with the unit's own battle data. With battle data and
  // DO_NOTHING the flag is false but the data is still attached; without battle data, DO_NOTHING
  // leaves the default value.
  TdBehaviorComponentValue prepared;
  if (components.has_unit_battle_data()) {
    prepared = {behavior.behavior_type() != Behavior::DO_NOTHING, behavior.behavior_type(),
                &components.unit_battle_data()};
  } else if (behavior.behavior_type() != Behavior::DO_NOTHING) {
    prepared = {true, behavior.behavior_type(), nullptr};
  }
  switch (behavior.oneof_behavior_type_case()) {
    // Only these two cases use the prepared value; the others take their settings from their own
    // message.
    case Behavior::ONEOF_BEHAVIOR_TYPE_NOT_SET:
    case Behavior::kDoNothing:
      unit.Components.Set(prepared);
      break;
    case Behavior::kGenericControllableUnit:
      unit.Components.Set(behavior.generic_controllable_unit());
      break;
    case Behavior::kWander:
      unit.Components.Set(behavior.wander());
      break;
    // Here the type and battle data come from the nested message, and the unit-level battle data
    // is not consulted, even if the nested one is absent.
    case Behavior::kTdTypes: {
      const Behavior::BehaviorTdTypes& td = behavior.td_types();
      unit.Components.Set(TdBehaviorComponentValue{td.behavior_type() != Behavior::DO_NOTHING, td.behavior_type(),
                                                   td.has_unit_battle_data() ? &td.unit_battle_data() : nullptr});
      break;
    }
    // The unit stays in the catalog but gets no behavior component from here.
    default:
      Log::Error("Unhandled unit behavior type " + std::to_string(static_cast<int>(behavior.oneof_behavior_type_case())) +
                 " for unit '" + unit.Name + "'");
      break;
  }
}

void LoadComponents(UnitInfo& unit, const pb::UnitComponents& components) {
  if (components.has_unit()) unit.Components.Set(components.unit());
  if (components.has_health()) {
    // This only reports: the health message is set below whatever the sign, and loading goes on.
    if (components.health().regeneration() < 0) {
      Log::Error("Unit <" + unit.Name + "> has a negative health regeneration, which is not supported.");
    }
    unit.Components.Set(components.health());
  }
  if (components.has_mana()) unit.Components.Set(components.mana());
  if (components.has_movement()) unit.Components.Set(components.movement());
  if (components.has_turning()) {
    const double speed = components.turning().turning_speed();
    if (speed < 0) {
      Log::Warning("Turning speed is <" + Common::FixedPointMath::FormatDouble(speed, "") + "> for unit <" +
                   unit.Name + ">. Are you sure this is expected?");
    }
    unit.Components.Set(components.turning());
  }
  if (components.has_behavior()) LoadBehavior(unit, components.behavior(), components);
  if (components.has_unit_stats()) unit.Components.Set(components.unit_stats());
  if (components.has_rally_point()) unit.Components.Set(components.rally_point());
  if (components.has_unit_value()) unit.Components.Set(components.unit_value());
}

}  // namespace

// Rebuilds the catalog from scratch, so ids and references from an earlier load must not be
// reused. Tags are gathered over all units, hence the clearing first.
void UnitTypeData::Load(const pb::DataFile& fileProto) {
  m_usedTags.clear();
  ResetContainers(nullptr, fileProto.units_size());
  // Slot 0 is the null entry given to ResetContainers, so three definitions get ids 1, 2 and 3.
  std::int32_t id = 1;
  for (const auto& definition : DefinitionsInIdOrder(fileProto.units())) {
    const pb::Unit& proto = *definition.proto;
    auto unit = std::make_shared<UnitInfo>(definition.name, proto);
    unit->Id = id++;
    unit->BindAbilityUi = proto.bind_ability_ui();
    if (proto.has_components()) LoadComponents(*unit, proto.components());
    if (proto.has_references()) {
      const pb::UnitReferences& references = proto.references();
      unit->Reference.WeaponList = Unresolved(references.weapon_list());
      // An empty name leaves the default reference in place, and Validate skips it by testing for
      // an empty name.
      if (!references.on_start_ability().empty()) unit->Reference.OnStartAbility = DataReference(references.on_start_ability(), 0);
      unit->Reference.AbilityList = Unresolved(references.ability_list());
      unit->Reference.BehaviorList = Unresolved(references.behavior_list());
      for (const pb::Tag& tag : references.tag_list()) m_usedTags.insert(tag.name());
    }
    Append(definition.name, std::move(unit));
  }
}

// Runs through all units even after a failure, so one pass logs every bad reference. A reference
// that fails keeps the id it had, which is 0 after Load.
bool UnitTypeData::Validate(const CatalogSet& sharedData) {
  const AbilityData& abilities = CatalogOrEmpty(sharedData.Abilities);
  const WeaponData& weapons = CatalogOrEmpty(sharedData.Weapons);
  const BehaviorData& behaviors = CatalogOrEmpty(sharedData.Behaviors);
  bool result = true;
  // Starts at 1 because slot 0 holds no unit.
  for (size_t i = 1; i < DataList.size(); ++i) {
    UnitInfo* unit = DataList[i].get();
    if (unit == nullptr) continue;
    // The unit's part of a message, built only for a message.
    const auto unitPart = [unit] { return "Unit name <" + unit->Name + ">. Id <" + std::to_string(unit->Id) + ">"; };
    auto resolveAbility = [&](DataReference& reference) {
      const std::int32_t abilityId = abilities.GetAbilityId(reference.Name());
      if (abilityId != 0) {
        reference.SetId(abilityId);
        return;
      }
      Log::Error("Unit Data Validation Failed. Invalid ability reference <" + reference.Name() + ">. " + unitPart());
      result = false;
    };
    if (!unit->Reference.OnStartAbility.Name().empty()) resolveAbility(unit->Reference.OnStartAbility);
    for (DataReference& ability : unit->Reference.AbilityList) resolveAbility(ability);
    for (DataReference& weapon : unit->Reference.WeaponList) {
      const std::int32_t weaponId = weapons.GetWeaponId(weapon.Name());
      if (weaponId != 0) {
        weapon.SetId(weaponId);
        continue;
      }
      Log::Error("Unit Data Validation Failed. Invalid weapon reference <" + weapon.Name() + ">. " + unitPart());
      result = false;
    }
    for (DataReference& behavior : unit->Reference.BehaviorList) {
      if (const BehaviorInfo* found = behaviors.Find(behavior.Name())) {
        behavior.SetId(found->Id);
        continue;
      }
      Log::Error("Invalid behavior reference <" + behavior.Name() + ">. Unit name <" + unit->Name + ">.");
      result = false;
    }
  }
  return result;
}

// On failure the reference is still overwritten, with the name and id 0. The message is appended
// to the error text, so a caller can collect several failures in one string.
bool UnitTypeData::ResolveDataReference(const std::string& name, DataReference& reference,
                                        const DataReferenceErrorContext& context, std::string& error) const {
  if (const UnitInfo* unit = Find(name)) {
    reference = DataReference(name, unit->Id);
    return true;
  }
  reference = DataReference(name, 0);
  error += context.DebugName() + ": invalid unit name \"" + name + "\".\n";
  return false;
}

void UnitTypeData::LogInvalidComponentName(std::string_view unitName) {
  Log::Error("Unit Type Data Error: Invalid name <" + std::string(unitName) + "> to get unit component.");
}

// ---- Spawn patterns ----

UnitSpawnPatternData::UnitSpawnPatternData() {
  // Unlike the unit catalog, slot 0 holds a real pattern with an empty name and zero bounds, so it
  // is present even before Load.
  ResetContainers(std::make_shared<UnitSpawnPattern>(0, "", FP::Zero, FP::Zero, FP::Zero, FP::Zero));
}

// The default pattern has to be put back first, since the reset replaces the whole list and the
// loaded ids count from 1.
void UnitSpawnPatternData::Load(const pb::DataFile& fileProto) {
  ResetContainers(std::make_shared<UnitSpawnPattern>(0, "", FP::Zero, FP::Zero, FP::Zero, FP::Zero));
  std::int32_t id = 1;
  for (const auto& definition : DefinitionsInIdOrder(fileProto.spawn_patterns())) {
    // An absent interval or dispersal reads as its default message: both bounds zero.
    const pb::SpawnPattern& proto = *definition.proto;
    auto pattern = std::make_shared<UnitSpawnPattern>(id++, definition.name, FP(proto.interval().min()),
                                                      FP(proto.interval().max()), FP(proto.dispersal().min()),
                                                      FP(proto.dispersal().max()));
    pattern->Proto = &proto;
    Append(definition.name, std::move(pattern));
  }
}

// Lookup by id indexes the list directly, so each entry's id must equal its position: a pattern
// with id 3 at index 2 fails. Null entries are passed over.
bool UnitSpawnPatternData::Validate(const CatalogSet& /*sharedData*/) {
  bool result = true;
  for (size_t i = 0; i < DataList.size(); ++i) {
    if (DataList[i] == nullptr || DataList[i]->Id == static_cast<std::int32_t>(i)) continue;
    Log::Error("Spawn Pattern Data Validation Failed: Id <" + std::to_string(DataList[i]->Id) +
               "> doesn't match with list index <" + std::to_string(i) + ">");
    result = false;
  }
  return result;
}

// An unknown name is logged by GetPattern and gives 0, which is also the default pattern's id, so
// the result alone does not tell the two apart.
std::int32_t UnitSpawnPatternData::GetPatternId(std::string_view patternName) const {
  const UnitSpawnPattern* pattern = GetPattern(patternName);
  return pattern ? pattern->Id : 0;
}

UnitSpawnPattern* UnitSpawnPatternData::GetPattern(std::string_view patternName) const {
  UnitSpawnPattern* pattern = nullptr;
  if (!TryGet(patternName, pattern)) {
    Log::Error("Unit Spawn Pattern Data Error: Invalid name <" + std::string(patternName) + "> to get pattern.");
  }
  return pattern;
}

UnitSpawnPattern* UnitSpawnPatternData::GetPattern(std::int32_t patternId) const {
  // The negative test must come before the cast below, where -1 would become a huge index. With a
  // count of 5, ids 0 to 4 pass, and 0 yields the default pattern without a message.
  if (patternId < 0 || patternId >= Count()) {
    Detail::LogInvalidId(patternId, UnitSpawnPattern::FullTypeName);
    return nullptr;
  }
  return DataList[static_cast<size_t>(patternId)].get();
}

// Both id 0 and an id out of range give an empty string, but only the latter is logged.
std::string UnitSpawnPatternData::GetPatternName(std::int32_t patternId) const {
  const UnitSpawnPattern* pattern = GetPattern(patternId);
  return pattern ? pattern->Name : std::string();
}

}  // namespace VORN::Engine::Data
