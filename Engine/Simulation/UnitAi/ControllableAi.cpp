/*
 * Drives controllable units one tick at a time: the two Update functions drop a dead unit, update
 * its cooldowns, take its command buffer and only then perform one step of its behaviour state.
 * Commands write BehaviorState, TargetPosition and TargetEntity into the behaviour record and the
 * state step reads them, so an order already acts in the tick it is taken. Generic units keep to a
 * leash around LeashCenter, tower-defence units and heroes to a defence area around
 * DefenseAreaCenter; the templates in the unnamed namespace serve both records. RandomAttack is
 * the resting state that finished walks and lost targets lead back to. Ships only walk, through
 * ProcessShipMoveCmd.
 */
#include "Engine/Simulation/UnitAi/ControllableAi.h"

#include <algorithm>
#include <string>

#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Combat/BehaviorSystem.h"
#include "Engine/Simulation/Combat/TargetSearch.h"
#include "Engine/Simulation/Combat/WeaponSystem.h"
#include "Engine/Simulation/UnitAi/DefenseArea.h"
#include "Engine/Simulation/UnitAi/UnitAiHelpers.h"
#include "Engine/Simulation/UnitAi/TowerAi.h"
#include "Engine/Simulation/UnitAi/UnitCommands.h"
#include "platform/ecs/EntityManager.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Simulation::UnitAi {

