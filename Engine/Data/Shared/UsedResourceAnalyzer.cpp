/*
 * Finds what a level can use by walking references outward from its roots: listed units, placed
 * entities, waves, spawn patterns, triggers and in-game settings. Each visit enters its name in a
 * NameList before following the record's own references, so cycles end and a name is expanded
 * once. Gameplay records are walked first; actors are matched against the finished lists
 * afterwards, and actor visits collect the resources. A chain of Usage objects follows the
 * recursion and tells error lines and resource paths who asked. The lists keep views of names, so
 * the shared data must stay unchanged during the walk.
 */
#include "Engine/Data/Shared/UsedResourceAnalyzer.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <new>

#include "Engine/Data/ByteOrderWords.h"
#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Data/Catalogs/ActorData.h"
#include "Engine/Data/Catalogs/BehaviorData.h"
#include "Engine/Data/Catalogs/EffectData.h"
#include "Engine/Data/Catalogs/SpawnData.h"
#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Data/Catalogs/UpgradeData.h"
#include "Engine/Data/Catalogs/WeaponData.h"
#include "platform/log/Log.h"
#include "proto/support/Json.h"
#include "vorn/engine/data.pb.h"

namespace VORN::Engine::Simulation {
namespace {

using vorn::engine::proto::Actor;
using vorn::engine::proto::ActorAction;
using vorn::engine::proto::ActorEvent;
using vorn::engine::proto::Effect;
using Platform::Log;

// The type is written twice: for the user "Trigger" and the type "Unit" the result is " used by
// Trigger(Unit) (Unit)".
std::string Tail(const std::string& usedBy, std::string_view usedByType) {
  const std::string type(usedByType);
  return " used by " + usedBy + "(" + type + ") (" + type + ")";
}

// Whether the event creates the actor that runs it (a create action without an actor name).
bool CreatesItself(const ActorEvent& event) {
  for (const ActorAction& action : event.actions()) {
    if (action.has_create() && action.create().actor().empty()) return true;
  }
  return false;
}

// The live record of `name` as the walk keys it: null for the empty name, which is never looked up.
template <class Catalog>
auto Record(const Catalog& catalog, std::string_view name) -> decltype(catalog.Find(name)) {
  return name.empty() ? nullptr : catalog.Find(name);
}

// Serves a log line only, so an actor that cannot be written as JSON falls back to protobuf's
// debug text instead of ending the analysis.
std::string ActorJson(const Actor& actor) {
  try {
    return Proto::ToJson(actor);
  } catch (const std::bad_alloc&) {
    // This handler must stand before the next one: bad_alloc derives from std::exception and would
    // otherwise be swallowed there.
    throw;
  } catch (const std::exception&) {
    return actor.ShortDebugString();
  }
}

}  // namespace

// Finds the name by its bytes and returns true only when it is new to this table. Names entered
// through a record's address are not in m_byName, so this overload does not see them.
bool SharedData::UsedResourceAnalayzer::NameList::Insert(std::string_view name) {
  if (name.empty()) {
    // Records leave many references empty: the empty name needs no table.
    if (m_hasEmpty) return false;
    m_hasEmpty = true;
    m_names.push_back(name);
    return true;
  }
  // The subscript adds a missing name and leaves a known one alone, so comparing the size before
  // and after tells which it was with a single lookup.
  const std::size_t known = m_byName.size();
  m_byName[name];
  if (m_byName.size() == known) return false;
  m_names.push_back(name);
  return true;
}

// Finds a name by the address of its record, which saves hashing its bytes. A name must come with
// the same record each time: one first entered without a record and later offered with one would
// land in a free slot and be listed twice.
bool SharedData::UsedResourceAnalayzer::NameList::Insert(std::string_view name, const void* record) {
  if (record == nullptr || m_allByName) return Insert(name);
  // Keeps the table at most half full, counting the record about to come. With 64 slots the 32nd
  // record still fits (2 * 32 = 64), while the 33rd (66 > 64) first doubles the table to 128. It
  // also gives an empty table its first slots, which SlotOf needs.
  if (2 * (m_recordCount + 1) > m_records.size()) GrowRecords(m_records.empty() ? 64 : 2 * m_records.size());
  if (m_allByName) return Insert(name);  // growing found the records crowded
  const std::size_t slot = SlotOf(record);
  if (slot == kCrowded) {
    FindAllByName();
    return Insert(name);
  }
  RecordSlot& entry = m_records[slot];
  // A taken slot returned by SlotOf belongs to this very record. The same name is then known; a
  // different one is another name for the record and is kept by its bytes, since a slot holds one
  // name only.
  if (entry.position != 0) return m_names[entry.position - 1] == name ? false : Insert(name);
  m_names.push_back(name);
  // The position is taken after the push, so it counts from 1 and leaves 0 to mark a free slot.
  // Readers subtract 1 to index m_names.
  entry = RecordSlot{record, static_cast<std::uint32_t>(m_names.size())};
  ++m_recordCount;
  return true;
}

// Sees only names entered by their bytes. For a list filled with records, use the overload that
// takes the record, or a known name is reported as absent.
bool SharedData::UsedResourceAnalayzer::NameList::Contains(std::string_view name) const {
  if (name.empty()) return m_hasEmpty;
  return m_byName.find(name) != m_byName.end();
}

// The record must be the one the name was inserted with; with null, a name held in a record slot
// is missed. Not const, because a crowded probe switches the whole list over to names by bytes.
bool SharedData::UsedResourceAnalayzer::NameList::Contains(std::string_view name, const void* record) {
  if (record == nullptr || m_allByName || m_records.empty()) return Contains(name);
  const std::size_t slot = SlotOf(record);
  if (slot == kCrowded) {
    FindAllByName();
    return Contains(name);
  }
  const RecordSlot& entry = m_records[slot];
  if (entry.position != 0 && m_names[entry.position - 1] == name) return true;
  return Contains(name);  // a record's second name, or none
}

std::uint64_t SharedData::UsedResourceAnalayzer::NameList::Hash(std::string_view name) {
  // FNV-1a: names are short, and an inlined byte loop beats a call to the library's hash.
  std::uint64_t hash = 14695981039346656037ull;
  // The cast keeps bytes from 0x80 up from being sign-extended where char is signed, which would
  // change the upper bits of the hash.
  for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  // The shift binds tighter than the xor, so this folds the upper bits into the lower ones.
  return hash ^ hash >> 29;
}

// Returns the record's own slot or the free slot where it would go; the caller tells them apart by
// the position. The table must not be empty, and its size must be a power of two for the mask to
// wrap the probe correctly.
std::size_t SharedData::UsedResourceAnalayzer::NameList::SlotOf(const void* record) const {
  // Records lie apart by a fixed stride more often than not: the product's high bits spread
  // such addresses evenly over the slots. A probe past 64 taken slots gives up.
  const std::size_t mask = m_records.size() - 1;
  // The shift leaves just enough top bits to number the slots: with 64 slots it is 58, and the 6
  // remaining bits give 0 to 63.
  std::size_t slot = static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(record) * 0x9E3779B97F4A7C15ull) >> m_recordShift);
  // In a table of 64 slots the probes cover every slot, and as it is at most half full a free one
  // turns up. Only larger tables can report crowding.
  for (int probes = 0; probes < 64; ++probes, slot = (slot + 1) & mask) {
    if (m_records[slot].position == 0 || m_records[slot].record == record) return slot;
  }
  return kCrowded;
}

