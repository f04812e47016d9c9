/*
 * Answers the requests of the HUD and the level host by one of two routes. When the app's Lua
 * environment has a current scene, restarting, quitting or changing level goes to that scene or to
 * a Lua manager; otherwise a copy of VORNPlayer::OverridingLevelSource is rewritten and the active
 * scene reloaded. Start sets the debug and cheat flags and installs the host's hooks. The nested
 * Lua helper carries the calls: fetch a table, call a method, then read the result, which also
 * restores the stack. The remembered multiplayer level and data link entering such a level with
 * leaving it.
 */
#include "Engine/Host/GameController/LevelGameController.h"

#include <lua.hpp>

#include <cmath>
#include <new>

#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>
#include <nlohmann/json.hpp>

#include "Engine/Host/Debug/PerformanceOverlay.h"
#include "Engine/Host/SceneManager.h"
#include "Engine/Host/VORNPlayer.h"
#include "Engine/Scripting/Api/LevelScriptHost.h"
#include "Engine/Scripting/Lua/LuaScriptingEngine.h"
#include "Engine/Ui/Hud/UiManager.h"
#include "math/Utilities/VivideUtil.h"
#include "platform/build/Build.h"
#include "platform/log/Log.h"
#include "platform/prefs/Preferences.h"

namespace VORN::Scenes::LevelPlayer {

using Engine::QVBridge::VORNPlayer;

// ---- The app's Lua layer: singletons fetched by fixed texts, methods called with pushed values

class GameController::Lua {
 public:
  // Borrows the state, which must stay open until the destructor has given back the registry
  // reference.
  explicit Lua(lua_State* state) : L(state) {}

  // Runs a fixed text as the chunk "chunk" and keeps its first result (a table, or nil). A
  // result that is neither is an error.
  bool Fetch(const char* text) {
    // Giving back the earlier reference first lets one helper fetch again without leaving the old
    // table pinned in the registry.
    Release();
    const int top = lua_gettop(L);
    // Mode "t" accepts source text and refuses precompiled chunks. Loading and running both leave
    // their error message on top of the stack; it is copied before lua_settop, because a popped
    // Lua string may be collected.
    if (luaL_loadbufferx(L, text, std::char_traits<char>::length(text), "chunk", "t") != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK) {
      std::string message = Message(-1);
      lua_settop(L, top);
      throw std::runtime_error(message);
    }
    // Nil is an ordinary answer, for instance when no scene is current, so it gives false and
    // m_ref stays LUA_NOREF.
    if (lua_isnil(L, -1)) {
      lua_settop(L, top);
      return false;
    }
    if (!lua_istable(L, -1)) {
      lua_settop(L, top);
      throw std::runtime_error(std::string("The app's layer answered no table for: ") + text);
    }
    // luaL_ref pops the table and pins it in the registry, so it stays reachable through m_ref
    // after the stack is restored.
    m_ref = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_settop(L, top);
    return true;
  }
  ~Lua() { Release(); }
  Lua(const Lua&) = delete;
  Lua& operator=(const Lua&) = delete;

  // Whether the fetched table has a function of that name.
  bool Has(const char* function) {
    // Needs a Fetch that returned true: with LUA_NOREF the registry read gives nil, and
    // lua_getfield on nil raises a Lua error outside a protected call. The lookup follows __index,
    // so a method inherited through a metatable counts too.
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_ref);
    lua_getfield(L, -1, function);
    const bool has = lua_isfunction(L, -1);
    lua_pop(L, 2);
    return has;
  }

