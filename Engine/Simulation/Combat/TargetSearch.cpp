/*
 * Finds targets for units, pairs units into mutual engagements, and turns a chosen target into
 * movement requests or attack starts. A search gathers candidates from the grid, filters them in
 * place, shuffles them and takes the first by the filter's sort order. An engagement lives in the
 * behaviour records of both units, so entering or leaving one writes the partner's record too,
 * while the caller's behaviour argument is updated alongside the stored one. The chase methods
 * then choose between attacking, walking closer and giving up, and all walking goes through
 * GoToPosition, which limits repeated requests for one position.
 */
#include "Engine/Simulation/Combat/TargetSearch.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "Engine/Data/Catalogs/UnitTypeData.h"

#include "Engine/Simulation/Combat/RecordPrefetch.h"
#include "Engine/Simulation/Combat/TurningSystem.h"
#include "Engine/Simulation/Evaluation/BlobWorldView.h"
#include "Engine/Simulation/Tags/TagSystem.h"
#include "Engine/Simulation/UnitAi/UnitAiHelpers.h"
#include "platform/ecs/ScratchVector.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Simulation {

using Components::UnitStatsComponent;

namespace {

FP GroundDistanceSq(FVector a, FVector b) noexcept { return WeaponSystemExtension::GroundDistanceSq(a, b); }

DistanceCheckModes CheckMode(const WeaponInfoBlob& info) { return static_cast<DistanceCheckModes>(info.DistanceCheckMode); }
DistanceExtendModes ExtendMode(const WeaponInfoBlob& info) { return static_cast<DistanceExtendModes>(info.DistanceExtendMode); }

bool WeaponsSuppressed(const WorldView& view, Entity unit) {
  return view.UnitStatsData.HasComponent(unit) && view.UnitStatsData[unit].UnitState.SuppressWeapon.Count() > 0;
}

// The reach of the first enabled dependent weapon of `from` that may attack `to`, or nothing.
bool FirstReach(const ContextData& context, Entity from, Entity to, FP& reach) {
  // The weapon is the first match in buffer order, not the one with the longest reach. When
  // nothing matches, the output is left untouched, so callers must set it beforehand or test the
  // result.
  const WorldView& view = context.View();
  if (!view.WeaponBufferData.HasBuffer(from)) return false;
  const auto weapons = view.WeaponBufferData[from];
  for (std::int32_t i = 0; i < weapons.Length(); ++i) {
    const WeaponBufferElement& weapon = weapons[i];  // read in place: the tests below write nothing
    if (!weapon.Enabled) continue;
    const WeaponInfoBlob* info = WeaponSystem::GetWeaponInfo(context.DataView, weapon.Id);
    if (info == nullptr || info->IndependentTargetAcquisition) continue;
    if (!WeaponSystem::FilterIncludes(view, *info, from, to)) continue;
    if (!WeaponSystem::CheckValidators(view, context.ValidatorJob, weapon.Id, *info, from, to)) continue;
    reach = WeaponSystemExtension::ExtendedRange(WeaponSystemExtension::ModifiedRange(info->Stats, weapon), from, to, view.UnitStatsData,
                                                 CheckMode(*info), ExtendMode(*info));
    return true;
  }
  return false;
}

// Cancels the unit's swings the way releasing an engagement does.
void StopWeapons(const ContextData& context, Entity unit) {
  WeaponSystem::CancelWeaponAttack(context.DataView, context.View(), unit, false, true);
}

}  // namespace

// --- Searching

