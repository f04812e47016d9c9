#pragma once
// What `vorn simulate --record` and `vorn replay` share besides the headless game itself and
// its summary: the determinism switch while the world is built, and the recording of a game
// into a replay file as it runs.

#include <filesystem>
#include <memory>
#include <string>

namespace VORN::Engine::Simulation {
class LocalInputProxy;
class ReplayRecorder;
}  // namespace VORN::Engine::Simulation

namespace VORN::Engine::QVBridge {
class VORNPlayer;
}

namespace VORN::App {

// Starts the host and pumps its loading without a window until the game runs or the load
// fails; false (with the host's LoadError set) when no game runs.
bool LoadHeadless(Engine::QVBridge::VORNPlayer& host);

// Turns the determinism checkpoints on (when `on`) for the worlds built while it lives.
class DeterministicLogSwitch {
 public:
  explicit DeterministicLogSwitch(bool on);
  ~DeterministicLogSwitch();
  DeterministicLogSwitch(const DeterministicLogSwitch&) = delete;
  DeterministicLogSwitch& operator=(const DeterministicLogSwitch&) = delete;

 private:
  bool m_previous;
};

// The recorder of a game to be saved at `path`: its spools go in the same folder. Raises
// ReplayFileError when they cannot be made there.
std::unique_ptr<Engine::Simulation::ReplayRecorder> StartRecording(const std::filesystem::path& path);
// Saves what `proxy` recorded as the replay file at `path`; on failure prints the reason and
// returns false.
bool SaveRecording(const std::string& command, const std::string& path, Engine::Simulation::LocalInputProxy& proxy);

}  // namespace VORN::App
