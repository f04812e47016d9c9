/*
 * Runs towers and the troops and pets they send out, from target choice to rally points and ring
 * formations. A rally command on a tower is copied into its children's ChildrenComponent with a
 * changed flag; on its next update each troop sees the flag, breaks off its fight and lets
 * GoToRallyPoint work out its slot, start the walk and clear the flag. After arrival the troop
 * guards the rally point through DefenseArea. A hero standing in a ring and the barracks that owns
 * it point at each other through FormationPartner, and both links must be set and cleared
 * together. The move and lane steps at the end work on any unit with a behavior.
 */
#include "Engine/Simulation/UnitAi/TowerAi.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Engine/Data/UnitSchemaNames.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Combat/BehaviorSystem.h"
#include "Engine/Simulation/Combat/TargetSearch.h"
#include "Engine/Simulation/Effects/EffectKindSupport.h"
#include "Engine/Simulation/Movement/PathfindingSystem.h"
#include "Engine/Simulation/UnitAi/DefenseArea.h"
#include "Engine/Simulation/UnitAi/UnitAiHelpers.h"
#include "Engine/Simulation/UnitAi/UnitCommands.h"
#include "math/FMath.h"
#include "math/FQuaternion.h"
#include "math/FRandom.h"
#include "math/FVector2.h"
#include "platform/ecs/EntityManager.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Simulation::UnitAi {

namespace {

using Common::FixedPointMath::FMath;
using Common::FixedPointMath::FVector2;
using Platform::Ecs::EntityManager;
namespace pb = ::vorn::engine::proto;

// The environment's manager wins over the world view's. The result can be null, so callers test
// it, mostly through Exists.
EntityManager* ManagerOf(const Environment& env, const ContextData& context) {
  if (env.Manager != nullptr) return env.Manager;
  return context.WorldView != nullptr ? context.View().EntityManager : nullptr;
}

bool Exists(const EntityManager* manager, Entity e) { return manager != nullptr && !e.IsNull() && manager->Exists(e); }

FP GroundDistanceSq(FVector a, FVector b) { return WeaponSystemExtension::GroundDistanceSq(a, b); }

FVector PositionOf(const WorldView& view, Entity e) {
  // A unit without a position reads as standing at the world origin.
  return view.PositionData.HasComponent(e) ? view.PositionData[e].Value : FVector::zero();
}

FP RadiusOf(const WorldView& view, Entity e) { return view.UnitStatsData.HasComponent(e) ? view.UnitStatsData[e].Radius() : FP::Zero; }

bool IsType(const WorldView& view, Entity e, BehaviorType type) {
  return view.BehaviorData.HasComponent(e) && view.BehaviorData[e].TdBehaviorType == type;
}

// The children of `parent` in buffer order (a copy).
std::vector<Entity> ChildrenOf(const EntityManager& manager, Entity parent) { return EffectKinds::TroopsOf(manager, parent); }

ChildrenComponent ChildrenOfUnit(const EntityManager& manager, Entity unit) {
  return manager.HasComponent<ChildrenComponent>(unit) ? manager.GetComponentData<ChildrenComponent>(unit) : ChildrenComponent{};
}

void StoreChildren(EntityManager& manager, Entity unit, const ChildrenComponent& children) {
  // The component is never added here: for a unit without one the change is dropped.
  if (manager.HasComponent<ChildrenComponent>(unit)) manager.SetComponentData(unit, children);
}

// The stored TdBehaviorComponent of another unit, changed in place.
template <class Change>
void ChangeStoredBehavior(EntityManager& manager, Entity unit, Change change) {
  if (!manager.Exists(unit) || !manager.HasComponent<TdBehaviorComponent>(unit)) return;
  // This reads and writes the stored record, not the `behavior` reference a routine may be holding
  // for the same unit. A change that must last for the unit being updated has to be made in both,
  // as ResetTroopFormationByHero does for the hero.
  TdBehaviorComponent behavior = manager.GetComponentData<TdBehaviorComponent>(unit);
  change(behavior);
  manager.SetComponentData(unit, behavior);
}

// Rotates `v` about the up axis by whole degrees.
FVector RotateAboutUp(std::int32_t degrees, FVector v) { return FQuaternion::AngleAxis(FP(degrees), FVector::up()) * v; }

// The unit has a dependent weapon that may attack `target`.
bool DependentWeaponMayAttack(const ContextData& context, Entity unit, Entity target) {
  return TargetSearch::HasValidWeaponToAttack(context, unit, target, true);
}

}  // namespace

