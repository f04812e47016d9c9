#pragma once
// UpgradeSystem applies the upgrade levels that scripts set during play, and
// TowerBuildLimitSystem counts the structures of each card against the level's build limits.
//
// An upgrade modifies fields of effect definitions. Setting an upgrade to a level (0 or less
// removes it) rebuilds every effect it touches from the effect's base definition with all the
// upgrades then active, in the order they were registered for that effect. Commands queued
// during a tick take effect in that tick: the system runs right after the action drain.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Engine/Simulation/World/Bootstrap.h"
#include "platform/ecs/EntityQuery.h"

namespace VORN::Engine::Simulation {

class SharedDataSystem;

// The effect records an upgrade patches.
class UpgradeTargets {
 public:
  virtual ~UpgradeTargets() = default;
  // The effects the upgrade modifies, in ascending effect id; empty for an unknown upgrade.
  virtual std::vector<std::int32_t> EffectsModifiedBy(std::int32_t upgradeId) = 0;
  // The upgrade cycle of one effect: forget its upgraded copy, patch it with one upgrade at a
  // level, rebuild its run-time data (false when validation failed, with lines in `output`).
  virtual void BeginUpgrade(std::int32_t effectId) = 0;
  virtual void ApplyUpgrade(std::int32_t effectId, std::int32_t upgradeId, std::int32_t level) = 0;
  virtual bool EndUpgrade(std::int32_t effectId, std::string& output) = 0;
};

class UpgradeSystem : public Bootstrap::DeterministicComponentSystemWithInitializer {
 public:
  struct UpgradeCommand {
    std::int32_t Id = 0;
    std::int32_t Level = 0;
  };

  // Applied at the system's next update.
  void EnqueueUpgradeCommand(std::int32_t id, std::int32_t level) { m_commandQueue.push_back({id, level}); }
  void SetTargets(std::shared_ptr<UpgradeTargets> targets) { m_targets = std::move(targets); }

  // The level of an active upgrade, or 0.
  std::int32_t UpgradeLevel(std::int32_t id) const;
  // The active upgrades that modify an effect, in registration order.
  std::vector<std::int32_t> UpgradeSources(std::int32_t effectId) const;

 protected:
  void InitializeCrossReferences(Bootstrap::GameWorld& world) override;
  void CleanupCrossReferences() override;
  void OnDeterministicUpdate() override;

 private:
  SharedDataSystem* m_sharedDataSystem = nullptr;
  std::shared_ptr<UpgradeTargets> m_targets;
  std::deque<UpgradeCommand> m_commandQueue;
  std::map<std::int32_t, std::int32_t> m_upgradeLevels;
  // Effect id to the active upgrades that modify it, in registration order.
  std::map<std::int32_t, std::vector<std::int32_t>> m_effectUpgradeSources;
};

class TowerBuildLimitSystem : public Bootstrap::DeterministicJobComponentSystemWithInitializer {
 public:
  struct BuildLimit {
    std::int32_t Built = 0;
    std::int32_t Limit = 0;  // 0 or less: no limit
    std::string Name;

    std::int32_t Available() const noexcept { return Built < Limit ? Limit - Built : 0; }
    bool Limited() const noexcept { return Limit >= 1 && Built >= Limit; }
  };
  struct LimitSetting {
    std::int32_t CardId = 0;
    std::int32_t BuildLimit = 0;
    std::string CardName;
  };

  // Raises every limit, including those created later.
  void IncreaseTowerBuildLimit(std::int32_t value);
  // The level's limits, in place of its settings (tests; a level without settings has none).
  void SetLimitSettings(std::vector<LimitSetting> settings) { m_settings = std::move(settings); }

  // Created at the first update; by card id.
  const std::optional<std::map<std::int32_t, BuildLimit>>& Limits() const noexcept { return m_limits; }
  bool NoLimits = false;

 protected:
  void InitializeCrossReferences(Bootstrap::GameWorld& world) override;
  void CleanupCrossReferences() override;
  Platform::Ecs::JobHandle OnDeterministicUpdate(Platform::Ecs::JobHandle deps) override;

 private:
  SharedDataSystem* m_sharedDataSystem = nullptr;
  Platform::Ecs::EntityQuery m_units;
  std::optional<std::vector<LimitSetting>> m_settings;
  std::optional<std::map<std::int32_t, BuildLimit>> m_limits;
  std::int32_t m_additionalTowerLimits = 0;
};

}  // namespace VORN::Engine::Simulation
