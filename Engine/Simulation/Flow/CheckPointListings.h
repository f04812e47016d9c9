/*
 * Supplies the field-by-field description that the record templates consult when they copy a
 * unit's state or look for entity references. WriteCanonical visits a live value through its
 * listing and copies each field to the same offset in a zeroed slot, while CountEntityFields and
 * CollectEntityPaths visit a default-built value through the same listing. Listings nest: a
 * visited field whose type has its own listing is walked in turn, as EffectCasterOrNull leads into
 * its Value. A specialisation must be visible before a record template is first instantiated for
 * its type, so code that builds records of these types needs this header, not CheckPointRecord.h
 * alone.
 */
#pragma once
// The field listings of the unit records a checkpoint holds (see CheckPointRecord.h): every
// record type with padding or an entity reference lists its fields here, by name, in
// declaration order. A field added to one of these types must be added to its listing too, or
// it is left out of the checkpoint hash; an entity reference must always be listed (the
// record's entity walk counts the listed ones and the clean-up clears them).

#include "Engine/Simulation/Actions/EffectAddressing.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Flow/CheckPointRecord.h"
#include "Engine/Simulation/Movement/MovementComponents.h"

namespace VORN::Engine::Simulation::CheckPoints {

// Turns one listing into an explicit specialisation of CheckPointFields, which is why the uses sit
// inside this namespace. The entries after the type are complete statements set side by side
// without commas, so (Components::PositionComponent, VORN_FIELD(Value) VORN_FIELD(Teleport)) gives
// a Visit body of field("Value", c.Value); field("Teleport", c.Teleport);. Self is deduced because
// Visit serves both kinds of caller: WriteCanonical passes a const value, the entity walks a
// mutable one. A padded type without a listing stops at the static_assert in WriteCanonical, but
// an unpadded one would be copied whole, entity ids included, with no error.
#define VORN_CHECKPOINT_FIELDS(Type, ...)    \
  template <>                                \
  struct CheckPointFields<Type> {            \
    template <class Self, class F>           \
    static void Visit(Self& c, F&& field) {  \
      __VA_ARGS__                            \
    }                                        \
  };
// Relies on the names c and field, the parameters of Visit, so it works only inside a listing. The
// member must reach the callback as itself and not as a copy: WriteCanonical gets the offset by
// subtracting the address of the whole value from the address of the field, so a temporary would
// send the bytes to a meaningless place. For the same reason the order of entries does not change
// the record's bytes, though it does set the order of the entity paths. The text form of the name
// becomes a path step, as in ".TargetEntity(Entity)". Listing an entity field twice would count it
// twice.
#define VORN_FIELD(name) field(#name, c.name);
// Wraps the member in a ClearedField that refers to it, so that the two kinds of walk treat it
// differently. WriteCanonical recognises the wrapper and skips it, and the slot keeps the zeros
// the record began with; since no unit's Assign writes there, this also holds when one record is
// reused for many units. The entity walks look through the wrapper with Unwrapped and go on into
// the member's own listing. The whole value drops out, not just its entity ids: two units that
// differ only in RetainedCaster give equal records and equal hashes. Use it only for state the
// checkpoint may ignore.
#define VORN_CLEARED_FIELD(name) field(#name, Cleared(c.name));

// --- Shared value records

VORN_CHECKPOINT_FIELDS(Data::BehaviorModifierOrNull, VORN_FIELD(HasValue) VORN_FIELD(Value))
VORN_CHECKPOINT_FIELDS(Simulation::Target, VORN_FIELD(Type) VORN_FIELD(Entity) VORN_FIELD(Location))
VORN_CHECKPOINT_FIELDS(Simulation::EffectCaster,
                       VORN_FIELD(Entity) VORN_FIELD(PlayerId) VORN_FIELD(TeamId) VORN_FIELD(Source) VORN_FIELD(SourceId)
                           VORN_FIELD(EffectTreeId) VORN_FIELD(DamageResponseType) VORN_FIELD(DamageModifier)
                               VORN_FIELD(IsCriticalHit))
VORN_CHECKPOINT_FIELDS(Simulation::EffectCasterOrNull, VORN_FIELD(HasValue) VORN_FIELD(Value))
VORN_CHECKPOINT_FIELDS(Simulation::EffectSource, VORN_FIELD(Type) VORN_FIELD(Entity) VORN_FIELD(PlayerId) VORN_FIELD(TeamId)
                                                     VORN_FIELD(Location) VORN_FIELD(Rotation))

// --- Unit components

VORN_CHECKPOINT_FIELDS(Components::PositionComponent, VORN_FIELD(Value) VORN_FIELD(Teleport))
VORN_CHECKPOINT_FIELDS(Components::UnitStatsComponent,
                       VORN_FIELD(EntityState) VORN_FIELD(UnitState) VORN_FIELD(TargetPriority) VORN_FIELD(SelectionPriority)
                           VORN_FIELD(OriginalRadius) VORN_FIELD(RadiusModifier))

// --- Combat

VORN_CHECKPOINT_FIELDS(Simulation::WeaponComponent,
                       VORN_FIELD(UnitDataRevision) VORN_FIELD(CurrentFiringWeaponId) VORN_FIELD(WeaponDamageTakenModifier)
                           VORN_FIELD(BlockedByAbility))
VORN_CHECKPOINT_FIELDS(Simulation::AbilityComponent, VORN_FIELD(AbilityDamageTakenModifier) VORN_FIELD(UnitDataRevision))
VORN_CHECKPOINT_FIELDS(Simulation::CastAbilityParams, VORN_FIELD(CastingAbilityId) VORN_FIELD(CastingAbilityTarget))
VORN_CHECKPOINT_FIELDS(Simulation::FollowUnitParams, VORN_FIELD(Target) VORN_FIELD(MaxFollowDistanceSqr) VORN_FIELD(OffSet))
VORN_CHECKPOINT_FIELDS(Simulation::IdleParams, VORN_FIELD(CheckIdle) VORN_FIELD(UnitIsIdleLastFrame))
VORN_CHECKPOINT_FIELDS(Simulation::TdBehaviorComponent,
                       VORN_FIELD(Enabled) VORN_FIELD(TdBehaviorType) VORN_FIELD(BehaviorState) VORN_FIELD(SearchCoolDown)
                           VORN_FIELD(ResetCoolDown) VORN_FIELD(WanderChangeLocationCd) VORN_FIELD(ForceRescanParams)
                               VORN_FIELD(TargetEntity) VORN_FIELD(TargetPosition) VORN_FIELD(CastAbilityParams)
                                   VORN_FIELD(AttackPosition) VORN_FIELD(DefenseAreaCenter) VORN_FIELD(DefenseRadius)
                                       VORN_FIELD(EngageRadius) VORN_FIELD(ResetRadius) VORN_FIELD(ChaseInDefenseAreaOnly)
                                           VORN_FIELD(EngageStatus) VORN_FIELD(Fear) VORN_FIELD(Polymorph) VORN_FIELD(NoEngaged)
                                               VORN_FIELD(LastChildrenCount) VORN_FIELD(SearchWeaponId)
                                                   VORN_FIELD(FormationPartner) VORN_FIELD(FollowUnitParams)
                                                       VORN_FIELD(PathingParams) VORN_FIELD(IdleParams))
VORN_CHECKPOINT_FIELDS(Simulation::ChildrenComponent,
                       VORN_FIELD(RallyPoint) VORN_FIELD(LocalPositionOffset) VORN_FIELD(LocalPositionOffsetOrigin)
                           VORN_FIELD(Parent) VORN_FIELD(RallyPointUnit) VORN_FIELD(RallyPointChanged))
VORN_CHECKPOINT_FIELDS(Simulation::WeaponBufferElement,
                       VORN_FIELD(Id) VORN_FIELD(BackSwingDuration) VORN_FIELD(Channeled) VORN_FIELD(IndependentPreBackSwing)
                           VORN_FIELD(FamilyId) VORN_FIELD(Stage) VORN_FIELD(StageTimer) VORN_FIELD(Cooldown)
                               VORN_FIELD(CooldownTimer) VORN_FIELD(Enabled) VORN_FIELD(EnableCount)
                                   VORN_FIELD(UseCooldownOnEnable) VORN_FIELD(Target) VORN_FIELD(TargetPosition)
                                       VORN_FIELD(TargetDirection) VORN_FIELD(WeaponModifiers))
VORN_CHECKPOINT_FIELDS(Simulation::AbilityBufferElement,
                       VORN_FIELD(Id) VORN_FIELD(CastType) VORN_FIELD(PrepTime) VORN_FIELD(FinishTime) VORN_FIELD(CanCastWhileMoving) VORN_FIELD(PeriodBase) VORN_FIELD(Enabled) VORN_FIELD(EnableCount) VORN_FIELD(ChargeIgnoreCooldown) VORN_FIELD(Hide) VORN_FIELD(ShowCount) VORN_FIELD(Highlight) VORN_FIELD(RemoveHighlightCount) VORN_FIELD(CurrentCharge) VORN_FIELD(MaxCharge) VORN_FIELD(Cancel) VORN_FIELD(Cooldown) VORN_FIELD(StageTimer) VORN_FIELD(Stage) VORN_FIELD(IgnoreNextCastCost) VORN_FIELD(AbilityModifiers) VORN_FIELD(TargetDirection) VORN_FIELD(Target) VORN_FIELD(UseCooldownOnEnable))
// The retained caster is a whole entity-bearing value: it reads as absent in every record.
VORN_CHECKPOINT_FIELDS(Simulation::PassiveBehaviorBufferElement,
                       VORN_FIELD(BehaviorId) VORN_FIELD(RemoveState) VORN_FIELD(StackCount) VORN_FIELD(Duration)
                           VORN_FIELD(PeriodicInterval) VORN_FIELD(StacksRemovedOnExpire) VORN_FIELD(PeriodicEffect)
                               VORN_FIELD(PeriodicEffectCount) VORN_FIELD(ExpireEffect) VORN_FIELD(Progress)
                                   VORN_FIELD(PeriodicProgress) VORN_FIELD(Enabled) VORN_FIELD(PersistThroughMorph)
                                       VORN_FIELD(UpdateDurationWhileDisabled) VORN_FIELD(AppliedTagInstanceId)
                                           VORN_FIELD(DamageResponseStatus) VORN_FIELD(UnitModificationData)
                                               VORN_CLEARED_FIELD(RetainedCaster))

// --- Movement

VORN_CHECKPOINT_FIELDS(Movement::MoverParameters,
                       VORN_FIELD(NoRotation) VORN_FIELD(Upright) VORN_FIELD(StayOnNavMesh) VORN_FIELD(Acceleration)
                           VORN_FIELD(CurrentSpeed) VORN_FIELD(MinSpeed) VORN_FIELD(MaxSpeed) VORN_FIELD(FlightTime)
                               VORN_FIELD(ElapsedFlightTime) VORN_FIELD(Gravity) VORN_FIELD(Amplitude) VORN_FIELD(PeakCount)
                                   VORN_FIELD(Axis) VORN_FIELD(InitialVector) VORN_FIELD(DegreePerSecond) VORN_FIELD(Speed)
                                       VORN_FIELD(Radius) VORN_FIELD(CircleLength) VORN_FIELD(LifeTimer)
                                           VORN_FIELD(CurrentAngle) VORN_FIELD(DestroyIfTimeUp))
// The caster of a missile is a whole entity-bearing value: it reads as all zero in every record.
VORN_CHECKPOINT_FIELDS(Movement::MoverComponent,
                       VORN_FIELD(Type) VORN_CLEARED_FIELD(Caster) VORN_FIELD(Source) VORN_FIELD(Target)
                           VORN_FIELD(LaunchEffect) VORN_FIELD(ImpactEffect) VORN_FIELD(AreaSearchEffect) VORN_FIELD(DeathType)
                               VORN_FIELD(StartPosition) VORN_FIELD(LastStartPosition) VORN_FIELD(LaunchOffset)
                                   VORN_FIELD(MoverLocation) VORN_FIELD(LastTargetLocation) VORN_FIELD(TargetOffset)
                                       VORN_FIELD(Parameters) VORN_FIELD(UnitOrLocation) VORN_FIELD(NewLocation)
                                           VORN_FIELD(LastLocation) VORN_FIELD(HitTarget) VORN_FIELD(TraveledDistance)
                                               VORN_FIELD(ArriveOnSearchHit) VORN_FIELD(AreaSearchHit)
                                                   VORN_FIELD(DynamicSearchArea) VORN_FIELD(DestroyIfOrphan))
VORN_CHECKPOINT_FIELDS(Movement::MovementComponent,
                       VORN_FIELD(Blocked) VORN_FIELD(MoveType) VORN_FIELD(m_originalMoveSpeed) VORN_FIELD(Height)
                           VORN_FIELD(MoveSpeedModifier) VORN_FIELD(TargetPosition) VORN_FIELD(Destination)
                               VORN_FIELD(LastAnimationState) VORN_FIELD(LastMoveSpeed) VORN_FIELD(AnimationState)
                                   VORN_FIELD(ReachDestination) VORN_FIELD(BlockedByRVO) VORN_FIELD(Direction))
VORN_CHECKPOINT_FIELDS(Movement::WaypointsMoveComponent,
                       VORN_FIELD(WaypointsMoveState) VORN_FIELD(WaypointsId) VORN_FIELD(WaypointsNodeIndex)
                           VORN_FIELD(Dispersal) VORN_FIELD(Backwards) VORN_FIELD(RemainingNodeDistance)
                               VORN_FIELD(DistanceToNextNode) VORN_FIELD(WayPointsCount) VORN_FIELD(LastTargetPosition))
VORN_CHECKPOINT_FIELDS(Movement::PathfindingStateComponent,
                       VORN_FIELD(WaypointsMoveState) VORN_FIELD(NodeIndex) VORN_FIELD(LastTargetPosition))

#undef VORN_CLEARED_FIELD
#undef VORN_FIELD
#undef VORN_CHECKPOINT_FIELDS

}  // namespace VORN::Engine::Simulation::CheckPoints
