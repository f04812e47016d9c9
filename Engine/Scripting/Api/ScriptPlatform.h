#pragma once
// What the platform, account and environment functions of the scripting interface reach outside
// the simulation: the app that hosts the level (its named commands, the browser, analytics, the
// developer flag and the end-of-game pause) and the device's presentation of the level (music and
// sounds, the loaded terrain with its prop layers and chunks, the script lines and grids).
//
// The level host fills both for every game it builds; a game built without one (tests, tools)
// has none, and the functions answer their neutral results (nothing, false, 0, the empty text,
// -1 for a line). Nothing here is simulation state: what a script reads of it that can differ
// between devices goes through the replay log (LoggedReadKeys), and the terrain reads come from
// the loaded terrain, which is the same on every device. Main thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Engine/Scripting/Runtime/ScriptingSystem.h"

namespace VORN::Engine::Scripting {

class ScriptPlatform {
 public:
  // The handlers the host calls with a command's answer, at most once, possibly later (outside
  // the tick, on the main thread).
  using IntResultHandler = std::function<void(std::int32_t)>;
  using TextResultHandler = std::function<void(const std::optional<std::string>&)>;

  virtual ~ScriptPlatform() = default;

  // ---- The host's command channel (HUD -> game controller -> the app's OnCommand)
  // The answer; nothing when the host has none, or refuses the command for this level.
  virtual ScriptObject SendCommand(const std::string& command, const std::vector<ScriptObject>& args) = 0;
  // The same with a result handler in front of `args`; a refused command is never answered.
  virtual void SendCommandWithIntResult(const std::string& command, const std::vector<ScriptObject>& args,
                                        IntResultHandler handler) = 0;
  virtual void SendCommandWithTextResult(const std::string& command, const std::vector<ScriptObject>& args,
                                         TextResultHandler handler) = 0;

  // ---- The rest of the app
  // Opens the address in the device's browser when the host lets this level; false when refused.
  virtual bool OpenUrl(const std::string& url) = 0;
  // An analytics event with the parameters of the JSON object text, when the host lets this level.
  virtual void LogEvent(const std::string& name, const std::string& json) = 0;
  // The HUD's developer flag; false without a HUD.
  virtual bool IsDev() const = 0;
  // Whether the simulation pauses when the end-of-game screen shows; nothing without a HUD.
  virtual void SetEndgamePause(bool toPause) = 0;
  // The level's loading time as the level host measured it, seconds.
  virtual double LevelLoadingTime() const = 0;
};

// ---- The player's gems as the running level sees them: the level's SimulateGems when set,
// else the host's answer to the command "GetGems" (a number truncated toward zero, anything
// else 0: a game without a host has none). No script function reads it.
std::int32_t GetGemsInternal();
// ---- end of gems

// Positions are world positions (x, y, z); colours RGBA 0..1.
class ScriptEnvironment {
 public:
  using Float2 = ScriptingSystem::Float2;
  using Float3 = ScriptingSystem::Float3;
  struct Color {
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
  };

  virtual ~ScriptEnvironment() = default;

  // ---- Music and sound (nothing without the level's sound manager)
  virtual void PlayMusic(const std::string& /*name*/) {}
  virtual void SetMusicVolume(float /*volume*/) {}
  virtual void PauseMusic() {}
  virtual void ResumeMusic() {}
  // One copy of the level's clip of that name or path; `volume` <= 0 plays at full volume.
  virtual void PlaySound(const std::string& /*nameOrPath*/, float /*volume*/) {}
  // ---- Button click sounds: whether the level has loaded a clip of that name or path
  virtual bool HasSoundClip(const std::string& /*nameOrPath*/) const { return false; }
  // ---- end of button click sounds

  // ---- The loaded terrain ((0, 0) and 0 without one)
  virtual Float2 GetMapSize() const { return {}; }
  virtual Float2 GetMapCenterPoint() const { return {}; }
  virtual std::int32_t GetTerrainTypeAtPoint(float /*x*/, float /*z*/) const { return 0; }
  virtual float GetTerrainHeightAtPoint(float /*x*/, float /*z*/) const { return 0.0f; }

  // ---- Prop layers and terrain chunks (false, (0, 0, 0) and 0 without them)
  virtual void ChangePropLayerDisplay(const std::string& /*layer*/, bool /*display*/) {}
  virtual void LoadPropLayer(const std::string& /*layer*/, bool /*initialDisplay*/) {}
  virtual void UnloadPropLayer(const std::string& /*layer*/) {}
  virtual bool GetPropLayerLoadStatus(const std::string& /*layer*/) const { return false; }
  virtual Float3 GetTerrainChunkPosition(const std::string& /*chunk*/) const { return {}; }
  // `duration` < 0.001 in magnitude moves at once.
  virtual bool SetTerrainChunkPosition(const std::string& /*chunk*/, Float3 /*pos*/, float /*duration*/) { return false; }
  virtual std::int32_t InstantiateTerrainChunk(const std::string& /*chunk*/, Float3 /*pos*/) { return 0; }
  virtual void DestroyTerrainChunkInstance(std::int32_t /*instanceId*/) {}
  virtual Float3 GetTerrainChunkInstancePosition(std::int32_t /*instanceId*/) const { return {}; }
  virtual bool SetTerrainChunkInstancePosition(std::int32_t /*instanceId*/, Float3 /*pos*/, float /*duration*/) { return false; }

  // ---- Script lines and grids (-1 and nothing without the line renderer). `sprite` empty: an
  // untextured line; else the level's image of that name repeated every `texMultiplier` units.
  virtual std::int32_t AddLine(Float3 /*start*/, Float3 /*end*/, float /*width*/, Color /*color*/, bool /*rectCap*/,
                               const std::string& /*sprite*/, float /*texMultiplier*/) {
    return -1;
  }
  virtual std::int32_t AddGrid(Float3 /*center*/, float /*width*/, float /*height*/, std::int32_t /*xCount*/,
                               std::int32_t /*zCount*/, float /*lineWidth*/, Color /*color*/, bool /*rectCap*/,
                               const std::string& /*sprite*/, float /*texMultiplier*/) {
    return -1;
  }
  virtual void RemoveLine(std::int32_t /*lineId*/) {}
  virtual void MoveLine(std::int32_t /*lineId*/, Float3 /*start*/, Float3 /*end*/, float /*duration*/) {}
  virtual void RemoveAllLines() {}
  virtual void SetLineColor(std::int32_t /*lineId*/, Color /*color*/) {}
  virtual void SetLineDisplay(std::int32_t /*lineId*/, bool /*display*/) {}
  virtual void RemoveGrid(std::int32_t /*gridId*/) {}
};

// The simulated leaderboard entry of the player (SimulateLeaderBoard): kept for the app's run,
// across levels. Reset starts it again (tests).
struct SimulatedLeaderBoard {
  static inline double Score = 0.0;
  static inline std::string Payload;
  static inline std::int32_t Time = 0;  // seconds since 1970-01-01, universal time
  static inline std::string Name;
  static void Reset() {
    Score = 0.0;
    Payload.clear();
    Time = 0;
    Name.clear();
  }
};

}  // namespace VORN::Engine::Scripting