bool TargetSearch::SearchForTarget(ContextData& context, std::int32_t weaponId, const WeaponInfoBlob& weaponInfo, const UnitFilter& filter,
                                   Entity unit, FVector center, FP radius, bool inDefArea, std::int32_t& searchWeaponId, Entity& target) {
  // Both outputs are cleared before the first test, so every failing path leaves weapon id 0 and a
  // null target, whatever the caller passed in.
  searchWeaponId = 0;
  target = Entity::Null();
  const WorldView& view = context.View();
  if (!view.UnitData.HasComponent(unit) || !view.PositionData.HasComponent(unit)) return false;
  const Components::UnitComponent& self = view.UnitData[unit];
  const FVector position = view.PositionData[unit].Value;
  // A search inside a defence area uses the given radius without extending it by the weapon's
  // mode; the minimal range below is left unextended in that case too.
  const DistanceExtendModes extend = inDefArea ? ::vorn::engine::proto::NO_EXTEND : ExtendMode(weaponInfo);
  const FP searchRadius =
      WeaponSystemExtension::ExtendedRange(radius, unit, Entity::Null(), view.UnitStatsData, CheckMode(weaponInfo), extend);

  Platform::Ecs::ScratchVector<Entity> scratch;
  std::vector<Entity>& list = *scratch;
  context.GridPartitionData.GetUnitsInCircle(view, center, searchRadius, CheckMode(weaponInfo), list);
  // The records the filter, the range tests and the sort read of every candidate are asked for
  // at once, so that their loads overlap instead of each candidate waiting for its own.
  if (view.EntityManager != nullptr) {
    for (const Entity candidate : list) {
      PrefetchRecord<Components::UnitComponent>(*view.EntityManager, candidate);
      PrefetchWholeRecord<UnitStatsComponent>(*view.EntityManager, candidate);
      PrefetchRecord<Components::PositionComponent>(*view.EntityManager, candidate);
      PrefetchRecord<Components::UnitHealthComponent>(*view.EntityManager, candidate);
    }
  }
  // Survivors are moved to the front of the same list. The write index never passes the read
  // position, so no candidate is overwritten before it was examined: if the first of three fails
  // and the others pass, they end in slots 0 and 1 and the list shrinks to two.
  std::size_t kept = 0;
  for (const Entity candidate : list) {
    if (candidate == unit) continue;
    // The filter and the distance test read these three records without further checks, so a
    // candidate that lacks one has to be dropped first.
    if (!view.UnitData.HasComponent(candidate) || !view.UnitStatsData.HasComponent(candidate) ||
        !view.PositionData.HasComponent(candidate))
      continue;
    if (!UnitFilterExtensions::Includes(filter, self, view.UnitData[candidate], view.UnitStatsData[candidate])) continue;
    if (!WeaponSystem::CheckValidators(view, context.ValidatorJob, weaponId, weaponInfo, unit, candidate)) continue;
    FP minimal(weaponInfo.Stats.MinimalRange);
    if (!inDefArea)
      minimal = WeaponSystemExtension::ExtendedMinRange(minimal, unit, candidate, view.UnitStatsData, CheckMode(weaponInfo),
                                                        ExtendMode(weaponInfo));
    // The minimal range is measured from the unit's own position, although the circle was drawn
    // around the given centre, which may lie elsewhere. A candidate exactly at the minimal range
    // is kept.
    if (GroundDistanceSq(view.PositionData[candidate].Value, position) < minimal * minimal) continue;
    if (weaponInfo.NoTurnOutsideOfArc && !WeaponSystem::TargetIsInsideWeaponArc(view, unit, candidate, FP(weaponInfo.Stats.Arc))) continue;
    list[kept++] = candidate;
  }
  list.resize(kept);
  if (list.empty()) return false;
  // A copy of the state: two searches of one tick over as many candidates permute them alike.
  UnitFilterExtensions::Shuffle(list, context.Random.State);
  const Data::BlobWorldView world(view, {});
  target = UnitFilterExtensions::SortedFirst(filter, list, world, position, position);
  searchWeaponId = weaponId;
  return true;
}

