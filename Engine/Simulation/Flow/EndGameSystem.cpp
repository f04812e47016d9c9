/*
 * Decides when the game ends, records each player's result and gathers the closing statistics.
 * Scripts declare results through the Enqueue methods, which only mark the end as pending; the
 * next update carries it out. Without a declaration, the update checks the debug flags, then the
 * loss of the ship, then whether the waves are finished with no enemy left. Endings go through
 * DoGameEnd, which hands the results to the sink and then runs the registered collectors. With
 * detection disabled, the ship and wave rules only notify the action system, once.
 */
#include "Engine/Simulation/Flow/EndGameSystem.h"

#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Flow/SpawnSystem.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "platform/log/Log.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace VORN::Engine::Simulation {

using Common::FixedPointMath::FP;
using Platform::Ecs::ComponentType;

namespace {

using Platform::Ecs::Entity;
using Platform::Ecs::EntityManager;
using Platform::Ecs::EntityQuery;

// Missing data, a missing catalog and an unknown type id all give an empty name instead of
// failing.
std::string UnitTypeName(const SharedData* data, std::int32_t typeId) {
  if (!data || !data->UnitTypeData) return {};
  const auto* type = data->UnitTypeData->Get(typeId);
  return type ? type->Name : std::string();
}

// Every unit of the query whose type is named in `names`, in query order.
template <class F>
void ForUnitsNamed(const SharedData* data, const EntityQuery& units, EntityManager& manager, const std::set<std::string>& names,
                   F&& visit) {
  for (const Entity e : units.ToEntityArray()) {
    // The collectors read the health component in their callbacks without testing for it, so units
    // lacking it must be dropped here.
    if (!manager.HasComponent<Components::UnitHealthComponent>(e)) continue;
    const std::string name = UnitTypeName(data, manager.GetComponentData<Components::UnitComponent>(e).Info.TypeId);
    if (names.count(name)) visit(e, name);
  }
}

// The share of health left over a chosen set of units, in whole percent. Units that are gone stay
// in the total with the maximum noted when they were added. With one unit at 50 of 100 and a
// removed one noted at 300, the sum is 50 and the total 400; 12.5 is cut to 12.
class HpPercentageCollector final : public EndGameSystem::EndGameStatsCollector {
 public:
  // Adds the unit `e` once: false when the statistic already holds it.
  bool Add(Entity e, double maxHp) {
    // The set guards against counting a unit twice; a repeated add also keeps the maximum noted
    // the first time.
    if (!m_held.insert(e).second) return false;
    m_entities.emplace_back(e, maxHp);
    return true;
  }
  EndGameSystem::StatValue Collect(const SharedData*, const EntityQuery&, EntityManager& manager) override {
    double sum = 0, total = 0;
    for (const auto& [e, maxHp] : m_entities) {
      if (manager.Exists(e) && manager.HasComponent<Components::UnitHealthComponent>(e)) {
        const auto health = manager.GetComponentData<Components::UnitHealthComponent>(e);
        // A unit still present counts with its maximum at collection time, not the noted one, so
        // changes to its maximum health are followed.
        total += health.MaxHealth.AsDouble();
        sum += health.CurHealthClamped().AsDouble();
      } else {
        total += maxHp;  // a removed unit counts as having lost all its health
      }
    }
    // With no units, or none with any maximum health, the share is reported as full, which also
    // avoids dividing by zero.
    if (total <= 0) return std::int32_t{100};
    // Within 0 to 100 for health in its range; units of negative maximum health can push the
    // share past any int, so it is held to the int's range before the conversion.
    return static_cast<std::int32_t>(std::clamp(sum / total * 100, -2147483648.0, 2147483647.0));
  }
  std::string TypeName() const override { return "HpPercentageCollector"; }
  std::size_t Count() const noexcept { return m_entities.size(); }

 private:
  std::vector<std::pair<Entity, double>> m_entities;  // in the order added, which the sums follow
  std::set<Entity> m_held;
};

// Sums the health of units whose type name is listed. Names are matched at collection time, so
// units that appeared after registration count and removed ones add nothing.
class TotalHpCollector final : public EndGameSystem::EndGameStatsCollector {
 public:
  explicit TotalHpCollector(const std::vector<std::string>& names) : m_names(names.begin(), names.end()) {}
  EndGameSystem::StatValue Collect(const SharedData* data, const EntityQuery& units, EntityManager& manager) override {
    double sum = 0;
    ForUnitsNamed(data, units, manager, m_names, [&](Entity e, const std::string&) {
      sum += manager.GetComponentData<Components::UnitHealthComponent>(e).CurHealthClamped().AsDouble();
    });
    return sum;
  }
  std::string TypeName() const override { return "TotalHpCollector"; }

