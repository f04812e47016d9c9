// Trigger scripts, UI XML, additional Lua scripts and custom images and sounds of a module.
#include <chrono>
#include <cstdint>
#include <utility>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "Engine/Data/Loading/LoaderSteps.h"
#include "Engine/Data/Loading/SharedDataLoader.h"
#include "math/Utilities/VivideUtil.h"
#include "platform/assets/Asset.h"
#include "platform/log/Log.h"
#include "platform/threads/Task.h"

namespace VORN::Engine::QVBridge {

namespace {

// Finds a module's trigger script, UI XML, Lua scripts and custom media, and passes each result to
// a callback. Text and asset lists are awaited per location, in the order of the list the caller
// resolved, while image and sound files go through RunDecodeRequest, which reads and decodes them
// on the thread pool while the routine waits frame by frame. A decode that fails is logged and its
// callback is not called, so callers start from an empty pointer and test it afterwards. The media
// of a level's disk folder are decoded against m_mediaBudget, which LoadCustomAssets hands down by
// address.
const std::vector<std::string> ScriptPatterns = {"*.lua.txt"};
const std::vector<std::string> ImagePatterns = {"*.png", "*.jpg"};
const std::vector<std::string> SoundPatterns = {"*.wav", "*.ogg", "*.mp3"};

// Cuts at the last slash of either kind, so "Assets/Images\icon.png" gives "icon.png". The result
// is a view into the argument and is valid only as long as that string lives unchanged.
std::string_view FileNameOf(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Decodes a file on the thread pool, one request at a time; the routine waits for it. A
// failure is logged at info level (a refusal for a bound, or for a link, as an error) and leaves
// `result` empty.
template <class T>
Routine RunDecodeRequest(std::function<std::shared_ptr<T>()> decode, std::shared_ptr<T>* result) {
  // The work must own what it uses, since it runs on another thread: the callers capture paths by
  // value. The budget is the exception, captured as a raw pointer, so it must outlive the task.
  Platform::Task<std::shared_ptr<T>> task = Platform::Task<std::shared_ptr<T>>::Run(std::move(decode));
  while (!task.IsCompleted()) co_await Platform::NextFrame{};
  if (task.IsFaulted()) {
    // Rethrowing the stored exception lets the catch clauses choose the log level by type. A bound
    // or load refusal is an error; whatever else was thrown, such as a MediaDecodeError for a
    // missing file, is information only.
    try {
      std::rethrow_exception(task.Exception());
    } catch (const MediaBoundError& e) {
      Platform::Log::Error(e.what());
    } catch (const LevelLoadError& e) {
      Platform::Log::Error(e.what());
    } catch (...) {
      Platform::Log::Info(Platform::Log::Describe(task.Exception()));
    }
    co_return;
  }
  if (task.IsCanceled()) co_return;
  *result = task.Result();
}

// The file `relative` below `root`, of at most `limit` bytes.
std::string ReadMediaFile(const std::string& root, const std::string& relative, std::size_t limit) {
  std::string bytes;
  // A missing file becomes a MediaDecodeError, so RunDecodeRequest logs it at info level instead
  // of ending the load.
  if (!Detail::ReadDiskFile(root, relative, bytes, limit)) {
    throw MediaDecodeError("Cannot read " + root + "/" + relative + ": no such file");
  }
  return bytes;
}

// Runs `decode` of the file `path`, its refusal naming the file.
template <class Decode>
auto NamingTheFile(const std::string& path, Decode&& decode) {
  try {
    return decode();
  } catch (const MediaBoundError& e) {
    // Throws the same type again with the path in front. RunDecodeRequest picks the log level by
    // type, so turning this into the other error would log a refusal as mere information.
    throw MediaBoundError(path + ": " + e.what());
  } catch (const MediaDecodeError& e) {
    throw MediaDecodeError(path + ": " + e.what());
  }
}

// A path that GetFiles listed below `root` + "/" + folder, as the name below `root`.
std::string BelowRoot(const std::string& root, const std::string& listed) { return listed.substr(root.size() + 1); }

// The folder and the file name of a path given whole.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  // A bare "icon.png" is read from the current folder, ".". For "/icon.png" the slash is at 0 and
  // the folder must stay "/", because the part before the slash would be empty; "/a/icon.png"
  // gives "/a" and "icon.png".
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace

// Only the last extension goes: "Assets/Images/icon.v2.png" becomes "icon.v2". The folder is cut
// first, so a dot in a folder name is not taken for an extension. Files that differ only in folder
// or extension share one name.
std::string SharedDataLoader::AssetName(std::string_view fileOrPath) {
  std::string_view name = FileNameOf(fileOrPath);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) name = name.substr(0, dot);
  return std::string(name);
}

// Works in two steps: "Assets/Scripts/boss.lua.txt" becomes "boss.lua" in AssetName, then "boss"
// here. A name without the inner ".lua" is kept as AssetName returns it.
std::string SharedDataLoader::ScriptName(std::string_view fileOrPath) {
  std::string name = AssetName(fileOrPath);
  if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".lua") == 0) name.resize(name.size() - 4);
  return name;
}