// Sizes the table by the same half-full rule as Insert, so that `count` records go in without
// growing. For 100 records it needs 202 slots and takes 256.
void SharedData::UsedResourceAnalayzer::NameList::Reserve(std::size_t count) {
  std::size_t capacity = 64;
  while (capacity < 2 * (count + 1)) capacity <<= 1;
  // The table never shrinks here, so a smaller request after a larger one changes nothing.
  if (capacity <= m_records.size()) return;
  m_names.reserve(count);
  GrowRecords(capacity);
}

// Moves the entries into a table of `capacity` slots, which must be a power of two. Slots depend
// on the table's size, so each entry is placed anew; positions into m_names and the record count
// stay as they are.
void SharedData::UsedResourceAnalayzer::NameList::GrowRecords(std::size_t capacity) {
  std::vector<RecordSlot> old(capacity);
  old.swap(m_records);
  // Must be set before the first SlotOf call on the new table. For 256 slots countr_zero gives 8
  // and the shift becomes 56.
  m_recordShift = static_cast<unsigned>(64 - std::countr_zero(capacity));
  for (const RecordSlot& entry : old) {
    if (entry.position == 0) continue;
    const std::size_t slot = SlotOf(entry.record);
    if (slot == kCrowded) {
      // The names met so far by their records stay in `old`: they join the names found by bytes.
      m_records.swap(old);
      // The swap above put the full old table back, since the new one holds only the entries moved
      // so far and reading it would lose names. The shift no longer fits the table, but with
      // m_allByName set Insert and Contains no longer probe it.
      FindAllByName();
      return;
    }
    m_records[slot] = entry;
  }
}

