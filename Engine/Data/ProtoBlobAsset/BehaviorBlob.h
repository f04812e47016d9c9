/*
 * Holds one behaviour as a single nested record: modifiers, flags and responses are embedded by
 * value, while lists and texts are reached through blob arrays and strings. Each record has its
 * own static Build, declared by the shared macro, which fills it from the matching protobuf
 * message. An embedded record takes up its space even when its message was absent, so a reader has
 * to test its HasData before using its numbers. Formulas use the Expression layout of the included
 * header.
 */
#pragma once
// The blob layout of a behaviour: its stat modifiers, flags, damage and death responses, tags
// and formula lists, with names turned into ids (tags stay texts).

#include <cstdint>

#include "Engine/Data/ProtoBlobAsset/ExpressionBlob.h"
#include "vorn/engine/behavior.pb.h"

namespace VORN::Engine::ProtoBlobAsset {

using Platform::Ecs::BlobArray;
using Platform::Ecs::BlobString;

struct BehaviorModifier {
  bool HasData;
  double Scaled, Unscaled, AdditiveFactor, UnifiedFactor, MultiplierFactor;
  VORN_BLOB_BUILD(BehaviorModifier, vorn::engine::proto::BehaviorModifier);
};

struct BehaviorFlags {
  bool HasData;
  Bool Invulnerable, Stealth, Detector, SuppressMovement, SuppressWeapon, SuppressAbility, SuppressTurning,
      SuppressCollision, SuppressTargetable, SuppressSelectable, IgnorePathing;
  VORN_BLOB_BUILD(BehaviorFlags, vorn::engine::proto::BehaviorFlags);
};

// All 26 stat modifiers are stored in place, used or not. With 8-byte aligned doubles one
// BehaviorModifier is 48 bytes (a bool, padding and five doubles), so the modifiers alone take 26
// * 48 = 1248 bytes per behaviour.
struct BehaviorModifiers {
  bool HasData;
  BehaviorFlags Flags;
  BehaviorModifier MaxHealthModifier, MaxManaModifier, MaxShieldModifier, HealthRegenerationModifier,
      ManaRegenerationModifier, ShieldRegenerationModifier, UnitTargetPriority, UnitRadiusModifier, MoveSpeedModifier,
      AttackSpeedModifier, WeaponDamageModifier, AbilityDamageModifier, WeaponDamageTakenModifier,
      AbilityDamageTakenModifier, CriticalChanceModifier, AbilityCriticalChanceModifier, AbilityGoldCostModifier,
      AbilityManaCostModifier, AbilityHealthCostModifier, HealModifier, WeaponRangeModifier, WeaponScanRangeModifier,
      AbilityCooldownModifier, ChargeTimeModifier, AbilitySpeedModifier, AbilityCooldownPeriodModifier;
  BlobArray<std::int32_t> DisabledWeapons, EnabledWeapons;  // weapon ids
  // Families stay texts, unlike the weapon ids above, so matching one means comparing strings.
  BlobArray<BlobString> DisabledWeaponFamilies, EnabledWeaponFamilies;
  BlobArray<std::int32_t> WeaponModifierGroup;  // weapon ids
  BlobArray<std::int32_t> AbilityModifierGroup, DisabledAbilities, EnabledAbilities, HideAbilities, ShowAbilities,
      AddHighlightToAbilities, RemoveHighlightFromAbilities;  // ability ids
  VORN_BLOB_BUILD(BehaviorModifiers, vorn::engine::proto::BehaviorModifiers);
};

struct DamageResponse {
  bool HasData;
  double Chance, Cooldown;
  std::int32_t Location;  // DamageResponse.LocationType
  Bool FatalOnly;
  std::int32_t Effect;  // effect id
  BehaviorModifier DamageModifier;
  BlobArray<std::int32_t> Validators;  // validator ids
  // A full modifier record with its own HasData, so it can be absent while DamageModifier is
  // present.
  BehaviorModifier ChanceModifierPerStack;
  double DamageClampMin, DamageClampMax;
  VORN_BLOB_BUILD(DamageResponse, vorn::engine::proto::DamageResponse);
};

struct DeathResponse {
  bool HasData;
  double Chance;
  std::int32_t Effect;      // effect id
  std::int32_t TargetType;  // EffectUnitTarget.Type
  VORN_BLOB_BUILD(DeathResponse, vorn::engine::proto::DeathResponse);
};

struct Behavior {
  struct UnitModifier {
    bool HasData;
    std::int32_t Ownership;           // EffectUnitTarget.Type
    std::int32_t TargetBehaviorType;  // BehaviorComponent.BehaviorType
    VORN_BLOB_BUILD(UnitModifier, vorn::engine::proto::Behavior::UnitModifier);
  };
  struct TagItem {
    bool HasData;
    BlobString Name;
    std::int32_t Count;
    VORN_BLOB_BUILD(TagItem, vorn::engine::proto::Behavior::TagItem);
  };

  bool HasData;
  BlobString Prefix;
  Bool Template;
  BlobString Comment;
  // Kept as an id because a struct cannot embed itself by value.
  std::int32_t Parent;     // behaviour id
  std::int32_t Alignment;  // Behavior.Alignment
  Bool RefreshStack;
  std::int32_t MaxStackCount;
  Bool UpdateDurationWhileDisabled;
  double DurationRandomAddition;
  // The type is written with its scope because the member takes the same name; a class may not use
  // a name for a type and then give it another meaning. The two responses below do the same.
  Behavior::UnitModifier UnitModifier;
  double Duration;
  std::int32_t StacksRemovedOnExpire;
  std::int32_t StartEffect, FinalEffect, RefreshEffect, ExpireEffect;  // effect ids
  double PeriodicInterval;
  // Each element is a whole Expression record, which is large; held in an array, it costs a
  // behaviour without formulas only the empty array field.
  BlobArray<ValidatorExpressions::Expression> PeriodicIntervalExpressions;
  std::int32_t PeriodicEffect;
  std::int32_t PeriodicEffectCount;
  // Names only; BehaviorTagArray below pairs each name with a count.
  BlobArray<BlobString> BehaviorTagList;
  BlobArray<std::int32_t> BehaviorValidatorsApply, BehaviorValidatorsRemove, BehaviorValidatorsDisable;  // validator ids
  BehaviorModifiers Modifiers;
  ProtoBlobAsset::DamageResponse DamageResponse;
  ProtoBlobAsset::DeathResponse DeathResponse;
  BlobArray<TagItem> BehaviorTagArray;
  Bool PersistThroughMorph, Locked;

  // The converter of the behaviour blob.
  VORN_BLOB_BUILD(Behavior, vorn::engine::proto::Behavior);
};

// Both properties must hold for every embedded member too, so this one check also covers the
// modifiers and responses above.
static_assert(IsBlobRecord<Behavior>);

}  // namespace VORN::Engine::ProtoBlobAsset
