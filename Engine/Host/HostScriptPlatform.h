#pragma once
// The level host's side of the scripts' platform and environment functions (ScriptPlatform.h).
//
// LevelScriptPlatform passes a level script's host commands through the HUD to the level's game
// controller, after the host's trust filter (LevelSource.h): a downloaded level's refused
// commands never leave the engine (the script sees the neutral answer and the log says why, once
// per command and level). It also opens URLs (filtered the same way), sends analytics events,
// and answers the developer flag, the end-of-game pause and the level's loading time. Without a
// HUD no command reaches a host.
//
// LevelScriptEnvironment reaches the scene's sound manager and line renderer (a drawn game's; none
// headless), the level's tile map and the host's terrain chunk service (every game).
//
// Both are owned by the level host, which outlives the scripts; every piece they borrow is the
// host's or the scene's and lives as long. Main thread only.

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Host/LevelSource.h"
#include "Engine/Scripting/Api/ScriptPlatform.h"

namespace VORN::Engine::Presentation {
class SoundManager;
class LineRenderingManager;
}  // namespace VORN::Engine::Presentation

namespace VORN::Engine::QVBridge {

class LevelHud;
class LevelTileMap;
class VORNPlayer;

class LevelScriptPlatform final : public Scripting::ScriptPlatform {
 public:
  using ScriptObject = Scripting::ScriptObject;

  // `origin` gives the level's origin at each call (the host's level source); `hud` may be null.
  LevelScriptPlatform(std::function<LevelOrigin()> origin, LevelHud* hud) : m_origin(std::move(origin)), m_hud(hud) {}

  // Asks the player whether a downloaded level may open the https address; none: refused.
  std::function<bool(std::string_view url)> ConfirmOpenUrl;
  // Whether the HUD shows developer tools (the level source's developer mode).
  std::function<bool()> DeveloperMode;
  // The level's loading time, seconds.
  std::function<double()> LoadingTime;

  ScriptObject SendCommand(const std::string& command, const std::vector<ScriptObject>& args) override;
  void SendCommandWithIntResult(const std::string& command, const std::vector<ScriptObject>& args,
                                IntResultHandler handler) override;
  void SendCommandWithTextResult(const std::string& command, const std::vector<ScriptObject>& args,
                                 TextResultHandler handler) override;
  bool OpenUrl(const std::string& url) override;
  void LogEvent(const std::string& name, const std::string& json) override;
  bool IsDev() const override;
  void SetEndgamePause(bool toPause) override;
  double LevelLoadingTime() const override { return LoadingTime ? LoadingTime() : 0.0; }

 private:
  // Whether the trust filter lets the command through; logs a refusal once per command.
  bool Allowed(const std::string& command);

  std::function<LevelOrigin()> m_origin;
  LevelHud* m_hud;
  std::set<std::string> m_refused;
};

class LevelScriptEnvironment final : public Scripting::ScriptEnvironment {
 public:
  // `host` answers the chunk service of the current terrain and the level's sound clips; `sound`
  // and `lines` may be null.
  LevelScriptEnvironment(VORNPlayer& host, const LevelTileMap& tileMap, Presentation::SoundManager* sound,
                         Presentation::LineRenderingManager* lines)
      : m_host(host), m_tileMap(tileMap), m_sound(sound), m_lines(lines) {}

  void PlayMusic(const std::string& name) override;
  void SetMusicVolume(float volume) override;
  void PauseMusic() override;
  void ResumeMusic() override;
  void PlaySound(const std::string& nameOrPath, float volume) override;
  bool HasSoundClip(const std::string& nameOrPath) const override;

  Float2 GetMapSize() const override;
  Float2 GetMapCenterPoint() const override;
  std::int32_t GetTerrainTypeAtPoint(float x, float z) const override;
  float GetTerrainHeightAtPoint(float x, float z) const override;

  void ChangePropLayerDisplay(const std::string& layer, bool display) override;
  void LoadPropLayer(const std::string& layer, bool initialDisplay) override;
  void UnloadPropLayer(const std::string& layer) override;
  bool GetPropLayerLoadStatus(const std::string& layer) const override;
  Float3 GetTerrainChunkPosition(const std::string& chunk) const override;
  bool SetTerrainChunkPosition(const std::string& chunk, Float3 pos, float duration) override;
  std::int32_t InstantiateTerrainChunk(const std::string& chunk, Float3 pos) override;
  void DestroyTerrainChunkInstance(std::int32_t instanceId) override;
  Float3 GetTerrainChunkInstancePosition(std::int32_t instanceId) const override;
  bool SetTerrainChunkInstancePosition(std::int32_t instanceId, Float3 pos, float duration) override;

  std::int32_t AddLine(Float3 start, Float3 end, float width, Color color, bool rectCap, const std::string& sprite,
                       float texMultiplier) override;
  std::int32_t AddGrid(Float3 center, float width, float height, std::int32_t xCount, std::int32_t zCount, float lineWidth,
                       Color color, bool rectCap, const std::string& sprite, float texMultiplier) override;
  void RemoveLine(std::int32_t lineId) override;
  void MoveLine(std::int32_t lineId, Float3 start, Float3 end, float duration) override;
  void RemoveAllLines() override;
  void SetLineColor(std::int32_t lineId, Color color) override;
  void SetLineDisplay(std::int32_t lineId, bool display) override;
  void RemoveGrid(std::int32_t gridId) override;

 private:
  bool HasTerrain() const;

  VORNPlayer& m_host;
  const LevelTileMap& m_tileMap;
  Presentation::SoundManager* m_sound;
  Presentation::LineRenderingManager* m_lines;
};

}  // namespace VORN::Engine::QVBridge