namespace {

namespace Proto = ::vorn::engine::proto;
using Components::PositionComponent;

FP GroundDistanceSq(FVector a, FVector b) noexcept { return WeaponSystemExtension::GroundDistanceSq(a, b); }

// Leash centres are stored at height 0 by the states that use this: (3, 7, 4) becomes (3, 0, 4).
FVector Grounded(FVector p) noexcept {
  p.y = FP::Zero;
  return p;
}

// A unit without movement data counts as idle, so a walking state ends for it and does not wait
// for a move that cannot happen.
bool MovementIdle(const WorldView& view, Entity unit) {
  return !view.MovementData.HasComponent(unit) || view.MovementData[unit].MoveType == Movement::MoveType::Idle;
}

// A view without an entity manager knows no entities, so the answer is false for any entity there.
bool Exists(const WorldView& view, Entity e) { return !e.IsNull() && view.EntityManager != nullptr && view.EntityManager->Exists(e); }

// The target alive and some dependent weapon of the unit may attack it.
bool Attackable(const ContextData& context, Entity unit, Entity target) {
  return TargetSearch::TargetIsAlive(context.View(), target) && TargetSearch::HasValidWeaponToAttack(context, unit, target, true);
}

// The handler is optional; without one the event is dropped, and the same holds for actions in
// QueueAction.
void ActorEvent(const ContextData& context, std::int32_t type, Entity unit) {
  if (context.ActorEventHandle) context.ActorEventHandle(type, unit);
}

void QueueAction(const ContextData& context, const Action& action) {
  if (context.ActionHandle) context.ActionHandle(action);
}

void LogUnhandled(UnitCommandType type) {
  Platform::Log::Error("Unhandled user command <" + std::to_string(static_cast<std::int32_t>(type)) + ">.");
}

// Takes the unit's commands in buffer order (the length is read again after each), hands each to
// `handle` and then overwrites it with an empty command. The buffer is looked up anew for every
// element: handling one may queue work that touches the unit's records.
template <class Handle>
void ForEachCommand(const Environment& env, Entity unit, Handle&& handle) {
  // Without a manager there is no buffer to read, so no command is handled.
  if (env.Manager == nullptr) return;
  Platform::Ecs::EntityManager& manager = *env.Manager;
  for (std::int32_t i = 0;; ++i) {
    if (!manager.Exists(unit) || !manager.HasBuffer<UnitCommandBufferElement>(unit)) return;
    UnitCommandBufferElement command;
    {
      const auto buffer = manager.GetBuffer<UnitCommandBufferElement>(unit);
      if (i >= buffer.Length()) return;
      // Copied out because the handler may change the buffer; a reference into it could then point
      // at moved or released storage.
      command = buffer[i];
    }
    handle(command);
    if (!manager.Exists(unit) || !manager.HasBuffer<UnitCommandBufferElement>(unit)) return;
    auto buffer = manager.GetBuffer<UnitCommandBufferElement>(unit);
    // Checked again because the handler may have shortened the buffer. Overwriting the element,
    // not removing it, keeps the later indices valid: in a buffer of two, the second command is
    // still at index 1 after the first is done.
    if (i < buffer.Length()) buffer.Set(i, UnitCommandBufferElement{});
  }
}

// Puts a unit whose move ended short of its point onto the point.
void PlaceOn(const WorldView& view, Entity unit, FVector point) {
  if (view.PositionData.HasComponent(unit)) view.PositionData.SetComponent(unit, PositionComponent(point));
}

// The steps both kinds of controllable unit share, on either behaviour record.

// An attack order naming no unit, the unit itself or its current target is ignored; any other
// stops the unit's walk first.
bool TakeAttackOrder(const WorldView& view, Entity unit, Entity current, Entity target) {
  // Repeating the order on the current target returns before StopMovement, so clicking the same
  // enemy again does not interrupt the chase.
  if (!Exists(view, target) || target == unit || target == current) return false;
  UnitAiHelpers::StopMovement(view, unit);
  return true;
}

// A move-attack order (the unit is not busy casting): fight the way to the point.
template <class Behavior>
void MoveAttackOrder(ContextData& context, Entity unit, Behavior& behavior, const UnitCommandBufferElement& command) {
  // TargetEntity is left as it is: if the unit can still attack its current target, the MoveAttack
  // state goes on with that fight before walking.
  UnitCommands::CancelCasts(context, unit);
  behavior.BehaviorState = BehaviorState::MoveAttack;
  behavior.TargetPosition = command.TargetLocation;
  TargetSearch::GoToPosition(context, behavior.PathingParams, unit, command.TargetLocation,
                             UnitCommands::PathFinding(context.View(), unit));
}

// A cast order: tried at once; a cast that has to wait, walk or turn goes on in its own state.
template <class Behavior>
CheckAbilityResult CastOrder(ContextData& context, Entity unit, Behavior& behavior, const UnitCommandBufferElement& command) {
  behavior.CastAbilityParams.CastingAbilityId = command.CastingAbilityId;
  behavior.CastAbilityParams.CastingAbilityTarget = command.CastingAbilityTarget;
  CheckAbilityResult result;
  // False means the cast is not finished, so the state is switched and CastState repeats the same
  // call on later ticks with the ability id and target stored above. The returned result lets the
  // caller react to OutOfRange.
  if (!UnitCommands::CastAbilityUpdate(context, unit, behavior.CastAbilityParams, behavior.PathingParams, behavior.BehaviorState, result))
    behavior.BehaviorState = BehaviorState::ProcessCastAbilityCmd;
  return result;
}

template <class Behavior>
CheckAbilityResult CastState(ContextData& context, Entity unit, Behavior& behavior) {
  CheckAbilityResult result;
  UnitCommands::CastAbilityUpdate(context, unit, behavior.CastAbilityParams, behavior.PathingParams, behavior.BehaviorState, result);
  return result;
}

// A joystick order: one step along its direction. False for a point order.
template <class Behavior>
bool JoystickOrder(ContextData& context, Entity unit, Behavior& behavior, const UnitCommandBufferElement& command) {
  // A zero direction is the mark of a point order. The caller then reads TargetLocation, which a
  // joystick order does not use.
  if (command.Direction == FVector2::zero()) return false;
  UnitCommands::DirectionalMove(context, unit, command.Direction, behavior.TargetPosition);
  // TryMoveToLocation and not MoveToLocation: a step cut short by an obstacle simply ends where
  // the unit stands, whereas MoveToLocation would put the unit onto the point.
  behavior.BehaviorState = BehaviorState::TryMoveToLocation;
  return true;
}

// The walk to TargetPosition: done when the unit stands on it; a move that ended short of it
// puts the unit there. True when the unit was put on the point.
template <class Behavior>
bool MoveToLocationState(const WorldView& view, Entity unit, Behavior& behavior) {
  // Arrival is tested before idleness, because a unit that has reached its point may be idle as
  // well and must not be treated as having stopped short.
  if (TargetSearch::UnitReachedTargetPosition(view, unit, behavior.TargetPosition, true)) {
    behavior.BehaviorState = BehaviorState::RandomAttack;
    return false;
  }
  // Still moving, so the state is kept for the next tick.
  if (!MovementIdle(view, unit)) return false;
  PlaceOn(view, unit, behavior.TargetPosition);
  behavior.BehaviorState = BehaviorState::RandomAttack;
  return true;
}

// The walk to the target's position. False while walking on (a request was made).
template <class Behavior>
bool MoveToTargetState(ContextData& context, Entity unit, Behavior& behavior) {
  const WorldView& view = context.View();
  const Entity target = behavior.TargetEntity;
  // A target without a position, for example one that was removed, ends the walk just as an
  // arrival does.
  if (!view.PositionData.HasComponent(target) ||
      TargetSearch::UnitReachedTargetPosition(view, unit, view.PositionData[target].Value, true)) {
    behavior.BehaviorState = BehaviorState::RandomAttack;
    return true;
  }
  // Requested anew on each tick with the target's present position, so the walk follows a target
  // that moves.
  TargetSearch::GoToPosition(context, behavior.PathingParams, unit, view.PositionData[target].Value, UnitCommands::PathFinding(view, unit));
  return false;
}

template <class Behavior>
void FollowState(ContextData& context, Entity unit, Behavior& behavior) {
  // FollowStep returning false ends the following, and the unit goes back to looking after itself.
  if (!UnitCommands::FollowStep(context, unit, behavior.FollowUnitParams, behavior.PathingParams))
    behavior.BehaviorState = BehaviorState::RandomAttack;
}

}  // namespace

