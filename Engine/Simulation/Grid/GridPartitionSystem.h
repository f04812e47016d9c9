#pragma once
// GridPartitionSystem: every unit of the simulation in a hash of ground cells at three
// resolutions, rebuilt from scratch in every admitted tick, and the area queries answered from it.
//
// Cells and distances use x and z only. Level n (0, 1, 2) has square cells of side 2 << n world
// units (2, 4, 8); a unit goes into every cell its bounding square touches, at every level. A
// query picks the level from its size, so a query smaller than 2 scans at most 3 x 3 cells of 2.
//
// Order (callers shuffle with the simulation's random generator and then sort, so order is
// state): every query returns its units by cell, x ascending and within it z ascending; within a
// cell the newest record first; each unit once, at the first cell that yields it. Cells are
// keyed by a 32-bit hash of their coordinates, and two cells whose keys coincide share one list
// of records: a unit of such a cell is then met (and placed) at whichever of the two comes first
// in the scan.
//
// Validity: the grid holds the positions of the last rebuild (after that tick's movement) until
// the next one. Units initialised in between join through AddUnit, in front of the older records
// of their cells; units removed in between keep their records and are dropped by the queries'
// existence tests (GetChildrenUnits excepted); units moved in between are found where they were.
//
// Debug drawing: while DebugToggle::DrawAllAreaSearch is on, the system-form circle, sector and
// rectangle searches hand their shape to the debug drawer set here (world creation sets the
// host's); off, or without a drawer, they only test the switch.
//
// Threads: the rebuild runs to completion inside the update. The system-form queries share
// scratch sets and must not run concurrently; GridPartitionDataView queries use their own.

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "Engine/Simulation/Evaluation/WorldQueries.h"
#include "Engine/Simulation/Grid/AreaSearchDebugDraw.h"
#include "Engine/Simulation/Evaluation/WorldView.h"
#include "Engine/Simulation/Grid/GridBuckets.h"
#include "Engine/Simulation/World/Bootstrap.h"
#include "platform/ecs/ComponentLookup.h"
#include "platform/ecs/EntityQuery.h"
#include "vorn/engine/effect.pb.h"

namespace VORN::Engine::Simulation {

namespace Components {
struct PositionComponent;
}

using DistanceCheckModes = ::vorn::engine::proto::DistanceCheckModes;

class GridPartitionSystem : public Bootstrap::DeterministicJobComponentSystemWithInitializer, public GridQueries {
 public:
  static constexpr std::int32_t BASE_CELL_SIZE = 2;
  static constexpr std::int32_t CELL_SIZE_L1 = 4;
  static constexpr std::int32_t CELL_SIZE_L2 = 8;
  static constexpr std::int32_t UNIT_BUCKET_RESOLUTION_LEVLES = 3;

  // --- Cells
  // floor(v / cellSize) as a 32-bit integer (the FP quotient, rounded to nearest, then floored);
  // a cell size of 0 gives -1.
  static std::int32_t Quantize(FP v, FP cellSize) noexcept;
  // The 32-bit key of cell (qx, qz), in wrapping two's-complement arithmetic.
  static std::int32_t Hash(std::int32_t qx, std::int32_t qz) noexcept;
  static std::int32_t Hash(const FVector& v, FP cellSize) noexcept { return Hash(Quantize(v.x, cellSize), Quantize(v.z, cellSize)); }
  // Below 2: level 0; from 2 to below 4: level 1; 4 and more: level 2.
  static std::int32_t GetUnitBucketLevel(FP size) noexcept;
  // 2 << level.
  static FP GetBucketCellSizeByLevel(std::int32_t level) noexcept { return FP(static_cast<std::int32_t>(2 << level)); }

  // --- Insertion
  // Inserts a unit at once into the three levels, into every cell its bounding square touches,
  // ahead of the records of the last rebuild in those cells.
  void AddUnit(Entity e, FVector pos, FP radius);