  // Calls table:function(...) with what `push` pushes (returning how many), keeping the first
  // result on the stack; a missing function or a Lua error throws with the stack as it was.
  template <class Push>
  void Call(const char* function, Push&& push) {
    // The stack height is kept for the result readers. After a successful Call the result still
    // lies above m_top, so Result, StringResult, StringListResult or ThreadResult has to follow to
    // bring the stack back; CallNoResult does this itself.
    m_top = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_ref);
    lua_getfield(L, -1, function);
    if (!lua_isfunction(L, -1)) {
      lua_settop(L, m_top);
      throw std::runtime_error(std::string("The app's layer has no function ") + function + ".");
    }
    lua_insert(L, -2);  // the function, then the table as its first argument
    // push must return exactly the number of values it left on the stack. SwitchScene, for
    // example, gets a text and a flag, so count is 2 and lua_pcall takes 3 arguments including the
    // table. Asking for one result makes a function that returns nothing yield nil.
    const int count = push(L);
    if (lua_pcall(L, 1 + count, 1, 0) != LUA_OK) {
      std::string message = Message(-1);
      lua_settop(L, m_top);
      throw std::runtime_error(message);
    }
  }
  void CallNoResult(const char* function, const std::function<int(lua_State*)>& push) {
    Call(function, push);
    lua_settop(L, m_top);
  }
  // The first result of the last Call, popped.
  ScriptObject Result() {
    // The value is copied into C++ before the stack is cut, since a Lua string's memory is not
    // guaranteed once it has been popped.
    ScriptObject result = ToScriptObject(L, -1);
    lua_settop(L, m_top);
    return result;
  }
  std::optional<std::string> StringResult() {
    std::optional<std::string> result;
    // Tests the exact type, because lua_tolstring would also accept a number and convert it in
    // place. The explicit length keeps a text with embedded zero bytes whole.
    if (lua_type(L, -1) == LUA_TSTRING) {
      std::size_t length = 0;
      const char* text = lua_tolstring(L, -1, &length);
      result.emplace(text, length);
    }
    lua_settop(L, m_top);
    return result;
  }
  std::vector<std::string> StringListResult() {
    std::vector<std::string> list;
    if (lua_istable(L, -1)) {
      // luaL_len honours a __len metamethod. A result that is not a table skips the loop and gives
      // an empty list.
      const lua_Integer length = luaL_len(L, -1);
      for (lua_Integer i = 1; i <= length; ++i) {
        lua_geti(L, -1, i);
        std::size_t size = 0;
        // luaL_tolstring pushes the text as a new value and leaves the element unchanged, so two
        // values are popped per round: the text and the element.
        const char* text = luaL_tolstring(L, -1, &size);
        list.emplace_back(text, size);
        lua_pop(L, 2);
      }
    }
    lua_settop(L, m_top);
    return list;
  }
  // A Lua thread the last Call returned (kept referenced), else nothing.
  std::optional<int> ThreadResult() {
    std::optional<int> ref;
    // luaL_ref pops the thread and keeps it from being collected once the stack is cut. The caller
    // takes over the reference and has to give it back with luaL_unref.
    if (lua_isthread(L, -1)) ref = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_settop(L, m_top);
    return ref;
  }

  // Builds the table handed to OnRestart, OnQuit, OnDefeated and OnVictory. lua_setfield pops the
  // value it stores, so the table is on top again after each field and is the one value left at
  // the end.
  static void PushStats(lua_State* L, const GameStats& stats) {
    lua_createtable(L, 0, 7);
    lua_pushnumber(L, stats.ShipHp);
    lua_setfield(L, -2, "ShipHp");
    lua_pushinteger(L, stats.GameTime);
    lua_setfield(L, -2, "GameTime");
    lua_pushinteger(L, stats.Wave);
    lua_setfield(L, -2, "Wave");
    lua_pushinteger(L, stats.GoldUsed);
    lua_setfield(L, -2, "GoldUsed");
    lua_pushinteger(L, stats.GoldLeft);
    lua_setfield(L, -2, "GoldLeft");
    lua_pushlstring(L, stats.ExtraEventAttributes.data(), stats.ExtraEventAttributes.size());
    lua_setfield(L, -2, "ExtraEventAttributes");
    // Without a capturer the field is absent and reads as nil in Lua. Light userdata is a bare
    // pointer that Lua neither owns nor frees, so it is usable just as long as the C++ object
    // lives.
    if (stats.Snapshots != nullptr) {
      lua_pushlightuserdata(L, stats.Snapshots);
      lua_setfield(L, -2, "SnapshotsCapturer");
    }
  }
  static void PushString(lua_State* L, const std::string& text) { lua_pushlstring(L, text.data(), text.size()); }
  static void PushStrings(lua_State* L, const std::vector<std::string>& list) {
    lua_createtable(L, static_cast<int>(list.size()), 0);
    for (std::size_t i = 0; i < list.size(); ++i) {
      PushString(L, list[i]);
      // Lua lists start at 1, so C++ index 0 is stored at 1.
      lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
    }
  }
  // Plain values as they are; a handle of the level's scripts belongs to another Lua state and
  // goes as nil.
  static void PushObject(lua_State* L, const ScriptObject& value) {
    if (const auto* text = std::get_if<std::string>(&value)) PushString(L, *text);
    else if (const auto* number = std::get_if<double>(&value)) lua_pushnumber(L, *number);
    else if (const auto* flag = std::get_if<bool>(&value)) lua_pushboolean(L, *flag);
    else lua_pushnil(L);
  }
  // Positions are kept even for a value that goes as nil: a text, a script handle and a number
  // give entries 1 and 3 with a hole at 2. The receiver should read by position, because Lua's
  // length operator is not reliable on a list with holes.
  static void PushObjects(lua_State* L, const std::vector<ScriptObject>& values) {
    lua_createtable(L, static_cast<int>(values.size()), 0);
    for (std::size_t i = 0; i < values.size(); ++i) {
      PushObject(L, values[i]);
      lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
    }
  }
  // Copies the value out of Lua, so the result does not depend on the stack slot. Lua integers and
  // floats both become double, which is exact for integers up to 2^53 in magnitude. Nil, tables,
  // functions and userdata give the default ScriptObject.
  static ScriptObject ToScriptObject(lua_State* L, int index) {
    switch (lua_type(L, index)) {
      case LUA_TBOOLEAN:
        return lua_toboolean(L, index) != 0;
      case LUA_TNUMBER:
        return static_cast<double>(lua_tonumber(L, index));
      case LUA_TSTRING: {
        std::size_t length = 0;
        const char* text = lua_tolstring(L, index, &length);
        return std::string(text, length);
      }
      default:
        return {};
    }
  }

  lua_State* L;

 private:
  std::string Message(int index) {
    // lua_tostring returns null for an error object that is neither a string nor a number, such as
    // a table passed to error().
    const char* text = lua_tostring(L, index);
    return text != nullptr ? text : "a Lua error";
  }
  void Release() {
    // Resetting m_ref makes a second Release do nothing. Without it the same slot could be freed
    // twice and later be handed out to two owners.
    if (m_ref != LUA_NOREF) luaL_unref(L, LUA_REGISTRYINDEX, m_ref);
    m_ref = LUA_NOREF;
  }
  // Registry slot of the fetched table, or LUA_NOREF while nothing is held.
  int m_ref = LUA_NOREF;
  // Stack height before the last Call, to which the result readers return.
  int m_top = 0;
};

namespace {

// These sources are constant; names and other run-time values travel as pushed arguments. The
// scene may be nil, which Fetch reports as false, while the callers treat a missing manager as an
// error and throw.
constexpr const char* SceneObjectText = "return SceneManager:GetInstance().current_scene";
constexpr const char* SceneManagerText = "return SceneManager:GetInstance()";
constexpr const char* SimulationManagerText = "return SimulationManager:GetInstance()";
constexpr const char* DataManagerText = "return DataManager:GetInstance()";


}  // namespace

// ---- Construction, preferences and start-up

GameController::GameController(Engine::QVBridge::SceneManager& scenes, AppShell shell) : m_scenes(scenes), m_shell(std::move(shell)) {
  // The plug-in captures this and sits in a list shared by the whole process. Its id is kept so
  // that the destructor can remove it; otherwise a later GUI pass would call into a destroyed
  // controller.
  m_performancePlugin =
      Engine::QVBridge::PerformanceStatsOverlay::AddOnGuiPlugin([this](Engine::QVBridge::OverlayGui& gui) { OnPerformanceGui(gui); });
}

