/*
 * Loads the data of a level's modules into DataFile messages, from disk folders or from the asset
 * system. For one module, LoadModuleDataFile prefers bytes given in the options, then the baked
 * binary file, then the JSON sections, which it merges one after another. The routines hand
 * results to callbacks, and a callback that is not called means there was nothing usable.
 * Definitions and messages are counted per file and added up per level, and passing a bound ends
 * the load with LevelLoadError. The hooks, guarded by one mutex, can replace normalizing, merging
 * and defaults.
 */
#include "Engine/Data/Loading/SharedDataLoader.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <nlohmann/json.hpp>

#include "Engine/Data/Loading/DataDefaults.h"
#include "Engine/Data/Loading/DataDependencyResolver.h"
#include "Engine/Data/Loading/DataNormalizer.h"
#include "Engine/Data/Loading/LoaderSteps.h"
#include "math/Utilities/VivideUtil.h"
#include "platform/assets/Asset.h"
#include "platform/files/FileRead.h"
#include "platform/log/Log.h"
#include "platform/threads/Task.h"
#include "proto/support/Binary.h"
#include "proto/support/Json.h"
#include "proto/support/Message.h"

namespace VORN::Engine::QVBridge {

namespace fs = std::filesystem;

// ---- Hooks ----
namespace {

// The mutex and the hooks are function-local statics, built on first use, so a hook can be set
// even while other static objects are still being constructed.
std::mutex& HookMutex() {
  static std::mutex mutex;
  return mutex;
}
LoaderHooks::NormalizeFn& NormalizeHook() {
  static LoaderHooks::NormalizeFn hook;
  return hook;
}
LoaderHooks::MergeFn& MergeHook() {
  static LoaderHooks::MergeFn hook;
  return hook;
}
LoaderHooks::DefaultsFn& DefaultsHook() {
  static LoaderHooks::DefaultsFn hook;
  return hook;
}

}  // namespace

// Setting an empty function brings back the built-in normalizer, since NormalizeWith tests the
// hook before using it. The merge and defaults hooks work the same way.
void LoaderHooks::SetNormalize(NormalizeFn normalize) {
  std::lock_guard lock(HookMutex());
  NormalizeHook() = std::move(normalize);
}
void LoaderHooks::SetMerge(MergeFn merge) {
  std::lock_guard lock(HookMutex());
  MergeHook() = std::move(merge);
}
void LoaderHooks::SetDefaults(DefaultsFn defaults) {
  std::lock_guard lock(HookMutex());
  DefaultsHook() = std::move(defaults);
}

namespace {

// LoaderHooks::Normalize; `hooked` tells whether a hook stood in for the normalizer.
bool NormalizeWith(DataFile& data, bool& hooked) {
  LoaderHooks::NormalizeFn hook;
  {
    // The hook is copied under the lock and called after its release. A hook may therefore set
    // hooks itself without a deadlock, and a slow one does not hold up other threads.
    std::lock_guard lock(HookMutex());
    hook = NormalizeHook();
  }
  hooked = static_cast<bool>(hook);
  if (hook) return hook(data);
  // Any result other than NoDeprecatedFields counts as true, which ReadDataSection reports as
  // deprecated data.
  return Data::DataNormalizer::Normalize(data, Data::NormalizeLevel::UpdateAndResolveConflict, Data::LogLevel::WarningLog,
                                         Data::LogLevel::ErrorLog) != Data::NormalizeResult::NoDeprecatedFields;
}

// Whether `message` holds nothing: no field present and no unknown field.
bool HoldsNothing(const google::protobuf::Message& message) {
  const google::protobuf::Reflection* r = message.GetReflection();
  if (!r->GetUnknownFields(message).empty()) return false;
  std::vector<const google::protobuf::FieldDescriptor*> fields;
  // ListFields names the singular fields that are set and the repeated or map fields that are not
  // empty. An empty list together with no unknown fields means that replacing the message loses
  // nothing.
  r->ListFields(message, &fields);
  return fields.empty();
}

}  // namespace

bool LoaderHooks::Normalize(DataFile& data) {
  bool hooked = false;
  return NormalizeWith(data, hooked);
}

// A hook sees the modules as const. Without one their data is moved away, so the caller must not
// count on the contents of the DataFiles afterwards. The pointers must not be null, while `hooked`
// may be.
std::pair<DataFile, DataFile> LoaderHooks::Merge(const std::vector<std::pair<std::string, DataFile*>>& modules,
                                                 bool noUnknownFields, bool* hooked) {
  MergeFn hook;
  {
    std::lock_guard lock(HookMutex());
    hook = MergeHook();
  }
  if (hooked) *hooked = static_cast<bool>(hook);
  if (hook) {
    std::vector<std::pair<std::string, const DataFile*>> view(modules.begin(), modules.end());
    return hook(view);
  }
  if (modules.empty()) return {};
  // The modules' data is moved, not copied: a large level would otherwise be copied whole once
  // more on every load.
  std::vector<Data::Normalizer::DataDependencyResolver::ModuleData> taken;
  taken.reserve(modules.size());
  for (const auto& [name, data] : modules) taken.push_back({name, std::move(*data), noUnknownFields});
  Data::Normalizer::DataDependencyResolver::Result merged =
      Data::Normalizer::DataDependencyResolver::ResolveDependencies(std::move(taken));
  return {std::move(merged.data), std::move(merged.settingsWithoutSelf)};
}

void LoaderHooks::ApplyDefaults(DataFile& data, bool noUnknownFields) {
  DefaultsFn hook;
  {
    std::lock_guard lock(HookMutex());
    hook = DefaultsHook();
  }
  // A hook replaces the built-in defaults entirely and is not told about noUnknownFields.
  if (hook) {
    hook(data);
  } else {
    Data::DataDefaults::ApplyDefaults(data, noUnknownFields);
  }
}

// ---- Shared steps ----
namespace Detail {

// Runs the job at once, or as a task that is polled once per frame so the waiting thread is not
// blocked. The jobs capture the caller's locals by reference, so a caller must co_await this
// routine to its end and keep those locals alive meanwhile.
Platform::Routine RunStep(bool background, std::function<void()> job) {
  if (!background) {
    job();
    co_return;
  }
  Platform::Task<void> task = Platform::Task<void>::Run(std::move(job));
  while (!task.IsCompleted()) co_await Platform::NextFrame{};
  // An exception of the job surfaces at the caller's co_await, as it does in the foreground, so a
  // LevelLoadError thrown in a step ends the load in both modes.
  if (task.IsFaulted()) std::rethrow_exception(task.Exception());
  if (task.IsCanceled()) throw Platform::TaskCanceledException();
}

std::string TooLarge(const std::string& file, std::size_t limit) {
  // The shift divides by 1048576 and rounds down, so a limit of 64 << 20 reads "64 MiB".
  return "Cannot read " + file + ": larger than " + std::to_string(limit >> 20) + " MiB";
}

// The numbers of DataFile's map fields, taken from the descriptor, so a map field added to the
// message is counted without a change here. The static is initialised once even if several threads
// arrive together, which matters because background steps call this.
const std::vector<int>& CatalogueNumbers() {
  static const std::vector<int> numbers = [] {
    std::vector<int> found;
    const google::protobuf::Descriptor* type = DataFile::descriptor();
    for (int i = 0; i < type->field_count(); ++i) {
      if (Proto::IsMapField(type->field(i))) found.push_back(type->field(i)->number());
    }
    std::sort(found.begin(), found.end());
    return found;
  }();
  return numbers;
}

// counts[i] must belong to CatalogueNumbers()[i], because the error looks up the field name by
// that index. Counts of 5, 9 and 9 give a total of 23 and largest = 1, the first of equals. An
// empty list returns 0 before any count is read.
std::size_t CheckDataFileDefinitions(const std::string& what, const std::vector<std::size_t>& counts) {
  std::size_t total = 0;
  std::size_t largest = 0;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    total += counts[i];
    if (counts[i] > counts[largest]) largest = i;
  }
  if (total <= MaxDataFileDefinitions) return total;
  const std::string catalogue = DataFile::descriptor()->FindFieldByNumber(CatalogueNumbers()[largest])->name();
  throw LevelLoadError(what + ": it holds " + std::to_string(total) + " definitions, " + std::to_string(counts[largest]) +
                       " of them " + catalogue + "; a data file holds at most " + std::to_string(MaxDataFileDefinitions));
}

// The text says "more than" the bound instead of giving the count, because the counters are handed
// the bound and need not count on past it.
void CheckDataFileMessages(const std::string& what, std::size_t messages) {
  if (messages <= MaxDataFileMessages) return;
  throw LevelLoadError(what + ": it holds more than " + std::to_string(MaxDataFileMessages) +
                       " messages; a data file holds at most " + std::to_string(MaxDataFileMessages));
}

bool ReadDataFileBytes(std::string_view bytes, const std::string& what, DataFile& data, bool& noUnknownFields,
                       DataFileCounts& held) {
  std::vector<std::size_t> counts;
  // Bytes whose fields do not even read are refused by the parse below.
  if (Proto::CountTopLevelFields(bytes, CatalogueNumbers(), counts)) held.definitions = CheckDataFileDefinitions(what, counts);
  const bool read = Proto::MergeKnownBinary(bytes, data, noUnknownFields, MaxDataFileMessages, held.messages);
  // Comes before the result is returned, so that a file over the bound gets this error and not the
  // caller's one about an invalid message. When false is returned, `data` may be partly filled and
  // must not be used.
  CheckDataFileMessages(what, held.messages);
  return read;
}

bool ReadDiskFile(const std::string& root, std::string_view relative, std::string& bytes, std::size_t limit) {
  const std::string path = root + "/" + std::string(relative);
  // An absent file is a normal case and returns false, so the caller can try another location. A
  // file that is present but cannot be read throws instead.
  if (!SharedDataLoader::IsDiskFile(path)) return false;
  const Platform::FileReadResult read = Platform::ReadWholeFileBelow(root, std::string(relative), limit, bytes);
  switch (read.error) {
    case Platform::FileReadError::None: return true;
    case Platform::FileReadError::TooLarge: throw LevelLoadError(TooLarge(path, limit));
    case Platform::FileReadError::Link:
      throw LevelLoadError("Cannot read " + path + ": it is a symbolic link, and no file of a level is read through one");
    default: throw LevelLoadError("Cannot read " + path + ": " + Platform::DescribeFileReadError(read));
  }
}

}  // namespace Detail

