/*
 * Merges the data of a level's modules in two stages: settings blocks are combined module by
 * module, then each map of definitions is resolved by a Resolver of its own. ResolveDependencies
 * builds an Analyzer, which runs CombineSettingsVisitor over the modules and then
 * ResolveDependencyVisitor over the result file. A Resolver indexes the module maps, chooses a
 * parent for a definition, merges parents before children inside the modules' own entries, and
 * moves the last definition of each name into the result. All stages work destructively on the
 * same module list, so their order matters and a run can be made only once.
 */
#include "Engine/Data/Loading/DataDependencyResolver.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Engine/Data/Loading/DataParentResolver.h"
#include "Engine/Data/Loading/SpawnWaveNormalizer.h"
#include "platform/log/Log.h"
#include "proto/support/Message.h"

namespace VORN::Engine::Data::Normalizer {

namespace pb = vorn::engine::proto;

namespace {

using File = pb::DataFile;

// One pass over one map kind. A resolution key is (module index, entry index in that module's
// map); the module maps are resolved in place, so each key's memo is its own entry, and the
// resolved definitions of the last module defining each name are moved into the result at the
// end. Chains are walked with an explicit stack, which doubles as the visiting stack.
template <class Entry, class ParentFunc, class MergeFunc, class ModuleFunc>
class Resolver {
 public:
  // The resolver keeps a reference to the module list and pointers into it, so the list must not
  // grow, shrink or move while the resolver is in use.
  Resolver(std::vector<DataDependencyResolver::ModuleData>& modules, ParentFunc parentFunc, MergeFunc mergeFunc,
           ModuleFunc moduleFunc)
      : m_modules(modules), m_parentFunc(parentFunc), m_mergeFunc(mergeFunc) {
    m_maps.reserve(modules.size());
    for (auto& module : modules) m_maps.push_back(&moduleFunc(module.data));
  }

  // Expects `items` to be empty, since the general path appends to it. The general path has three
  // steps that must stay in order: index the names, resolve each one, move the results out.
  void Resolve(DataMap<Entry>& items) {
    if (TakeSingleModule(items)) return;
    BuildIndex();
    // Item-to-module map: names in order of first appearance, each with its last module.
    std::vector<std::string_view> order;
    std::unordered_map<std::string_view, int> itemToModule;
    // With module 0 defining A and B and module 1 defining B and C, the order becomes A, B, C with
    // last modules 0, 1, 1. B@0 then reaches the result only as a base of B@1.
    for (std::size_t i = 0; i < m_maps.size(); ++i) {
      for (const Entry& entry : *m_maps[i]) {
        // insert_or_assign replaces the module number but keeps the first key, and `added` is true
        // only for a new name. A redefinition therefore changes the module a name is taken from,
        // not its place in the order.
        const auto [it, added] = itemToModule.insert_or_assign(std::string_view(entry.key()), static_cast<int>(i));
        if (added) order.push_back(it->first);
      }
    }
    // ChooseParent looks explicit parents up through this pointer. It refers to a local map, hence
    // the reset at the end of this method.
    m_itemToModule = &itemToModule;
    for (std::string_view name : order) {
      const int module = itemToModule.at(name);
      // Parents are pulled in on demand, so the names may be resolved in any order; one already
      // resolved as another's parent returns at once.
      ResolveKey({module, m_index[static_cast<std::size_t>(module)].at(name)});
    }
    items.Reserve(static_cast<int>(order.size()));
    for (std::string_view name : order) {
      const int module = itemToModule.at(name);
      // Values are moved out only after the loop above has finished for all names. Moved any
      // earlier, a definition could be emptied while a child still needs it as its base.
      Entry& source = *m_maps[static_cast<std::size_t>(module)]->Mutable(m_index[static_cast<std::size_t>(module)].at(name));
      Entry* target = items.Add();
      // The key is copied because the views in `order`, `itemToModule` and `m_index` point at the
      // key strings in the module maps.
      target->set_key(std::string(name));
      *target->mutable_value() = std::move(*source.mutable_value());
    }
    m_itemToModule = nullptr;
  }

 private:
  // Unresolved: still as the module wrote it. Visiting: on the stack, waiting for its parent.
  // Resolved: the entry holds its final, merged value and may serve as a base.
  enum : std::uint8_t { Unresolved, Visiting, Resolved };
  // Names one definition in one module; the default value of -1 stands for "no parent".
  struct Key {
    int module = -1;
    int entry = -1;
    bool Valid() const { return module >= 0; }
  };
  // A frame is looked at twice: first to choose the parent, then, once that parent is resolved, to
  // merge it.
  struct Frame {
    Key key;
    Key parent;        // the key merged under this one
    bool chosen = false;  // the parent has been chosen
  };

