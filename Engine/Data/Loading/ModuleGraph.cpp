// Packages, the module graph and the transition-map scan.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <nlohmann/json.hpp>

#include "Engine/Data/Loading/LoaderSteps.h"
#include "Engine/Data/Loading/SharedDataLoader.h"
#include "math/Utilities/VivideUtil.h"
#include "platform/log/Log.h"
#include "proto/support/Binary.h"
#include "proto/support/Message.h"

namespace VORN::Engine::QVBridge {

namespace fs = std::filesystem;

namespace {

// Builds the table of available packages, loads a level with the modules it depends on, and merges
// them into one CombinedModuleData; a separate scan lists the levels reachable through transition
// maps. LoadModules gets the package table first, then walks dependencies depth first, so that
// each module is appended after those it led to, and the merge, script and asset steps rely on
// that order. Both walks mark a name before following its links, which ends cycles, and both count
// nesting in m_depth against MaxModuleDepth. Results travel through callbacks and through pointers
// to locals of the waiting routine.
constexpr std::size_t MaxManifestBytes = 1u << 20;

// The string member `name` of a manifest or package-list object; none when it is missing or
// not a string.
std::optional<std::string> StringMember(const JsonValue& object, const char* name) {
  // Both callers make sure that the value is a JSON object first. An empty string counts as
  // present.
  auto member = object.find(name);
  if (member == object.end() || !member->is_string()) return std::nullopt;
  return member->get<std::string>();
}

// Reads identifier, version and entry from the manifest of the package folder `package`; the reason when the manifest cannot be used.
std::optional<PackageInfo> ReadManifest(const std::string& package, std::string& reason) {
  std::string bytes;
  try {
    if (!Detail::ReadDiskFile(package, "manifest.json", bytes)) {
      reason = "cannot read it";
      return std::nullopt;
    }
  } catch (const LevelLoadError& e) {
    // A refusal to read the file becomes a reason too, so one bad package is skipped and the
    // others are still listed.
    reason = e.what();
    return std::nullopt;
  }
  // Checked before the text is decoded and parsed, so an oversized manifest never reaches the JSON
  // parser.
  if (bytes.size() > MaxManifestBytes) {
    reason = "larger than 1 MiB";
    return std::nullopt;
  }
  JsonValue manifest;
  try {
    manifest = ParseJsonText(DecodeUtf8(std::move(bytes)));
  } catch (const nlohmann::json::exception& e) {
    reason = std::string("not valid JSON: ") + e.what();
    return std::nullopt;
  }
  if (!manifest.is_object()) {
    reason = "not a JSON object";
    return std::nullopt;
  }
  PackageInfo info;
  // The first letter alone selects the setter below. That works because the three names begin with
  // different letters; a further member would need a distinct one or a full comparison.
  for (const char* name : {"identifier", "version", "entry"}) {
    std::optional<std::string> value = StringMember(manifest, name);
    if (!value) {
      reason = std::string("\"") + name + "\" is missing or not a string";
      return std::nullopt;
    }
    if (name[0] == 'i') info.set_identifier(*value);
    if (name[0] == 'v') info.set_version(*value);
    if (name[0] == 'e') info.set_entry(*value);
  }
  return info;
}

}  // namespace

// Fetches packages.json, or scans a folder of packages when loading from disk. If the fetched list
// is missing or not an object, the callback is never called and LoadModules is left with no table.
// A disk folder that does not exist still gives a table, an empty one.
Routine SharedDataLoader::LoadPackageInfo(std::function<void(PackageTable)> callback) {
  if (!m_loadFromDisk) {
    std::optional<JsonValue> list;
    // Built outside the co_await expression: g++ 12 miscompiles such temporaries there.
    const ModuleLocation packagesLocation{ModuleLocationType::Fetchable, "Assets/Bundles/Levels/Packages"};
    co_await LoadJsonData(packagesLocation, "packages.json", [&list](JsonValue value) { list = std::move(value); });
    if (!list) co_return;
    if (!list->is_object()) {
      Platform::Log::Error("Package list packages.json is ignored because it is not a JSON object.");
      co_return;
    }
    PackageTable table;
    for (auto member = list->begin(); member != list->end(); ++member) {
      const std::string& identifier = member.key();
      std::optional<std::string> entry, version;
      if (member->is_object()) {
        entry = StringMember(*member, "entry");
        version = StringMember(*member, "version");
      }
      if (!entry || !version) {
        Platform::Log::Error("Package " + identifier +
                             " in packages.json is ignored because it has no string \"entry\" and \"version\".");
        continue;
      }
      PackageInfo info;
      info.set_identifier(identifier);
      info.set_entry(*entry);
      info.set_version(*version);
      table[identifier] = std::move(info);
    }
    callback(std::move(table));
    co_return;
  }
  std::string folder;
  // The explicit option wins, then the Packages folder beside the level's own files, then the one
  // below the data path.
  if (IsSet(m_options.PackagesDiskPath)) {
    folder = *m_options.PackagesDiskPath;
  } else if (IsSet(m_diskLevelPath)) {
    folder = *m_diskLevelPath + "/Packages";
  } else {
    folder = ModuleResolver::DataPath() + "/Bundles/Levels/Packages";
  }
  PackageTable table;
  std::error_code error;
  if (fs::is_directory(folder, error)) {
    // Sorted by name, so that the folder that wins among versions of one package is the same
    // on every machine.
    std::vector<std::string> subfolders;
    // The error_code forms keep a folder that cannot be read from throwing: the loop ends at the
    // first error and what was listed so far is used. An entry whose status cannot be read is left
    // out.
    for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator(); it.increment(error)) {
      std::error_code statusError;
      if (it->is_directory(statusError)) subfolders.push_back(it->path().filename().string());
    }
    std::sort(subfolders.begin(), subfolders.end());
    for (const std::string& name : subfolders) {
      const std::string path = folder + "/" + name;
      const std::string manifestPath = path + "/manifest.json";
      std::error_code existsError;
      // A folder without a manifest is passed over silently; only one with an unusable manifest is
      // logged.
      if (!fs::exists(manifestPath, existsError)) continue;
      std::string reason;
      std::optional<PackageInfo> info = ReadManifest(path, reason);
      if (!info) {
        Platform::Log::Error("Package " + path + " is ignored because its manifest.json is not valid: " + reason);
        continue;
      }
      if (name != info->identifier() + "@" + info->version()) {
        Platform::Log::Warning("Package " + path + " is ignored because its name doesn't match its manifest info.");
        continue;
      }
      // A pin rules out the other versions of that package only; packages without a pin are all
      // considered.
      if (m_options.ResolvedModuleVersions) {
        auto pinned = m_options.ResolvedModuleVersions->find(info->identifier());
        if (pinned != m_options.ResolvedModuleVersions->end() && pinned->second != info->version()) {
          Platform::Log::Info("Skip " + path + " because version doesn't match.");
          continue;
        }
      }
      Platform::Log::Info("Add " + path + " to package lookup list.");
      const std::string identifier = info->identifier();
      table[identifier] = std::move(*info);
    }
  }
  callback(std::move(table));
}

