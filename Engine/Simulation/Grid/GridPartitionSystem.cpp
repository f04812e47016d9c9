/*
 * Stores unit records in one table, files their indices under hashed ground cells at three cell
 * sizes, and answers area searches from those cells. OnCreate must run first, since it sizes the
 * maps and builds the entity query that Rebuild walks. Both Rebuild and AddUnit go through
 * InsertUnit; a rebuild parks its cell entries in m_pending for FlushPending, while AddUnit writes
 * them at once. A search picks a level from its size, scans the cells of its bounding box, removes
 * duplicates through a stamp set, and then applies the exact shape test. Circle searches test
 * during the scan, whereas sector and rectangle searches first gather candidates in m_tempUnitSet,
 * which the next such search overwrites.
 */
#include "Engine/Simulation/Grid/GridPartitionSystem.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string>

#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/World/DebugToggle.h"

namespace VORN::Engine::Simulation {

namespace {

using Components::PositionComponent;
using Components::UnitStatsComponent;

FVector GroundPoint(const FVector& v) noexcept { return FVector(v.x, FP::Zero, v.z); }

// Squared distance on the ground plane (FP products, wrapping like every FP product).
FP GroundDistanceSquared(const FVector& a, const FVector& b) noexcept {
  const FP dx = a.x - b.x;
  const FP dz = a.z - b.z;
  return dx * dx + dz * dz;
}

// The cell rows and columns of a box; 64-bit so that a range ending at the int32 maximum ends.
struct CellRange {
  // Both ends are inclusive. A zero half length still yields one cell, while a negative one can
  // put Min above Max, and then the scan loops visit nothing.
  std::int64_t MinX, MaxX, MinZ, MaxZ;
};

CellRange RangeOf(FVector center, FP halfX, FP halfZ, FP cellSize) noexcept {
  return {GridPartitionSystem::Quantize(center.x - halfX, cellSize), GridPartitionSystem::Quantize(center.x + halfX, cellSize),
          GridPartitionSystem::Quantize(center.z - halfZ, cellSize), GridPartitionSystem::Quantize(center.z + halfZ, cellSize)};
}

}  // namespace

// --- Cells

std::int32_t GridPartitionSystem::Hash(std::int32_t qx, std::int32_t qz) noexcept {
  // The work is done on unsigned values because signed overflow would be undefined; only the shift
  // needs the signed type, to copy the sign bit. Cell (1, 0) gives 397, then 3573, then 3573 ^ 1 =
  // 3572, and finally 3572 * 32769 = 117050868.
  std::uint32_t h = (static_cast<std::uint32_t>(qx) * 397u) ^ static_cast<std::uint32_t>(qz);
  h *= 9u;
  h ^= static_cast<std::uint32_t>(static_cast<std::int32_t>(h) >> 11);  // arithmetic shift
  return static_cast<std::int32_t>(h * 32769u);
}

std::int32_t GridPartitionSystem::GetUnitBucketLevel(FP size) noexcept {
  // q counts whole base cells in the size: 1.5 gives 0 and level 0, 3 gives 1 and level 1, and 4
  // gives 2, whose half is no longer 0, so level 2. Larger sizes stay on level 2 and scan more
  // cells instead.
  const std::int32_t q = Quantize(size, FP(BASE_CELL_SIZE));
  if (q == 0) return 0;
  if (q / 2 == 0) return 1;
  return 2;
}

// --- Insertion

void GridPartitionSystem::InsertUnit(const GridPartitionSystemData& record, bool batched) {
  // The maps refer to a unit by its 32-bit index in m_units, so the table must not outgrow that
  // type.
  if (m_units.size() >= static_cast<std::size_t>(INT32_MAX)) throw std::length_error("GridPartitionSystem: too many units");
  const auto unit = static_cast<std::int32_t>(m_units.size());
  m_units.push_back(record);
  for (std::int32_t level = 0; level < UNIT_BUCKET_RESOLUTION_LEVLES; ++level) {
    // A unit at x = 3 with radius 1 spans x from 2 to 4, which is columns 1 to 2 at level 0, 0 to
    // 1 at level 1 and just 0 at level 2. Because a large unit is filed under every cell it
    // touches, searches need not widen their own range by unit radii.
    const CellRange range = RangeOf(record.Position, record.Radius, record.Radius, GetBucketCellSizeByLevel(level));
    GridBucketMap& bucket = m_unitMultiResolutionPosBucket[static_cast<std::size_t>(level)];
    std::vector<PendingRecord>& pending = m_pending[static_cast<std::size_t>(level)];
    for (std::int64_t ix = range.MinX; ix <= range.MaxX; ++ix) {
      for (std::int64_t iz = range.MinZ; iz <= range.MaxZ; ++iz) {
        const std::int32_t key = Hash(static_cast<std::int32_t>(ix), static_cast<std::int32_t>(iz));
        if (batched) {
          pending.push_back({key, unit});
        } else {
          bucket.Add(key, unit);
        }
      }
    }
  }
}

void GridPartitionSystem::AddUnit(Entity e, FVector pos, FP radius) {
  // Capacity is raised before the insert, so the maps are already sized for the new record when it
  // goes in.
  AdjustCapacity(1);
  // Unbatched, because only a rebuild flushes m_pending; a collected entry would stay invisible to
  // searches until then.
  InsertUnit({e, pos, radius}, false);
}

void GridPartitionSystem::FlushPending() {
  for (std::size_t level = 0; level < m_pending.size(); ++level) {
    GridBucketMap& bucket = m_unitMultiResolutionPosBucket[level];
    std::vector<PendingRecord>& pending = m_pending[level];
    // The whole batch is prefetched before the first Add, giving the memory time to arrive. The
    // second loop must keep the collected order, since insertion order decides the order of
    // records within a cell and so the order of search results.
    for (const PendingRecord& p : pending) bucket.Prefetch(p.Key);
    for (const PendingRecord& p : pending) bucket.Add(p.Key, p.Unit);
    pending.clear();
  }
}

void GridPartitionSystem::AdjustCapacity(std::int32_t add) {
  m_bucketItemCount += add;
  // The size is kept at four slots per unit plus 256, computed in 64 bits so the product cannot
  // overflow. The starting 512 serves up to 64 units; the 65th needs 516 and doubles it to 1024.
  const std::int64_t needed = 4 * static_cast<std::int64_t>(m_bucketItemCount) + 256;
  // The size only grows, so a later rebuild with fewer units keeps the larger maps and does no
  // resizing.
  if (m_currentBucketSize >= needed) return;
  std::int64_t size = m_currentBucketSize;
  while (size < needed) size *= 2;
  // Doubling from 512 gives powers of two, so the largest size accepted is 2^30 and the next step
  // throws before the narrowing cast.
  if (size > INT32_MAX) throw std::length_error("GridPartitionSystem: too many units");
  m_currentBucketSize = static_cast<std::int32_t>(size);
  for (GridBucketMap& bucket : m_unitMultiResolutionPosBucket) bucket.SetCapacity(m_currentBucketSize);
  // A quarter of the size is at least the unit count plus 64, so the table has room for all
  // counted units without reallocating during the inserts.
  m_units.reserve(static_cast<std::size_t>(m_currentBucketSize) / 4);
}

// --- Life

void GridPartitionSystem::OnCreate() {
  DeterministicJobComponentSystemWithInitializer::OnCreate();
  // AdjustCapacity touches the maps only when the size grows, so the starting size has to be
  // applied here.
  for (GridBucketMap& bucket : m_unitMultiResolutionPosBucket) bucket.SetCapacity(m_currentBucketSize);
  m_visited.Reserve(m_currentBucketSize);
  m_entityQuery = GetEntityQuery({Platform::Ecs::ComponentType::ReadOnly<PositionComponent>(),
                                  Platform::Ecs::ComponentType::ReadOnly<UnitStatsComponent>()});
}

Platform::Ecs::JobHandle GridPartitionSystem::OnDeterministicUpdate(Platform::Ecs::JobHandle inputDeps) {
  // The work is finished on return and no job is scheduled, so the incoming dependency is passed
  // on unchanged.
  Rebuild();
  return inputDeps;
}

void GridPartitionSystem::Rebuild() {
  // The maps hold indices into m_units, so both are emptied together; an index left behind would
  // name a different unit after the refill.
  for (GridBucketMap& bucket : m_unitMultiResolutionPosBucket) bucket.Clear();
  m_units.clear();
  // The count is replaced, not increased, which also forgets units counted by AddUnit since the
  // last rebuild. AdjustCapacity(0) then only checks whether the size suffices.
  m_bucketItemCount = m_entityQuery.CalculateEntityCount();
  AdjustCapacity(0);
  m_visited.Clear();
  m_visited.Reserve(m_bucketItemCount);

  const auto entityHandle = GetEntityTypeHandle();
  const auto positionHandle = GetComponentTypeHandle<PositionComponent>(true);
  const auto statsHandle = GetComponentTypeHandle<UnitStatsComponent>(true);
  // Units go in one at a time in query order, exactly as AddUnit inserts them; their cells are
  // collected in small batches so that each batch's slots can be fetched ahead of the inserts.
  constexpr std::size_t batch = 16;
  for (const Platform::Ecs::ArchetypeChunk& chunk : m_entityQuery.Chunks()) {
    const auto entities = chunk.GetNativeArray(entityHandle);
    const auto positions = chunk.GetNativeArray(positionHandle);
    const auto stats = chunk.GetNativeArray(statsHandle);
    for (std::size_t i = 0; i < entities.size(); ++i) {
      InsertUnit({entities[i], positions[i].Value, stats[i].Radius()}, true);
      // Level 0 has the smallest cells, so its list stands for all three. The test comes after a
      // whole unit, so a batch can exceed 16 entries; units touching four level 0 cells each are
      // flushed after every fourth.
      if (m_pending[0].size() >= batch) FlushPending();
    }
  }
  // Takes the last, partly filled batch. Without it those units would be missing from the grid,
  // and their old indices would mix into the next rebuild.
  FlushPending();
}

// --- Circle

void GridPartitionSystem::GetUnitsInCircle(FVector center, FP radius, FP cellSize, DistanceCheckModes distanceCheckMode,
                                           EntityStampSet& hashMap, const GridBucketMap& bucket, std::vector<Entity>& list) {
  const bool closestEdge = distanceCheckMode == ::vorn::engine::proto::CHECK_CLOSEST_EDGE;
  // cellSize must be the cell size of the level that bucket holds, or the keys computed here would
  // name other cells.
  const CellRange range = RangeOf(center, radius, radius, cellSize);
  for (std::int64_t ix = range.MinX; ix <= range.MaxX; ++ix) {
    for (std::int64_t iz = range.MinZ; iz <= range.MaxZ; ++iz) {
      bucket.ForEach(Hash(static_cast<std::int32_t>(ix), static_cast<std::int32_t>(iz)), [&](const GridPartitionSystemData& data) {
        // GetUnitsInCircleTryToAdd: the first encounter of an entity decides.
        if (!hashMap.Add(data.Entity)) return;
        // Comparing squares avoids a root. With radius 5 and a unit of radius 1 at distance 5.5,
        // 30.25 exceeds 25 and fails by centre, but is within 36 and passes by closest edge.
        const FP r = closestEdge ? radius + data.Radius : radius;
        if (GroundDistanceSquared(data.Position, center) <= r * r) list.push_back(data.Entity);
      });
    }
  }
}

std::vector<Entity> GridPartitionSystem::GetUnitsInCircle(FVector center, FP radius, DistanceCheckModes distanceCheckMode) {
  if (DebugToggle::DrawAllAreaSearch && m_debugDraw != nullptr)
    m_debugDraw->DrawCircle(GroundPoint(center), radius, AreaSearchDebugDraw::Segments, AreaSearchDebugDraw::Seconds());
  const std::int32_t level = GetUnitBucketLevel(radius);
  std::vector<Entity> list;
  // A stamp left from the previous search would make its unit look already visited and drop it
  // from this one.
  m_visited.Clear();
  GetUnitsInCircle(center, radius, GetBucketCellSizeByLevel(level), distanceCheckMode, m_visited,
                   m_unitMultiResolutionPosBucket[static_cast<std::size_t>(level)], list);
  const Platform::Ecs::EntityManager& manager = EntityManager();
  // Existence is tested after the scan, so only units that passed the distance test cost a lookup.
  // The erase keeps the order of the rest.
  std::erase_if(list, [&](Entity e) { return !manager.Exists(e); });
  return list;
}

void GridPartitionSystem::GetUnitsInCircle(FVector center, FP radius, DistanceCheckModes distanceCheckMode,
                                           std::vector<Entity>& result) const {
  const std::int32_t level = GetUnitBucketLevel(radius);
  // A set of this thread's own, emptied for the query: queries on several threads may overlap.
  thread_local EntityStampSet hashMap(128);
  hashMap.Clear();
  // Marks where this search's units begin, so the existence filter below leaves the caller's
  // earlier entries alone, even those of entities that are gone.
  const std::size_t first = result.size();
  GetUnitsInCircle(center, radius, GetBucketCellSizeByLevel(level), distanceCheckMode, hashMap,
                   m_unitMultiResolutionPosBucket[static_cast<std::size_t>(level)], result);
  const Platform::Ecs::EntityManager& manager = EntityManager();
  result.erase(std::remove_if(result.begin() + static_cast<std::ptrdiff_t>(first), result.end(), [&](Entity e) { return !manager.Exists(e); }),
               result.end());
}

void GridPartitionDataView::GetUnitsInCircle(const Platform::Ecs::ComponentLookup<Components::PositionComponent>& positions,
                                             FVector center, FP radius, DistanceCheckModes distanceCheckMode,
                                             std::vector<Entity>& result) const {
  // A set of this thread's own, emptied for the query: queries on several threads may overlap.
  thread_local EntityStampSet hashMap(128);
  hashMap.Clear();
  const std::int32_t level = GridPartitionSystem::GetUnitBucketLevel(radius);
  const GridBucketMap* bucket = level == 0 ? UnitPosBucket_Level_0 : level == 1 ? UnitPosBucket_Level_1 : UnitPosBucket_Level_2;
  // A default-constructed view has null maps and ends here instead of being dereferenced.
  if (bucket == nullptr) throw std::logic_error("GridPartitionDataView: the view holds no grid");
  GridPartitionSystem::GetUnitsInCircle(center, radius, GridPartitionSystem::GetBucketCellSizeByLevel(level), distanceCheckMode,
                                        hashMap, *bucket, result);
  std::erase_if(result, [&](Entity e) { return !positions.HasComponent(e); });
}

// --- Candidates of a range

void GridPartitionSystem::GetUnitsFrom(std::int32_t key, const GridBucketMap& posBucket) {
  posBucket.ForEach(key, [&](const GridPartitionSystemData& data) {
    // Keeps the whole record, not just the entity, because the sector and rectangle tests need its
    // position and radius.
    if (m_tempUnitSetMembers.Add(data.Entity)) m_tempUnitSet.push_back(data);
  });
}

void GridPartitionSystem::GetUnitsInGridsByRangeRaw(FVector pos, FP halfLengthX, FP halfLengthZ) {
  m_tempUnitSet.clear();
  m_tempUnitSetMembers.Clear();
  // The longer side picks the level, which limits the cells along both axes: half lengths 1 and 6
  // use level 2, where level 0 would need many more rows. The result is only a coarse set, and
  // callers must apply their own shape test.
  const std::int32_t level = GetUnitBucketLevel(std::max(halfLengthX, halfLengthZ));
  const GridBucketMap& bucket = m_unitMultiResolutionPosBucket[static_cast<std::size_t>(level)];
  const CellRange range = RangeOf(pos, halfLengthX, halfLengthZ, GetBucketCellSizeByLevel(level));
  for (std::int64_t ix = range.MinX; ix <= range.MaxX; ++ix) {
    for (std::int64_t iz = range.MinZ; iz <= range.MaxZ; ++iz) {
      GetUnitsFrom(Hash(static_cast<std::int32_t>(ix), static_cast<std::int32_t>(iz)), bucket);
    }
  }
}

// --- Sector

std::vector<Entity> GridPartitionSystem::GetUnitsInCircleSector(FVector center, FVector orientation, FP angleDegrees, FP outerRadius,
                                                                FP innerRadius, DistanceCheckModes distanceCheckMode) {
  std::vector<Entity> list;
  GetUnitsInCircleSector(center, orientation, angleDegrees, outerRadius, innerRadius, distanceCheckMode, list);
  return list;
}

void GridPartitionSystem::GetUnitsInCircleSector(FVector center, FVector orientation, FP angleDegrees, FP outerRadius, FP innerRadius,
                                                 DistanceCheckModes distanceCheckMode, std::vector<Entity>& list) {
  list.clear();
  // Flattened before normalizing, so that a tilted direction still has unit length on the ground,
  // as the dot product with the cosine requires.
  orientation.y = FP::Zero;
  orientation.Normalize();
  GetUnitsInGridsByRangeRaw(center, outerRadius, outerRadius);
  if (DebugToggle::DrawAllAreaSearch && m_debugDraw != nullptr)
    m_debugDraw->DrawSector(GroundPoint(center), innerRadius, outerRadius, angleDegrees, orientation, AreaSearchDebugDraw::Segments,
                            AreaSearchDebugDraw::Seconds());
  // Cosine falls as the angle grows, so a smaller dot product means outside. For 90 degrees the
  // limit is cos 45, about 0.707: a unit 40 degrees off gives 0.766 and stays, one 50 degrees off
  // gives 0.643 and is skipped.
  const FP cosHalf = FP::Cos(angleDegrees * FP::Deg2Rad * FP::Half);
  const bool closestEdge = distanceCheckMode == ::vorn::engine::proto::CHECK_CLOSEST_EDGE;
  const Platform::Ecs::EntityManager& manager = EntityManager();
  for (const GridPartitionSystemData& candidate : m_tempUnitSet) {
    if (!manager.Exists(candidate.Entity)) continue;
    const FVector v(candidate.Position.x - center.x, FP::Zero, candidate.Position.z - center.z);
    const FVector n = v.normalized();
    if (FVector::Dot(n, orientation) < cosHalf) continue;
    const FP d2 = v.sqrMagnitude();
    const FP outer = closestEdge ? outerRadius + candidate.Radius : outerRadius;
    if (d2 > outer * outer) continue;
    if (!closestEdge) {
      if (d2 < innerRadius * innerRadius) continue;
    } else if (candidate.Radius < innerRadius) {
      const FP inner = innerRadius - candidate.Radius;
      if (d2 < inner * inner) continue;
    }
    list.push_back(candidate.Entity);
  }
}

// --- Rectangle

std::vector<Entity> GridPartitionSystem::GetUnitsInRectangle(FVector center, FVector orientation, FP width, FP length, FP offsetForward,
                                                             FP offsetRight, DistanceCheckModes distanceCheckMode) {
  std::vector<Entity> list;
  GetUnitsInRectangle(center, orientation, width, length, offsetForward, offsetRight, distanceCheckMode, list);
  return list;
}

void GridPartitionSystem::GetUnitsInRectangle(FVector center, FVector orientation, FP width, FP length, FP offsetForward, FP offsetRight,
                                              DistanceCheckModes distanceCheckMode, std::vector<Entity>& list) {
  list.clear();
  orientation.y = FP::Zero;
  orientation.Normalize();
  center.y = FP::Zero;
  // The shape as asked, before the offsets move its centre.
  if (DebugToggle::DrawAllAreaSearch && m_debugDraw != nullptr)
    m_debugDraw->DrawRectangle(center, orientation, width, length, AreaSearchDebugDraw::Seconds());
  // Perpendicular to the orientation on the ground and of unit length; an orientation along +z
  // gives +x.
  const FVector right = FVector::Cross(FVector::up(), orientation);
  // The offsets must be applied before the bounding box and the edge points are derived, since
  // both are built around the moved centre.
  center = center + orientation * offsetForward;
  center = center + right * offsetRight;

  // A rectangle is unchanged by a half turn, so flipping keeps m from going negative and shrinking
  // the box. For orientation (0.6, 0, -0.8), width 2 and length 10, m is 0.8 and g is 0.6, giving
  // half lengths 3.8 in x and 4.6 in z.
  const FVector o = orientation.z < FP::Zero ? FVector::Negate(orientation) : orientation;
  const FP m = FVector::Dot(o, FVector::forward());
  const FP g = FVector::Cross(o, FVector::forward()).magnitude();
  const FP halfLengthX = (m * width + g * length) * FP::Half;
  const FP halfLengthZ = (m * length + g * width) * FP::Half;
  GetUnitsInGridsByRangeRaw(center, halfLengthX, halfLengthZ);

  // These four points are the middles of the sides. Each serves as the anchor of a half-plane test
  // below, and a unit must be on the inner side of all four.
  const FVector front = center + (orientation * length) * FP::Half;
  const FVector back = center - (orientation * length) * FP::Half;
  const FVector rightEdge = center + (right * width) * FP::Half;
  const FVector leftEdge = center - (right * width) * FP::Half;
  const bool closestEdge = distanceCheckMode == ::vorn::engine::proto::CHECK_CLOSEST_EDGE;
  const Platform::Ecs::EntityManager& manager = EntityManager();
  for (const GridPartitionSystemData& candidate : m_tempUnitSet) {
    if (!manager.Exists(candidate.Entity)) continue;
    FVector p(candidate.Position.x, FP::Zero, candidate.Position.z);
    // By closest edge, one point stands for the unit: its centre moved by its radius towards the
    // rectangle's centre. With length 10 along z and the centre at the origin, a unit of radius 1
    // at z = 5.5 is tested at 4.5 and passes the front side at 5.
    if (closestEdge) p = p + (center - p).normalized() * candidate.Radius;
    if (FVector::Dot(p - front, orientation) > FP::Zero) continue;
    if (FVector::Dot(p - back, FVector::Negate(orientation)) > FP::Zero) continue;
    if (FVector::Dot(p - rightEdge, right) > FP::Zero) continue;
    if (FVector::Dot(p - leftEdge, FVector::Negate(right)) <= FP::Zero) list.push_back(candidate.Entity);
  }
}

// --- Children

std::vector<Entity> GridPartitionSystem::GetChildrenUnits(Entity e) {
  // Reads the entity's live buffer and not the grid, so the answer does not depend on the last
  // rebuild.
  std::vector<Entity> list;
  Platform::Ecs::EntityManager& manager = EntityManager();
  if (!manager.HasBuffer<ChildrenEntityBufferElement>(e)) return list;
  for (const ChildrenEntityBufferElement& child : manager.GetBuffer<ChildrenEntityBufferElement>(e, true)) list.push_back(child.ChildUnit);
  return list;
}

}  // namespace VORN::Engine::Simulation