  // Per module: each name's entry and each entry's memo.
  void BuildIndex() {
    const std::size_t count = m_maps.size();
    m_index.resize(count);
    m_state.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      const DataMap<Entry>& map = *m_maps[i];
      auto& index = m_index[i];
      index.reserve(static_cast<std::size_t>(map.size()));
      // A name held twice in one map is that map's last entry, as a lookup finds it.
      for (int e = 0; e < map.size(); ++e) index.insert_or_assign(std::string_view(map.Get(e).key()), e);
      // States run parallel to the map's entries. An earlier duplicate of a name stays Unresolved
      // for good, since the index leads only to the last one.
      m_state[i].assign(static_cast<std::size_t>(map.size()), Unresolved);
    }
  }

  // Whether no name is held twice in `map`: one open-addressing table of entry numbers, without
  // the node per name a map index costs.
  static bool NamesUnique(const DataMap<Entry>& map) {
    const auto n = static_cast<std::size_t>(map.size());
    // The capacity is a power of two and at least twice the number of names, so a mask can replace
    // the modulo and a free slot is always there to end a probe. 8 names fit the initial 16 slots;
    // 10 names need 20 and get 32.
    std::size_t capacity = 16;
    while (capacity < 2 * n) capacity <<= 1;
    std::vector<std::uint32_t> slots(capacity, 0);  // entry number + 1; 0 is free
    const std::hash<std::string_view> hash;
    for (int e = 0; e < map.size(); ++e) {
      const std::string_view name = map.Get(e).key();
      // Linear probing with wrap-around: in a table of 16, slot 15 is followed by slot 0.
      for (std::size_t slot = hash(name) & (capacity - 1);; slot = (slot + 1) & (capacity - 1)) {
        if (slots[slot] == 0) {
          slots[slot] = static_cast<std::uint32_t>(e) + 1;
          break;
        }
        // An occupied slot may only be a hash collision, so the names themselves are compared; a
        // different name moves the probe on.
        if (map.Get(static_cast<int>(slots[slot] - 1)).key() == name) return false;
      }
    }
    return true;
  }

  // A single module whose map names each definition once, names no parent and has no unknown
  // fields on its entries resolves to that map as it is: it is taken whole instead of entry by
  // entry, which would rebuild every entry and leave the emptied ones to be freed. Data known to
  // be as read holds each name once and no unknown field, and is not searched for them.
  bool TakeSingleModule(DataMap<Entry>& items) {
    // The swap below would hand any previous content of `items` to the module, so a filled target
    // takes the general path.
    if (m_maps.size() != 1 || !items.empty()) return false;
    DataMap<Entry>& only = *m_maps.front();
    const bool asRead = m_modules.front().noUnknownFields;
    for (const Entry& entry : only) {
      // One named parent is enough to need the general path, because parent and child can both be
      // in this single map.
      if (!m_parentFunc(entry.value()).empty()) return false;
      // The general path carries over only key and value, so an entry's own unknown fields do not
      // survive it. Taking the map whole would keep them and make the result depend on the path.
      if (!asRead && !entry.GetReflection()->GetUnknownFields(entry).empty()) return false;
    }
    // This check comes last because it is the only one that allocates and hashes. With a duplicate
    // name the general path keeps just the last entry.
    if (!asRead && !NamesUnique(only)) return false;
    items.Swap(&only);
    return true;
  }

  std::uint8_t& State(Key key) {
    return m_state[static_cast<std::size_t>(key.module)][static_cast<std::size_t>(key.entry)];
  }
  // Gives the module's own entry, so a merge written through it is seen by each later use of the
  // same key.
  Entry& At(Key key) { return *m_maps[static_cast<std::size_t>(key.module)]->Mutable(key.entry); }
  const std::string& ModuleName(int module) const { return m_modules[static_cast<std::size_t>(module)].name; }

  // The nearest module below `module` that defines `name`.
  Key DependencyParent(int module, std::string_view name) const {
    // For a definition in module 3 with the same name in modules 0 and 2, this gives module 2.
    // Module 0 is reached in turn when module 2's definition chooses its own parent.
    for (int k = module - 1; k >= 0; --k) {
      const auto& index = m_index[static_cast<std::size_t>(k)];
      if (const auto it = index.find(name); it != index.end()) return {k, it->second};
    }
    return {};
  }