// ---- Options and construction ----

bool SharedDataLoader::IsDiskFile(const std::string& path) {
  // status follows links, so a link to a file counts as present, and ReadDiskFile can then report
  // it as a link instead of treating it as absent.
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  return !error && fs::exists(status) && !fs::is_directory(status);
}

// The order matters: LoadModuleDataFile loads and merges the sections in this order.
const std::vector<std::string>& SharedDataLoader::DataModuleFiles() {
  static const std::vector<std::string> files = {
      "Unit.json",    "Actor.json",     "Weapon.json",    "Effect.json",       "Behavior.json",
      "Upgrade.json", "SpawnPatterns.json", "Ability.json", "Mover.json",      "Validator.json",
      "Settings.json", "SpawnWaves.json", "Localization.json", "UserData.json"};
  return files;
}

// A name here just keeps LoadModuleDataFile from logging an error when the file is missing. It
// must be in DataModuleFiles as well, or it is not loaded at all.
const std::vector<std::string>& SharedDataLoader::OptionalDataModuleFiles() {
  static const std::vector<std::string> files = {"SpawnWaves.json", "Localization.json", "UserData.json"};
  return files;
}

bool SharedDataLoader::IsOptionalDataModuleFile(std::string_view file) {
  const auto& optional = OptionalDataModuleFiles();
  return std::find(optional.begin(), optional.end(), file) != optional.end();
}