// Runs in fixed stages: package table, module walk, scripts, merge, defaults, then assets and UI.
// Progress is reported as 0.4 after the walk, 0.75 after the merge and 1.0 after `result` has been
// called, with a frame given up after the first two.
Routine SharedDataLoader::LoadModules(std::optional<std::vector<std::string>> additionalModules,
                                      std::function<void(float)> progress, std::function<void(CombinedModuleData)> result) {
  std::map<std::string, std::string> registryEntryMap;
  // Stays empty when LoadPackageInfo does not call back. Loading goes on, and each registry
  // dependency is then logged as not found.
  std::optional<PackageTable> packages;
  if (m_options.ModifiedPackageInfo) {
    packages = m_options.ModifiedPackageInfo;
  } else {
    co_await LoadPackageInfo([&packages](PackageTable table) { packages = std::move(table); });
  }
  std::vector<LoadedModule> modules;
  std::set<std::string> loaded;
  if (additionalModules) {
    // Additional modules go first, so they come before the level in the merge order. One already
    // pulled in as a dependency of an earlier one is not loaded again.
    for (const std::string& name : *additionalModules) {
      if (loaded.count(SharedDataExtensions::GetModuleKey(std::nullopt, name))) continue;
      co_await LoadDataModuleRecursively(std::nullopt, name, &packages, &loaded, &modules, &registryEntryMap);
    }
  }
  if (!loaded.count(m_level)) {
    co_await LoadDataModuleRecursively(std::nullopt, m_level, &packages, &loaded, &modules, &registryEntryMap);
  }

  CombinedModuleData combined;
  // Taken before the merge, which receives non-const pointers to the modules' data.
  if (!modules.empty()) combined.DependencyKey = CalculateDependencyKey(modules.back().Data.Proto);
  VivideUtil::LogTiming("====> Loaded all modules.");
  if (progress) progress(0.4f);
  co_await Platform::NextFrame{};

  for (const LoadedModule& module : modules) {
    std::string scriptKey = module.Name;
    if (module.Package) {
      scriptKey = module.Package->substr(0, module.Package->find('@')) + "://" + module.Name;
    }
    combined.Scripts.emplace_back(scriptKey, module.Data.TriggerScript);
    if (module.Data.AdditionalLuaData) {
      ScriptList& scripts = combined.AdditionalScripts[scriptKey];
      scripts.assign(module.Data.AdditionalLuaData->begin(), module.Data.AdditionalLuaData->end());
    }
  }

  VivideUtil::LogTiming("====> Resolving dependencies & parenting");
  // Holds pointers into `modules`, which must not grow or be reordered until the merge is done.
  std::vector<std::pair<std::string, DataFile*>> sequence;
  sequence.reserve(modules.size());
  for (LoadedModule& module : modules) sequence.emplace_back(module.Name, &module.Data.Proto);
  const bool modulesAsRead =
      std::all_of(modules.begin(), modules.end(), [](const LoadedModule& module) { return module.Data.NoUnknownFields; });
  bool mergeHooked = false;
  // The step writes to locals by reference; awaiting it keeps them alive and makes the merged data
  // complete before the next stage reads it.
  co_await Detail::RunStep(m_options.BackgroundMode, [&] {
    std::pair<DataFile, DataFile> merged = LoaderHooks::Merge(sequence, modulesAsRead, &mergeHooked);
    combined.Data = std::move(merged.first);
    combined.SettingsWithoutSelf = std::move(merged.second);
  });
  if (progress) progress(0.75f);
  co_await Platform::NextFrame{};

  VivideUtil::LogTiming("====> Resolving defaults");
  // The engine's merge makes no unknown fields: the merged data holds none when no module did.
  const bool noUnknownFields = modulesAsRead && !mergeHooked;
  // Only the merged data gets defaults; SettingsWithoutSelf was split off by the merge and is left
  // as it came.
  co_await Detail::RunStep(m_options.BackgroundMode, [&] { LoaderHooks::ApplyDefaults(combined.Data, noUnknownFields); });

  for (LoadedModule& module : modules) {
    if (module.Data.CustomAssets) {
      // Later modules overwrite assets of the same name, so a module's own icon takes precedence
      // over one from its dependencies. The UI XML is not merged: each module adds one entry, even
      // an empty one, in module order.
      for (auto& [name, asset] : *module.Data.CustomAssets) combined.CustomAssets[name] = asset;
    }
    combined.UiXmls.push_back(module.Data.UiXml);
  }
  combined.RegistryModuleEntryMap = std::move(registryEntryMap);
  result(std::move(combined));
  if (progress) progress(1.0f);
}