  // For X defined without an explicit parent in modules 0, 1 and 2, starting at X@2 stacks X@2,
  // X@1, X@0. X@0 has no parent and is resolved as it stands, then X@1 is merged over it, then X@2
  // over X@1. The explicit stack keeps long chains from using up the call stack.
  void ResolveKey(Key start) {
    m_frames.push_back({start, {}, false});
    while (!m_frames.empty()) {
      Frame& frame = m_frames.back();
      const Key key = frame.key;
      if (frame.chosen) {
        // The parent is Resolved by now: either it was before, or its frame lay above this one and
        // has been popped. An invalid parent leaves the definition as written.
        if (frame.parent.Valid()) {
          Entry& child = At(key);
          m_mergeFunc(*At(frame.parent).mutable_value(), *child.mutable_value(), child.key(), ModuleName(key.module));
        }
        State(key) = Resolved;
        m_frames.pop_back();
        continue;
      }
      // Only the start key can arrive here resolved, as parents are pushed only while Unresolved.
      if (State(key) == Resolved) {
        m_frames.pop_back();
        continue;
      }
      // Must be set before ChooseParent runs, so that a definition naming itself as parent is
      // found to be Visiting and reported as a cycle.
      State(key) = Visiting;
      frame.chosen = true;
      frame.parent = ChooseParent(key);
      // push_back may reallocate the stack and leave `frame` dangling, so nothing may use it after
      // this; the loop fetches back() again.
      if (frame.parent.Valid() && State(frame.parent) == Unresolved) m_frames.push_back({frame.parent, {}, false});
    }
  }

  // An explicit parent defined in some module comes first, then the same name in a lower module,
  // then none. The frame of `key` is already on the stack, which the cycle message relies on.
  Key ChooseParent(Key key) {
    const Entry& entry = At(key);
    const std::string& name = entry.key();
    const std::string& parentName = m_parentFunc(entry.value());
    const auto explicitParent =
        parentName.empty() ? m_itemToModule->end() : m_itemToModule->find(std::string_view(parentName));
    // A parent name that no module defines is treated like an empty one: the definition falls back
    // to the same name in a lower module.
    if (explicitParent == m_itemToModule->end()) {
      const Key dependency = DependencyParent(key.module, name);
      // A dependency parent has a lower module index and is never on the stack; the check
      // only guards the invariant.
      return dependency.Valid() && State(dependency) != Visiting ? dependency : Key{};
    }
    const int j = explicitParent->second;
    const Key parent{j, m_index[static_cast<std::size_t>(j)].at(std::string_view(parentName))};
    // Let A name B and B name A, both in module m. Resolving A pushes B, whose parent A is still
    // Visiting, so the message reads A@m => B@m => A@m. B is left without a base, and A is then
    // merged over B.
    if (State(parent) == Visiting) {
      std::string chain;
      bool inCycle = false;
      for (const Frame& f : m_frames) {
        // Frames below the parent only lead into the cycle and are left out: with C naming A in
        // the example above, C does not appear in the chain.
        if (f.key.module == parent.module && f.key.entry == parent.entry) inCycle = true;
        if (!inCycle) continue;
        chain += At(f.key).key() + "@" + ModuleName(f.key.module) + " => ";
      }
      chain += parentName + "@" + ModuleName(j);
      Platform::Log::Error("Found circular dependency: " + chain + ".");
      Platform::Log::Error(name + "@" + ModuleName(key.module) + "'s parent " + parentName +
                           " is ignored due to circular dependency.");
      // There is no fallback to a lower module's definition here; the definition gets no base at
      // all.
      return {};
    }
    if (const Key dependency = DependencyParent(key.module, name); dependency.Valid()) {
      // The lower definition can be reached only through this one, so it is not yet resolved and
      // its parent name is still the written one. With or without the warning, only the explicit
      // parent is merged and the lower definition's fields are not used.
      if (m_parentFunc(At(dependency).value()) != parentName) {
        Platform::Log::Warning(name + "@" + ModuleName(key.module) +
                               " has an explicit parent and also a dependency parent.");
      }
    }
    return parent;
  }

