/*
 * Keeps rectangular regions as entities and turns changes in which units stand inside them into
 * enter and leave actions. A tick first loads the level's regions if that has not been done, drops
 * the member lists queued for removal, and then compares the units inside each region with the
 * list stored by its previous evaluation. The differences are queued and go to the action system
 * only after every region has been evaluated. Names live in a separate table that level loading
 * fills and that is tied to region ids, not to entities.
 */
#include "Engine/Simulation/Regions/RegionSystem.h"

#include <algorithm>
#include <exception>
#include <utility>
#include <nlohmann/json.hpp>

#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Grid/GridPartitionSystem.h"
#include "Engine/Simulation/Regions/RegionOutlines.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "math/FRandom.h"
#include "math/Utilities/Jcast.h"
#include "platform/ecs/ScratchVector.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Simulation {

using Components::PositionComponent;
using Platform::Ecs::ComponentType;
using Manager = Platform::Ecs::EntityManager;

namespace {
// One half built from its raw bits, with no floating-point conversion; it turns full sizes into
// distances from the centre.
const RegionSystem::FP kHalf = RegionSystem::FP::FromRaw(std::int64_t{1} << 31);
// Regions wider or longer than this (in world units) are not asked of the grid (see UnitsInRegion).
const RegionSystem::FP kMaxGridQueryExtent(1024);

// A linear search, so comparing two member lists costs the product of their lengths.
bool Contains(const std::vector<Platform::Ecs::Entity>& list, Platform::Ecs::Entity e) {
  return std::find(list.begin(), list.end(), e) != list.end();
}
}  // namespace

std::uint64_t RegionSystem::Key(Entity e) noexcept {
  // Index in the high half, version in the low half: index 5, version 2 gives 21474836482. A
  // reused index with a new version therefore does not inherit the old region's members. The inner
  // casts to 32 bits stop a negative value from sign-extending over the other half.
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(e.Index)) << 32) | static_cast<std::uint32_t>(e.Version);
}

// --- Creation and removal

RegionSystem::Entity RegionSystem::CreateRegionEntity(Manager& manager) {
  // Both components are part of the archetype from the start, so the creation overloads can set
  // them without adding any, and the region query finds every entity made here.
  return manager.CreateEntity(manager.CreateArchetype<PositionComponent, RegionComponent>());
}

RegionSystem::Entity RegionSystem::CreateRegion(Manager& manager, FP w, FP h, FVector center, std::int32_t regionId) {
  RegionComponent region;
  region.RegionId = regionId;
  region.SizeX = w;
  region.SizeY = h;
  region.Rendering = false;
  return CreateRegion(manager, region, PositionComponent(center));
}

// The position keeps its initial value until it is set, as the overload with a position does.
RegionSystem::Entity RegionSystem::CreateRegion(Manager& manager, const RegionComponent& region) {
  const Entity e = CreateRegionEntity(manager);
  manager.SetComponentData(e, region);
  return e;
}

RegionSystem::Entity RegionSystem::CreateRegion(Manager& manager, const RegionComponent& region, const PositionComponent& position) {
  const Entity e = CreateRegion(manager, region);
  manager.SetComponentData(e, position);
  return e;
}

void RegionSystem::SetRegionPosition(Manager& manager, Entity region, const PositionComponent& position) {
  manager.SetComponentData(region, position);
}

// Forgets only the member list; the entity stays. If it is evaluated again, the units then inside
// become a new starting list and raise no enter actions.
void RegionSystem::RemoveRegion(Entity region) { m_regionUnitListHashMap.erase(Key(region)); }

// Takes effect at the next update, before the regions are evaluated.
void RegionSystem::EnqueueRegionRemove(Entity region) { m_removeQueue.push_back(region); }