void TargetSearch::HandleAllIndependentWeapons(ContextData& context, Entity unit, BehaviorState state, ForceRescanParams& rescanParams,
                                               std::int32_t& searchWeaponId) {
  // Each search of the pass overwrites this id, so in the end it belongs to the last search made
  // and is 0 when that one found nothing or no weapon had to search.
  searchWeaponId = 0;
  const WorldView& view = context.View();
  if (!view.WeaponBufferData.HasBuffer(unit)) return;
  // Most units have no enabled weapon of their own acquisition, and then nothing below acts: they
  // are passed over before the unit's other records are read (every test here only reads).
  const auto weapons = view.WeaponBufferData[unit];
  const bool anyIndependent = std::any_of(weapons.begin(), weapons.end(), [&](const WeaponBufferElement& weapon) {
    const WeaponInfoBlob* info = weapon.Enabled ? WeaponSystem::GetWeaponInfo(context.DataView, weapon.Id) : nullptr;
    return info != nullptr && info->IndependentTargetAcquisition;
  });
  if (!anyIndependent) return;
  // The position test is a precondition of the loop, which reads the unit's position for a search
  // centre without asking again.
  if (!TargetIsAlive(view, unit) || WeaponsSuppressed(view, unit) || !view.PositionData.HasComponent(unit)) return;
  const std::int32_t count = view.WeaponBufferData[unit].Length();
  for (std::int32_t index = 0; index < count; ++index) {
    // Re-read each time: an attack start writes the buffer. Most weapons are passed over, so the
    // element is copied only once it is known to be one of these.
    const WeaponBufferElement& element = view.WeaponBufferData[unit][index];
    if (!element.Enabled) continue;
    const WeaponInfoBlob* info = WeaponSystem::GetWeaponInfo(context.DataView, element.Id);
    if (info == nullptr || !info->IndependentTargetAcquisition) continue;
    WeaponBufferElement weapon = element;
    Entity target = weapon.Target;
    // The tests run from left to right and stop at the first that holds. A forced rescan comes
    // last and makes even a weapon with a good target search again.
    const bool retarget = !TargetIsAlive(view, target) ||
                          !WeaponSystem::TargetIsValidForWeapon(view, context.ValidatorJob, weapon.Id, *info, unit, target) ||
                          TargetIsOutWeaponRange(view, *info, unit, weapon) ||
                          !WeaponSystem::TargetIsInsideWeaponArc(context.DataView, view, unit, target, index) || ForceRescan(rescanParams);
    if (retarget) {
      FVector center = view.PositionData[unit].Value;
      // The search centre is put on the ground plane; only this copy changes, not the unit's
      // stored position.
      center.y = FP::Zero;
      const FP radius = WeaponSystemExtension::ModifiedScanRange(info->Stats, weapon);
      const UnitFilter filter = UnitFilterExtensions::ToUnitFilter(info->TargetFilter);
      Entity found;
      // Only a successful search restarts the rescan timer, so later weapons in this pass are then
      // no longer forced to search. After a failed one an elapsed timer stays elapsed, and the
      // next weapon, or the next call, is forced again.
      if (SearchForTarget(context, weapon.Id, *info, filter, unit, center, radius, false, searchWeaponId, found)) {
        SetForceRescanTimer(rescanParams);
        weapon.Target = found;
        // The whole element is written back, so this has to come before the attack attempt below:
        // storing the copy afterwards would undo what an attack start wrote to the buffer.
        view.WeaponBufferData[unit].Set(index, weapon);
      }
      // After a failed search this is null, while the buffer still holds the weapon's earlier
      // target. The attack attempt below therefore gets the null entity and not the target that
      // was just rejected.
      target = found;
    }
    const bool moving = state == BehaviorState::TryMoveToLocation || state == BehaviorState::MoveToTarget;
    // The check stands after retargeting, so a weapon that cannot fire on the move still keeps its
    // target current while the unit walks.
    if (moving && !info->CanFireWhileMoving) continue;
    TryInitiateAttack(context, unit, target, index, false, true);
  }
}

void TargetSearch::SetForceRescanTimer(ForceRescanParams& params) noexcept {
  // A period of zero or less switches forced rescans off: the timer is then neither set nor
  // counted down, and ForceRescan returns false.
  if (params.ForceRescanPeriod > FP::Zero) params.ForceRescanCooldown = params.ForceRescanPeriod;
}

