#pragma once
// The behaviours (buffs and debuffs) of a level (map `behaviors`). Slot 0 holds no record.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "Engine/Data/Catalogs/GameData.h"
#include "vorn/engine/behavior.pb.h"

namespace VORN::Engine::Data {

class EffectBase;
class EffectData;

class BehaviorInfo {
 public:
  static constexpr std::string_view FullTypeName = "VORN.Engine.Data.BehaviorInfo";

  BehaviorInfo(std::int32_t id, std::string name, const vorn::engine::proto::Behavior& proto)
      : Id(id), Name(std::move(name)), Proto(&proto) {}

  // Resolves the effects and the name lists through the other catalogs and checks the
  // death-response effect tree; logs every problem.
  bool Validate(const CatalogSet& sharedData);

  std::int32_t Id;
  std::string Name;
  const vorn::engine::proto::Behavior* Proto;  // owned by the merged DataFile

  // Effects: the empty reference when the definition names none or one the catalog lacks.
  DataReference StartEffect, PeriodicEffect, ExpireEffect, FinalEffect, RefreshEffect, DamageResponseEffect,
      DeathResponseEffect;
  // Only the names that resolved, with their ids, in definition order.
  std::vector<DataReference> DisabledWeapons, EnabledWeapons, DisabledWeaponFamilies, EnabledWeaponFamilies,
      DisabledAbilities, EnabledAbilities, ShowAbilities, HideAbilities, HighlightAbilities, RemoveHighlightAbilities,
      BehaviorValidatorsRemove, BehaviorValidatorsDisable, BehaviorValidatorsApply;
};

class BehaviorData : public GameData<BehaviorInfo> {
 public:
  void Load(const vorn::engine::proto::DataFile& fileProto) override;
  bool Validate(const CatalogSet& sharedData) override;

  BehaviorInfo* GetBehavior(std::int32_t id) const { return Get(id); }
  BehaviorInfo* GetBehavior(std::string_view name) const { return Get(name); }
  void ClearUnusedData(const SortedNames& usedData) { PruneUnused(usedData); }

  const std::set<std::string, std::less<>>& UsedTags() const { return m_usedTags; }

 private:
  std::set<std::string, std::less<>> m_usedTags;
};

// Walks the effect tree under a death-response effect for effects that cannot work once their
// unit is dead. True when it passes; `outString` gathers the trace, outermost effect first.
// Sub-effects are looked up by name; an effect met again on its own path passes without being
// entered (so cyclic effect data ends), and the walk gives up after a bounded number of steps.
// A sub-effect name without a record ends the walk: `failure` then describes it.
bool ValidateDeathResponseEffects(const EffectData& effects, const EffectBase& effect, bool hasDelay,
                                  std::string& outString, std::string& failure);

}  // namespace VORN::Engine::Data
