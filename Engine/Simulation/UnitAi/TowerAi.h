#pragma once
// TowerAi: towers, barracks, the troops they send and the formation around the rally point.
//
// A tower stands still and attacks what its dependent weapons reach, searching again every
// 0.5 s while it has no target. A barracks is a tower with children: its rally commands move the
// rally point of every troop, and whenever the number of its troops changes their slots around
// the rally point are laid out again (a ring whose shape depends on the count). A troop walks to
// its slot when its rally point changes, guards the area around the rally point and walks back
// to its slot when it strayed; a hero pet runs the same routine around its hero. A hero named by
// a rally command stands in the middle of the troops' ring and leads them until the rally point
// moves away from it.
//
// The components of children and partners are written at once through the entity manager, so a
// unit updated later in the same tick sees a new rally point, slot or partner; the acting unit's
// own TdBehaviorComponent is the caller's copy.

#include "Engine/Simulation/Combat/BehaviorContext.h"
#include "Engine/Simulation/UnitAi/UnitAiEnvironment.h"

namespace VORN::Engine::Simulation::UnitAi {

struct TowerAi {
  // Spacing unit of a formation: max(2 x troop radius, this). Raw 429496736, just above 0.1.
  static constexpr FP MinTroopSpacing = FP::FromRaw(429496736);
  // A child farther than this (squared, ground plane) from a new rally point is sent there.
  // Raw 429496728, just below 0.1.
  static constexpr FP RallyPointMoveThresholdSq = FP::FromRaw(429496728);

  // --- Per-tick routines (the tower step of the behaviour frame and the troop dispatch)
  // The tower routine, then the rally commands of a barracks (UpdateBarracksTower).
  static void UpdateTdTower(const Environment& env, ContextData& context, Entity unit, TdBehaviorComponent& behavior);
  // The rally commands at the front of the unit's command buffer.
  static void UpdateBarracksTower(const Environment& env, ContextData& context, Entity unit, TdBehaviorComponent& behavior);
  static void ProcessChangeRallyInputCmd(const Environment& env, ContextData& context, Entity unit);
  // Lays out the slots of the parent's children; false when the parent does not exist or a single
  // child would lead a hero formation (nothing changes then).
  static bool CalcChildrenFormation(const Environment& env, ContextData& context, Entity parent);
  // The troop and hero-pet routine.
  static void UpdateTdTowerTroop(const Environment& env, ContextData& context, Entity unit, TdBehaviorComponent& behavior);

  // --- Steps and helpers shared with the controllable units and heroes
  // Sends the child to its slot at the rally point; `children` is the child's ChildrenComponent
  // (read again and stored here).
  static void GoToRallyPoint(const Environment& env, ContextData& context, TdBehaviorComponent& behavior, Entity unit,
                             ChildrenComponent& children);
  // Gives every child of `unit` farther than 0.1 (squared, ground plane) from `position` the new
  // rally point; children already there are left alone.
  static void SetChildrenRallyPoint(const Environment& env, Entity unit, FVector position);
  // The hero stops leading its barracks' troops: their slots go back to the formation without a
  // hero and the link is cleared on both sides (the hero's copy `heroBehavior` and its stored
  // component alike).
  static void ResetTroopFormationByHero(const Environment& env, Entity hero, TdBehaviorComponent& heroBehavior);
  // Ends a MoveToLocation state: on arrival, or when the movement went idle away from the point
  // (the unit is then placed on it), the state becomes `next`.
  static void CheckMoveToLocation(const Environment& env, ContextData& context, Entity unit, TdBehaviorComponent& behavior,
                                  BehaviorState next);
  // One step of a WaypointMove state.
  static void FollowWaypoint(const Environment& env, ContextData& context, Entity unit, TdBehaviorComponent& behavior);
};

}  // namespace VORN::Engine::Simulation::UnitAi
