/*
 * Turns the effect definitions of a merged DataFile into run-time records and links those records
 * to each other. Load makes one record per definition, its kind read from the oneof case; Validate
 * then has the records derive their fields and links, and gathers the kind sets of the set effects
 * last, because these need finished links. Upgrades patch a private copy of a definition, and
 * EndUpgrade and ClearUpgrades go back through the record's Validate to derive the fields again.
 * Slot 0 stands for no effect, so real ids start at 1.
 */
#include "Engine/Data/Catalogs/EffectData.h"

#include <array>
#include <new>
#include <vector>

#include "Engine/Data/Catalogs/CatalogSet.h"
#include "Engine/Data/Catalogs/EffectRecords.h"
#include "Engine/Data/Catalogs/EffectUpgrade.h"
#include "platform/log/Log.h"
#include "vorn/engine/data.pb.h"
#include "vorn/engine/effect.pb.h"

namespace VORN::Engine::Data {

namespace pb = vorn::engine::proto;
using Platform::Log;

namespace {

// Indexed by the numeric value of EffectType, so the order must follow the enum: entry 11 is
// ApplyBehavior because its value is 11. EffectTypeOf matches oneof members against these
// spellings, so a changed name changes which definitions get a kind, not just the debug text.
constexpr std::array<std::string_view, 32> kEffectTypeNames = {
    "None",         "Set",         "LaunchMissile",  "Damage",      "AreaSearch",
    "Persistent",   "Kill",        "Spawn",          "SpawnTroop",  "Morph",
    "MorphTroop",   "ApplyBehavior", "RemoveBehavior", "ApplyTag",  "RemoveTag",
    "SwitchEffect", "SetWaypoints", "Disengage",     "Sell",        "Heal",
    "AddGold",      "Teleport",    "TeleportAlongWaypoint", "SetRallyPoint", "EnumerateUnitList",
    "SetBounty",    "ModifyUnit",  "Remove",         "Stop",        "IssueAbility",
    "ConsumeMana",  "IssueCommand"};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A field name (snake_case) against a kind name (PascalCase), ignoring case and underscores.
bool SameName(std::string_view fieldName, std::string_view kindName) {
  // Counts the kind-name characters matched so far: apply_behavior against ApplyBehavior skips the
  // underscore and ends at 13, the full length.
  size_t k = 0;
  for (char c : fieldName) {
    if (c == '_') continue;
    if (k >= kindName.size() || Lower(c) != Lower(kindName[k])) return false;
    ++k;
  }
  // A mere prefix must fail: otherwise a field named remove would match RemoveBehavior at index 12
  // before the search reached Remove at 27.
  return k == kindName.size();
}

}  // namespace

std::string_view ToString(EffectType type) {
  // A negative value turns into a huge index here, so the one upper-bound test covers both ends.
  const auto index = static_cast<size_t>(type);
  return index < kEffectTypeNames.size() ? kEffectTypeNames[index] : std::string_view("Unknown");
}

EffectType EffectTypeOf(const pb::Effect& definition) {
  // The kind of each member of the kind oneof, by the member's field number (the oneof's case),
  // matched by name once; the case is read without reflection.
  static const std::vector<EffectType> byNumber = [] {
    std::vector<EffectType> made;
    // Should the oneof not be found under this name, the table stays empty and every definition
    // reads as None.
    const google::protobuf::OneofDescriptor* oneof = pb::Effect::descriptor()->FindOneofByName("oneof_effect_type");
    for (int f = 0; oneof != nullptr && f < oneof->field_count(); ++f) {
      const google::protobuf::FieldDescriptor* member = oneof->field(f);
      for (size_t i = 0; i < kEffectTypeNames.size(); ++i) {
        if (SameName(member->name(), kEffectTypeNames[i])) {
          const auto number = static_cast<size_t>(member->number());
          // Field numbers may have gaps and come in any order, so the table grows to the highest
          // one met and the gaps read None.
          if (made.size() <= number) made.resize(number + 1, EffectType::None);
          made[number] = static_cast<EffectType>(i);
          break;
        }
      }
    }
    return made;
  }();
  // An unset oneof reports case 0. Field numbers start at 1, so slot 0 is never given a kind and
  // the result is None.
  const auto number = static_cast<size_t>(definition.oneof_effect_type_case());
  return number < byNumber.size() ? byNumber[number] : EffectType::None;
}

// Keeps the pointer to the definition, not a copy, so the definition must outlive the record.
// Derived fields are filled only by Validate.
EffectBase::EffectBase(std::int32_t id, const std::string& name, const pb::Effect* definition, EffectType type)
    : EffectId(id), Name(name), m_originProto(definition), m_type(type) {}

EffectBase::~EffectBase() = default;

// Fields derived from the dropped copy stay as they are until EndUpgrade, and m_builtFromUpgrade
// keeps saying where they came from.
void EffectBase::BeginUpgrade() { m_upgradedProto.reset(); }

std::string EffectBase::DebugName() const { return std::string(ToString(m_type)) + " \"" + Name + "\""; }

void EffectBase::ApplyUpgrade(std::int32_t level, const EffectUpgrade& upgrade) {
  if (m_originProto == nullptr) return;  // the slot-0 record has no definition
  // Copied once per cycle, so several upgrades add up on the same copy while the loaded definition
  // stays untouched.
  if (!m_upgradedProto) m_upgradedProto = std::make_unique<pb::Effect>(*m_originProto);
  upgrade.Apply(level, *m_upgradedProto);
}

bool EffectBase::Validate(const CatalogSet& sharedData, std::string& output) {
  if (m_originProto == nullptr) return true;  // the slot-0 record has nothing to build
  // Noted before the build, so a record whose rebuild fails half-way still counts as built from
  // the upgrade and is rebuilt by ClearUpgrades.
  m_builtFromUpgrade = m_upgradedProto != nullptr;
  return BuildDataAndReferences(sharedData, output);
}

// The kind never changes with an upgrade, nor does the kind set of a set effect.
bool EffectBase::EndUpgrade(const CatalogSet& sharedData, std::string& output) { return Validate(sharedData, output); }

bool EffectData::ClearUpgrades(const CatalogSet& sharedData) {
  CatalogSet shared = sharedData;
  // Only the local copy of the set is filled in. Without this, effect names would be looked up in
  // an empty catalog.
  if (shared.Effects == nullptr) shared.Effects = this;
  std::string output = "Effect Data Validation Failed: \n";
  bool ok = true;
  // Walks m_records and not DataList, so pruned records, which others may still link to, are
  // returned to their definitions too.
  for (const auto& record : m_records) {
    // Must be read before BeginUpgrade, which drops the copy IsUpgraded looks for. The second test
    // catches a record whose copy is already gone but whose fields still come from it.
    const bool rebuild = record->IsUpgraded() || record->IsBuiltFromUpgrade();
    record->BeginUpgrade();
    if (rebuild && !record->EndUpgrade(shared, output)) ok = false;
  }
  if (!ok) Log::Error(output);
  return ok;
}

EffectData::EffectData() { ResetContainers(std::make_shared<EffectNone>(0, std::string(), nullptr)); }

void EffectData::Load(const pb::DataFile& fileProto) {
  m_usedTags.clear();
  m_records.clear();
  m_records.reserve(static_cast<size_t>(fileProto.effects_size()));
  ResetContainers(std::make_shared<EffectNone>(0, std::string(), nullptr), fileProto.effects_size());
  std::int32_t id = 1;
  for (const auto& definition : DefinitionsInIdOrder(fileProto.effects())) {
    const EffectType type = EffectTypeOf(*definition.proto);
    // A definition without a kind is logged but still gets a record of kind None, so it uses up an
    // id like the others.
    if (type == EffectType::None) {
      Log::Error("Effect Data Error: Invalid effect type \"None\" of effect \"" + definition.name + "\".");
    } else if (type == EffectType::ApplyTag) {
      m_usedTags.insert(definition.proto->apply_tag().tag_name());
    }
    auto record = NewEffectRecord(type, id++, definition.name, definition.proto);
    m_records.push_back(record);
    Append(definition.name, std::move(record));
  }
}

bool EffectData::Validate(const CatalogSet& sharedData) {
  CatalogSet shared = sharedData;
  if (shared.Effects == nullptr) shared.Effects = this;
  std::string output = "Effect Data Validation Failed: \n";
  bool ok = true;
  // Starts at 1 to pass over the slot-0 record; a failed record does not end the loop, so one run
  // reports the failures of all of them.
  for (size_t i = 1; i < DataList.size(); ++i) {
    EffectBase* record = DataList[i].get();
    if (record == nullptr) continue;
    // std::bad_alloc derives from std::exception, so its handler has to stay first or running out
    // of memory would be logged as a faulty effect.
    try {
      if (!record->Validate(shared, output)) {
        Log::Error("Validation for effect \"" + record->Name + "\" has failed.");
        ok = false;
      }
    } catch (const std::bad_alloc&) {
      throw;  // no failure of the effect: the load ends
    } catch (const std::exception& e) {
      Log::Exception(e);
      Log::Error("Exception when loading effect <" + record->Name + ">. Id <" + std::to_string(record->EffectId) + ">");
      ok = false;
    }
  }
  // A second pass, since a set's kinds depend on the lists of other sets, which may have higher
  // ids. The marks are shared by all calls, so each set is walked once.
  std::vector<char> visited(DataList.size(), 0);  // by effect id
  for (size_t i = 1; i < DataList.size(); ++i) {
    if (DataList[i] != nullptr && DataList[i]->GetEffectType() == EffectType::Set) ComputeKindSet(*DataList[i], visited);
  }
  if (!ok) Log::Error(output);
  return ok;
}

// A set is marked before its list is walked, so sets that contain each other end the walk
// (marking it afterwards would recurse without end); a set met again on the way contributes
// the kinds gathered so far.
void EffectData::ComputeKindSet(EffectBase& set, std::vector<char>& visited) const {
  const auto slot = static_cast<size_t>(set.EffectId);
  if (slot >= visited.size()) visited.resize(slot + 1, 0);  // a set of another catalog
  // Use this reference only before the loop: a nested call may resize visited and leave it
  // dangling.
  char& mark = visited[slot];
  if (mark != 0) return;
  mark = 1;
  // The cast relies on both callers having checked that the kind is Set.
  for (EffectBase* linked : static_cast<EffectSet&>(set).EffectList) {
    set.EffectTypeSet.insert(linked->GetEffectType());
    if (linked->GetEffectType() == EffectType::Set) {
      ComputeKindSet(*linked, visited);
      // Merged after the nested call has filled the linked set: A listing Damage and set B, with B
      // listing Heal, ends as Damage, Set and Heal.
      set.MergeEffectType(*linked);
    }
  }
}

EffectBase* EffectData::GetEffect(std::int32_t effectId) const {
  if (effectId < 0 || effectId >= Count()) return nullptr;
  return DataList[static_cast<size_t>(effectId)].get();
}

EffectBase* EffectData::GetEffect(std::string_view effectName) const {
  EffectBase* effect = nullptr;
  if (!TryGet(effectName, effect)) {
    Log::Error("Effect Data Error: Invalid name <" + std::string(effectName) + "> to get Effect.");
  }
  return effect;
}

// An unknown or pruned name gives 0, the id that means no target; the unknown one is also logged
// by GetEffect.
std::int32_t EffectData::GetEffectId(std::string_view name) const {
  const EffectBase* effect = GetEffect(name);
  return effect ? effect->EffectId : 0;
}

std::vector<std::string> EffectData::GetAllEffectNames() const {
  std::vector<std::string> names;
  names.reserve(DataDic.size());
  for (const auto& [name, record] : DataDic) names.emplace_back(name);
  return SortNames(std::move(names));  // id order
}

bool EffectData::ResolveEffect(const std::string& name, EffectBase*& reference, const DataReferenceErrorContext& context,
                               std::string& error) const {
  // Failure is reported through the error text and not logged here, so the caller can gather all
  // lines of a validation under one heading.
  if (EffectBase* effect = Find(name)) {
    reference = effect;
    return true;
  }
  reference = nullptr;
  error += context.DebugName() + ": invalid effect name \"" + name + "\".\n";
  return false;
}

bool EffectData::ResolveDataReference(const std::string& name, DataReference& reference,
                                      const DataReferenceErrorContext& context, std::string& error) const {
  EffectBase* effect = nullptr;
  const bool found = ResolveEffect(name, effect, context, error);
  // The name is kept even on failure, so a reference with id 0 still tells what was asked for.
  reference = DataReference(name, found ? effect->EffectId : 0);
  return found;
}

}  // namespace VORN::Engine::Data