void TargetSearch::UpdateForceRescanTimer(const ContextData& context, ForceRescanParams& params) noexcept {
  // The countdown stops once it is at or below zero. With a period of 0.5 and ticks of 0.2 it runs
  // 0.3, 0.1, -0.1, so a rescan is forced after the third tick and stays due until a search
  // succeeds.
  if (params.ForceRescanPeriod > FP::Zero && params.ForceRescanCooldown > FP::Zero) params.ForceRescanCooldown -= context.ScaledDeltaTime;
}

bool TargetSearch::ForceRescan(const ForceRescanParams& params) noexcept {
  return params.ForceRescanPeriod > FP::Zero && params.ForceRescanCooldown <= FP::Zero;
}

// --- Engagement

bool TargetSearch::TryEngageWithTarget(ContextData& context, TdBehaviorComponent& behavior, Entity unit) {
  const WorldView& view = context.View();
  const Entity target = behavior.TargetEntity;
  // A target without weapons is never engaged; it can still be attacked, because
  // EngageOrAttackTarget keeps a target whose engagement was refused.
  if (target.IsNull() || target == unit || WeaponSystem::UnitWeaponCount(view, target) == 0) return false;
  if (WeaponsSuppressed(view, unit)) return false;
  if (context.NoEngageTagId >= 0 && TagSystem::GetGlobalTagCount(view, target, context.NoEngageTagId) > 0) return false;
  if (!view.BehaviorData.HasComponent(target) || !view.BehaviorData.HasComponent(unit)) return false;
  // This is a copy, so the changes made to it below reach the partner only through SetComponent.
  TdBehaviorComponent partner = view.BehaviorData[target];
  if (!partner.Enabled || partner.NoEngaged) return false;
  switch (partner.TdBehaviorType) {
    case ::vorn::engine::proto::BehaviorComponent_BehaviorType_GENERIC_CONTROLLABLE_UNIT:
    case ::vorn::engine::proto::BehaviorComponent_BehaviorType_TD_TOWER:
    case ::vorn::engine::proto::BehaviorComponent_BehaviorType_TD_CreepNoEngage:
    case ::vorn::engine::proto::BehaviorComponent_BehaviorType_TD_SHIP:
      return false;
    default:
      break;
  }
  // An engagement joins exactly two units. A partner already engaged with this unit counts as
  // success, and returning here keeps the attack position chosen earlier, so repeated calls do not
  // draw a new one; a partner engaged with another unit refuses.
  if (partner.EngageStatus == EngageStatus::Engaged) return partner.TargetEntity == unit;
  behavior.EngageStatus = EngageStatus::Engaged;
  // The status goes into the stored record as well as the caller's argument, because IsEngagedWith
  // reads stored records. That test also compares the unit's stored target, which is not written
  // here.
  view.BehaviorData.GetRefRW(unit).EngageStatus = EngageStatus::Engaged;
  partner.EngageStatus = EngageStatus::Engaged;
  partner.TargetEntity = unit;
  view.BehaviorData.SetComponent(target, partner);
  behavior.AttackPosition = CalculateAttackPosition(context, behavior, unit, target);
  return true;
}

// Both stored records must say engaged and name each other, so a pair with only one side still
// pointing at the other does not count.
bool TargetSearch::IsEngagedWith(const WorldView& view, Entity unit, Entity target) {
  if (!view.BehaviorData.HasComponent(unit) || !view.BehaviorData.HasComponent(target)) return false;
  const TdBehaviorComponent& a = view.BehaviorData[unit];
  const TdBehaviorComponent& b = view.BehaviorData[target];
  return a.EngageStatus == EngageStatus::Engaged && b.EngageStatus == EngageStatus::Engaged && a.TargetEntity == target &&
         b.TargetEntity == unit;
}