// Each call replaces both values, so passing nullopt clears what an earlier call set. The folder
// for packages is not set here; it comes from the builder's PackagesDiskPath.
SharedDataLoader::Builder& SharedDataLoader::Builder::LoadFromDisk(std::optional<std::string> diskLevelPath,
                                                                   std::optional<std::map<std::string, std::string>> moduleDiskPaths) {
  m_loadFromDisk = true;
  m_diskLevelPath = std::move(diskLevelPath);
  m_moduleDiskPaths = std::move(moduleDiskPaths);
  return *this;
}

SharedDataLoader::Builder& SharedDataLoader::Builder::SetRandomSeed(std::int32_t randomSeed) {
  m_randomSeed = randomSeed;
  return *this;
}

std::unique_ptr<SharedDataLoader> SharedDataLoader::Builder::Build() const {
  return std::make_unique<SharedDataLoader>(*this, m_level, m_loadFromDisk, m_diskLevelPath, m_moduleDiskPaths, m_randomSeed);
}

// Members are initialised in the order the class declares them, whatever the order of this list.
// m_diskLevelPath has to come before m_resolver, which moves the same parameter away, and m_level
// and m_resolver before m_levelLocations, which uses both.
SharedDataLoader::SharedDataLoader(const Builder& builder, std::string level, bool loadFromDisk,
                                   std::optional<std::string> diskLevelPath,
                                   std::optional<std::map<std::string, std::string>> moduleDiskPaths, std::int32_t randomSeed)
    : m_options(builder),
      m_level(std::move(level)),
      m_loadFromDisk(loadFromDisk),
      m_diskLevelPath(diskLevelPath),
      m_resolver(loadFromDisk, std::move(diskLevelPath), builder.PackagesDiskPath, std::move(moduleDiskPaths)),
      m_levelLocations(m_resolver.ResolveModule(std::nullopt, m_level)),
      m_randomSeed(randomSeed) {
  const Builder& o = m_options;
  // The cache is ruled out when the level comes from disk or an option changes its data. Some
  // options count as soon as they are set, but empty entity, waypoint or terrain data and an empty
  // list of additional units count as no change.
  m_canUseCache = !(m_loadFromDisk || o.ModifiedDataModules || o.ModifiedTriggerData || o.ModifiedUiXmlData ||
                    IsSet(o.ModifiedGameEntityData) || IsSet(o.ModifiedWaypointsData) || IsSet(o.ModifiedTerrainData) ||
                    o.ModifiedPathingData || (o.AdditionalUsedUnits && !o.AdditionalUsedUnits->empty()));
}

