#pragma once
// The world's side of what the command and spawn effect kinds need: routes through the move
// system, rally points and troop links in the units' behaviour records, ability starts through
// the ability system, and the nearest navigation-mesh point through path finding. Installed by
// the world's effect services; a system the world lacks (null) makes its operations do nothing
// (no route, no start, no navigation mesh).

#include <cstdint>
#include <string>

#include "Engine/Simulation/Effects/CommandEffects.h"
#include "Engine/Simulation/Effects/SpawnEffects.h"

namespace VORN::Engine::Simulation {

class AbilitySystem;
class MoveSystem;
class PathfindingSystem;

class WorldCommandEffectServices final : public CommandEffectServices {
 public:
  WorldCommandEffectServices(EntityManager& manager, MoveSystem* move, AbilitySystem* abilities) noexcept
      : m_manager(manager), m_move(move), m_abilities(abilities) {}

  void ApplySetWaypoints(Entity unit, std::int32_t routeId, std::int32_t nodeIndex, FP dispersal) override;
  void SetRallyPointLocalPosition(Entity unit, FVector offset) override;
  void SetTroopRallyPoint(Entity troop, FVector point, Entity rallyUnit) override;
  void ResetGenericControllable(Entity unit, FVector leashCenter) override;
  // Success when the ability system started the cast; every refusal is EffectFailure.
  ApplyEffectResult TryStartAbility(std::int32_t abilityId, Entity caster, const Target& target, bool ignoreCost) override;
  ApplyEffectResult TryStartAbilityByTag(const std::string& tag, Entity caster, const Target& target, bool ignoreCost) override;

 private:
  EntityManager& m_manager;
  MoveSystem* m_move;
  AbilitySystem* m_abilities;
};

class WorldSpawnEffectServices final : public SpawnEffectServices {
 public:
  WorldSpawnEffectServices(EntityManager& manager, PathfindingSystem* pathfinding) noexcept
      : m_manager(manager), m_pathfinding(pathfinding) {}

  // Zero for a unit without a rally point record.
  FVector RallyPointLocalPosition(Entity parent) override;
  bool NavmeshPoint(FVector point, FVector& nearest) override;

 private:
  EntityManager& m_manager;
  PathfindingSystem* m_pathfinding;
};

}  // namespace VORN::Engine::Simulation