// A one-way switch: the names held by address join m_byName, and from then on Insert and Contains
// ignore the record. m_names is untouched, so nothing is listed twice and the order of arrival
// stays.
void SharedData::UsedResourceAnalayzer::NameList::FindAllByName() {
  m_allByName = true;
  for (const RecordSlot& entry : m_records) {
    if (entry.position != 0) m_byName[m_names[entry.position - 1]];
  }
  m_records.clear();
  m_recordCount = 0;
}

// The names sorted by their bytes, as the set orders them. The first 16 bytes of each name, as
// two big-endian words, decide most comparisons without a call; equal words fall back to the
// names themselves.
std::vector<std::string_view> SharedData::UsedResourceAnalayzer::NameList::Sorted() const {
  struct Key {
    std::uint64_t high, low;
    std::string_view name;
  };
  std::vector<Key> keys;
  keys.reserve(m_names.size());
  for (const std::string_view name : m_names) keys.push_back(Key{Data::BigEndianWord(name), Data::BigEndianWord(name, 8), name});
  std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    return a.name < b.name;
  });
  std::vector<std::string_view> sorted;
  sorted.reserve(keys.size());
  for (const Key& key : keys) sorted.push_back(key.name);
  return sorted;
}

// FromSorted is handed names already in byte order; the list itself keeps them in order of
// arrival.
Data::SortedNames SharedData::UsedResourceAnalayzer::NameList::ToSet() const {
  return Data::SortedNames::FromSorted(Sorted());
}

// A catalog that is absent is skipped here, but the visits dereference theirs without a check. The
// catalogs a level's references lead to must therefore be loaded before Analyze.
SharedData::UsedResourceAnalayzer::UsedResourceAnalayzer(const SharedData& data)
    : m_data(data), m_logTimeData(SharedData::LogTimeData()) {
  // Most of a level's records are usually reached: room for all of them up front.
  auto reserve = [](NameList& list, const auto* catalog) {
    if (catalog != nullptr) list.Reserve(static_cast<std::size_t>(catalog->Count()));
  };
  reserve(AnalyzedUnits, data.UnitTypeData.get());
  reserve(AnalyzedWeapons, data.WeaponData.get());
  reserve(AnalyzedAbilities, data.AbilityData.get());
  reserve(AnalyzedEffects, data.EffectData.get());
  reserve(AnalyzedBehaviors, data.BehaviorData.get());
  reserve(AnalyzedUpgrades, data.UpgradeData.get());
  reserve(AnalyzedActors, data.ActorData.get());
  AddUtilityResources();
}

// Enters a resource that no record has to mention, so it is part of the result even for a level
// without roots.
void SharedData::UsedResourceAnalayzer::AddUtilityResources() {
  AddResource(ActorResourceType::GpuAnimation, "invisible_unit_helper", "NoModelIndicator");
}

// Builds the text by recursion up to the root. A weapon W of unit A, itself named by the trigger
// settings, reads "Trigger(UsedUnits) -> A(Unit) -> W" when logged and just "W" otherwise. The
// visits make these objects on the stack, so a link must not be kept after its visit returns.
std::string SharedData::UsedResourceAnalayzer::Usage::Text(bool logged) const {
  if (m_by == nullptr) return std::string(m_root);
  if (!logged) return std::string(m_name);
  std::string text = m_by->Text(logged);
  text += '(';
  text += m_byType;
  text += ") -> ";
  text += m_name;
  return text;
}

// Filters actor records that carry no usable resource. The overload below takes a type and a name
// as they come and has no such test.
void SharedData::UsedResourceAnalayzer::AddResource(const std::optional<ActorResource>& resource, const Usage& usedBy) {
  if (!resource || resource->ResourceType == ActorResourceType::None || resource->Name.empty()) return;
  AddResource(resource->ResourceType, resource->Name, usedBy);
}

void SharedData::UsedResourceAnalayzer::AddResource(ActorResourceType resourceType, const std::string& resourceName,
                                                    const Usage& usedBy) {
  // Most resources are met again and again (actors share their models and sounds): a name met
  // before costs one hash probe instead of a search of the set's tree of strings.
  NameList& met = MetResources[resourceType];
  if (met.Contains(resourceName)) return;
  met.Insert(*UsedResources[resourceType].insert(resourceName).first);  // the set's own copy outlives the walk
  // Only the first user is recorded, because later meetings return above. The order in which roots
  // and references are visited therefore decides which path is reported.
  ResourcedPathDic[resourceType][resourceName] = Text(usedBy);
}

