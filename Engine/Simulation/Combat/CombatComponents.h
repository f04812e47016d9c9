#pragma once
// The per-unit combat records: the tower-defence behaviour state, the weapon and turning
// components, and the buffers of a unit's weapons, abilities, passive behaviours and troops.
// All are plain value records (fixed layout, no owned memory) so that jobs and the world view
// read and write them by entity. Times are seconds of scaled game time, distances world units.
// Only the members that the systems built so far read or write are here; the combat systems
// add their own state beside them.

#include <cstdint>

#include "Engine/Simulation/Actions/EffectAddressing.h"
#include "Engine/Simulation/Components/BehaviorModifier.h"
#include "math/FP.h"
#include "math/FQuaternion.h"
#include "math/FVector.h"
#include "math/Utilities/Blittable/Bool.h"
#include "platform/ecs/Entity.h"
#include "vorn/engine/ability.pb.h"
#include "vorn/engine/unit.pb.h"

namespace VORN::Engine::Simulation {

using Common::Bool;
using Common::FixedPointMath::FP;
using Common::FixedPointMath::FQuaternion;
using Common::FixedPointMath::FVector;

// --- Behaviour state

using BehaviorType = ::vorn::engine::proto::BehaviorComponent_BehaviorType;

enum class BehaviorState : std::int32_t {
  RandomAttack = 0,
  WaypointMove = 1,
  MoveToLocation = 2,
  TryMoveToLocation = 3,
  MoveToTarget = 4,
  AttackTarget = 5,
  MoveAttack = 6,
  ResetPosition = 7,
  ProcessCastAbilityCmd = 8,
  Follow = 9,
};

enum class EngageStatus : std::int32_t { None = 0, Engaged = 1, DisEngaged = 2 };

struct ForceRescanParams {
  FP ForceRescanCooldown;  // seconds until the next forced re-search of targets
  FP ForceRescanPeriod;    // seconds; 0 or less: no forced re-search
};

struct IdleParams {
  Bool CheckIdle;            // the unit-idle trigger event is wanted
  Bool UnitIsIdleLastFrame;  // idle state seen in the previous tick
};

struct PathingParams {
  FVector LastPathingTarget;
  FP LastFailedPathingTime;     // scaled game time of the last refused movement request
  FP LastSucessfulPathingTime;  // scaled game time of the last accepted request
};

struct CastAbilityParams {
  std::int32_t CastingAbilityId = 0;  // ability id, 0 none
  Target CastingAbilityTarget;
};

struct FollowUnitParams {
  Platform::Ecs::Entity Target;
  FP MaxFollowDistanceSqr;  // squared distance
  FVector OffSet;
};

// The behaviour state of every tower-defence unit (creeps, towers, troops, heroes, the ship).
// Its presence marks a unit that effect-unit selection inside jobs may pick.
struct TdBehaviorComponent {
  Bool Enabled;
  BehaviorType TdBehaviorType = ::vorn::engine::proto::BehaviorComponent_BehaviorType_DO_NOTHING;
  Simulation::BehaviorState BehaviorState = Simulation::BehaviorState::RandomAttack;
  FP SearchCoolDown;
  FP ResetCoolDown;
  FP WanderChangeLocationCd;
  Simulation::ForceRescanParams ForceRescanParams;
  Platform::Ecs::Entity TargetEntity;
  FVector TargetPosition;
  Simulation::CastAbilityParams CastAbilityParams;
  FVector AttackPosition;
  FVector DefenseAreaCenter;
  FP DefenseRadius;
  FP EngageRadius;
  FP ResetRadius;
  Bool ChaseInDefenseAreaOnly;
  Simulation::EngageStatus EngageStatus = Simulation::EngageStatus::None;
  Bool Fear;
  Bool Polymorph;
  Bool NoEngaged;
  std::int32_t LastChildrenCount = 0;
  std::int32_t SearchWeaponId = 0;
  Platform::Ecs::Entity FormationPartner;
  Simulation::FollowUnitParams FollowUnitParams;
  Simulation::PathingParams PathingParams;
  Simulation::IdleParams IdleParams;
};

// One troop of a parent unit (every unit has the list).
struct ChildrenEntityBufferElement {
  static constexpr std::int32_t InternalBufferCapacity = 4;
  Platform::Ecs::Entity ChildUnit;

