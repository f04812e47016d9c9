/*
 * Collects Lua sources in an in-memory table, builds an environment whose module loader reads that
 * table, and then drives the scripts frame by frame. Sources are laid down in a fixed order in
 * which a later one replaces an earlier one under the same key: engine libraries, shipped assets,
 * patch files, then development overrides. The table must be filled before InitLuaEnv, and the
 * environment must exist before the entry calls can reach the scripts; without a main script it
 * stays null and those calls end early. The static key pair used by Encode and MaybeDecode is also
 * managed here, apart from any service instance.
 */
#include "Shell/Services/QuarneManager.h"
#include "Shell/Services/SortableUtc.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fmt/format.h>
#include <lua.hpp>
#include <openssl/evp.h>

#include "Engine/Scripting/Lua/BundledLuaFiles.h"
#include "Shell/Lua/BindServices.h"
#include "Shell/Components/ComponentBinding.h"
#include "Shell/Lua/LuaBinding.h"
#include "Shell/Lua/SceneBinding.h"
#include "Shell/Ui/ZendoBinding.h"
#include "platform/codec/Streams.h"
#include "Shell/Services/GameKernel.h"
#include "math/Utilities/VivideUtil.h"
#include "platform/analytics/EventLogger.h"
#include "platform/assets/Asset.h"
#include "platform/deployment/Deployment.h"
#include "platform/device/Device.h"
#include "platform/http/Url.h"
#include "platform/http/WebClient.h"
#include "platform/prefs/PersistentData.h"