// Follows a unit's weapons, abilities, behaviours, effects and dependent units. Its actor is not
// visited here but by name in Analyze, once all units are known.
void SharedData::UsedResourceAnalayzer::AnalyzeUnit(std::string_view name, const Usage& usedBy,
                                                    std::string_view usedByType) {
  // The record is looked up first: a name met again is then found by its record's address.
  const Data::UnitInfo* unit = Record(*m_data.UnitTypeData, name);
  // The insertion comes before any recursion, so a unit that leads back to itself through a spawn
  // effect stops here. An empty name is entered too and then dropped: later Contains calls can
  // find it. A name without a record also stays in the list, and so is reported missing only once
  // but still appears in the result.
  if (!AnalyzedUnits.Insert(name, unit) || name.empty()) return;
  if (unit == nullptr) {
    m_data.UnitTypeData->Get(name);  // the catalog's own line for a name it does not know
    Log::Error("Cannot find referenced unit: " + std::string(name) + " used by " + Text(usedBy) + "(" + std::string(usedByType) + ")");
    return;
  }
  const Usage text(usedBy, usedByType, name);
  const auto& proto = *unit->Proto;
  const auto& references = proto.references();
  for (const std::string& weapon : references.weapon_list()) AnalyzeWeapon(weapon, text, "Unit");
  for (const std::string& ability : references.ability_list()) AnalyzeAbility(ability, text, "Unit");
  for (const std::string& behavior : references.behavior_list()) AnalyzeBehavior(behavior, text, "Unit");
  for (const std::string& dependent : proto.dependent_units()) AnalyzeUnit(dependent, text, "Unit");
  for (const std::string& dependent : proto.dependent_effects()) AnalyzeEffect(dependent, text, "Unit");
  for (const std::string& dependent : proto.dependent_behaviors()) AnalyzeBehavior(dependent, text, "Unit");
  if (!references.on_start_ability().empty()) AnalyzeAbility(references.on_start_ability(), text, "Unit");
}

void SharedData::UsedResourceAnalayzer::AnalyzeAbility(std::string_view name, const Usage& usedBy,
                                                       std::string_view usedByType) {
  Data::AbilityInfo* ability = nullptr;
  // A name can be in the catalog and still yield a null record. `known` keeps the two cases apart,
  // so that the catalog is asked again only for a name it does not have.
  const bool known = !name.empty() && m_data.AbilityData->TryGet(name, ability);
  if (!AnalyzedAbilities.Insert(name, ability) || name.empty()) return;
  if (ability == nullptr) {
    if (!known) m_data.AbilityData->Get(name);
    Log::Error("Cannot find referenced ability " + std::string(name) + Tail(Text(usedBy), usedByType));
    return;
  }
  const Usage text(usedBy, usedByType, name);
  const auto& proto = ability->Proto;
  // Empty references are passed on without a test. AnalyzeEffect enters the empty name and
  // returns, which matters to the Contains checks in Analyze.
  AnalyzeEffect(proto.effect(), text, "Ability");
  AnalyzeEffect(proto.critical_effect(), text, "Ability");
  AnalyzeActor(proto.targeting_valid_cursor_actor(), text, "Ability");
  AnalyzeActor(proto.targeting_invalid_cursor_actor(), text, "Ability");
  for (const std::string& dependent : proto.dependent_units()) AnalyzeUnit(dependent, text, "Ability");
  for (const std::string& dependent : proto.dependent_effects()) AnalyzeEffect(dependent, text, "Ability");
  for (const std::string& dependent : proto.dependent_behaviors()) AnalyzeBehavior(dependent, text, "Ability");
}

void SharedData::UsedResourceAnalayzer::AnalyzeWeapon(std::string_view name, const Usage& usedBy,
                                                      std::string_view usedByType) {
  Data::WeaponInfo* weapon = nullptr;
  const bool known = !name.empty() && m_data.WeaponData->TryGet(name, weapon);
  if (!AnalyzedWeapons.Insert(name, weapon) || name.empty()) return;
  // A record without its Proto counts as missing, as there is nothing to follow. It was already
  // inserted under its address, so the error appears once.
  if (weapon == nullptr || weapon->Proto == nullptr) {
    if (!known) m_data.WeaponData->GetWeaponInfo(name);
    Log::Error("Cannot find referenced weapon " + std::string(name) + Tail(Text(usedBy), usedByType));
    return;
  }
  const Usage text(usedBy, usedByType, name);
  AnalyzeEffect(weapon->Proto->effect(), text, "Weapon");
  // Unlike the effect above, an empty critical effect is not passed on, so it does not enter the
  // empty name among the effects.
  if (!weapon->Proto->critical_effect().empty()) AnalyzeEffect(weapon->Proto->critical_effect(), text, "Weapon");
}

