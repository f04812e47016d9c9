#include "Engine/Simulation/Multiplayer/MultiplayerInputProxy.h"

#include "Engine/Simulation/Actions/SimulationErrors.h"
#include "platform/log/Log.h"
#include "platform/prefs/PersistentData.h"

namespace VORN::Engine::Multiplayer {

MultiplayerInputProxy::MultiplayerInputProxy(MultiplayerManager& manager, ReplayRecord::MapData replayData)
    : m_manager(manager), m_replayData(std::move(replayData)) {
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
