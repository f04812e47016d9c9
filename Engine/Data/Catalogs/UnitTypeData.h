#pragma once
// The unit types of a level (map `units`) and the spawn patterns that waves space their units by
// (map `spawn_patterns`).
//
// A unit type's initial component values are kept as the definition's own component messages
// (pointers into the merged DataFile); the simulation turns them into its run-time components
// when it spawns a unit. The tower-defence behaviour value is the one component the catalog
// derives itself (TdBehaviorComponentValue).

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "Engine/Data/Catalogs/GameData.h"
#include "math/Utilities/Jcast.h"
#include "vorn/engine/spawn_pattern.pb.h"
#include "vorn/engine/unit.pb.h"

namespace VORN::Engine::Data {

// The tower-defence behaviour a unit type starts with. `BattleData` is the battle data it is
// built from, when the definition gives one (owned by the DataFile).
struct TdBehaviorComponentValue {
  bool Enabled = false;
  std::int32_t TdBehaviorType = 0;  // vorn::engine::proto::BehaviorComponent::BehaviorType
  const vorn::engine::proto::UnitBattleData* BattleData = nullptr;
  friend bool operator==(const TdBehaviorComponentValue&, const TdBehaviorComponentValue&) = default;
};

// The initial component values of a unit type: only the kinds its definition sets are present.
// Component kinds are the definition's component messages, plus TdBehaviorComponentValue.
class UnitComponentValues {
 public:
  template <class T>
  bool Has() const {
    if constexpr (std::is_same_v<T, TdBehaviorComponentValue>) {
      return m_tdBehavior.has_value();
    } else {
      return std::get<const T*>(m_messages) != nullptr;
    }
  }
  // The value of kind T, or the kind's default (all-zero) value when absent.
  template <class T>
  const T& Get() const {
    if constexpr (std::is_same_v<T, TdBehaviorComponentValue>) {
      static const TdBehaviorComponentValue none;
      return m_tdBehavior ? *m_tdBehavior : none;
    } else {
      const T* value = std::get<const T*>(m_messages);
      return value ? *value : T::default_instance();
    }
  }
  template <class T>
  void Set(const T& value) {
    if constexpr (std::is_same_v<T, TdBehaviorComponentValue>) {
      m_tdBehavior = value;
    } else {
      std::get<const T*>(m_messages) = &value;
    }
  }
  int Count() const;  // kinds present

 private:
  std::tuple<const vorn::engine::proto::UnitComponent*, const vorn::engine::proto::HealthComponent*,
             const vorn::engine::proto::ManaComponent*, const vorn::engine::proto::MovementComponent*,
             const vorn::engine::proto::UnitTurningComponent*,
             const vorn::engine::proto::BehaviorComponent::BehaviorGenericControllableUnit*,
             const vorn::engine::proto::BehaviorComponent::BehaviorWander*,
             const vorn::engine::proto::UnitStatsComponent*, const vorn::engine::proto::RallyPointComponent*,
             const vorn::engine::proto::UnitValueComponent*>
      m_messages{};
  std::optional<TdBehaviorComponentValue> m_tdBehavior;
};

class UnitInfo {
 public:
  static constexpr std::string_view FullTypeName = "VORN.Engine.Data.UnitInfo";

  struct UnitReference {
    std::vector<DataReference> WeaponList;
    std::vector<DataReference> AbilityList;
    std::vector<DataReference> BehaviorList;
    DataReference OnStartAbility;  // empty name and id 0 when the definition names none
  };

  UnitInfo(std::string name, const vorn::engine::proto::Unit& proto) : Name(std::move(name)), Proto(&proto) {}

  template <class T>
  const T& GetComponent() const {
    return Components.Get<T>();
  }

  // Run-time changes of the whole unit type; each one bumps Revision.
  void AddAbility(DataReference ability);
  void RemoveAbility(std::int32_t abilityId);  // every entry with that id
  void AddWeapon(DataReference weapon);
  void RemoveWeapon(std::int32_t weaponId);

  std::int32_t Id = 0;
  std::string Name;
  std::int32_t Revision = 0;  // readers compare their copy to notice changed reference lists
  UnitComponentValues Components;
  UnitReference Reference;
  bool BindAbilityUi = false;
  const vorn::engine::proto::Unit* Proto;  // owned by the merged DataFile
};

class UnitTypeData : public GameData<UnitInfo> {
 public:
  void Load(const vorn::engine::proto::DataFile& fileProto) override;
  bool Validate(const CatalogSet& sharedData) override;

  // The initial value of kind T of a loaded unit type, or the default value (also for an id
  // that names no record).
  template <class T>
  const T& GetUnitComponentData(std::int32_t unitId) const {
    if (unitId <= 0 || unitId >= Count() || DataList[static_cast<size_t>(unitId)] == nullptr) {
      return UnitComponentValues().Get<T>();
    }
    return DataList[static_cast<size_t>(unitId)]->GetComponent<T>();
  }
  // The same by name; a name that is not a key logs and gives the default value.
  template <class T>
  const T& GetUnitComponentData(std::string_view unitName) const {
    UnitInfo* unit = nullptr;
    if (!TryGet(unitName, unit)) {
      LogInvalidComponentName(unitName);
      return UnitComponentValues().Get<T>();
    }
    return unit ? unit->GetComponent<T>() : UnitComponentValues().Get<T>();
  }

  // True and (name, id) when `name` has a record; otherwise false, (name, 0), and `error` grows
  // by the context's name and the invalid-unit line.
  bool ResolveDataReference(const std::string& name, DataReference& reference,
                            const DataReferenceErrorContext& context, std::string& error) const;
  void ClearUnusedData(const SortedNames& usedData) { PruneUnused(usedData); }

  const std::set<std::string, std::less<>>& UsedTags() const { return m_usedTags; }

 private:
  static void LogInvalidComponentName(std::string_view unitName);

  std::set<std::string, std::less<>> m_usedTags;
};

class UnitSpawnPattern {
 public:
  static constexpr std::string_view FullTypeName = "VORN.Engine.Data.UnitSpawnPattern";

  UnitSpawnPattern(std::int32_t id, std::string name, Common::FixedPointMath::FP intervalMin,
                   Common::FixedPointMath::FP intervalMax, Common::FixedPointMath::FP dispersalMin,
                   Common::FixedPointMath::FP dispersalMax)
      : Name(std::move(name)), Id(id), SpawnInterval{intervalMin, intervalMax}, Dispersal{dispersalMin, dispersalMax} {}

  std::string Name;
  std::int32_t Id;
  Common::FRangeInterval SpawnInterval;
  Common::FRangeInterval Dispersal;
  const vorn::engine::proto::SpawnPattern* Proto = nullptr;  // null for the default pattern
};

// Slot 0 holds a default pattern (id 0, empty name, all bounds zero).
class UnitSpawnPatternData : public GameData<UnitSpawnPattern> {
 public:
  UnitSpawnPatternData();
  void Load(const vorn::engine::proto::DataFile& fileProto) override;
  bool Validate(const CatalogSet& sharedData) override;

  std::int32_t GetPatternId(std::string_view patternName) const;  // 0 with a message when absent
  UnitSpawnPattern* GetPattern(std::string_view patternName) const;
  // The pattern at an id in 0..n (0: the default pattern). Null outside that range.
  UnitSpawnPattern* GetPattern(std::int32_t patternId) const;
  std::string GetPatternName(std::int32_t patternId) const;
};

}  // namespace VORN::Engine::Data