// --- Generic controllable units

void ControllableAi::ProcessGenericInputCmd(const Environment& env, ContextData& context, Entity unit,
                                            GenericControllableUnitBehavior& behavior) {
  const WorldView& view = context.View();
  ForEachCommand(env, unit, [&](const UnitCommandBufferElement& command) {
    // Read per command, since handling the previous one may have changed the unit.
    const bool pathFinding = UnitCommands::PathFinding(view, unit);
    switch (command.Type) {
      case UnitCommandType::None:
        break;
      case UnitCommandType::AttackUnit: {
        const Entity target = command.TargetEntity;
        if (!TakeAttackOrder(view, unit, behavior.TargetEntity, target)) break;
        // The order is dropped but the walk has already been stopped by TakeAttackOrder. The
        // tower-defence version turns this case into a walk instead.
        if (!TargetSearch::TargetIsAlive(view, target)) break;
        // Decides between fighting and walking: only a unit with a weapon valid for this target
        // enters AttackTarget. Any other walks up to it and gives up its present target.
        if (TargetSearch::HasValidWeaponToAttack(context, unit, target, true)) {
          behavior.BehaviorState = BehaviorState::AttackTarget;
          behavior.TargetEntity = target;
          if (command.FromInput) ActorEvent(context, UnitCommands::UnitAttackCommandReceived, unit);
          break;
        }
        const FVector goal = UnitCommands::WalkUpGoal(view, unit, target);
        behavior.BehaviorState = BehaviorState::TryMoveToLocation;
        behavior.TargetPosition = goal;
        TargetSearch::GoToPosition(context, behavior.PathingParams, unit, goal, pathFinding);
        behavior.TargetEntity = Entity::Null();
        // The leash moves to the goal together with the order; left at the old place, it would
        // call the unit back once it rested there.
        behavior.LeashCenter = goal;
        UnitCommands::CancelAttacks(context, unit);
        if (command.FromInput) ActorEvent(context, UnitCommands::UnitMoveCommandReceived, unit);
        break;
      }
      case UnitCommandType::MoveAttack:
        if (UnitCommands::BusyCasting(context, unit)) {
          // Put into the action system's queue and not back into this buffer: ForEachCommand reads
          // the length again after each command, so an order appended here would be met again in
          // the same pass, with the unit still busy.
          if (env.Actions != nullptr) env.Actions->EnqueueUnitCommand(unit, command);
          break;
        }
        MoveAttackOrder(context, unit, behavior, command);
        break;
      case UnitCommandType::CastAbility:
        CastOrder(context, unit, behavior, command);
        break;
      case UnitCommandType::MoveToLocation:
        if (UnitCommands::BusyCasting(context, unit)) {
          if (env.Actions != nullptr) env.Actions->EnqueueUnitCommand(unit, command);
          break;
        }
        // A joystick step leaves the case here, so it keeps the current target, attacks and casts
        // and reports no move command.
        if (JoystickOrder(context, unit, behavior, command)) break;
        behavior.BehaviorState = BehaviorState::TryMoveToLocation;
        behavior.TargetPosition = command.TargetLocation;
        TargetSearch::GoToPosition(context, behavior.PathingParams, unit, command.TargetLocation, pathFinding);
        behavior.TargetEntity = Entity::Null();
        behavior.LeashCenter = command.TargetLocation;
        // A walk to a point replaces the fight and any cast; the busy check above has already put
        // off orders that would break into one.
        UnitCommands::CancelAttacks(context, unit);
        UnitCommands::CancelCasts(context, unit);
        if (command.FromInput) ActorEvent(context, UnitCommands::UnitMoveCommandReceived, unit);
        if (env.Actions != nullptr) env.Actions->EnqueueOnUnitMoveCommand(unit, command.TargetLocation);
        break;
      default:
        // Rally orders belong to barracks; unknown kinds come from bad data or a bad peer.
        LogUnhandled(command.Type);
        break;
    }
    // Runs after each command, also after one that was ignored or requeued, because the cases
    // leave with break. A return inside the switch would skip it. The children get whatever
    // TargetPosition the record holds at that moment.
    TowerAi::SetChildrenRallyPoint(env, unit, behavior.TargetPosition);
  });
}

