#pragma once
// RegionSystem: named, axis-aligned ground rectangles (from the level's region list or made at
// run time) kept as entities of the simulation world.
//
// Once per admitted tick (after the timers, before the action drain) every region asks the grid
// partition for the units whose centres lie in its rectangle (edges included), compares them
// with the members it recorded last tick and queues one enter change per new member and then one
// leave change per member gone, region by region in the region query's order. At the end of the
// update the changes whose unit and region still exist go to the action system, which runs the
// scripts' enter and leave events in the same tick's drain. A region's first evaluation only
// records its members: scripts see changes after it.
//
// A region whose size is negative (outside data) holds no point and no unit. A region wider or
// longer than 1024 world units tests every unit's current position instead of asking the grid.
//
// Drawn outlines: with a drawing host, every update first empties the host's outline list and
// each evaluated region whose Rendering is set adds its quad (position, (SizeX, 1, SizeY)), so a
// tick without such regions clears them. The list is only written, never read.

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/World/Bootstrap.h"
#include "math/FP.h"
#include "platform/ecs/Entity.h"
#include "platform/ecs/EntityQuery.h"

namespace VORN::Engine::Common::FixedPointMath {
class FRandom;
}

namespace VORN::Engine::Simulation {

class ActionSystem;
class GridPartitionSystem;
class SharedDataSystem;
class RegionOutlines;

struct RegionComponent {
  std::int32_t RegionId = -1;  // index in the level's region list, -1 for a region made at run time
  Common::FixedPointMath::FP SizeX;  // extent along world x
  Common::FixedPointMath::FP SizeY;  // extent along world z
  bool Rendering = false;
};

struct UnitEnterLeaveRegionAction {
  Platform::Ecs::Entity Unit;
  Platform::Ecs::Entity Region;
  bool EnterOrLeave = false;  // true = entered
};

class RegionSystem : public Bootstrap::DeterministicComponentSystemWithInitializer {
 public:
  using FP = Common::FixedPointMath::FP;
  using FVector = Common::FixedPointMath::FVector;
  using FVector2 = Common::FixedPointMath::FVector2;
  using Entity = Platform::Ecs::Entity;

  // --- Creation and removal
  static Entity CreateRegion(Platform::Ecs::EntityManager& manager, FP w, FP h, FVector center, std::int32_t regionId);
  static Entity CreateRegion(Platform::Ecs::EntityManager& manager, const RegionComponent& region);
  static Entity CreateRegion(Platform::Ecs::EntityManager& manager, const RegionComponent& region,
                             const Components::PositionComponent& position);
  static Entity CreateRegionEntity(Platform::Ecs::EntityManager& manager);
  void SetRegionPosition(Platform::Ecs::EntityManager& manager, Entity region, const Components::PositionComponent& position);
  // Drops the region's member list (the caller destroys the entity).
  void RemoveRegion(Entity region);
  // Queues the region's member list to be dropped at the start of the next update.
  void EnqueueRegionRemove(Entity region);
  // Reads "RegionList" of the level's entity list; entries with a repeated name or a bad shape
  // are logged and skipped, and their index is not reused. Returns the number of regions made.
  std::int32_t LoadRegions(const nlohmann::ordered_json& gameEntityJson);

  // --- Queries and changes (each expects an existing region entity)
  bool GetRegionByName(std::string_view name, Entity& entity);
  std::string GetRegionName(Entity entity) const;
  std::string GetRegionNameById(std::int32_t id) const;
  std::int32_t GetRegionIdByName(std::string_view name) const;
  FVector2 GetRegionCenter(Entity entity) const;
  FVector2 GetRegionSize(Entity entity) const;
  FVector2 GetRandomPointInRegion(Entity entity);
  bool CheckPointInRegion(Entity entity, FVector2 point) const;
  static bool CheckPointInRect(FVector2 pos, FVector2 center, FP halfSizeX, FP halfSizeY) noexcept;
  // The rules above for any region entity, with or without a region system (a simple world has
  // none): a point of the rectangle from two draws of `random`, and the units inside it in
  // `inside` (replacing what it held), asked of `grid` (none without one) or, for a huge
  // region, tested one by one in the order of `units`, a query of what the grid holds.
  static FVector2 RandomPointInRegion(const Platform::Ecs::EntityManager& manager, Entity region,
                                      Common::FixedPointMath::FRandom& random);
  static void UnitsInRegion(const Platform::Ecs::EntityManager& manager, GridPartitionSystem* grid,
                            const Platform::Ecs::EntityQuery& units, Entity region, std::vector<Entity>& inside);
  std::vector<Entity> GetUnitsInRegion(Entity entity);
  void HideRegion(Entity entity);
  void RevealRegion(Entity entity);
  void MoveRegion(Entity entity, FVector target);

  // --- State
  // The members recorded at the region's last evaluation (empty when none).
  std::vector<Entity> Members(Entity region) const;
  bool GameWorldCreated() const noexcept { return m_gameWorldCreated; }

 protected:
  void OnCreate() override;
  void OnDestroy() override;
  void InitializeCrossReferences(Bootstrap::GameWorld& world) override;
  void CleanupCrossReferences() override;
  void OnDeterministicUpdate() override;

 private:
  static std::uint64_t Key(Entity e) noexcept;
  void ProcessRegionRemoveQueue();
  void EvaluateRegion(Entity region);
  void ProcessTriggerActionQueue();

  // Ordered by entity key; only looked up, never iterated for results.
  std::map<std::uint64_t, std::vector<Entity>> m_regionUnitListHashMap;
  std::vector<UnitEnterLeaveRegionAction> m_actionQueue;
  std::deque<Entity> m_removeQueue;
  std::vector<std::pair<std::string, std::int32_t>> m_regionNameIdMap;  // in load order
  Platform::Ecs::EntityQuery m_regionComponentGroup;
  std::vector<Entity> m_regionList;  // the regions evaluated this tick, reused between ticks
  Platform::Ecs::EntityQuery m_unitGroup;  // what the grid holds: units with a position and stats
  bool m_gameWorldCreated = false;
  ActionSystem* m_actionSystem = nullptr;
  GridPartitionSystem* m_gridPartitionSystem = nullptr;
  SharedDataSystem* m_sharedDataSystem = nullptr;
  RegionOutlines* m_regionRenderingManger = nullptr;  // the host's outline list; null headless
};

}  // namespace VORN::Engine::Simulation
