#pragma once
// The effect record classes, one per effect kind. A record's build derives its fields from the
// definition in force (`Proto()`): names become ids or links to other effect records, numbers
// become FP, and every authoring-rule violation adds one line to the validation text.
//
// Every build starts over from the fields' initial values, so a rebuild after an upgrade (or
// after the upgrades are dropped) holds exactly what a first build of that definition gives,
// and nothing an earlier definition set survives it.
//
// Kind messages and switch cases that a record keeps are its own copies: the upgraded
// definition they come from is dropped at the start of every upgrade cycle.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Engine/Data/Catalogs/EffectData.h"
#include "math/FP.h"
#include "math/FVector.h"
#include "vorn/engine/effect.pb.h"

namespace VORN::Engine::Data {

// The record of a definition of kind `Type`.
template <EffectType Type>
class EffectKind : public EffectBase {
 public:
  static constexpr EffectType Kind = Type;
  // The name is copied once, into the record: the kind classes pass it on by reference.
  EffectKind(std::int32_t id, const std::string& name, const vorn::engine::proto::Effect* definition)
      : EffectBase(id, name, definition, Type) {}
};

// ---- Kinds without fields ----

// A kind whose build derives nothing and always succeeds.
template <EffectType Type>
class EffectWithoutFields : public EffectKind<Type> {
 public:
  using EffectKind<Type>::EffectKind;
  bool BuildDataAndReferences(const CatalogSet&, std::string&) final { return true; }
};
class EffectNone final : public EffectWithoutFields<EffectType::None> {
 public:
  using EffectWithoutFields::EffectWithoutFields;
};
class EffectKill final : public EffectWithoutFields<EffectType::Kill> {
 public:
  using EffectWithoutFields::EffectWithoutFields;
};
class EffectTeleport final : public EffectWithoutFields<EffectType::Teleport> {
 public:
  using EffectWithoutFields::EffectWithoutFields;
};
class EffectSetRallyPoint final : public EffectWithoutFields<EffectType::SetRallyPoint> {
 public:
  using EffectWithoutFields::EffectWithoutFields;
};
class EffectRemove final : public EffectWithoutFields<EffectType::Remove> {
 public:
  using EffectWithoutFields::EffectWithoutFields;
};
class EffectStop final : public EffectWithoutFields<EffectType::Stop> {
 public:
  using EffectWithoutFields::EffectWithoutFields;
};
class EffectIssueCommand final : public EffectWithoutFields<EffectType::IssueCommand> {
 public:
  using EffectWithoutFields::EffectWithoutFields;
};

// Tag effects check only that the tag is named.
class EffectApplyTag final : public EffectKind<EffectType::ApplyTag> {
 public:
  using EffectKind::EffectKind;
  bool BuildDataAndReferences(const CatalogSet& sharedData, std::string& output) override;
};
class EffectRemoveTag final : public EffectKind<EffectType::RemoveTag> {
 public:
  using EffectKind::EffectKind;
  bool BuildDataAndReferences(const CatalogSet& sharedData, std::string& output) override;
};

// ---- Kinds with fields ----

class EffectSet final : public EffectKind<EffectType::Set> {
 public:
  using EffectKind::EffectKind;
  bool BuildDataAndReferences(const CatalogSet& sharedData, std::string& output) override;
  std::vector<EffectBase*> EffectList;  // never the set itself
};

class EffectLaunchMissile final : public EffectKind<EffectType::LaunchMissile> {
 public:
  using EffectKind::EffectKind;
  bool BuildDataAndReferences(const CatalogSet& sharedData, std::string& output) override;
  EffectBase* FinalEffect = nullptr;  // the impact effect
  DataReference MissileUnit;
  DataReference Mover;
  EffectBase* MissileEffect = nullptr;
  EffectBase* StartEffect = nullptr;
  EffectBase* AreaSearchEffect = nullptr;
};

class EffectDamage final : public EffectKind<EffectType::Damage> {
 public:
  using EffectKind::EffectKind;
  bool BuildDataAndReferences(const CatalogSet& sharedData, std::string& output) override;
  Common::FixedPointMath::FP DamageAmount;
};

class EffectAreaSearch final : public EffectKind<EffectType::AreaSearch> {
 public:
  using IncludeFlags = vorn::engine::proto::EffectAreaSearch::IncludeFlags;
  using EffectKind::EffectKind;
  bool BuildDataAndReferences(const CatalogSet& sharedData, std::string& output) override;
  IncludeFlags CasterFlag = vorn::engine::proto::EffectAreaSearch::NORMAL;
  IncludeFlags SourceFlag = vorn::engine::proto::EffectAreaSearch::NORMAL;
  IncludeFlags TargetFlag = vorn::engine::proto::EffectAreaSearch::NORMAL;
  // The definition's filter message as written; the run-time unit filter is made from it.
  vorn::engine::proto::SearchFilter SearchFilter;
  std::optional<vorn::engine::proto::AreaSearchType> AreaSearchType;  // empty: no shape
  std::int32_t MaxUnitCount = 0;
  EffectBase* MissingEffect = nullptr;
  EffectBase* FinalEffect = nullptr;
};

class EffectPersistent final : public EffectKind<EffectType::Persistent> {
 public:
  using EffectKind::EffectKind;
  bool BuildDataAndReferences(const CatalogSet& sharedData, std::string& output) override;
  EffectBase* FinalEffect = nullptr;
  std::vector<EffectBase*> PeriodicEffects;
  EffectBase* StartEffect = nullptr;  // never the effect itself
};

class EffectSpawn final : public EffectKind<EffectType::Spawn> {
 public:
  using EffectKind::EffectKind;
  bool BuildDataAndReferences(const CatalogSet& sharedData, std::string& output) override;
  DataReference Unit;
  std::int32_t Count = 0;
  DataReference Effect;
  bool SpawnOnNavmesh = false;
};

class EffectSpawnTroop final : public EffectKind<EffectType::SpawnTroop> {
 public:
  using EffectKind::EffectKind;
  bool BuildDataAndReferences(const CatalogSet& sharedData, std::string& output) override;
  bool SpawnUpTo = false;  // fill the troop up to Count, rather than add Count
  DataReference Unit;
  std::int32_t Count = 0;
  Common::FixedPointMath::FVector PositionOffset;
};

// The two morph kinds share their fields and build.
template <EffectType Type>
class EffectMorphKind : public EffectKind<Type> {
 public:
  using EffectKind<Type>::EffectKind;
  DataReference TargetEntityRef;  // the unit type to morph into
  bool PreserveHealthPercentage = false;
  bool PreserveManaPercentage = false;
};
class EffectMorph final : public EffectMorphKind<EffectType::Morph> {
 public:
  using EffectMorphKind::EffectMorphKind;
  bool BuildDataAndReferences(const CatalogSet& sharedData, std::string& output) override;
};
class EffectMorphTroop final : public EffectMorphKind<EffectType::MorphTroop> {
 public:
  using EffectMorphKind::EffectMorphKind;
  bool BuildDataAndReferences(const CatalogSet& sharedData, std::string& output) override;
};

class EffectApplyBehavior final : public EffectKind<EffectType::ApplyBehavior> {
 public:
  using EffectKind::EffectKind;
  bool BuildDataAndReferences(const CatalogSet& sharedData, std::string& output) override;
  DataReference PassiveBehavior;
};
class EffectRemoveBehavior final : public EffectKind<EffectType::RemoveBehavior> {
 public:
  using EffectKind::EffectKind;
  bool BuildDataAndReferences(const CatalogSet& sharedData, std::string& output) override;
  DataReference PassiveBehavior;
};

class EffectSwitch final : public EffectKind<EffectType::SwitchEffect> {
 public:
  struct EffectCase {
    DataReference Effect;
    DataReference Validator;  // empty name: the case always matches
    vorn::engine::proto::EffectSwitch::EffectCase Proto;
  };
  using EffectKind::EffectKind;
  bool BuildDataAndReferences(const CatalogSet& sharedData, std::string& output) override;
  std::vector<EffectCase> Cases;
};

class EffectSetWaypoints final : public EffectKind<EffectType::SetWaypoints> {
 public:
  using EffectKind::EffectKind;
  bool BuildDataAndReferences(const CatalogSet& sharedData, std::string& output) override;
  vorn::engine::proto::EffectSetWaypoints SetWaypointsProto;  // the kind message
  DataReference Waypoints;
  bool UseNaturalDispersal = false;
  std::optional<std::set<std::int32_t>> AllowedRoutes;  // route ids; empty optional: any route
};

class EffectDisengage final : public EffectKind<EffectType::Disengage> {
 public:
  using EffectKind::EffectKind;
  bool BuildDataAndReferences(const CatalogSet& sharedData, std::string& output) override;
  vorn::engine::proto::EffectDisengage DisengageProto;  // the kind message
};

class EffectSell final : public EffectKind<EffectType::Sell> {
 public:
  using EffectKind::EffectKind;
  bool BuildDataAndReferences(const CatalogSet& sharedData, std::string& output) override;
  vorn::engine::proto::ValueType ValueType = vorn::engine::proto::PERCENTAGE;
  Common::FixedPointMath::FP Refund;
  bool UnitCostOnly = false;
};

class EffectHeal final : public EffectKind<EffectType::Heal> {
 public:
  using EffectKind::EffectKind;
  bool BuildDataAndReferences(const CatalogSet& sharedData, std::string& output) override;
  vorn::engine::proto::ValueType ValueType = vorn::engine::proto::PERCENTAGE;
  Common::FixedPointMath::FP HealAmount;
};

class EffectAddGold final : public EffectKind<EffectType::AddGold> {
 public:
  using EffectKind::EffectKind;
  bool BuildDataAndReferences(const CatalogSet& sharedData, std::string& output) override;
  Common::FixedPointMath::FP Amount;
};
class EffectConsumeMana final : public EffectKind<EffectType::ConsumeMana> {
 public:
  using EffectKind::EffectKind;
  bool BuildDataAndReferences(const CatalogSet& sharedData, std::string& output) override;
  Common::FixedPointMath::FP Amount;
};
class EffectSetBounty final : public EffectKind<EffectType::SetBounty> {
 public:
  using EffectKind::EffectKind;
  bool BuildDataAndReferences(const CatalogSet& sharedData, std::string& output) override;
  Common::FixedPointMath::FP Amount;
};

class EffectTeleportAlongWaypoint final : public EffectKind<EffectType::TeleportAlongWaypoint> {
 public:
  using EffectKind::EffectKind;
  bool BuildDataAndReferences(const CatalogSet& sharedData, std::string& output) override;
  Common::FixedPointMath::FP Distance;
};

class EffectEnumerateUnitList final : public EffectKind<EffectType::EnumerateUnitList> {
 public:
  using IterationModes = vorn::engine::proto::EffectEnumerateUnitList::IterationModes;
  using EffectKind::EffectKind;
  bool BuildDataAndReferences(const CatalogSet& sharedData, std::string& output) override;
  EffectBase* SearchEffect = nullptr;  // always of kind AreaSearch
  EffectBase* ImpactEffect = nullptr;
  EffectBase* MissingEffect = nullptr;
  DataReference ValidatorRef;
  IterationModes IterationMode = vorn::engine::proto::EffectEnumerateUnitList::REPEAT;
  bool RepeatList = false;
  std::int32_t StepCount = 0;
  Common::FixedPointMath::FP StepDelay;
  bool UpdateSource = false;
};

class EffectModifyUnit final : public EffectKind<EffectType::ModifyUnit> {
 public:
  using ModifyTypes = vorn::engine::proto::EffectModifyUnit::ModifyType;
  using EffectKind::EffectKind;
  bool BuildDataAndReferences(const CatalogSet& sharedData, std::string& output) override;
  bool ApplyToAllAbilities = false;
  ModifyTypes ModifyType = vorn::engine::proto::EffectModifyUnit::NONE_MODIFY_TYPE;
};

class EffectIssueAbility final : public EffectKind<EffectType::IssueAbility> {
 public:
  using IssueTypes = vorn::engine::proto::EffectIssueAbility::OneofAbilityReferenceCase;
  using EffectKind::EffectKind;
  bool BuildDataAndReferences(const CatalogSet& sharedData, std::string& output) override;
  IssueTypes IssueType = vorn::engine::proto::EffectIssueAbility::ONEOF_ABILITY_REFERENCE_NOT_SET;
  std::string AbilityTag;
  DataReference AbilityRef;
};

// The record of `type`'s class, created with (id, name, definition).
std::shared_ptr<EffectBase> NewEffectRecord(EffectType type, std::int32_t id, const std::string& name,
                                            const vorn::engine::proto::Effect* definition);

}  // namespace VORN::Engine::Data
