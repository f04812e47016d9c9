/*
 * Feeds the simulation with frames from the multiplayer manager and records them on the way.
 * NextFrame counts the frames handed out and passes their inputs to the recorder, if
 * StreamRecording has set one; the check point calls compare that count with the recorder's own. A
 * game can be saved in two ways: SaveRecording writes the streamed recording once, while
 * SaveReplay builds a replay from the frames the manager holds.
 */
#include "Engine/Simulation/Multiplayer/MultiplayerInputProxy.h"

#include <stdexcept>
#include <string>

#include "Engine/Simulation/Actions/SimulationErrors.h"
#include "Engine/Simulation/Replay/ReplayFile.h"
#include "platform/log/Log.h"
#include "platform/prefs/PersistentData.h"

namespace VORN::Engine::Multiplayer {

MultiplayerInputProxy::MultiplayerInputProxy(MultiplayerManager& manager, ReplayRecord::MapData replayData)
    : m_manager(manager), m_replayData(std::move(replayData)) {
  // Set on the proxy's own copy of the map data, so both ways of saving carry the same frame rate.
  m_replayData.set_frame_rate(32);
  LocalTime = [] {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
  };
}

bool MultiplayerInputProxy::DequeueTriggerData(const std::string&, std::vector<std::uint8_t>&) {
  throw Simulation::SimulationError("Not allowed in multi-player game.");
}
bool MultiplayerInputProxy::DequeueTriggerData(const std::string&, std::string&) {
  throw Simulation::SimulationError("Not allowed in multi-player game.");
}

bool MultiplayerInputProxy::NextFrame(Simulation::FrameInput*& frame) {
  if (!m_manager.NextFrame(frame)) return false;
  // Counted only after a frame was really delivered; a failed attempt must not count, or the check
  // in AddCheckPoint would be off by one.
  ++m_framesHandedOut;
  if (m_recorder && frame != nullptr) m_recorder->AddPlayersFrame(frame->PlayerInputs);
  return true;
}

void MultiplayerInputProxy::StreamRecording(std::unique_ptr<Simulation::ReplayRecorder> recorder, std::int32_t players) {
  // The player count is set before the recorder is stored, so it is known when NextFrame adds the
  // first frame.
  recorder->SetPlayerCount(players);
  m_recorder = std::move(recorder);
}

void MultiplayerInputProxy::RecordCheckPoint(const std::string& name, std::int32_t value,
                                             const std::map<std::int32_t, std::vector<std::uint8_t>>& snapshot) {
  AddCheckPoint(name, value, snapshot, nullptr);
}

void MultiplayerInputProxy::RecordSparseCheckPoint(const std::string& name, std::int32_t value,
                                                   const std::map<std::int32_t, std::vector<std::uint8_t>>& snapshot,
                                                   const NonZeroRanges& nonZero) {
  AddCheckPoint(name, value, snapshot, &nonZero);
}

void MultiplayerInputProxy::AddCheckPoint(const std::string& name, std::int32_t value,
                                          const std::map<std::int32_t, std::vector<std::uint8_t>>& snapshot,
                                          const NonZeroRanges* nonZero) {
  // Without a recorder check points are silently ignored, so the simulation can report them in any
  // game.
  if (!m_recorder) return;
  // Each name needs one check point per frame. During the third frame the count is 3, so 2 earlier
  // ones are expected; a skipped or doubled check point makes the numbers differ and throws.
  const std::int32_t expected = m_framesHandedOut - 1;
  if (const std::int32_t recorded = m_recorder->CheckPointCount(name); recorded != expected) {
    throw std::runtime_error("CheckPoint frame mismatch: current frame " + std::to_string(expected) + " but we have recorded " +
                             std::to_string(recorded) + " frames.");
  }
  m_recorder->AddCheckPoint(name, value, snapshot, nonZero);
}

void MultiplayerInputProxy::SaveRecording(const std::filesystem::path& path) {
  if (!m_recorder) throw std::logic_error(m_recordingSaved ? "The recording was saved already." : "The proxy does not stream a recording.");
  // The recorder is moved out before saving, so frames and check points that follow are no longer
  // recorded, and a second call throws even if this Save fails.
  const std::unique_ptr<Simulation::ReplayRecorder> recorder = std::move(m_recorder);
  m_recordingSaved = true;
  recorder->Save(path, m_replayData);
}

// Failures are logged and not passed on, unlike in SaveRecording, so a replay that cannot be
// written does not disturb the caller.
void MultiplayerInputProxy::SaveReplay() {
  try {
    const auto path = Simulation::ReplayFile::ReplayPath(Platform::PersistentData::Folder(), LocalTime(), true);
    Simulation::ReplayFile(m_manager.CreateReplayRecord(m_replayData)).Save(path);
    Platform::Log::Info("Replay file saved to " + path.generic_string());
  } catch (const std::exception& error) {
    Platform::Log::Error(std::string("Saving the multiplayer replay failed: ") + error.what());
  }
}

}  // namespace VORN::Engine::Multiplayer