// --- Tower routine

void TowerAi::UpdateTdTower(const Environment& env, ContextData& context, Entity unit, TdBehaviorComponent& behavior) {
  const WorldView& view = context.View();
  // The step is a lambda so that its many early returns end only the step itself; the rally
  // commands after it are handled whatever the tower's state.
  const auto step = [&] {
    if (UnitAiHelpers::RemoveIfDead(env, context, unit)) return;
    UnitAiHelpers::UpdateSearchCooldown(behavior, context.ScaledDeltaTime);
    switch (behavior.BehaviorState) {
      case BehaviorState::MoveToLocation:
        if (TargetSearch::TargetIsAlive(view, behavior.TargetEntity)) behavior.TargetEntity = Entity::Null();
        CheckMoveToLocation(env, context, unit, behavior, BehaviorState::RandomAttack);
        return;
      case BehaviorState::WaypointMove:
        FollowWaypoint(env, context, unit, behavior);
        return;
      case BehaviorState::RandomAttack:
        break;
      default:
        return;
    }
    // An unfinished lane comes before fighting, so a tower given one starts to walk even with a
    // live target, which FollowWaypoint then lets go.
    if (UnitAiHelpers::HasWaypoint(view, unit) && !UnitAiHelpers::IsWaypointFinished(view, unit)) {
      behavior.BehaviorState = BehaviorState::WaypointMove;
      return;
    }
    if (TargetSearch::TargetIsAlive(view, behavior.TargetEntity)) {
      bool outOfArc = false;
      // No chase follows here: a target the tower cannot reach is dropped, and a later tick looks
      // for another.
      if (UnitAiHelpers::TargetCannotBeReached(context, unit, behavior.TargetEntity, outOfArc)) {
        behavior.TargetEntity = Entity::Null();
        return;
      }
      // A forced rescan falls through to the search below, although the target is alive and the
      // search cooldown may still be running.
      if (!TargetSearch::ForceRescan(behavior.ForceRescanParams)) {
        bool hasArc = false;
        UnitAiHelpers::TryInitiateAttack(context, unit, behavior.TargetEntity, true, false, true, hasArc);
        return;
      }
    } else if (behavior.SearchCoolDown > FP::Zero) {
      return;
    }
    const FVector position = PositionOf(view, unit);
    UnitAiHelpers::DependentWeaponsSearch(context, behavior, unit, FVector2(position.x, position.z));
    // Refilled whether or not the search found anything, which spaces out the searches of a tower
    // with nothing in range.
    behavior.SearchCoolDown = BehaviorSystem::AiSearchPeriod();
  };
  step();
  UpdateBarracksTower(env, context, unit, behavior);
}

// --- Rally commands

void TowerAi::UpdateBarracksTower(const Environment& env, ContextData& context, Entity unit, TdBehaviorComponent&) {
  ProcessChangeRallyInputCmd(env, context, unit);
}

void TowerAi::ProcessChangeRallyInputCmd(const Environment& env, ContextData& context, Entity unit) {
  EntityManager* manager = ManagerOf(env, context);
  if (!Exists(manager, unit) || !manager->HasComponent<UnitCommandBufferElement>(unit)) return;
  // Copied: storing the children's components does not touch this buffer, but the loop must not
  // depend on it either way. The elements stay; the frame clears the buffer.
  const std::vector<UnitCommandBufferElement> commands = manager->GetBuffer<UnitCommandBufferElement>(unit, true).ToVector();
  if (commands.empty()) return;
  // The unit must have a position, since it is read here without a test.
  const FVector position = manager->GetComponentData<Components::PositionComponent>(unit).Value;
  for (const UnitCommandBufferElement& command : commands) {
    // Handling stops at the first command of another type: of Rally, Move, Rally only the first
    // takes effect. Of several Rally commands in a row the last one wins, as each overwrites the
    // one before.
    if (command.Type != UnitCommandType::Rally) break;
    const FVector d = command.TargetLocation - position;
    if (manager->HasComponent<RallyPointComponent>(unit)) {
      // The tower keeps its rally point relative to itself, while the children get it in world
      // terms. For a tower at (10, 0, 5) and a target at (13, 0, 9), (3, 0, 4) is stored here and
      // (13, 0, 9) in each child.
      manager->SetComponentData(unit, RallyPointComponent{FVector(d.x, FP::Zero, d.z)});
    }
    const FVector rallyPoint(position.x + d.x, FP::Zero, position.z + d.z);
    for (const Entity child : ChildrenOf(*manager, unit)) {
      if (!manager->Exists(child)) continue;
      ChildrenComponent children = ChildrenOfUnit(*manager, child);
      children.RallyPoint = rallyPoint;
      // UpdateTdTowerTroop acts on this flag, and GoToRallyPoint clears it in the stored
      // component.
      children.RallyPointChanged = true;
      children.RallyPointUnit = command.TargetEntity;
      StoreChildren(*manager, child, children);
    }
  }
}