  // --- Queries (each returns a new list that belongs to the caller)
  // Units whose centre (CHECK_CENTER_ONLY) or circle (CHECK_CLOSEST_EDGE) lies within `radius`
  // of `center`, limit included; only units that still exist.
  std::vector<Entity> GetUnitsInCircle(FVector center, FP radius, DistanceCheckModes distanceCheckMode);
  // The same units in the same order, appended to `result` (what it held stays); the form the
  // formula and validator evaluation asks through GridQueries. It uses its own scratch set.
  void GetUnitsInCircle(FVector center, FP radius, DistanceCheckModes distanceCheckMode, std::vector<Entity>& result) const override;
  // Units in the ring sector between innerRadius and outerRadius that opens angleDegrees
  // (in total) around `orientation`; the angle is tested on the unit's centre direction.
  std::vector<Entity> GetUnitsInCircleSector(FVector center, FVector orientation, FP angleDegrees, FP outerRadius, FP innerRadius,
                                             DistanceCheckModes distanceCheckMode);
  // The same units in the same order, in `result` (replacing what it held).
  void GetUnitsInCircleSector(FVector center, FVector orientation, FP angleDegrees, FP outerRadius, FP innerRadius,
                              DistanceCheckModes distanceCheckMode, std::vector<Entity>& result);
  // Units in the rectangle `length` long along `orientation` and `width` wide across it, centred
  // on `center` moved by offsetForward along the orientation and offsetRight to its right. Edges
  // count as inside.
  std::vector<Entity> GetUnitsInRectangle(FVector center, FVector orientation, FP width, FP length,
                                          DistanceCheckModes distanceCheckMode) {
    return GetUnitsInRectangle(center, orientation, width, length, FP::Zero, FP::Zero, distanceCheckMode);
  }
  std::vector<Entity> GetUnitsInRectangle(FVector center, FVector orientation, FP width, FP length, FP offsetForward,
                                          FP offsetRight, DistanceCheckModes distanceCheckMode);
  // The same units in the same order, in `result` (replacing what it held).
  void GetUnitsInRectangle(FVector center, FVector orientation, FP width, FP length, FP offsetForward, FP offsetRight,
                           DistanceCheckModes distanceCheckMode, std::vector<Entity>& result);
  // The children of `e` in the order of its children buffer; the children are not tested for
  // existence. A unit that is gone (or has no children buffer) has none.
  std::vector<Entity> GetChildrenUnits(Entity e);

  // The circle scan shared by both query forms: appends to `list` every unit of the cells that
  // the circle's bounding square touches that passes the distance test, de-duplicated through
  // `hashMap` (the first encounter decides).
  static void GetUnitsInCircle(FVector center, FP radius, FP cellSize, DistanceCheckModes distanceCheckMode, EntityStampSet& hashMap,
                               const GridBucketMap& bucket, std::vector<Entity>& list);

  // --- Debug drawing (the drawer must outlive the system or be unset first)
  void SetDebugDraw(AreaSearchDebugDraw* drawer) noexcept { m_debugDraw = drawer; }
  bool HasDebugDraw() const noexcept { return m_debugDraw != nullptr; }

  // --- State
  const GridBucketMap& Bucket(std::int32_t level) const { return m_unitMultiResolutionPosBucket.at(static_cast<std::size_t>(level)); }
  std::int32_t BucketItemCount() const noexcept { return m_bucketItemCount; }
  std::int32_t CurrentBucketSize() const noexcept { return m_currentBucketSize; }

 protected:
  void InitializeCrossReferences(Bootstrap::GameWorld&) override {}
  void CleanupCrossReferences() override {}
  void OnCreate() override;
  // The rebuild of a tick, run to completion before it returns.
  Platform::Ecs::JobHandle OnDeterministicUpdate(Platform::Ecs::JobHandle inputDeps) override;

 public:
  GridPartitionSystem() = default;
  GridPartitionSystem(const GridPartitionSystem&) = delete;  // the levels point at m_units
  GridPartitionSystem& operator=(const GridPartitionSystem&) = delete;
  // Test and benchmark entry: the rebuild without the tick gate.
  void Rebuild();

 private:
  void AdjustCapacity(std::int32_t add);
  // Candidates of a range: the records of the cells of the box (pos +- half lengths), in scan
  // order, one per entity, into m_tempUnitSet.
  void GetUnitsInGridsByRangeRaw(FVector pos, FP halfLengthX, FP halfLengthZ);
  void GetUnitsFrom(std::int32_t key, const GridBucketMap& posBucket);