void ControllableAi::UpdateGenericControllable(const Environment& env, ContextData& context, Entity unit,
                                               GenericControllableUnitBehavior& behavior) {
  // Must come first: after this returns true the unit is finished with, and neither its commands
  // nor its state may be handled.
  if (UnitAiHelpers::RemoveIfDead(env, context, unit)) return;
  UnitCommands::UpdateResetCooldown(behavior, context.ScaledDeltaTime);
  UnitCommands::UpdateSearchCooldown(behavior, context.ScaledDeltaTime);
  ProcessGenericInputCmd(env, context, unit, behavior);

  const WorldView& view = context.View();
  // Read after the commands were taken, and kept for the whole state step; a unit that is moved
  // during the step is still described by its earlier position.
  const FVector position = UnitCommands::PositionOf(view, unit);
  const bool pathFinding = UnitCommands::PathFinding(view, unit);
  const auto search = [&] { return UnitAiHelpers::SearchWithCooldown(context, behavior, unit, position); };
  const auto standsOn = [&](FVector point) { return TargetSearch::UnitReachedTargetPosition(view, unit, point, true); };

  // One state is performed per tick. A case that sets another state leaves it for the next tick,
  // so a unit arriving now starts searching one tick later.
  switch (behavior.BehaviorState) {
    case BehaviorState::RandomAttack:
      // The order of these tests is a ranking: an unfinished lane comes before the leash, the
      // leash before the current target, and a new search is the last choice. A unit outside its
      // leash therefore gives up even a target it could hit.
      if (UnitAiHelpers::HasWaypoint(view, unit) && !UnitAiHelpers::IsWaypointFinished(view, unit)) {
        behavior.BehaviorState = BehaviorState::WaypointMove;
      } else if (!UnitCommands::IsUnitInArea(view, unit, behavior.LeashCenter, behavior.LeashRadius)) {
        behavior.TargetEntity = Entity::Null();
        behavior.BehaviorState = BehaviorState::ResetPosition;
        behavior.ResetCoolDown = BehaviorSystem::AiResetPeriod();
      } else if (Attackable(context, unit, behavior.TargetEntity) && !TargetSearch::ForceRescan(behavior.ForceRescanParams)) {
        behavior.ResetCoolDown = BehaviorSystem::AiResetPeriod();
        TargetSearch::ChaseAttackTarget(context, behavior, unit);
      } else {
        search();
      }
      break;
    case BehaviorState::WaypointMove:
      // True means the walk along the lane was only now started, and the rest waits for the next
      // tick.
      if (UnitCommands::StartLaneWalk(context, unit, behavior.PathingParams)) break;
      if (TargetSearch::TargetIsAlive(view, behavior.TargetEntity)) {
        // The live target is let go first; the following tick finds none and goes on to the
        // finished or resume branch.
        behavior.TargetEntity = Entity::Null();
      } else if (UnitAiHelpers::IsWaypointFinished(view, unit)) {
        behavior.BehaviorState = BehaviorState::RandomAttack;
        // The lane's end becomes the new home; with the old centre the unit would be sent back to
        // where it came from.
        behavior.LeashCenter = position;
      } else {
        UnitAiHelpers::ResumeWaypointMovement(view, unit);
      }
      break;
    case BehaviorState::MoveToLocation: {
      // Kept for the message, which also names the position read before the unit was put onto the
      // point.
      const FVector point = behavior.TargetPosition;
      if (MoveToLocationState(view, unit, behavior) && context.OutputDebugLog)
        Platform::Log::Error("Failed to move to location <" + point.ToString() + ">." +
                             " Behavior state is <MoveToLocation> but movement state is Idle." +
                             " Force set <GenericControllableUnitBehavior> from <" + position.ToString() + ">.");
      break;
    }
    case BehaviorState::TryMoveToLocation:
      // Idle is enough, on the point or not: a blocked walk is accepted where it ended.
      if (MovementIdle(view, unit)) behavior.BehaviorState = BehaviorState::RandomAttack;
      // The leash travels with the unit. A joystick order does not set LeashCenter, so with a
      // radius of 5 and a walk of 20 the unit would otherwise be outside its leash on stopping and
      // turn back.
      behavior.LeashCenter = Grounded(position);
      break;
    case BehaviorState::MoveToTarget:
      MoveToTargetState(context, unit, behavior);
      break;
    case BehaviorState::AttackTarget:
      if (Attackable(context, unit, behavior.TargetEntity)) {
        // The centre follows the attacker, so an ordered attack may lead any distance away and the
        // unit still rests where the fight ended.
        behavior.LeashCenter = Grounded(position);
        TargetSearch::ChaseAttackTarget(context, behavior, unit);
      } else {
        behavior.BehaviorState = BehaviorState::RandomAttack;
        UnitAiHelpers::StopMovement(view, unit);
        behavior.TargetEntity = Entity::Null();
      }
      break;
    case BehaviorState::MoveAttack:
      if (Attackable(context, unit, behavior.TargetEntity) &&
          UnitCommands::IsUnitInArea(view, unit, behavior.LeashCenter, behavior.LeashRadius)) {
        if (!TargetSearch::ForceRescan(behavior.ForceRescanParams))
          TargetSearch::ChaseAttackTarget(context, behavior, unit);
        else
          search();
      } else if (behavior.SearchCoolDown <= FP::Zero) {
        if (search())
          behavior.LeashCenter = position;
        else
          TargetSearch::GoToPosition(context, behavior.PathingParams, unit, behavior.TargetPosition, pathFinding);
        // Set whether or not a target was found, which spaces the searches out; the ticks between
        // them go to the arrival test and the walk.
        behavior.SearchCoolDown = BehaviorSystem::AiSearchPeriod();
      } else if (standsOn(behavior.TargetPosition)) {
        behavior.BehaviorState = BehaviorState::RandomAttack;
        behavior.LeashCenter = Grounded(behavior.TargetPosition);
      } else {
        TargetSearch::GoToPosition(context, behavior.PathingParams, unit, behavior.TargetPosition, pathFinding);
      }
      break;
    case BehaviorState::ResetPosition:
      // The search is tried only within LeashResetRadius of the centre, since the left side of the
      // condition is tested first. Farther out the unit keeps walking home and ignores enemies.
      if (UnitCommands::IsUnitInArea(view, unit, behavior.LeashCenter, behavior.LeashResetRadius) && search()) {
        behavior.BehaviorState = BehaviorState::RandomAttack;
      } else if (standsOn(behavior.LeashCenter)) {
        behavior.BehaviorState = BehaviorState::RandomAttack;
        behavior.ResetCoolDown = UnitCommands::NeverCoolDown();
      } else {
        FVector offset = FVector::zero();
        if (env.Manager != nullptr && env.Manager->HasComponent<ChildrenComponent>(unit))
          offset = env.Manager->GetComponentData<ChildrenComponent>(unit).LocalPositionOffset;
        // Path finding is switched on for the way home regardless of the unit's own setting,
        // unlike the other walks here.
        TargetSearch::GoToPosition(context, behavior.PathingParams, unit, behavior.LeashCenter + offset, true);
        behavior.TargetEntity = Entity::Null();
      }
      break;
    case BehaviorState::ProcessCastAbilityCmd:
      // Of the results a cast step can report, only OutOfRange makes the unit forget its target.
      if (CastState(context, unit, behavior) == CheckAbilityResult::OutOfRange) behavior.TargetEntity = Entity::Null();
      break;
    case BehaviorState::Follow:
      FollowState(context, unit, behavior);
      break;
  }
}

