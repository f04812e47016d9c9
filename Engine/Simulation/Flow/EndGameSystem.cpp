#include "Engine/Simulation/Flow/EndGameSystem.h"

#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Flow/SpawnSystem.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Simulation {

using Common::FixedPointMath::FP;
using Platform::Ecs::ComponentType;

void EndGameSystem::InitializeCrossReferences(Bootstrap::GameWorld& world) {
  m_sharedDataSystem = world.GetExistingSimulationSystem<SharedDataSystem>();
  m_spawnSystem = world.GetExistingSimulationSystem<SpawnSystem>();
  m_actionSystem = world.GetExistingSimulationSystem<ActionSystem>();
  m_componentGroup = GetEntityQuery({ComponentType::ReadWrite<Components::UnitComponent>()});
}

void EndGameSystem::CleanupCrossReferences() {
  m_sharedDataSystem = nullptr;
  m_spawnSystem = nullptr;
  m_actionSystem = nullptr;
  m_componentGroup = {};
}

EndGameSystem::EndStatus EndGameSystem::GetEndStatusForPlayer(std::int32_t player) const {
  for (const auto& [id, result] : m_playerEndResults) {
    if (id == player) return result.Status;
  }
  Platform::Log::Error("Failed to get end status for player. Unknown player ID: " + std::to_string(player) + ".");
  return EndStatus::Playing;
}

void EndGameSystem::Record(std::int32_t player, EndStatus status, std::optional<std::string> data) {
  for (auto& [id, result] : m_playerEndResults) {
    if (id == player) {
      result = PlayerEndResult{status, std::move(data)};
      return;
    }
  }
  m_playerEndResults.emplace_back(player, PlayerEndResult{status, std::move(data)});
}

void EndGameSystem::EnqueueVictoryForPlayer(std::int32_t player, std::optional<std::string> data) {
  if (m_gameEnded) return;
  Record(player, EndStatus::Victory, std::move(data));
  m_pendingGameEnd = true;
}

void EndGameSystem::EnqueueDefeatForPlayer(std::int32_t player, std::optional<std::string> data) {
  if (m_gameEnded) return;
  Record(player, EndStatus::Defeat, std::move(data));
  m_pendingGameEnd = true;
}

bool EndGameSystem::HasShip() const {
  if (!m_shipLocator) return false;
  const auto ship = m_shipLocator();
  return !ship.IsNull() && EntityManager().Exists(ship);
}

bool EndGameSystem::FindEnemy() {
  if (!m_componentGroup.IsCreated()) return false;
  for (const auto& chunk : m_componentGroup.CreateArchetypeChunkArray()) {
    for (const auto& unit : chunk.GetNativeArray(Platform::Ecs::ComponentTypeHandle<Components::UnitComponent>(true))) {
      if (unit.TeamId == -1) return true;
    }
  }
  return false;
}

void EndGameSystem::DoGameEnd() { DoGameEnd("declared"); }

void EndGameSystem::DoGameEnd(std::string reason) {
  m_endReason = std::move(reason);
  m_gameEnded = true;
  m_pendingGameEnd = false;
  if (m_resultSink) m_resultSink(m_playerEndResults);
  CollectEndGameEventAttributes();
}

bool EndGameSystem::RecordShipHp() {
  if (!HasShip()) return false;
  const auto ship = m_shipLocator();
  if (!EntityManager().HasComponent<Components::UnitHealthComponent>(ship)) return false;
  const auto health = EntityManager().GetComponentData<Components::UnitHealthComponent>(ship);
  ShipHealthPercentage = (health.Fraction() * 100).AsInt();
  EndGameStats["Engine Ship Stats - Current HP"] = health.CurHealth();
  EndGameStats["Engine Ship Stats - Max HP"] = health.MaxHealth;
  EndGameStats["Engine Ship Stats - Entity"] = ship.ToString();
  return true;
}

void EndGameSystem::CollectEndGameEventAttributes() {
  if (ShipHealthPercentage < 0 && !RecordShipHp()) ShipHealthPercentage = 0;
  if (!m_sharedDataSystem || !m_sharedDataSystem->SharedData()) return;
  const auto data = std::static_pointer_cast<const SharedData>(m_sharedDataSystem->SharedData());
  if (!data->PlayerData) return;
  try {
    const Data::PlayerInfo& player = data->PlayerData->GetPlayerInfo(data->CurrentPlayerId);
    EndGameStats["Player Gold Stats: Current"] = player.Gold().AsInt();
    EndGameStats["Player Gold Stats: Max Obtained"] = player.GoldStats().MaxGold.AsInt();
    EndGameStats["Player Gold Stats: Total Spent"] = player.GoldStats().GoldSpent.AsInt();
    EndGameStats["Player Gold Stats: Total Earned"] = player.GoldStats().GoldEarned.AsInt();
  } catch (const std::exception&) {
    // A level without a record of the current player has no gold statistics.
  }
}

const std::map<std::string, EndGameSystem::StatValue>& EndGameSystem::GetEndGameStats() {
  if (!m_gameEnded) CollectEndGameEventAttributes();
  return EndGameStats;
}

void EndGameSystem::CollectDistributionStats(const std::string& name, const std::map<std::int32_t, std::int32_t>& stats,
                                             std::map<std::string, StatValue>& output) {
  std::int64_t n = 0, sum = 0;
  for (const auto& [value, count] : stats) {
    n += count;
    sum += static_cast<std::int64_t>(value) * count;
  }
  output[name + "Length"] = static_cast<std::int32_t>(n);
  if (n <= 0) return;
  output[name + "Avg"] = static_cast<double>(sum) / static_cast<double>(n);
  output[name + "Min"] = stats.begin()->first;
  output[name + "Max"] = stats.rbegin()->first;
  struct Percentile {
    const char* suffix;
    std::int64_t per, of;
  };
  for (const Percentile p : {Percentile{"999", 999, 1000}, Percentile{"99", 99, 100}, Percentile{"90", 90, 100}, Percentile{"50", 50, 100}}) {
    std::int64_t c = 0;
    for (const auto& [value, count] : stats) {
      c += count;
      if (c * p.of >= n * p.per) {
        output[name + p.suffix] = value;
        break;
      }
    }
  }
}

void EndGameSystem::OnDeterministicUpdate() {
  if (m_gameEnded) return;
  if (m_pendingGameEnd) {
    DoGameEnd("declared");
    return;
  }
  if (DebugWin) {
    Record(1, EndStatus::Victory, std::nullopt);
    DoGameEnd("debug win");
    return;
  }
  if (DebugLose) {
    Record(1, EndStatus::Defeat, std::nullopt);
    DoGameEnd("debug lose");
    return;
  }
  if (HasShip()) {
    m_shipSpawned = true;
  } else if (m_shipSpawned) {
    if (m_disableGameEndDetection) {
      if (!m_gameEndReported) {
        m_gameEndReported = true;
        if (m_actionSystem) m_actionSystem->EnqueueGameEndEvent(false);
      }
      return;
    }
    Record(1, EndStatus::Defeat, std::nullopt);
    DoGameEnd("ship lost");
    return;
  }
  if (!m_spawnSystem || m_spawnSystem->Status != SpawnStatus::Finished || FindEnemy()) return;
  if (m_disableGameEndDetection) {
    if (!m_gameEndReported) {
      m_gameEndReported = true;
      if (m_actionSystem) m_actionSystem->EnqueueGameEndEvent(true);
    }
    return;
  }
  Record(1, EndStatus::Victory, std::nullopt);
  DoGameEnd("waves finished, no enemy left");
}

}  // namespace VORN::Engine::Simulation
