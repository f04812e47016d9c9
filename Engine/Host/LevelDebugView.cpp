/*
 * Turns the state of the running game into wire shapes for the debug drawer, one frame's worth per
 * call of Draw. Draw goes through lanes, obstacles and living units in that order, and takes a
 * unit's position from its interpolated twin when there is one. The optional actor dispatch feeds
 * RunsAttackOrCast, which walks the unit's actor trees to decide on the second ring.
 * AreaSearchDrawing is a separate way in: it turns fixed-point values into floats and passes the
 * caller's duration on instead of drawing for one frame.
 */
#include "Engine/Host/LevelDebugView.h"

#include <vector>

#include "Engine/Data/Catalogs/WaypointsData.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Presentation/Actors/ActorDispatch.h"
#include "Engine/Presentation/Actors/ActorNode.h"
#include "Engine/Presentation/Actors/ActorScope.h"
#include "Engine/Presentation/Debug/DebugDrawer.h"
#include "Engine/Presentation/Interpolation/InterpolationSystem.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Movement/PathfindingSystem.h"
#include "Engine/Simulation/World/DebugToggle.h"

namespace VORN::Engine::QVBridge {

namespace Sim = Simulation;
using Presentation::DebugDrawer;

namespace {
Platform::Vector3 ToVector3(const Common::FixedPointMath::FVector& v) { return {v.x.AsFloat(), v.y.AsFloat(), v.z.AsFloat()}; }

// A node or one below it plays its own clip under a weapon's or an ability's key.
bool PlaysActionClip(const Presentation::ActorNode& node) {
  using Presentation::AnimationClipKeyDataType;
  // The type alone proves nothing: a ClipId of -1 rules the node out whatever type its key
  // carries.
  const auto type = node.RunningClipKey.Data.Type;
  if (node.RunningClipKey.ClipId != -1 && (type == AnimationClipKeyDataType::Weapon || type == AnimationClipKeyDataType::Ability))
    return true;
  // Depth first, stopping at the first match; empty child slots are skipped.
  for (const auto& child : node.Children)
    if (child && PlaysActionClip(*child)) return true;
  return false;
}
}  // namespace

void AreaSearchDrawing::DrawCircle(const FVector& center, FP radius, std::int32_t segments, FP seconds) {
  DebugDrawer::DrawCircleWireFrame(ToVector3(center), {0.0f, 0.0f, 1.0f}, radius.AsFloat(), false, true, segments, seconds.AsFloat());
}

void AreaSearchDrawing::DrawSector(const FVector& center, FP innerRadius, FP outerRadius, FP angleDegrees, const FVector& orientation,
                                   std::int32_t segments, FP seconds) {
  // The drawer takes the orientation before the angle, the reverse of this method's parameters.
  // The angle is passed on in degrees, unconverted.
  DebugDrawer::DrawCircleSectorWireFrame(ToVector3(center), innerRadius.AsFloat(), outerRadius.AsFloat(), ToVector3(orientation),
                                         angleDegrees.AsFloat(), segments, seconds.AsFloat());
}

void AreaSearchDrawing::DrawRectangle(const FVector& center, const FVector& orientation, FP width, FP length, FP seconds) {
  // Width goes before length; both are floats, so the compiler would not notice them swapped.
  DebugDrawer::DrawRectangleWireFrame(ToVector3(center), ToVector3(orientation), width.AsFloat(), length.AsFloat(), seconds.AsFloat());
}

Platform::Host::Color LevelDebugView::PlayerColor(std::int32_t playerId) noexcept {
  // Negative ids also reach the default, so every id has a colour.
  switch (playerId) {
    case 0: return {1.0f, 0.15f, 0.1f, 1.0f};  // the enemy side
    case 1: return {0.2f, 0.45f, 1.0f, 1.0f};
    case 2: return {1.0f, 0.55f, 0.1f, 1.0f};
    case 3: return {0.1f, 0.9f, 0.2f, 1.0f};
    case 4: return {1.0f, 0.9f, 0.1f, 1.0f};
    case 5: return {0.9f, 0.2f, 0.9f, 1.0f};
    case 6: return {0.1f, 0.9f, 0.9f, 1.0f};
    default: return {0.6f, 0.6f, 0.6f, 1.0f};
  }
}

bool LevelDebugView::RunsAttackOrCast(const Presentation::ActorDispatch& actors, Platform::Ecs::Entity unit) {
  // The scopes are keyed by simulation entity. A unit without a scope, or with an empty one,
  // counts as not acting.
  const auto scope = actors.m_actorScopes.find(Presentation::ActorScopeKey::FromSimulationEntity(unit));
  if (scope == actors.m_actorScopes.end() || !scope->second) return false;
  if (scope->second->Root && PlaysActionClip(*scope->second->Root)) return true;
  // Orphans are searched as trees of their own, even when the scope has no root.
  for (const auto& orphan : scope->second->Orphans)
    if (orphan && PlaysActionClip(*orphan)) return true;
  return false;
}

void LevelDebugView::Draw(const Sim::HeadlessGame& game, const Presentation::ActorDispatch* actors) {
  if (!Sim::DebugToggle::DrawDebugView || !DebugDrawer::IsAlive()) return;
  if (const Data::WaypointsData* lanes = game.Level().WaypointsData.get()) {
    // Lane ids start at 1: a Count of 4 visits 1, 2 and 3. Ids without a lane are skipped.
    for (std::int32_t id = 1; id < lanes->Count(); ++id)
      if (const Data::Waypoints* lane = lanes->GetWaypoints(id)) DebugDrawer::DrawWaypoint(*lane, 0.5f, 0.0f);
  }
  if (const auto* pathfinding = game.World().GetExistingSimulationSystem<Sim::PathfindingSystem>()) {
    static std::vector<Platform::Vector3> points;  // reused frame after frame
    for (const auto& obstacle : pathfinding->RvoSimulator().Obstacles()) {
      // Clearing keeps the vector's capacity, so later outlines seldom allocate. The buffer is
      // shared by all calls, so Draw must not run on two threads at once.
      points.clear();
      // The avoidance simulation is flat: its y becomes the world's z, at height 0.
      for (const auto& p : obstacle.Points) points.push_back({p.x, 0.0f, p.y});
      DebugDrawer::DrawPolylineOneFrame(points, obstacle.Closed, ObstacleColor);
    }
  }
  const auto& manager = game.World().SimulationWorld().EntityManager();
  // A unit with a twin is drawn where the interpolation shows it; one without (no twin yet, or a
  // game that does not interpolate) at its simulated position.
  const auto* interpolation =
      dynamic_cast<const Presentation::InterpolationSystem*>(game.World().GetExistingPresentationSystem<Sim::InterpolationSystem>());
  const auto& presentation = game.World().PresentationWorld().EntityManager();
  for (const auto unit : game.Actions().GetUnitComponentGroup().ToEntityArray()) {
    const auto stats = manager.GetComponentData<Sim::Components::UnitStatsComponent>(unit);
    if (!stats.Alive()) continue;
    auto position = manager.GetComponentData<Sim::Components::PositionComponent>(unit).Value;
    if (interpolation != nullptr) {
      const auto& twins = interpolation->SimulationEntityToInterpolated();
      // The map leads from a simulation entity to one of the presentation world, so the twin must
      // be read through `presentation`, not `manager`.
      if (auto twin = twins.find(unit); twin != twins.end())
        position = presentation.GetComponentData<Presentation::InterpolatedPosition>(twin->second).Value;
    }
    // A radius of 0.05 or less would be hard to see and is drawn as 0.5: 0.04 becomes 0.5, while
    // 0.06 stays.
    const float radius = stats.Radius().AsFloat() > 0.05f ? stats.Radius().AsFloat() : 0.5f;
    const Platform::Vector3 centre{position.x.AsFloat(), position.y.AsFloat(), position.z.AsFloat()};
    DebugDrawer::DrawCircleWireFrameOneFrame(centre, {0, 0, 1}, radius,
                                             PlayerColor(manager.GetComponentData<Sim::Components::UnitComponent>(unit).PlayerId),
                                             false, CircleSegments);
    // The gap is added to the drawn radius, so a unit shown at 0.5 gets its ring at 0.8.
    if (actors != nullptr && RunsAttackOrCast(*actors, unit))
      DebugDrawer::DrawCircleWireFrameOneFrame(centre, {0, 0, 1}, radius + ActionRingGap, ActionRingColor, false, CircleSegments);
  }
}

}  // namespace VORN::Engine::QVBridge