// Appends the module after its dependencies. If level L depends on A and B, and A on B, the walk
// marks L, A and B, then appends B, A and L; when L reaches its own entry for B, it is already
// marked. `loaded`, `modules` and `registryEntryMap` are shared by the whole walk and belong to
// LoadModules.
Routine SharedDataLoader::LoadDataModuleRecursively(std::optional<std::string> package, std::string module,
                                                    const std::optional<PackageTable>* packages, std::set<std::string>* loaded,
                                                    std::vector<LoadedModule>* modules,
                                                    std::map<std::string, std::string>* registryEntryMap) {
  // Marked before anything is read: if A and B depend on each other, B finds A already marked and
  // the walk ends.
  loaded->insert(SharedDataExtensions::GetModuleKey(package, module));
  if (m_depth >= MaxModuleDepth) {
    Platform::Log::Error("Module " + SharedDataExtensions::GetModuleKey(package, module) +
                         " is skipped: dependencies nest deeper than " + std::to_string(MaxModuleDepth) + " modules.");
    co_return;
  }
  // Lives in this routine until its dependencies are done, so m_depth follows the length of the
  // current chain and not the number of modules loaded.
  const DepthGuard guard(m_depth);
  ModuleData data;
  co_await LoadDataModule(package, module, [&data](ModuleData read) { data = std::move(read); });
  if (data.Proto.has_settings()) {
    const auto& settings = data.Proto.settings();
    for (const auto& dependency : settings.registry_dependencies()) {
      const std::string& identifier = dependency.identifier();
      const PackageTable::const_iterator info =
          *packages ? (*packages)->find(identifier) : PackageTable::const_iterator();
      // The test for a missing table must come first: without one, `info` is a default iterator
      // that may not be compared with anything.
      if (!*packages || info == (*packages)->end()) {
        Platform::Log::Error("Package info for " + identifier + " cannot be found.");
        continue;
      }
      const std::string packageName = identifier + "@" + info->second.version();
      const std::string& entry = info->second.entry();
      // Both names come from package data, so they are checked before they become a module key or
      // reach ResolveModule. A refused dependency is skipped and the module itself still loads.
      if (!SharedDataExtensions::CheckName("package name", packageName) ||
          !SharedDataExtensions::CheckName("entry module name", entry)) {
        continue;
      }
      if (loaded->count(SharedDataExtensions::GetModuleKey(packageName, entry))) continue;
      (*registryEntryMap)[identifier] = entry;
      co_await LoadDataModuleRecursively(packageName, entry, packages, loaded, modules, registryEntryMap);
    }
    // Plain dependencies inherit `package`, so a module inside a package finds its neighbours
    // there, while registry dependencies above switch to the package they name.
    for (const std::string& dependency : settings.dependencies()) {
      if (!SharedDataExtensions::CheckName("dependency module name", dependency)) continue;
      if (loaded->count(SharedDataExtensions::GetModuleKey(package, dependency))) continue;
      co_await LoadDataModuleRecursively(package, dependency, packages, loaded, modules, registryEntryMap);
    }
  }
  // The parameters are the routine's own copies and this is their last use, so they can be moved.
  // A module for which nothing was found is appended as well, with empty data.
  modules->push_back({std::move(module), std::move(data), std::move(package)});
}

