/*
 * Unit searches walk the action system's unit query afresh on every call and keep no index or
 * cache, so each costs a pass over the units and sees the entities as they stand at that moment.
 * Name searches share IsType, which compares catalog names. Region calls that take an entity pass
 * through IsRegion before they reach the region system, and fall back to an empty answer or to no
 * action when it refuses. CreateTriggerTimer is the one call that makes an entity itself, so it
 * also has to mark the shared world view stale.
 */
#include "Engine/Simulation/Units/ScriptQueries.h"

#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Movement/MovementComponents.h"
#include "Engine/Simulation/Evaluation/WorldView.h"
#include "Engine/Simulation/Regions/RegionSystem.h"
#include "Engine/Simulation/Timers/TimerSystem.h"
#include "Engine/Simulation/Units/UnitPresentationComponents.h"

namespace VORN::Engine::Simulation {

namespace {

namespace pb = ::vorn::engine::proto;
using namespace Components;

}  // namespace

// Reads the unit component without an existence check, so pass only entities taken straight from
// the unit query, as the searches below do. A type id that the catalog lacks matches no name, not
// even an empty one.
bool ScriptQueries::IsType(Entity e, std::string_view name) const {
  const std::int32_t typeId = m_actions.EntityManager().GetComponentData<UnitComponent>(e).TypeId();
  const Data::UnitInfo* record = m_units.Find(typeId);
  return record && record->Name == name;
}

bool ScriptQueries::IsUnitSelected(Entity e) const {
  const EntityManager& manager = m_actions.EntityManager();
  // Existence is tested first because the component read needs a live entity; a script may hold a
  // handle longer than its unit lives.
  return manager.Exists(e) && manager.GetComponentData<SelectableComponent>(e).State == SelectableState::Selected;
}

bool ScriptQueries::IsUnitMoving(Entity e) const {
  const EntityManager& manager = m_actions.EntityManager();
  return manager.Exists(e) &&
         manager.GetComponentData<Movement::MovementComponent>(e).AnimationState == Movement::MoveAnimationState::Walk;
}

bool ScriptQueries::FindUnitByName(std::string_view name, Entity& e) const {
  for (const Entity unit : m_actions.GetUnitComponentGroup().ToEntityArray()) {
    if (IsType(unit, name)) {
      e = unit;
      return true;
    }
  }
  // The output is overwritten on failure too, so a handle the caller held before the search does
  // not survive a miss.
  e = Entity();
  return false;
}

std::vector<Entity> ScriptQueries::FindUnitsByName(std::string_view name) const {
  std::vector<Entity> found;
  for (const Entity unit : m_actions.GetUnitComponentGroup().ToEntityArray()) {
    if (IsType(unit, name)) found.push_back(unit);
  }
  return found;
}

std::vector<Entity> ScriptQueries::FindUnitsByPlayerId(std::int32_t playerId) const {
  std::vector<Entity> found;
  const EntityManager& manager = m_actions.EntityManager();
  for (const Entity unit : m_actions.GetUnitComponentGroup().ToEntityArray()) {
    const auto component = manager.GetComponentData<UnitComponent>(unit);
    // Missiles are part of the unit query and carry an owner like other units, so they have to be
    // filtered out by unit type here.
    if (component.PlayerId == playerId && component.UnitType() != pb::UnitComponent_UnitType_MISSILE) found.push_back(unit);
  }
  return found;
}

std::vector<Entity> ScriptQueries::FindUnitsByTeamId(std::int32_t teamId) const {
  std::vector<Entity> found;
  const EntityManager& manager = m_actions.EntityManager();
  for (const Entity unit : m_actions.GetUnitComponentGroup().ToEntityArray()) {
    const auto component = manager.GetComponentData<UnitComponent>(unit);
    if (component.TeamId == teamId && component.UnitType() != pb::UnitComponent_UnitType_MISSILE) found.push_back(unit);
  }
  return found;
}

bool ScriptQueries::FindUnitAtPositionByName(std::string_view name, float x, float y, Entity& e) const {
  // Times 2^32 in single precision, truncated toward zero (saturating: a script may pass anything).
  const FVector2 point{FP(x), FP(y)};
  const EntityManager& manager = m_actions.EntityManager();
  Entity best;
  FP bestDistance;
  for (const Entity unit : m_actions.GetUnitComponentGroup().ToEntityArray()) {
    if (!IsType(unit, name)) continue;
    // Only the ground plane counts: xz() drops the height, so a unit high above the point is as
    // near as one standing on it.
    const FVector2 offset = manager.GetComponentData<PositionComponent>(unit).xz() - point;
    // Squared distances order units just as real ones do, so no root is needed. Offsets (3, 4) and
    // (0, 5) both give 25.
    const FP d = offset.x * offset.x + offset.y * offset.y;
    // The null test accepts the first match whatever bestDistance holds, since it means nothing
    // until then. The strict comparison keeps the earlier unit on a tie; with <= the last one
    // would win.
    if (best.IsNull() || d < bestDistance) {
      best = unit;
      bestDistance = d;
    }
  }
  e = best;
  return !best.IsNull();
}

std::int32_t ScriptQueries::GetUnitCount() const {
  return static_cast<std::int32_t>(m_actions.GetUnitComponentGroup().CalculateEntityCount());
}

// --- Timers

Entity ScriptQueries::CreateTriggerTimer(FP period, bool indefinite, std::int32_t lifeCount, bool useRealTime) {
  TimerSystem::TimerComponent timer;
  // The type decides whether the timer ends; lifeCount is stored below even for an indefinite one.
  timer.TimerType = indefinite ? TimerSystem::TimerType::Indefinite : TimerSystem::TimerType::LifeCount;
  timer.Action = TimerSystem::TimeUpAction::RunTrigger;
  // Starting at the full period puts the first trigger one period after creation, not at once.
  timer.CountdownTime = period;
  timer.LifeCount = lifeCount;
  timer.Period = period;
  timer.UseRealTime = useRealTime;
  const Entity e = TimerSystem::CreateTimer(m_actions.EntityManager(), timer);
  // A new entity inside the drain: the shared world view must be rebuilt before its next read.
  WorldView::InvalidateCache();
  return e;
}

// --- Regions

bool ScriptQueries::IsRegion(Entity e) const {
  // A true result also proves that m_regions is not null, which is why the callers below use the
  // pointer without a test of their own. Existence comes before the component checks, and a region
  // entity without a position is refused as well.
  const EntityManager& manager = m_actions.EntityManager();
  return m_regions != nullptr && manager.Exists(e) && manager.HasComponent<RegionComponent>(e) &&
         manager.HasComponent<PositionComponent>(e);
}

bool ScriptQueries::FindRegionByName(std::string_view name, Entity& e) const {
  if (m_regions == nullptr) {
    e = Entity();
    return false;
  }
  return m_regions->GetRegionByName(name, e);
}

std::string ScriptQueries::GetRegionName(Entity e) const { return IsRegion(e) ? m_regions->GetRegionName(e) : std::string(); }

FVector2 ScriptQueries::GetRandomPointInRegion(Entity e) const {
  // The origin is also a valid point, so the result alone does not tell a missing region from one
  // that lies there.
  return IsRegion(e) ? m_regions->GetRandomPointInRegion(e) : FVector2::zero();
}

FVector2 ScriptQueries::GetRegionCenter(Entity e) const { return IsRegion(e) ? m_regions->GetRegionCenter(e) : FVector2::zero(); }

bool ScriptQueries::CheckPointInRegion(Entity e, FVector2 point) const { return IsRegion(e) && m_regions->CheckPointInRegion(e, point); }

std::vector<Entity> ScriptQueries::GetUnitsInRegion(Entity regionEntity) const {
  return IsRegion(regionEntity) ? m_regions->GetUnitsInRegion(regionEntity) : std::vector<Entity>{};
}

// The const covers only this object's own members; the region behind the pointer is still changed.
void ScriptQueries::HideRegion(Entity regionEntity) const {
  if (IsRegion(regionEntity)) m_regions->HideRegion(regionEntity);
}

void ScriptQueries::RevealRegion(Entity regionEntity) const {
  if (IsRegion(regionEntity)) m_regions->RevealRegion(regionEntity);
}

void ScriptQueries::MoveRegion(Entity regionEntity, FVector target) const {
  if (IsRegion(regionEntity)) m_regions->MoveRegion(regionEntity, target);
}

}  // namespace VORN::Engine::Simulation