// --- Formation

bool TowerAi::CalcChildrenFormation(const Environment& env, ContextData& context, Entity parent) {
  // Gives each child its place in a ring around the rally point and stores it; nobody walks yet,
  // as the offsets take effect when a destination or post is next worked out. True for no children
  // at all, false when the parent is missing or a lone troop shares its point with a hero.
  EntityManager* manager = ManagerOf(env, context);
  if (!Exists(manager, parent)) return false;
  const WorldView& view = context.View();
  const std::vector<Entity> children = ChildrenOf(*manager, parent);
  const auto n = static_cast<std::int32_t>(children.size());
  if (n == 0) return true;
  const Entity partner = manager->HasComponent<TdBehaviorComponent>(parent) ? manager->GetComponentData<TdBehaviorComponent>(parent).FormationPartner
                                                                            : Entity::Null();
  const bool hasHero = Exists(manager, partner);
  // A single troop stands on the rally point; with a hero there it keeps its slot.
  if (n == 1 && hasHero) return false;
  // Whole degrees, rounded down: seven troops stand 51 degrees apart, the last at 306, which
  // leaves a gap of 54 to the first.
  const std::int32_t step = 360 / n;
  for (std::int32_t i = 0; i < n; ++i) {
    const Entity child = children[static_cast<std::size_t>(i)];
    // A missing child still uses up its angle, so the others keep their places.
    if (!manager->Exists(child)) continue;
    const FP radius = RadiusOf(view, child);
    const FP spacing = FMath::Max(FP(2) * radius, MinTroopSpacing);
    const FP distance = hasHero ? spacing + RadiusOf(view, partner) : spacing;
    FVector base = FVector::zero();
    FP m = FP::Zero;
    switch (n) {
      case 1:
        // Base and length both stay zero, which puts the lone troop on the rally point itself.
        break;
      case 2:
        base = FVector::right();
        m = distance;
        break;
      case 3:
        base = FVector::forward();
        m = distance;
        break;
      case 4:
        // This base is not of unit length: with a distance of 1 the four troops stand on the
        // corners (1, 1), (1, -1), (-1, -1) and (-1, 1), about 1.41 from the centre.
        base = FVector(FP::One, FP::Zero, FP::One);
        m = distance;
        break;
      default: {
        base = FVector::right();
        const FP defenseRadius = view.BehaviorData.HasComponent(child) ? view.BehaviorData[child].DefenseRadius : FP::Zero;
        // From five troops on the ring grows with their number but stays inside the defence radius
        // by one troop diameter. Six troops at distance 2 would stand 3 out; with a defence radius
        // of 3.5 and a troop radius of 0.5 they stand at 2.5.
        m = FMath::Min(distance * FP(n) / FP(4), defenseRadius - FP(2) * radius);
        break;
      }
    }
    const FVector direction = RotateAboutUp(step * i, base);
    ChildrenComponent slot = ChildrenOfUnit(*manager, child);
    slot.LocalPositionOffset = direction * m;
    // The origin leaves out the hero's radius and the growth of larger rings. GoToRallyPoint
    // stretches from it and ResetTroopFormationByHero returns to it.
    slot.LocalPositionOffsetOrigin = direction * spacing;
    StoreChildren(*manager, child, slot);
  }
  return true;
}

// --- Troops and pets

