#pragma once
// SpawnSystem: puts the level's pre-placed units on the map and runs its waves.
//
// When the simulation first runs, it spawns the units of the level's game-entity list and
// queues the level's waves in catalog order. Then, once per admitted tick, the current wave
// goes through its phases: the start delay, then either the call-wave countdown or (the first
// wave, or a wave with a negative countdown) waiting to be called, then spawning. While
// spawning, every live sub-wave counts down to its next group; a due group becomes a task that
// spawns its units along the sub-wave's lane as their delays run out. When no sub-wave and no
// task is left, the next wave starts; with none left the status becomes Finished.
//
// Calling a wave early pays bonus gold: the full bonus during the first four seconds of the
// countdown, then falling linearly to 0 at its end.
//
// Game state changes only through the action queue (unit spawns, waypoints, bounty, buffs,
// status events) and the default player's gold. Units are created through the unit-spawn
// operation of the action system, handed in as a function (SetUnitSpawner); the level's records
// are read through SpawnLevelData, which the system builds from the level's shared data or a
// test hands in.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Engine/Data/Catalogs/PlayerData.h"
#include "Engine/Data/Catalogs/SpawnData.h"
#include "Engine/Data/Catalogs/WaypointsData.h"
#include "Engine/Simulation/Actions/Action.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/World/Bootstrap.h"
#include "math/FP.h"
#include "math/FQuaternion.h"
#include "math/FVector.h"
#include "platform/ecs/Entity.h"

namespace VORN::Engine::Simulation {

class ActionSystem;
class SharedDataSystem;

// What the spawn system reads of the level.
class SpawnLevelData {
 public:
  virtual ~SpawnLevelData() = default;
  // The level waves to queue at start, in catalog order.
  virtual std::vector<Data::Wave*> LevelWaves() = 0;
  // The lane and the group pattern of a sub-wave; null when the level has none.
  virtual const Data::Waypoints* Route(const Data::SubWave& subWave) = 0;
  virtual const Data::SpawnGroupPattern* Group(const Data::SubWave& subWave) = 0;
  // The unit component of a unit type, and its maximum health (0 without a health component).
  virtual Components::UnitComponent UnitOf(const Data::DataReference& unit) = 0;
  virtual Common::FixedPointMath::FP MaxHealthOf(const Data::DataReference& unit) = 0;
  // Looks a unit type up by name; false when the level has none of that name.
  virtual bool FindUnit(const std::string& name, Data::DataReference& unit) = 0;
  // Whether the unit type flies (its unit stats' air flag).
  virtual bool IsAir(const Data::DataReference& /*unit*/) { return false; }
  // The player whose gold the wave bonuses raise; null when there is none.
  virtual Data::PlayerInfo* DefaultPlayer() = 0;
  // The level's game-entity list document, or null.
  virtual const nlohmann::ordered_json* GameEntities() = 0;
};

class SpawnSystem : public Bootstrap::DeterministicComponentSystemWithInitializer {
 public:
  using FP = Common::FixedPointMath::FP;
  using FVector = Common::FixedPointMath::FVector;
  using FQuaternion = Common::FixedPointMath::FQuaternion;
  using Entity = Platform::Ecs::Entity;
  using SpawnStatus = Simulation::SpawnStatus;

  // Seconds of countdown after which an early call starts losing bonus gold.
  static constexpr FP AwardGoldBuffer = FP(4);

  // Creates one unit through the action queue and returns its entity.
  using UnitSpawner = std::function<Entity(const Components::UnitComponent& unit, FVector position, FQuaternion rotation)>;

  struct WaveStartMessage {
    std::int32_t WaveId = 0;
    bool StartByCallWave = false;
  };
  struct CallWaveMessage {
    std::int32_t AddedGold = 0;
    std::int32_t AddedMane = 0;
  };

  // A rectangle on the ground plane, y standing for the ground's second coordinate.
  struct FRect {
    FP Left, Right, Top, Bottom;
    bool IsOutside(Common::FixedPointMath::FVector2 point) const noexcept {
      return point.x < Left || point.x > Right || point.y < Bottom || point.y > Top;
    }
    // Where the segment from an outside point to an inside one crosses the border, by bisection
    // down to a squared length of 0.1.
    Common::FixedPointMath::FVector2 Cross(Common::FixedPointMath::FVector2 outside, Common::FixedPointMath::FVector2 inside) const noexcept;
  };
  // Where one of the current wave's lanes enters the visible area.
  struct WaveIndicator {
    Common::FixedPointMath::FVector2 Position;
    bool HasFlyer = false;
    ::vorn::engine::proto::SpawnLane::Affinity Affinity = ::vorn::engine::proto::SpawnLane::NONE;
    void Merge(const WaveIndicator& other) noexcept {
      HasFlyer = HasFlyer || other.HasFlyer;
      if (Affinity == ::vorn::engine::proto::SpawnLane::NONE) Affinity = other.Affinity;
    }
  };
  // The camera's visible area on the ground: centre, width and height (single precision, as the
  // camera gives them).
  struct VisibleArea {
    float CenterX = 0, CenterY = 0, Width = 0, Height = 0;
  };