void TargetSearch::DisEngage(ContextData& context, TdBehaviorComponent& behavior, Entity unit, bool stopWeapon) {
  const WorldView& view = context.View();
  // The flag concerns only the unit's own swings. Those of a partner that is released further down
  // are cancelled in either case.
  if (stopWeapon) StopWeapons(context, unit);
  // Without an engagement there is no partner to release: only the target in the caller's argument
  // is cleared, and the stored record and the status stay as they are.
  if (behavior.EngageStatus != EngageStatus::Engaged) {
    behavior.TargetEntity = Entity::Null();
    return;
  }
  // The partner has to be taken from the argument before its target is cleared below, as nothing
  // else here remembers who it was.
  const Entity partner = behavior.TargetEntity;
  if (!partner.IsNull() && view.BehaviorData.HasComponent(partner)) {
    TdBehaviorComponent other = view.BehaviorData[partner];
    // Only the unit's own partner is released: a unit that has since engaged another stays so.
    if (other.EngageStatus == EngageStatus::Engaged && other.TargetEntity == unit) {
      StopWeapons(context, partner);
      other.TargetEntity = Entity::Null();
      other.EngageStatus = EngageStatus::DisEngaged;
      view.BehaviorData.SetComponent(partner, other);
    }
  }
  behavior.TargetEntity = Entity::Null();
  behavior.EngageStatus = EngageStatus::DisEngaged;
  if (view.BehaviorData.HasComponent(unit)) {
    TdBehaviorComponent& stored = view.BehaviorData.GetRefRW(unit);
    stored.TargetEntity = Entity::Null();
    stored.EngageStatus = EngageStatus::DisEngaged;
  }
}

void TargetSearch::DisEngageOrAttack(ContextData& context, TdBehaviorComponent& behavior, Entity unit) {
  if (behavior.EngageStatus == EngageStatus::Engaged) {
    DisEngage(context, behavior, unit, true);
    // DisEngage has just set the status to DisEngaged in both places; this resets only the
    // caller's argument to None, and the stored record keeps DisEngaged until that argument is
    // written back.
    behavior.EngageStatus = EngageStatus::None;
  }
  behavior.TargetEntity = Entity::Null();
}

FVector TargetSearch::CalculateAttackPosition(ContextData& context, const TdBehaviorComponent& behavior, Entity unit, Entity target) {
  const WorldView& view = context.View();
  // Zero stands in when the unit has no weapon for this target. The shorter of the two reaches is
  // used so that both sides can strike: with 6 against 2 the spot is planned for 2. A target that
  // has no reach does not shorten it.
  FP r = FP::Zero;
  FirstReach(context, unit, target, r);
  FP theirs;
  if (FirstReach(context, target, unit, theirs) && theirs < r) r = theirs;
  const std::uint64_t a = context.Random.NextUInt();
  // This maps a 32-bit draw to whole degrees from -10 to 10: 0 gives -10, the middle value
  // 2147483648 gives 10 - 10 = 0, and the largest gives 20 - 10 = 10. The product needs the 64-bit
  // type, since 32 bits would lose its upper part.
  const std::int32_t angle = static_cast<std::int32_t>((a * 21u) >> 32) - 10;
  const FVector targetPosition = view.PositionData.HasComponent(target) ? view.PositionData[target].Value : FVector::zero();
  // The spot lies on the side of the target that faces the defence centre along x: a target at x 3
  // with the centre at x 10 is met from its right. Equal x values choose the left.
  const FVector side = targetPosition.x < behavior.DefenseAreaCenter.x ? FVector::right() : FVector::left();
  const FVector direction = FQuaternion::AngleAxis(FP(angle), FVector::up()) * side;
  // The raw constant is taken off the reach so that the spot does not lie exactly on its limit.
  FVector result = targetPosition + direction * (r - FP::FromRaw(42949672));
  result.y = FP::Zero;
  return result;
}

// --- Tests

bool TargetSearch::TargetIsAlive(const WorldView& view, Entity target) {
  return !target.IsNull() && view.UnitStatsData.HasComponent(target) && view.UnitStatsData[target].Alive();
}