  std::vector<DataDependencyResolver::ModuleData>& m_modules;
  ParentFunc m_parentFunc;
  MergeFunc m_mergeFunc;
  std::vector<DataMap<Entry>*> m_maps;
  // The views point into the module maps' keys, so those keys must stay unchanged until the
  // results have been moved out.
  std::vector<std::unordered_map<std::string_view, int>> m_index;  // per module: name -> entry
  std::vector<std::vector<std::uint8_t>> m_state;                  // per module and entry
  // Empty between calls of ResolveKey; as a member it keeps its capacity from one name to the
  // next.
  std::vector<Frame> m_frames;
  const std::unordered_map<std::string_view, int>* m_itemToModule = nullptr;
};

// Parent functions return a reference, so the empty name needs static storage to outlive the call.
const std::string& NoParent() {
  static const std::string empty;
  return empty;
}

// Merges of the kinds with an explicit parent copy their base and clear `parent`.
template <class T, T (*Merge)(const T&, const T&)>
void CopyMerge(T& base, T& later, const std::string&, const std::string&) {
  // `base` may be the parent of several children, so it is only read; the merge builds a new
  // object before `later` is overwritten.
  later = Merge(base, later);
}

// The other kinds take the later definition into the base object, which becomes the result.
template <class T>
void MergeIntoBase(T& base, T& later, const std::string&, const std::string&) {
  // Merging into `base` and swapping saves a copy but leaves `base` with the child's old content.
  // This is allowed only because, without explicit parents, a definition is the base of just the
  // next higher module's one.
  Proto::Merge(base, later);
  later.Swap(&base);
}

void MergeWaves(pb::SpawnWave& base, pb::SpawnWave& later, const std::string& name, const std::string& module) {
  const int baseLanes = base.spawn_lanes_size();
  later = DataParentResolver::MergeSpawnWave(base, later);
  // The label has the same form as in the log messages: wave W of module M is passed as W@M.
  SpawnWaveNormalizer::RenameMergedLanes(later, baseLanes, name + "@" + module);
}

template <class T>
const std::string& ParentOf(const T& definition) {
  return definition.parent();
}
template <class T>
const std::string& NoParentOf(const T&) {
  return NoParent();
}

// Settings: the first module's block is taken whole, later ones are merged into it.
template <class T>
void CombineInto(File& result, T* (File::*mutableBlock)(), bool (File::*hasBlock)() const, T* block) {
  // A null block means the module does not have it. Returning before mutableBlock is called keeps
  // the block absent from the result instead of present and empty.
  if (block == nullptr) return;
  if (!(result.*hasBlock)()) {
    (result.*mutableBlock)()->Swap(block);
  } else {
    Proto::Merge(*(result.*mutableBlock)(), *block);
  }
}

// Must visit the modules in dependency order: the first one with a block supplies it, and each
// later one is merged over what has gathered so far.
class CombineSettingsVisitor final : public MapsIgnoringVisitor {
 public:
  explicit CombineSettingsVisitor(File& result) : m_result(result) {}

  void VisitMapSettings(pb::MapSettings* s) override { CombineInto(m_result, &File::mutable_settings, &File::has_settings, s); }
  void VisitPlayerSettings(pb::PlayerSettings* s) override {
    CombineInto(m_result, &File::mutable_player_settings, &File::has_player_settings, s);
  }
  void VisitDisplaySettings(pb::DisplaySettings* s) override {
    CombineInto(m_result, &File::mutable_display_settings, &File::has_display_settings, s);
  }
  void VisitCustomAssetSettings(pb::CustomAssetSettings* s) override {
    CombineInto(m_result, &File::mutable_custom_asset_settings, &File::has_custom_asset_settings, s);
  }
  void VisitFontSettings(pb::FontSettings* s) override {
    CombineInto(m_result, &File::mutable_font_settings, &File::has_font_settings, s);
  }
  void VisitCameraSettings(pb::CameraSettings* s) override {
    CombineInto(m_result, &File::mutable_camera_settings, &File::has_camera_settings, s);
  }
  void VisitMusicSettings(pb::MusicSettings* s) override {
    CombineInto(m_result, &File::mutable_music_settings, &File::has_music_settings, s);
  }
  void VisitTriggerSettings(pb::TriggerSettings* s) override {
    CombineInto(m_result, &File::mutable_trigger_settings, &File::has_trigger_settings, s);
  }
  void VisitWeatherSettings(pb::WeatherSettings* s) override {
    CombineInto(m_result, &File::mutable_weather_settings, &File::has_weather_settings, s);
  }
  void VisitInGameSettings(pb::InGameSettings* s) override {
    CombineInto(m_result, &File::mutable_ingame_settings, &File::has_ingame_settings, s);
  }
  void VisitInputSettings(pb::InputSettings* s) override {
    CombineInto(m_result, &File::mutable_input_settings, &File::has_input_settings, s);
  }
  void VisitGraphicsSettings(pb::GraphicsSettings* s) override {
    CombineInto(m_result, &File::mutable_graphics_settings, &File::has_graphics_settings, s);
  }

