#pragma once
// QuarneManager: the kernel's service that hosts the app-level Lua scripts.
//
// Its initialisation waits briefly for the content patch, loads every app-level Lua file (the
// assets labelled "lua") into the in-memory file table, lays the patch's files, then in a
// development build local files and the files of "lua.url" over them, creates the Lua
// environment (Shell/Lua/LuaEnv.h) whose module loader reads only that table, and requires the
// scripts' "Common.main". The launch flow then calls the scripts' two entry points through
// InitLua and LaunchLuaEntry. Once per frame it steps the scripts' routines and hands the back
// key to the scripts' callback; it forwards focus changes and records low-memory warnings.
//
// The level-side scripting engine reads the same file table (BundledLuaEngineHost::AppLuaFiles
// while the service lives). Main thread only.

#include <array>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Shell/Levels/PlatformManager.h"
#include "Shell/Lua/LuaEnv.h"
#include "Shell/Services/TamsoSingleton.h"

namespace VORN::Platform {
class Asset;
struct DeploymentSettings;
namespace Http {
class WebClient;
}
}  // namespace VORN::Platform
namespace VORN::Engine::QVBridge {
class Sprite;
}
namespace VORN::Platform::Canvas {
class Canvas;
}

namespace VORN::Platform {
class SceneLight;
}

namespace VORN::BrackMoor {

namespace Lua {
class SceneBinding;
}

class QuarneManager final : public TamsoSingleton<QuarneManager> {
 public:
  static constexpr std::string_view Name = "QuarneManager";
  static constexpr std::string_view LuaAssetPrefix = "Assets/Bundles/Lua/";
  static constexpr std::string_view LuaAssetSuffix = ".lua.txt";
  static constexpr std::string_view LuaLabel = "lua";
  static constexpr std::string_view LuaUrlFile = "lua.url";
  static constexpr float PatchWaitSeconds = 2.0f;
  // Logged when the assets hold no "Common.main": the service then has no environment.
  static constexpr std::string_view NoScriptsMessage = "no app-level scripts in this build";

  QuarneManager();
  ~QuarneManager() override;

  Platform::Routine Initialize(ProgressCallback progressCallback) override;
  float LoadingWeight() const override { return 35.0f; }

  // The scripts' two entry points (their initialisation, then the start after the player's tap):
  // each runs GameMain.Init or GameMain.Start and ends when the routine it returns has ended
  // (with its error, when it failed).
  Platform::Routine InitLua(ProgressCallback progressCallback);
  Platform::Routine LaunchLuaEntry(std::function<void()> startLoadingPage, std::function<void()> afterLoadingPage);

  // ---- The environment and its file table ----
  Lua::LuaEnv* LuaEnv() const noexcept { return m_luaEnv.get(); }
  Lua::LuaRef LuaUiBinder;
  const std::map<std::string, std::string>& LuaFiles() const noexcept { return m_luaFileDic; }
  std::map<std::string, std::string>& MutableLuaFiles() noexcept { return m_luaFileDic; }
  // require(scriptName); the results (element 0 is the module's value). Raises Lua::LuaError.
  std::vector<Lua::LuaRef> LuaRequire(std::string_view scriptName, std::string_view chunkName);
  // The module loader: "A.B" is "Assets/Bundles/Lua/A/B.lua.txt"; `filepath` becomes that path.
  // The bytes of the table (a view of the entry), or none with the warning "<path> can not be found".
  std::optional<std::string_view> CustomLoader(std::string& filepath) const;
  static std::string ModulePath(std::string_view moduleName);

  bool MemoryWarningFlag = false;

  // ---- Events from the platform ----
  // The back key (Escape) went down; the callback runs at most once per frame.
  void OnBackKeyDown() noexcept { m_backPressed = true; }
  void OnApplicationFocus(bool hasFocus);
  void OnLowMemory() noexcept { MemoryWarningFlag = true; }
  void SetFocusChangeCallback(Lua::LuaRef callback) { m_focusChangeCallback = std::move(callback); }
  void SetBackButtonCallback(Lua::LuaRef callback) { m_backCallback = std::move(callback); }
  void FullGc();
  // Reloads the two animation files from the assets, then calls GameMain.ReloadAnimation().
  void ReloadLuaAnimation();

  // The client for the "lua.url" files; a default one when not set (tests set their own).
  std::shared_ptr<Platform::Http::WebClient> WebClient;

