#pragma once
// The abilities of a level (map `abilities`). Each record holds its own deep copy of its
// definition. Slot 0 holds a default record (id 0, no name) that Exists(0) still denies.

#include <cstdint>
#include <string>
#include <vector>

#include "Engine/Data/Catalogs/GameData.h"
#include "math/FP.h"
#include "vorn/engine/ability.pb.h"

namespace VORN::Engine::Data {

class AbilityInfo {
 public:
  static constexpr std::string_view FullTypeName = "VORN.Engine.Data.AbilityInfo";
  using FP = Common::FixedPointMath::FP;

  // Fills IsTowerUpgrade and LockType; true.
  bool Validate(const CatalogSet& sharedData);
  // "TowerMorph ..." or "Tower ... Enhance ..." without " Max".
  bool CheckIsTowerUpgrade() const;

  std::int32_t Id = 0;
  std::string Name;
  vorn::engine::proto::Ability::AbilityType Type = vorn::engine::proto::Ability::NONE_ABILITY_TYPE;
  vorn::engine::proto::Ability::CastType CastType = vorn::engine::proto::Ability::NONE_CAST_TYPE;
  vorn::engine::proto::Ability::TargetRangeModes TargetRangeMode = vorn::engine::proto::Ability::NORMAL;
  DataReference AbilityFamily;
  std::int32_t Priority = 0;
  DataReference EffectRef;
  std::vector<DataReference> ValidatorRefs;
  FP PrepTime, FinishTime, Period, Range;
  std::int32_t ManaCost = 0, HealthCost = 0, GoldCost = 0, MaxCharge = 0;
  FP CriticalChance;
  DataReference CriticalEffectRef;
  FP Arc;
  std::vector<std::string> AbilityTags;
  bool UseUnitCostDifference = false, AddToUnitCost = false;
  // The definition's target filter (its run-time filter form is built by the targeting code).
  const vorn::engine::proto::SearchFilter* TargetFilter = &vorn::engine::proto::SearchFilter::default_instance();
  bool IsRallyAbility = false;
  vorn::engine::proto::Ability Proto;  // the record's own copy
  bool IsTowerUpgrade = false;
  std::int32_t LockType = 0;
};

class AbilityData : public GameData<AbilityInfo> {
 public:
  AbilityData();
  void Load(const vorn::engine::proto::DataFile& fileProto) override;
  bool Validate(const CatalogSet& sharedData) override;

  AbilityInfo* GetAbility(std::int32_t id) const { return Get(id); }
  AbilityInfo* GetAbility(std::string_view name) const { return Get(name); }
  // 0 with a message for a name that is not a key; 0 for a pruned name.
  std::int32_t GetAbilityId(std::string_view name) const;
  // The name at an id (empty for 0 and for ids without a record).
  std::string GetAbilityName(std::int32_t id) const;
  void ClearUnusedData(const SortedNames& usedData) { PruneUnused(usedData); }
};

}  // namespace VORN::Engine::Data