  // Inserts the records the rebuild has collected, level by level in the order collected.
  void FlushPending();

  // Appends `record` to the unit table and names it under every cell its bounding square touches
  // at every level: at once, or (batched) collected for FlushPending.
  void InsertUnit(const GridPartitionSystemData& record, bool batched);

  struct PendingRecord {
    std::int32_t Key;
    std::int32_t Unit;
  };

  GridBucketMap::UnitTable m_units;  // every record of the grid, shared by the three levels
  std::array<GridBucketMap, 3> m_unitMultiResolutionPosBucket{GridBucketMap(&m_units), GridBucketMap(&m_units), GridBucketMap(&m_units)};
  std::array<std::vector<PendingRecord>, 3> m_pending;  // the rebuild's records not yet inserted
  std::int32_t m_bucketItemCount = 0;
  std::int32_t m_currentBucketSize = 512;
  EntityStampSet m_visited{512};
  EntityStampSet m_tempUnitSetMembers{512};
  std::vector<GridPartitionSystemData> m_tempUnitSet;  // in first-insertion order
  Platform::Ecs::EntityQuery m_entityQuery;
  AreaSearchDebugDraw* m_debugDraw = nullptr;
};

// Read access to the three bucket maps of a grid, for queries from jobs: each query uses its own
// de-duplication set, so several may run while nothing writes the grid.
struct GridPartitionDataView {
  const GridBucketMap* UnitPosBucket_Level_0 = nullptr;
  const GridBucketMap* UnitPosBucket_Level_1 = nullptr;
  const GridBucketMap* UnitPosBucket_Level_2 = nullptr;

  GridPartitionDataView() = default;
  explicit GridPartitionDataView(const GridPartitionSystem& partitionSystem)
      : UnitPosBucket_Level_0(&partitionSystem.Bucket(0)),
        UnitPosBucket_Level_1(&partitionSystem.Bucket(1)),
        UnitPosBucket_Level_2(&partitionSystem.Bucket(2)) {}

  // Appends the circle's units to `result`, then compacts the whole list (entries already there
  // included), keeping in order the entities that `positions` still holds a position for.
  void GetUnitsInCircle(const Platform::Ecs::ComponentLookup<Components::PositionComponent>& positions, FVector center, FP radius,
                        DistanceCheckModes distanceCheckMode, std::vector<Entity>& result) const;
  void GetUnitsInCircle(const WorldView& worldView, FVector center, FP radius, DistanceCheckModes distanceCheckMode,
                        std::vector<Entity>& result) const {
    GetUnitsInCircle(worldView.PositionData, center, radius, distanceCheckMode, result);
  }
};

// Inline: a rebuild quantizes every unit's box at every level.
inline std::int32_t GridPartitionSystem::Quantize(FP v, FP cellSize) noexcept {
  const std::int64_t divisor = cellSize.RawValue();
  if (divisor >= FP::ONE && (divisor & (divisor - 1)) == 0) {
    // A cell size of 2^k (every grid level): the FP quotient is the magnitude shifted right by k
    // with halves rounded away from zero, exactly as FP division computes it, without dividing.
    const int k = std::countr_zero(static_cast<std::uint64_t>(divisor)) - FP::FRACTIONAL_PLACES;
    const std::int64_t raw = v.RawValue();
    const std::uint64_t magnitude = raw < 0 ? 0 - static_cast<std::uint64_t>(raw) : static_cast<std::uint64_t>(raw);
    const std::uint64_t quotient = k == 0 ? magnitude : (magnitude + (std::uint64_t{1} << (k - 1))) >> k;
    const std::int64_t signedQuotient = raw < 0 ? static_cast<std::int64_t>(0 - quotient) : static_cast<std::int64_t>(quotient);
    return FP::Floor(FP::FromRaw(signedQuotient)).AsInt();
  }
  return FP::Floor(v / cellSize).AsInt();
}

}  // namespace VORN::Engine::Simulation
