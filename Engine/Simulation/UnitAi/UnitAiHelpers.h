#pragma once
// UnitAiHelpers: the small steps that the routines of every behaviour type are built from: the
// dead-unit removal delay, the idle and lane tests, pausing and resuming the lane walk, the
// engagement state, the attack attempt over all of a unit's weapons, the reachability test and
// the searches of the dependent weapons with their 0.5 s cooldown.
//
// All of them run inside one unit's behaviour update: they read other units through the world
// view and write the acting unit's behaviour record only through the caller's copy.

#include <cstdint>

#include "Engine/Simulation/Combat/BehaviorContext.h"
#include "Engine/Simulation/Combat/TargetSearch.h"
#include "Engine/Simulation/UnitAi/UnitAiEnvironment.h"
#include "math/FVector2.h"

namespace VORN::Engine::Simulation {

// Added to a unit when it is first seen dead: the time it still waits before it is removed.
struct DeadTimerComponent {
  FP Timer;
};

namespace UnitAi {

struct UnitAiHelpers {
  using FVector2 = Common::FixedPointMath::FVector2;

  // How long a dead unit stays before its removal is queued (scaled seconds).
  static FP DeadUnitDelay() noexcept { return FP::Half; }
  // The gap between two searches of the dependent weapons (scaled seconds).
  static FP SearchPeriod() noexcept { return FP::Half; }

  // --- State tests
  // True when the unit is dead (the caller does nothing else this tick). A unit first seen dead
  // gets its timer through the context's command buffer; the tick its timer runs out, one
  // remove-unit action is queued.
  static bool RemoveIfDead(const Environment& env, ContextData& context, Entity unit);
  // Not idle with a live target entity, while moving or while an attack occupies the unit;
  // otherwise idle unless it casts a manual ability.
  static bool UnitIsIdle(const Environment& env, const WorldView& view, Entity unit, Entity target);
  static bool HasWaypoint(const WorldView& view, Entity unit);
  static void UpdateSearchCooldown(TdBehaviorComponent& behavior, FP scaledDeltaTime) noexcept;
  // The lane walk ended (or was abandoned) and the unit no longer moves along it.
  static bool IsWaypointFinished(const WorldView& view, Entity unit);
  static bool TargetIsAlive(const WorldView& view, Entity target) { return TargetSearch::TargetIsAlive(view, target); }
  static bool IsUnitDead(const WorldView& view, Entity unit);
  static bool IsEngaged(const TdBehaviorComponent& behavior) noexcept { return behavior.EngageStatus == EngageStatus::Engaged; }
  static bool IsDisEngaged(const TdBehaviorComponent& behavior) noexcept { return behavior.EngageStatus == EngageStatus::DisEngaged; }
  static void ClearEngage(TdBehaviorComponent& behavior) noexcept { behavior.EngageStatus = EngageStatus::None; }
  static bool ForceRescan(const ForceRescanParams& params) noexcept { return TargetSearch::ForceRescan(params); }
  // Releases an engagement; the partner only while it is engaged with this unit.
  static void DisEngage(ContextData& context, TdBehaviorComponent& behavior, Entity unit, bool stopWeapon) {
    TargetSearch::DisEngage(context, behavior, unit, stopWeapon);
  }

  // --- Acting
  // Tries the unit's weapons in buffer order (only those without independent acquisition when
  // `onlyDependentWeapons`) until one starts an attack. `hasArcField` tells whether a weapon
  // looked at before that has an arc above 0.
  static bool TryInitiateAttack(ContextData& context, Entity unit, Entity target, bool onlyDependentWeapons, bool rotate, bool ignoreArc,
                                bool& hasArcField);
  static void TurnTowardTarget(const WorldView& view, Entity unit, Entity target, bool is2D);
  static void StopMovement(const WorldView& view, Entity unit);
  // A lane walk becomes Idle (kept where it is on the lane); true.
  static bool PauseWaypointMovement(const WorldView& view, Entity unit);
  // The unit walks its lane again; a paused lane walk goes on moving.
  static void ResumeWaypointMovement(const WorldView& view, Entity unit);

  // True when no enabled dependent weapon that may attack the target reaches it. When every such
  // weapon may not turn and has the target outside its arc (or there is none),
  // `disengageByOutOfArc` is set and the answer is true.
  static bool TargetCannotBeReached(ContextData& context, Entity attacker, Entity target, bool& disengageByOutOfArc);

  // --- Searches of the dependent weapons
  // The first enabled dependent weapon, in buffer order, whose search around `center` within its
  // modified scan range finds a target. Nothing while the unit's weapons are suppressed.
  static bool DependentWeaponsSearch(ContextData& context, Entity unit, FVector2 center, ForceRescanParams& rescanParams,
                                     std::int32_t& searchWeaponId, Entity& target);
  // The same into the behaviour record, after releasing an engagement.
  static bool DependentWeaponsSearch(ContextData& context, TdBehaviorComponent& behavior, Entity unit, FVector2 center);
  // The search around the defence centre within the defence radius (minimal ranges and the
  // radius not extended by the unit's size).
  static bool SearchInDefenseArea(ContextData& context, TdBehaviorComponent& behavior, Entity unit);
  // A search gated by the search cooldown and the unit's readiness to fire; a failure restarts
  // the cooldown. Around `position` (a success then moves the defence centre to the unit), or in
  // the defence area.
  static bool SearchWithCooldown(ContextData& context, TdBehaviorComponent& behavior, Entity unit, FVector position,
                                 bool searchInDefenseArea);
  static bool SearchWithCooldown(ContextData& context, GenericControllableUnitBehavior& behavior, Entity unit, FVector position);

  // The longest modified scan range of the unit's enabled dependent weapons, extended by the
  // unit radii their modes ask for; 0 for a unit without such weapons.
  static FP LongestDepWeaponScanRange(const Data::DataView& data, const WorldView& view, Entity unit);
  // The same through the context's scan-range memo when it has one: bit for bit the same value.
  static FP LongestDepWeaponScanRange(const ContextData& context, Entity unit);
};

}  // namespace UnitAi
}  // namespace VORN::Engine::Simulation