Routine SharedDataLoader::LoadTriggerData(std::string moduleKey, ModuleLocations locations, std::function<void(std::string)> callback) {
  // Data given in the options replaces the module's own and is used even when it is an empty
  // string; no location is then read.
  if (m_options.ModifiedTriggerData) {
    if (auto modified = m_options.ModifiedTriggerData->find(moduleKey); modified != m_options.ModifiedTriggerData->end()) {
      callback(modified->second);
      co_return;
    }
  }
  const std::string file = "Trigger.lua.txt";
  VivideUtil::LogTiming("Loading data file {0} from module {1}", file, moduleKey);
  // The first location that delivers text wins, even if the text is empty: the optional tells an
  // empty script from one that was not loaded. If none delivers, the callback still runs, with an
  // empty string.
  for (const ModuleLocation& location : locations) {
    std::optional<std::string> text;
    co_await LoadTextData(location, file, [&text](std::string loaded) { text = std::move(loaded); });
    if (text) {
      callback(std::move(*text));
      co_return;
    }
  }
  Platform::Log::Error("Failed to load file " + file + " from data module " + moduleKey);
  callback("");
}

// Unlike a trigger script, an empty UI.xml does not end the search. With "" at the first location
// and "<Panel/>" at the second, the second is returned. When no location has any text, the
// callback gets an empty string and nothing is logged here.
Routine SharedDataLoader::LoadUiXml(std::string moduleKey, ModuleLocations locations, std::function<void(std::string)> callback) {
  if (m_options.ModifiedUiXmlData) {
    if (auto modified = m_options.ModifiedUiXmlData->find(moduleKey); modified != m_options.ModifiedUiXmlData->end()) {
      callback(modified->second);
      co_return;
    }
  }
  std::string last;
  for (const ModuleLocation& location : locations) {
    std::optional<std::string> text;
    co_await LoadTextData(location, "UI.xml", [&text](std::string loaded) { text = std::move(loaded); }, MaxUiXmlBytes);
    if (!text) continue;
    last = std::move(*text);
    if (!last.empty()) break;
  }
  callback(std::move(last));
}

// Loads the assets named by a JSON object's values and calls `store` once for each asset that
// arrived. Member names serve only for the log; the id passed to `store` is the InternalId of the
// asset's location. A missing, malformed or empty list leaves `store` uncalled, so the caller's
// map stays as it was.
template <class T>
Routine SharedDataLoader::LoadAssetList(ModuleLocation location, std::string assetList,
                                        std::function<void(std::string, std::shared_ptr<T>)> store) {
  std::optional<JsonValue> list;
  co_await LoadJsonData(location, assetList, [&list](JsonValue value) { list = std::move(value); });
  if (!list) co_return;
  if (!list->is_object()) {
    Platform::Log::Error("Asset list " + location.GetFileLocation(assetList) + " is ignored because it is not a JSON object.");
    co_return;
  }
  if (list->empty()) co_return;
  std::vector<std::string> keys;
  for (const auto& [name, value] : list->items()) {
    if (!value.is_string()) {
      Platform::Log::Error("Asset list " + location.GetFileLocation(assetList) + ": member " + name +
                           " is skipped because its value is not a string.");
      // One bad member costs only itself; the rest of the list is still loaded.
      continue;
    }
    keys.push_back(value.template get<std::string>());
  }
  if (keys.empty()) co_return;
  co_await VivideUtil::LoadAssetAsync<T>(
      std::move(keys), [&store](const Platform::LocationList& locations, const std::vector<std::shared_ptr<T>>& results) {
        // Locations and results are matched by index, so the loop stops at the shorter of the two.
        // An asset that failed to load is a null entry and is passed over.
        for (std::size_t i = 0; i < locations.size() && i < results.size(); ++i) {
          if (results[i]) store(locations[i].InternalId, results[i]);
        }
      });
}