void SharedData::UsedResourceAnalayzer::AnalyzeBehavior(std::string_view name, const Usage& usedBy,
                                                        std::string_view usedByType) {
  const Data::BehaviorInfo* behavior = Record(*m_data.BehaviorData, name);
  if (!AnalyzedBehaviors.Insert(name, behavior) || name.empty()) return;
  if (behavior == nullptr) {
    Log::Error("Cannot find referenced behavior " + std::string(name) + Tail(Text(usedBy), usedByType));
    return;
  }
  const Usage text(usedBy, usedByType, name);
  const auto& proto = *behavior->Proto;
  // The list holds addresses, so no string is copied. An unset damage or death response yields
  // protobuf's default message with an empty effect name, so no presence test is needed.
  for (const std::string* effect : {&proto.start_effect(), &proto.final_effect(), &proto.refresh_effect(),
                                    &proto.expire_effect(), &proto.periodic_effect(), &proto.damage_response().effect(),
                                    &proto.death_response().effect()}) {
    AnalyzeEffect(*effect, text, "Behavior");
  }
}

// Upgrades matter through the effects they modify. The result has no list of upgrades;
// AnalyzedUpgrades only keeps one from being walked twice.
void SharedData::UsedResourceAnalayzer::AnalyzeUpgrade(std::string_view name, const Usage& usedBy,
                                                       std::string_view usedByType) {
  const Data::UpgradeInfo* upgrade = Record(*m_data.UpgradeData, name);
  if (!AnalyzedUpgrades.Insert(name, upgrade) || name.empty()) return;
  if (upgrade == nullptr) {
    Log::Error("Cannot find referenced upgrade " + std::string(name) + Tail(Text(usedBy), usedByType));
    return;
  }
  const Usage text(usedBy, usedByType, name);
  for (const auto& modification : upgrade->Proto->effect_modifications()) AnalyzeEffect(modification.effect(), text, "Upgrade");
}

// The hub of the gameplay walk: an effect can lead to units, behaviours and further effects, which
// lead back to effects. Recursion goes as deep as the longest chain of names not met before.
void SharedData::UsedResourceAnalayzer::AnalyzeEffect(std::string_view name, const Usage& usedBy,
                                                      std::string_view usedByType) {
  Data::EffectBase* effect = nullptr;
  const bool known = !name.empty() && m_data.EffectData->TryGet(name, effect);
  if (!AnalyzedEffects.Insert(name, effect) || name.empty()) return;
  if (effect == nullptr || effect->Proto() == nullptr) {
    if (!known) m_data.EffectData->GetEffect(name);
    Log::Error("Cannot find referenced effect " + std::string(name) + Tail(Text(usedBy), usedByType));
    return;
  }
  const Usage text(usedBy, usedByType, name);
  const Effect& proto = *effect->Proto();
  auto visit = [&](const std::string& next) { AnalyzeEffect(next, text, "Effect"); };
  // A new effect type that names other records needs its own case here; without one, its
  // references are not followed and those records may be missing from the result.
  switch (proto.oneof_effect_type_case()) {
    case Effect::kSet:
      for (const std::string& next : proto.set().effect_list()) visit(next);
      break;
    case Effect::kLaunchMissile: {
      const auto& missile = proto.launch_missile();
      AnalyzeUnit(missile.missile_unit(), text, "Effect");
      visit(missile.start_effect());
      visit(missile.impact_effect());
      visit(missile.missile_effect());
      visit(missile.area_search_effect());
      break;
    }
    case Effect::kAreaSearch:
      visit(proto.area_search().effect());
      visit(proto.area_search().missing_effect());
      break;
    case Effect::kPersistent:
      visit(proto.persistent().start_effect());
      visit(proto.persistent().final_effect());
      for (const std::string& next : proto.persistent().periodic_effects()) visit(next);
      break;
    case Effect::kSpawn:
      AnalyzeUnit(proto.spawn().unit(), text, "Effect");
      visit(proto.spawn().effect());
      break;
    case Effect::kSpawnTroop: AnalyzeUnit(proto.spawn_troop().unit(), text, "Effect"); break;
    case Effect::kMorph: AnalyzeUnit(proto.morph().target_unit(), text, "Effect"); break;
    case Effect::kMorphTroop: AnalyzeUnit(proto.morph_troop().target_unit(), text, "Effect"); break;
    case Effect::kApplyBehavior: AnalyzeBehavior(proto.apply_behavior().behavior(), text, "Effect"); break;
    case Effect::kRemoveBehavior: AnalyzeBehavior(proto.remove_behavior().behavior(), text, "Effect"); break;
    case Effect::kSwitchEffect:
      for (const auto& effectCase : proto.switch_effect().cases()) visit(effectCase.effect());
      break;
    case Effect::kEnumerateUnitList:
      visit(proto.enumerate_unit_list().search_effect());
      visit(proto.enumerate_unit_list().impact_effect());
      visit(proto.enumerate_unit_list().missing_effect());
      break;
    // These types end the branch silently. A type missing from the switch, or an effect with no
    // type set, reaches the default and is logged instead.
    case Effect::kDamage:
    case Effect::kKill:
    case Effect::kApplyTag:
    case Effect::kRemoveTag:
    case Effect::kSetWaypoints:
    case Effect::kDisengage:
    case Effect::kSell:
    case Effect::kHeal:
    case Effect::kAddGold:
    case Effect::kTeleport:
    case Effect::kTeleportAlongWaypoint:
    case Effect::kSetRallyPoint:
    case Effect::kSetBounty:
    case Effect::kModifyUnit:
    case Effect::kRemove:
    case Effect::kStop:
    case Effect::kIssueAbility:
    case Effect::kConsumeMana:
    case Effect::kIssueCommand: break;
    default:
      Log::Error("Unhandled effect type <" + std::string(Data::ToString(effect->GetEffectType())) + "> of effect <" + std::string(name) + ">.");
      break;
  }
}