 private:
  std::set<std::string> m_names;
};

// Lists one row per matching unit present at collection time, in query order, with its health and
// its x and z coordinates.
class UnitHpCollector final : public EndGameSystem::EndGameStatsCollector {
 public:
  explicit UnitHpCollector(const std::vector<std::string>& names) : m_names(names.begin(), names.end()) {}
  EndGameSystem::StatValue Collect(const SharedData* data, const EntityQuery& units, EntityManager& manager) override {
    std::vector<EndGameSystem::UnitHp> list;
    ForUnitsNamed(data, units, manager, m_names, [&](Entity e, const std::string& name) {
      const auto health = manager.GetComponentData<Components::UnitHealthComponent>(e);
      // Matching units are expected to carry a position; ForUnitsNamed only tests for health.
      const auto position = manager.GetComponentData<Components::PositionComponent>(e).Value;
      char location[96];
      // Single precision, one decimal; printf rounds a tie to even on the binary value.
      std::snprintf(location, sizeof location, "(%.1f, %.1f)", static_cast<double>(position.x.AsFloat()),
                    static_cast<double>(position.z.AsFloat()));
      // The row holds CurHealth(), not the clamped value the other two collectors sum, so rows
      // need not add up to a total taken over the same names.
      list.push_back({name, health.CurHealth().AsDouble(), health.MaxHealth.AsDouble(), location});
    });
    return list;
  }
  std::string TypeName() const override { return "UnitHpCollector"; }

 private:
  std::set<std::string> m_names;
};

}  // namespace

void EndGameSystem::InitializeCrossReferences(Bootstrap::GameWorld& world) {
  m_sharedDataSystem = world.GetExistingSimulationSystem<SharedDataSystem>();
  m_spawnSystem = world.GetExistingSimulationSystem<SpawnSystem>();
  m_actionSystem = world.GetExistingSimulationSystem<ActionSystem>();
  // Only UnitComponent is required, so code using this query must test for other components
  // itself.
  m_componentGroup = GetEntityQuery({ComponentType::ReadWrite<Components::UnitComponent>()});
}

// The recorded results, statistics and flags are kept. With the pointers null, Data() gives null
// and the victory rule cannot fire.
void EndGameSystem::CleanupCrossReferences() {
  m_sharedDataSystem = nullptr;
  m_spawnSystem = nullptr;
  m_actionSystem = nullptr;
  m_componentGroup = {};
}

// An unknown player logs an error and yields Playing, the same value as a result still open, so
// the return value alone does not tell the two apart.
EndGameSystem::EndStatus EndGameSystem::GetEndStatusForPlayer(std::int32_t player) const {
  for (const auto& [id, result] : m_playerEndResults) {
    if (id == player) return result.Status;
  }
  Platform::Log::Error("Failed to get end status for player. Unknown player ID: " + std::to_string(player) + ".");
  return EndStatus::Playing;
}

// One entry per player: the last declaration wins and replaces the attached data too, while the
// entry keeps its place. Victory with data followed by Defeat without leaves a single Defeat with
// no data.
void EndGameSystem::Record(std::int32_t player, EndStatus status, std::optional<std::string> data) {
  for (auto& [id, result] : m_playerEndResults) {
    if (id == player) {
      result = PlayerEndResult{status, std::move(data)};
      return;
    }
  }
  m_playerEndResults.emplace_back(player, PlayerEndResult{status, std::move(data)});
}

// The end waits for the next update, so results declared for several players before then are all
// part of the same ending. Once the game has ended, declarations are ignored.
void EndGameSystem::EnqueueVictoryForPlayer(std::int32_t player, std::optional<std::string> data) {
  if (m_gameEnded) return;
  Record(player, EndStatus::Victory, std::move(data));
  m_pendingGameEnd = true;
}

