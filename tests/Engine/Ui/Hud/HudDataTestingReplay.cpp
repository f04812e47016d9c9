/*
 * Searches a replay's check points by name, stopping at the first match; a readable replay without
 * any check points gives false, while an unreadable one gives none.
 */
#include "tests/Engine/Ui/Hud/HudDataTesting.h"

#include "Engine/Simulation/Replay/ReplayReader.h"

namespace VORN::Engine::QVBridge::HubTesting {

std::optional<bool> ReplayHasCheatsCheckPoint(const std::filesystem::path& file) {
  const std::optional<Simulation::ReplayData> replay = Simulation::ReplayReader::ReadFile(file);
  if (!replay) return std::nullopt;
  for (const auto& checkPoint : replay->CheckPoints)
    if (checkPoint.Name == Simulation::ReplayData::CheatsCheckPoint) return true;
  return false;
}

}  // namespace VORN::Engine::QVBridge::HubTesting