// Follows the actors and sounds named in an actor's event actions. The flag decides whether the
// host site operations of a create action count: AnalyzeActor passes true for unit actors and
// false for model actors.
void SharedData::UsedResourceAnalayzer::WalkActions(const Data::ActorInfo& actor, const Usage& text,
                                                    bool followCreateSiteOperations) {
  if (!actor.ActionItems) return;
  for (const Data::ActorActionTerm& term : *actor.ActionItems) {
    if (term.Proto == nullptr) continue;
    for (const ActorAction& action : term.Proto->actions()) {
      switch (action.oneof_actor_action_case()) {
        case ActorAction::kCreate:
          // A create action without an actor name means the actor running it. The empty name adds
          // no visit, and that actor is already being visited.
          AnalyzeActor(action.create().actor(), text, "Actor");
          if (followCreateSiteOperations) {
            for (const std::string& site : action.create().host_site_operations()) AnalyzeActor(site, text, "Actor");
          }
          break;
        case ActorAction::kSetSiteOperations:
          for (const std::string& site : action.set_site_operations().site_operations()) AnalyzeActor(site, text, "Actor");
          break;
        case ActorAction::kPlaySound: AddResource(ActorResourceType::Sound, action.play_sound().sound_name(), text); break;
        case ActorAction::kPlayMusic: AddResource(ActorResourceType::Sound, action.play_music().music_name(), text); break;
        default: break;
      }
    }
  }
}

// Adds only actors and resources, never units, effects or other gameplay records. The passes in
// Analyze rely on this: the lists they test against stay fixed while actors are added.
void SharedData::UsedResourceAnalayzer::AnalyzeActor(std::string_view name, const Usage& usedBy,
                                                     std::string_view usedByType) {
  Data::ActorInfo* actor = nullptr;
  const bool known = !name.empty() && m_data.ActorData->TryGet(name, actor);
  if (!AnalyzedActors.Insert(name, actor) || name.empty()) return;
  if (actor == nullptr) {
    if (!known) m_data.ActorData->GetActorInfo(name);
    Log::Error("Cannot find referenced actor: " + std::string(name) + Tail(Text(usedBy), usedByType));
    return;
  }
  const Usage text(usedBy, usedByType, name);
  // Done for every actor type, before the switch; a type without a case below contributes nothing
  // more.
  for (const std::string& site : actor->HostSiteOperations) AnalyzeActor(site, text, "Actor");
  switch (actor->Type) {
    case Data::ActorType::UnitActor:
      AddResource(actor->Resource, text);
      WalkActions(*actor, text, true);
      break;
    case Data::ActorType::ModelActor:
      AddResource(actor->Resource, text);
      if (actor->AdditionalResources) {
        for (const ActorResource& resource : *actor->AdditionalResources) AddResource(resource, text);
      }
      WalkActions(*actor, text, false);
      break;
    case Data::ActorType::ActionActor: {
      AnalyzeActor(actor->ActionActorLaunchModel.Name(), text, "Actor");
      AnalyzeActor(actor->ActionActorImpactModel.Name(), text, "Actor");
      AnalyzeActor(actor->ActionActorBeamModel.Name(), text, "Actor");
      // The additional models are read from the Proto, which may be absent, while the main models
      // and site operations come from the actor record itself.
      if (actor->Proto && actor->Proto->has_action_actor()) {
        for (const auto& model : actor->Proto->action_actor().additional_models()) {
          AnalyzeActor(model.launch_model(), text, "Actor");
          AnalyzeActor(model.impact_model(), text, "Actor");
          AnalyzeActor(model.beam_model(), text, "Actor");
          for (const std::string& site : model.target_site_operations()) AnalyzeActor(site, text, "Actor");
          for (const std::string& site : model.launch_site_operations()) AnalyzeActor(site, text, "Actor");
        }
      }
      for (const std::string& site : actor->TargetSiteOperations) AnalyzeActor(site, text, "Actor");
      for (const std::string& site : actor->LaunchSiteOperations) AnalyzeActor(site, text, "Actor");
      break;
    }
    default: break;
  }
}