// --- Heroes leading a barracks' troops

void ControllableAi::JoinBarracksFormation(const Environment& env, ContextData& context, Entity hero, TdBehaviorComponent& behavior,
                                           Entity troop, FVector& goal) {
  // The goal is written only after all the checks have passed; on an early return the caller walks
  // to the goal it had worked out before.
  if (env.Manager == nullptr) return;
  Platform::Ecs::EntityManager& manager = *env.Manager;
  const WorldView& view = context.View();
  if (!manager.HasComponent<ChildrenComponent>(troop) || !view.BehaviorData.HasComponent(troop)) return;
  const TdBehaviorComponent troopBehavior = view.BehaviorData[troop];
  // A troop that is busy is not drawn into a formation.
  if (!UnitAiHelpers::UnitIsIdle(env, view, troop, troopBehavior.TargetEntity)) return;
  const Entity barracks = manager.GetComponentData<ChildrenComponent>(troop).Parent;
  // A hero already paired with this barracks returns here, so repeating the order neither rebuilds
  // the formation nor breaks it.
  if (barracks == behavior.FormationPartner || !Exists(view, barracks) || !manager.HasBuffer<ChildrenEntityBufferElement>(barracks)) return;
  const auto children = manager.GetBuffer<ChildrenEntityBufferElement>(barracks).ToVector();
  // A barracks with fewer than two troops forms no formation around a hero.
  if (children.size() < 2) return;

  goal = Grounded(troopBehavior.DefenseAreaCenter);
  const FP heroRadius = view.UnitStatsData.HasComponent(hero) ? view.UnitStatsData[hero].Radius() : FP::Zero;
  for (const ChildrenEntityBufferElement& element : children) {
    if (!manager.Exists(element.ChildUnit) || !manager.HasComponent<ChildrenComponent>(element.ChildUnit)) continue;
    ChildrenComponent link = manager.GetComponentData<ChildrenComponent>(element.ChildUnit);
    // Each troop's distance is its original offset length plus the hero's radius, capped at the
    // troop's reset radius. Hero radius 1, original length 2 and reset radius 2.5 give min(3, 2.5)
    // = 2.5. Starting from the original length keeps repeated joins from pushing the troops
    // farther out.
    const FP distance = std::min(heroRadius + link.LocalPositionOffsetOrigin.magnitude(), troopBehavior.ResetRadius);
    // Only the length changes; the troop keeps its direction from the centre.
    link.LocalPositionOffset = link.LocalPositionOffset.normalized() * distance;
    manager.SetComponentData(element.ChildUnit, link);
  }
  // Called while the record still holds the previous partner; with the new barracks stored first,
  // the reset would be given the formation that is just being made.
  TowerAi::ResetTroopFormationByHero(env, hero, behavior);
  behavior.FormationPartner = barracks;
  // The link is kept on both sides. The barracks' record is a copy, so it has to be written back
  // to take effect.
  if (manager.HasComponent<TdBehaviorComponent>(barracks)) {
    TdBehaviorComponent partner = manager.GetComponentData<TdBehaviorComponent>(barracks);
    partner.FormationPartner = hero;
    manager.SetComponentData(barracks, partner);
  }
}

