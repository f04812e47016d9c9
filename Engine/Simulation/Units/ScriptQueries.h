#pragma once
// The questions a level script asks about units, answered at once while it waits: units by
// type name, owner, team or nearness to a point, and the unit count. Every list and every
// first match follows the unit query's storage order, which depends only on the history of
// creations and destructions, so the answers are the same on every machine.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Simulation/Actions/ActionSystem.h"

namespace VORN::Engine::Simulation {

class RegionSystem;

class ScriptQueries {
 public:
  ScriptQueries(ActionSystem& actions, const Data::UnitTypeData& units) : m_actions(actions), m_units(units) {}

  // The first unit whose type name equals `name` (exact, case-sensitive).
  bool FindUnitByName(std::string_view name, Entity& e) const;
  // Every unit of the type, missiles included.
  std::vector<Entity> FindUnitsByName(std::string_view name) const;
  // Every unit of the owner or team, missiles left out.
  std::vector<Entity> FindUnitsByPlayerId(std::int32_t playerId) const;
  std::vector<Entity> FindUnitsByTeamId(std::int32_t teamId) const;
  // The unit of the type nearest to the ground point (x, y is the map's x, z); the first in
  // query order wins among equally near ones. No radius limits the search.
  bool FindUnitAtPositionByName(std::string_view name, float x, float y, Entity& e) const;
  // False for an entity that no longer exists.
  bool IsUnitSelected(Entity e) const;
  // Whether the unit walks now (its movement animation state); false for a missing entity.
  bool IsUnitMoving(Entity e) const;
  // Every entity of the unit query, missiles and units being removed included.
  std::int32_t GetUnitCount() const;

  // --- Timers
  // A timer entity, made at once, whose countdown starts at `period` and which queues the
  // script's timer trigger each time it runs out: `lifeCount` times, or for ever when
  // `indefinite`.
  Entity CreateTriggerTimer(FP period, bool indefinite, std::int32_t lifeCount, bool useRealTime);

  // --- Regions, over the region system (null: none). A region that no longer exists, or an
  // entity that is not a region, gives the empty answer (false and the null entity, "", the
  // origin, no units) and the commands change nothing.
  void SetRegions(RegionSystem* regions) noexcept { m_regions = regions; }
  bool FindRegionByName(std::string_view name, Entity& e) const;
  std::string GetRegionName(Entity e) const;
  FVector2 GetRandomPointInRegion(Entity e) const;
  FVector2 GetRegionCenter(Entity e) const;
  bool CheckPointInRegion(Entity e, FVector2 point) const;
  std::vector<Entity> GetUnitsInRegion(Entity regionEntity) const;
  void HideRegion(Entity regionEntity) const;
  void RevealRegion(Entity regionEntity) const;
  void MoveRegion(Entity regionEntity, FVector target) const;

 private:
  bool IsRegion(Entity e) const;
  bool IsType(Entity e, std::string_view name) const;

  ActionSystem& m_actions;
  const Data::UnitTypeData& m_units;
  RegionSystem* m_regions = nullptr;
};

}  // namespace VORN::Engine::Simulation