void TowerAi::UpdateTdTowerTroop(const Environment& env, ContextData& context, Entity unit, TdBehaviorComponent& behavior) {
  if (UnitAiHelpers::RemoveIfDead(env, context, unit)) return;
  EntityManager* manager = ManagerOf(env, context);
  if (manager == nullptr) return;
  const WorldView& view = context.View();
  // A local copy; on a rally change GoToRallyPoint updates it and writes it back.
  ChildrenComponent children = ChildrenOfUnit(*manager, unit);
  if (children.IsOrphan(*manager)) {
    // The barracks or hero is gone: the troop goes with it.
    if (env.Actions != nullptr) env.Actions->EnqueueKillAction(unit, unit, unit);
    return;
  }
  if (behavior.ResetCoolDown > FP::Zero) behavior.ResetCoolDown -= context.ScaledDeltaTime;
  UnitAiHelpers::UpdateSearchCooldown(behavior, context.ScaledDeltaTime);

  // Tested before any state, so a new rally point interrupts fighting, walking and returning
  // alike.
  if (children.RallyPointChanged) {
    if (behavior.EngageStatus == EngageStatus::Engaged) {
      TargetSearch::DisEngage(context, behavior, unit, true);
    } else if (TargetSearch::TargetIsAlive(view, behavior.TargetEntity)) {
      // A target that was never engaged has no engagement to undo, so stopping the weapons and
      // clearing the target is enough.
      TargetSearch::CancelWeaponsAttack(context.DataView, view, unit, false, true);
      behavior.TargetEntity = Entity::Null();
    }
    GoToRallyPoint(env, context, behavior, unit, children);
    // Set after the walk has been ordered; the state then waits for the unit to reach the
    // TargetPosition chosen there.
    behavior.BehaviorState = BehaviorState::TryMoveToLocation;
    return;
  }
  // A target the weapons can no longer attack is let go here and the tick ends, so the states
  // below see either no target or an attackable one.
  if (!behavior.TargetEntity.IsNull() && !DependentWeaponMayAttack(context, unit, behavior.TargetEntity)) {
    TargetSearch::DisEngage(context, behavior, unit, false);
    return;
  }
  switch (behavior.BehaviorState) {
    case BehaviorState::RandomAttack:
      DefenseArea::DefendArea(env, context, unit, behavior, true);
      break;
    case BehaviorState::MoveToLocation:
      CheckMoveToLocation(env, context, unit, behavior, BehaviorState::RandomAttack);
      break;
    case BehaviorState::TryMoveToLocation:
      // Unlike MoveToLocation, this state just waits: a troop that stops short is not placed on
      // its destination.
      if (TargetSearch::UnitReachedTargetPosition(view, unit, behavior.TargetPosition, true)) behavior.BehaviorState = BehaviorState::RandomAttack;
      break;
    case BehaviorState::ResetPosition:
      DefenseArea::ReturnToDefenseCenter(context, behavior, unit, false);
      // The search runs only once the troop is home. If it finds nothing, the troop stays in this
      // state and is sent to its post again on the next tick.
      if (DefenseArea::WithinResetRadius(view, behavior, unit) &&
          UnitAiHelpers::SearchWithCooldown(context, behavior, unit, PositionOf(view, unit), true)) {
        behavior.BehaviorState = BehaviorState::RandomAttack;
      }
      break;
    default:
      break;
  }
}