  ChildrenEntityBufferElement() = default;
  explicit ChildrenEntityBufferElement(Platform::Ecs::Entity child) noexcept : ChildUnit(child) {}
};

// --- Weapons

enum class WeaponStage : std::int32_t {
  None = 0,
  Ready = 1,
  PreSwing = 2,
  Channeling = 3,
  BackSwing = 4,
  Cooldown = 5,
  OnDamagePoint = 6,
  OnCanceled = 7,
  OnFinished = 8,
};

struct WeaponModifiers {
  BehaviorModifier AttackSpeedModifier;
  BehaviorModifier WeaponRangeModifier;
  BehaviorModifier WeaponScanRangeModifier;
  BehaviorModifier WeaponDamageModifier;
  BehaviorModifier CriticalChanceModifier;
};

// The unit-wide weapon state.
struct WeaponComponent {
  std::int32_t UnitDataRevision = 0;  // the unit type's revision the weapon buffer was built from
  std::int32_t CurrentFiringWeaponId = 0;      // the weapon whose attack occupies the unit, 0 none
  BehaviorModifier WeaponDamageTakenModifier;  // applied to the damage the unit takes from weapons
  Bool BlockedByAbility;                       // an ability being cast holds the unit's weapons

  // No attack occupies the unit and no ability cast holds its weapons.
  bool CanFire() const noexcept { return CurrentFiringWeaponId == 0 && !BlockedByAbility; }
};

// One weapon of a unit.
struct WeaponBufferElement {
  static constexpr std::int32_t InternalBufferCapacity = 1;
  std::int32_t Id = 0;        // weapon catalog id
  FP BackSwingDuration;       // seconds after the damage point
  Bool Channeled;             // the weapon channels after its damage point
  Bool IndependentPreBackSwing;  // not held by ability casts, and does not occupy the unit
  std::int32_t FamilyId = 0;  // weapon family id
  WeaponStage Stage = WeaponStage::None;
  FP StageTimer;     // remaining time of PreSwing or BackSwing
  FP Cooldown;       // the full cooldown
  FP CooldownTimer;  // remaining cooldown
  Bool Enabled;
  std::int32_t EnableCount = 0;
  bool UseCooldownOnEnable = false;
  Platform::Ecs::Entity Target;  // target of the current or last attack
  FVector TargetPosition;        // last known position of Target
  FVector TargetDirection;       // target position minus the unit's position at the last start
  Simulation::WeaponModifiers WeaponModifiers;

  // Every stage but Ready and Cooldown (None included).
  bool IsCasting() const noexcept { return Stage != WeaponStage::Ready && Stage != WeaponStage::Cooldown; }
  void SetToBackSwing() noexcept {
    Stage = WeaponStage::BackSwing;
    StageTimer = BackSwingDuration;
  }

  // Nothing when already in that state; enabling sets EnableCount to 1 and, with
  // UseCooldownOnEnable, restarts the full cooldown.
  void Enable(bool enable) noexcept {
    if (static_cast<bool>(Enabled) == enable) return;
    Enabled = enable;
    if (!enable) return;
    EnableCount = 1;
    if (UseCooldownOnEnable) {
      Stage = WeaponStage::Cooldown;
      CooldownTimer = Cooldown;
    }
  }
};

// --- Abilities

enum class AbilityStage : std::int32_t {
  None = 0,
  Ready = 1,
  Casting = 2,
  NoCharge = 3,
  PrepTime = 4,
  FinishTime = 5,
  Cooldown = 6,
  OnCastBegan = 7,
  OnCanceled = 8,
  OnFinished = 9,
};

struct AbilityModifiers {
  BehaviorModifier CooldownPeriodModifier;
  BehaviorModifier CooldownSpeedModifier;
  BehaviorModifier ChargeTimeModifier;
  BehaviorModifier AbilityDamageModifier;
  BehaviorModifier AbilitySpeedModifier;
  BehaviorModifier AbilityGoldCostModifier;
  BehaviorModifier AbilityManaCostModifier;
  BehaviorModifier AbilityHealthCostModifier;
  BehaviorModifier CriticalChanceModifier;
};

using AbilityCastType = ::vorn::engine::proto::Ability_CastType;

// One ability of a unit; its position in the buffer is the ability index that commands carry.
struct AbilityBufferElement {
  static constexpr std::int32_t InternalBufferCapacity = 1;
  // The charge capacity that stands for "unlimited".
  static constexpr std::int32_t UnlimitedCharge = 2147483647;

