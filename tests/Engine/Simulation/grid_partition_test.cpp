#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Evaluation/WorldView.h"
#include "Engine/Simulation/Grid/GridPartitionSystem.h"
#include "Engine/Simulation/World/DebugToggle.h"
#include "SimulationTesting.h"

namespace VORN::Engine::Simulation {
namespace {

using Components::PositionComponent;
using Components::UnitStatsComponent;
using Platform::Ecs::Entity;
namespace pb = ::vorn::engine::proto;

constexpr DistanceCheckModes kEdge = pb::CHECK_CLOSEST_EDGE;
constexpr DistanceCheckModes kCenter = pb::CHECK_CENTER_ONLY;

FP D(double v) { return FP::FromRaw(static_cast<std::int64_t>(v * 4294967296.0)); }
FVector At(double x, double z) { return FVector(D(x), FP::Zero, D(z)); }

struct GridFixture : Testing::SimulationFixture {
  GridPartitionSystem& Grid = *World->GetExistingSimulationSystem<GridPartitionSystem>();

  Entity Unit(double x, double z, double radius = 0) {
    const Entity e = MakeUnit(0, 1, At(x, z));
    UnitStatsComponent stats;
    stats.EntityState = Components::EntityState::Normal;
    stats.OriginalRadius = D(radius);
    Manager.SetComponentData(e, stats);
    return e;
  }
};

TEST(GridKeys, HashOfCells) {
  struct Case {
    std::int32_t qx, qz, key;
  };
  for (const Case& c : {Case{0, 0, 0}, Case{1, 0, 117050868}, Case{0, 1, 294921}, Case{0, -1, 262152},
                        Case{100, -50, -1165822725}, Case{1, 1, 116821485}, Case{-1, -1, 116821485},
                        Case{-1, 1, 117313020}, Case{1, -1, 117313020}}) {
    EXPECT_EQ(GridPartitionSystem::Hash(c.qx, c.qz), c.key) << c.qx << "," << c.qz;
  }
  // Wrap-around arithmetic at the int32 limits is defined and stable.
  EXPECT_EQ(GridPartitionSystem::Hash(INT32_MAX, INT32_MIN), GridPartitionSystem::Hash(INT32_MAX, INT32_MIN));
}

TEST(GridKeys, QuantizeAndLevels) {
  struct Q {
    double v, cell;
    std::int32_t q;
  };
  for (const Q& c : {Q{1.999, 2, 0}, Q{2.0, 2, 1}, Q{-0.001, 2, -1}, Q{-2.0, 2, -1}, Q{-2.001, 2, -2}, Q{7.99, 8, 0}, Q{5, 0, -1}}) {
    EXPECT_EQ(GridPartitionSystem::Quantize(D(c.v), D(c.cell)), c.q) << c.v << " / " << c.cell;
  }
  struct L {
    double size;
    std::int32_t level;
  };
  for (const L& c : {L{0, 0}, L{1.999, 0}, L{2, 1}, L{3.999, 1}, L{4, 2}, L{1000, 2}}) {
    EXPECT_EQ(GridPartitionSystem::GetUnitBucketLevel(D(c.size)), c.level) << c.size;
  }
  EXPECT_EQ(GridPartitionSystem::GetBucketCellSizeByLevel(2), FP(8));
}

// The cell sizes of the levels take a path without division: it must give what floor of the FP
// quotient gives, at cell boundaries (one raw unit either side), at the limits and at random.
TEST(GridKeys, QuantizeMatchesTheFixedPointQuotient) {
  std::mt19937_64 rng(99);
  std::vector<std::int64_t> raws{0, 1, -1, INT64_MAX, INT64_MIN, INT64_MIN + 1, INT64_MAX - 1};
  for (std::int64_t cell = -40; cell <= 40; ++cell) {
    for (std::int64_t delta : {-2, -1, 0, 1, 2}) {
      raws.push_back(cell * (std::int64_t{1} << 32) + delta);
      raws.push_back(cell * (std::int64_t{1} << 31) + delta);
    }
  }
  for (int i = 0; i < 20000; ++i) raws.push_back(static_cast<std::int64_t>(rng()) >> (rng() % 40));
  for (const FP cellSize : {FP(1), FP(2), FP(4), FP(8), FP(16), FP(3), D(0.5), FP::FromRaw(1)}) {
    for (const std::int64_t raw : raws) {
      const FP v = FP::FromRaw(raw);
      ASSERT_EQ(GridPartitionSystem::Quantize(v, cellSize), FP::Floor(v / cellSize).AsInt()) << raw << " / " << cellSize.RawValue();
    }
  }
}

TEST(GridInsertion, UnitOccupiesEveryTouchedCellOfEachLevel) {
  GridFixture f;
  f.Unit(0.5, 0.5, 0);  // one cell per level
  f.Grid.Rebuild();
  EXPECT_EQ(f.Grid.Bucket(0).Count(), 1);
  EXPECT_EQ(f.Grid.Bucket(1).Count(), 1);
  EXPECT_EQ(f.Grid.Bucket(2).Count(), 1);

  GridFixture g;
  g.Unit(2.0, 0.5, 1);  // x 1.0..3.0: cells 0 and 1 of size 2; z -0.5..1.5: cells -1 and 0
  g.Grid.Rebuild();
  EXPECT_EQ(g.Grid.Bucket(0).Count(), 4);
  EXPECT_EQ(g.Grid.Bucket(1).Count(), 2);  // x cell 0, z cells -1 and 0 of size 4
  EXPECT_EQ(g.Grid.Bucket(2).Count(), 2);
}

TEST(GridCircle, OrderIsCellMajorNewestFirstAndEachUnitOnce) {
  GridFixture f;
  const Entity a = f.Unit(0.5, 0.5);
  const Entity b = f.Unit(0.6, 0.6);         // same cell as a, created later
  const Entity c = f.Unit(0.5, 2.5);         // cell (0, 1)
  const Entity d = f.Unit(-0.1, 2.1);        // cell (-1, 1): x before c
  const Entity wide = f.Unit(1.9, 0.5, 0.5);  // cells (0, 0) and (1, 0): reported at (0, 0)
  f.Grid.Rebuild();
  EXPECT_EQ(f.Grid.GetUnitsInCircle(At(1, 1), D(1.99), kEdge), (std::vector<Entity>{d, wide, b, a, c}));

  // A unit added during the tick comes before the rebuild's records of its cells.
  const Entity late = f.Unit(0.7, 0.7);
  f.Grid.AddUnit(late, At(0.7, 0.7), FP::Zero);
  EXPECT_EQ(f.Grid.GetUnitsInCircle(At(1, 1), D(1.99), kEdge), (std::vector<Entity>{d, late, wide, b, a, c}));
  // The next rebuild inserts it in query order: it is still the newest of its cell.
  f.Grid.Rebuild();
  EXPECT_EQ(f.Grid.GetUnitsInCircle(At(1, 1), D(1.99), kEdge), (std::vector<Entity>{d, late, wide, b, a, c}));
}

TEST(GridCircle, CollidingCellKeysShareOneListAndMoveUnitsForward) {
  // Cells (-1, -1) and (1, 1) have the same key, and so do (-1, 1) and (1, -1). A scan of the
  // 3 x 3 cells around (1, 1) meets the records of (1, 1) already at (-1, -1).
  GridFixture f;
  const Entity b = f.Unit(-0.1, -0.1);  // cell (-1, -1)
  const Entity c = f.Unit(0.5, -0.1);   // cell (0, -1)
  const Entity a = f.Unit(2.1, 2.1);    // cell (1, 1), newest
  const Entity e = f.Unit(2.1, -0.1);   // cell (1, -1), newer still: met at (-1, 1)
  f.Grid.Rebuild();
  EXPECT_EQ(f.Grid.GetUnitsInCircle(At(1, 1), D(1.99), kCenter), (std::vector<Entity>{a, b, e, c}));
}

TEST(GridCircle, DistanceLimits) {
  GridFixture f;
  const Entity onLimit = f.Unit(1, 0);          // d = r exactly
  const Entity reaching = f.Unit(0, 1.5, 0.5);  // centre outside, circle touches
  const Entity outside = f.Unit(-1.2, 0, 0.1);
  f.Grid.Rebuild();
  EXPECT_EQ(f.Grid.GetUnitsInCircle(At(0, 0), FP(1), kCenter), (std::vector<Entity>{onLimit}));
  const auto edge = f.Grid.GetUnitsInCircle(At(0, 0), FP(1), kEdge);
  EXPECT_EQ(std::count(edge.begin(), edge.end(), reaching), 1);
  EXPECT_EQ(std::count(edge.begin(), edge.end(), outside), 0);
  EXPECT_TRUE(f.Grid.GetUnitsInCircle(At(50, 50), FP(3), kEdge).empty());
}

TEST(GridQueries, RemovedUnitsAreLeftOutExceptByChildren) {
  GridFixture f;
  const Entity kept = f.Unit(0.5, 0.5);
  const Entity gone = f.Unit(0.6, 0.5);
  f.Grid.Rebuild();
  f.Manager.DestroyEntity(gone);
  EXPECT_EQ(f.Grid.GetUnitsInCircle(At(0.5, 0.5), FP(1), kEdge), (std::vector<Entity>{kept}));
  EXPECT_EQ(f.Grid.GetUnitsInCircleSector(At(0, 0.5), FVector::right(), FP(90), FP(2), FP::Zero, kEdge), (std::vector<Entity>{kept}));
  EXPECT_EQ(f.Grid.GetUnitsInRectangle(At(0.5, 0.5), FVector::forward(), FP(2), FP(2), kEdge), (std::vector<Entity>{kept}));

  // The job form filters by the position lookup, and compacts what the list held before.
  const GridPartitionDataView view(f.Grid);
  std::vector<Entity> result{gone};
  view.GetUnitsInCircle(f.Manager.GetComponentLookup<PositionComponent>(true), At(0.5, 0.5), FP(1), kEdge, result);
  EXPECT_EQ(result, (std::vector<Entity>{kept}));

  // The world view's form reads positions through the view.
  result = {gone};
  view.GetUnitsInCircle(WorldView(f.Grid, true), At(0.5, 0.5), FP(1), kEdge, result);
  EXPECT_EQ(result, (std::vector<Entity>{kept}));

  auto children = f.Manager.AddBuffer<ChildrenEntityBufferElement>(kept);
  children.Add(ChildrenEntityBufferElement(gone));
  children.Add(ChildrenEntityBufferElement(kept));
  EXPECT_EQ(f.Grid.GetChildrenUnits(kept), (std::vector<Entity>{gone, kept}));
  EXPECT_TRUE(f.Grid.GetChildrenUnits(gone).empty());
}

TEST(GridSector, AngleAndRingLimits) {
  GridFixture f;
  const Entity centre = f.Unit(0, 0);
  const Entity ahead = f.Unit(0, 1.5);
  const Entity at45 = f.Unit(1, 1);      // exactly on the edge of a 90 degree opening
  const Entity behind = f.Unit(0, -1.5);
  const Entity nearBig = f.Unit(0, 0.3, 1.0);  // inside the inner radius, radius >= inner
  f.Grid.Rebuild();
  auto has = [](const std::vector<Entity>& list, Entity e) { return std::find(list.begin(), list.end(), e) != list.end(); };

  const auto narrow = f.Grid.GetUnitsInCircleSector(At(0, 0), FVector::forward(), FP(90), FP(2), FP::Zero, kCenter);
  EXPECT_TRUE(has(narrow, ahead));
  EXPECT_FALSE(has(narrow, behind));
  EXPECT_FALSE(has(narrow, centre));  // no direction: cos 45 > 0
  // 200 degrees: the cosine of half the opening is below 0, so the centre unit counts.
  const auto wide = f.Grid.GetUnitsInCircleSector(At(0, 0), FVector::forward(), FP(200), FP(2), FP::Zero, kCenter);
  EXPECT_TRUE(has(wide, centre));
  EXPECT_TRUE(has(wide, at45));
  EXPECT_FALSE(has(wide, behind));

  const auto ringCenter = f.Grid.GetUnitsInCircleSector(At(0, 0), FVector::forward(), FP(360), FP(2), D(0.5), kCenter);
  EXPECT_FALSE(has(ringCenter, nearBig));
  const auto ringEdge = f.Grid.GetUnitsInCircleSector(At(0, 0), FVector::forward(), FP(360), FP(2), D(0.5), kEdge);
  EXPECT_TRUE(has(ringEdge, nearBig));  // its radius reaches past the inner limit
  EXPECT_FALSE(has(ringEdge, centre));
}

TEST(GridRectangle, EdgesCountAndOffsetsMoveTheCentre) {
  GridFixture f;
  const Entity onFront = f.Unit(0, 2);    // length 4 along +z: front edge at z = 2
  const Entity onSide = f.Unit(1, 0);     // width 2: right edge at x = 1
  const Entity past = f.Unit(0, 2.01);
  const Entity shifted = f.Unit(3, 5);
  f.Grid.Rebuild();
  const Entity diagonal = f.Unit(1.5, 1.5);
  const Entity besideDiagonal = f.Unit(1.5, 0);
  f.Grid.Rebuild();
  // Newest first within the cell of size 4 at (0, 0); `past` lies 0.01 beyond the front edge and
  // (1.5, 0) 0.5 beyond the right one.
  EXPECT_EQ(f.Grid.GetUnitsInRectangle(At(0, 0), FVector::forward(), FP(2), FP(4), kCenter), (std::vector<Entity>{onSide, onFront}));
  // Right of +z is +x (up x forward): 5 forward and 3 right put the centre at (3, 5).
  EXPECT_EQ(f.Grid.GetUnitsInRectangle(At(0, 0), FVector::forward(), FP(1), FP(1), FP(5), FP(3), kCenter), (std::vector<Entity>{shifted}));
  // Turned 45 degrees: the long axis runs through (1.5, 1.5); (1.5, 0) is 1.06 across it.
  const auto turned = f.Grid.GetUnitsInRectangle(At(0, 0), FVector(FP(1), FP::Zero, FP(1)), D(0.5), FP(6), kCenter);
  EXPECT_NE(std::find(turned.begin(), turned.end(), diagonal), turned.end());
  EXPECT_EQ(std::find(turned.begin(), turned.end(), besideDiagonal), turned.end());
  EXPECT_EQ(std::find(turned.begin(), turned.end(), past), turned.end());
}

// Against an exhaustive scan: the grid returns exactly the units the shape tests accept, for many
// random layouts, sizes at every level and both distance modes.
TEST(GridCircle, MatchesBruteForceOnRandomLayouts) {
  std::mt19937 rng(1234);
  std::uniform_real_distribution<double> pos(-30, 30), rad(0, 1.5), qr(0, 12);
  for (int layout = 0; layout < 6; ++layout) {
    GridFixture f;
    std::vector<Entity> units;
    for (int i = 0; i < 300; ++i) units.push_back(f.Unit(pos(rng), pos(rng), rad(rng)));
    f.Grid.Rebuild();
    for (int q = 0; q < 60; ++q) {
      const FVector center = At(pos(rng), pos(rng));
      const FP radius = D(qr(rng));
      for (DistanceCheckModes mode : {kEdge, kCenter}) {
        std::vector<Entity> expected;
        for (Entity e : units) {
          const FVector p = f.Manager.GetComponentData<PositionComponent>(e).Value;
          const FP r = mode == kEdge ? radius + f.Manager.GetComponentData<UnitStatsComponent>(e).Radius() : radius;
          const FP dx = p.x - center.x, dz = p.z - center.z;
          if (dx * dx + dz * dz <= r * r) expected.push_back(e);
        }
        std::vector<Entity> got = f.Grid.GetUnitsInCircle(center, radius, mode);
        std::vector<Entity> unique = got;
        std::sort(unique.begin(), unique.end());
        EXPECT_EQ(std::adjacent_find(unique.begin(), unique.end()), unique.end()) << "a unit twice";
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(unique, expected) << "layout " << layout << " query " << q;
      }
    }
  }
}

TEST(GridCapacity, GrowsByDoublingAndNeverShrinks) {
  GridFixture f;
  for (int i = 0; i < 200; ++i) f.Unit(i, 0);
  f.Grid.Rebuild();
  EXPECT_EQ(f.Grid.CurrentBucketSize(), 2048);  // at least 4 x 200 + 256 = 1056, doubling from 512
  for (Entity e : f.Manager.CreateEntityQuery<PositionComponent>().ToEntityArray()) f.Manager.DestroyEntity(e);
  f.Grid.Rebuild();
  EXPECT_EQ(f.Grid.CurrentBucketSize(), 2048);
  EXPECT_EQ(f.Grid.Bucket(0).Count(), 0);
}

}  // namespace
}  // namespace VORN::Engine::Simulation