void TowerAi::GoToRallyPoint(const Environment& env, ContextData& context, TdBehaviorComponent& behavior, Entity unit,
                             ChildrenComponent& children) {
  EntityManager* manager = ManagerOf(env, context);
  if (!Exists(manager, unit)) return;
  const WorldView& view = context.View();
  FVector goal = children.RallyPoint;
  const bool isPet = behavior.TdBehaviorType == pb::BehaviorComponent_BehaviorType_TD_HERO_PET;
  if (behavior.TdBehaviorType == pb::BehaviorComponent_BehaviorType_TD_TOWER_TROOP) {
    // Replaces the caller's copy with the stored component before the slot is worked out.
    children = ChildrenOfUnit(*manager, unit);
    const Entity barracks = children.Parent;
    const Entity hero = Exists(manager, barracks) && manager->HasComponent<TdBehaviorComponent>(barracks)
                            ? manager->GetComponentData<TdBehaviorComponent>(barracks).FormationPartner
                            : Entity::Null();
    const Entity rallyUnit = children.RallyPointUnit;
    if (Exists(manager, rallyUnit) && IsType(view, rallyUnit, pb::BehaviorComponent_BehaviorType_TD_HERO)) {
      // The troops make room for the hero in the middle of their ring. A troop standing on the
      // rally point itself (a single troop) has no direction to stretch along and stays.
      const FVector offset = children.LocalPositionOffset;
      if (!offset.IsZero()) {
        // Stretching starts from the origin length, so repeated rallies on the same hero do not
        // add up. An origin length of 1.5 and a hero radius of 0.5 give 2.0, or 1.8 when
        // ResetRadius is 1.8.
        const FP stretched = FMath::Min(children.LocalPositionOffsetOrigin.magnitude() + RadiusOf(view, rallyUnit), behavior.ResetRadius);
        children.LocalPositionOffset = offset.normalized() * stretched;
      }
      ChangeStoredBehavior(*manager, rallyUnit, [&](TdBehaviorComponent& b) { b.FormationPartner = barracks; });
      ChangeStoredBehavior(*manager, barracks, [&](TdBehaviorComponent& b) { b.FormationPartner = rallyUnit; });
      // The request is used up here; from now on the hero is found through the barracks'
      // FormationPartner, which leads to the branch below.
      children.RallyPointUnit = Entity::Null();
    } else if (Exists(manager, hero)) {
      const FP heroRadius = RadiusOf(view, hero);
      const FP reach = FP(2) * heroRadius;
      // The hero keeps its place while the rally point lies within its diameter: with a hero
      // radius of 0.5, a point 0.8 away (0.64 against 1) keeps the ring stretched and one 1.2 away
      // (1.44) ends it.
      if ((PositionOf(view, hero) - children.RallyPoint).sqrMagnitude() > reach * reach) {
        // A rally point moved away from the hero ends its lead.
        TdBehaviorComponent heroBehavior = manager->GetComponentData<TdBehaviorComponent>(hero);
        ResetTroopFormationByHero(env, hero, heroBehavior);
        // Read again because the reset has just rewritten this troop's offset in storage; the old
        // copy would put the stretched one back at the end of this method.
        children = ChildrenOfUnit(*manager, unit);
      }
    }
    goal = children.RallyPoint + children.LocalPositionOffset;
  } else if (isPet && env.SharedRandom != nullptr) {
    Common::FixedPointMath::FRandom& random = *env.SharedRandom;
    // Each axis is shifted by at least 0.5, and two further draws decide the signs, so the pet is
    // sent beside the rally point and not onto it. Without a generator the rally point itself is
    // the goal.
    FP x = random.Next(0.5f, 1.0f);
    FP z = random.Next(0.5f, 1.0f);
    if (random.Next(0, 1) != 1) x = -x;
    if (random.Next(0, 1) != 1) z = -z;
    goal = children.RallyPoint + FVector(x, FP::Zero, z);
  }
  // The walk ends where the path to the slot ends; without a path (no path data, or no way
  // there) the slot itself stays the destination rather than the troop's own spot.
  if (env.Pathfinding != nullptr) {
    std::vector<FVector> corners;
    if (env.Pathfinding->PathQuery(PositionOf(view, unit), goal, corners) && !corners.empty()) goal = corners.back();
  }
  // The arrival test of TryMoveToLocation reads this field, so it must hold the same point the
  // walk is sent to.
  behavior.TargetPosition = goal;
  const bool airborne = view.UnitStatsData.HasComponent(unit) && view.UnitStatsData[unit].UnitState[Components::UnitStateFlags::Air];
  TargetSearch::GoToPosition(context, behavior.PathingParams, unit, goal, isPet && !airborne);
  TargetSearch::DisEngageOrAttack(context, behavior, unit);
  // The centre is the bare rally point, not the slot: Post adds the slot later, and adding it here
  // too would count it twice.
  DefenseArea::SetDefenseAreaCenter(view, behavior, unit, children.RallyPoint);
  children.RallyPointChanged = false;
  StoreChildren(*manager, unit, children);
}

void TowerAi::SetChildrenRallyPoint(const Environment& env, Entity unit, FVector position) {
  EntityManager* manager = env.Manager;
  if (!Exists(manager, unit)) return;
  for (const Entity child : ChildrenOf(*manager, unit)) {
    if (!manager->Exists(child) || !manager->HasComponent<ChildrenComponent>(child)) continue;
    const FVector at = manager->GetComponentData<Components::PositionComponent>(child).Value;
    // Measured from where the child stands, not from its previous rally point. A child already
    // close enough keeps its old rally point and is not made to walk.
    if (GroundDistanceSq(at, position) <= RallyPointMoveThresholdSq) continue;
    ChildrenComponent children = manager->GetComponentData<ChildrenComponent>(child);
    children.RallyPoint = position;
    children.RallyPointChanged = true;
    manager->SetComponentData(child, children);
  }
}