  std::int32_t Id = 0;  // ability catalog id, 0 for an empty slot
  AbilityCastType CastType = ::vorn::engine::proto::Ability_CastType_NONE_CAST_TYPE;
  FP PrepTime;    // from the start to the cast point
  FP FinishTime;  // after the cast point
  Bool CanCastWhileMoving;
  FP PeriodBase;  // the cooldown period before modifiers
  Bool Enabled;
  std::int32_t EnableCount = 0;
  Bool ChargeIgnoreCooldown;  // spent charges are not refilled by the cooldown
  Bool Hide;
  std::int32_t ShowCount = 0;
  Bool Highlight;
  std::int32_t RemoveHighlightCount = 0;
  std::int32_t CurrentCharge = 0;
  std::int32_t MaxCharge = 0;
  Bool Cancel;  // a cancel has been requested
  FP Cooldown;  // remaining cooldown, also the time until the next charge
  FP StageTimer;  // remaining time of PrepTime or FinishTime
  AbilityStage Stage = AbilityStage::None;
  Bool IgnoreNextCastCost;  // the cast under way does not pay its cost
  Simulation::AbilityModifiers AbilityModifiers;
  FVector TargetDirection;  // target location minus the caster's position at the start of the cast
  Simulation::Target Target;
  bool UseCooldownOnEnable = false;

  // The cooldown period with the unit's cooldown modifiers applied.
  FP PeriodModified() const noexcept { return AbilityModifiers.CooldownPeriodModifier.Apply(PeriodBase); }
  // Remaining cooldown over the modified period; 0 when that period is not positive.
  FP CooldownRatio() const noexcept {
    const FP period = PeriodModified();
    return period > FP::Zero ? Cooldown / period : FP::Zero;
  }
  // Every stage except Ready, NoCharge and Cooldown (None included).
  bool IsBeingCast() const noexcept {
    return Stage != AbilityStage::Ready && Stage != AbilityStage::NoCharge && Stage != AbilityStage::Cooldown;
  }
  // Nothing when already in that state; enabling sets EnableCount to 1 and, with
  // UseCooldownOnEnable, starts the modified cooldown with no charge left.
  void Enable(bool enable) noexcept {
    if (static_cast<bool>(Enabled) == enable) return;
    Enabled = enable;
    if (!enable) return;
    EnableCount = 1;
    if (UseCooldownOnEnable) {
      Cooldown = PeriodModified();
      Stage = AbilityStage::Cooldown;
      CurrentCharge = 0;
    }
  }
};

// --- Passive behaviours

enum class PassiveBehaviorRemoveState : std::int32_t { None = 0, Remove = 1 };

struct DamageResponseStatus {
  FP RemainingCooldown;  // a response may fire while this is 0 or less
  FP Cooldown;
};

struct UnitModificationData {
  std::int32_t TargetPlayerId = 0;
  std::int32_t TargetTeamId = 0;
  std::int32_t TargetBehaviorType = 0;
  std::int32_t OriginalPlayerId = 0;
  std::int32_t OriginalTeamId = 0;
  std::int32_t OriginalBehaviorType = 0;
};

// One active passive behaviour of a unit; buffer order is application order.
struct PassiveBehaviorBufferElement {
  static constexpr std::int32_t InternalBufferCapacity = 2;
  std::int32_t BehaviorId = 0;  // behaviour catalog id
  PassiveBehaviorRemoveState RemoveState = PassiveBehaviorRemoveState::None;
  std::int32_t StackCount = 0;
  FP Duration;  // 0 or below for no end
  FP PeriodicInterval;
  std::int32_t StacksRemovedOnExpire = 0;
  std::int32_t PeriodicEffect = 0;
  std::int32_t PeriodicEffectCount = 0;
  std::int32_t ExpireEffect = 0;
  FP Progress;  // time elapsed
  FP PeriodicProgress;
  Bool Enabled;
  Bool PersistThroughMorph;
  Bool UpdateDurationWhileDisabled;
  std::int32_t AppliedTagInstanceId = 0;
  Simulation::DamageResponseStatus DamageResponseStatus;
  Simulation::UnitModificationData UnitModificationData;
  EffectCasterOrNull RetainedCaster;
};

// --- Turning

// The facing a unit turns toward, at its turning speed or, for a timed turn, over the time left.
struct TurningComponent {
  FQuaternion m_targetRotation;
  FP TurningSpeed;     // degrees per second; below FP::Epsilon the unit never turns by speed
  FP TurningDuration;  // seconds left of a timed turn; 0 when none

  TurningComponent() = default;
  TurningComponent(FQuaternion worldRotation, FP turningSpeed) noexcept
      : m_targetRotation(worldRotation), TurningSpeed(turningSpeed) {}
  TurningComponent(FP x, FP y, FP z, FP w, FP turningSpeed) noexcept
      : m_targetRotation(x, y, z, w), TurningSpeed(turningSpeed) {}
  explicit TurningComponent(FQuaternion worldRotation) noexcept : m_targetRotation(worldRotation) {}
  TurningComponent(FP x, FP y, FP z, FP w) noexcept : m_targetRotation(x, y, z, w) {}