// Works in three steps whose order matters: the roots fill the gameplay lists, the actor passes
// test against those lists, and the result is taken last. An actor pass run earlier would miss
// actors tied to records not yet reached.
SharedData::UsedData SharedData::UsedResourceAnalayzer::Analyze(const std::optional<std::vector<std::string>>& additionalUsedUnits) {
  // Roots.
  if (additionalUsedUnits) {
    for (const std::string& unit : *additionalUsedUnits) AnalyzeUnit(unit, "PlayLevelUsedUnits", "Map");
  }
  if (m_data.GameEntityJsonData && m_data.GameEntityJsonData->is_object()) {
    auto list = m_data.GameEntityJsonData->find("GameEntityList");
    if (list != m_data.GameEntityJsonData->end() && list->is_array()) {
      for (const auto& entity : *list) {
        if (!entity.is_object()) continue;
        auto unit = entity.find("UnitName");
        // get_ref yields the string inside the JSON document. A copy would die at the end of this
        // statement and leave the unit list with a dangling view.
        if (unit != entity.end() && unit->is_string()) AnalyzeUnit(unit->get_ref<const std::string&>(), "GameEntityList", "Terrain");
      }
    }
  }
  for (const std::string& waveName : m_data.SpawnWaveData->GetAllWaveNames()) {
    const Data::Wave* wave = m_data.SpawnWaveData->GetWave(std::string_view(waveName));
    if (wave == nullptr) continue;
    for (const auto& [id, subWave] : wave->SubWaves) {
      const Data::SpawnGroupPattern* group = m_data.SpawnGroupPatternData->GetGroup(subWave.GroupRef.Id());
      // A subwave without a group, or with the id 0, names no units.
      if (group == nullptr || subWave.GroupRef.Id() == 0) continue;
      for (const Data::SpawnGroupUnit& unit : group->Units) AnalyzeUnit(unit.UnitRef.Name(), waveName, "Wave");
    }
  }
  // Patterns count as roots on their own, whether or not a wave uses them. Units already reached
  // through a wave are not walked again and keep the wave in their path.
  for (const Data::SpawnGroupPattern* group : m_data.SpawnGroupPatternData->GetAllPatterns()) {
    if (group == nullptr) continue;
    for (const Data::SpawnGroupUnit& unit : group->Units) AnalyzeUnit(unit.UnitRef.Name(), group->Name, "Group Pattern");
  }
  const auto* trigger = m_data.TriggerSettings;
  if (trigger) {
    for (const std::string& unit : trigger->used_units()) AnalyzeUnit(unit, "Trigger", "UsedUnits");
  }
  if (const auto* inGame = m_data.InGameSettings) {
    AnalyzeUnit(inGame->default_hero(), "InGameSettings", "DefaultHero");
    for (const std::string& hero : inGame->extra_heros()) AnalyzeUnit(hero, "InGameSettings", "ExtraHeros");
  }
  if (trigger) {
    for (const std::string& effect : trigger->used_effects()) AnalyzeEffect(effect, "Trigger", "UsedEffects");
    for (const std::string& behavior : trigger->used_behaviors()) AnalyzeBehavior(behavior, "Trigger", "UsedBehaviors");
    for (const std::string& upgrade : trigger->used_upgrades()) AnalyzeUpgrade(upgrade, "Trigger", "UsedUpgrades");
  }

  // Actor passes, the first in the order of the unit names (a sorted copy: actor visits never
  // add units, but the walk must not iterate a list it could change).
  const std::vector<std::string_view> units = AnalyzedUnits.Sorted();
  // A unit's actor is looked up under the unit's own name, so a used unit without such an actor is
  // logged as a missing actor.
  for (const std::string_view unit : units) AnalyzeActor(unit, unit, "Unit");
  const std::vector<Data::ActorInfo*> actors = m_data.ActorData->GetCopyAsList(false);
  for (const Data::ActorInfo* actor : actors) {
    if (actor == nullptr || actor->Type != Data::ActorType::ActionActor) continue;
    const std::string& effect = actor->ActionActorEffect.Name();
    // Nothing on the effect's side names its action actors, so the search runs from the actor. The
    // record must be the one AnalyzeEffect inserted, or the effect would not be found. An empty
    // effect name matches if some visit met an empty effect reference.
    if (AnalyzedEffects.Contains(effect, Record(*m_data.EffectData, effect))) AnalyzeActor(actor->ActorName, effect, "Effect");
  }
  using Data::ActorEventType;
  // Model actors that create themselves on an event are used when the record behind that event is
  // used. One matching term is enough, so the loop over terms stops there.
  for (const Data::ActorInfo* actor : actors) {
    if (actor == nullptr || actor->Type != Data::ActorType::ModelActor || !actor->ActionItems) continue;
    const std::string& name = actor->ActorName;
    for (const Data::ActorActionTerm& term : *actor->ActionItems) {
      if (term.Proto == nullptr || !CreatesItself(*term.Proto)) continue;
      // An absent reference becomes the empty name, which Contains treats like any other: it
      // matches when an empty reference of that kind was met during the walk.
      auto refName = [](const std::optional<Data::DataReference>& ref) -> std::string { return ref ? ref->Name() : std::string(); };
      bool stop = false;
      switch (term.EventType) {
        case ActorEventType::UnitWeaponStart:
        case ActorEventType::UnitWeaponStop:
        case ActorEventType::UnitWeaponDamagePoint:
          if (const std::string weapon = refName(term.WeaponRef); AnalyzedWeapons.Contains(weapon, Record(*m_data.WeaponData, weapon))) {
            AnalyzeActor(name, weapon, "Weapon");
            stop = true;
          }
          break;
        case ActorEventType::UnitAbilityStart:
        case ActorEventType::UnitAbilityStop:
        case ActorEventType::UnitAbilityTargetingOn:
        case ActorEventType::UnitAbilityTargetingOff:
          if (const std::string ability = refName(term.AbilityRef); AnalyzedAbilities.Contains(ability, Record(*m_data.AbilityData, ability))) {
            AnalyzeActor(name, ability, "Ability");
            stop = true;
          }
          break;
        case ActorEventType::SelectionOn:
        // Selection has no record to test, so the actor counts as used. The loop goes on to later
        // terms, where a repeated AnalyzeActor call returns at once.
        case ActorEventType::SelectionOff: AnalyzeActor(name, "Selection", "System"); break;
        case ActorEventType::BehaviorOn:
        case ActorEventType::BehaviorOff:
          if (const std::string behavior = refName(term.BehaviorRef); AnalyzedBehaviors.Contains(behavior, Record(*m_data.BehaviorData, behavior))) {
            AnalyzeActor(name, behavior, "Behavior");
            stop = true;
          }
          break;
        case ActorEventType::PersistentEffectOn:
        case ActorEventType::PersistentEffectOff:
          if (const std::string effect = refName(term.EffectRef); AnalyzedEffects.Contains(effect, Record(*m_data.EffectData, effect))) {
            AnalyzeActor(name, effect, "PersistentEffect");
            stop = true;
          }
          break;
        default:
          Log::Error("Unable to determine whether actor " + name + " is used or not: " +
                     (actor->Proto ? ActorJson(*actor->Proto) : std::string("{}")));
          // An event that cannot be tied to a record counts as use, so the actor's resources stay
          // in the result. `stop` remains false, and each further term of this sort logs again.
          AnalyzeActor(name, "Unknown", "Cannot determine whether it's used");
          break;
      }
      if (stop) break;
    }
  }

  UsedData result;
  // The maps are moved out while the lists keep their names, so an analyzer serves a single
  // Analyze call: a second one would find its roots already met and collect next to nothing.
  result.UsedResources = std::move(UsedResources);
  result.ResourcesPathDic = std::move(ResourcedPathDic);
  result.UsedUnits = Data::SortedNames::FromSorted(units);  // the actor passes added no unit
  result.UsedEffects = AnalyzedEffects.ToSet();
  result.UsedBehaviors = AnalyzedBehaviors.ToSet();
  result.UsedActors = AnalyzedActors.ToSet();
  result.UsedWeapons = AnalyzedWeapons.ToSet();
  result.UsedAbilities = AnalyzedAbilities.ToSet();
  return result;
}

}  // namespace VORN::Engine::Simulation