// ---- One file at one location ----

Routine SharedDataLoader::LoadRawData(ModuleLocation location, std::string file, std::function<void(std::string)> callback,
                                      std::size_t limit) {
  // The callback runs once if the file is found, even an empty one, and not at all if it is
  // absent. The routines built on this one rely on that difference.
  const std::string address = location.GetFileLocation(file);
  if (location.Type == ModuleLocationType::DiskPath) {
    std::string bytes;
    if (Detail::ReadDiskFile(location.Path, file, bytes, limit)) callback(std::move(bytes));
    co_return;
  }
  if (location.Type != ModuleLocationType::Fetchable) {
    throw LevelLoadError(fmt::format("Unknown location type {0}", static_cast<std::int32_t>(location.Type)));
  }
  // Patches are keyed by the full asset address and are looked up before the asset system. Disk
  // locations have returned by now, so patches do not apply to them. The limit holds for a patch
  // too.
  if (m_options.PatchFiles) {
    if (auto patch = m_options.PatchFiles->find(address); patch != m_options.PatchFiles->end()) {
      if (patch->second.size() > limit) throw LevelLoadError(Detail::TooLarge(address, limit));
      callback(patch->second);
      co_return;
    }
  }
  std::shared_ptr<Platform::TextAsset> asset;
  co_await VivideUtil::LoadAsset<Platform::TextAsset>(address, [&asset](std::shared_ptr<Platform::TextAsset> loaded) {
    asset = std::move(loaded);
  });
  if (!asset) {
    // Not an error at this level: the caller sees that no bytes came and can go on to the next
    // location.
    Platform::Log::Warning("Failed to load file from fetchable " + address);
    co_return;
  }
  if (asset->Text.size() > limit) throw LevelLoadError(Detail::TooLarge(address, limit));
  // The text is copied so that the asset can be let go before the callback starts its work on the
  // bytes.
  std::string bytes = asset->Text;
  asset.reset();  // unloads the asset
  callback(std::move(bytes));
}