  FQuaternion TargetRotation() const noexcept { return m_targetRotation; }
  // Normalises `rotation` (the caller's copy too), stores it and ends any timed turn.
  void SetTargetRotation(FQuaternion& rotation) noexcept {
    rotation.Normalize();
    m_targetRotation = rotation;
    TurningDuration = FP::Zero;
  }
  void SetTargetRotation(const FQuaternion& rotation) noexcept {
    FQuaternion copy = rotation;
    SetTargetRotation(copy);
  }

  // The identity target and the data's speed (a negative speed gives 0). Unit creation then sets
  // the target to the unit's current rotation.
  static TurningComponent FromProto(const ::vorn::engine::proto::UnitTurningComponent& message) noexcept;
};

// --- Behaviours of player-controlled and roaming units, rally point and troop links

// Player-controllable units outside the tower-defence types.
struct GenericControllableUnitBehavior {
  Bool Enabled;
  Simulation::BehaviorState BehaviorState = Simulation::BehaviorState::RandomAttack;
  Platform::Ecs::Entity TargetEntity;
  FVector TargetPosition;
  FVector LeashCenter;   // centre of the leash
  FP LeashRadius;        // how far the unit may chase from the leash centre
  FP LeashResetRadius;   // distance at which it returns
  Simulation::IdleParams IdleParams;
  Simulation::ForceRescanParams ForceRescanParams;
  Simulation::PathingParams PathingParams;
  Simulation::CastAbilityParams CastAbilityParams;
  Simulation::FollowUnitParams FollowUnitParams;
  FP SearchCoolDown;
  FP ResetCoolDown;

  // Enabled with the data's leash radii; without a forced-rescan record the period is -1 (off).
  static GenericControllableUnitBehavior FromProto(
      const ::vorn::engine::proto::BehaviorComponent::BehaviorGenericControllableUnit& message) noexcept {
    GenericControllableUnitBehavior behavior;
    behavior.Enabled = true;
    behavior.LeashRadius = FP(message.leash_radius());
    behavior.LeashResetRadius = FP(message.leash_reset_radius());
    behavior.ForceRescanParams.ForceRescanPeriod = message.has_force_rescan() ? FP(message.force_rescan().period()) : -FP::One;
    return behavior;
  }
};

// Units that roam around a point.
struct WanderBehavior {
  Bool Enabled;
  Simulation::BehaviorState BehaviorState = Simulation::BehaviorState::RandomAttack;
  FVector TargetPosition;  // current destination
  FVector WanderCenter;
  FP ChangeLocationPeriod;  // seconds between destinations
  FP ChangeLocationCd;      // seconds until the next destination
  FP WanderRadius;
  Simulation::IdleParams IdleParams;
  Simulation::PathingParams PathingParams;

  static WanderBehavior FromProto(const ::vorn::engine::proto::BehaviorComponent::BehaviorWander& message) noexcept {
    WanderBehavior behavior;
    behavior.Enabled = true;
    behavior.ChangeLocationPeriod = FP(message.change_location_period());
    behavior.WanderRadius = FP(message.wander_radius());
    return behavior;
  }
};

// The rally point of a barracks-type unit's troops, relative to the unit.
struct RallyPointComponent {
  FVector RallyPointLocalPosition;

  static RallyPointComponent FromProto(const ::vorn::engine::proto::RallyPointComponent& message) noexcept {
    const auto& offset = message.offset();
    return RallyPointComponent{FVector(FP(offset.x()), FP(offset.y()), FP(offset.z()))};
  }
};

// A troop's link to the unit that owns it (every unit has it; meaningful on a troop).
struct ChildrenComponent {
  FVector RallyPoint;  // where the troop gathers
  FVector LocalPositionOffset;  // the troop's slot in the formation
  FVector LocalPositionOffsetOrigin;
  Platform::Ecs::Entity Parent;  // the barracks or hero that owns the troop
  Platform::Ecs::Entity RallyPointUnit;
  Bool RallyPointChanged;

  ChildrenComponent() = default;
  ChildrenComponent(FVector rallyPoint, Platform::Ecs::Entity parent, bool rallyPointChanged,
                    Platform::Ecs::Entity rallyPointUnit) noexcept
      : RallyPoint(rallyPoint), Parent(parent), RallyPointUnit(rallyPointUnit), RallyPointChanged(rallyPointChanged) {}

  // True when the owner no longer exists.
  template <class Manager>
  bool IsOrphan(const Manager& entityManager) const {
    return !entityManager.Exists(Parent);
  }
};

// --- Ability state of a unit

struct AbilityComponent {
  BehaviorModifier AbilityDamageTakenModifier;  // applied to the damage the unit takes from abilities
  std::int32_t UnitDataRevision = 0;            // the unit type's revision the ability buffer was built from
};

}  // namespace VORN::Engine::Simulation