// A defeat declared before the pending end is carried out replaces an earlier victory of the same
// player, and the reverse holds too.
void EndGameSystem::EnqueueDefeatForPlayer(std::int32_t player, std::optional<std::string> data) {
  if (m_gameEnded) return;
  Record(player, EndStatus::Defeat, std::move(data));
  m_pendingGameEnd = true;
}

const SharedData* EndGameSystem::Data() const {
  return m_sharedDataSystem && m_sharedDataSystem->SharedData() ? static_cast<const SharedData*>(m_sharedDataSystem->SharedData().get())
                                                                 : nullptr;
}

// A name already in use has its collector replaced in the same position, whatever kind it was.
void EndGameSystem::Register(const std::string& name, std::unique_ptr<EndGameStatsCollector> collector) {
  // The current size is the position the new collector will take, so the index entry is correct
  // only if the append below follows.
  const auto [entry, added] = m_collectorIndex.emplace(name, m_endGameStatsCollectors.size());
  if (!added) {
    auto& slot = m_endGameStatsCollectors[entry->second].second;
    // m_percentageUnits counts the units held by all percentage collectors. The old collector's
    // share must come off before the assignment below destroys it.
    if (const auto* percentage = dynamic_cast<const HpPercentageCollector*>(slot.get())) m_percentageUnits -= percentage->Count();
    slot = std::move(collector);
    return;
  }
  m_endGameStatsCollectors.emplace_back(name, std::move(collector));
}

void EndGameSystem::RecordUnitHpPercentage(const std::string& name, Platform::Ecs::Entity e) {
  // The maximum is noted now because it can no longer be read once the unit is gone. It stays 0
  // for a unit already gone or without health.
  double maxHp = 0;
  if (EntityManager().Exists(e) && EntityManager().HasComponent<Components::UnitHealthComponent>(e)) {
    maxHp = EntityManager().GetComponentData<Components::UnitHealthComponent>(e).MaxHealth.AsDouble();
  }
  if (const auto found = m_collectorIndex.find(name); found != m_collectorIndex.end()) {
    EndGameStatsCollector* collector = m_endGameStatsCollectors[found->second].second.get();
    if (auto* percentage = dynamic_cast<HpPercentageCollector*>(collector)) {
      // A repeated unit is refused by Add, so it must not raise the counter either.
      if (percentage->Add(e, maxHp)) ++m_percentageUnits;
    } else {
      // Unlike Register, a clash with another kind of collector keeps the existing one and drops
      // this unit.
      Platform::Log::Error("The stats name " + name + " is already used for " + collector->TypeName());
    }
    return;
  }
  auto collector = std::make_unique<HpPercentageCollector>();
  collector->Add(e, maxHp);
  ++m_percentageUnits;
  m_collectorIndex.emplace(name, m_endGameStatsCollectors.size());
  m_endGameStatsCollectors.emplace_back(name, std::move(collector));
}

void EndGameSystem::RecordUnitsTotalHp(const std::string& name, const std::vector<std::string>& unitNames) {
  Register(name, std::make_unique<TotalHpCollector>(unitNames));
}

void EndGameSystem::RecordUnitHps(const std::string& name, const std::vector<std::string>& unitNames) {
  Register(name, std::make_unique<UnitHpCollector>(unitNames));
}

// An unset locator, a null entity and a destroyed one all count as no ship.
bool EndGameSystem::HasShip() const {
  if (!m_shipLocator) return false;
  const auto ship = m_shipLocator();
  return !ship.IsNull() && EntityManager().Exists(ship);
}

bool EndGameSystem::FindEnemy() {
  if (!m_componentGroup.IsCreated()) return false;
  for (const auto& chunk : m_componentGroup.Chunks()) {
    for (const auto& unit : chunk.GetNativeArray(Platform::Ecs::ComponentTypeHandle<Components::UnitComponent>(true))) {
      // Team -1 is the enemy side. A unit counts for as long as its UnitComponent exists, whatever
      // its health.
      if (unit.TeamId == -1) return true;
    }
  }
  return false;
}

void EndGameSystem::DoGameEnd() { DoGameEnd("declared"); }

void EndGameSystem::DoGameEnd(std::string reason) {
  m_endReason = std::move(reason);
  // Set before the sink and the collectors run, so results declared from within them are ignored.
  // The sink is called before the statistics are collected and should not rely on them.
  m_gameEnded = true;
  m_pendingGameEnd = false;
  if (m_resultSink) m_resultSink(m_playerEndResults);
  CollectEndGameEventAttributes();
}