Routine SharedDataLoader::LoadTextData(ModuleLocation location, std::string file, std::function<void(std::string)> callback,
                                       std::size_t limit) {
  // An optional, because an empty file must still reach the callback while an absent one must not.
  std::optional<std::string> bytes;
  co_await LoadRawData(location, file, [&bytes](std::string raw) { bytes = std::move(raw); }, limit);
  if (!bytes) co_return;
  std::string text;
  co_await Detail::RunStep(m_options.BackgroundMode, [&] { text = DecodeUtf8(std::move(*bytes)); });
  callback(std::move(text));
}

Routine SharedDataLoader::LoadJsonData(ModuleLocation location, std::string file, std::function<void(JsonValue)> callback) {
  std::optional<std::string> text;
  co_await LoadTextData(location, file, [&text](std::string loaded) { text = std::move(loaded); });
  if (!text) co_return;
  // The callback is handed into the step, so in background mode it must be fit to run on the
  // task's thread. LoadTextData differs: it calls its callback after the step has ended.
  co_await Detail::RunStep(m_options.BackgroundMode, [&] { ParseJsonData(file, *text, callback); });
}

Routine SharedDataLoader::LoadDataFile(ModuleLocation location, std::string file, std::function<void(DataFile)> callback) {
  // Capturing the callback by reference works because the parameter lives in this coroutine's
  // frame, which lasts until the awaited routine has finished.
  co_await LoadDataSection(std::move(location), std::move(file),
                           [&callback](DataFile section, bool /*asRead*/) { callback(std::move(section)); });
}

Routine SharedDataLoader::LoadDataSection(ModuleLocation location, std::string file,
                                          std::function<void(DataFile, bool)> callback, DataFileCounts* held) {
  std::optional<std::string> text;
  co_await LoadTextData(location, file, [&text](std::string loaded) { text = std::move(loaded); });
  if (!text) co_return;
  // The section callback also runs inside this step, on the task's thread in background mode. It
  // should do no more than store its result in locals of the awaiting routine, as the one in
  // LoadModuleDataFile does.
  co_await Detail::RunStep(m_options.BackgroundMode, [&] {
    // Counted on the text, before any definition is built; text that is not a JSON object is
    // left to the reader, which says what is wrong with it.
    const std::string what = "Failed to load file " + location.GetFileLocation(file);
    std::vector<std::size_t> counts;
    DataFileCounts counted;
    if (Proto::CountJsonMapMembers(*text, DataFile::descriptor(), Detail::CatalogueNumbers(), counts)) {
      counted.definitions = Detail::CheckDataFileDefinitions(what, counts);
    }
    // Past the bound, or up to a fault the reader then reports (it builds no more than that).
    Proto::CountJsonMessages(*text, DataFile::descriptor(), MaxDataFileMessages, counted.messages);
    Detail::CheckDataFileMessages(what, counted.messages);
    // Filled in before the parse, so it is set even if the section is then rejected.
    // LoadModuleDataFile adds the counts to the level after it has seen a section.
    if (held) *held = counted;
    DataFile section;
    bool asRead = false;
    if (ReadDataSection(file, *text, section, asRead)) callback(std::move(section), asRead);
  });
}

