#pragma once
// The players of a level: team, player id, gold and gold statistics. The loader adds them; the
// simulation, scripts and HUD read and change them on the main thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "math/FP.h"

namespace VORN::Engine::Data {

class PlayerInfo {
 public:
  using FP = Common::FixedPointMath::FP;
  static constexpr std::int32_t DefaultPlayerId = 1;
  static constexpr std::int32_t DefaultTeamId = 1;
  static constexpr std::int32_t DefaultEnemyPlayerId = -1;
  static constexpr std::int32_t DefaultEnemyTeamId = -1;

  struct PlayerGoldStats {
    FP MaxGold, GoldEarned, GoldSpent;
  };

  PlayerInfo(std::int32_t team, std::int32_t playerId, std::int32_t initialGold)
      : Team(team), m_playerId(playerId), m_gold(FP(initialGold)) {}

  std::int32_t PlayerId() const { return m_playerId; }
  FP Gold() const { return m_gold; }
  // Also updates GoldStats: the largest gold held, and what was earned and spent.
  void SetGold(FP value);
  const PlayerGoldStats& GoldStats() const { return m_goldStats; }

  std::int32_t Team;

 private:
  std::int32_t m_playerId;
  FP m_gold;
  PlayerGoldStats m_goldStats;
};

class PlayerData {
 public:
  // The first player with that id; a missing one is logged, created (team = id, gold 0) and kept.
  PlayerInfo& GetPlayerInfo(std::int32_t playerId);
  PlayerInfo& DefaultPlayerInfo() { return GetPlayerInfo(PlayerInfo::DefaultPlayerId); }
  bool SetPlayerTeamId(std::int32_t playerId, std::int32_t teamId);  // false when there is no such player
  std::int32_t GetPlayerTeamId(std::int32_t playerId) const;        // 0 when there is no such player
  void Add(std::int32_t team, std::int32_t playerId, std::int32_t initialGold);

  // In the order added. Pointers to players stay valid while the catalog lives.
  const std::vector<std::unique_ptr<PlayerInfo>>& AllPlayers() const { return m_players; }

 private:
  PlayerInfo* Find(std::int32_t playerId) const;

  std::vector<std::unique_ptr<PlayerInfo>> m_players;
};

}  // namespace VORN::Engine::Data
