/*
 * Turns queued upgrade commands into patched effect records, and counts the placed structures of
 * each limited card. The upgrade half works in two passes: the first drains the queue into the
 * level and source maps and notes which effects were touched, the second rebuilds each touched
 * effect once from the final maps. Effect records are reached only through UpgradeTargets, whose
 * catalog-backed form is created on demand from the shared data. The limit half builds its table
 * once, then recounts it from the unit components on every update.
 */
#include "Engine/Simulation/Flow/UpgradeSystem.h"

#include <algorithm>

#include "Engine/Data/Catalogs/EffectData.h"
#include "Engine/Data/Catalogs/UpgradeData.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "platform/log/Log.h"
#include "vorn/engine/data.pb.h"

namespace VORN::Engine::Simulation {

namespace {

// The level's upgrade and effect catalogs.
class SharedUpgradeTargets final : public UpgradeTargets {
 public:
  // Shared ownership keeps the catalogs alive for as long as these targets exist.
  explicit SharedUpgradeTargets(std::shared_ptr<const SharedData> data) : m_data(std::move(data)) {}

  std::vector<std::int32_t> EffectsModifiedBy(std::int32_t upgradeId) override {
    std::vector<std::int32_t> effects;
    if (const Data::UpgradeInfo* upgrade = Upgrade(upgradeId)) {
      for (const auto& [effectId, patch] : upgrade->EffectUpgrades) effects.push_back(effectId);
    }
    return effects;
  }
  void BeginUpgrade(std::int32_t effectId) override {
    if (auto* effect = Effect(effectId)) effect->BeginUpgrade();
  }
  void ApplyUpgrade(std::int32_t effectId, std::int32_t upgradeId, std::int32_t level) override {
    auto* effect = Effect(effectId);
    const Data::UpgradeInfo* upgrade = Upgrade(upgradeId);
    // An unknown effect or upgrade, or an upgrade without a patch for this effect, leaves the
    // record as it is.
    if (!effect || !upgrade) return;
    const auto it = upgrade->EffectUpgrades.find(effectId);
    if (it != upgrade->EffectUpgrades.end()) effect->ApplyUpgrade(level, it->second);
  }
  bool EndUpgrade(std::int32_t effectId, std::string& output) override {
    auto* effect = Effect(effectId);
    // A missing effect counts as success, since there was nothing to rebuild.
    return !effect || effect->EndUpgrade(m_data->Catalogs(), output);
  }

 private:
  const Data::UpgradeInfo* Upgrade(std::int32_t id) const {
    return m_data->UpgradeData ? m_data->UpgradeData->Find(id) : nullptr;
  }
  Data::EffectBase* Effect(std::int32_t id) const { return m_data->EffectData ? m_data->EffectData->GetEffect(id) : nullptr; }

