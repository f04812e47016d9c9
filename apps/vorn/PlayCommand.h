#pragma once
// The pieces of `vorn play` (PlayCommand.cpp): its options, the run of the frame loop
// (PlayLoop.cpp), the level scene built at each load (PlayLevelScene.cpp) and the --multiplayer
// match (PlayMultiplayer.cpp), each in a file of its own so that each includes only what it uses.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace VORN::Engine::Multiplayer {
class MultiplayerManager;
}
namespace VORN::Engine::QVBridge {
class SceneManager;
class VORNPlayer;
}  // namespace VORN::Engine::QVBridge

namespace VORN::App {
class LevelView;
}

namespace VORN::App::Playing {

struct PlayOptions {
  std::string folder;
  std::string packages;
  std::string assets;
  std::string replay;
  std::optional<std::int32_t> seed;
  float speed = 1.0f;
  std::string size;  // empty: 1280x720, or 720x1280 with --portrait
  bool headless = false;
  bool desktop = false;  // headless only: play as on a desktop (a window always is one)
  std::int32_t frames = 0;  // 0: until the window closes (windowed only)
  std::string screenshot;
  std::string input;
  std::string audioOut;
  bool callWaves = false;
  bool trusted = false;
  std::int32_t traceActors = 0;  // rendered frames whose actor events and renderer calls are printed
  std::string record;  // replay file to write; empty: the replays folder, once the game ends
  bool recordCheckPoints = false;
  bool touchSim = false;  // mouse clicks act as taps
  bool portrait = false;  // the level laid out for a portrait screen
  bool dev = false;       // developer mode (the HUD's debug panel and text commands)
  bool cheat = false;     // the developer cheat keys (gold, tower casts, defeat and victory)
  bool exitOnEnd = false; // end the command once the HUD has reported the level's result
  bool perf = false;      // the performance overlay from the start
  // The development overlays: the engine log's lines and the screen statistics.
  bool logView = false;
  bool screenStats = false;
  // --shell: the level starts through the shell's debug starter, the app-level scripts running
  // in the shell's kernel beside it; --save hands them a debug save, --creep-level a creep level.
  bool shell = false;
  std::string save;
  std::int32_t creepLevel = 0;
  // --multiplayer: matchmaking for two through the deployment's lobby (--deployment FILE, else
  // the persistent data folder's deployment.json); the level waits for the other player.
  bool multiplayer = false;
  std::string deployment;
};

// Plays the level as the options say; returns the command's exit code.
int Play(const PlayOptions& options);

// The name of the scene that plays the level.
constexpr const char* LevelSceneName = "LevelPlayer";

// Adds the level scene to `scenes`, built afresh at each load (the first, a restart, another
// level): its HUD (with `hasHud`), the level host over the view's persistent scene pieces (in
// `multiplayer`'s match when given) and the stand-alone game controller, which sets
// `levelResult`; `host` is the host of the scene last built. Everything given outlives `scenes`.
void AddLevelScene(Engine::QVBridge::SceneManager& scenes, LevelView& view, const PlayOptions& options, bool hasHud,
                   Engine::Multiplayer::MultiplayerManager* multiplayer, std::optional<bool>& levelResult,
                   Engine::QVBridge::VORNPlayer*& host);
// Loads the level scene now; false, with the reason printed, when it cannot be built.
bool LoadLevelScene(Engine::QVBridge::SceneManager& scenes);

// ---- --multiplayer: the match's manager, which outlives the level scene that plays it, and its
// routines (the matchmaking, the upload loop), which run once per rendered frame.
class PlayMultiplayer {
 public:
  // The match of the deployment's lobby for `level`; none (with the reason printed) when the
  // deployment names no lobby.
  static std::unique_ptr<PlayMultiplayer> Open(const PlayOptions& options, const std::string& level);
  ~PlayMultiplayer();
  PlayMultiplayer(const PlayMultiplayer&) = delete;
  PlayMultiplayer& operator=(const PlayMultiplayer&) = delete;

  Engine::Multiplayer::MultiplayerManager& Manager() noexcept;
  // Starts the matchmaking for two: `launched` once the lobby has launched the game with another
  // player, else `failure` says why it failed.
  void Matchmake(bool& launched, std::optional<std::string>& failure);
  // The routines' step of a rendered frame.
  void Pump();
  // The game launched: its line on standard error, then the upload loop starts.
  void Launched();
  // The match's lines of the summary on standard output.
  void PrintResult() const;

 private:
  struct Parts;
  explicit PlayMultiplayer(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> m_parts;
};
// ---- end of --multiplayer

}  // namespace VORN::App::Playing