// Returns false instead of throwing, so one unreadable section does not end the load: broken JSON
// is logged as an error, and valid JSON that does not fit the message as a warning. Deprecated
// fields are logged too, but the normalized section is still used.
bool SharedDataLoader::ReadDataSection(const std::string& file, std::string_view text, DataFile& section, bool& asRead) {
  const Proto::JsonResult result = Proto::ParseJson(text, section);
  if (result.error == Proto::JsonError::Syntax) {
    Platform::Log::Error("Input file " + file + " is not a valid json file: " + result.message);
    return false;
  }
  if (result.error == Proto::JsonError::Schema) {
    Platform::Log::Warning("Input file " + file + " is not a valid proto json file: " + result.message);
    return false;
  }
  bool hooked = false;
  const bool normalized = NormalizeWith(section, hooked);
  if (normalized) {
    Platform::Log::Error("Input file " + file +
                         " is using deprecated data fields. Please fix it by loading and saving it using the data editor.");
  }
  // A hook may change the section whatever it returns, so having run at all is enough to make this
  // false.
  asRead = !hooked && !normalized;
  return true;
}

// Call this once for each file whose data is used, since the totals run on across modules: with a
// bound of 100, 60 held so far and a file of 50, the total of 110 throws. The callers do it
// outside RunStep, so the totals are not touched from a task's thread.
void SharedDataLoader::CountLevelData(const std::string& what, const DataFileCounts& held) {
  m_levelDefinitions += held.definitions;
  m_levelMessages += held.messages;
  if (m_levelDefinitions > MaxLevelDefinitions) {
    throw LevelLoadError(what + ": with it the data files of the level hold " + std::to_string(m_levelDefinitions) +
                         " definitions; a level holds at most " + std::to_string(MaxLevelDefinitions));
  }
  if (m_levelMessages > MaxLevelMessages) {
    throw LevelLoadError(what + ": with it the data files of the level hold " + std::to_string(m_levelMessages) +
                         " messages; a level holds at most " + std::to_string(MaxLevelMessages));
  }
}

// Takes the first location that has the baked file and ignores the rest. `data` and `found` must
// point to something, while `noUnknownFields` and `counts` may be null. When no location has the
// file, all four are left as they were, so the caller must set `found` to false beforehand.
Routine SharedDataLoader::LoadBakedDataFile(std::string moduleKey, ModuleLocations locations, DataFile* data, bool* found,
                                            bool* noUnknownFields, DataFileCounts* counts) {
  const std::string bytesFile(DataModuleBytesFile);
  VivideUtil::LogTiming("Loading data file {0} from module {1}", bytesFile, moduleKey);
  for (const ModuleLocation& location : locations) {
    std::optional<std::string> bytes;
    co_await LoadRawData(location, bytesFile, [&bytes](std::string raw) { bytes = std::move(raw); });
    if (!bytes) continue;
    // A damaged baked file ends the load in either mode: nothing of it is used.
    co_await Detail::RunStep(m_options.BackgroundMode, [&] {
      bool clean = false;
      DataFileCounts held;
      const std::string what = "Failed to load file " + bytesFile + " from data module " + moduleKey;
      // A message that cannot be read throws here, inside the step, and RunStep passes the
      // exception on. The outputs below are therefore written just for a complete message.
      if (!Detail::ReadDataFileBytes(*bytes, what, *data, clean, held)) throw LevelLoadError(what + ": not a valid DataFile message");
      if (noUnknownFields) *noUnknownFields = clean;
      if (counts) *counts = held;
    });
    *found = true;
    co_return;
  }
}