// --- Tower-defence controllable units and heroes

void ControllableAi::ProcessTdGenericInputCmd(const Environment& env, ContextData& context, Entity unit, TdBehaviorComponent& behavior) {
  const WorldView& view = context.View();
  // Goes through the context's action handler, where the generic units call the action system
  // directly; without a handler the order is lost.
  const auto requeue = [&](const UnitCommandBufferElement& command) { QueueAction(context, ActionSystem::UnitCommand(unit, command)); };
  // Shared by plain walk orders and by attack orders on a dead target, so both follow the same
  // sequence of steps.
  const auto moveTo = [&](const UnitCommandBufferElement& command) {
    const bool pathFinding = UnitCommands::PathFinding(view, unit);
    if (UnitCommands::BusyCasting(context, unit)) return requeue(command);
    // Leaves before the defence centre is moved; the TryMoveToLocation state moves it along with
    // the unit instead.
    if (JoystickOrder(context, unit, behavior, command)) return;
    behavior.BehaviorState = BehaviorState::TryMoveToLocation;
    behavior.TargetPosition = command.TargetLocation;
    // Sent beyond its reach: the unit lets go of its fight with weapons stopped before it walks.
    if (GroundDistanceSq(command.TargetLocation, behavior.DefenseAreaCenter) > behavior.ResetRadius * behavior.ResetRadius)
      TargetSearch::DisEngage(context, behavior, unit, true);
    TargetSearch::GoToPosition(context, behavior.PathingParams, unit, behavior.TargetPosition, pathFinding);
    TargetSearch::DisEngageOrAttack(context, behavior, unit);
    DefenseArea::SetDefenseAreaCenter(view, behavior, unit, behavior.TargetPosition);
    UnitCommands::CancelAttacks(context, unit);
    UnitCommands::CancelCasts(context, unit);
    // A hero sent elsewhere gives up the formation it was leading.
    TowerAi::ResetTroopFormationByHero(env, unit, behavior);
    if (command.FromInput) ActorEvent(context, UnitCommands::UnitMoveCommandReceived, unit);
    QueueAction(context, ActionSystem::OnUnitMoveCommand(unit, command.TargetLocation));
  };

  ForEachCommand(env, unit, [&](const UnitCommandBufferElement& command) {
    const bool pathFinding = UnitCommands::PathFinding(view, unit);
    switch (command.Type) {
      case UnitCommandType::None:
        break;
      case UnitCommandType::AttackUnit: {
        const Entity target = command.TargetEntity;
        if (!TakeAttackOrder(view, unit, behavior.TargetEntity, target)) break;
        if (!TargetSearch::TargetIsAlive(view, target)) {
          // Nothing left to fight: the order becomes a walk to where the target lies.
          UnitCommandBufferElement move = command;
          move.Type = UnitCommandType::MoveToLocation;
          move.TargetEntity = Entity::Null();
          // TakeAttackOrder has already established that the target still exists, so its position
          // can be asked for. The point is fixed now: if the unit is busy casting, the order is
          // requeued as a walk and no longer as an attack.
          move.TargetLocation = UnitCommands::PositionOf(view, target);
          moveTo(move);
          break;
        }
        if (TargetSearch::HasValidWeaponToAttack(context, unit, target, true)) {
          TowerAi::ResetTroopFormationByHero(env, unit, behavior);
          // The old fight is released before the new state and target are written; done
          // afterwards, the release would work on the new order's record.
          TargetSearch::DisEngage(context, behavior, unit, false);
          behavior.BehaviorState = BehaviorState::AttackTarget;
          behavior.TargetEntity = target;
          if (command.FromInput) ActorEvent(context, UnitCommands::UnitAttackCommandReceived, unit);
          break;
        }
        FVector goal = UnitCommands::WalkUpGoal(view, unit, target);
        const bool troop = view.BehaviorData.HasComponent(target) &&
                           view.BehaviorData[target].TdBehaviorType == Proto::BehaviorComponent_BehaviorType_TD_TOWER_TROOP;
        // Only a barracks troop can lead to a formation, and JoinBarracksFormation may replace the
        // goal by the centre of the troop's defence area. Any other target breaks up the formation
        // in force.
        if (troop)
          JoinBarracksFormation(env, context, unit, behavior, target, goal);
        else
          TowerAi::ResetTroopFormationByHero(env, unit, behavior);
        behavior.BehaviorState = BehaviorState::TryMoveToLocation;
        behavior.TargetPosition = goal;
        TargetSearch::GoToPosition(context, behavior.PathingParams, unit, goal, pathFinding);
        TargetSearch::DisEngageOrAttack(context, behavior, unit);
        // Follows the goal actually chosen, which is why it comes after the formation step.
        DefenseArea::SetDefenseAreaCenter(view, behavior, unit, goal);
        UnitCommands::CancelAttacks(context, unit);
        if (command.FromInput) ActorEvent(context, UnitCommands::UnitMoveCommandReceived, unit);
        break;
      }
      case UnitCommandType::MoveToLocation:
        moveTo(command);
        break;
      case UnitCommandType::MoveAttack:
        if (UnitCommands::BusyCasting(context, unit)) {
          requeue(command);
          break;
        }
        MoveAttackOrder(context, unit, behavior, command);
        break;
      case UnitCommandType::CastAbility: {
        // A target out of range means the unit has to leave its place, so its present position
        // becomes the centre of its defence area. Other results leave the area alone.
        if (CastOrder(context, unit, behavior, command) == CheckAbilityResult::OutOfRange) {
          TargetSearch::DisEngageOrAttack(context, behavior, unit);
          DefenseArea::SetDefenseAreaCenter(view, behavior, unit, UnitCommands::PositionOf(view, unit));
        }
        break;
      }
      default:
        LogUnhandled(command.Type);
        break;
    }
    TowerAi::SetChildrenRallyPoint(env, unit, behavior.TargetPosition);
  });
}

