#pragma once
// The HUD's one way out of a level: everything that reaches beyond the level (restarting,
// quitting, reporting victory or defeat, playing another level, entering or leaving a
// multiplayer level, named commands for the app's scripts, button click sounds) goes from the
// hub to the object that implements GameController; the level's game controller registers
// itself as that object. GameStats is the result record handed to the result calls; its field
// names are read by name by the app's scripts. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Engine/Scripting/Runtime/ScriptingEngine.h"
#include "Engine/Simulation/Flow/EndGameSystem.h"
#include "platform/routines/Routine.h"

namespace VORN::Engine::QVBridge {

class SnapshotsCapturer;

struct GameStats {
  GameStats() = default;
  // Writes the statistics map to ExtraEventAttributes as one JSON object.
  GameStats(float shipHp, std::int32_t gameTime, std::int32_t wave, std::int32_t goldUsed, std::int32_t goldLeft,
            const std::map<std::string, Simulation::EndGameSystem::StatValue>& stats, SnapshotsCapturer* snapshots);

  float ShipHp = 0.0f;             // percent; 0 on defeat
  std::int32_t GameTime = 0;       // simulated milliseconds
  std::int32_t Wave = 0;
  std::int32_t GoldUsed = 0;
  std::int32_t GoldLeft = 0;
  std::string ExtraEventAttributes = "{}";
  SnapshotsCapturer* Snapshots = nullptr;  // none without the developer tools
};

class GameController {
 public:
  using ScriptObject = Scripting::ScriptObject;
  virtual ~GameController() = default;
  virtual void Restart(const GameStats& stats) = 0;
  virtual void Quit(const GameStats& stats) = 0;
  virtual ScriptObject OnCommand(const std::string& command, const std::vector<ScriptObject>& args) = 0;
  virtual void OnDefeated(const GameStats& stats, bool showReplayHelper) = 0;
  virtual void OnVictory(const GameStats& stats, bool showContinueHelper) = 0;
  virtual void SetButtonClickSound(const void* ui, const std::string& clip) = 0;
  virtual void PlayLevel(const std::string& baseLevelEntry, const std::string& targetLevelPath,
                         const std::string& targetLevelName) = 0;
  virtual void PlayLevelWithData(const std::string& baseLevelEntry, const std::string& targetLevelPath,
                                 const std::string& targetLevelName, const std::string& data,
                                 const std::vector<std::string>& usedUnits) = 0;
  virtual void EnterMultiplayerLevel(const std::string& level, const std::string& data) = 0;
  virtual void ExitMultiplayerLevel(const std::string& result) = 0;

  // ---- Commands answered through a result handler ----
  // OnCommand with `handler` in front of `args` (the app's scripts call it with the answer, an
  // int or a text, possibly later, on the main thread). The defaults pass nothing in its place,
  // so a controller that takes no handlers never answers.
  using IntResultHandler = std::function<void(std::int32_t)>;
  using TextResultHandler = std::function<void(const std::optional<std::string>&)>;
  virtual void OnCommandWithIntResult(const std::string& command, const std::vector<ScriptObject>& args,
                                      IntResultHandler /*handler*/) {
    OnCommand(command, WithHandlerPlace(args));
  }
  virtual void OnCommandWithTextResult(const std::string& command, const std::vector<ScriptObject>& args,
                                       TextResultHandler /*handler*/) {
    OnCommand(command, WithHandlerPlace(args));
  }
  static std::vector<ScriptObject> WithHandlerPlace(const std::vector<ScriptObject>& args) {
    std::vector<ScriptObject> all{ScriptObject()};
    all.insert(all.end(), args.begin(), args.end());
    return all;
  }
  // ---- end of commands answered through a result handler ----
};

}  // namespace VORN::Engine::QVBridge