  // One group of units being spawned along a lane.
  class SpawnGroupTask {
   public:
    SpawnGroupTask(SpawnSystem& owner, Data::SubWave& subWave, const Data::SpawnGroupPattern& group,
                   const Data::Waypoints& waypoints, FP dispersal);
    // Spawns the units that are due; true when the group is finished.
    bool Update(FP dt);

    std::vector<Data::SpawnGroupUnit> Group;
    FP Dispersal;
    const Data::Waypoints* Waypoints;

   private:
    SpawnSystem* m_ownerSystem;
    Data::SubWave* m_ownerSubWave;
  };

  // --- Hooks (the host, the unit subsystem and the HUD)
  void SetUnitSpawner(UnitSpawner spawner) { m_unitSpawner = std::move(spawner); }
  bool HasUnitSpawner() const noexcept { return static_cast<bool>(m_unitSpawner); }
  void SetLevelData(std::shared_ptr<SpawnLevelData> data) { m_levelData = std::move(data); }
  void SetWaveStartListener(std::function<void(const WaveStartMessage&)> listener) { m_waveStartListener = std::move(listener); }
  void SetCallWaveListener(std::function<void(const CallWaveMessage&)> listener) { m_callWaveListener = std::move(listener); }
  // Named commands for whatever launched the level (the HUD's game controller): "ConsumeEnergy"
  // when the wave with id 1 starts spawning. Presentation only: the simulation reads no answer.
  void SetHostCommandSender(std::function<void(const std::string&)> sender) { m_hostCommandSender = std::move(sender); }

  // --- Waves
  std::int32_t CurrentWaveId() const noexcept { return m_currentWave ? m_currentWave->Id : 0; }
  // The current wave's id; without one (or with id 0) StaticWaveCount + DynamicWaveCount.
  std::int32_t GetCurrentWaveId() const noexcept;
  // -1 when DynamicWaveCount is exactly -1.
  std::int32_t TotalWaveCount() const noexcept;
  FP CallWaveCountdownPeriod() const noexcept { return m_currentWave ? m_currentWave->CallWaveCountdown : FP::Zero; }
  const Data::Wave* CurrentWave() const noexcept { return m_currentWave; }

  // Calls the current wave now: false (remaining time 0) when there is nothing to call.
  bool SkipStartDelay(FP& remainingTime);
  void StartLevelWaves(const std::vector<Data::Wave*>& waves);
  void StartNextWave();
  // True if a wave was queued before the call.
  bool CallNextWave();
  // Queues a run-time wave (built by the caller) and starts it when nothing runs.
  void AddDynamicSpawnWave(std::unique_ptr<Data::Wave> wave);
  void AddDynamicSpawnWaves(std::int32_t count) noexcept { DynamicWaveCount = count; }
  // Rebuilds WaveIndicators for the current wave and the visible area.
  void UpdateWaveIndicators();
  void SetVisibleArea(VisibleArea area) noexcept { m_visibleArea = area; }
  std::vector<WaveIndicator> WaveIndicators;

  // The point at `dispersal` between the route's first left and right edge points, y = 0.
  static FVector CalcSpawnPositionFlat(const Data::Waypoints& wp, FP dispersal);

  FP CallWaveCountdown;
  std::int32_t StaticWaveCount = 0;
  std::int32_t DynamicWaveCount = 0;
  SpawnStatus Status = SpawnStatus::None;
  bool TimerPaused = false;
  bool DisableAutoSpawn = false;

  std::size_t SpawningTaskCount() const noexcept { return m_currentSpawnTasks.size(); }
  std::size_t QueuedWaveCount() const noexcept { return m_currWavesQueue.size(); }

 protected:
  void InitializeCrossReferences(Bootstrap::GameWorld& world) override;
  void CleanupCrossReferences() override;
  void OnDeterministicUpdate() override;

 private:
  void StartRunning();
  void LoadGameEntities();
  void AwardGold(FP amount);
  Entity SpawnWaveUnit(const Data::SpawnGroupUnit& slot, FVector position, FQuaternion rotation, const Data::Waypoints& route,
                       FP dispersal);

  SharedDataSystem* m_sharedDataSystem = nullptr;
  ActionSystem* m_actionSystem = nullptr;
  std::shared_ptr<SpawnLevelData> m_levelData;
  UnitSpawner m_unitSpawner;
  std::function<void(const WaveStartMessage&)> m_waveStartListener;
  std::function<void(const std::string&)> m_hostCommandSender;
  std::function<void(const CallWaveMessage&)> m_callWaveListener;

  bool m_gameWorldCreated = false;
  std::deque<Data::Wave*> m_currWavesQueue;
  Data::Wave* m_currentWave = nullptr;
  FP m_waveStartDelay;
  std::vector<Data::SubWave*> m_spawningSubwaves;
  std::vector<SpawnGroupTask> m_currentSpawnTasks;
  bool m_isStartByCallWave = false;
  VisibleArea m_visibleArea;
  std::vector<std::unique_ptr<Data::Wave>> m_dynamicWaves;  // run-time waves live as long as the system
};

}  // namespace VORN::Engine::Simulation