void ControllableAi::UpdateTdGenericControllable(const Environment& env, ContextData& context, Entity unit, TdBehaviorComponent& behavior,
                                                 bool isHero) {
  if (UnitAiHelpers::RemoveIfDead(env, context, unit)) return;
  UnitCommands::UpdateResetCooldown(behavior, context.ScaledDeltaTime);
  UnitAiHelpers::UpdateSearchCooldown(behavior, context.ScaledDeltaTime);
  ProcessTdGenericInputCmd(env, context, unit, behavior);

  const WorldView& view = context.View();
  const FVector position = UnitCommands::PositionOf(view, unit);
  const bool pathFinding = UnitCommands::PathFinding(view, unit);
  const auto standsOn = [&](FVector point) { return TargetSearch::UnitReachedTargetPosition(view, unit, point, true); };

  switch (behavior.BehaviorState) {
    case BehaviorState::RandomAttack:
      // Heroes do not walk lanes: even with an unfinished waypoint they defend their area.
      if (!isHero && UnitAiHelpers::HasWaypoint(view, unit) && !UnitAiHelpers::IsWaypointFinished(view, unit))
        behavior.BehaviorState = BehaviorState::WaypointMove;
      else
        DefenseArea::DefendArea(env, context, unit, behavior, isHero);
      break;
    case BehaviorState::WaypointMove:
      if (UnitCommands::StartLaneWalk(context, unit, behavior.PathingParams)) break;
      if (TargetSearch::TargetIsAlive(view, behavior.TargetEntity)) {
        TargetSearch::DisEngage(context, behavior, unit, true);
      } else if (UnitAiHelpers::IsWaypointFinished(view, unit)) {
        behavior.BehaviorState = BehaviorState::RandomAttack;
        // As with the generic leash, the end of the lane becomes the place to defend.
        behavior.DefenseAreaCenter = position;
      } else {
        UnitAiHelpers::ResumeWaypointMovement(view, unit);
      }
      break;
    case BehaviorState::MoveToLocation:
      MoveToLocationState(view, unit, behavior);
      break;
    case BehaviorState::TryMoveToLocation:
      if (MovementIdle(view, unit)) behavior.BehaviorState = BehaviorState::RandomAttack;
      // The area follows the unit while it walks, so a walk that ends early leaves it defending
      // the place where it stopped.
      DefenseArea::SetDefenseAreaCenter(view, behavior, unit, position);
      break;
    case BehaviorState::MoveToTarget:
      // Done only while still walking; on arrival the next tick's RandomAttack step takes over.
      if (!MoveToTargetState(context, unit, behavior)) TargetSearch::DisEngageOrAttack(context, behavior, unit);
      break;
    case BehaviorState::AttackTarget:
      if (Attackable(context, unit, behavior.TargetEntity)) {
        // Moved before the engagement, because a hero's attack below is given this centre.
        DefenseArea::SetDefenseAreaCenter(view, behavior, unit, position);
        TargetSearch::EngageOrAttackTarget(context, behavior, unit, isHero ? behavior.DefenseAreaCenter : position);
      } else {
        behavior.BehaviorState = BehaviorState::RandomAttack;
        UnitAiHelpers::StopMovement(view, unit);
        behavior.TargetEntity = Entity::Null();
        TargetSearch::DisEngage(context, behavior, unit, false);
      }
      break;
    case BehaviorState::MoveAttack:
      if (Attackable(context, unit, behavior.TargetEntity)) {
        // A hero's defence centre stays where the order put it while it fights on the way.
        TargetSearch::EngageOrAttackTarget(context, behavior, unit, isHero ? behavior.DefenseAreaCenter : position);
      } else if (behavior.SearchCoolDown > FP::Zero) {
        if (standsOn(behavior.TargetPosition)) {
          behavior.BehaviorState = BehaviorState::RandomAttack;
          DefenseArea::SetDefenseAreaCenter(view, behavior, unit, behavior.TargetPosition);
        } else {
          TargetSearch::GoToPosition(context, behavior.PathingParams, unit, behavior.TargetPosition, pathFinding);
        }
      } else {
        if (!UnitAiHelpers::DependentWeaponsSearch(context, behavior, unit, FVector2(position.x, position.z)))
          TargetSearch::GoToPosition(context, behavior.PathingParams, unit, behavior.TargetPosition, pathFinding);
        behavior.SearchCoolDown = BehaviorSystem::AiSearchPeriod();
      }
      break;
    case BehaviorState::ResetPosition:
      // The search is tried only inside the reset radius; outside it the unit goes on returning
      // without looking for enemies.
      if (DefenseArea::WithinResetRadius(view, behavior, unit) &&
          UnitAiHelpers::SearchWithCooldown(context, behavior, unit, position, isHero)) {
        TargetSearch::EngageOrAttackTarget(context, behavior, unit, behavior.DefenseAreaCenter);
        behavior.BehaviorState = BehaviorState::RandomAttack;
      } else if (standsOn(behavior.DefenseAreaCenter)) {
        behavior.BehaviorState = BehaviorState::RandomAttack;
        // The unit is home, so the reset cooldown is switched off until something sets it again.
        behavior.ResetCoolDown = UnitCommands::NeverCoolDown();
      } else {
        DefenseArea::ReturnToDefenseCenter(context, behavior, unit, true);
      }
      break;
    case BehaviorState::ProcessCastAbilityCmd:
      // Same reaction as when the order is taken: a cast that finds its target out of range on a
      // later tick also moves the defence area to the unit.
      if (CastState(context, unit, behavior) == CheckAbilityResult::OutOfRange) {
        TargetSearch::DisEngageOrAttack(context, behavior, unit);
        DefenseArea::SetDefenseAreaCenter(view, behavior, unit, position);
      }
      break;
    case BehaviorState::Follow:
      FollowState(context, unit, behavior);
      break;
  }
}