bool TargetSearch::TargetIsOutWeaponRange(const WorldView& view, const WeaponInfoBlob& weaponInfo, Entity unit,
                                          const WeaponBufferElement& weapon) {
  // The target tested is the one held in the given weapon element, so a caller that works on a
  // copy gets the answer for that copy. A missing position on either side counts as out of range.
  const Entity target = weapon.Target;
  if (!view.PositionData.HasComponent(unit) || !view.PositionData.HasComponent(target)) return true;
  const FP range = WeaponSystemExtension::ExtendedRange(WeaponSystemExtension::ModifiedRange(weaponInfo.Stats, weapon), unit, target,
                                                        view.UnitStatsData, CheckMode(weaponInfo), ExtendMode(weaponInfo));
  const FP minimal = WeaponSystemExtension::ExtendedMinRange(FP(weaponInfo.Stats.MinimalRange), unit, target, view.UnitStatsData,
                                                             CheckMode(weaponInfo), ExtendMode(weaponInfo));
  const FP d = GroundDistanceSq(view.PositionData[unit].Value, view.PositionData[target].Value);
  // Squares are compared to avoid a root, and both limits count as in range: with range 5 and
  // minimal range 2, the distances 5 and 2 both pass.
  return range * range < d || d < minimal * minimal;
}

bool TargetSearch::TargetIsInEngageArea(const WorldView& view, const TdBehaviorComponent& behavior, Entity unit, FVector center) {
  const Entity target = behavior.TargetEntity;
  if (target.IsNull() || view.EntityManager == nullptr || !view.EntityManager->Exists(target) || !view.PositionData.HasComponent(target)) {
    Platform::Log::Error("Trying to check if target is in engage area but target entity Does Not Exist.");
    return false;
  }
  const FP r = WeaponSystemExtension::ExtendedRange(behavior.EngageRadius, unit, target, view.UnitStatsData,
                                                    ::vorn::engine::proto::CHECK_CLOSEST_EDGE, ::vorn::engine::proto::NO_EXTEND);
  // The distance runs from the given centre, not from the unit, so walking does not change whether
  // a target lies in the area. The border counts as inside.
  return GroundDistanceSq(center, view.PositionData[target].Value) <= r * r;
}

bool TargetSearch::UnitReachedTargetPosition(const WorldView& view, Entity unit, FVector position, bool is2D) {
  if (!view.PositionData.HasComponent(unit)) return false;
  const FVector p = view.PositionData[unit].Value;
  const FP d = is2D ? GroundDistanceSq(p, position) : (p - position).sqrMagnitude();
  // ReachedEpsilon is compared with a squared distance, so it is a squared length too.
  return d <= ReachedEpsilon;
}

bool TargetSearch::HasValidWeaponToAttack(const ContextData& context, Entity unit, Entity target, bool dependentWeaponsOnly) {
  const WorldView& view = context.View();
  if (view.EntityManager == nullptr || !view.EntityManager->Exists(unit) || target.IsNull() || !view.EntityManager->Exists(target))
    return false;
  return WeaponSystem::ValidWeaponCount(context.DataView, view, context.ValidatorJob, unit, target, dependentWeaponsOnly) > 0;
}

// --- Acting

InitiateAttackResult TargetSearch::TryInitiateAttack(ContextData& context, Entity unit, Entity target, std::int32_t weaponIndex,
                                                     bool rotate, bool ignoreArc) {
  return WeaponSystem::TryWeaponAttack(context.DataView, context.View(), context.ValidatorJob, context.StartWeaponHandle, unit, target,
                                       weaponIndex, rotate, ignoreArc);
}