// Returns false without touching any statistic when there is no ship or it has no health
// component.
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
  // A negative percentage means not recorded yet. Once set, the ship's figures are kept by later
  // collections; if no ship can be read, the percentage becomes 0.
  if (ShipHealthPercentage < 0 && !RecordShipHp()) ShipHealthPercentage = 0;
  const SharedData* data = Data();
  for (auto& [name, collector] : m_endGameStatsCollectors) {
    EndGameStats[name] = collector->Collect(data, m_componentGroup, EntityManager());
  }
  // Without player data the gold entries are left out, but the ship and collector results above
  // are already stored.
  if (!data || !data->PlayerData) return;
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

// While the game runs, each call collects again; after the end it returns what DoGameEnd stored.
// The reference is to the member, so a later collection changes what the caller sees.
const std::map<std::string, EndGameSystem::StatValue>& EndGameSystem::GetEndGameStats() {
  if (!m_gameEnded) CollectEndGameEventAttributes();
  return EndGameStats;
}

// Summarizes a histogram of value to count under keys starting with name. For {1:5, 2:4, 9:1},
// Length is 10, Avg 2.2, Min 1 and Max 9; the 50 key gets 1, 90 gets 2, and both 99 and 999 get 9.
void EndGameSystem::CollectDistributionStats(const std::string& name, const std::map<std::int32_t, std::int32_t>& stats,
                                             std::map<std::string, StatValue>& output) {
  std::int64_t n = 0, sum = 0;
  for (const auto& [value, count] : stats) {
    n += count;
    // Widened before multiplying so that the product does not overflow 32 bits.
    sum += static_cast<std::int64_t>(value) * count;
  }
  output[name + "Length"] = static_cast<std::int32_t>(n);
  // An empty distribution writes only its Length, as the average would divide by zero and Min and
  // Max need a first key.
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
      // Takes the smallest value whose running count reaches the share. Cross-multiplying keeps
      // the test in integers: with n = 10, the 90 key needs c * 100 >= 900, so c = 9 is enough.
      if (c * p.of >= n * p.per) {
        output[name + p.suffix] = value;
        break;
      }
    }
  }
}

void EndGameSystem::OnDeterministicUpdate() {
  if (m_gameEnded) return;
  // Declared results come first, so neither the debug flags nor the rules can overwrite them in
  // the same update.
  if (m_pendingGameEnd) {
    DoGameEnd("declared");
    return;
  }
  // The debug flags call Finish directly and so end the game even with detection disabled; if both
  // are set, the win is taken.
  if (DebugWin || DebugLose) {
    Finish(DebugWin ? EndStatus::Victory : EndStatus::Defeat, DebugWin ? "debug win" : "debug lose");
    return;
  }
  // Losing the ship counts only after one has been seen, so a level is not lost before its ship
  // spawns. Once it is lost, the victory rule is no longer reached.
  if (HasShip()) {
    m_shipSpawned = true;
  } else if (m_shipSpawned) {
    ApplyRule(EndStatus::Defeat, "ship lost");
    return;
  }
  // The unit scan comes last, so it runs only once the spawn system has finished. A level that
  // never had a ship can still be won here.
  if (!m_spawnSystem || m_spawnSystem->Status != SpawnStatus::Finished || FindEnemy()) return;
  ApplyRule(EndStatus::Victory, "waves finished, no enemy left");
}

void EndGameSystem::Finish(EndStatus status, std::string reason) {
  // The rules and debug flags decide for player 1 only and attach no data.
  Record(1, status, std::nullopt);
  DoGameEnd(std::move(reason));
}

void EndGameSystem::ApplyRule(EndStatus status, std::string reason) {
  if (!m_disableGameEndDetection) {
    Finish(status, std::move(reason));
    return;
  }
  // With detection off the scripts are told once, and the game goes on.
  if (m_gameEndReported) return;
  // Set even when there is no action system to notify. One flag serves both rules: if a victory
  // was reported, a later loss of the ship is not.
  m_gameEndReported = true;
  if (m_actionSystem) m_actionSystem->EnqueueGameEndEvent(status == EndStatus::Victory);
}

}  // namespace VORN::Engine::Simulation