 private:
  File& m_result;
};

// Visits the result file, not the modules: each operation receives the result's map of one kind
// and passes a lambda that picks the same map from a module's file.
class ResolveDependencyVisitor final : public SettingsIgnoringVisitor {
 public:
  explicit ResolveDependencyVisitor(DataDependencyResolver::Analyzer& analyzer) : m_analyzer(analyzer) {}

// `field` must name the map that `Visit` receives, or the kind would be filled from another map of
// the same entry type. Merge functions with a comma in their template arguments stand in
// parentheses, since the preprocessor would otherwise split them into two macro arguments.
#define VORN_RESOLVE_KIND(Visit, EntryType, field, parentFunc, mergeFunc)                        \
  void Visit(DataMap<File::EntryType>& units) override {                                          \
    m_analyzer.Resolve(units, parentFunc, mergeFunc, [](File& f) -> DataMap<File::EntryType>& { \
      return *f.mutable_##field();                                                                \
    });                                                                                           \
  }
  VORN_RESOLVE_KIND(VisitUnits, UnitsEntry, units, &ParentOf<pb::Unit>,
                    (&CopyMerge<pb::Unit, &DataParentResolver::MergeUnit>))
  VORN_RESOLVE_KIND(VisitActors, ActorsEntry, actors, &ParentOf<pb::Actor>,
                    (&CopyMerge<pb::Actor, &DataParentResolver::MergeActor>))
  VORN_RESOLVE_KIND(VisitAbilities, AbilitiesEntry, abilities, &ParentOf<pb::Ability>,
                    (&CopyMerge<pb::Ability, &DataParentResolver::MergeAbility>))
  VORN_RESOLVE_KIND(VisitEffects, EffectsEntry, effects, &ParentOf<pb::Effect>,
                    (&CopyMerge<pb::Effect, &DataParentResolver::MergeEffect>))
  VORN_RESOLVE_KIND(VisitSpawnPatterns, SpawnPatternsEntry, spawn_patterns, &NoParentOf<pb::SpawnPattern>,
                    &MergeIntoBase<pb::SpawnPattern>)
  VORN_RESOLVE_KIND(VisitSpawnGroups, SpawnPatternGroupsEntry, spawn_pattern_groups, &NoParentOf<pb::SpawnGroup>,
                    &MergeIntoBase<pb::SpawnGroup>)
  VORN_RESOLVE_KIND(VisitWeapons, WeaponsEntry, weapons, &ParentOf<pb::Weapon>,
                    (&CopyMerge<pb::Weapon, &DataParentResolver::MergeWeapon>))
  VORN_RESOLVE_KIND(VisitBehaviors, BehaviorsEntry, behaviors, &ParentOf<pb::Behavior>,
                    (&CopyMerge<pb::Behavior, &DataParentResolver::MergeBehavior>))
  VORN_RESOLVE_KIND(VisitMovers, MoversEntry, movers, &NoParentOf<pb::Mover>, &MergeIntoBase<pb::Mover>)
  VORN_RESOLVE_KIND(VisitUpgrades, UpgradesEntry, upgrades, &NoParentOf<pb::Upgrade>, &MergeIntoBase<pb::Upgrade>)
  VORN_RESOLVE_KIND(VisitValidators, ValidatorsEntry, validators, &NoParentOf<pb::Validator>,
                    &MergeIntoBase<pb::Validator>)
  VORN_RESOLVE_KIND(VisitExpressions, ExpressionsEntry, expressions, &NoParentOf<pb::ValidatorExpressions::Expression>,
                    &MergeIntoBase<pb::ValidatorExpressions::Expression>)
  VORN_RESOLVE_KIND(VisitActorEventMacros, ActorEventMacrosEntry, actor_event_macros, &NoParentOf<pb::ActorEventMacro>,
                    &MergeIntoBase<pb::ActorEventMacro>)
  VORN_RESOLVE_KIND(VisitSpawnWaves, SpawnWavesEntry, spawn_waves, &NoParentOf<pb::SpawnWave>, &MergeWaves)
  VORN_RESOLVE_KIND(VisitDataUpgrades, DataUpgradesEntry, data_upgrades, &NoParentOf<pb::DataUpgrade>,
                    &MergeIntoBase<pb::DataUpgrade>)
  VORN_RESOLVE_KIND(VisitTriggers, TriggersEntry, triggers, &NoParentOf<pb::trigger::Trigger>,
                    &MergeIntoBase<pb::trigger::Trigger>)
  VORN_RESOLVE_KIND(VisitTriggerGlobalVariables, TriggerGlobalVariablesEntry, trigger_global_variables,
                    &NoParentOf<pb::trigger::VariableDefinition>, &MergeIntoBase<pb::trigger::VariableDefinition>)
  VORN_RESOLVE_KIND(VisitTriggerCustomFunctions, TriggerCustomFunctionsEntry, trigger_custom_functions,
                    &NoParentOf<pb::trigger::CustomFunctionDefinition>,
                    &MergeIntoBase<pb::trigger::CustomFunctionDefinition>)
  VORN_RESOLVE_KIND(VisitTriggerCustomTypes, TriggerCustomTypesEntry, trigger_custom_types,
                    &NoParentOf<pb::trigger::CompositeTypeDefinition>,
                    &MergeIntoBase<pb::trigger::CompositeTypeDefinition>)
  VORN_RESOLVE_KIND(VisitLocalizationEntries, LocalizationEntriesEntry, localization_entries,
                    &NoParentOf<pb::LocalizationEntry>, &MergeIntoBase<pb::LocalizationEntry>)
  VORN_RESOLVE_KIND(VisitUserDataTypes, UserDataTypesEntry, user_data_types, &NoParentOf<pb::UserDataObjectType>,
                    &MergeIntoBase<pb::UserDataObjectType>)
  VORN_RESOLVE_KIND(VisitUserDataValues, UserDataValuesEntry, user_data_values, &NoParentOf<pb::UserDataValue>,
                    &MergeIntoBase<pb::UserDataValue>)
#undef VORN_RESOLVE_KIND