void TowerAi::ResetTroopFormationByHero(const Environment& env, Entity hero, TdBehaviorComponent& heroBehavior) {
  EntityManager* manager = env.Manager;
  if (manager == nullptr) return;
  const Entity barracks = heroBehavior.FormationPartner;
  // Without a living barracks nothing is changed, including the hero's own link.
  if (!Exists(manager, barracks)) return;
  for (const Entity child : ChildrenOf(*manager, barracks)) {
    if (!manager->Exists(child) || !manager->HasComponent<ChildrenComponent>(child)) continue;
    ChildrenComponent children = manager->GetComponentData<ChildrenComponent>(child);
    children.LocalPositionOffset = children.LocalPositionOffsetOrigin;
    manager->SetComponentData(child, children);
  }
  ChangeStoredBehavior(*manager, barracks, [](TdBehaviorComponent& b) { b.FormationPartner = Entity::Null(); });
  // The link is cleared in the caller's copy and, on the next line, in the stored record.
  // GoToRallyPoint passes a temporary copy that it never stores, so there the stored change is the
  // one that counts.
  heroBehavior.FormationPartner = Entity::Null();
  ChangeStoredBehavior(*manager, hero, [](TdBehaviorComponent& b) { b.FormationPartner = Entity::Null(); });
}

// --- Moves shared with controllable units

void TowerAi::CheckMoveToLocation(const Environment& env, ContextData& context, Entity unit, TdBehaviorComponent& behavior,
                                  BehaviorState next) {
  const WorldView& view = context.View();
  if (TargetSearch::UnitReachedTargetPosition(view, unit, behavior.TargetPosition, true)) {
    behavior.BehaviorState = next;
    return;
  }
  // While a move is still under way there is nothing to do. A unit without movement data also
  // keeps waiting, as it is never seen to go idle.
  if (!view.MovementData.HasComponent(unit) || view.MovementData[unit].MoveType != Movement::MoveType::Idle) return;
  const FVector from = PositionOf(view, unit);
  if (context.OutputDebugLog) {
    Platform::Log::Error("Behavior state is <MoveToLocation> but movement state is Idle. Force set <" +
                         Data::BehaviorTypeName(behavior.TdBehaviorType) + "> from <" + from.ToString() + ">.");
  }
  // The move ended away from its point (blocked, or refused on the way): the unit is put there.
  EntityManager* manager = ManagerOf(env, context);
  // The unit is placed on the ground, with y 0, whatever height the target position had.
  const FVector to(behavior.TargetPosition.x, FP::Zero, behavior.TargetPosition.z);
  if (manager != nullptr && manager->HasComponent<Components::PositionComponent>(unit)) {
    manager->SetComponentData(unit, Components::PositionComponent(to));
  }
  behavior.BehaviorState = next;
}

void TowerAi::FollowWaypoint(const Environment&, ContextData& context, Entity unit, TdBehaviorComponent& behavior) {
  const WorldView& view = context.View();
  // A unit in this state without lane data stays in it, with nothing done.
  if (!view.WaypointsData.HasComponent(unit)) return;
  // A lane just given: walk to its starting point first.
  if (UnitCommands::StartLaneWalk(context, unit, behavior.PathingParams)) return;
  if (TargetSearch::TargetIsAlive(view, behavior.TargetEntity)) {
    // Letting go of the target takes this whole tick; the walk resumes on the next one.
    TargetSearch::DisEngage(context, behavior, unit, true);
    return;
  }
  if (UnitAiHelpers::IsWaypointFinished(view, unit)) {
    behavior.BehaviorState = BehaviorState::RandomAttack;
    // The end of the lane becomes the new centre to defend. It is set on this unit alone; the
    // children keep theirs, unlike with SetDefenseAreaCenter.
    behavior.DefenseAreaCenter = PositionOf(view, unit);
    return;
  }
  UnitAiHelpers::ResumeWaypointMovement(view, unit);
}

}  // namespace VORN::Engine::Simulation::UnitAi