// Disk folders are merged in order, a later one replacing scripts of the same name. The first
// location that is not a disk path is read through its asset list and ends the search.
Routine SharedDataLoader::LoadAdditionalLuaData(ModuleLocations locations, std::function<void(ScriptMap)> callback) {
  const auto start = std::chrono::steady_clock::now();
  ScriptMap scripts;
  for (const ModuleLocation& location : locations) {
    if (location.Type == ModuleLocationType::DiskPath) {
      for (const std::string& path : SharedDataExtensions::GetFiles(location.GetFileLocation("Assets/Scripts"), ScriptPatterns)) {
        std::string bytes;
        if (!Detail::ReadDiskFile(location.Path, BelowRoot(location.Path, path), bytes)) continue;  // gone since the listing
        scripts[ScriptName(path)] = DecodeUtf8(std::move(bytes));
      }
      continue;
    }
    co_await LoadAssetList<Platform::TextAsset>(location, "Assets/Scripts/AssetList.json",
                                                [&scripts](std::string id, std::shared_ptr<Platform::TextAsset> asset) {
                                                  scripts[ScriptName(id)] = DecodeUtf8(asset->Text);
                                                });
    break;
  }
  callback(std::move(scripts));
  m_customAssetsLoadingTime += std::chrono::duration_cast<Seconds>(std::chrono::steady_clock::now() - start);
}

// Takes media from the first disk location and then from the first fetchable one. Images and
// sounds share one map keyed by AssetName, so the last one stored under a name wins: "horn.wav"
// replaces "horn.png", and a fetched asset replaces one from disk.
Routine SharedDataLoader::LoadCustomAssets(ModuleLocations locations, std::function<void(CustomAssetMap)> callback) {
  const auto start = std::chrono::steady_clock::now();
  RegisterMediaAssetTypes();
  CustomAssetMap assets;
  for (const ModuleLocation& location : locations) {
    if (location.Type != ModuleLocationType::DiskPath) continue;
    for (const std::string& path : SharedDataExtensions::GetFiles(location.GetFileLocation("Assets/Images"), ImagePatterns)) {
      std::shared_ptr<Sprite> sprite;
      // Each decode is awaited before the next begins, so from this routine only one task at a
      // time works with m_mediaBudget.
      co_await GetLevelImage(location.Path, BelowRoot(location.Path, path), &m_mediaBudget,
                             [&sprite](std::shared_ptr<Sprite> loaded) { sprite = std::move(loaded); });
      // The pointer is still null when the decode was refused or failed; such a file gets no
      // entry, and the loop goes on.
      if (sprite) assets[AssetName(path)] = sprite;
    }
    // Sounds in the older "Assets/Audios" folder are moved only on Windows desktop builds and
    // in the editor, which this program never is.
    for (const std::string& path : SharedDataExtensions::GetFiles(location.GetFileLocation("Assets/Sounds"), SoundPatterns)) {
      std::shared_ptr<AudioClip> clip;
      co_await GetLevelAudioClip(location.Path, BelowRoot(location.Path, path), &m_mediaBudget,
                                 [&clip](std::shared_ptr<AudioClip> loaded) { clip = std::move(loaded); });
      if (clip) assets[AssetName(path)] = clip;
    }
    break;
  }
  for (const ModuleLocation& location : locations) {
    if (location.Type != ModuleLocationType::Fetchable) continue;
    co_await LoadAssetList<Sprite>(location, "Assets/Images/AssetList.json",
                                   [&assets](std::string id, std::shared_ptr<Sprite> sprite) { assets[AssetName(id)] = sprite; });
    co_await LoadAssetList<AudioClip>(location, "Assets/Sounds/AssetList.json",
                                      [&assets](std::string id, std::shared_ptr<AudioClip> clip) { assets[AssetName(id)] = clip; });
    break;
  }
  // The callback runs even when nothing was found, with an empty map, so the caller can tell "no
  // assets" from "never loaded".
  callback(std::move(assets));
  m_customAssetsLoadingTime += std::chrono::duration_cast<Seconds>(std::chrono::steady_clock::now() - start);
}

// For a path given whole, outside any level budget: the file's size is limited by
// MaxLevelFileBytes alone before decoding. The callback is called only on success.
Routine SharedDataLoader::GetImage(std::string path, std::function<void(std::shared_ptr<Sprite>)> callback) {
  // Named variables, not a structured binding: the lambda below captures them.
  const std::pair<std::string, std::string> split = SplitPath(path);
  const std::string& folder = split.first;
  const std::string& name = split.second;
  std::shared_ptr<Texture2D> texture;
  // Built outside the co_await expression: g++ 12 destroys such temporaries twice there.
  std::function<std::shared_ptr<Texture2D>()> decode = [folder, name] {
    return DecodeImage(ReadMediaFile(folder, name, MaxLevelFileBytes));
  };
  co_await RunDecodeRequest<Texture2D>(std::move(decode), &texture);
  if (texture) callback(ConvertCustomImageToSprite(std::move(texture)));
}

