#pragma once
// The weapons of a level (map `weapons`) and their families. Slot 0 holds a default record (id 0,
// no name, no stats) that Exists(0) still denies.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Engine/Data/Catalogs/GameData.h"
#include "math/FP.h"
#include "vorn/engine/weapon.pb.h"

namespace VORN::Engine::Data {

struct WeaponStats {
  using FP = Common::FixedPointMath::FP;
  FP RandomPreSwingDelayMin, RandomPreSwingDelayMax, PreSwing, BackSwing, Period, Range, MinimalRange, ScanRange,
      BufferRange;
  bool UseCooldownOnEnable = false;
  bool UseInitialCooldown = false;

  // All zero for an absent (default) message; `arc` and the former damage point are not read.
  static WeaponStats FromProto(const vorn::engine::proto::WeaponStats& proto);
};

class WeaponInfo {
 public:
  static constexpr std::string_view FullTypeName = "VORN.Engine.Data.WeaponInfo";
  using FP = Common::FixedPointMath::FP;

  std::string Name;
  std::int32_t Id = 0;
  DataReference EffectRef;
  std::optional<WeaponStats> Stats;  // none for the default record
  DataReference CriticalEffectRef;
  DataReference WeaponFamily;
  bool IndependentTargetAcquisition = false, IndependentPreAndBackSwing = false, CanFireWhileMoving = false,
       Channeled = false;
  FP CriticalChance;
  const vorn::engine::proto::SearchFilter* TargetFilter = &vorn::engine::proto::SearchFilter::default_instance();
  std::vector<DataReference> Validators;  // after validation only resolved ones
  vorn::engine::proto::DistanceCheckModes DistanceCheckMode = vorn::engine::proto::CHECK_CLOSEST_EDGE;
  vorn::engine::proto::DistanceExtendModes DistanceExtendMode = vorn::engine::proto::NO_EXTEND;
  bool Disabled = false, ForceCastFollowthrough = false, NoTurnOutsideOfArc = false;
  const vorn::engine::proto::Weapon* Proto = nullptr;  // owned by the merged DataFile
};

class WeaponData : public GameData<WeaponInfo> {
 public:
  WeaponData();
  void Load(const vorn::engine::proto::DataFile& fileProto) override;
  bool Validate(const CatalogSet& sharedData) override;

  // By id in 0..n (slot 0: the default record); null outside that range and for a pruned id.
  WeaponInfo* GetWeaponInfo(std::int32_t weaponId) const;
  std::string GetWeaponName(std::int32_t weaponId) const;
  const WeaponStats* GetWeaponStats(std::int32_t weaponId) const;
  // By name; null with a message for a name that is not a key.
  WeaponInfo* GetWeaponInfo(std::string_view weaponName) const;
  const WeaponStats* GetWeaponStats(std::string_view weaponName) const;
  // 0 with a message for a name that is not a key; 0 for a pruned name.
  std::int32_t GetWeaponId(std::string_view name) const;
  void ClearUnusedData(const SortedNames& usedData) { PruneUnused(usedData); }

  // Family name to id: the empty name 0, the named families 1..k in name order.
  const std::map<std::string, std::int32_t, std::less<>>& WeaponFamilyData() const { return m_families; }

 private:
  WeaponInfo* FindByName(std::string_view weaponName) const;

  std::map<std::string, std::int32_t, std::less<>> m_families;
};

}  // namespace VORN::Engine::Data
