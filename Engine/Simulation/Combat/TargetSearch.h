#pragma once
// Target search and engagement: how the AI routines of every behaviour type pick a target for a
// weapon over the grid partition, keep independent-acquisition weapons supplied and firing, pair
// two units in a one-to-one engagement and release it, compute the stand-off point of an engaged
// unit, and ask the movement system to walk with a retry guard.
//
// Everything runs inside one unit's behaviour update of one tick, reads the world through the
// context's world view and changes other units only through its lookups and the callbacks.

#include <cstdint>
#include <string>

#include "Engine/Simulation/Combat/BehaviorContext.h"
#include "Engine/Simulation/Combat/WeaponSystem.h"

namespace VORN::Engine::Data {
class UnitTypeData;
}

namespace VORN::Engine::Simulation {

struct TargetSearch {
  // Squared-distance tolerance of "standing on a point".
  static constexpr FP ReachedEpsilon = FP::Epsilon;

  // --- Searching
  // The target of one weapon within `radius` of `center`: candidates from the grid, filtered by
  // the filter, the weapon's validators, its minimal range (from the unit's own position) and,
  // for a weapon that may not turn, its arc; shuffled with a copy of the context's random state
  // (not advanced) and sorted by the filter's keys. True with the weapon id and the first
  // candidate; false with 0 and the null entity.
  static bool SearchForTarget(ContextData& context, std::int32_t weaponId, const WeaponInfoBlob& weaponInfo, const UnitFilter& filter,
                              Entity unit, FVector center, FP radius, bool inDefArea, std::int32_t& searchWeaponId, Entity& target);

  // Re-targets (when the current target is no longer usable or a forced rescan is due) and fires
  // every enabled independent-acquisition weapon of the unit.
  static void HandleAllIndependentWeapons(ContextData& context, Entity unit, BehaviorState state, ForceRescanParams& rescanParams,
                                          std::int32_t& searchWeaponId);

  static void SetForceRescanTimer(ForceRescanParams& params) noexcept;
  static void UpdateForceRescanTimer(const ContextData& context, ForceRescanParams& params) noexcept;
  static bool ForceRescan(const ForceRescanParams& params) noexcept;

  // --- Engagement
  // Engages the unit with its TargetEntity when the target may be engaged; both records are
  // written at once. True when the two are (now) engaged with each other.
  static bool TryEngageWithTarget(ContextData& context, TdBehaviorComponent& behavior, Entity unit);
  // Both Engaged and each the other's target (the stored components).
  static bool IsEngagedWith(const WorldView& view, Entity unit, Entity target);
  // Releases an engagement: with `stopWeapon` the unit's attacks are cancelled first. An engaged
  // unit's partner is released (target cleared, DisEngaged, attacks cancelled) only while it is
  // engaged with this unit; the unit ends DisEngaged with no target. A unit not engaged only
  // drops its target.
  static void DisEngage(ContextData& context, TdBehaviorComponent& behavior, Entity unit, bool stopWeapon);
  // DisEngage with weapons stopped when engaged, then status None; the target is dropped always.
  static void DisEngageOrAttack(ContextData& context, TdBehaviorComponent& behavior, Entity unit);
  // The stand-off point: on the side of the target away from the unit's defence centre, at the
  // smaller of the two units' reaches minus 0.01, turned by a random whole angle in -10..10
  // degrees (the context's random state advances); y is 0.
  static FVector CalculateAttackPosition(ContextData& context, const TdBehaviorComponent& behavior, Entity unit, Entity target);
  static void SetAttackTarget(TdBehaviorComponent& behavior, Entity target) noexcept { behavior.TargetEntity = target; }

  // --- Tests
  static bool TargetIsAlive(const WorldView& view, Entity target);
  // The weapon's target beyond its range or inside its minimal range.
  static bool TargetIsOutWeaponRange(const WorldView& view, const WeaponInfoBlob& weaponInfo, Entity unit, const WeaponBufferElement& weapon);
  // The target within the engage radius (reaching its edge) of `center`; false with an error
  // when the target does not exist.
  static bool TargetIsInEngageArea(const WorldView& view, const TdBehaviorComponent& behavior, Entity unit, FVector center);
  static bool UnitReachedTargetPosition(const WorldView& view, Entity unit, FVector position, bool is2D);
  static bool HasValidWeaponToAttack(const ContextData& context, Entity unit, Entity target, bool dependentWeaponsOnly);
  static bool NoValidWeaponToAttack(const ContextData& context, Entity unit, Entity target, bool dependentWeaponsOnly) {
    return !HasValidWeaponToAttack(context, unit, target, dependentWeaponsOnly);
  }

  // --- Acting
  static InitiateAttackResult TryInitiateAttack(ContextData& context, Entity unit, Entity target, std::int32_t weaponIndex, bool rotate,
                                                bool ignoreArc);
  static void CancelWeaponsAttack(const Data::DataView& data, const WorldView& view, Entity unit, bool cancelIndependent,
                                  bool ignoreCanFireWhileMoving) {
    WeaponSystem::CancelWeaponAttack(data, view, unit, cancelIndependent, ignoreCanFireWhileMoving);
  }
  // A movement request through the context's callback, not repeated to the same point within 3 s
  // of a refusal, nor within 1 s of an acceptance while the unit still moves.
  static void GoToPosition(ContextData& context, PathingParams& pathing, Entity unit, FVector position, bool pathFinding);

  // --- Closing with a target
  // One step against TargetEntity: an engaged pair walks to its stand-off point and attacks
  // from there; otherwise the unit attacks when a weapon reaches the target and walks to it when
  // none does. A target that every usable weapon may not turn to is given up (the engagement
  // released, attacks stopped). Nothing while the unit cannot fire.
  static void ChaseAttackTarget(ContextData& context, TdBehaviorComponent& behavior, Entity unit);
  // The same for a controllable unit (no engagement; an out-of-arc target is dropped).
  static void ChaseAttackTarget(ContextData& context, GenericControllableUnitBehavior& behavior, Entity unit);
  // Engages the target when it lies in the engage area of `center` and may be engaged (else the
  // unit keeps it without an engagement), then chases or attacks it. A dead target is dropped.
  static void EngageOrAttackTarget(ContextData& context, TdBehaviorComponent& behavior, Entity unit, FVector center);
  // Walks to AttackPosition without path finding (nothing when it is nearly zero).
  static void GoToAttackPosition(ContextData& context, TdBehaviorComponent& behavior, Entity unit, Entity target);
  // Walks to the target's position; drops the engagement and target when `target` is not the
  // unit's TargetEntity.
  static void GoToTarget(ContextData& context, TdBehaviorComponent& behavior, Entity unit, Entity target, bool navigate);
  static void GoToTarget(ContextData& context, Entity unit, Entity target, PathingParams& pathing, bool navigate);

  // Diagnostic text "type@entity@(x, y, z)"; NoEntityName when the entity does not exist.
  static constexpr const char* NoEntityName = "<no entity>";
  static std::string PrettyName(const WorldView& view, const Data::UnitTypeData* units, Entity entity);
};

}  // namespace VORN::Engine::Simulation