// For a level's own image, with tighter limits than GetImage. `relative` is kept apart from `root`
// so that ReadDiskFile knows which folder the file has to be under. A null `budget` means no
// shared total.
Routine SharedDataLoader::GetLevelImage(std::string root, std::string relative, MediaBudget* budget,
                                        std::function<void(std::shared_ptr<Sprite>)> callback) {
  std::shared_ptr<Texture2D> texture;
  std::function<std::shared_ptr<Texture2D>()> decode = [root, relative, budget] {
    // Larger than the bound: LevelLoadError, logged as an error with the bound's size.
    const std::string bytes = ReadMediaFile(root, relative, MaxCustomImageBytes);
    // Stands in when no budget was given, so that LevelImageBounds has one to work from in both
    // cases. It lives inside the task and is dropped with it.
    MediaBudget unbounded(SIZE_MAX);
    return NamingTheFile(root + "/" + relative,
                         [&] { return DecodeImage(bytes, LevelImageBounds(budget != nullptr ? *budget : unbounded)); });
  };
  co_await RunDecodeRequest<Texture2D>(std::move(decode), &texture);
  // The sprite is made here, after the wait, and not inside the pooled task, which yields only the
  // texture.
  if (texture) callback(ConvertCustomImageToSprite(std::move(texture)));
}

Routine SharedDataLoader::GetAudioClip(std::string path, std::function<void(std::shared_ptr<AudioClip>)> callback) {
  const std::string_view name = FileNameOf(path);
  const std::size_t dot = name.rfind('.');
  std::string ext;
  if (dot != std::string_view::npos) ext = std::string(name.substr(dot));
  // `ext` is already a copy of its own. `name` is a view into `path` and must not be used once
  // `path` has been moved from.
  co_await GetAudioClip(std::move(path), std::move(ext), std::move(callback));
}

Routine SharedDataLoader::GetAudioClip(std::string filePath, std::string ext, std::function<void(std::shared_ptr<AudioClip>)> callback) {
  // The type is settled from the extension before anything is read, so an unsupported file costs
  // no disk access and no task.
  const std::optional<AudioType> type = AudioTypeFromExtension(ext);
  if (!type) {
    Platform::Log::Error("Unsupported audio file extension for '" + filePath + "'.");
    co_return;
  }
  std::shared_ptr<AudioClip> clip;
  const AudioType expected = *type;
  const std::pair<std::string, std::string> split = SplitPath(filePath);
  const std::string& folder = split.first;
  const std::string& name = split.second;
  std::function<std::shared_ptr<AudioClip>()> decode = [folder, name, expected] {
    return DecodeAudio(ReadMediaFile(folder, name, MaxLevelFileBytes), expected);
  };
  co_await RunDecodeRequest<AudioClip>(std::move(decode), &clip);
  if (clip) callback(std::move(clip));
}

// Like the general overload, but reads at most MaxCustomSoundBytes and passes `budget` on to
// DecodeAudio, null included. The extension keeps its dot: "Assets/Sounds/horn.ogg" is looked up
// as ".ogg", and a name without a dot as an empty view.
Routine SharedDataLoader::GetLevelAudioClip(std::string root, std::string relative, MediaBudget* budget,
                                            std::function<void(std::shared_ptr<AudioClip>)> callback) {
  const std::string_view name = FileNameOf(relative);
  const std::size_t dot = name.rfind('.');
  const std::optional<AudioType> type =
      AudioTypeFromExtension(dot == std::string_view::npos ? std::string_view() : name.substr(dot));
  if (!type) {
    Platform::Log::Error("Unsupported audio file extension for '" + root + "/" + relative + "'.");
    co_return;
  }
  std::shared_ptr<AudioClip> clip;
  const AudioType expected = *type;
  std::function<std::shared_ptr<AudioClip>()> decode = [root, relative, budget, expected] {
    // Larger than the bound: LevelLoadError, logged as an error with the bound's size.
    const std::string bytes = ReadMediaFile(root, relative, MaxCustomSoundBytes);
    return NamingTheFile(root + "/" + relative, [&] { return DecodeAudio(bytes, expected, budget); });
  };
  co_await RunDecodeRequest<AudioClip>(std::move(decode), &clip);
  if (clip) callback(std::move(clip));
}

}  // namespace VORN::Engine::QVBridge
