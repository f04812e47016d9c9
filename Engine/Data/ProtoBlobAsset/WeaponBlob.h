#pragma once
// The blob layout of a weapon and its stats; FamilyId is the weapon catalog's family number.

#include <cstdint>

#include "Engine/Data/ProtoBlobAsset/ExpressionBlob.h"
#include "Engine/Data/ProtoBlobAsset/SearchFilterBlob.h"
#include "vorn/engine/weapon.pb.h"

namespace VORN::Engine::ProtoBlobAsset {

struct WeaponStats {
  bool HasData;
  double DeprecatedDamagePoint, PreSwing, RandomPreswingDelayMin, RandomPreswingDelayMax, BackSwing, Period;
  Bool UseInitialCooldown, UseCooldownOnEnable;
  double MinimalRange, Range, ScanRange, Arc, BufferRange;
  VORN_BLOB_BUILD(WeaponStats, vorn::engine::proto::WeaponStats);
};

struct Weapon {
  bool HasData;
  Platform::Ecs::BlobString Prefix;
  Bool Template;
  Platform::Ecs::BlobString Comment;
  std::int32_t Parent;  // weapon id
  Platform::Ecs::BlobString Family;
  std::int32_t Effect;  // effect id
  double CriticalChance;
  std::int32_t CriticalEffect;
  Bool IndependentTargetAcquisition, IndependentPreAndBackSwing, CanFireWhileMoving, Channeled, ForceCastFollowthrough,
      NoTurnOutsideOfArc;
  Platform::Ecs::BlobArray<std::int32_t> Validators;  // validator ids
  WeaponStats Stats;
  std::int32_t DistanceCheckMode;
  std::int32_t DistanceExtendMode;
  SearchFilter TargetFilter;
  Bool Disabled;
  std::int32_t FamilyId;  // 0 without a family

  // The converter of the weapon blob; `id` selects the weapon record whose family id is stored.
  VORN_BLOB_BUILD(Weapon, vorn::engine::proto::Weapon);
};

static_assert(IsBlobRecord<Weapon>);

}  // namespace VORN::Engine::ProtoBlobAsset