std::int32_t RegionSystem::LoadRegions(const nlohmann::ordered_json& gameEntityJson) {
  using Common::Jcast;
  std::int32_t made = 0;
  // Data without a region list is not an error: nothing is logged and the count is 0.
  if (!gameEntityJson.is_object() || !gameEntityJson.contains("RegionList")) return made;
  try {
    const auto& list = gameEntityJson.at("RegionList");
    if (!list.is_array()) throw std::runtime_error("\"RegionList\" is not an array");
    for (std::size_t i = 0; i < list.size(); ++i) {
      // The position in the list becomes the region id, and a skipped entry leaves a gap: if entry
      // 1 of three fails, the regions get ids 0 and 2 and the answer is 2.
      const std::int32_t index = static_cast<std::int32_t>(i);
      try {
        const auto& entry = list[i];
        if (!entry.is_object()) throw std::runtime_error("entry is not an object");
        std::string name;
        // A missing field throws and skips this entry alone, while a name of the wrong type is
        // only logged and loading goes on with an empty name.
        const auto& nameValue = entry.at("regionName");
        if (nameValue.is_string()) {
          name = nameValue.get<std::string>();
        } else {
          Platform::Log::Error("Region entry " + std::to_string(i) + ": \"regionName\" is not a string");
        }
        const auto& center = entry.at("center");
        if (!center.is_object()) throw std::runtime_error("\"center\" is not an object");
        const FVector c(Jcast::FP(center.at("X")), Jcast::FP(center.at("Y")), Jcast::FP(center.at("Z")));
        const FP sizeX = Jcast::FP(entry.at("sizeX"));
        const FP sizeY = Jcast::FP(entry.at("sizeY"));
        // Tested after all fields are read and before the entity is made, so a rejected entry
        // leaves nothing behind. The first region with a name keeps it.
        if (GetRegionIdByName(name) != -1) throw std::runtime_error("region name \"" + name + "\" is already used");
        CreateRegion(EntityManager(), sizeX, sizeY, c, index);
        m_regionNameIdMap.emplace_back(std::move(name), index);
        ++made;
      } catch (const std::exception& error) {
        Platform::Log::Error("Failed to load region entity, Skipped entry <" + std::to_string(i) + ">: " + error.what() + ", ");
      }
    }
  } catch (const std::exception& error) {
    Platform::Log::Error(std::string("Failed to load game regions ") + error.what() + ", " + ".");
  }
  return made;
}

// --- Queries and changes

bool RegionSystem::GetRegionByName(std::string_view name, Entity& entity) {
  const Manager& manager = EntityManager();
  // Compares through the id-to-name table and takes the first match in query order. Regions whose
  // id has no entry there count as having an empty name.
  for (const Entity e : m_regionComponentGroup.ToEntityArray()) {
    if (GetRegionNameById(manager.GetComponentData<RegionComponent>(e).RegionId) == name) {
      entity = e;
      return true;
    }
  }
  entity = Entity{};
  return false;
}

std::string RegionSystem::GetRegionName(Entity entity) const {
  return GetRegionNameById(EntityManager().GetComponentData<RegionComponent>(entity).RegionId);
}

std::string RegionSystem::GetRegionNameById(std::int32_t id) const {
  if (id < 0) return {};
  for (const auto& [name, regionId] : m_regionNameIdMap) {
    if (regionId == id) return name;
  }
  return {};
}

std::int32_t RegionSystem::GetRegionIdByName(std::string_view name) const {
  for (const auto& [regionName, id] : m_regionNameIdMap) {
    if (regionName == name) return id;
  }
  // Cannot be mistaken for a loaded region, whose ids are list positions starting at 0.
  return -1;
}

// The two-dimensional vectors lie in the ground plane: their y is the world's z, and SizeY is
// measured along it.
RegionSystem::FVector2 RegionSystem::GetRegionCenter(Entity entity) const {
  return EntityManager().GetComponentData<PositionComponent>(entity).xz();
}

RegionSystem::FVector2 RegionSystem::GetRegionSize(Entity entity) const {
  const RegionComponent region = EntityManager().GetComponentData<RegionComponent>(entity);
  return FVector2(region.SizeX, region.SizeY);
}

// Advances the game's shared random stream, so an extra or missing call changes every later draw
// from it. Needs the shared data system, so it may be called only while the cross references are
// set.
RegionSystem::FVector2 RegionSystem::GetRandomPointInRegion(Entity entity) {
  return RandomPointInRegion(EntityManager(), entity, m_sharedDataSystem->Random());
}

