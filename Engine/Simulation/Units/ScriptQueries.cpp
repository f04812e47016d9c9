#include "Engine/Simulation/Units/ScriptQueries.h"

#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Movement/MovementComponents.h"
#include "Engine/Simulation/Units/UnitPresentationComponents.h"

namespace VORN::Engine::Simulation {

namespace {

namespace pb = ::vorn::engine::proto;
using namespace Components;

}  // namespace

bool ScriptQueries::IsType(Entity e, std::string_view name) const {
  const std::int32_t typeId = m_actions.EntityManager().GetComponentData<UnitComponent>(e).TypeId();
  if (!m_units.Exists(typeId)) return false;
  const Data::UnitInfo* record = m_units.Get(typeId);
  return record && record->Name == name;
}

bool ScriptQueries::IsUnitSelected(Entity e) const {
  const EntityManager& manager = m_actions.EntityManager();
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
    const FVector2 offset = manager.GetComponentData<PositionComponent>(unit).xz() - point;
    const FP d = offset.x * offset.x + offset.y * offset.y;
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

}  // namespace VORN::Engine::Simulation
