/*
 * Answers questions about the live world by reading component lookups, dynamic buffers and service
 * callbacks. Queries that return an optional leave it empty when the component or buffer is
 * absent, so a caller can tell missing data from a zero. Buffer searches walk the elements in
 * order. Spatial questions are forwarded to callbacks in m_services, and an unset callback gives
 * false or adds no units.
 */
#include "Engine/Simulation/Evaluation/BlobWorldView.h"

namespace VORN::Engine::Data {

std::optional<BlobWorldView::FP> BlobWorldView::UnitCost(Entity e) const {
  // The world view carries no value lookup; the entity manager answers for the sort key.
  const auto* manager = m_view.EntityManager;
  // Without an entity manager the cost is unknown, the same answer as for a unit lacking the
  // component.
  if (manager == nullptr || !manager->HasComponent<Simulation::Components::UnitValueComponent>(e)) return std::nullopt;
  return manager->GetComponentData<Simulation::Components::UnitValueComponent>(e).UnitGoldCost;
}

std::optional<BlobWorldView::FP> BlobWorldView::RemainingDistance(Entity e) const {
  const auto* waypoints = Find(m_view.WaypointsData, e);
  return waypoints ? std::optional<FP>(waypoints->RemainingDistance()) : std::nullopt;
}

std::optional<BlobJobWorld::BehaviorState> BlobWorldView::Behavior(Entity e) const {
  const auto* behavior = Find(m_view.BehaviorData, e);
  if (behavior == nullptr) return std::nullopt;
  return BehaviorState{static_cast<std::int32_t>(behavior->TdBehaviorType), static_cast<std::int32_t>(behavior->EngageStatus)};
}

std::optional<bool> BlobWorldView::IsMoving(Entity e) const {
  const auto* movement = Find(m_view.MovementData, e);
  if (movement == nullptr) return std::nullopt;
  return Simulation::Movement::MoveSystemMoveTypeExtensions::IsMoving(movement->MoveType);
}

std::optional<BlobJobWorld::AbilityState> BlobWorldView::Ability(Entity e, std::int32_t abilityId) const {
  if (!m_view.AbilityBufferData.HasBuffer(e)) return std::nullopt;
  // The first element with the id wins; an id not in the buffer gives the same empty result as an
  // entity with no buffer.
  for (const auto& element : m_view.AbilityBufferData[e]) {
    if (element.Id == abilityId) return AbilityState{element.Cooldown, element.PeriodModified()};
  }
  return std::nullopt;
}

std::optional<BlobJobWorld::PassiveBehaviorState> BlobWorldView::PassiveBehavior(Entity e, std::int32_t behaviorId) const {
  if (!m_view.PassiveBehaviorBufferData.HasBuffer(e)) return std::nullopt;
  for (const auto& element : m_view.PassiveBehaviorBufferData[e]) {
    if (element.BehaviorId == behaviorId) return PassiveBehaviorState{element.StackCount, element.Progress, element.Duration};
  }
  return std::nullopt;
}

std::optional<std::int32_t> BlobWorldView::TagCount(Entity e, std::int32_t tagId, std::int32_t effectTreeId) const {
  if (!m_view.UnitTagBufferData.HasBuffer(e)) return std::nullopt;
  // Summed unsigned so that large counts wrap instead of overflowing a signed integer.
  std::uint32_t count = 0;
  for (const auto& element : m_view.UnitTagBufferData[e]) {
    // Both ids must match, and several matching elements add up: counts 2 and 3 give 5.
    if (element.TagNameId == tagId && element.EffectTreeId == effectTreeId) count += static_cast<std::uint32_t>(element.Count);
  }
  // A buffer with no matching tag gives 0, unlike an entity with no buffer, which gives an empty
  // optional.
  return static_cast<std::int32_t>(count);
}

bool BlobWorldView::Children(Entity e, std::vector<Entity>& out) const {
  if (!m_view.ChildrenBufferData.HasBuffer(e)) return false;
  // Appends without clearing, so entries already in out stay; an empty buffer still returns true.
  for (const auto& element : m_view.ChildrenBufferData[e]) out.push_back(element.ChildUnit);
  return true;
}

void BlobWorldView::GetUnitsInCircle(FVector center, FP radius, std::int32_t distanceCheckMode, std::vector<Entity>& out) const {
  if (m_services.GetUnitsInCircle) m_services.GetUnitsInCircle(center, radius, distanceCheckMode, out);
}

bool BlobWorldView::IsInWaypoint(FP x, FP z, bool ignoreRallyDisabledLanes) const {
  return m_services.IsInWaypoint && m_services.IsInWaypoint(x, z, ignoreRallyDisabledLanes);
}

bool BlobWorldView::PointOnNavmesh(FVector position) const {
  return m_services.PointOnNavmesh && m_services.PointOnNavmesh(position);
}

bool BlobWorldView::PointOnCliff(FVector position) const { return m_services.PointOnCliff && m_services.PointOnCliff(position); }

}  // namespace VORN::Engine::Data
