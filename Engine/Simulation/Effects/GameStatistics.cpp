/*
 * Empties the per-card totals of a level and flattens them into one table keyed by card name plus
 * statistic.
 */
#include "Engine/Simulation/Effects/GameStatistics.h"

namespace VORN::Engine::Simulation {

void GameStatistics::Reset() {
  CardDamageDealt.Clear();
  CardDamageTaken.Clear();
  CardDamageHealed.Clear();
  CardDamageBarrier.Clear();
  CardTowerBuilt.Clear();
  CardDeathCount.Clear();
  ManaConsumed = 0;
}

void GameStatistics::CollectEndGameStats(EndGameStats& stats) const {
  const auto copy = [&stats](const auto& map, const char* suffix) {
    // A card "Archer" with 12.5 dealt becomes "Archer Damage Dealt" = 12.5. The suffix keeps the
    // six maps from overwriting one another's entries.
    for (const auto& [card, value] : map.Entries()) stats[card + suffix] = value;
  };
  copy(CardDamageDealt, " Damage Dealt");
  copy(CardDamageTaken, " Damage Taken");
  copy(CardDamageHealed, " Damage Healed");
  copy(CardDamageBarrier, " Damage Barrier");
  copy(CardTowerBuilt, " Tower Built");
  copy(CardDeathCount, " Death Count");
  stats["Mana Consumed"] = ManaConsumed;
}

}  // namespace VORN::Engine::Simulation