GameController::~GameController() { Engine::QVBridge::PerformanceStatsOverlay::RemoveOnGuiPlugin(m_performancePlugin); }

namespace {

// What the overlay shows of a Lua environment: its memory use in bytes, the host objects it holds
// (userdata kept in its registry) and the Lua objects the host holds in it (the references it
// took, the registry's array part).
struct LuaEnvironmentCounts {
  std::int64_t Memory = 0;
  std::int64_t HostObjects = 0;
  std::int64_t References = 0;
};

// Walks the whole registry with lua_next. Full userdata count as host objects, light userdata do
// not. A slot freed by luaL_unref holds a number that links the free slots, so numbers at integer
// keys are left out of the references.
LuaEnvironmentCounts CountsOf(lua_State* L) {
  LuaEnvironmentCounts counts;
  // Lua reports whole kilobytes and the remaining bytes separately: 3 and 200 give 3 * 1024 + 200
  // = 3272.
  counts.Memory = static_cast<std::int64_t>(lua_gc(L, LUA_GCCOUNT, 0)) * 1024 + lua_gc(L, LUA_GCCOUNTB, 0);
  // Makes room for the registry, a key and a value. If the stack cannot grow, the memory figure is
  // still returned and both counts stay 0.
  if (!lua_checkstack(L, 3)) return counts;
  lua_pushvalue(L, LUA_REGISTRYINDEX);
  lua_pushnil(L);
  while (lua_next(L, -2) != 0) {
    if (lua_type(L, -1) == LUA_TUSERDATA) ++counts.HostObjects;
    // The reference slots are the integer keys after the predefined ones (main thread, globals).
    if (lua_isinteger(L, -2) && lua_tointeger(L, -2) > LUA_RIDX_LAST && !lua_isnumber(L, -1)) ++counts.References;
    // Pops the value alone, since lua_next needs the key to find the following entry.
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return counts;
}

}  // namespace

// Draws the toggle and, while it is on, the script counters and the figures of up to two Lua
// environments. Without a host or its scripts the counters show 0. The registries are walked again
// on each pass, at a cost that grows with their size.
void GameController::OnPerformanceGui(Engine::QVBridge::OverlayGui& gui) {
  constexpr int FontSize = 16;
  m_lua = gui.Toggle(m_lua, "Lua");
  if (!m_lua) return;
  Engine::QVBridge::VORNPlayer* host = Engine::QVBridge::VORNPlayer::Instance;
  Engine::Scripting::LevelScriptHost* scripts = host != nullptr ? host->Scripts() : nullptr;
  const Engine::Scripting::ScriptingSystem* system = scripts != nullptr ? &scripts->Runtime() : nullptr;
  gui.Label("TriggerEntities: " + std::to_string(system != nullptr ? system->RegisteredEntities() : 0), FontSize);
  gui.Label("SimpleTriggers: " + std::to_string(system != nullptr ? system->SimpleTriggers() : 0), FontSize);
  gui.Label("UiCallbacks: " + std::to_string(system != nullptr ? system->UiCallbacks() : 0), FontSize);
  std::vector<lua_State*> environments;
  // The order decides the labels: the app's environment is lua[0] and the level's is lua[1], but
  // without an app environment the level's becomes lua[0].
  if (m_shell.LuaEnv != nullptr) environments.push_back(m_shell.LuaEnv);
  if (scripts != nullptr) {
    // A scripting engine of another type makes the cast give null and is left out of the list.
    const auto* engine = dynamic_cast<const QuarneScriptingEngineProvider::QuarneScriptingEngine*>(scripts->Runtime().GetScriptingEngine());
    if (engine != nullptr && engine->State() != nullptr) environments.push_back(engine->State());
  }
  for (std::size_t i = 0; i < environments.size(); ++i) {
    const LuaEnvironmentCounts counts = CountsOf(environments[i]);
    const std::string name = "lua[" + std::to_string(i) + "] ";
    gui.Label(name + "Memory   : " + std::to_string(counts.Memory), FontSize);
    gui.Label(name + "HostObjs : " + std::to_string(counts.HostObjects), FontSize);
    gui.Label(name + "LuaRefs  : " + std::to_string(counts.References), FontSize);
  }
}

// The default counts until a preference has been stored; from then on the stored value wins,
// including a stored 0.
bool GameController::GetEnableDebugLog(bool defaultValue) {
  return Platform::Preferences::Shared().GetInt(EnableDebugLogKey, defaultValue ? 1 : 0) != 0;
}
// Stores the choice for later starts and also applies it to the running process at once.
void GameController::SetEnableDebugLog(bool value) {
  Platform::Preferences::Shared().SetInt(EnableDebugLogKey, value ? 1 : 0);
  Platform::Build::OutputDebugLog = value;
}
bool GameController::GetEnableCheat(bool defaultValue) {
  return Platform::Preferences::Shared().GetInt(EnableCheatKey, defaultValue ? 1 : 0) != 0;
}
void GameController::SetEnableCheat(bool value) {
  Platform::Preferences::Shared().SetInt(EnableCheatKey, value ? 1 : 0);
  Platform::Build::EnableCheat = value;
}

void GameController::Start(Engine::QVBridge::UiManager* hub, Engine::QVBridge::VORNPlayer* host) {
  Platform::Build::OutputDebugLog = GetEnableDebugLog(m_buildInfo.EngineConfiguration.OutputDebugLog);
  // Cheats need three things together: the preference (or the build's default), a trusted level
  // and a single-player game. A missing host counts as single-player.
  Platform::Build::EnableCheat = GetEnableCheat(m_buildInfo.EngineConfiguration.EnableCheat) && VORNPlayer::IsTrustedLevel() &&
                                 (host == nullptr || host->IsSinglePlayerGame());
  if (hub != nullptr) hub->SetGameController(this);
  if (host == nullptr) return;
  // The hooks capture this as a raw pointer, so the controller has to stay alive for as long as
  // the host may call them.
  host->OnBeforeLoad = [this] { return OnBeforeLoad(); };
  host->OnBeforePreload = [this] { return OnBeforePreload(); };
  host->OnDataFileLoaded = [this](Engine::QVBridge::DataFile& data) { OnDataFileLoaded(data); };
  host->OnDataFilePreloaded = [this](Engine::QVBridge::DataFile& data) { return OnDataFilePreloaded(data); };
  host->OnGetMapSaveData = [this](const std::string& key) { return OnGetMapSaveData(key); };
  host->OnSetMapSaveData = [this](const std::string& key, const std::string& save) { OnSetMapSaveData(key, save); };
  host->OnSetMapEntry = [this](const std::string& key, const std::string& entry) { OnSetMapEntry(key, entry); };
  host->OnIsAdsReady = [this] { return OnIsAdsReady(); };
  host->OnShowAds = [this](std::function<void(bool)> callback, bool fallback) { OnShowAds(std::move(callback), fallback); };
  host->OnInitializeInAppPurchase = [this](std::weak_ptr<Engine::QVBridge::CustomIapWorld> world,
                                           const std::vector<Engine::Simulation::CustomIapProduct>& products,
                                           std::function<void(bool)> initialized) {
    OnInitializeInAppPurchase(std::move(world), products, std::move(initialized));
  };
  host->OnStoreCommand = [this](const std::string& command, const std::string& productId) -> std::optional<std::string> {
    // The product id travels as the one entry of the argument list. Just a text answer is passed
    // back; a number, a flag or the absence of a Lua scene becomes nullopt.
    const ScriptObject answer = OnCommand(command, {ScriptObject(productId)});
    const std::string* text = std::get_if<std::string>(&answer);
    return text != nullptr ? std::optional<std::string>(*text) : std::nullopt;
  };
}

void GameController::Update() {
  // Compares with the rate handed on last, so the setter runs on a change and not on each update.
  if (m_targetFrameRate == m_lastFrameRate) return;
  m_lastFrameRate = m_targetFrameRate;
  if (SetTargetFrameRate) SetTargetFrameRate(m_targetFrameRate);
}

void GameController::ResetStatics() {
  m_multiplayerPreviousLevel.clear();
  m_multiplayerGameData.clear();
}

// ---- Mode and scenes

bool GameController::HasLuaSceneObject() {
  // Picks the route for the calling method. The Lua text runs anew on each call, so the answer
  // follows the scene that is current now. A Lua error, or a scene that is not a table, throws
  // from here.
  if (m_shell.LuaEnv == nullptr) return false;
  Lua scene(m_shell.LuaEnv);
  return scene.Fetch(SceneObjectText);
}

void GameController::LoadScene(const std::string& name) {
  if (HasLuaSceneObject()) {
    // The scene's name goes to the app's scene manager as a value, never inside Lua source.
    Lua manager(m_shell.LuaEnv);
    if (!manager.Fetch(SceneManagerText)) throw std::runtime_error("The app's layer has no scene manager.");
    manager.CallNoResult("SwitchScene", [&name](lua_State* L) {
      Lua::PushString(L, name);
      lua_pushboolean(L, 1);
      return 2;
    });
    return;
  }
  m_scenes.LoadScene(name);
}

void GameController::ReloadActiveScene() { LoadScene(m_scenes.ActiveSceneName()); }

// Edits a copy and puts it in place after its path has been accepted, so a refused level leaves
// the present source untouched and causes no reload. Without an overriding source the call does
// nothing.
void GameController::Rewrite(const std::function<void(LevelSource&)>& change) {
  if (!VORNPlayer::OverridingLevelSource) return;
  LevelSource copy = *VORNPlayer::OverridingLevelSource;
  change(copy);
  if (!Engine::QVBridge::AcceptRequestedLevelPath("The level source", copy.Level)) return;
  VORNPlayer::OverridingLevelSource = std::move(copy);
  ReloadActiveScene();
}

void GameController::ReturnToPreviousLevel() {
  // Both texts are taken out and cleared before the reload, so a later Quit, OnDefeated or
  // OnVictory does not go back a second time. The explicit clear() matters because a moved-from
  // string has an unspecified value.
  const std::string level = std::move(m_multiplayerPreviousLevel);
  const std::string data = std::move(m_multiplayerGameData);
  m_multiplayerPreviousLevel.clear();
  m_multiplayerGameData.clear();
  Rewrite([&](LevelSource& source) {
    source.Level = level;
    // Replaces the whole context. The previous level gets its multiplayer data back but no
    // MultiplayerResult, which ExitMultiplayerLevel supplies.
    source.DataContext = Engine::QVBridge::DataContextMap{{"MultiplayerData", data}};
  });
}

// ---- The HUD's game controller

namespace {
// Another level from disk, in place of the one playing, without its save data.
void PointAtLevel(Engine::QVBridge::LevelSource& source, const std::string& baseLevelEntry, const std::string& path,
                  const std::string& name) {
  source.Level = path;
  source.LevelName = name;
  source.BaseLevelEntry = baseLevelEntry;
  source.ModifiedSaveData.clear();
  source.ModifiedMapSaveData.clear();
  source.LoadLevelFromDisk = true;
}
}  // namespace

void GameController::Restart(const GameStats& stats) {
  // A Lua scene takes the restart over completely: neither the editor's hook nor the reload below
  // runs then.
  if (HasLuaSceneObject()) {
    Lua scene(m_shell.LuaEnv);
    // The result goes unchecked because HasLuaSceneObject has just got a table from the same text.
    scene.Fetch(SceneObjectText);
    scene.CallNoResult("OnRestart", [&stats](lua_State* L) {
      Lua::PushStats(L, stats);
      return 1;
    });
    return;
  }
  if (VORNPlayer::OnRestartEditor) VORNPlayer::OnRestartEditor();
  ReloadActiveScene();
}

void GameController::Quit(const GameStats& stats) {
  if (HasLuaSceneObject()) {
    Lua scene(m_shell.LuaEnv);
    scene.Fetch(SceneObjectText);
    scene.CallNoResult("OnQuit", [&stats](lua_State* L) {
      Lua::PushStats(L, stats);
      return 1;
    });
    return;
  }
  // Without an overriding source nothing happens. An empty remembered level means that this one
  // was not entered from another, so the game quits; otherwise quitting leads back to that level.
  if (!VORNPlayer::OverridingLevelSource) return;
  if (m_multiplayerPreviousLevel.empty()) m_scenes.Quit();
  else ReturnToPreviousLevel();
}

// The scene receives the command and a list of the arguments. Without a Lua scene, or with one
// that lacks OnCommand, the caller gets a default ScriptObject, the same as for a nil answer.
GameController::ScriptObject GameController::OnCommand(const std::string& command, const std::vector<ScriptObject>& args) {
  if (!HasLuaSceneObject()) return {};
  Lua scene(m_shell.LuaEnv);
  scene.Fetch(SceneObjectText);
  if (!scene.Has("OnCommand")) return {};
  scene.Call("OnCommand", [&](lua_State* L) {
    Lua::PushString(L, command);
    Lua::PushObjects(L, args);
    return 2;
  });
  return scene.Result();
}

// ---- Commands answered through a result handler

namespace {
// The handler as the app's Lua sees it: a function closing over a userdata that owns the C++
// handler (released by the collector). The first call hands the answer on; later calls do
// nothing. No C++ exception may cross the Lua call, so a failing handler is logged.
using AnswerHandler = std::function<void(lua_State* L, int index)>;
struct AnswerHolder {
  AnswerHandler handler;
};
constexpr const char* AnswerHolderMeta = "VORN.CommandAnswerHandler";

int CollectAnswerHolder(lua_State* L) {
  // Lua frees the memory block itself, so just the destructor is run here, which releases whatever
  // the handler captured.
  static_cast<AnswerHolder*>(lua_touserdata(L, 1))->~AnswerHolder();
  return 0;
}
int CallAnswerHolder(lua_State* L) {
  auto* holder = static_cast<AnswerHolder*>(lua_touserdata(L, lua_upvalueindex(1)));
  if (holder == nullptr || !holder->handler) return 0;
  // Moved out and emptied before the call, so a second answer given while the handler is still
  // running finds nothing. The local keeps the function alive until it returns.
  AnswerHandler handler = std::move(holder->handler);
  holder->handler = nullptr;
  try {
    handler(L, 1);
  } catch (const std::exception& error) {
    Platform::Log::Error(std::string("A host command's answer could not be handed on: ") + error.what());
  }
  return 0;
}
void PushAnswerHandler(lua_State* L, AnswerHandler handler) {
  void* memory = lua_newuserdatauv(L, sizeof(AnswerHolder), 0);
  new (memory) AnswerHolder{std::move(handler)};
  // luaL_newmetatable returns 0 and pushes the existing table once the name is registered in this
  // state, so __gc is set one time. It must be in place before lua_setmetatable, because that is
  // when Lua marks the object for finalisation.
  if (luaL_newmetatable(L, AnswerHolderMeta) != 0) {
    lua_pushcfunction(L, &CollectAnswerHolder);
    lua_setfield(L, -2, "__gc");
  }
  lua_setmetatable(L, -2);
  // The userdata becomes the closure's upvalue, so the holder lives as long as Lua keeps the
  // function.
  lua_pushcclosure(L, &CallAnswerHolder, 1);
}
}  // namespace

// Passes on a number truncated toward zero, so 7.9 arrives as 7. An answer that is not a number or
// does not fit is dropped without calling the handler, and it still uses up the single answer.
void GameController::OnCommandWithIntResult(const std::string& command, const std::vector<ScriptObject>& args,
                                            IntResultHandler handler) {
  if (!HasLuaSceneObject() || !handler) return;
  SendWithAnswerHandler(command, args, [handler = std::move(handler)](const ScriptObject& answer) {
    const double* number = std::get_if<double>(&answer);
    // The range is tested on the double, because converting a value outside it to an integer is
    // undefined. -2147483648.0 is accepted and 2147483648.0, one past the largest value, is
    // refused; 2147483647.5 passes and becomes 2147483647.
    if (number == nullptr || !std::isfinite(*number) || *number < -2147483648.0 || *number >= 2147483648.0) return;
    handler(static_cast<std::int32_t>(*number));
  });
}

// Unlike the integer form, an answer of another type still reaches the handler, as nullopt.
void GameController::OnCommandWithTextResult(const std::string& command, const std::vector<ScriptObject>& args,
                                             TextResultHandler handler) {
  if (!HasLuaSceneObject() || !handler) return;
  SendWithAnswerHandler(command, args, [handler = std::move(handler)](const ScriptObject& answer) {
    const std::string* text = std::get_if<std::string>(&answer);
    handler(text != nullptr ? std::optional<std::string>(*text) : std::nullopt);
  });
}

// The scene answers by calling the function in the list's first slot, during the call or later, so
// the return value of OnCommand is discarded. If the scene has no OnCommand, the handler is
// dropped without being called.
void GameController::SendWithAnswerHandler(const std::string& command, const std::vector<ScriptObject>& args,
                                           std::function<void(const ScriptObject&)> answer) {
  Lua scene(m_shell.LuaEnv);
  scene.Fetch(SceneObjectText);
  if (!scene.Has("OnCommand")) return;
  scene.CallNoResult("OnCommand", [&](lua_State* L) {
    Lua::PushString(L, command);
    lua_createtable(L, static_cast<int>(args.size() + 1), 0);
    // The answer is read from the state that makes the call, which may be a Lua coroutine with its
    // own stack rather than L.
    PushAnswerHandler(L, [answer = std::move(answer)](lua_State* state, int index) { answer(Lua::ToScriptObject(state, index)); });
    lua_rawseti(L, -2, 1);
    for (std::size_t i = 0; i < args.size(); ++i) {
      Lua::PushObject(L, args[i]);
      // The handler occupies slot 1, so two arguments land in slots 2 and 3.
      lua_rawseti(L, -2, static_cast<lua_Integer>(i + 2));
    }
    return 2;
  });
}

// ---- end of commands answered through a result handler

void GameController::OnDefeated(const GameStats& stats, bool showReplayHelper) {
  if (HasLuaSceneObject()) {
    Lua scene(m_shell.LuaEnv);
    scene.Fetch(SceneObjectText);
    scene.CallNoResult("OnDefeated", [&](lua_State* L) {
      Lua::PushStats(L, stats);
      lua_pushboolean(L, showReplayHelper ? 1 : 0);
      return 2;
    });
    return;
  }
  // Goes back just from a level entered through EnterMultiplayerLevel, which fills the remembered
  // path; elsewhere a defeat changes nothing on this route.
  if (VORNPlayer::OverridingLevelSource && !m_multiplayerPreviousLevel.empty()) ReturnToPreviousLevel();
}

void GameController::OnVictory(const GameStats& stats, bool showContinueHelper) {
  if (HasLuaSceneObject()) {
    Lua scene(m_shell.LuaEnv);
    scene.Fetch(SceneObjectText);
    scene.CallNoResult("OnVictory", [&](lua_State* L) {
      Lua::PushStats(L, stats);
      lua_pushboolean(L, showContinueHelper ? 1 : 0);
      return 2;
    });
    return;
  }
  // Takes the same way back as OnDefeated, under the same two conditions.
  if (VORNPlayer::OverridingLevelSource && !m_multiplayerPreviousLevel.empty()) ReturnToPreviousLevel();
}

void GameController::SetButtonClickSound(const void* ui, const std::string& clip) {
  if (m_shell.SetUiSoundClip) m_shell.SetUiSoundClip(ui, clip);
}

void GameController::PlayLevel(const std::string& baseLevelEntry, const std::string& targetLevelPath, const std::string& targetLevelName) {
  if (HasLuaSceneObject()) {
    // The three texts become entries 1 to 3 of the command's list, and the scene's answer is
    // ignored.
    OnCommand("PlayLevel", {baseLevelEntry, targetLevelPath, targetLevelName});
    return;
  }
  Rewrite([&](LevelSource& source) { PointAtLevel(source, baseLevelEntry, targetLevelPath, targetLevelName); });
}

void GameController::PlayLevelWithData(const std::string& baseLevelEntry, const std::string& targetLevelPath,
                                       const std::string& targetLevelName, const std::string& data,
                                       const std::vector<std::string>& usedUnits) {
  if (HasLuaSceneObject()) {
    if (m_shell.LuaEnv == nullptr) return;
    Lua scene(m_shell.LuaEnv);
    scene.Fetch(SceneObjectText);
    if (!scene.Has("OnCommand")) return;
    // The used units go as a list of texts, the fifth argument.
    scene.CallNoResult("OnCommand", [&](lua_State* L) {
      Lua::PushString(L, "PlayLevelWithData");
      // Built by hand because OnCommand cannot carry a nested list: PushObject handles texts,
      // numbers and flags, and the used units have to arrive as a table of their own.
      lua_createtable(L, 5, 0);
      Lua::PushString(L, baseLevelEntry);
      lua_rawseti(L, -2, 1);
      Lua::PushString(L, targetLevelPath);
      lua_rawseti(L, -2, 2);
      Lua::PushString(L, targetLevelName);
      lua_rawseti(L, -2, 3);
      Lua::PushString(L, data);
      lua_rawseti(L, -2, 4);
      Lua::PushStrings(L, usedUnits);
      lua_rawseti(L, -2, 5);
      return 2;
    });
    return;
  }
  Rewrite([&](LevelSource& source) {
    PointAtLevel(source, baseLevelEntry, targetLevelPath, targetLevelName);
    // Starts as an explicit array, so that no used units gives an empty JSON list; a default-made
    // JSON value would be null.
    nlohmann::ordered_json units = nlohmann::ordered_json::array();
    for (const std::string& unit : usedUnits) units.push_back(unit);
    source.DataContext = Engine::QVBridge::DataContextMap{{"PlayLevelData", data}, {"PlayLevelUsedUnits", units}};
  });
}

void GameController::EnterMultiplayerLevel(const std::string& level, const std::string& data) {
  if (HasLuaSceneObject()) {
    Lua manager(m_shell.LuaEnv);
    if (!manager.Fetch(SimulationManagerText)) throw std::runtime_error("The app's layer has no simulation manager.");
    manager.CallNoResult("EnterMultiplayerLevel", [&](lua_State* L) {
      Lua::PushString(L, level);
      Lua::PushString(L, data);
      return 2;
    });
    return;
  }
  if (!VORNPlayer::OverridingLevelSource) return;
  // Checked before anything is remembered, so a refused path leaves the earlier return level and
  // its data intact. Rewrite makes the same check on its copy.
  if (!Engine::QVBridge::AcceptRequestedLevelPath("EnterMultiplayerLevel", level)) return;
  // Has to be read before Rewrite, which replaces the source with one that points at the new
  // level.
  m_multiplayerPreviousLevel = VORNPlayer::OverridingLevelSource->Level;
  m_multiplayerGameData = data;
  Rewrite([&](LevelSource& source) { source.Level = level; });
}

void GameController::ExitMultiplayerLevel(const std::string& result) {
  if (HasLuaSceneObject()) {
    Lua manager(m_shell.LuaEnv);
    if (!manager.Fetch(SimulationManagerText)) throw std::runtime_error("The app's layer has no simulation manager.");
    manager.CallNoResult("ExitMultiplayerLevel", [&](lua_State* L) {
      Lua::PushString(L, result);
      return 1;
    });
    return;
  }
  // The previous level receives both the data given on entry and the result of the visit, so it
  // can match the two.
  Rewrite([&](LevelSource& source) {
    source.Level = m_multiplayerPreviousLevel;
    source.DataContext =
        Engine::QVBridge::DataContextMap{{"MultiplayerData", m_multiplayerGameData}, {"MultiplayerResult", result}};
  });
}

// ---- The level host's hooks

std::vector<std::string> GameController::CardModules(const char* function) {
  // Without an app environment, or while VORNPlayer::NoBrackMoor() holds, the answer is an empty
  // list rather than an error.
  if (m_shell.LuaEnv == nullptr || VORNPlayer::NoBrackMoor()) return {};
  Lua manager(m_shell.LuaEnv);
  if (!manager.Fetch(SimulationManagerText)) throw std::runtime_error("The app's layer has no simulation manager.");
  manager.Call(function, [](lua_State*) { return 0; });
  return manager.StringListResult();
}

// This hook and the next differ in the Lua method they ask, so the app's layer can name other
// modules for the preload.
std::vector<std::string> GameController::OnBeforeLoad() { return CardModules("GetCardModules"); }
std::vector<std::string> GameController::OnBeforePreload() { return CardModules("GetCardModulesInPreload"); }

namespace {

// A loan of the level's data to the app's layer, ended when it goes out of scope.
struct DataFileLoan {
  DataFileLoan() = default;
  DataFileLoan(const DataFileLoan&) = delete;
  DataFileLoan& operator=(const DataFileLoan&) = delete;
  // Ending the loan may throw, and an exception leaving a destructor would terminate the process,
  // so it is logged instead.
  ~DataFileLoan() {
    if (!end) return;
    try {
      end();
    } catch (const std::exception& failure) {
      Platform::Log::Error(std::string("Ending the loan of the level's data: ") + failure.what());
    }
  }
  // Pushes the value the app's layer gets for `data`.
  int Push(lua_State* L, Engine::QVBridge::DataFile& data) {
    // A lender pushes its own value and returns the function that ends the loan. Without one, Lua
    // gets a bare pointer and end stays empty, so the destructor has nothing to do.
    if (const GameController::DataFileLender& lender = GameController::DataFileLending()) {
      end = lender(L, data);
    } else {
      lua_pushlightuserdata(L, &data);
    }
    return 1;
  }
  std::function<void()> end;
};

}  // namespace

GameController::DataFileLender& GameController::DataFileLending() {
  // Made on first use, so the lender can be set at any point of start-up, and returned by
  // reference so that it can be assigned.
  static DataFileLender lender;
  return lender;
}

void GameController::OnDataFileLoaded(Engine::QVBridge::DataFile& data) {
  if (m_shell.LuaEnv == nullptr || VORNPlayer::NoBrackMoor()) return;
  VivideUtil::LogTiming("====> Start applying upgrades.");
  // Declared before the helper, so it is destroyed after it and the loan ends on the error paths
  // too.
  DataFileLoan loan;
  Lua manager(m_shell.LuaEnv);
  if (!manager.Fetch(SimulationManagerText)) throw std::runtime_error("The app's layer has no simulation manager.");
  // The app's layer changes the loaded data in place through its own binding, for this call only.
  manager.CallNoResult("ApplyUpgradeToHost", [&data, &loan](lua_State* L) { return loan.Push(L, data); });
  VivideUtil::LogTiming("====> Finish applying upgrades.");
}

std::optional<Platform::Routine> GameController::OnDataFilePreloaded(Engine::QVBridge::DataFile& data) {
  lua_State* env = m_shell.LuaEnv;
  // The lambda captures nothing because its closure is a temporary that is gone after this
  // statement, while the coroutine may run over many frames. Its parameters are copied into the
  // coroutine's frame. The data goes as a pointer and must outlive the routine.
  return [](lua_State* state, Engine::QVBridge::DataFile* file) -> Platform::Routine {
    if (state == nullptr || VORNPlayer::NoBrackMoor()) co_return;
    VivideUtil::LogTiming("====> Start applying upgrades in preload.");
    std::optional<int> thread;
    // Lent until this routine ends or is dropped.
    DataFileLoan loan;
    {
      // The helper's table reference ends with this block, before the first wait. The returned
      // thread has a registry reference of its own and does not need the helper.
      Lua manager(state);
      if (!manager.Fetch(SimulationManagerText)) throw std::runtime_error("The app's layer has no simulation manager.");
      manager.Call("ApplyUpgradeInPreload", [file, &loan](lua_State* L) { return loan.Push(L, *file); });
      thread = manager.ThreadResult();
    }
    // The routine the app's layer returned (a Lua coroutine) is resumed once a frame to its end.
    if (thread) {
      // The registry reference keeps the Lua coroutine from being collected, so co stays valid
      // after it is popped from the stack.
      lua_rawgeti(state, LUA_REGISTRYINDEX, *thread);
      lua_State* co = lua_tothread(state, -1);
      lua_pop(state, 1);
      for (;;) {
        int results = 0;
        const int status = lua_resume(co, state, 0, &results);
        lua_pop(co, results);
        if (status == LUA_YIELD) {
          co_await Platform::NextFrame{};
          continue;
        }
        if (status != LUA_OK) {
          std::string message = lua_tostring(co, -1) != nullptr ? lua_tostring(co, -1) : "a Lua error";
          luaL_unref(state, LUA_REGISTRYINDEX, *thread);
          throw std::runtime_error(message);
        }
        break;
      }
      luaL_unref(state, LUA_REGISTRYINDEX, *thread);
    }
    VivideUtil::LogTiming("====> Finish applying upgrades in preload.");
  }(env, &data);
}

std::string GameController::OnGetMapSaveData(const std::string& key) {
  // No environment gives an empty text, the same answer as when Lua returns something other than a
  // string for the key.
  if (m_shell.LuaEnv == nullptr) return {};
  Lua manager(m_shell.LuaEnv);
  if (!manager.Fetch(DataManagerText)) throw std::runtime_error("The app's layer has no data manager.");
  manager.Call("GetMapSaveData", [&key](lua_State* L) {
    Lua::PushString(L, key);
    return 1;
  });
  return manager.StringResult().value_or(std::string());
}

void GameController::OnSetMapSaveData(const std::string& key, const std::string& save) { CallDataManager("SetMapSaveData", key, save); }

void GameController::OnSetMapEntry(const std::string& key, const std::string& entry) { CallDataManager("SetMapEntry", key, entry); }

// Shared by the two writers. Without an app environment the value is not stored and nothing is
// reported, whereas a missing data manager throws.
void GameController::CallDataManager(const char* function, const std::string& key, const std::string& value) {
  if (m_shell.LuaEnv == nullptr) return;
  Lua manager(m_shell.LuaEnv);
  if (!manager.Fetch(DataManagerText)) throw std::runtime_error("The app's layer has no data manager.");
  manager.CallNoResult(function, [&](lua_State* L) {
    Lua::PushString(L, key);
    Lua::PushString(L, value);
    return 2;
  });
}

bool GameController::OnIsAdsReady() { return m_shell.Ads != nullptr && m_shell.Ads->IsRewardedVideoReady(); }

void GameController::OnShowAds(std::function<void(bool)> callback, bool fallbackToVivideAds) {
  if (m_shell.Ads == nullptr) {
    // Reports failure at once, so a caller waiting for the outcome is not left without one.
    if (callback) callback(false);
    return;
  }
  // The fallback flag arrives with the opposite sense, so it is inverted. The choice is made
  // before the video is requested, so that it applies to this one.
  m_shell.Ads->UseIronSource(!fallbackToVivideAds);
  m_shell.Ads->PlayRewardedVideo(std::move(callback));
}

// ---- The level's own store

namespace {
constexpr const char* WorldHandleMeta = "VORN.CustomStoreWorld";
using WorldHandle = std::weak_ptr<Engine::QVBridge::CustomIapWorld>;

int CollectWorldHandle(lua_State* L) {
  // Drops the weak reference; the block itself belongs to Lua.
  static_cast<WorldHandle*>(lua_touserdata(L, 1))->~WorldHandle();
  return 0;
}

// A Lua function that hands each call's first value on as a bool, as often as it is called.
struct ResultHolder {
  std::function<void(bool)> handler;
};
constexpr const char* ResultHolderMeta = "VORN.CustomStoreInitialized";
int CollectResultHolder(lua_State* L) {
  static_cast<ResultHolder*>(lua_touserdata(L, 1))->~ResultHolder();
  return 0;
}
int CallResultHolder(lua_State* L) {
  auto* holder = static_cast<ResultHolder*>(lua_touserdata(L, lua_upvalueindex(1)));
  if (holder == nullptr || !holder->handler) return 0;
  try {
    // Follows Lua's truth rules: nil, false or a missing argument gives false, and other values,
    // including 0, give true.
    holder->handler(lua_toboolean(L, 1) != 0);
  } catch (const std::exception& error) {
    Platform::Log::Error(std::string("The store's initialisation result could not be handed on: ") + error.what());
  }
  return 0;
}
void PushResultHandler(lua_State* L, std::function<void(bool)> handler) {
  void* memory = lua_newuserdatauv(L, sizeof(ResultHolder), 0);
  new (memory) ResultHolder{std::move(handler)};
  if (luaL_newmetatable(L, ResultHolderMeta) != 0) {
    // Set before the metatable is attached below, because Lua decides at that moment whether the
    // holder will be finalised.
    lua_pushcfunction(L, &CollectResultHolder);
    lua_setfield(L, -2, "__gc");
  }
  lua_setmetatable(L, -2);
  lua_pushcclosure(L, &CallResultHolder, 1);
}
}  // namespace

// The userdata holds a weak reference, so a handle kept by Lua does not prolong the world's life.
void GameController::PushWorldHandle(lua_State* L, std::weak_ptr<Engine::QVBridge::CustomIapWorld> world) {
  void* memory = lua_newuserdatauv(L, sizeof(WorldHandle), 0);
  new (memory) WorldHandle(std::move(world));
  if (luaL_newmetatable(L, WorldHandleMeta) != 0) {
    lua_pushcfunction(L, &CollectWorldHandle);
    lua_setfield(L, -2, "__gc");
  }
  lua_setmetatable(L, -2);
}

std::optional<std::weak_ptr<Engine::QVBridge::CustomIapWorld>> GameController::WorldHandleAt(lua_State* L, int index) {
  // luaL_testudata compares the metatable and gives null for a foreign value instead of raising an
  // error. So nullopt means that this is not a world handle, while an expired weak_ptr means that
  // the world has ended; the caller still has to lock the result.
  auto* handle = static_cast<WorldHandle*>(luaL_testudata(L, index, WorldHandleMeta));
  if (handle == nullptr) return std::nullopt;
  return *handle;
}

// Sends the scene a list with the world handle in slot 1, a table whose products field lists the
// goods in slot 2, and the result function in slot 3. Without a Lua scene or its OnCommand,
// initialized is not called.
void GameController::OnInitializeInAppPurchase(std::weak_ptr<Engine::QVBridge::CustomIapWorld> world,
                                               const std::vector<Engine::Simulation::CustomIapProduct>& products,
                                               std::function<void(bool)> initialized) {
  if (!HasLuaSceneObject()) return;
  Lua scene(m_shell.LuaEnv);
  scene.Fetch(SceneObjectText);
  if (!scene.Has("OnCommand")) return;
  scene.CallNoResult("OnCommand", [&](lua_State* L) {
    Lua::PushString(L, "InitializeInAppPurchase");
    lua_createtable(L, 3, 0);
    PushWorldHandle(L, std::move(world));
    lua_rawseti(L, -2, 1);
    // Two tables are opened in a row: the outer one, which gets the single field products, and the
    // list that lua_setfield stores in it after the loop.
    lua_createtable(L, 0, 1);
    lua_createtable(L, static_cast<int>(products.size()), 0);
    for (std::size_t i = 0; i < products.size(); ++i) {
      lua_createtable(L, 0, 2);
      Lua::PushString(L, products[i].ProductId);
      lua_setfield(L, -2, "product_id");
      lua_pushnumber(L, products[i].Price);
      lua_setfield(L, -2, "price");
      // With its two fields set, the product's table is on top again; storing it pops it and
      // leaves the list ready for the next one.
      lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
    }
    lua_setfield(L, -2, "products");
    lua_rawseti(L, -2, 2);
    // Slot 3 stays nil without a callback, so the scene can test whether a result is wanted.
    if (initialized) {
      PushResultHandler(L, std::move(initialized));
      lua_rawseti(L, -2, 3);
    }
    return 2;
  });
}

}  // namespace VORN::Scenes::LevelPlayer