RegionSystem::FVector2 RegionSystem::RandomPointInRegion(const Manager& manager, Entity entity,
                                                         Common::FixedPointMath::FRandom& random) {
  const FVector2 c = manager.GetComponentData<PositionComponent>(entity).xz();
  const RegionComponent region = manager.GetComponentData<RegionComponent>(entity);
  // Drawn into variables so that x always gets the first number; C++ leaves the evaluation order
  // of constructor arguments open.
  const FP r1 = random.NextFP();
  const FP r2 = random.NextFP();
  // With centre 10, size 4 and a draw of 0.25 the coordinate is 10 + 1 - 2 = 9.
  return FVector2(c.x + region.SizeX * r1 - region.SizeX * kHalf, c.y + region.SizeY * r2 - region.SizeY * kHalf);
}

// All four borders belong to the rectangle: centre 10 with half size 2 accepts both 8 and 12. A
// negative half size accepts nothing.
bool RegionSystem::CheckPointInRect(FVector2 pos, FVector2 center, FP halfSizeX, FP halfSizeY) noexcept {
  return center.x - halfSizeX <= pos.x && pos.x <= center.x + halfSizeX && center.y - halfSizeY <= pos.y &&
         pos.y <= center.y + halfSizeY;
}

bool RegionSystem::CheckPointInRegion(Entity entity, FVector2 point) const {
  const RegionComponent region = EntityManager().GetComponentData<RegionComponent>(entity);
  return CheckPointInRect(point, GetRegionCenter(entity), region.SizeX * kHalf, region.SizeY * kHalf);
}

void RegionSystem::UnitsInRegion(const Manager& manager, GridPartitionSystem* grid, const Platform::Ecs::EntityQuery& units,
                                 Entity entity, std::vector<Entity>& inside) {
  // Cleared before any early return, so a reused list never shows the units of an earlier query.
  inside.clear();
  const FVector center = manager.GetComponentData<PositionComponent>(entity).Value;
  const RegionComponent region = manager.GetComponentData<RegionComponent>(entity);
  // A negative extent (outside data) encloses nothing.
  if (region.SizeX < FP::Zero || region.SizeY < FP::Zero || grid == nullptr) return;
  // One long side is enough to leave the grid; a side of exactly 1024 still uses it.
  if (region.SizeX > kMaxGridQueryExtent || region.SizeY > kMaxGridQueryExtent) {
    // The grid scans every cell the rectangle touches, which a huge region would make endless:
    // such a region tests every unit once instead, in the unit query's order.
    const FVector2 c(center.x, center.z);
    Platform::Ecs::ScratchVector<Entity> all;
    units.ToEntityArray(*all);
    for (const Entity e : *all) {
      if (CheckPointInRect(manager.GetComponentData<PositionComponent>(e).xz(), c, region.SizeX * kHalf, region.SizeY * kHalf)) {
        inside.push_back(e);
      }
    }
    return;
  }
  grid->GetUnitsInRectangle(center, FVector(FP::Zero, FP::Zero, FP::One), region.SizeX, region.SizeY, FP::Zero, FP::Zero,
                            ::vorn::engine::proto::CHECK_CENTER_ONLY, inside);
}

// Looks the units up now, unlike Members, which answers from the last evaluation.
std::vector<RegionSystem::Entity> RegionSystem::GetUnitsInRegion(Entity entity) {
  std::vector<Entity> inside;
  UnitsInRegion(EntityManager(), m_gridPartitionSystem, m_unitGroup, entity, inside);
  return inside;
}

void RegionSystem::HideRegion(Entity entity) {
  RegionComponent region = EntityManager().GetComponentData<RegionComponent>(entity);
  region.Rendering = true;
  EntityManager().SetComponentData(entity, region);
}

void RegionSystem::RevealRegion(Entity entity) {
  RegionComponent region = EntityManager().GetComponentData<RegionComponent>(entity);
  region.Rendering = false;
  EntityManager().SetComponentData(entity, region);
}

// Membership follows at the next evaluation, so units that stood still are reported as entering or
// leaving when the region moves over or off them.
void RegionSystem::MoveRegion(Entity entity, FVector target) { EntityManager().SetComponentData(entity, PositionComponent(target)); }