Routine SharedDataLoader::LoadDataModule(std::optional<std::string> package, std::string module,
                                         std::function<void(ModuleData)> callback) {
  const auto start = std::chrono::steady_clock::now();
  const std::string key = SharedDataExtensions::GetModuleKey(package, module);
  // Resolved once, so that each part of the module is searched for in the same locations in the
  // same order.
  const ModuleLocations locations = m_resolver.ResolveModule(package, module);
  ModuleData data;
  co_await LoadModuleDataFile(key, locations, [&data](DataFile file, bool noUnknownFields) {
    data.Proto = std::move(file);
    data.NoUnknownFields = noUnknownFields;
  });
  co_await LoadTriggerData(key, locations, [&data](std::string script) { data.TriggerScript = std::move(script); });
  co_await LoadCustomAssets(locations, [&data](CustomAssetMap assets) { data.CustomAssets = std::move(assets); });
  co_await LoadUiXml(key, locations, [&data](std::string xml) { data.UiXml = std::move(xml); });
  co_await LoadAdditionalLuaData(locations, [&data](ScriptMap scripts) { data.AdditionalLuaData = std::move(scripts); });
  callback(std::move(data));
  // Wall-clock time, including frames spent waiting and the callback, but not the dependencies,
  // which are loaded by the caller.
  LevelLoadingTimes[key] = std::chrono::duration_cast<Seconds>(std::chrono::steady_clock::now() - start);
  // One module a frame: nested routines that end without waiting resume their callers on the
  // same stack, and a long module list read from disk would otherwise run in one deep step.
  co_await Platform::NextFrame{};
}