namespace VORN::Engine::Simulation {
namespace {

// The debug drawing of the searches: with the developer switch on, each system-form search hands
// its shape (a ground centre, its sizes, 20 segments, half a second) to the drawer; off, none,
// and the searches' results are the same either way.
struct RecordingAreaDrawer final : AreaSearchDebugDraw {
  struct Shape {
    std::string Kind;
    FVector Center, Orientation;
    FP A, B, Angle;  // circle: radius; sector: inner, outer, angle; rectangle: width, length
    std::int32_t Segments = 0;
    FP Seconds;
  };
  std::vector<Shape> shapes;
  void DrawCircle(const FVector& center, FP radius, std::int32_t segments, FP seconds) override {
    shapes.push_back({"circle", center, FVector::zero(), radius, FP::Zero, FP::Zero, segments, seconds});
  }
  void DrawSector(const FVector& center, FP innerRadius, FP outerRadius, FP angleDegrees, const FVector& orientation,
                  std::int32_t segments, FP seconds) override {
    shapes.push_back({"sector", center, orientation, innerRadius, outerRadius, angleDegrees, segments, seconds});
  }
  void DrawRectangle(const FVector& center, const FVector& orientation, FP width, FP length, FP seconds) override {
    shapes.push_back({"rectangle", center, orientation, width, length, FP::Zero, 0, seconds});
  }
};

struct AreaSearchSwitch {
  explicit AreaSearchSwitch(bool on) { DebugToggle::DrawAllAreaSearch = on; }
  ~AreaSearchSwitch() { DebugToggle::DrawAllAreaSearch = false; }
};

TEST(GridDebugDrawing, EachSearchShowsItsShapeOnlyWhileTheSwitchIsOn) {
  GridFixture f;
  for (int i = 0; i < 12; ++i) f.Unit(i % 4 - 1.5, i / 4 + 0.25, 0.3);
  f.Grid.Rebuild();
  RecordingAreaDrawer drawer;
  f.Grid.SetDebugDraw(&drawer);
  const FVector raised(FP(1), FP(3), FP(2));  // the drawing goes to its ground point
  const auto search = [&] {
    return std::vector<std::vector<Entity>>{
        f.Grid.GetUnitsInCircle(raised, D(2.5), kEdge),
        f.Grid.GetUnitsInCircleSector(raised, FVector(FP::Zero, FP(5), FP(-2)), FP(90), FP(3), FP(1), kCenter),
        f.Grid.GetUnitsInRectangle(raised, FVector(FP(3), FP(1), FP::Zero), FP(2), FP(4), FP(1), FP(1), kCenter)};
  };
  ASSERT_FALSE(DebugToggle::DrawAllAreaSearch) << "off by default";
  const auto off = search();
  EXPECT_TRUE(drawer.shapes.empty());
  std::vector<std::vector<Entity>> on;
  {
    const AreaSearchSwitch drawAll(true);
    on = search();
  }
  EXPECT_EQ(on, off);
  ASSERT_EQ(drawer.shapes.size(), 3u);
  const FVector ground(FP(1), FP::Zero, FP(2));
  const auto& circle = drawer.shapes[0];
  EXPECT_EQ(circle.Kind, "circle");
  EXPECT_EQ(circle.Center, ground);
  EXPECT_EQ(circle.A, D(2.5));
  EXPECT_EQ(circle.Segments, 20);
  EXPECT_EQ(circle.Seconds, FP::Half);
  // The sector faces its orientation flattened to the ground and normalised: -z.
  const auto& sector = drawer.shapes[1];
  EXPECT_EQ(sector.Kind, "sector");
  EXPECT_EQ(sector.Center, ground);
  EXPECT_EQ(sector.Orientation, FVector(FP::Zero, FP::Zero, FP(-2)).normalized());
  EXPECT_EQ(sector.A, FP(1));
  EXPECT_EQ(sector.B, FP(3));
  EXPECT_EQ(sector.Angle, FP(90));
  EXPECT_EQ(sector.Segments, 20);
  EXPECT_EQ(sector.Seconds, FP::Half);
  // The rectangle as asked, along its orientation flattened and normalised (+x, to the last raw
  // unit as the search normalises it), at the centre before the offsets move it.
  const auto& rectangle = drawer.shapes[2];
  EXPECT_EQ(rectangle.Kind, "rectangle");
  EXPECT_EQ(rectangle.Center, ground);
  EXPECT_EQ(rectangle.Orientation, FVector(FP(3), FP::Zero, FP::Zero).normalized());
  EXPECT_EQ(rectangle.A, FP(2));
  EXPECT_EQ(rectangle.B, FP(4));
  EXPECT_EQ(rectangle.Seconds, FP::Half);

  // On without a drawer (every headless game): nothing to draw on, the same results.
  f.Grid.SetDebugDraw(nullptr);
  const AreaSearchSwitch drawAll(true);
  EXPECT_EQ(search(), off);
  EXPECT_EQ(drawer.shapes.size(), 3u);
}

// What formula and validator evaluation asks through GridQueries: the system circle query's
// units in its order, appended after what the list held, without touching the shared scratch set.
TEST(GridQueriesInterface, AppendsTheCircleQueryResult) {
  GridFixture f;
  const Entity a = f.Unit(0.5, 0.5);
  const Entity b = f.Unit(0.7, 0.5);
  const Entity gone = f.Unit(0.6, 0.6);
  const Entity far = f.Unit(20, 20);
  f.Grid.Rebuild();
  f.Manager.DestroyEntity(gone);
  const GridQueries& queries = f.Grid;
  std::vector<Entity> result{far};
  queries.GetUnitsInCircle(At(0.5, 0.5), FP(1), kEdge, result);
  EXPECT_EQ(result, (std::vector<Entity>{far, b, a}));
  EXPECT_EQ(std::vector<Entity>(result.begin() + 1, result.end()), f.Grid.GetUnitsInCircle(At(0.5, 0.5), FP(1), kEdge));
}

}  // namespace
}  // namespace VORN::Engine::Simulation
