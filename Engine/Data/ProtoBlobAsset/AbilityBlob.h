#pragma once
// The blob layout of an ability with its stats and cost. The four command-card icon fields
// always hold -1.

#include <cstdint>

#include "Engine/Data/ProtoBlobAsset/ExpressionBlob.h"
#include "Engine/Data/ProtoBlobAsset/SearchFilterBlob.h"
#include "vorn/engine/ability.pb.h"

namespace VORN::Engine::ProtoBlobAsset {

struct AbilityStats {
  bool HasData;
  double PrepTime, FinishTime, Cooldown;
  Bool UseInitialCooldown, UseCooldownOnEnable;
  double Range;
  std::int32_t MaxCharge;
  double Arc;
  VORN_BLOB_BUILD(AbilityStats, vorn::engine::proto::AbilityStats);
};

struct AbilityCost {
  bool HasData;
  std::int32_t Health, Mana, Gold;
  VORN_BLOB_BUILD(AbilityCost, vorn::engine::proto::AbilityCost);
};

struct Ability {
  using BlobString = Platform::Ecs::BlobString;
  template <class T>
  using BlobArray = Platform::Ecs::BlobArray<T>;

  bool HasData;
  BlobString Prefix;
  Bool Template;
  BlobString Comment;
  std::int32_t Parent;           // ability id
  std::int32_t AbilityType;      // Ability.AbilityType
  std::int32_t CastType;         // Ability.CastType
  std::int32_t TargetRangeMode;  // Ability.TargetRangeModes
  std::int32_t Effect;           // effect id
  AbilityStats Stats;
  Bool UseUnitCostDifference, AddToUnitCost;
  AbilityCost Cost;
  Bool DeprecatedShow;
  std::int32_t Priority;
  BlobString Family;
  BlobArray<std::int32_t> Validators;  // validator ids
  std::int32_t Level;
  Bool CanCastWhileMoving, IsRallyAbility, Disabled, Hide;
  std::int32_t DistanceCheckMode;
  std::int32_t DistanceExtendMode;
  SearchFilter TargetFilter;
  Bool Highlight;
  BlobArray<BlobString> AbilityTags;  // tag texts, not ids
  Bool ChargeIgnoreCooldown, ShowChargeCountUi;
  double CriticalChance;
  std::int32_t CriticalEffect;                 // effect id
  BlobArray<std::int32_t> DependentUnits;      // unit type ids
  BlobArray<std::int32_t> DependentEffects;    // effect ids
  BlobArray<std::int32_t> DependentBehaviors;  // behaviour ids
  std::int32_t DeprecatedUiButtonImage;        // Ability.UiButtonImageType
  std::int32_t DeprecatedUiButtonPosition;     // Ability.UiButtonPositionType
  std::int32_t CommandCardIndex;
  std::int32_t CommandCardIcon, CommandCardConfirmIcon;  // always -1
  BlobString CommandCardDisplayText;
  std::int32_t CommandCardEnhancementIcon, CommandCardOrnamentIcon;  // always -1
  Bool PreserveMenu;
  BlobString Description, Title;
  std::int32_t AffinityIndex;
  BlobString CardName;
  std::int32_t TargetingValidCursorActor, TargetingInvalidCursorActor;  // actor ids

  // The converter of the ability blob.
  VORN_BLOB_BUILD(Ability, vorn::engine::proto::Ability);
};

static_assert(IsBlobRecord<Ability>);

}  // namespace VORN::Engine::ProtoBlobAsset
