#pragma once
// GameStatistics: what the player's cards achieved during a level, per card name: damage dealt
// and taken, healing, shield barrier, towers built, deaths, and the mana the ship consumed.
// Amounts arrive as FP and are kept as single-precision floats, added in arrival order. Every
// map lists its cards in the order they were first added, on every device.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "math/FP.h"

namespace VORN::Engine::Simulation {

// A map from card name to value that keeps the order of first insertion.
template <class T>
class CardMap {
 public:
  // The value under `key`, or T{} when absent.
  T GetValue(std::string_view key) const {
    const auto it = m_index.find(key);
    return it == m_index.end() ? T{} : m_entries[it->second].second;
  }
  T& operator[](std::string_view key) {
    const auto it = m_index.find(key);
    if (it != m_index.end()) return m_entries[it->second].second;
    m_index.emplace(std::string(key), m_entries.size());
    m_entries.emplace_back(std::string(key), T{});
    return m_entries.back().second;
  }
  const std::vector<std::pair<std::string, T>>& Entries() const noexcept { return m_entries; }
  std::size_t Count() const noexcept { return m_entries.size(); }
  void Clear() {
    m_entries.clear();
    m_index.clear();
  }

 private:
  std::vector<std::pair<std::string, T>> m_entries;
  std::map<std::string, std::size_t, std::less<>> m_index;
};

// One value of the end-of-game statistics.
using EndGameStatValue = std::variant<std::int32_t, float>;
// End-of-game statistics by key; an entry written again keeps its place.
using EndGameStats = CardMap<EndGameStatValue>;

class GameStatistics {
 public:
  using FP = Common::FixedPointMath::FP;

  void AddCardDamageDealt(std::string_view name, FP damage) { CardDamageDealt[name] += damage.AsFloat(); }
  void AddCardDamageTaken(std::string_view name, FP damage) { CardDamageTaken[name] += damage.AsFloat(); }
  void AddCardDamageHeal(std::string_view name, FP damage) { CardDamageHealed[name] += damage.AsFloat(); }
  void AddCardDamageBarrier(std::string_view name, FP damage) { CardDamageBarrier[name] += damage.AsFloat(); }
  void AddCardTowerBuilt(std::string_view name) { ++CardTowerBuilt[name]; }
  void AddCardDeathCount(std::string_view name) { ++CardDeathCount[name]; }
  void AddManaConsumed(FP mana) { ManaConsumed += mana.AsFloat(); }

  // Empties the six maps and sets ManaConsumed to 0.
  void Reset();
  // Writes "<card> Damage Dealt", "... Damage Taken", "... Damage Healed", "... Damage Barrier",
  // "... Tower Built", "... Death Count" and "Mana Consumed" into `stats`, replacing entries
  // with the same key.
  void CollectEndGameStats(EndGameStats& stats) const;

  CardMap<float> CardDamageDealt;
  CardMap<float> CardDamageTaken;
  CardMap<float> CardDamageHealed;
  CardMap<float> CardDamageBarrier;
  CardMap<std::int32_t> CardTowerBuilt;
  CardMap<std::int32_t> CardDeathCount;
  float ManaConsumed = 0;
};

}  // namespace VORN::Engine::Simulation