Routine SharedDataLoader::LoadDataOnly(std::string moduleKey, ModuleLocations locations, std::function<void(DataFile)> callback) {
  co_await LoadModuleDataFile(std::move(moduleKey), std::move(locations),
                              [&callback](DataFile data, bool /*noUnknownFields*/) { callback(std::move(data)); });
}

Routine SharedDataLoader::LoadModuleDataFile(std::string moduleKey, ModuleLocations locations,
                                             std::function<void(DataFile, bool)> callback) {
  DataFile data;
  bool noUnknownFields = false;
  // Bytes given for this module key replace the module wholly: neither its baked file nor its JSON
  // files are looked at. They are held to the same limits on definitions and messages as a baked
  // file.
  if (m_options.ModifiedDataModules) {
    if (auto modified = m_options.ModifiedDataModules->find(moduleKey); modified != m_options.ModifiedDataModules->end()) {
      const std::string what = "The data file given for module " + moduleKey;
      DataFileCounts held;
      if (!Detail::ReadDataFileBytes(modified->second, what, data, noUnknownFields, held)) {
        throw LevelLoadError(what + " is not a valid DataFile message");
      }
      CountLevelData(what, held);
      callback(std::move(data), noUnknownFields);
      co_return;
    }
  }
  bool baked = false;
  DataFileCounts counts;
  // The pointers lead to locals of this routine, which stay alive because it waits for the call to
  // end.
  co_await LoadBakedDataFile(moduleKey, locations, &data, &baked, &noUnknownFields, &counts);
  if (baked) {
    CountLevelData("Failed to load file " + std::string(DataModuleBytesFile) + " from data module " + moduleKey, counts);
    callback(std::move(data), noUnknownFields);
    co_return;
  }
  // The JSON reader makes no unknown fields; a section a normalizer changed may hold any.
  noUnknownFields = true;
  for (const std::string& file : DataModuleFiles()) {
    VivideUtil::LogTiming("Loading data file {0} from module {1}", file, moduleKey);
    bool loaded = false;
    // The first location that yields a usable section wins, separately for each file, so the
    // sections of one module may come from different locations.
    for (const ModuleLocation& location : locations) {
      std::optional<DataFile> section;
      bool asRead = false;
      DataFileCounts held;
      co_await LoadDataSection(
          location, file,
          [&section, &asRead](DataFile parsed, bool read) {
            section = std::move(parsed);
            asRead = read;
          },
          &held);
      // Absent and rejected sections look the same here, and both lead to the next location. Their
      // counts are not added to the level.
      if (!section) continue;
      CountLevelData("Failed to load file " + location.GetFileLocation(file), held);
      // A single section that was hooked or normalized makes this false for the whole module, and
      // later sections cannot set it back.
      noUnknownFields = noUnknownFields && asRead;
      co_await Detail::RunStep(m_options.BackgroundMode, [&] {
        // The JSON reader leaves a section in the form Merge gives its results (map keys unique,
        // entries complete, no unknown fields), so merged into nothing it would come out as it
        // is: it is taken whole instead of copied.
        if (asRead && HoldsNothing(data)) {
          data.Swap(&*section);
        } else {
          Proto::Merge(data, *section);
        }
      });
      loaded = true;
      break;
    }
    VivideUtil::LogTiming("Finished data file{0}", file);
    // A missing section that is not optional is logged, and the load goes on with the next file.
    if (!loaded && !IsOptionalDataModuleFile(file)) {
      Platform::Log::Error("Failed to load file " + file + " from data module " + moduleKey);
    }
  }
  // Reached even when no section was found at all. The callback then gets an empty DataFile with
  // noUnknownFields still true.
  callback(std::move(data), noUnknownFields);
}

}  // namespace VORN::Engine::QVBridge
