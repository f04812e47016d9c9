/*
 * Supplies the steps that unit AI routines share: death countdown, weapon searches, attack starts,
 * and stopping or resuming lane movement. The target searches end in one function that walks the
 * unit's weapon buffer and writes the found target and weapon id through references, usually
 * straight into the caller's behavior. The cooldown variants put a timer gate in front of it, and
 * UpdateSearchCooldown has to be called for that gate to open again after a failed search. Other
 * components are read and written through the WorldView, as copies that must be stored back, while
 * the behavior passed in is changed in place and left to the caller to store.
 */
#include "Engine/Simulation/UnitAi/UnitAiHelpers.h"

#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Combat/BehaviorSystem.h"
#include "Engine/Simulation/Combat/ScanRangeMemo.h"
#include "Engine/Simulation/Combat/TurningSystem.h"
#include "Engine/Simulation/Combat/WeaponSystem.h"
#include "Engine/Simulation/UnitAi/DefenseArea.h"
#include "platform/ecs/ScratchVector.h"

namespace VORN::Engine::Simulation::UnitAi {

using Movement::MoveType;
using Movement::WaypointsMoveState;

namespace {

Platform::Ecs::EntityManager* ManagerOf(const Environment& env, const WorldView& view) {
  // The environment's manager takes precedence over the view's. Both can be null, so the result
  // needs a check before use.
  return env.Manager != nullptr ? env.Manager : view.EntityManager;
}

bool WeaponsSuppressed(const WorldView& view, Entity unit) {
  // A unit without stats counts as not suppressed.
  return view.UnitStatsData.HasComponent(unit) && view.UnitStatsData[unit].UnitState.SuppressWeapon.Count() > 0;
}

// The second ground coordinate becomes z and the height is zero: (3, 7) turns into (3, 0, 7).
FVector Lift(UnitAiHelpers::FVector2 center) { return FVector(center.x, FP::Zero, center.y); }

// The dependent-weapon search of a unit: the first enabled weapon without independent
// acquisition, in buffer order, whose search finds a target. `defenseArea` searches around the
// given centre within the given radius; otherwise each weapon's modified scan range is the radius.
bool SearchDependentWeapons(ContextData& context, Entity unit, FVector center, bool defenseArea, FP defenseRadius,
                            ForceRescanParams& rescanParams, std::int32_t& searchWeaponId, Entity& target) {
  // Both outputs are cleared before any early return. A caller that passes its behavior fields
  // therefore loses the previous target even when weapons are suppressed or the buffer is absent.
  searchWeaponId = 0;
  target = Entity::Null();
  const WorldView& view = context.View();
  if (WeaponsSuppressed(view, unit) || !view.WeaponBufferData.HasBuffer(unit)) return false;
  const auto weapons = view.WeaponBufferData[unit];
  for (std::int32_t i = 0; i < weapons.Length(); ++i) {
    const WeaponBufferElement& weapon = weapons[i];  // read in place: the search writes nothing
    if (!weapon.Enabled) continue;
    const WeaponInfoBlob* info = WeaponSystem::GetWeaponInfo(context.DataView, weapon.Id);
    if (info == nullptr || info->IndependentTargetAcquisition) continue;
    // In defense-area mode each weapon searches the same radius, whatever its own scan range; the
    // flag is also handed on to the search itself.
    const FP radius = defenseArea ? defenseRadius : WeaponSystemExtension::ModifiedScanRange(info->Stats, weapon);
    const UnitFilter filter = UnitFilterExtensions::ToUnitFilter(info->TargetFilter);
    // Buffer order decides, not distance: with two eligible weapons, the second one searches only
    // if the first found nothing, even if its target would be closer.
    if (TargetSearch::SearchForTarget(context, weapon.Id, *info, filter, unit, center, radius, defenseArea, searchWeaponId, target)) {
      // The rescan timer is set on success only; a failed search leaves the caller's parameters as
      // they were.
      TargetSearch::SetForceRescanTimer(rescanParams);
      return true;
    }
  }
  return false;
}

// Drops an engagement before a new search (weapons keep swinging).
void ReleaseBeforeSearch(ContextData& context, TdBehaviorComponent& behavior, Entity unit) {
  // Has to run before the search, because the search overwrites behavior.TargetEntity at its very
  // start.
  if (behavior.EngageStatus == EngageStatus::Engaged) TargetSearch::DisEngage(context, behavior, unit, false);
}

}  // namespace

// --- State tests

bool UnitAiHelpers::RemoveIfDead(const Environment& env, ContextData& context, Entity unit) {
  // The result means that the unit is dead, not that it was removed: it is true for each tick of
  // the countdown, and also when no manager is available or the entity no longer exists.
  const WorldView& view = context.View();
  if (!IsUnitDead(view, unit)) return false;
  Platform::Ecs::EntityManager* manager = ManagerOf(env, view);
  if (manager == nullptr || !manager->Exists(unit)) return true;
  if (!manager->HasComponent<DeadTimerComponent>(unit)) {
    // A structural change: recorded now, applied at the barrier after the behaviour update.
    if (context.EntityCommandBuffer != nullptr) context.EntityCommandBuffer->AddComponent(unit, DeadTimerComponent{DeadUnitDelay()});
    return true;
  }
  DeadTimerComponent timer = manager->GetComponentData<DeadTimerComponent>(unit);
  // A timer at or below zero means the countdown ended on an earlier tick, so no second removal is
  // requested.
  if (timer.Timer <= FP::Zero) return true;
  timer.Timer -= context.ScaledDeltaTime;
  // The removal is requested on the tick that crosses zero. With 0.3 left and steps of 0.2, the
  // first tick stores 0.1 and the second reaches -0.1 and raises the action.
  if (timer.Timer <= FP::Zero && context.ActionHandle) context.ActionHandle(ActionSystem::RemoveUnitAction(unit, unit));
  // The expired value must be stored too, since it is what makes the next call return early.
  manager->SetComponentData(unit, timer);
  return true;
}

bool UnitAiHelpers::UnitIsIdle(const Environment& env, const WorldView& view, Entity unit, Entity target) {
  // The frame's own idle test, with the world's ability system (none: nothing is being cast).
  BehaviorRoutines rules;
  const BehaviorAbilities none;
  return rules.UnitIsIdle(view, unit, target, env.Abilities != nullptr ? *env.Abilities : none);
}

bool UnitAiHelpers::HasWaypoint(const WorldView& view, Entity unit) {
  // Having the component is not enough: id 0 stands for no path.
  return view.WaypointsData.HasComponent(unit) && view.WaypointsData[unit].WaypointsId != 0;
}

void UnitAiHelpers::UpdateSearchCooldown(TdBehaviorComponent& behavior, FP scaledDeltaTime) noexcept {
  // The value may end below zero, for example 0.1 minus 0.2. Readers test for greater than zero,
  // so that counts as ready, and the overshoot is not carried into the next period.
  if (behavior.SearchCoolDown > FP::Zero) behavior.SearchCoolDown -= scaledDeltaTime;
}

bool UnitAiHelpers::IsWaypointFinished(const WorldView& view, Entity unit) {
  if (!view.WaypointsData.HasComponent(unit) || !view.MovementData.HasComponent(unit)) return false;
  // Both conditions are needed: a unit whose lane state is Finished but whose move type is
  // Waypoints again is not reported as finished.
  return view.WaypointsData[unit].WaypointsMoveState == WaypointsMoveState::Finished && view.MovementData[unit].MoveType != MoveType::Waypoints;
}

bool UnitAiHelpers::IsUnitDead(const WorldView& view, Entity unit) {
  // A unit without stats is treated as alive.
  return view.UnitStatsData.HasComponent(unit) && view.UnitStatsData[unit].Dead();
}

// --- Acting

bool UnitAiHelpers::TryInitiateAttack(ContextData& context, Entity unit, Entity target, bool onlyDependentWeapons, bool rotate,
                                      bool ignoreArc, bool& hasArcField) {
  hasArcField = false;
  const WorldView& view = context.View();
  if (!view.WeaponBufferData.HasBuffer(unit)) return false;
  const std::int32_t count = view.WeaponBufferData[unit].Length();
  for (std::int32_t index = 0; index < count; ++index) {
    // Re-read each time: a refused start may still have written the buffer.
    const WeaponInfoBlob* info = WeaponSystem::GetWeaponInfo(context.DataView, view.WeaponBufferData[unit][index].Id);
    if (info == nullptr) continue;
    // Recorded before the dependent-weapon filter, so an independent weapon with an arc sets the
    // flag as well. The loop stops at the first successful start, so after a true result the flag
    // covers only the weapons up to that one; after false it covers all whose info was found.
    if (FP(info->Stats.Arc) > FP::Zero) hasArcField = true;
    if (onlyDependentWeapons && info->IndependentTargetAcquisition) continue;
    if (TargetSearch::TryInitiateAttack(context, unit, target, index, rotate, ignoreArc) == InitiateAttackResult::Success) return true;
  }
  return false;
}

void UnitAiHelpers::TurnTowardTarget(const WorldView& view, Entity unit, Entity target, bool is2D) {
  TurningSystem::TurnTowardTarget(view, unit, target, is2D);
}

void UnitAiHelpers::StopMovement(const WorldView& view, Entity unit) {
  if (!view.MovementData.HasComponent(unit)) return;
  Movement::MovementComponent movement = view.MovementData[unit];
  // The change is made on a local copy and takes effect only through this store. The lane
  // component is left untouched.
  view.MovementData.SetComponent(unit, movement.SetToIdle());
}

bool UnitAiHelpers::PauseWaypointMovement(const WorldView& view, Entity unit) {
  if (view.MovementData.HasComponent(unit)) {
    Movement::MovementComponent movement = view.MovementData[unit];
    // Only lane movement is stopped; a unit moving in another way keeps going. The function
    // returns true in either case, so its result does not tell whether anything was paused.
    if (movement.MoveType == MoveType::Waypoints) view.MovementData.SetComponent(unit, movement.SetToIdle());
  }
  return true;
}

void UnitAiHelpers::ResumeWaypointMovement(const WorldView& view, Entity unit) {
  if (!view.MovementData.HasComponent(unit)) return;
  if (view.MovementData[unit].MoveType == MoveType::Waypoints) return;  // on the lane already: no copy
  Movement::MovementComponent movement = view.MovementData[unit];
  if (view.WaypointsData.HasComponent(unit)) {
    Movement::WaypointsMoveComponent lane = view.WaypointsData[unit];
    // Only Paused turns back into Moving. A Finished lane keeps its state, although the move type
    // below still switches to Waypoints.
    if (lane.WaypointsMoveState == WaypointsMoveState::Paused) {
      lane.WaypointsMoveState = WaypointsMoveState::Moving;
      view.WaypointsData.SetComponent(unit, lane);
    }
  }
  // Set even when the unit has no lane component.
  movement.MoveType = MoveType::Waypoints;
  view.MovementData.SetComponent(unit, movement);
}

bool UnitAiHelpers::TargetCannotBeReached(ContextData& context, Entity attacker, Entity target, bool& disengageByOutOfArc) {
  // Starts as true and is cleared by the first candidate that passes the arc test, so a unit
  // without a weapon buffer or without candidates also reports the arc as the reason. A true
  // result with this flag false means that the candidates are all out of range.
  disengageByOutOfArc = true;
  const WorldView& view = context.View();
  if (!view.WeaponBufferData.HasBuffer(attacker)) return true;
  // The candidates: enabled dependent weapons whose validators and filter accept the target.
  struct Candidate {
    // Position in the weapon buffer, not in the candidate list: if only the second weapon
    // qualifies, the list has one entry with Index 1. The range check needs the buffer position.
    std::int32_t Index;
    const WeaponInfoBlob* Info;
  };
  Platform::Ecs::ScratchVector<Candidate> scratch;
  std::vector<Candidate>& candidates = *scratch;
  const auto weapons = view.WeaponBufferData[attacker];
  for (std::int32_t i = 0; i < weapons.Length(); ++i) {
    const WeaponBufferElement& weapon = weapons[i];  // read in place: the tests below write nothing
    if (!weapon.Enabled) continue;
    const WeaponInfoBlob* info = WeaponSystem::GetWeaponInfo(context.DataView, weapon.Id);
    if (info == nullptr || info->IndependentTargetAcquisition) continue;
    if (!WeaponSystem::CheckValidators(view, context.ValidatorJob, weapon.Id, *info, attacker, target)) continue;
    if (!WeaponSystem::FilterIncludes(view, *info, attacker, target)) continue;
    candidates.push_back({i, info});
  }
  for (const Candidate& c : candidates) {
    // One weapon is enough: it may either turn freely or already have the target inside its arc.
    if (!c.Info->NoTurnOutsideOfArc || WeaponSystem::TargetIsInsideWeaponArc(view, attacker, target, FP(c.Info->Stats.Arc))) {
      disengageByOutOfArc = false;
      break;
    }
  }
  if (disengageByOutOfArc) return true;
  // Every candidate is tested here, including those that failed the arc test, and one in range
  // makes the target reachable.
  for (const Candidate& c : candidates)
    if (!WeaponSystem::TargetIsOutOfWeaponRange(context.DataView, view, attacker, target, c.Index)) return false;
  return true;
}

// --- Searches

bool UnitAiHelpers::DependentWeaponsSearch(ContextData& context, Entity unit, FVector2 center, ForceRescanParams& rescanParams,
                                           std::int32_t& searchWeaponId, Entity& target) {
  // The zero radius is not used, because without defense-area mode each weapon supplies its own
  // scan range.
  return SearchDependentWeapons(context, unit, Lift(center), false, FP::Zero, rescanParams, searchWeaponId, target);
}

bool UnitAiHelpers::DependentWeaponsSearch(ContextData& context, TdBehaviorComponent& behavior, Entity unit, FVector2 center) {
  ReleaseBeforeSearch(context, behavior, unit);
  // The results go directly into the behavior, so a failed search leaves it with a null target and
  // weapon id 0.
  return DependentWeaponsSearch(context, unit, center, behavior.ForceRescanParams, behavior.SearchWeaponId, behavior.TargetEntity);
}

bool UnitAiHelpers::SearchInDefenseArea(ContextData& context, TdBehaviorComponent& behavior, Entity unit) {
  ReleaseBeforeSearch(context, behavior, unit);
  return SearchDependentWeapons(context, unit, behavior.DefenseAreaCenter, true, behavior.DefenseRadius, behavior.ForceRescanParams,
                                behavior.SearchWeaponId, behavior.TargetEntity);
}

bool UnitAiHelpers::SearchWithCooldown(ContextData& context, TdBehaviorComponent& behavior, Entity unit, FVector position,
                                       bool searchInDefenseArea) {
  const WorldView& view = context.View();
  // The gate only reads the timer; counting down is left to UpdateSearchCooldown.
  if (behavior.SearchCoolDown > FP::Zero) return false;
  // Returns without starting the cooldown, so a unit that cannot fire yet may search on the first
  // call after it can.
  if (!view.WeaponData.HasComponent(unit) || !view.WeaponData[unit].CanFire()) return false;
  if (!searchInDefenseArea) {
    if (DependentWeaponsSearch(context, behavior, unit, FVector2(position.x, position.z))) {
      // Passes the unit's own position rather than the searched one, which may differ. A search
      // inside the defense area leaves the centre alone.
      if (view.PositionData.HasComponent(unit)) DefenseArea::SetDefenseAreaCenter(view, behavior, unit, view.PositionData[unit].Value);
      return true;
    }
  } else if (SearchInDefenseArea(context, behavior, unit)) {
    return true;
  }
  // Only a failed search starts the period. After a success the timer stays at or below zero, so
  // the next call may search again at once.
  behavior.SearchCoolDown = SearchPeriod();
  return false;
}

bool UnitAiHelpers::SearchWithCooldown(ContextData& context, GenericControllableUnitBehavior& behavior, Entity unit, FVector position) {
  const WorldView& view = context.View();
  if (behavior.SearchCoolDown > FP::Zero) return false;
  if (!view.WeaponData.HasComponent(unit) || !view.WeaponData[unit].CanFire()) return false;
  // This variant does not keep the weapon id, and unlike the TdBehaviorComponent one it neither
  // disengages first nor moves a defense area.
  std::int32_t discarded = 0;
  if (DependentWeaponsSearch(context, unit, FVector2(position.x, position.z), behavior.ForceRescanParams, discarded, behavior.TargetEntity))
    return true;
  behavior.SearchCoolDown = SearchPeriod();
  return false;
}

FP UnitAiHelpers::LongestDepWeaponScanRange(const Data::DataView& data, const WorldView& view, Entity unit) {
  FP longest = FP::Zero;
  if (!view.WeaponBufferData.HasBuffer(unit)) return longest;
  const auto weapons = view.WeaponBufferData[unit];
  for (std::int32_t i = 0; i < weapons.Length(); ++i) {
    const WeaponBufferElement& weapon = weapons[i];  // read in place
    if (!weapon.Enabled) continue;
    const WeaponInfoBlob* info = WeaponSystem::GetWeaponInfo(data, weapon.Id);
    if (info == nullptr || info->IndependentTargetAcquisition) continue;
    // No particular target is involved, hence the null entity; the unit's own stats can still
    // extend the range, depending on the weapon's modes.
    const FP range = WeaponSystemExtension::ExtendedRange(
        WeaponSystemExtension::ModifiedScanRange(info->Stats, weapon), unit, Entity::Null(), view.UnitStatsData,
        static_cast<DistanceCheckModes>(info->DistanceCheckMode), static_cast<DistanceExtendModes>(info->DistanceExtendMode));
    if (range > longest) longest = range;
  }
  return longest;
}

FP UnitAiHelpers::LongestDepWeaponScanRange(const ContextData& context, Entity unit) {
  const WorldView& view = context.View();
  // Without a memo or a weapon buffer the range is computed directly.
  if (context.ScanRanges == nullptr || !view.WeaponBufferData.HasBuffer(unit))
    return LongestDepWeaponScanRange(context.DataView, view, unit);
  const auto weapons = view.WeaponBufferData[unit];
  const auto radius = [&] {
    ScanRangeMemo::RadiusInput input;
    // Keeps a unit without stats distinct from one whose radius is zero.
    input.HasStats = view.UnitStatsData.HasComponent(unit);
    if (input.HasStats) input.Radius = view.UnitStatsData[unit].Radius();
    return input;
  };
  const auto compute = [&] {
    ScanRangeMemo::Result result;
    result.Range = LongestDepWeaponScanRange(context.DataView, view, unit);
    // The weapons the range is taken over that add the unit's radius to theirs.
    for (const WeaponBufferElement& weapon : weapons) {
      // These filters must match those of the overload that computes the range, or UsesRadius
      // would describe a different set of weapons.
      if (!weapon.Enabled) continue;
      const WeaponInfoBlob* info = WeaponSystem::GetWeaponInfo(context.DataView, weapon.Id);
      if (info == nullptr || info->IndependentTargetAcquisition) continue;
      // One such weapon sets the flag even if its range is not the longest now. With ranges 5 and
      // 4 plus a radius of 1 the result is 5, but a radius of 2 would raise it to 6.
      if (static_cast<DistanceExtendModes>(info->DistanceExtendMode) == ::vorn::engine::proto::INCLUDE_SOURCE_UNIT_RADIUS)
        result.UsesRadius = true;
    }
    return result;
  };
  return context.ScanRanges->Get(unit, weapons.AsSpan(), radius, compute);
}

}  // namespace VORN::Engine::Simulation::UnitAi
