#pragma once
// Three catalogs that need no hand-written loading: upgrades (map `upgrades`, each turned into
// effect patches by validation), missile movers (map `movers`) and data upgrades (map
// `data_upgrades`).

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Data/Catalogs/EffectUpgrade.h"
#include "Engine/Data/Catalogs/GameData.h"
#include "vorn/engine/mover.pb.h"
#include "vorn/engine/upgrade.pb.h"

namespace VORN::Engine::Data {

class UpgradeInfo : public GameDataItemTemplate<vorn::engine::proto::Upgrade> {
 public:
  static constexpr std::string_view FullTypeName = "VORN.Engine.Data.UpgradeInfo";
  using GameDataItemTemplate::GameDataItemTemplate;

  // Builds EffectUpgrades; logs every modification that fails.
  bool Validate(const CatalogSet& sharedData) override;

  // Effect id to the patch of that effect (the last modification of an effect wins).
  std::map<std::int32_t, EffectUpgrade> EffectUpgrades;
};

class UpgradeData : public GameDataTemplate<vorn::engine::proto::Upgrade, UpgradeInfo> {
 protected:
  std::vector<NamedDefinition<vorn::engine::proto::Upgrade>> GetProtoDictionary(
      const vorn::engine::proto::DataFile& proto) const override;
  std::shared_ptr<UpgradeInfo> NewItem(std::int32_t id, const std::string& name,
                                       const vorn::engine::proto::Upgrade& proto) const override;
};

class MoverInfo : public GameDataItemTemplate<vorn::engine::proto::Mover> {
 public:
  static constexpr std::string_view FullTypeName = "VORN.Engine.Data.MoverInfo";
  using GameDataItemTemplate::GameDataItemTemplate;
  // A ballistic flight needs a positive flight time or speed.
  bool Validate(const CatalogSet& sharedData) override;
};

class MoverData : public GameDataTemplate<vorn::engine::proto::Mover, MoverInfo> {
 protected:
  std::vector<NamedDefinition<vorn::engine::proto::Mover>> GetProtoDictionary(
      const vorn::engine::proto::DataFile& proto) const override;
  std::shared_ptr<MoverInfo> NewItem(std::int32_t id, const std::string& name,
                                     const vorn::engine::proto::Mover& proto) const override;
};

class DataUpgradeInfo : public GameDataItemTemplate<vorn::engine::proto::DataUpgrade> {
 public:
  static constexpr std::string_view FullTypeName = "VORN.Engine.Data.DataUpgradeInfo";
  using GameDataItemTemplate::GameDataItemTemplate;
};

class DataUpgradeData : public GameDataTemplate<vorn::engine::proto::DataUpgrade, DataUpgradeInfo> {
 public:
  DataUpgradeInfo* GetDataUpgrade(std::string_view name) const;  // null with a message when absent
  std::int32_t GetDataUpgradeId(std::string_view name) const;    // 0 with a message when absent

 protected:
  std::vector<NamedDefinition<vorn::engine::proto::DataUpgrade>> GetProtoDictionary(
      const vorn::engine::proto::DataFile& proto) const override;
  std::shared_ptr<DataUpgradeInfo> NewItem(std::int32_t id, const std::string& name,
                                           const vorn::engine::proto::DataUpgrade& proto) const override;
};

}  // namespace VORN::Engine::Data