  std::shared_ptr<const SharedData> m_data;
};

}  // namespace

// --- UpgradeSystem

void UpgradeSystem::InitializeCrossReferences(Bootstrap::GameWorld& world) {
  m_sharedDataSystem = world.GetExistingSimulationSystem<SharedDataSystem>();
}

void UpgradeSystem::CleanupCrossReferences() {
  m_sharedDataSystem = nullptr;
  // Levels and sources stay; only the link to the level's records is dropped.
  m_targets.reset();
}

std::int32_t UpgradeSystem::UpgradeLevel(std::int32_t id) const {
  const auto it = m_upgradeLevels.find(id);
  return it == m_upgradeLevels.end() ? 0 : it->second;
}

std::vector<std::int32_t> UpgradeSystem::UpgradeSources(std::int32_t effectId) const {
  const auto it = m_effectUpgradeSources.find(effectId);
  return it == m_effectUpgradeSources.end() ? std::vector<std::int32_t>{} : it->second;
}

void UpgradeSystem::OnDeterministicUpdate() {
  if (m_commandQueue.empty()) return;
  // Targets handed in through SetTargets take precedence over the catalogs.
  if (!m_targets && m_sharedDataSystem && m_sharedDataSystem->SharedData()) {
    m_targets = std::make_shared<SharedUpgradeTargets>(std::static_pointer_cast<const SharedData>(m_sharedDataSystem->SharedData()));
  }
  std::vector<std::int32_t> touched;  // in order of first insertion
  while (!m_commandQueue.empty()) {
    const UpgradeCommand command = m_commandQueue.front();
    m_commandQueue.pop_front();
    // Later commands for the same id win: 7 set to level 1 and then to 3 in one tick leaves one
    // source entry, patched once at level 3.
    if (command.Level <= 0) {
      m_upgradeLevels.erase(command.Id);
    } else {
      m_upgradeLevels[command.Id] = command.Level;
    }
    if (!m_targets) continue;
    for (const std::int32_t effectId : m_targets->EffectsModifiedBy(command.Id)) {
      // Removals are noted too, so an effect that lost its last upgrade still goes through Begin
      // and End, with no patch between them.
      if (std::find(touched.begin(), touched.end(), effectId) == touched.end()) touched.push_back(effectId);
      auto& sources = m_effectUpgradeSources[effectId];
      const auto at = std::find(sources.begin(), sources.end(), command.Id);
      if (command.Level >= 1) {
        // A level change keeps the upgrade's place in the patch order; removing and setting it
        // again moves it to the end.
        if (at == sources.end()) sources.push_back(command.Id);
      } else {
        if (at != sources.end()) sources.erase(at);
        // Also drops the empty list that the lookup above creates for an upgrade that was never
        // registered. The reference is dead after this.
        if (sources.empty()) m_effectUpgradeSources.erase(effectId);
      }
    }
  }
  if (!m_targets) return;
  std::string message;
  bool failed = false;
  for (const std::int32_t effectId : touched) {
    m_targets->BeginUpgrade(effectId);
    for (const std::int32_t upgradeId : UpgradeSources(effectId)) {
      const auto level = m_upgradeLevels.find(upgradeId);
      if (level == m_upgradeLevels.end()) continue;
      const auto modified = m_targets->EffectsModifiedBy(upgradeId);
      // Skips a source that the current targets no longer link to this effect.
      if (std::find(modified.begin(), modified.end(), effectId) == modified.end()) continue;
      m_targets->ApplyUpgrade(effectId, upgradeId, level->second);
    }
    // A failure does not stop the remaining effects; it is logged once after the loop.
    if (!m_targets->EndUpgrade(effectId, message)) failed = true;
  }
  if (failed) Platform::Log::Error("Upgraded data has failed validation: " + message);
}

// --- TowerBuildLimitSystem

void TowerBuildLimitSystem::InitializeCrossReferences(Bootstrap::GameWorld& world) {
  m_sharedDataSystem = world.GetExistingSimulationSystem<SharedDataSystem>();
  m_units = GetEntityQuery({Platform::Ecs::ComponentType::ReadOnly<Components::UnitComponent>()});
}

void TowerBuildLimitSystem::CleanupCrossReferences() {
  m_sharedDataSystem = nullptr;
  m_units = {};
}

void TowerBuildLimitSystem::IncreaseTowerBuildLimit(std::int32_t value) {
  m_additionalTowerLimits += value;
  if (m_limits) {
    // Covers limits that already exist; the stored sum covers those built later. With a setting of
    // 3, a raise of 2 before the first update gives 5, and a raise of 1 afterwards gives 6.
    for (auto& [card, limit] : *m_limits) limit.Limit += value;
  }
}

Platform::Ecs::JobHandle TowerBuildLimitSystem::OnDeterministicUpdate(Platform::Ecs::JobHandle deps) {
  if (!m_limits) {
    // Set even when no settings are found, so this block runs only once.
    m_limits.emplace();
    if (!m_settings && m_sharedDataSystem && m_sharedDataSystem->SharedData()) {
      const auto data = std::static_pointer_cast<const SharedData>(m_sharedDataSystem->SharedData());
      if (data->InGameSettings) {
        m_settings.emplace();
        for (const auto& entry : data->InGameSettings->tower_build_limits()) {
          m_settings->push_back({entry.card_id(), entry.build_limit(), entry.card_name()});
        }
      }
    }
    if (m_settings) {
      // If a card id is listed twice, the last entry wins.
      for (const LimitSetting& setting : *m_settings) {
        (*m_limits)[setting.CardId] = BuildLimit{0, setting.BuildLimit + m_additionalTowerLimits, setting.CardName};
      }
    }
  }
  // Counting from zero each time lets structures that are gone drop out without any removal event.
  for (auto& [card, limit] : *m_limits) limit.Built = 0;
  if (m_limits->empty() || !m_units.IsCreated()) return deps;
  for (const auto& chunk : m_units.Chunks()) {
    for (const auto& unit : chunk.GetNativeArray(Platform::Ecs::ComponentTypeHandle<Components::UnitComponent>(true))) {
      if (unit.CardId() == 0 || unit.UnitType() != ::vorn::engine::proto::UnitComponent_UnitType_STRUCTURE) continue;
      // A plain lookup, so cards without a setting gain no entry.
      const auto it = m_limits->find(unit.CardId());
      if (it != m_limits->end()) ++it->second.Built;
    }
  }
  // The count is done here directly and no job is scheduled, so the incoming handle passes
  // through.
  return deps;
}

}  // namespace VORN::Engine::Simulation
