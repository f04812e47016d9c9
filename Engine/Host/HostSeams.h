#pragma once
// The pieces of a level scene that the level host calls while it builds and runs a level and
// that belong to other parts of the presentation (the terrain, the weather, the camera rig, the
// HUD, the input controller). Each is optional: a headless game has none, and the host skips
// every call on a missing one. The program's own implementations stand in until those parts
// exist (FixedCameraRig, SideFileTerrain); tests record the calls.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Engine/Scripting/Runtime/ScriptingEngine.h"
#include "platform/routines/Routine.h"

namespace vorn::engine::proto {
class CameraSettings;
class DataFile;
class InputSettings;
}  // namespace vorn::engine::proto

namespace VORN::Engine::Simulation {
class InputSystem;
namespace Bootstrap {
class GameWorld;
}
}  // namespace VORN::Engine::Simulation
namespace VORN::Engine::Scripting {
class ScriptingSystem;
class ScriptJoysticks;
class ScriptHud;
}
namespace VORN::Engine::Ui {
class InGameUi;
}

namespace VORN::Engine::QVBridge {

struct LevelResources;
class GameController;  // Engine/Ui/Hud/GameController.h

// The terrain loader (the scene's terrain object).
class TerrainLoader {
 public:
  virtual ~TerrainLoader() = default;
  // The terrain JSON text loaded last ("" before the first load).
  virtual const std::string& LastLoadedJsonFile() const = 0;
  // Loads a terrain from its JSON text, reporting progress in [0, 1]. A terrain that cannot be
  // loaded ends the routine with an exception saying why.
  virtual Platform::Routine LoadFileFromJsonAsync(std::string json, bool loadMaterials, std::function<void(float)> progress) = 0;
  // The tile-map generator's grid-graph switch of the terrain loaded last.
  virtual bool UseGridGraph() const = 0;
};

class WeatherSetup {
 public:
  virtual ~WeatherSetup() = default;
  virtual void LoadDataAndInit(std::int32_t timeOfDay, std::int32_t weather, bool hasRain, bool hasSnow, bool hasCloud,
                               bool hasStar) = 0;
};

class CameraRig {
 public:
  virtual ~CameraRig() = default;
  virtual void LoadSettings(const vorn::engine::proto::CameraSettings* settings) = 0;
  virtual void LoadFinished() = 0;
};

// The UI hub as world creation and clean-up bind it.
class LevelHud {
 public:
  virtual ~LevelHud() = default;
  virtual void SetWorld(Simulation::Bootstrap::GameWorld* world) = 0;
  virtual void SetScriptingSystem(Scripting::ScriptingSystem* scripting) = 0;
  virtual void SetDataTranslationEntries(const vorn::engine::proto::DataFile* data) = 0;
  // The art the level's load brought (its declared sprites, atlases, fonts and font materials),
  // for the hub's look-ups by name; the hub keeps what it needs. Nothing by default.
  virtual void SetLevelResources(const LevelResources& /*resources*/) {}
  virtual void OnLevelLoaded() = 0;
  virtual void SetUiXmls(std::int32_t currentPlayerId, std::size_t documents) = 0;
  // Plays another level (the scene reloads through the level's game controller).
  virtual void PlayLevel(const std::string& path, const std::string& displayName) = 0;
  // The other requests that leave the level or reach beyond it, as the level's scripts make
  // them through the local player; the hub hands them to the level's game controller. A HUD
  // without one ignores them (and SendCommand answers nothing).
  virtual void PlayLevelWithData(const std::string& /*path*/, const std::string& /*displayName*/, const std::string& /*data*/,
                                 const std::vector<std::string>& /*usedUnits*/) {}
  virtual void EnterMultiplayerLevel(const std::string& /*level*/, const std::string& /*data*/) {}
  virtual void ExitMultiplayerLevel(const std::string& /*result*/) {}
  virtual void Restart() {}
  virtual void Quit() {}
  virtual void HidePauseMenu() {}
  // The platform's back button, and the music and sound switches following their preferences,
  // as the app's scripts pass them on through the level host. Nothing by default.
  virtual void OnBackButton() {}
  virtual void UpdateMusicState() {}
  virtual Scripting::ScriptObject SendCommand(const std::string& /*command*/, const std::vector<Scripting::ScriptObject>& /*args*/) {
    return {};
  }
  // ---- The level scripts' host commands with result handlers and the end-of-game pause ----
  // The game controller the requests go to (null: none), and whether the end-of-game screen
  // leaves the simulation running. A HUD without them has no controller and keeps its default.
  virtual GameController* GetGameController() const noexcept { return nullptr; }
  virtual void SetSuppressEndgamePause(bool /*suppress*/) noexcept {}
  // ---- end of host commands with result handlers
  // The host of the script-built UI the hub keeps; null when it keeps none (the level host then
  // makes a standalone one).
  virtual Ui::InGameUi* InGameUiHost() noexcept { return nullptr; }
  // The markers of the local player's orders at a world point: a move, a refused order or cast, a
  // rally point; the level host hands them to the local input and the ability system. Nothing by
  // default.
  virtual void ShowCommandMove(float /*x*/, float /*y*/, float /*z*/) {}
  virtual void ShowCommandFail(float /*x*/, float /*y*/, float /*z*/) {}
  virtual void ShowCommandRally(float /*x*/, float /*y*/, float /*z*/) {}
  // A damage number at a world point for a player, while the damage-number switch is on.
  virtual void ShowDamageNumber(float /*x*/, float /*y*/, float /*z*/, float /*amount*/, std::int32_t /*playerId*/) {}
  // The HUD's on-screen joysticks as the level's scripts set them up; null when it has none.
  virtual Scripting::ScriptJoysticks* ScriptJoysticks() { return nullptr; }
  // The HUD the level's scripts drive (their UI commands and HUD calls); null when the hub
  // takes none (the scripts' calls then change nothing).
  virtual Scripting::ScriptHud* ScriptingHud() noexcept { return nullptr; }
};

class InputControl {
 public:
  virtual ~InputControl() = default;
  virtual void Initialize(Simulation::InputSystem& inputSystem, const vorn::engine::proto::InputSettings* settings,
                          std::int32_t playerId) = 0;
  virtual void CleanUp() = 0;
};

// A terrain read from the level's terrain JSON side file for what the host needs of it (the
// grid-graph switch); it builds no meshes. A text that is not a terrain throws, naming why.
class SideFileTerrain final : public TerrainLoader {
 public:
  const std::string& LastLoadedJsonFile() const override { return m_last; }
  Platform::Routine LoadFileFromJsonAsync(std::string json, bool loadMaterials, std::function<void(float)> progress) override;
  bool UseGridGraph() const override { return m_useGridGraph; }

 private:
  std::string m_last;
  bool m_useGridGraph = false;
};

}  // namespace VORN::Engine::QVBridge