  // ---- File encryption (the content patch's stored file) ----
  // gzip, then AES-256-CBC under EncodeParameters; raises Platform::Codec::StreamError without a key.
  static std::string Encode(std::string_view data);
  // The inverse; data that does not decode comes back unchanged, with one warning.
  static std::string MaybeDecode(std::string_view data);
  static void SyncFileSystem() noexcept {}

  // ---- App-wide state ----
  static inline bool ArcadeMode = false;
  static inline std::optional<std::string> ArcadeProjectToken;
  // The published project an arcade build plays (set from its map link); none otherwise.
  static inline std::shared_ptr<PlatformManager::Project> ArcadeProject;
  // Element 0 the AES-256 key (32 bytes), element 1 the IV (16 bytes); empty when the build has
  // none (a release build without the deployment setting "file_key").
  static std::array<std::string, 2>& EncodeParameters();
  // The pair development builds and tests use.
  static std::array<std::string, 2> DevelopmentEncodeParameters();
  // Takes the file key from the deployment setting "file_key": the base64 key, ":" and the base64
  // IV. Without it a development build keeps the development pair and a release build has none.
  // Throws Platform::DeploymentError for a value of another form (the message shows no key).
  static void ApplyDeployment(const Platform::DeploymentSettings& settings, bool developmentBuild);
  static inline bool LogLuaFilesInEditor = false;

  // The current UTC time in the sortable form "2024-03-05T07:08:09" (no fraction, no zone).
  static std::string DateTimeUtcNowString();
  static std::string SortableUtc(std::chrono::system_clock::time_point time);

  static void ResetStatics() noexcept;

  // How the service's scripts reach the shell: each binder adds its globals to a new
  // environment, in registration order (Shell/Lua/LuaBinding.h registers the shell's own).
  using Binder = std::function<void(lua_State*)>;
  static void RegisterBinder(std::string name, Binder binder);


  // ---- Shell API for the app-level scripts (QuarneManagerApi.cpp) ----
  // Settings and device facts.
  static bool IsPlayMusic();
  static void SetIsPlayMusic(bool on);
  static bool IsPlaySound();
  static void SetIsPlaySound(bool on);
  static bool IsFps30();
  static void SetIsFps30(bool on);
  static bool IsUsingDynamicShadow();
  static void SetIsUsingDynamicShadow(bool on);
  static bool IsUsingSpotlight();
  static void SetIsUsingSpotlight(bool on);
  static std::int32_t ResolutionLevel();
  static void SetResolutionLevel(std::int32_t level);
  static bool AbleUseDynamicShadow();
  static std::int32_t MaximumResolutionLevel();
  static std::optional<std::string> ResVersion();
  // The engine's background-upload quality settings; setting one logs "<Name>: <old> -> <new>".
  static std::int32_t AsyncUploadTimeSlice();
  static void SetAsyncUploadTimeSlice(std::int32_t value);
  static std::int32_t AsyncUploadBufferSize();
  static void SetAsyncUploadBufferSize(std::int32_t value);
  static bool Is64BitProcess() noexcept { return sizeof(void*) == 8; }
  static bool IsIPhonePlayer();
  static bool IsAndroidPlayer();

  // Time and identity. The clock is the system's unless a test sets one.
  using UtcClock = std::function<std::chrono::system_clock::time_point()>;
  static void SetClockForTests(UtcClock clock);
  static std::chrono::system_clock::time_point UtcNow();
  static std::chrono::system_clock::time_point UnixTimeBase() noexcept { return {}; }
  // Whole seconds since 1970-01-01 00:00:00 UTC, truncated toward zero, in 32 bits.
  static std::int32_t GetUnixTime();
  // 1970-01-01 00:00:00 UTC plus `ts` seconds in the device's local time zone.
  static std::tm GetLocalTime(std::int32_t ts);
  // A random version-4 UUID, 36 characters, lower-case hex (bits from OpenSSL's generator).
  static std::string NewUuid();
  static std::string NewPassword() { return NewUuid(); }
  // The display weight of a name: per user-perceived character, its UTF-8 bytes minus 1, at
  // least 1. Bytes that are not UTF-8 count as the replacement character each.
  static std::int32_t GetNameStringLength(std::string_view text);

  // The platform game services' local user.
  static bool AccountAuthenticated();
  static std::optional<std::string> GetAccountId();
  static std::optional<std::string> GetAccountName();
  using AuthenticateCallback = std::function<void(bool succeeded, std::string reason)>;
  static constexpr float AuthenticateTimeoutSeconds = 10.0f;
  // Runnable routine: signs in, giving up after 10 s of frame time (a late answer still reaches
  // `callback`).
  static Platform::Routine AccountAuthenticate(AuthenticateCallback callback);