namespace VORN::BrackMoor {

namespace {

// DevelopmentEncodeParameters dereferences the decoded results directly, so this constant and the
// next must stay valid base64.
constexpr const char* DevelopmentKey = "Gp7DkW1nXz5SbF9tMc3LhR8vJy2QeU6oNa4TwK0iPsE=";
constexpr const char* DevelopmentIv = "Wq4NcZ8hTs2LvB6yRk0FpA==";
constexpr const char* AnimationDataBasePath = "Assets/Bundles/Lua/Animation/AnimationDataBase.lua.txt";
constexpr const char* AnimationDirectorPath = "Assets/Bundles/Lua/Animation/AnimationDirector.lua.txt";

std::optional<std::string> Base64(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  // Four characters carry three bytes, and EVP_DecodeBlock writes padding positions too, so the
  // buffer takes the unreduced size: 44 characters need 33 bytes.
  std::string out(text.size() / 4 * 3, '\0');
  const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                     reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (length < 0) return std::nullopt;
  std::size_t size = static_cast<std::size_t>(length);
  // The reported length includes a zero byte for each padding character. A 44-character text with
  // one '=' reports 33 and is cut to 32.
  for (std::size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) --size;
  out.resize(size);
  return out;
}

std::string Trim(std::string text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(first, last - first + 1);
}

// https anywhere, plain http only to a loopback address (decided on the parsed address).
bool AllowedLuaUrl(std::string_view url) { return Platform::Http::IsHttpsOrLoopback(url); }

// A table key as a path below the data folder: relative, no "." or ".." parts.
std::optional<std::filesystem::path> BelowDataFolder(std::string_view id) {
  const std::filesystem::path relative(id);
  if (id.empty() || relative.is_absolute() || relative.has_root_name()) return std::nullopt;
  // Path iteration yields an empty last part for a trailing slash, so "A/" is turned down as well
  // as "A/../B". Without the loop a key could name a file outside the data folder.
  for (const auto& part : relative) {
    if (part == "." || part == ".." || part.empty()) return std::nullopt;
  }
  return Platform::PersistentData::Folder() / relative;
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
  std::error_code error;
  // The overload with an error code reports a failed lookup as "not a file" where the other would
  // throw.
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream text;
  // An empty file inserts nothing and so gives an empty string, which callers can tell from the
  // none of a missing file.
  text << file.rdbuf();
  return text.str();
}

std::vector<std::pair<std::string, QuarneManager::Binder>>& Binders() {
  // Built on first use, so a binder registered during another unit's static initialisation finds a
  // live list. It belongs to the process, not to one service instance.
  static std::vector<std::pair<std::string, QuarneManager::Binder>> binders;
  return binders;
}

// Disposes an HTTP request still in flight when the routine holding it goes.
struct RequestGuard {
  std::shared_ptr<Platform::Http::WebRequest> request;
  ~RequestGuard() {
    if (request && !request->IsDone()) request->Dispose();
  }
};

}  // namespace

QuarneManager::QuarneManager() {
  // The UI binding's table ZENDO (Shell/Ui/ZendoBinding.h).
  ZENDO::RegisterZendoBinder();
}
QuarneManager::~QuarneManager() = default;

// ---- Initialisation

Platform::Routine QuarneManager::Initialize(ProgressCallback progressCallback) {
  // Refers to the parameter held in this routine's frame, which stays alive across the waits
  // below, and lets the rest of the routine report without testing for an empty callback.
  const ProgressCallback report = [&progressCallback](float p) {
    if (progressCallback) progressCallback(p);
  };
  GameKernel* kernel = GameKernel::Instance();
  if (kernel != nullptr && kernel->IsWaitingPatching) {
    VivideUtil::LogTiming("Lua is waiting for patching");
    float timer = 0.0f;
    // The instance is fetched again on every pass because the kernel may go away while this
    // routine is suspended.
    while (GameKernel::Instance() != nullptr && GameKernel::Instance()->IsWaitingPatching) {
      timer += Platform::Device::DeltaTime();
      // With frames of 0.5 s, the sums 0.5, 1.0 and 1.5 wait for another frame; 2.0 is no longer
      // below the limit, so the timeout is logged once and loading goes on without waiting
      // further.
      if (timer < PatchWaitSeconds) {
        co_await Platform::NextFrame{};
        continue;
      }
      Platform::AnalyticsParameters parameters;
      parameters["type"] = std::string("DownloadPatchTimeout");
      // No suspension lies between the loop's null test and this line, so the instance can be used
      // directly.
      parameters["stringValue"] = GameKernel::Instance()->PatchVersion.value_or(std::string());
      Platform::EventLogger::LogEvent("Application Error", std::move(parameters));
      break;
    }
  }
  kernel = GameKernel::Instance();
  const std::string patchVersion = kernel != nullptr ? kernel->PatchVersion.value_or(std::string()) : std::string();
  Platform::EventLogger::SetUserPropertyString("PatchVersion", patchVersion);
  // The crash reporter's custom key "Patch Version" is set here once its service has one.
  VivideUtil::LogTiming("========> Start Load QuarneManager");
  // Loading the files fills the first half of the progress range: a reported 1.0 arrives as 0.5.
  co_await PreLoadLuaFiles([&report](float p) { report(p * 0.5f); });
  if (m_luaFileDic.find(ModulePath("Common.main")) == m_luaFileDic.end()) {
    // A build without app-level scripts (the engine's tools, tests of other services).
    Platform::Log::Info(std::string("QuarneManager: ") + std::string(NoScriptsMessage));
    report(1.0f);
    co_return;
  }
  VivideUtil::LogTiming("Start load lua env");
  InitLuaEnv();
  VivideUtil::LogTiming("Before requiring Common.main");
  LuaRequire("Common.main", "chunk");
  VivideUtil::LogTiming("After requiring Common.main");
  // Started only after Common.main has run, so the first tick meets the globals it defines. If
  // that require throws, neither the loop nor the final progress report is reached.
  StartRoutine(FrameLoop());
  report(1.0f);
}

Platform::Routine QuarneManager::PreLoadLuaFiles(ProgressCallback progressCallback) {
  VivideUtil::LogTiming("Start loading lua files");
  Platform::LocationList locations;
  std::vector<std::shared_ptr<Platform::TextAsset>> texts;
  VivideUtil::LogTiming("Load lua files using Fetchables.");
  std::vector<std::string> keys{std::string(LuaLabel)};
  co_await VivideUtil::LoadAssetAsync<Platform::TextAsset>(
      std::move(keys),
      [&locations, &texts](const Platform::LocationList& found,
                           const std::vector<std::shared_ptr<Platform::TextAsset>>& results) {
        locations = found;
        texts = results;
      });
  VivideUtil::LogTiming("Lua files count: {0}", locations.size());
  // The engine's own shared libraries (json) lie below everything the app ships.
  for (const auto& entry : Scenes::LevelPlayer::BundledLuaFiles()) m_luaFileDic[entry.first] = entry.second;
  // Locations and texts are paired by index, so the loop stops at the shorter list; a null text
  // leaves any engine library under the same key in place.
  for (std::size_t i = 0; i < locations.size() && i < texts.size(); ++i) {
    if (texts[i]) m_luaFileDic[locations[i].InternalId] = texts[i]->Text;
  }
  const bool developmentBuild = Platform::Device::Facts().IsDevelopmentBuild;
  const bool debugLog = VivideUtil::Logging::EnableDebugLog();
  const GameKernel* kernel = GameKernel::Instance();
  for (const Platform::ResourceLocation& location : locations) {
    const std::string& id = location.InternalId;
    if (kernel != nullptr) {
      // Only the ids of shipped assets are looked up, so a patch file under another key is not
      // added to the table here.
      if (const auto patched = kernel->PatchFiles.find(id); patched != kernel->PatchFiles.end()) {
        m_luaFileDic[id] = std::string(patched->second.begin(), patched->second.end());
        Platform::Log::Info("Lua file " + id + " overridden from patch");
      }
    }
    // Local files replace scripts only in a development build: the debug flag alone can be
    // switched on in any build.
    if (developmentBuild && debugLog) {
      if (const auto path = BelowDataFolder(id)) {
        if (auto bytes = ReadWholeFile(*path)) {
          m_luaFileDic[id] = std::move(*bytes);
          Platform::Log::Info("Lua file overridden: " + id);
        }
      }
    }
  }
  if (developmentBuild && !VivideUtil::IsInEditorPlayMode() && debugLog) {
    if (const auto urlFile = Platform::PersistentData::FilePath(LuaUrlFile)) {
      // Runs last so that downloaded files win over every other source. Trimming removes the line
      // break a text file often ends with, which would otherwise become part of the address.
      if (auto text = ReadWholeFile(*urlFile)) co_await LoadRemoteFiles(Trim(std::move(*text)));
    }
  }
  if (progressCallback) progressCallback(1.0f);
  VivideUtil::LogTiming("Finished loading lua files");
}

Platform::Routine QuarneManager::LoadRemoteFiles(std::string baseUrl) {
  if (!AllowedLuaUrl(baseUrl)) {
    Platform::Log::Warning("lua.url must name an https address or the loopback host; remote Lua files are not loaded");
    co_return;
  }
  if (!WebClient) WebClient = std::make_shared<Platform::Http::WebClient>();
  std::vector<std::string> keys;
  // The keys are copied first because the loop below suspends, and MutableLuaFiles lets other code
  // change the map in the meantime.
  for (const auto& entry : m_luaFileDic) keys.push_back(entry.first);
  for (const std::string& key : keys) {
    const std::string url = GameKernel::CombineUrl(baseUrl, key);
    Platform::Log::Info("Loading lua file " + key + " from " + url);
    // A new guard for each key: leaving the loop body, or destroying the suspended routine,
    // disposes a request that has not finished.
    RequestGuard guard{WebClient->Get(url)};
    co_await *guard.request;
    const Platform::Http::WebResponse response = guard.request->Response();
    // A failed download keeps the contents that the earlier sources gave this key.
    if (response.state != Platform::Http::WebRequestState::Succeeded) continue;
    m_luaFileDic[key] = response.body;
    Platform::Log::Info("Loaded lua file " + key + " from " + url);
  }
}

void QuarneManager::InitLuaEnv() {
  VivideUtil::LogTiming("Before new LuaEnv");
  m_luaEnv = std::make_unique<Lua::LuaEnv>();
  m_luaEnv->SetGcParameters(200, 1000);
  VivideUtil::LogTiming("After new LuaEnv");
  Lua::BindShell(*m_luaEnv);
  Lua::RegisterServiceBinders();  // the kernel services' tables (Shell/Lua/Bind*.cpp)
  m_sceneBinding = std::make_unique<Lua::SceneBinding>(*m_luaEnv, World());
  Lua::BindComponents(m_luaEnv->State());  // the script-driven scene components
  // Runs after the service binders have been registered and before the first require, so module
  // code can use these globals while it loads.
  for (const auto& [name, binder] : Binders()) binder(m_luaEnv->State());
  VivideUtil::LogTiming("After add built-in");
  // The loader captures this service, which owns the environment and releases it in OnDestroy.
  m_luaEnv->AddLoader([this](std::string& name) { return CustomLoader(name); });
  VivideUtil::LogTiming("After add loader");
  // Shares the address of the table, not a copy, so later changes such as an animation reload are
  // visible there as well. OnDestroy has to withdraw it.
  Scenes::LevelPlayer::BundledLuaEngineHost::AppLuaFiles = &m_luaFileDic;
  const auto results = m_luaEnv->Require("Framework.ZENDO.zendo", "chunk");
  LuaUiBinder = results.empty() ? Lua::LuaRef() : results[0].Field("bind");
}

std::vector<Lua::LuaRef> QuarneManager::LuaRequire(std::string_view scriptName, std::string_view chunkName) {
  // Reached when a caller comes before InitLuaEnv, or when no main script was found and the
  // environment was never made.
  if (!m_luaEnv) throw Lua::LuaError("the Lua environment does not exist yet");
  return m_luaEnv->Require(scriptName, chunkName);
}

std::string QuarneManager::ModulePath(std::string_view moduleName) {
  std::string path;
  path.reserve(LuaAssetPrefix.size() + moduleName.size() + LuaAssetSuffix.size() + 1);  // +1: the chunk name's '@'
  path += LuaAssetPrefix;
  // Every dot becomes a folder separator: "Framework.ZENDO.zendo" turns into
  // "Assets/Bundles/Lua/Framework/ZENDO/zendo.lua.txt". A file name with a dot of its own
  // therefore cannot be reached by module name.
  for (const char c : moduleName) path += c == '.' ? '/' : c;
  path += LuaAssetSuffix;
  return path;
}

std::optional<std::string_view> QuarneManager::CustomLoader(std::string& filepath) const {
  filepath = ModulePath(filepath);
  const auto found = m_luaFileDic.find(filepath);
  if (found == m_luaFileDic.end()) {
    Platform::Log::Warning(filepath + " can not be found");
    return std::nullopt;
  }
  // The view points into the map's own string. Inserting other keys leaves it valid, but assigning
  // to or erasing this entry does not.
  return found->second;
}

// ---- Entry calls

Platform::Routine QuarneManager::RunEntry(const char* entryName, const char* field, Lua::ArgumentPusher arguments) {
  // Shared body of InitLua and LaunchLuaEntry. The names arrive as plain pointers that are read
  // after this routine may have been suspended, so callers must pass strings that outlive it, such
  // as literals.
  if (!m_luaEnv) {
    Platform::Log::Info(std::string("QuarneManager.") + entryName + ": " + std::string(NoScriptsMessage));
    co_return;
  }
  const auto results = m_luaEnv->DoString("return GameMain", "chunk");
  if (results.empty() || results[0].Type() != LUA_TTABLE) throw Lua::LuaError("GameMain is not a table");
  const Lua::LuaRef entry = results[0].Field(field);
  if (!entry.IsFunction()) throw Lua::LuaError(std::string("GameMain.") + field + " is not a function");
  const auto returned = entry.Call(arguments);
  const Lua::RoutineHandle handle = returned.empty() ? nullptr : returned[0].AsRoutine();
  // An entry that returns nothing, or something other than a routine, counts as finished once the
  // call returns.
  if (!handle) co_return;
  const Lua::RoutineWait wait{handle};  // a named local: the awaiter keeps a reference to it
  co_await wait;
  // An error inside the script's routine is only stored in its handle; throwing it here passes it
  // on to whoever awaits the entry call.
  if (!handle->error.empty()) throw Lua::LuaError(handle->error);
}

Platform::Routine QuarneManager::InitLua(ProgressCallback progressCallback) {
  return RunEntry("InitLua", "Init", [callback = std::move(progressCallback)](lua_State* L) {
    // The callback is copied into the Lua function because a script may keep that function after
    // this argument pusher is gone.
    Lua::LuaEnv::PushFunction(L, [callback](lua_State* S) {
      const double progress = Lua::ArgNumber(S, 1, "progress");
      if (callback) callback(static_cast<float>(progress));
      return 0;
    });
    // The number of values pushed, which become the arguments of GameMain.Init.
    return 1;
  });
}

Platform::Routine QuarneManager::LaunchLuaEntry(std::function<void()> startLoadingPage,
                                                std::function<void()> afterLoadingPage) {
  return RunEntry("LaunchLuaEntry", "Start", [start = std::move(startLoadingPage), after = std::move(afterLoadingPage)](lua_State* L) {
    // The order fixes the script's parameters: first the function that starts the loading page,
    // then the one for after it. An empty callback is still pushed as a function that does
    // nothing, so scripts need no nil check.
    for (const auto* callback : {&start, &after}) {
      Lua::LuaEnv::PushFunction(L, [callback = *callback](lua_State*) {
        if (callback) callback();
        return 0;
      });
    }
    return 2;
  });
}

// ---- Per frame and platform events

Platform::Routine QuarneManager::FrameLoop() {
  for (;;) {
    co_await Platform::NextFrame{};
    if (m_sceneBinding) m_sceneBinding->Poll();
    if (m_luaEnv) m_luaEnv->Tick();
    // The flag is cleared before the call, so a press that arrives during the callback is kept for
    // the next frame. Several presses within one frame count as one, and a press with no callback
    // set is dropped.
    if (m_backPressed) {
      m_backPressed = false;
      if (m_backCallback.IsFunction()) m_backCallback.CallLogged("back button callback");
    }
  }
}

void QuarneManager::OnApplicationFocus(bool hasFocus) {
  if (!m_focusChangeCallback.IsFunction()) return;
  m_focusChangeCallback.CallLogged("focus change callback", [hasFocus](lua_State* L) {
    lua_pushboolean(L, hasFocus ? 1 : 0);
    return 1;
  });
}

void QuarneManager::FullGc() {
  if (m_luaEnv) m_luaEnv->FullGc();
}

// Returns without waiting for the reload to end; the loading goes on in the started routine.
void QuarneManager::ReloadLuaAnimation() { StartRoutine(ReloadAnimationRoutine()); }

Platform::Routine QuarneManager::ReloadAnimationRoutine() {
  for (const char* path : {AnimationDataBasePath, AnimationDirectorPath}) {
    std::shared_ptr<Platform::TextAsset> text;
    co_await VivideUtil::LoadAsset<Platform::TextAsset>(path, [&text](std::shared_ptr<Platform::TextAsset> asset) {
      text = std::move(asset);
    });
    // A file that cannot be loaded keeps its earlier contents.
    if (text) m_luaFileDic[path] = text->Text;
    else Platform::Log::Warning(std::string("Animation reload: ") + path + " can not be loaded");
  }
  // Called after both files have been handled, so the scripts see the two new versions together.
  // It also runs when a file failed to load, and then works with that file's earlier contents.
  if (m_luaEnv) m_luaEnv->DoString("GameMain.ReloadAnimation()", "chunk");
}

void QuarneManager::OnDestroy() {
  // Withdraws the table only if it is still this service's, so a table published by another
  // instance stays in place.
  if (Scenes::LevelPlayer::BundledLuaEngineHost::AppLuaFiles == &m_luaFileDic) {
    Scenes::LevelPlayer::BundledLuaEngineHost::AppLuaFiles = nullptr;
  }
  // The three references hold values of the Lua state, so they are emptied while the environment
  // still exists.
  m_focusChangeCallback = {};
  m_backCallback = {};
  LuaUiBinder = {};
  m_luaEnv.reset();
  m_sceneBinding.reset();
  TamsoSingleton::OnDestroy();
}

void QuarneManager::RegisterBinder(std::string name, Binder binder) {
  for (auto& entry : Binders()) {
    // A known name is replaced in place and keeps its position in the binding order; a new one
    // goes to the end. Environments that already exist are not changed, since only InitLuaEnv
    // walks the list.
    if (entry.first == name) {
      entry.second = std::move(binder);
      return;
    }
  }
  Binders().emplace_back(std::move(name), std::move(binder));
}

// ---- File encryption

std::array<std::string, 2> QuarneManager::DevelopmentEncodeParameters() {
  return {*Base64(DevelopmentKey), *Base64(DevelopmentIv)};
}

std::array<std::string, 2>& QuarneManager::EncodeParameters() {
  // Evaluated once, on the first call. Later calls return the same object, and ApplyDeployment and
  // ResetStatics write through that reference.
  static std::array<std::string, 2> parameters = Platform::Device::Facts().IsDevelopmentBuild
                                                     ? DevelopmentEncodeParameters()
                                                     : std::array<std::string, 2>{};
  return parameters;
}

void QuarneManager::ApplyDeployment(const Platform::DeploymentSettings& settings, bool developmentBuild) {
  if (!settings.FileKey) {
    EncodeParameters() = developmentBuild ? DevelopmentEncodeParameters() : std::array<std::string, 2>{};
    return;
  }
  const std::string& text = *settings.FileKey;
  // A colon is not a base64 character, so the first one must be the separator; a second one lands
  // in the IV part and makes its decoding fail.
  const auto colon = text.find(':');
  const auto key = colon == std::string::npos ? std::nullopt : Base64(std::string_view(text).substr(0, colon));
  const auto iv = colon == std::string::npos ? std::nullopt : Base64(std::string_view(text).substr(colon + 1));
  // The sizes are those of the decoded bytes: 32 bytes are 44 base64 characters and 16 bytes are
  // 24.
  if (!key || !iv || key->size() != 32 || iv->size() != 16) {
    throw Platform::DeploymentError("\"file_key\" must be a base64 32-byte key, ':' and a base64 16-byte IV");
  }
  // Assigned only after both parts have passed, so a rejected setting leaves the previous pair
  // untouched.
  EncodeParameters() = {*key, *iv};
}

std::string QuarneManager::Encode(std::string_view data) {
  const auto& [key, iv] = EncodeParameters();
  // The last argument must agree with the one in MaybeDecode, or stored data would not survive the
  // round trip.
  return Platform::Codec::AesEncrypt(Platform::Codec::AesCipher{key, iv}, data, true);
}

std::string QuarneManager::MaybeDecode(std::string_view data) {
  try {
    const auto& [key, iv] = EncodeParameters();
    return Platform::Codec::AesDecrypt(Platform::Codec::AesCipher{key, iv}, data, true);
  } catch (const std::exception& failure) {
    Platform::Log::Warning(failure.what());
    // Lets data that was stored without encoding still be read. A wrong key ends here too, so the
    // result alone does not tell a caller whether decoding took place.
    return std::string(data);
  }
}

// Also drops a key pair taken from the deployment, so ApplyDeployment has to run again afterwards
// if that pair is needed. Registered binders are kept.
void QuarneManager::ResetStatics() noexcept {
  ArcadeMode = false;
  ArcadeProjectToken.reset();
  ArcadeProject.reset();
  LogLuaFilesInEditor = false;
  EncodeParameters() =
      Platform::Device::Facts().IsDevelopmentBuild ? DevelopmentEncodeParameters() : std::array<std::string, 2>{};
}

// ---- Time text

std::string QuarneManager::SortableUtc(std::chrono::system_clock::time_point time) { return SortableUtcText(time); }

// Goes through UtcNow, so a clock set with SetClockForTests shows in the text.
std::string QuarneManager::DateTimeUtcNowString() { return SortableUtc(UtcNow()); }

}  // namespace VORN::BrackMoor
