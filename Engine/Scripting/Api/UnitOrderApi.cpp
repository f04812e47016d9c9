// The unit order functions: move, attack, directional moves, turning, lanes, following and
// selection, the navigation queries, props and navmesh cuts. Orders go through the action
// queue and take effect later in the same drain; turning, following, the queries, props and
// cuts act at once.
#include <string>
#include <vector>

#include "Engine/Scripting/Api/UnitApiSupport.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Grid/AreaSearch.h"
#include "Engine/Simulation/Units/UnitPresentationComponents.h"
#include "Engine/Simulation/Units/DirectStateActions.h"

namespace VORN::Engine::Scripting {

namespace {
using namespace UnitApi;
namespace C = Simulation::Components;
using FVector2 = Common::FixedPointMath::FVector2;

// A unit that does not resolve is dropped silently here, in MoveAttack and in DirectionalMove,
// whereas Attack reports it. The entity is looked up now, at call time, and the queued action
// carries that entity rather than the script's unit handle.
void Move(Unit target, float x, float z) {
  Entity e;
  if (Resolve(target, e)) Actions().EnqueueMoveToLocationAction(e, Ground(x, z));
}

// Same path as Move, with Ground turning the script's x and z into the queue's vector; only the
// queued action differs.
void MoveAttack(Unit target, float x, float z) {
  Entity e;
  if (Resolve(target, e)) Actions().EnqueueMoveAttackToLocationAction(e, Ground(x, z));
}

// The attacker is checked first, then the target; nothing is queued after a report.
void Attack(Unit unit, Unit target) {
  // Both handles must resolve before anything is queued. If both are missing, only the attacker is
  // reported, because the first return ends the call.
  Entity attacker, attacked;
  if (!Resolve(unit, attacker)) return ApiSupport::ReportError("Attack called on non-exist unit <" + unit.ToString() + ">");
  if (!Resolve(target, attacked))
    return ApiSupport::ReportError("Attack called to attack non-exist unit <" + target.ToString() + ">");
  Actions().EnqueueAttackUnitAction(attacker, attacked);
}

// Goes out as a unit command rather than a location action: the type is MoveToLocation, but
// Direction is filled in instead of a ground point. right becomes the vector's x and up its y, so
// (1, 0) is a pure move to the right. The values are passed on without normalising.
void DirectionalMove(Unit target, float right, float up) {
  Entity e;
  if (!Resolve(target, e)) return;
  Simulation::UnitCommandBufferElement command;
  command.Type = Simulation::UnitCommandType::MoveToLocation;
  command.Direction = FVector2(ToFP(right), ToFP(up));
  Actions().EnqueueUnitCommand(e, command);
}

// The turning target becomes the facing (which resets the duration), then the duration is set;
// a duration of 0 or less turns the unit at once.
void TurnUnitTowardsWithDuration(Unit unit, float dx, float dz, float duration) {
  Entity e;
  if (!Resolve(unit, e)) return;
  auto& manager = Entities();
  const FQuaternion rotation = Facing(dx, dz);
  // Units without a turning component skip this block, so for them a positive duration changes
  // nothing. The component is read, edited as a local value and written back; without the final
  // SetComponentData the new target would be lost.
  if (manager.HasComponent<Simulation::TurningComponent>(e)) {
    auto turning = manager.GetComponentData<Simulation::TurningComponent>(e);
    turning.SetTargetRotation(rotation);
    // Must stay after SetTargetRotation, which would otherwise overwrite the duration given here.
    turning.TurningDuration = ToFP(duration);
    manager.SetComponentData(e, turning);
  }
  // With a duration of 0.5 only the turning component is changed. With 0 the rotation itself is
  // written as well, and since the turning target above got the same value, the two agree. This
  // write does not depend on the unit having a turning component.
  if (duration <= 0) manager.SetComponentData(e, C::RotationComponent(rotation));
}

// Null when the level has no waypoint data, so callers test the pointer before they use it.
const Data::WaypointsData* Lanes() { return Level().WaypointsData.get(); }

// Gives null both for a level without lanes and for an unknown name, so callers need a single
// check. The null test has to come first in the condition, as it short-circuits the TryGet call.
// The pointer refers to the catalog's own entry and is not the caller's to free.
const Data::Waypoints* FindLane(const std::string& name) {
  const Data::WaypointsData* lanes = Lanes();
  Data::Waypoints* lane = nullptr;
  return lanes != nullptr && lanes->TryGet(name, lane) ? lane : nullptr;
}

// The unit, then the lane; natural dispersal is measured at once from where the unit stands
// (clamped to 0..1), a given dispersal is taken as it is.
void ApplyWaypointWithOptions(Unit unit, WaypointOptions option) {
  Entity e;
  if (!Resolve(unit, e)) return ApiSupport::ReportError("ApplyWaypoint error: calling on non-existing unit " + unit.ToString());
  const Data::Waypoints* lane = FindLane(option.waypoint_name);
  // Past this check the lane data is known to exist, because FindLane returns a lane only when
  // Lanes() is not null. That is what lets the dispersal code below dereference Lanes() directly.
  if (lane == nullptr)
    return ApiSupport::ReportError("ApplyWaypoint error: calling on non-existing waypoint " + option.waypoint_name);
  // Only the chosen branch runs, so the unit's position is read only for natural dispersal. The
  // value is fixed here and travels with the action: if the unit moves before the action is
  // carried out, the dispersal still reflects where it stood at this call.
  const FP dispersal =
      option.use_natural_dispersal
          ? Simulation::AreaSearch::CalcDispersalFromPosition(*Lanes(), lane->Id, option.node_index,
                                                              Entities().GetComponentData<C::PositionComponent>(e).Value, true)
          : ToFP(option.dispersal);
  Actions().EnqueueSetUnitWaypointsAction(e, lane->Id, dispersal, option.node_index);
}

// The short form fills in the options for the full one: the given dispersal is used as it is,
// natural dispersal is off and the node index is 0. Errors therefore carry the same "ApplyWaypoint
// error" text for both forms.
void ApplyWaypoint(Unit unit, std::string waypointName, float waypointDispersal) {
  ApplyWaypointWithOptions(unit, WaypointOptions{std::move(waypointName), waypointDispersal, false, 0});
}

// Every lane in catalog id order, rally-disabled ones only when asked for.
std::vector<std::string> GetWaypointPaths(bool includeRallyDisabledLanes) {
  std::vector<std::string> names;
  const Data::WaypointsData* lanes = Lanes();
  if (lanes == nullptr) return names;
  for (std::int32_t id = 1; id < lanes->Count(); ++id) {
    // Ids may have gaps. Get is reached only for ids that exist, so the lane can be dereferenced
    // below without a null test.
    if (!lanes->Exists(id)) continue;
    const Data::Waypoints* lane = lanes->Get(id);
    if (lane->DisableRally && !includeRallyDisabledLanes) continue;
    names.push_back(lane->Name);
  }
  return names;
}

// Blends linearly between the first points of the lane's two edges. With left (0, 0), right (10,
// 4) and dispersal 0.25 the result is (2.5, 1). Dispersal is not clamped, so 0 gives the left
// edge, 1 the right edge, and 1.5 lands beyond the right edge at (15, 6). An unknown lane throws
// instead of being reported.
Float2 GetWaypointPathStartPosition(std::string name, float dispersal) {
  const Data::Waypoints* lane = FindLane(name);
  if (lane == nullptr) throw std::runtime_error("GetWaypointPathStartPosition: waypoint with name \"" + name + "\" cannot be found.");
  // The edge pointers are tested before their contents, and both edges must have a point, because
  // front() on an empty vector is undefined behaviour.
  if (!lane->RouteLeftEdge || !lane->RouteRightEdge || lane->RouteLeftEdge->empty() || lane->RouteRightEdge->empty())
    throw std::runtime_error("GetWaypointPathStartPosition: waypoint with name \"" + name + "\" have no point.");
  const FVector2 left = lane->RouteLeftEdge->front();
  const FVector2 right = lane->RouteRightEdge->front();
  // The blend is done in fixed point and turned into floats only for the returned value.
  const FP t = ToFP(dispersal);
  return {(left.x + (right.x - left.x) * t).AsFloat(), (left.y + (right.y - left.y) * t).AsFloat()};
}

// A level without lanes gives a default Float2 and no report. Only the ground coordinates of the
// found point are returned; its height is dropped.
Float2 FindClosestPointOnRoad(float x, float z, bool ignoreRallyDisabledLanes) {
  const Data::WaypointsData* lanes = Lanes();
  if (lanes == nullptr) return {};
  const FVector point = lanes->FindClosestPointOnRoad(Ground(x, z), ignoreRallyDisabledLanes);
  return {point.x.AsFloat(), point.z.AsFloat()};
}

// Following writes the unit's tower-defence behaviour record; units without one are left alone.
void FollowUnit(Unit unit, Unit targetUnit, float offsetX, float offsetY, float distanceMax) {
  Entity e, target;
  if (!Resolve(unit, e)) return ApiSupport::ReportError("FollowUnit error: unit <" + unit.ToString() + "> does not exist.");
  if (!Resolve(targetUnit, target))
    return ApiSupport::ReportError("FollowUnit error: targetUnit <" + targetUnit.ToString() + "> does not exist.");
  auto& manager = Entities();
  // Reached only when both units exist, so a missing unit is reported even if the follower could
  // not have followed.
  if (!manager.HasComponent<Simulation::TdBehaviorComponent>(e)) return;
  auto behavior = manager.GetComponentData<Simulation::TdBehaviorComponent>(e);
  behavior.BehaviorState = Simulation::BehaviorState::Follow;
  behavior.FollowUnitParams.Target = target;
  // The offset lies in the ground plane: the script's offsetY goes into the vector's z, and the
  // height part stays zero.
  behavior.FollowUnitParams.OffSet = FVector(ToFP(offsetX), FP::Zero, ToFP(offsetY));
  // Stored squared, so it has to be compared with a squared distance: a distanceMax of 5 is stored
  // as 25. The multiplication happens in float, before the conversion to fixed point.
  behavior.FollowUnitParams.MaxFollowDistanceSqr = ToFP(distanceMax * distanceMax);
  manager.SetComponentData(e, behavior);
}

// Clears only the target. The behaviour state, the offset and the maximum distance keep the values
// FollowUnit wrote.
void ClearFollowUnit(Unit unit) {
  Entity e;
  if (!Resolve(unit, e)) return ApiSupport::ReportError("ClearFollowUnit error: unit <" + unit.ToString() + "> does not exist.");
  auto& manager = Entities();
  if (!manager.HasComponent<Simulation::TdBehaviorComponent>(e)) return;
  auto behavior = manager.GetComponentData<Simulation::TdBehaviorComponent>(e);
  behavior.FollowUnitParams.Target = Entity::Null();
  manager.SetComponentData(e, behavior);
}

// The plain form queues the change, while the Sync form below applies it during the call. A script
// that reads the state straight afterwards needs the Sync form.
void EnableUnitSelection(Unit unit) {
  Entity e;
  if (Resolve(unit, e)) Actions().EnqueueSetSelectableEvent(e, true);
}
void EnableUnitSelectionSync(Unit unit) {
  Entity e;
  if (Resolve(unit, e)) Need(Sim().Direct, "direct state actions").OnSetSelectable(e, true);
}
void DisableUnitSelection(Unit unit) {
  Entity e;
  if (Resolve(unit, e)) Actions().EnqueueSetSelectableEvent(e, false);
}
void DisableUnitSelectionSync(Unit unit) {
  Entity e;
  if (Resolve(unit, e)) Need(Sim().Direct, "direct state actions").OnSetSelectable(e, false);
}
void SelectUnit(Unit unit) {
  Entity e;
  if (Resolve(unit, e)) Actions().EnqueueSelectUnitAction(e);
}
// At once: a troop selects (or deselects) every troop of its parent.
void SelectUnitSync(Unit unit) {
  Entity e;
  if (Resolve(unit, e)) Need(Sim().Direct, "direct state actions").ApplySelect(e);
}
void DeselectUnitSync(Unit unit) {
  Entity e;
  if (Resolve(unit, e)) Need(Sim().Direct, "direct state actions").ApplyDeselect(e);
}
// A missing unit or one without a selectable component counts as not selected. The component test
// must stay in front, since it keeps the read from running on a unit that lacks it. After the
// queued SelectUnit the answer changes only once that action has been carried out.
bool IsUnitSelected(Unit unit) {
  Entity e;
  if (!Resolve(unit, e)) return false;
  auto& manager = Entities();
  return manager.HasComponent<Simulation::SelectableComponent>(e) &&
         manager.GetComponentData<Simulation::SelectableComponent>(e).State == Simulation::SelectableState::Selected;
}
void DeselectUnit(Unit unit) {
  Entity e;
  if (Resolve(unit, e)) Actions().EnqueueDeselectUnitAction(e);
}

// The local player's input leaves targeting and deselects every selected unit at its next update.
void ExitTargetingModeAndDeselectUnits() {
  // Without a local player the call does nothing.
  if (ScriptLocalPlayer* player = Sim().LocalPlayer) player->EnqueueExitTargetingMode();
}

// Shared access point for the navmesh and prop functions below, so each of them makes the same
// Need check on the combat systems.
ScriptCombat& Combat() { return Need(Sim().Combat, "combat systems"); }

// On the mesh: the nearest navigable point lies within FP.Epsilon (squared ground distance).
bool IsPointOnNavMesh(float x, float z) {
  const FVector query = Ground(x, z);
  const std::optional<FVector> nearest = Combat().NearestNavigablePoint(query);
  // No navigable point found counts as off the mesh.
  if (!nearest) return false;
  // Height is ignored: only x and z are compared, so a mesh point directly above or below the
  // query still counts. Comparing squares avoids a square root, and the test is strict, so a
  // squared distance equal to Epsilon is already off the mesh.
  const FP dx = nearest->x - query.x;
  const FP dz = nearest->z - query.z;
  return dx * dx + dz * dz < FP::Epsilon;
}

Float2 GetClosestPointOnNavMesh(float x, float z) {
  const std::optional<FVector> nearest = Combat().NearestNavigablePoint(Ground(x, z));
  // When no point is found the script gets a default Float2, without any report.
  return nearest ? Float2{nearest->x.AsFloat(), nearest->z.AsFloat()} : Float2{};
}

void AddNavmeshCut(std::string propTag) { Combat().AddNavmeshCut(propTag); }
void EnableNavmeshCut(std::string propTag, bool enable) { Combat().EnableNavmeshCut(propTag, enable); }
void SetPropVisibility(std::string propTag, bool visibility) { Combat().SetPropVisibility(propTag, visibility); }

}  // namespace

// Binds each script name to its function. The parameter names are listed in the order of the C++
// parameters, so a change to a signature has to be made in both places.
void RegisterUnitOrderFunctions(ScriptingApiRegistry& r) {
  r.Add("Move", {"target", "x", "z"}, &Move, "Orders the unit to the ground point later in this drain.");
  r.Add("MoveAttack", {"target", "x", "z"}, &MoveAttack);
  r.Add("Attack", {"unit", "target"}, &Attack);
  r.Add("DirectionalMove", {"target", "right", "up"}, &DirectionalMove);
  r.Add("TurnUnitTowardsWithDuration", {"unit", "dx", "dz", "duration"}, &TurnUnitTowardsWithDuration);
  // A second name for the same function; duration behaves identically under both.
  r.Add("TurnUnitTowards", {"unit", "dx", "dz", "duration"}, &TurnUnitTowardsWithDuration);
  r.Add("ApplyWaypoint", {"unit", "waypointName", "waypointDispersal"}, &ApplyWaypoint);
  // Same script name as the line above with a different parameter list, so both forms have to stay
  // registered under it.
  r.Add("ApplyWaypoint", {"unit", "option"}, &ApplyWaypointWithOptions);
  r.Add("GetWaypointPaths", {"includeRallyDisabledLanes"}, &GetWaypointPaths);
  r.Add("GetWaypointPathStartPosition", {"name", "dispersal"}, &GetWaypointPathStartPosition);
  r.Add("FindClosestPointOnRoad", {"x", "z", "ignoreRallyDisabledLanes"}, &FindClosestPointOnRoad);
  r.Add("FollowUnit", {"unit", "targetUnit", "offsetX", "offsetY", "distanceMax"}, &FollowUnit);
  r.Add("ClearFollowUnit", {"unit"}, &ClearFollowUnit);
  r.Add("EnableUnitSelection", {"unit"}, &EnableUnitSelection);
  r.Add("EnableUnitSelectionSync", {"unit"}, &EnableUnitSelectionSync);
  r.Add("DisableUnitSelection", {"unit"}, &DisableUnitSelection);
  r.Add("DisableUnitSelectionSync", {"unit"}, &DisableUnitSelectionSync);
  r.Add("SelectUnit", {"unit"}, &SelectUnit);
  r.Add("DeselectUnit", {"unit"}, &DeselectUnit);
  r.Add("SelectUnitSync", {"unit"}, &SelectUnitSync);
  r.Add("DeselectUnitSync", {"unit"}, &DeselectUnitSync);
  r.Add("IsUnitSelected", {"unit"}, &IsUnitSelected);
  r.Add("ExitTargetingModeAndDeselectUnits", {}, &ExitTargetingModeAndDeselectUnits);
  r.Add("IsPointOnNavMesh", {"x", "z"}, &IsPointOnNavMesh);
  r.Add("GetClosestPointOnNavMesh", {"x", "z"}, &GetClosestPointOnNavMesh);
  r.Add("AddNavmeshCut", {"prop_tag"}, &AddNavmeshCut);
  r.Add("EnableNavmeshCut", {"prop_tag", "enable"}, &EnableNavmeshCut);
  r.Add("SetPropVisibility", {"prop_tag", "visibility"}, &SetPropVisibility);
}

}  // namespace VORN::Engine::Scripting