 private:
  DataDependencyResolver::Analyzer& m_analyzer;
};

}  // namespace

DataDependencyResolver::Analyzer::Analyzer(std::vector<ModuleData> modules) : m_modules(std::move(modules)) {}

// The template is defined in this source file, so only code here can instantiate it. Each call
// uses a new Resolver, so no index or state passes from one kind to the next.
template <class Entry, class ParentFunc, class MergeFunc, class ModuleFunc>
void DataDependencyResolver::Analyzer::Resolve(DataMap<Entry>& units, ParentFunc parentFunc, MergeFunc mergeFunc,
                                               ModuleFunc moduleFunc) {
  Resolver<Entry, ParentFunc, MergeFunc, ModuleFunc> resolver(m_modules, parentFunc, mergeFunc, moduleFunc);
  resolver.Resolve(units);
}

// Consumes m_modules: blocks and definitions are moved out, so a second call on the same analyzer
// would find emptied data.
DataDependencyResolver::Result DataDependencyResolver::Analyzer::Resolve() {
  if (m_modules.empty()) throw std::out_of_range("ResolveDependencies needs at least one module");
  Result result;
  CombineSettingsVisitor combine(result.data);
  // Stops before the last module so that the snapshot below can be taken between the dependencies
  // and the level. With modules Base, Mod and Level, it holds the settings of Base and Mod.
  for (std::size_t i = 0; i + 1 < m_modules.size(); ++i) combine.VisitDataFile(m_modules[i].data);
  // Only settings so far: the dependencies' combined settings, empty with a single module.
  result.settingsWithoutSelf = result.data;
  combine.VisitDataFile(m_modules.back().data);
  ResolveDependencyVisitor resolve(*this);
  // The result's maps are still empty here, as the settings pass fills none of them;
  // Resolver::Resolve relies on that.
  resolve.VisitDataFile(result.data);
  return result;
}

DataDependencyResolver::Result DataDependencyResolver::ResolveDependencies(std::vector<ModuleData> modules) {
  Analyzer analyzer(std::move(modules));
  return analyzer.Resolve();
}

}  // namespace VORN::Engine::Data::Normalizer