// A copy of the list as last evaluated, so it may name units destroyed since. A region not yet
// evaluated, or whose list was dropped, gives an empty list.
std::vector<RegionSystem::Entity> RegionSystem::Members(Entity region) const {
  const auto it = m_regionUnitListHashMap.find(Key(region));
  return it == m_regionUnitListHashMap.end() ? std::vector<Entity>{} : it->second;
}

// --- Lifecycle and update

void RegionSystem::OnCreate() {
  DeterministicComponentSystemWithInitializer::OnCreate();
  m_regionComponentGroup = GetEntityQuery({ComponentType::ReadOnly<RegionComponent>(), ComponentType::ReadOnly<PositionComponent>()});
  // Decides what counts as a unit for regions too large for the grid; the others take the grid's
  // answer.
  m_unitGroup = GetEntityQuery({ComponentType::ReadOnly<PositionComponent>(), ComponentType::ReadOnly<Components::UnitStatsComponent>()});
}

void RegionSystem::OnDestroy() {
  m_regionUnitListHashMap.clear();
  m_actionQueue.clear();
  m_removeQueue.clear();
  m_regionNameIdMap.clear();
  DeterministicComponentSystemWithInitializer::OnDestroy();
}

void RegionSystem::InitializeCrossReferences(Bootstrap::GameWorld& world) {
  // Any of these lookups may come back null; the update tests the pointers before using them.
  m_actionSystem = world.GetExistingSimulationSystem<ActionSystem>();
  m_gridPartitionSystem = world.GetExistingSimulationSystem<GridPartitionSystem>();
  m_sharedDataSystem = world.GetExistingSimulationSystem<SharedDataSystem>();
  m_regionRenderingManger = m_sharedDataSystem != nullptr ? m_sharedDataSystem->Services().RegionRenderingManager : nullptr;
  if (m_actionSystem != nullptr) {
    // A region made at run time: centre Position, sizes RegionWidth x RegionHeight, id Id.
    m_actionSystem->SetHandler(ActionType::AddRegion, [this](ActionSystem&, const Action& a) {
      CreateRegion(EntityManager(), a.RegionWidth, a.RegionHeight, a.Position, a.Id);
    });
    // Drops the member list, then the entity (when it still exists).
    m_actionSystem->SetHandler(ActionType::RemoveRegion, [this](ActionSystem&, const Action& a) {
      // Works from the entity's key alone, so it also clears up after a region already destroyed.
      // Units still inside get no leave action, since the list they would be compared with is
      // gone.
      RemoveRegion(a.Entity);
      if (EntityManager().Exists(a.Entity)) EntityManager().DestroyEntity(a.Entity);
    });
  }
}

void RegionSystem::CleanupCrossReferences() {
  m_actionSystem = nullptr;
  m_gridPartitionSystem = nullptr;
  m_sharedDataSystem = nullptr;
  m_regionRenderingManger = nullptr;
}

void RegionSystem::OnDeterministicUpdate() {
  // The outline receiver may not exist yet when the cross references are set, so it is looked up
  // each tick until there is one.
  if (m_regionRenderingManger == nullptr) {
    if (m_sharedDataSystem != nullptr) m_regionRenderingManger = m_sharedDataSystem->Services().RegionRenderingManager;
  } else {
    m_regionRenderingManger->ClearMatrices();
  }
  if (!m_gameWorldCreated) {
    // Set before loading, so a level with no region data is not tried again every tick.
    m_gameWorldCreated = true;
    if (m_sharedDataSystem != nullptr) {
      // An unchecked cast: it relies on the system holding a SharedData object.
      const auto level = std::static_pointer_cast<const SharedData>(m_sharedDataSystem->SharedData());
      if (level && level->GameEntityJsonData) LoadRegions(*level->GameEntityJsonData);
    }
  }
  // Runs before the evaluation, so a region whose list is dropped gets a new starting list in this
  // same tick.
  ProcessRegionRemoveQueue();
  m_regionComponentGroup.ToEntityArray(m_regionList);
  // Evaluation only queues changes, so no region's actions are handed on before all regions have
  // been compared.
  for (const Entity region : m_regionList) EvaluateRegion(region);
  ProcessTriggerActionQueue();
}

