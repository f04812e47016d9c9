/*
 * Turns wave and spawn group definitions into run-time records whose sub waves count down to their
 * spawns. Loading stores references by name, and the Validate pass then resolves them to ids, so
 * the catalogs it reads must be loaded before. Checking a sub wave also gives its total health,
 * from which the wave derives its gold per hit point, and may add an internal group to the group
 * catalog. Waves built from DynamicWaveOptions run the same sub wave check while they are built,
 * and a failure there throws.
 */
#include "Engine/Data/Catalogs/SpawnData.h"

#include <algorithm>
#include <cstdio>

#include "Engine/Data/Catalogs/BehaviorData.h"
#include "Engine/Data/Catalogs/CatalogSet.h"
#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Data/Catalogs/WaypointsData.h"
#include "platform/log/Log.h"
#include "vorn/engine/data.pb.h"

namespace VORN::Engine::Data {

namespace pb = vorn::engine::proto;
using Common::FixedPointMath::FP;
using Common::FixedPointMath::FRandom;
using Platform::Log;

namespace {

FP MaxHealthOf(const UnitTypeData& units, std::int32_t unitId) {
  return FP(units.GetUnitComponentData<pb::HealthComponent>(unitId).max_health());
}

std::string TwoDigits(std::int32_t value) {
  // Pads the lane numbers of dynamic waves: 7 gives 07, while 12 and 123 stay as they are.
  std::string text = std::to_string(value);
  return text.size() < 2 ? "0" + text : text;
}

}  // namespace

// ---- SubWave ----

SubWave::SubWave(std::string laneName, std::string name, std::int32_t id, Wave& parentWave, DataReference patternRef,
                 DataReference waypointsRef, std::int32_t lifeCount, FP initialDelay,
                 std::vector<std::int32_t> dependents, std::int32_t yieldGroupCount, bool hideWaveIndicator)
    : LaneName(std::move(laneName)), Name(std::move(name)), Id(id), ParentWave(&parentWave),
      PatternRef(std::move(patternRef)), WaypointsRef(std::move(waypointsRef)), HideWaveIndicator(hideWaveIndicator),
      LifeCount(lifeCount), m_cooldown(initialDelay), m_lockCount(yieldGroupCount), m_dependents(std::move(dependents)) {}

// Resolves pattern, then unit or group, then route, and stops at the first failure. The health can
// already be set when a bad route gives false, so callers use it only on success. LifeCount must
// still be the full count, because UpdateCooldown lowers it.
bool SubWave::Validate(const CatalogSet& sharedData, FP& waveTotalHealth, bool& invalidPattern) {
  const UnitSpawnPatternData& patterns = CatalogOrEmpty(sharedData.UnitSpawnPatterns);
  const UnitTypeData& units = CatalogOrEmpty(sharedData.Units);
  const WaypointsData& routes = CatalogOrEmpty(sharedData.Waypoints);
  waveTotalHealth = FP::Zero;
  invalidPattern = false;
  const UnitSpawnPattern* pattern = patterns.GetPattern(PatternRef.Name());
  if (pattern == nullptr) {
    invalidPattern = true;
    return false;
  }
  PatternRef.SetId(pattern->Id);
  Pattern = pattern;
  const std::string where = ">. sub wave <" + Name + ">. in lane <" + LaneName + "> of wave <" + ParentWave->Name + ">";
  if (GroupRef.Name().empty()) {
    if (!units.Exists(UnitTypeRef.Name())) {
      Log::Error("Spawn Data Error: Unit cannot be found, Unit name <" + UnitTypeRef.Name() + where);
      return false;
    }
    UnitTypeRef.SetId(units.Get(UnitTypeRef.Name())->Id);
    // Health covers all spawns: a unit with 50 health and a LifeCount of 10 adds 500.
    waveTotalHealth += MaxHealthOf(units, UnitTypeRef.Id()) * LifeCount;
    // Without a group catalog there is nowhere to keep the internal group: id 0.
    const std::int32_t groupId = sharedData.SpawnGroups ? sharedData.SpawnGroups->Add(UnitTypeRef) : 0;
    // Wrapping the single unit in a group gives both kinds of sub wave a group id. The name stays
    // empty, so another call would add another group.
    GroupRef = DataReference(groupId, std::string());
  } else {
    const SpawnGroupPattern* group =
        sharedData.SpawnGroups ? sharedData.SpawnGroups->Find(GroupRef.Name()) : nullptr;
    if (group == nullptr) {
      Log::Error("Spawn Data Error: Group cannot be found, Group name <" + GroupRef.Name() + where);
      return false;
    }
    // UpdateCooldown adds this to each pause: a longest delay of 2 and a drawn interval of 3 make
    // the next spawn wait 5.
    GroupInterval = group->LongestDelay;
    GroupRef.SetId(group->Id);
    // Each spawn brings the whole group: units of 50 and 30 health with a LifeCount of 10 add 800.
    for (const SpawnGroupUnit& unit : group->Units) {
      const pb::HealthComponent& health = units.GetUnitComponentData<pb::HealthComponent>(unit.UnitRef.Name());
      waveTotalHealth += FP(health.max_health()) * LifeCount;
    }
  }
  if (!WaypointsRef.Name().empty() && routes.Exists(WaypointsRef.Name())) {
    WaypointsRef.SetId(routes.GetWaypointsId(WaypointsRef.Name()));
    return true;
  }
  Log::Error("Invalid way point name: " + WaypointsRef.Name());
  return false;
}

// Returns true on the call that should spawn. The step that uses up the cooldown still returns
// false: from 1 in steps of 0.4 it goes 0.6, 0.2, -0.2, and the fourth call spawns. The overshoot
// is dropped. LifeCount is lowered without a test for 0, so stopping is up to the caller.
bool SubWave::UpdateCooldown(FP dt, FRandom& random) {
  // The cooldown stands still while locked, so the initial delay starts to run only once the locks
  // are gone.
  if (m_lockCount >= 1) return false;
  if (m_cooldown > FP::Zero) {
    m_cooldown -= dt;
    return false;
  }
  --LifeCount;
  // The generator advances only on a spawn with a pattern; an extra draw would shift the values
  // that its later users get.
  const FP interval = Pattern ? random.Next(Pattern->SpawnInterval.Min, Pattern->SpawnInterval.Max) : FP::Zero;
  m_cooldown = GroupInterval + interval;
  return true;
}

// ---- Wave ----

Wave::Wave(std::int32_t id, std::string name, const pb::SpawnWave* proto)
    : Id(id), Name(std::move(name)), Proto(proto) {
  if (proto != nullptr) {
    TotalWaveGold = FP(proto->total_gold());
    BonusGold = FP(proto->bonus_gold());
    StartDelay = FP(proto->start_delay());
    CallWaveCountdown = FP(proto->call_wave_countdown());
  }
}

// Numbers the sub waves from 0 through all lanes in file order, so lanes with two and one sub
// waves get 0, 1 and 2. The three passes must keep the same order, since the counter is the key
// into index, dependents and SubWaves. Names must be unique across the wave, not just within a
// lane.
std::unique_ptr<Wave> Wave::NewWave(std::int32_t id, const std::string& name, const pb::SpawnWave& proto) {
  // Each SubWave keeps a pointer to its wave, so the wave sits on the heap, where its address
  // survives the return.
  auto wave = std::make_unique<Wave>(id, name, &proto);
  std::map<std::string, std::int32_t, std::less<>> index;
  std::vector<std::vector<std::int32_t>> dependents;
  std::int32_t counter = 0;
  for (const pb::SpawnLane& lane : proto.spawn_lanes()) {
    for (const pb::SubWave& sub : lane.sub_waves()) {
      if (!index.emplace(sub.name(), counter).second) {
        throw SpawnDataError("Duplicate sub wave name <" + sub.name() + "> in wave <" + name + ">.");
      }
      dependents.emplace_back();
      ++counter;
    }
  }
  // A second pass, run once the names are all known, lets a sub wave yield to one that comes
  // later.
  counter = 0;
  for (const pb::SpawnLane& lane : proto.spawn_lanes()) {
    for (const pb::SubWave& sub : lane.sub_waves()) {
      for (const std::string& yield : sub.yield_group()) {
        auto found = index.find(yield);
        if (found != index.end()) {
          // The link is stored in reverse: if sub wave 2 yields to sub wave 0, then 0 lists 2 as
          // its dependent.
          dependents[static_cast<size_t>(found->second)].push_back(counter);
          continue;
        }
        Log::Error("Unit Sub Wave Skipped: Yield group with name <" + yield + "> is not a valid name in sub wave <" +
                   sub.name() + "> in lane <" + lane.name() + "> in wave <" + name + ">.");
      }
      ++counter;
    }
  }
  counter = 0;
  for (const pb::SpawnLane& lane : proto.spawn_lanes()) {
    for (const pb::SubWave& sub : lane.sub_waves()) {
      SubWave subWave(lane.name(), sub.name(), counter, *wave, DataReference(sub.pattern_name(), 0),
                      DataReference(lane.route_name(), 0), sub.count(), FP(sub.initial_delay()),
                      std::move(dependents[static_cast<size_t>(counter)]), sub.yield_group_size(),
                      lane.hide_wave_indicator());
      if (sub.group_pattern().empty()) {
        subWave.UnitTypeRef = DataReference(sub.unit_type(), 0);
      } else {
        subWave.GroupRef = DataReference(sub.group_pattern(), 0);
      }
      subWave.Affinity = lane.affinity();
      wave->SubWaves.emplace(counter, std::move(subWave));
      ++counter;
    }
  }
  return wave;
}

bool Wave::Validate(const CatalogSet& sharedData) {
  bool result = true;
  FP total = FP::Zero;
  for (auto& [id, sub] : SubWaves) {
    FP health;
    bool invalidPattern = false;
    if (!sub.Validate(sharedData, health, invalidPattern)) {
      if (invalidPattern) {
        Log::Error("Spawn Data Validation Failed: Invalid Reference.Wave: <" + Name + "> Lane: <" + sub.LaneName +
                   "> SubWave: <" + std::to_string(sub.Id) + ">");
      }
      result = false;
      continue;
    }
    total += health;
    for (std::int32_t dependent : sub.DependentsList()) {
      auto other = SubWaves.find(dependent);
      if (other == SubWaves.end()) continue;
      for (std::int32_t back : other->second.DependentsList()) {
        if (back != sub.Id) continue;
        Log::Error("Spawn Data Error: Circular dependency has been detected, Sub Waves are <" + other->second.Name +
                   "> and <" + sub.Name + ">. in lane <" + sub.LaneName + "> of wave <" + Name + ">");
      }
    }
  }
  // With 100 gold over 400 health a hit point is worth 0.25, plus FP::EN8. A zero total skips the
  // division and leaves GoldPerHitPoint as it was.
  if (total > FP::Zero) GoldPerHitPoint = TotalWaveGold / total + FP::EN8;
  return result;
}

// Makes one lane with one sub wave per group, using the group's index as id. A duplicate name or a
// failed check throws, and the unfinished wave is freed with its unique_ptr. Unknown yield names
// and behaviors are logged and left out.
std::unique_ptr<Wave> Wave::NewWave(const CatalogSet& sharedData, std::int32_t id, const DynamicWaveOptions& options) {
  auto wave = std::make_unique<Wave>(id, "DynamicWave_" + std::to_string(id), nullptr);
  wave->TotalWaveGold = FP(options.total_gold);
  wave->BonusGold = FP(options.bonus_gold);
  wave->StartDelay = FP(options.start_delay);
  wave->CallWaveCountdown = FP(options.call_wave_countdown);
  std::map<std::string, std::int32_t, std::less<>> index;
  std::vector<std::vector<std::int32_t>> dependents(options.groups.size());
  for (size_t i = 0; i < options.groups.size(); ++i) {
    const std::string& name = options.groups[i].name;
    // Several groups may go unnamed, but then no group can yield to them.
    if (!name.empty() && !index.emplace(name, static_cast<std::int32_t>(i)).second) {
      throw SpawnDataError("Duplicate group name <" + name + "> in a dynamic wave.");
    }
  }
  for (size_t j = 0; j < options.groups.size(); ++j) {
    if (!options.groups[j].yield_group) continue;
    for (const std::string& yield : *options.groups[j].yield_group) {
      auto found = index.find(yield);
      if (found != index.end()) {
        dependents[static_cast<size_t>(found->second)].push_back(static_cast<std::int32_t>(j));
      } else {
        Log::Error("Yield group " + yield + " is not found.");
      }
    }
  }
  FP total = FP::Zero;
  for (size_t j = 0; j < options.groups.size(); ++j) {
    const DynamicWaveOptions::Group& group = options.groups[j];
    const auto id32 = static_cast<std::int32_t>(j);
    const std::string lane = "L" + TwoDigits(id32);
    // The group's own name serves only the yield links; the group at index 3 becomes sub wave
    // L03.G1 in lane L03.
    SubWave sub(lane, lane + ".G1", id32, *wave, DataReference(group.pattern, 0), DataReference(group.route_name, 0),
                group.count, FP(group.initial_delay), std::move(dependents[j]),
                group.yield_group ? static_cast<std::int32_t>(group.yield_group->size()) : 0, group.hide_wave_indicator);
    if (group.group_pattern.empty()) {
      sub.UnitTypeRef = DataReference(group.unit, 0);
    } else {
      sub.GroupRef = DataReference(group.group_pattern, 0);
    }
    FP health;
    bool invalidPattern = false;
    if (!sub.Validate(sharedData, health, invalidPattern)) throw SpawnDataError("Failed to add new dynamic wave.");
    wave->SubWaves.emplace(id32, std::move(sub));
    total += health;
  }
  // A total of zero or less is logged but does not reject the wave.
  if (total <= FP::Zero) {
    Log::Error("Invalid total health of new wave: " + total.ToString());
  } else {
    wave->GoldPerHitPoint = wave->TotalWaveGold / total + FP::EN8;
  }
  if (options.behaviors) {
    const BehaviorData& behaviors = CatalogOrEmpty(sharedData.Behaviors);
    for (const DynamicWaveOptions::Behavior& behavior : *options.behaviors) {
      if (const BehaviorInfo* found = behaviors.Find(behavior.name)) {
        wave->InitialBehaviors.push_back({found->Id, behavior.stack});
      } else {
        Log::Error("Invalid initial behavior name: " + behavior.name);
      }
    }
  }
  return wave;
}

// ---- SpawnData ----

void SpawnData::Load(const pb::DataFile& fileProto) {
  ResetContainers();
  std::int32_t counter = 1;
  // File order, one wave per name (a name given twice keeps its first place and last value).
  std::map<std::string_view, const pb::SpawnWave*, std::less<>> lastOf;
  // For entries A, B, A the second A overwrites the first here, and the loop below then places it
  // first with id 1, followed by B with id 2.
  for (const auto& entry : fileProto.spawn_waves()) lastOf[entry.key()] = &entry.value();
  for (const auto& entry : fileProto.spawn_waves()) {
    auto last = lastOf.find(entry.key());
    if (last == lastOf.end()) continue;  // placed already
    const pb::SpawnWave& definition = *last->second;
    // Erased before the disabled test, so a disabled name that is repeated warns once.
    lastOf.erase(last);
    if (definition.disabled()) {
      Log::Warning("Unit Spawn Wave Skipped: Wave name <" + entry.key() + "> is disabled. Are you sure this is expected?");
      continue;
    }
    // The counter moves only for waves that are kept, so an id equals its slot in DataList. A
    // disabled wave takes no id, and its name is not a key.
    std::shared_ptr<Wave> wave = Wave::NewWave(counter++, entry.key(), definition);
    Append(entry.key(), std::move(wave));
  }
}

bool SpawnData::Validate(const CatalogSet& sharedData) {
  bool result = true;
  for (size_t i = 1; i < DataList.size(); ++i) {
    if (DataList[i] != nullptr && !DataList[i]->Validate(sharedData)) result = false;
  }
  return result;
}

std::vector<std::string> SpawnData::GetAllWaveNames() const {
  std::vector<std::string> names;
  for (size_t i = 1; i < DataList.size(); ++i) {
    if (DataList[i] != nullptr) names.push_back(DataList[i]->Name);
  }
  return names;
}

// ---- Spawn groups ----

SpawnGroupPattern::SpawnGroupPattern(std::string name, std::int32_t id, std::vector<SpawnGroupUnit> units)
    : Name(std::move(name)), Id(id), Units(std::move(units)) {
  for (const SpawnGroupUnit& unit : Units) LongestDelay = std::max(LongestDelay, unit.Delay);
}

SpawnGroupPattern::SpawnGroupPattern(const DataReference& unitRef, std::int32_t id)
    : Name("[__Internal__] " + unitRef.Name()), Id(id) {
  Units.emplace_back(unitRef, FP::Zero, FP::Zero);
}

SpawnGroupPatternData::SpawnGroupPatternData() {
  // Slot 0 holds an empty group instead of null, so GetGroup(0) gives a group without units.
  ResetContainers(std::make_shared<SpawnGroupPattern>(std::string(), 0, std::vector<SpawnGroupUnit>{}));
}

void SpawnGroupPatternData::Load(const pb::DataFile& proto) {
  ResetContainers(std::make_shared<SpawnGroupPattern>(std::string(), 0, std::vector<SpawnGroupUnit>{}));
  std::int32_t id = 1;
  for (const auto& definition : DefinitionsInIdOrder(proto.spawn_pattern_groups())) {
    std::vector<SpawnGroupUnit> units;
    for (const pb::SpawnGroupPatternUnit& unit : definition.proto->spawn_group_pattern()) {
      units.emplace_back(DataReference(unit.unit(), 0), FP(unit.delay()), FP(unit.offset()));
    }
    auto group = std::make_shared<SpawnGroupPattern>(definition.name, id++, std::move(units));
    group->Proto = definition.proto;
    Append(definition.name, std::move(group));
  }
}

bool SpawnGroupPatternData::Validate(const CatalogSet& sharedData) {
  const UnitTypeData& units = CatalogOrEmpty(sharedData.Units);
  bool result = true;
  for (size_t i = 1; i < DataList.size(); ++i) {
    if (DataList[i] == nullptr) continue;
    for (SpawnGroupUnit& unit : DataList[i]->Units) {
      // The reference keeps its name and gains the id. The loop goes on after a failure, so one
      // run reports each bad unit.
      const UnitInfo* type = units.Get(unit.UnitRef.Name());
      if (type != nullptr) {
        unit.UnitRef.SetId(type->Id);
        continue;
      }
      Log::Error("Data Validation Failed: Spawn Group has invalid Unit reference.Group name: <" + DataList[i]->Name +
                 "> and unit name is <" + unit.UnitRef.Name() + ">");
      result = false;
    }
  }
  return result;
}

SpawnGroupPattern* SpawnGroupPatternData::GetGroup(std::string_view name) const {
  SpawnGroupPattern* group = nullptr;
  TryGet(name, group);
  return group;
}

// Id 0 gives the empty default group, where Get gives null; an id out of range gives null without
// a log entry.
SpawnGroupPattern* SpawnGroupPatternData::GetGroup(std::int32_t id) const {
  if (id < 0 || id >= Count()) return nullptr;
  return DataList[static_cast<size_t>(id)].get();
}

std::vector<SpawnGroupPattern*> SpawnGroupPatternData::GetAllPatterns() const {
  std::vector<SpawnGroupPattern*> groups;
  for (size_t i = 1; i < DataList.size(); ++i) {
    SpawnGroupPattern* group = DataList[i].get();
    if (group == nullptr) continue;
    // Groups made by Add(unitRef) are not in the name index and are left out. Comparing the
    // records excludes them even if a defined group has the same name.
    auto it = DataDic.find(group->Name);
    if (it != DataDic.end() && it->second.get() == group) groups.push_back(group);
  }
  return groups;
}

// Adds to the list only, so the group is reached by the returned id, not by name. With three
// loaded groups Count() is 4, slot 0 included, and 4 becomes the new id.
std::int32_t SpawnGroupPatternData::Add(const DataReference& unitRef) {
  const std::int32_t id = Count();
  DataList.push_back(std::make_shared<SpawnGroupPattern>(unitRef, id));
  return id;
}

// Units are resolved to ids right here. A name in use is logged and keeps its old group. An
// unknown unit throws before Append, which leaves the catalog unchanged.
void SpawnGroupPatternData::Add(const CatalogSet& sharedData, const std::string& name,
                                const std::vector<DynamicGroupUnit>& units) {
  if (Exists(name)) {
    Log::Error("SpawnGroup " + name + " already exists.");
    return;
  }
  const UnitTypeData& types = CatalogOrEmpty(sharedData.Units);
  std::vector<SpawnGroupUnit> built;
  for (const DynamicGroupUnit& unit : units) {
    const UnitInfo* type = types.Find(unit.unit);
    if (type == nullptr) throw SpawnDataError("Unit " + unit.unit + " doesn't exist.");
    built.emplace_back(DataReference(type->Id, type->Name), FP(unit.delay), FP(unit.offset));
  }
  // Count() is read before Append grows the list, so it is the slot the record will get.
  Append(name, std::make_shared<SpawnGroupPattern>(name, Count(), std::move(built)));
}

}  // namespace VORN::Engine::Data