  // Machine translation from the detected language into the current one.
  using TextCallback = std::function<void(std::string)>;
  static constexpr float TranslateTimeoutSeconds = 10.0f;
  static Platform::Routine Translate(std::string text, TextCallback callback, TextCallback failureCallback);

  // Runnable routine: a copy of the object template at `key` under `parent` (none: the top),
  // keeping the template's world placement with `instantiateInWorldSpace`; `callback` gets the
  // copy, or none when no such template loads.
  using InstanceCallback = std::function<void(std::optional<Platform::SceneObjectId>)>;
  Platform::Routine Instantiate(std::string key, InstanceCallback callback, Platform::SceneObjectId parent = {},
                                bool instantiateInWorldSpace = false);

  // Runnable routines: the asset (or sprite) at the address `path`, or none when there is no such
  // asset or it is of another kind.
  static Platform::Routine LoadAsset(std::string path, std::function<void(std::shared_ptr<Platform::Asset>)> callback);
  static Platform::Routine LoadSprite(std::string path,
                                      std::function<void(std::shared_ptr<Engine::QVBridge::Sprite>)> callback);
  // Destroys the object that holds the instanced-animation renderer, if there is one.
  void DestroyGpuAnimationManager();

  // App control and diagnostics.
  void RestartApplication();
  static void RequestAppStoreReview() {}
  void UpdateLaunchState(std::string_view state);
  void SetLaunchProperty(std::string_view key, std::string_view value);
  void FinishLaunch();

  // ---- Shell API: clipboard, quitting, resources, canvas and the performance overlay ----
  // Puts `text` on the system clipboard through the handler the host layer (or a test) set;
  // without one the text stays in the app's own clipboard, ClipboardText.
  using ClipboardHandler = std::function<void(const std::string&)>;
  static void SetClipboardHandler(ClipboardHandler handler);
  static void CopyToClipboard(std::string_view text);
  static std::string ClipboardText();
  // Ends the process at once with status 0 (nothing is saved first); tests set their own.
  using QuitHandler = std::function<void()>;
  static void SetQuitHandler(QuitHandler handler);
  static void QuitApplication();
  // Clears MemoryWarningFlag and unloads what nothing references; the operation ends at the
  // next frame (assets are reference-counted, so an unreferenced one is already gone).
  Platform::Routine UnloadResources();
  // On a canvas taller than wide, the scaler matches the height against (width, height): true;
  // otherwise nothing changes: false.
  static bool SetupCanvasForPortraitMode(Platform::Canvas::Canvas& canvas, float width, float height);
  // Stores the preference "PerformanceStatsOverlay.Show" = 1 and shows the performance overlay,
  // or flips its detail view when it is shown already.
  static void ShowPerformanceStatsOverlay();
  // ---- end of the shell API ----

  // ---- Shell API: the scene's light, terrain and weather ----
  // The first enabled light on an object active in the hierarchy, or null.
  Platform::SceneLight* GetLight() const;
  // Runnable routine: loads the terrain text asset at `jsonPath` (materials included) into the
  // terrain loader of the loaded scenes, made on a new object "Terrain" when there is none; ends
  // when the load has (a failure is logged).
  Platform::Routine LoadTerrain(std::string jsonPath);
  // Destroys the object that holds the terrain loader, if there is one.
  void DestroyTerrain();
  // Runnable routine: the weather manager of the loaded scenes (made on a new object "Weather"
  // when there is none) loads the time of day, the weather and its effects (no star effect).
  Platform::Routine LoadWeather(std::int32_t timeOfDay, std::int32_t weather, bool hasRain, bool hasSnow, bool hasCloud);
  // ---- end of light, terrain and weather ----

 protected:
  void OnDestroy() override;

 private:
  Platform::Routine PreLoadLuaFiles(ProgressCallback progressCallback);
  Platform::Routine LoadRemoteFiles(std::string baseUrl);
  Platform::Routine FrameLoop();
  Platform::Routine ReloadAnimationRoutine();
  void InitLuaEnv();
  Platform::Routine RunEntry(const char* entryName, const char* field, Lua::ArgumentPusher arguments);

  std::unique_ptr<Lua::LuaEnv> m_luaEnv;
  std::unique_ptr<Lua::SceneBinding> m_sceneBinding;
  std::map<std::string, std::string> m_luaFileDic;
  Lua::LuaRef m_focusChangeCallback;
  Lua::LuaRef m_backCallback;
  bool m_backPressed = false;
};

}  // namespace VORN::BrackMoor