void RegionSystem::ProcessRegionRemoveQueue() {
  while (!m_removeQueue.empty()) {
    RemoveRegion(m_removeQueue.front());
    m_removeQueue.pop_front();
  }
}

void RegionSystem::EvaluateRegion(Entity region) {
  const Manager& manager = EntityManager();
  if (!manager.Exists(region)) return;
  Platform::Ecs::ScratchVector<Entity> scratch;
  std::vector<Entity>& current = *scratch;
  UnitsInRegion(manager, m_gridPartitionSystem, m_unitGroup, region, current);
  const auto it = m_regionUnitListHashMap.find(Key(region));
  if (it != m_regionUnitListHashMap.end()) {
    const std::vector<Entity>& prev = it->second;
    // Both halves are found before either is queued: all enters of a region precede its leaves.
    Platform::Ecs::ScratchVector<Entity> addedScratch, removedScratch;
    std::vector<Entity>& added = *addedScratch;
    std::vector<Entity>& removed = *removedScratch;
    // One slot per unit keeps the original order; the default entity marks a slot without a change
    // and is passed over below. With A and B inside before and B and C now, `added` holds C in its
    // second slot and `removed` holds A in its first, giving enter C, then leave A.
    added.resize(current.size());
    removed.resize(prev.size());
    for (std::size_t j = 0; j < current.size(); ++j) {
      if (!Contains(prev, current[j])) added[j] = current[j];
    }
    for (std::size_t i = 0; i < prev.size(); ++i) {
      if (!Contains(current, prev[i])) removed[i] = prev[i];
    }
    for (const Entity e : added) {
      if (e != Entity{} && manager.Exists(e)) m_actionQueue.push_back({e, region, true});
    }
    for (const Entity e : removed) {
      // A unit destroyed since the last evaluation drops out of the list without a leave action.
      if (e != Entity{} && manager.Exists(e)) m_actionQueue.push_back({e, region, false});
    }
    it->second.assign(current.begin(), current.end());  // the member list keeps its storage
  } else {
    // The first evaluation only records who is inside: units already there when a region appears
    // raise no enter action.
    m_regionUnitListHashMap.emplace(Key(region), current);
  }
  if (m_regionRenderingManger != nullptr && manager.Exists(region)) {
    const RegionComponent& shape = manager.GetComponentData<RegionComponent>(region);
    if (shape.Rendering) {
      const FVector c = manager.GetComponentData<PositionComponent>(region).Value;
      // Fixed-point values become floats only here, on their way to drawing, so float rounding
      // cannot reach the membership tests.
      m_regionRenderingManger->AddMatrices({c.x.AsFloat(), c.y.AsFloat(), c.z.AsFloat()},
                                           {shape.SizeX.AsFloat(), 1.0f, shape.SizeY.AsFloat()});
    }
  }
}

void RegionSystem::ProcessTriggerActionQueue() {
  const Manager& manager = EntityManager();
  // Front to back (records queued meanwhile included); each is off the queue before it is
  // handed on, and the queue keeps its storage.
  std::size_t taken = 0;
  // The destructor erases the records taken so far on every way out, including an exception from
  // the action system; those not yet taken stay queued for the next run.
  struct Taken {
    std::vector<UnitEnterLeaveRegionAction>& queue;
    std::size_t& count;
    ~Taken() { queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(count)); }
  } erase{m_actionQueue, taken};
  while (taken < m_actionQueue.size()) {
    // A copy, not a reference, because a record queued while this one is handled can make the
    // vector reallocate. The same reason calls for an index instead of an iterator.
    const UnitEnterLeaveRegionAction change = m_actionQueue[taken++];
    // Tested again because either entity may have gone since the change was queued, for example
    // through an action handed on earlier in this loop. Without an action system the records are
    // discarded.
    if (m_actionSystem != nullptr && manager.Exists(change.Region) && manager.Exists(change.Unit)) {
      m_actionSystem->EnqueueUnitEnterLeaveRegionAction(change.Unit, change.Region, change.EnterOrLeave);
    }
  }
}

}  // namespace VORN::Engine::Simulation
