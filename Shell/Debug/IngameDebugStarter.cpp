#include "Shell/Debug/IngameDebugStarter.h"

#include <lua.hpp>

#include <exception>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>

#include "Engine/Host/VORNPlayer.h"
#include "Shell/DebugSave.h"
#include "Shell/Lua/LuaEnv.h"
#include "Shell/Services/GameKernel.h"
#include "Shell/Services/QuarneManager.h"
#include "platform/analytics/EventLogger.h"
#include "platform/log/Log.h"

namespace VORN::BrackMoor {

namespace {

using Engine::QVBridge::VORNPlayer;

// The function `name` of the scripts' data manager table, looked up as a script's method call
// looks it up (through the table's metatable); LuaError when it has none.
Lua::LuaRef Method(const Lua::LuaRef& table, std::string_view name) {
  Lua::LuaRef found = table.Field(name);
  if (!found.IsFunction()) throw Lua::LuaError("DataManager has no function " + std::string(name));
  return found;
}

// Pushes `self` and then each text as a Lua string (bytes kept as they are).
Lua::ArgumentPusher Arguments(const Lua::LuaRef& self, std::vector<std::string> texts) {
  return [&self, texts = std::move(texts)](lua_State* L) {
    self.Push(L);
    for (const std::string& text : texts) lua_pushlstring(L, text.data(), text.size());
    return static_cast<int>(texts.size()) + 1;
  };
}

// The scripts' side of the start: the debug save, the creep level, the map save pairs.
void PrepareScriptData() {
  QuarneManager* manager = QuarneManager::Instance();
  Lua::LuaEnv* env = manager != nullptr ? manager->LuaEnv() : nullptr;
  if (env == nullptr) throw Lua::LuaError("the app-level scripts are not running");
  const std::vector<Lua::LuaRef> results = env->DoString("return DataManager:GetInstance()", "chunk");
  if (results.empty() || !results[0].IsValid()) throw Lua::LuaError("DataManager:GetInstance() returned nothing");
  const Lua::LuaRef& data = results[0];
  const std::optional<Engine::QVBridge::LevelSource>& source = VORNPlayer::OverridingLevelSource;
  if (!VORNPlayer::NoBrackMoor()) {
    if (source && !source->ModifiedSaveData.empty()) {
      std::string wire;
      const VORN::Proto::JsonResult read = Proto::DebugSaveToWire(source->ModifiedSaveData, wire);
      if (!read) throw std::runtime_error("the debug save is no SaveFile: " + read.message);
      Method(data, "LoadDebugSave").Call(Arguments(data, {wire}));
      Method(data, "UseFirstLoadout").Call(Arguments(data, {}));
    }
    if (source && source->ModifiedCreepLevel > 0) {
      const std::vector<Lua::LuaRef> simulation = env->DoString("return SimulationManager:GetInstance()", "chunk");
      if (simulation.empty() || !simulation[0].IsValid()) throw Lua::LuaError("SimulationManager:GetInstance() returned nothing");
      const std::int32_t level = source->ModifiedCreepLevel;
      const Lua::LuaRef& instance = simulation[0];
      // simulation.creep_level = level, through a setter function so no source text is built.
      const std::vector<Lua::LuaRef> setter =
          env->DoString("return function(instance, level) instance.creep_level = level end", "chunk");
      setter[0].Call([&instance, level](lua_State* L) {
        instance.Push(L);
        lua_pushinteger(L, level);
        return 2;
      });
    }
  }
  if (source) {
    const Lua::LuaRef setMapSaveData = source->ModifiedMapSaveData.empty() ? Lua::LuaRef() : Method(data, "SetMapSaveData");
    for (const auto& [key, value] : source->ModifiedMapSaveData) setMapSaveData.Call(Arguments(data, {key, value}));
  }
}

}  // namespace

void IngameDebugStarter::Awake() { StartRoutine(Run()); }

Platform::Routine IngameDebugStarter::Run() {
  // The scene is built by the time the first frame comes.
  co_await Platform::NextFrame{};
  Platform::SceneWorld& world = World();
  std::vector<Platform::SceneObjectId> roots;
  for (const Platform::SceneObjectId root : world.RootObjects()) {
    if (root == Object() || world.SurvivesSceneLoads(root)) continue;  // the kernel of a launch stays
    roots.push_back(root);
    if (world.GetComponent<UiEventSystemObject>(root) == nullptr) world.SetActive(root, false);
  }
  if (GameKernel::Instance() == nullptr) {
    Platform::EventLogger::Init();
    GameKernel* kernel = GameKernel::Create(world);
    co_await kernel->LoadLanguage(nullptr);
    co_await kernel->Initialize([](float) {});
  }
  try {
    PrepareScriptData();
  } catch (const std::exception& error) {
    Platform::Log::Exception(error);
    co_return;
  }
  for (const Platform::SceneObjectId root : roots) {
    if (world.IsAlive(root)) world.SetActive(root, true);
  }
  world.Destroy(Object());
}

}  // namespace VORN::BrackMoor