// The starting level is put in the list by the scan, which keeps a transition back to it from
// being followed, and is taken out at the end, so `levels` holds only the others.
Routine SharedDataLoader::GetAllTransitionMapsRecursively(std::vector<std::string>* levels) {
  co_await GetAllTransitionMapsStep(m_level, levels);
  levels->erase(std::remove(levels->begin(), levels->end(), m_level), levels->end());
}

// Adds `name` before reading it, so the list is in order of discovery and keeps levels that are
// too deep or fail to load. With L leading to A and C, and A leading to C, the list becomes L, A,
// C.
Routine SharedDataLoader::GetAllTransitionMapsStep(std::string name, std::vector<std::string>* visited) {
  visited->push_back(name);
  if (m_depth >= MaxModuleDepth) {
    Platform::Log::Error("Level " + name + " is skipped: transition maps nest deeper than " + std::to_string(MaxModuleDepth) + " levels.");
    co_return;
  }
  const DepthGuard guard(m_depth);
  const ModuleLocations locations = m_resolver.ResolveModule(std::nullopt, name);
  DataFile data;
  bool done = false;
  if (m_options.ModifiedDataModules) {
    if (auto modified = m_options.ModifiedDataModules->find(name); modified != m_options.ModifiedDataModules->end()) {
      const std::string what = "The data file given for module " + name;
      bool clean = false;
      DataFileCounts held;
      // Data given in the options has no fallback: if it cannot be read, the scan stops with an
      // exception instead of turning to the files on disk.
      if (!Detail::ReadDataFileBytes(modified->second, what, data, clean, held)) {
        throw LevelLoadError(what + " is not a valid DataFile message");
      }
      done = true;
    }
  }
  // The sources are tried in turn: data from the options, the baked file, then Settings.json. Only
  // the settings matter to this scan, so no other section is read in the last case.
  if (!done) co_await LoadBakedDataFile(name, locations, &data, &done);
  if (!done) {
    const std::string file = "Settings.json";
    VivideUtil::LogTiming("Loading data file {0} from module {1}", file, name);
    // The first location that yields Settings.json is used; later ones are not merged in.
    for (const ModuleLocation& location : locations) {
      std::optional<DataFile> section;
      co_await LoadDataFile(location, file, [&section](DataFile parsed) { section = std::move(parsed); });
      if (!section) continue;
      co_await Detail::RunStep(m_options.BackgroundMode, [&] { Proto::Merge(data, *section); });
      done = true;
      break;
    }
    VivideUtil::LogTiming("Finished data file{0}", file);
    if (!done) Platform::Log::Error("Failed to load file " + file + " from data module " + name);
  }
  co_await Platform::NextFrame{};  // one level a frame, as for modules
  // Also reached when no source could be read: `data` is then still empty, and the level simply
  // leads nowhere.
  if (!data.has_settings()) co_return;
  for (const std::string& next : data.settings().transition_maps()) {
    // `visited` covers the whole scan and not just the current chain, so a level reachable by
    // several routes is read once.
    if (std::find(visited->begin(), visited->end(), next) != visited->end()) continue;
    if (!SharedDataExtensions::CheckName("transition map name", next)) continue;
    co_await GetAllTransitionMapsStep(next, visited);
  }
}

}  // namespace VORN::Engine::QVBridge
