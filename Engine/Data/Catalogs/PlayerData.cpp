/*
 * Keeps gold statistics in step with the gold a player holds, and finds players by a linear search
 * in the order added. What a miss means is up to the caller of Find: GetPlayerInfo creates the
 * player, the team methods return false or 0.
 */
#include "Engine/Data/Catalogs/PlayerData.h"

#include <string>

#include "math/FMath.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Data {

using Common::FixedPointMath::FMath;
using Common::FixedPointMath::FP;

void PlayerInfo::SetGold(FP value) {
  m_goldStats.MaxGold = FMath::Max(m_goldStats.MaxGold, value);
  // Only the net change counts: going from 100 to 70 adds 30 to GoldSpent.
  const FP d = value - m_gold;
  if (d > FP::Zero) {
    m_goldStats.GoldEarned += d;
  } else if (d < FP::Zero) {
    m_goldStats.GoldSpent += -d;
  }
  m_gold = value;
}

PlayerInfo* PlayerData::Find(std::int32_t playerId) const {
  for (const auto& player : m_players) {
    if (player->PlayerId() == playerId) return player.get();
  }
  return nullptr;
}

PlayerInfo& PlayerData::GetPlayerInfo(std::int32_t playerId) {
  if (PlayerInfo* player = Find(playerId)) return *player;
  Platform::Log::Error("Cannot find player info for " + std::to_string(playerId));
  m_players.push_back(std::make_unique<PlayerInfo>(playerId, playerId, 0));
  return *m_players.back();
}

bool PlayerData::SetPlayerTeamId(std::int32_t playerId, std::int32_t teamId) {
  PlayerInfo* player = Find(playerId);
  if (player == nullptr) return false;
  player->Team = teamId;
  return true;
}

std::int32_t PlayerData::GetPlayerTeamId(std::int32_t playerId) const {
  const PlayerInfo* player = Find(playerId);
  return player ? player->Team : 0;
}

// Ids are not checked for duplicates; Find returns the player added first.
void PlayerData::Add(std::int32_t team, std::int32_t playerId, std::int32_t initialGold) {
  m_players.push_back(std::make_unique<PlayerInfo>(team, playerId, initialGold));
}

}  // namespace VORN::Engine::Data