void TargetSearch::GoToPosition(ContextData& context, PathingParams& pathing, Entity unit, FVector position, bool pathFinding) {
  const WorldView& view = context.View();
  if (position == pathing.LastPathingTarget) {
    // A position that was refused is not asked for again for 3 seconds: after a failure at time 10
    // the same request passes from 13 on. A different position skips both waits, so a target that
    // keeps moving leads to a request on every call.
    if (context.ScaledGameTime - pathing.LastFailedPathingTime < FP(3)) return;
    const bool moving = view.MovementData.HasComponent(unit) && view.MovementData[unit].MoveType != Movement::MoveType::Idle;
    // An accepted request is repeated after one second, or earlier if the unit stands idle, so a
    // walk that ended early is resumed without waiting.
    if (context.ScaledGameTime - pathing.LastSucessfulPathingTime < FP::One && moving) return;
  }
  // A missing handler counts as a refusal and starts the longer wait.
  const bool accepted = context.MoveToLocationHandle && context.MoveToLocationHandle(unit, position, pathFinding);
  if (accepted)
    pathing.LastSucessfulPathingTime = context.ScaledGameTime;
  else
    pathing.LastFailedPathingTime = context.ScaledGameTime;
  pathing.LastPathingTarget = position;
}

// --- Closing with a target

namespace {

using UnitAi::UnitAiHelpers;

bool UnitCanFire(const WorldView& view, Entity unit) { return view.WeaponData.HasComponent(unit) && view.WeaponData[unit].CanFire(); }

bool IsAirborne(const WorldView& view, Entity unit) { return view.UnitStatsData.HasComponent(unit) && view.UnitStatsData[unit].IsAir(); }

// An attack attempt with the dependent weapons, arcs honoured; a unit none of whose weapons
// started and none has an arc turns toward the target instead.
bool AttackOrTurn(ContextData& context, Entity unit, Entity target) {
  bool hasArc = false;
  const bool started = UnitAiHelpers::TryInitiateAttack(context, unit, target, true, false, false, hasArc);
  if (!started && !hasArc) UnitAiHelpers::TurnTowardTarget(context.View(), unit, target, true);
  return started;
}

}  // namespace

void TargetSearch::ChaseAttackTarget(ContextData& context, TdBehaviorComponent& behavior, Entity unit) {
  const WorldView& view = context.View();
  if (!UnitCanFire(view, unit)) return;
  const Entity target = behavior.TargetEntity;
  bool outOfArc = false;
  if (IsEngagedWith(view, unit, target)) {
    // An engaged unit first walks to its agreed spot and attacks only from there, even if the
    // target is already within reach on the way.
    if (!UnitReachedTargetPosition(view, unit, behavior.AttackPosition, true)) {
      GoToAttackPosition(context, behavior, unit, target);
      return;
    }
    UnitAiHelpers::StopMovement(view, unit);
    const bool cannot = UnitAiHelpers::TargetCannotBeReached(context, unit, target, outOfArc);
    if (!cannot) {
      if (!AttackOrTurn(context, unit, target)) UnitAiHelpers::StopMovement(view, unit);
    } else if (!outOfArc) {
      // The spot did not bring the target within reach and the arc is not to blame, so a new spot
      // is drawn from the target's present position.
      behavior.AttackPosition = CalculateAttackPosition(context, behavior, unit, target);
      GoToAttackPosition(context, behavior, unit, target);
    } else {
      // Walking would not help a target that is outside the arc, so the pair is dissolved and the
      // unit's swings are cancelled.
      DisEngage(context, behavior, unit, true);
    }
    return;
  }
  const bool cannot = UnitAiHelpers::TargetCannotBeReached(context, unit, target, outOfArc);
  if (!cannot) {
    UnitAiHelpers::StopMovement(view, unit);
    AttackOrTurn(context, unit, target);
  } else if (!outOfArc) {
    // Airborne units ask for a move without path finding; others navigate.
    GoToTarget(context, behavior, unit, target, !IsAirborne(view, unit));
  } else {
    DisEngage(context, behavior, unit, true);
  }
}