// Ships do not wait for a cast and have no attack state: an attack order becomes a walk to the
// target's present position. Commands are applied in buffer order, so with two walks the second
// one sets the final goal, though a move command is queued for both.
void ControllableAi::ProcessShipMoveCmd(const Environment& env, ContextData& context, Entity unit, TdBehaviorComponent& behavior) {
  if (env.Manager == nullptr || !env.Manager->Exists(unit) || !env.Manager->HasBuffer<UnitCommandBufferElement>(unit)) return;
  const WorldView& view = context.View();
  // A copy: the buffer stays as it is (the frame clears it after the update).
  const auto commands = env.Manager->GetBuffer<UnitCommandBufferElement>(unit).ToVector();
  for (const UnitCommandBufferElement& command : commands) {
    FVector goal;
    if (command.Type == UnitCommandType::MoveToLocation) {
      goal = command.TargetLocation;
    } else if (command.Type == UnitCommandType::AttackUnit) {
      // An attacked unit that is gone has no position to walk to.
      if (!view.PositionData.HasComponent(command.TargetEntity)) continue;
      goal = view.PositionData[command.TargetEntity].Value;
    } else {
      // Other kinds of command are passed over without an error.
      continue;
    }
    // MoveToLocation, not the TryMoveToLocation of the other units.
    behavior.BehaviorState = BehaviorState::MoveToLocation;
    behavior.TargetPosition = goal;
    TargetSearch::GoToPosition(context, behavior.PathingParams, unit, goal, UnitCommands::PathFinding(view, unit));
    TargetSearch::DisEngageOrAttack(context, behavior, unit);
    UnitCommands::CancelAttacks(context, unit);
    if (env.Actions != nullptr) env.Actions->EnqueueOnUnitMoveCommand(unit, goal);
  }
}

}  // namespace VORN::Engine::Simulation::UnitAi
