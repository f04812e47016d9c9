/*
 * Steps a private scene world in a blocking loop until its starter object is gone, then calls into
 * the scripts through Lua. Start and Frame each make the merged catalogue current only while they
 * run, and pump it before the world steps. The scene builders registered here capture this object
 * or its members, so it has to outlive the frames of its world.
 */
#include "Shell/Debug/DebugLevelStart.h"

#include <lua.hpp>

#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "Engine/Host/VORNPlayer.h"
#include "Shell/Debug/IngameDebugStarter.h"
#include "Shell/Lua/LuaEnv.h"
#include "Shell/Services/AdvertisementManager.h"
#include "Shell/Services/QuarneManager.h"
#include "platform/log/Log.h"

namespace VORN::BrackMoor {

DebugLevelStart::DebugLevelStart(const std::filesystem::path& shellContent)
    : m_catalog(Platform::AssetCatalog::FromFolder(shellContent)) {
  // The scripts' catalogue names its files from its own folder: the same entries, one folder down.
  const std::unique_ptr<Platform::AssetCatalog> scripts = Platform::AssetCatalog::FromFolder(shellContent / "Lua");
  for (Platform::CatalogEntry entry : scripts->Entries()) {
    entry.File = "Lua/" + entry.File;
    m_catalog->Add(std::move(entry));
  }
  // Only registered here: the builder runs once Start has loaded the scene, and m_starter names
  // nothing before that.
  m_world.RegisterScene(SceneName, [this](Platform::SceneWorld& world) {
    m_starter = world.CreateObject("IngameDebugStarter");
    world.AddComponent<IngameDebugStarter>(m_starter);
  });
}

DebugLevelStart::~DebugLevelStart() = default;

void DebugLevelStart::SetLevelRoads(std::function<void()> replay, std::function<void()> leave) {
  m_replay = std::move(replay);
  m_leave = std::move(leave);
}

bool DebugLevelStart::Start() {
  const Platform::ScopedAssetCatalog current(*m_catalog);
  m_world.LoadSceneAsync(SceneName);
  for (int frame = 0; frame < MaxStartFrames; ++frame) {
    m_catalog->Pump();
    m_world.Frame();
    if (frame == 0) continue;  // the scene is built during the first frame
    // The starter's disappearance counts as success; one still there with no routine running has
    // stopped short and counts as failure.
    if (!m_world.IsAlive(m_starter)) return EnterLevel();
    const auto* starter = m_world.GetComponent<IngameDebugStarter>(m_starter);
    if (starter == nullptr || starter->RunningRoutines() == 0) return false;
  }
  return false;
}

// A std::exception from a step in here is logged and turned into false; scenes registered by then
// stay registered.
bool DebugLevelStart::EnterLevel() {
  try {
    const QuarneManager* quarne = QuarneManager::Instance();
    Lua::LuaEnv* env = quarne != nullptr ? quarne->LuaEnv() : nullptr;
    if (env == nullptr) throw Lua::LuaError("the app-level scripts are not running");
    env->Require("Play.LevelPlay", "DebugLevelStart");
    const Lua::LuaRef play = env->Global("LevelPlay");
    const Lua::LuaRef enter = play.Field("Enter");
    if (!enter.IsFunction()) throw Lua::LuaError("LevelPlay has no function Enter");
    // The scenes the scripts load at the level's end and for a restart, by the names they use.
    const auto road = [this](const std::optional<std::string>& name, std::function<void()>& to) {
      if (!name) return;
      // Captures the member by reference, not its present value, so roads set or replaced after
      // Start still take effect when the scene loads.
      m_world.RegisterScene(*name, [&to](Platform::SceneWorld&) {
        if (to) to();
      });
    };
    // Both scenes are registered before Enter is called, so their names already resolve if the
    // scripts load one from within it.
    road(play.Field("LevelSceneName").AsString(), m_replay);
    road(env->Global("SceneManager").Field("HomeScene").AsString(), m_leave);
    // The level's name goes to the scripts as a value, never inside Lua source.
    const auto& source = Engine::QVBridge::VORNPlayer::OverridingLevelSource;
    const std::string level = source ? source->Level : "";
    // The callback returns how many values it pushed; the explicit length keeps zero bytes in the
    // name.
    enter.Call([&level](lua_State* L) {
      lua_pushlstring(L, level.data(), level.size());
      return 1;
    });
    return true;
  } catch (const std::exception& error) {
    Platform::Log::Error(std::string("The app-level scripts cannot enter the level: ") + error.what());
    return false;
  }
}

// Asks the singletons anew on each call, so a result taken before Start has run can lack either
// part.
Scenes::LevelPlayer::AppShell DebugLevelStart::LevelAppShell() {
  Scenes::LevelPlayer::AppShell shell;
  if (const QuarneManager* quarne = QuarneManager::Instance(); quarne != nullptr && quarne->LuaEnv() != nullptr)
    shell.LuaEnv = quarne->LuaEnv()->State();
  shell.Ads = AdvertisementManager::Instance();
  return shell;
}

void DebugLevelStart::Frame() {
  const Platform::ScopedAssetCatalog current(*m_catalog);
  m_catalog->Pump();
  m_world.Frame();
}

}  // namespace VORN::BrackMoor
