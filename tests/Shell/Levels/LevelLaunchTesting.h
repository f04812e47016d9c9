#pragma once
// The shell with the level scene for the level launch tests: the app-level scripts a level
// needs, the scene world with its Lua state, and the sample played to its end.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "Engine/Host/VORNPlayer.h"
#include "Engine/Simulation/Flow/EndGameSystem.h"
#include "Engine/Simulation/Flow/GameStateHash.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Shell/Levels/LevelLaunch.h"
#include "Shell/Lua/LuaEnv.h"
#include "Shell/Lua/SceneBinding.h"
#include "Shell/Services/SimulationManager.h"
#include "tests/Shell/ShellTesting.h"

namespace VORN::BrackMoor::Testing {

namespace fs = std::filesystem;
using Engine::QVBridge::VORNPlayer;

// The app-level scripts as far as a level needs them: the scene manager's current scene, which
// records the level's calls and goes back to the home scene at the end, the scripts'
// simulation manager, which adds no cards and no upgrades, and a data manager without saves.
inline constexpr const char* Scripts = R"(
Calls = {}
SceneManager = { instance = nil }
function SceneManager:GetInstance()
  if SceneManager.instance == nil then
    SceneManager.instance = { current_scene = {} }
  end
  return SceneManager.instance
end
local scene = SceneManager:GetInstance().current_scene
local function Home() Scene.Load("Home") end
function scene:OnDefeated(stats, helper) Calls[#Calls + 1] = "defeated " .. stats.GameTime; Home() end
function scene:OnVictory(stats, helper) Calls[#Calls + 1] = "victory"; Home() end
function scene:OnQuit(stats) Calls[#Calls + 1] = "quit"; Home() end
function scene:OnCommand(command, args) Calls[#Calls + 1] = "command " .. command; return nil end
SimulationManager = {}
function SimulationManager:GetInstance() return SimulationManager end
function SimulationManager:GetCardModules() return {} end
function SimulationManager:ApplyUpgradeToHost(data) end
DataManager = {}
function DataManager:GetInstance() return DataManager end
function DataManager:GetMapSaveData(key) return nil end
function DataManager:SetMapSaveData(key, save) end
function DataManager:SetMapEntry(key, entry) end
)";

struct ShellLevel {
  // `levels`: the install's levels folder (none: the source tree's); `stepsPerFrame`: the level's
  // ticks per frame.
  explicit ShellLevel(std::optional<fs::path> levels = std::nullopt, std::int32_t stepsPerFrame = 64) {
    env.DoString(Scripts, "test");
    world.RegisterScene("Home", [](Platform::SceneWorld& w) { w.CreateObject("HomePage"); });
    LevelSceneOptions options;
    options.LevelsFolder = levels.value_or(fs::path(VORN_SOURCE_DIR) / "levels");
    options.PackagesFolder = (fs::path(VORN_SOURCE_DIR) / "packages").string();
    options.RandomSeed = 0;  // the level's own seed, as `vorn simulate`
    options.CallWaves = true;
    options.StepsPerFrame = stepsPerFrame;
    options.LuaEnv = env.State();
    // A kernel service survives scene loads, as the kernel's children do.
    manager = SimulationManager::Create(world);
    world.DontDestroyOnLoad(manager->Object());
    // In place of the service's own registration (the asset catalogue's levels).
    LevelScene::Register(world, options);
    SimulationManager::BindLua(env.State());
  }
  ~ShellLevel() {
    VORNPlayer::OverridingLevelSource.reset();
    VORNPlayer::PreloadLevelSource.reset();
    // A walk of transition maps a test left on would call into this Lua state after it is gone.
    VORNPlayer::OnTransitionMapsTraverseProgressCallback = nullptr;
    VORNPlayer::m_transitionMapPaths.reset();
  }

  LevelScene* Scene() {
    const Platform::SceneObjectId object = world.Find(LevelScene::ObjectName);
    return world.IsAlive(object) ? world.GetComponent<LevelScene>(object) : nullptr;
  }
  std::string Calls() { return env.DoString("return table.concat(Calls, ',')", "calls")[0].AsString().value_or("?"); }
  std::int32_t CallCount() { return std::stoi(env.DoString("return tostring(#Calls)", "calls")[0].AsString().value_or("0")); }
  void Enter() {
    world.LoadSceneAsync(std::string(LevelScene::SceneName));
    world.Frame();
  }
  // Frames until the scripts got a call (at most `frames`); true when they did.
  bool FramesUntilCalled(int frames) {
    for (int i = 0; i < frames; ++i) {
      world.Frame();
      binding.Poll();
      if (CallCount() > 0) return true;
    }
    return false;
  }

  Testing::ShellFixture shell;
  Platform::SceneWorld world;
  Lua::LuaEnv env;
  Lua::SceneBinding binding{env, world};
  SimulationManager* manager = nullptr;
};

struct EndOfSample {
  std::int32_t ticks;
  std::string reason;
  std::uint32_t checkpoint;
  std::uint64_t state;
};

// `entered`: the scripts loaded the level scene already (it loads at the next frame).
inline EndOfSample PlayToEnd(ShellLevel& shell, bool entered = false) {
  if (entered) shell.world.Frame();
  else shell.Enter();
  LevelScene* scene = shell.Scene();
  EXPECT_NE(scene, nullptr);
  if (scene == nullptr) return {};
  EXPECT_TRUE(shell.FramesUntilCalled(2000)) << scene->Error();
  EXPECT_FALSE(scene->Failed()) << scene->Error();
  EXPECT_TRUE(scene->EndReported());
  Engine::Simulation::HeadlessGame* game = scene->Host() ? scene->Host()->Game() : nullptr;
  if (game == nullptr) return {};
  return {game->Input().FrameCount(), game->EndGame().EndReason(),
          static_cast<std::uint32_t>(Engine::Simulation::UnitCheckPointHash(*game)), Engine::Simulation::StateHash(*game)};
}

inline void ExpectBackHome(ShellLevel& shell) {
  shell.world.Frame();
  EXPECT_EQ(shell.world.ActiveSceneName(), "Home");
  EXPECT_TRUE(shell.world.IsAlive(shell.world.Find("HomePage")));
  EXPECT_EQ(shell.Scene(), nullptr);
  EXPECT_EQ(VORNPlayer::Instance, nullptr) << "the level host went with its scene";
}

}  // namespace VORN::BrackMoor::Testing