void TargetSearch::ChaseAttackTarget(ContextData& context, GenericControllableUnitBehavior& behavior, Entity unit) {
  const WorldView& view = context.View();
  if (!UnitCanFire(view, unit)) return;
  const Entity target = behavior.TargetEntity;
  bool outOfArc = false;
  const bool cannot = UnitAiHelpers::TargetCannotBeReached(context, unit, target, outOfArc);
  if (!cannot) {
    UnitAiHelpers::StopMovement(view, unit);
    AttackOrTurn(context, unit, target);
  } else if (outOfArc) {
    // This behaviour takes part in no engagement here, so dropping the target is enough and no
    // partner has to be released.
    behavior.TargetEntity = Entity::Null();
  } else {
    GoToTarget(context, unit, target, behavior.PathingParams, !IsAirborne(view, unit));
  }
}

void TargetSearch::EngageOrAttackTarget(ContextData& context, TdBehaviorComponent& behavior, Entity unit, FVector center) {
  const Entity target = behavior.TargetEntity;
  if (!TargetIsAlive(context.View(), target)) {
    DisEngage(context, behavior, unit, false);
    return;
  }
  // The area is tested first, so no engagement is started with a target outside it. A pair that is
  // already engaged also passes through here on each call and is released once the target has left
  // the area.
  if (!TargetIsInEngageArea(context.View(), behavior, unit, center) || !TryEngageWithTarget(context, behavior, unit)) {
    // The unit keeps its target without an engagement.
    DisEngage(context, behavior, unit, false);
    // DisEngage clears the target on every path, so it is restored from the local copy; otherwise
    // the chase below would have nothing to follow.
    behavior.TargetEntity = target;
  }
  ChaseAttackTarget(context, behavior, unit);
}

void TargetSearch::GoToAttackPosition(ContextData& context, TdBehaviorComponent& behavior, Entity unit, Entity /*target*/) {
  // A near-zero position is taken to mean that no spot was chosen, and then neither the state nor
  // the movement changes.
  if (behavior.AttackPosition.IsNearlyZero()) return;
  behavior.BehaviorState = BehaviorState::MoveToLocation;
  behavior.TargetPosition = behavior.AttackPosition;
  GoToPosition(context, behavior.PathingParams, unit, behavior.AttackPosition, false);
}

void TargetSearch::GoToTarget(ContextData& context, TdBehaviorComponent& behavior, Entity unit, Entity target, bool navigate) {
  GoToTarget(context, unit, target, behavior.PathingParams, navigate);
  // Walking toward something other than the current target ends the engagement and clears that
  // target. ChaseAttackTarget passes the current target, so its calls do not get here.
  if (target != behavior.TargetEntity) DisEngageOrAttack(context, behavior, unit);
}

void TargetSearch::GoToTarget(ContextData& context, Entity unit, Entity target, PathingParams& pathing, bool navigate) {
  const WorldView& view = context.View();
  if (!view.PositionData.HasComponent(target)) return;
  GoToPosition(context, pathing, unit, view.PositionData[target].Value, navigate);
}

std::string TargetSearch::PrettyName(const WorldView& view, const Data::UnitTypeData* units, Entity entity) {
  if (entity.IsNull() || view.EntityManager == nullptr || !view.EntityManager->Exists(entity)) return NoEntityName;
  std::string type;
  if (view.UnitData.HasComponent(entity)) {
    const std::int32_t typeId = view.UnitData[entity].Info.TypeId;
    const Data::UnitInfo* info = units != nullptr ? units->Get(typeId) : nullptr;
    // An id that is not in the catalog is printed as a number, and an entity without a unit record
    // leaves this part empty, so the text then starts with the first separator.
    type = info != nullptr ? info->Name : std::to_string(typeId);
  }
  std::string position = "(?)";
  if (view.PositionData.HasComponent(entity)) {
    const FVector p = view.PositionData[entity].Value;
    char text[96];
    // The size limit cuts off very long numbers instead of writing past the buffer, and the text
    // stays terminated.
    std::snprintf(text, sizeof text, "(%.2f, %.2f, %.2f)", static_cast<double>(p.x.AsFloat()), static_cast<double>(p.y.AsFloat()),
                  static_cast<double>(p.z.AsFloat()));
    position = text;
  }
  return type + "@" + entity.ToString() + "@" + position;
}

}  // namespace VORN::Engine::Simulation
