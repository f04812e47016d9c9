// The static obstacles of local avoidance: the outlines of the level's graphs become obstacles
// only with VORNPlayer.NoBrackMoor on and VORNPlayer.DisableNavmeshObstaclesInRvo off, the
// navmesh's tile by tile as traced, the grid's closed and reversed; and a unit walking straight
// at a wall is then kept off it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Simulation/Movement/MoveSystem.h"
#include "Engine/Simulation/Movement/PathfindingSystem.h"
#include "platform/ecs/EntityManager.h"
#include "platform/ecs/World.h"
#include "platform/pathfinding/Pathfinder.h"

namespace VORN::Engine::Simulation {
namespace {

namespace Ecs = Platform::Ecs;
namespace Pf = Platform::Pathfinding;
using namespace Movement;
using Components::PositionComponent;
using Components::UnitComponent;
using Components::UnitStateFlags;
using Components::UnitStatsComponent;

void AddQuad(Pf::WalkableGeometry& g, float x0, float z0, float x1, float z1) {
  const auto base = static_cast<std::uint32_t>(g.Vertices.size());
  g.Vertices.insert(g.Vertices.end(), {{x0, 0, z0}, {x0, 0, z1}, {x1, 0, z1}, {x1, 0, z0}});
  g.Indices.insert(g.Indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

// A 20 x 10 floor around a pillar at x 9..11, z 3..7, as a navmesh (tiles of 8) and as a grid
// of unit cells; either may be left out.
std::shared_ptr<Pf::Pathfinder> PillarFloor(bool navMesh, bool grid) {
  Pf::PathfindingData data;
  if (navMesh) {
    data.NavMesh.emplace();
    data.NavMesh->Settings.CellSize = 0.25f;
    data.NavMesh->Settings.CellHeight = 0.1f;
    data.NavMesh->Settings.TileSize = 8.0f;
    Pf::WalkableGeometry& g = data.NavMesh->Geometry;
    AddQuad(g, 0, 0, 20, 3);
    AddQuad(g, 0, 7, 20, 10);
    AddQuad(g, 0, 3, 9, 7);
    AddQuad(g, 11, 3, 20, 7);
  }
  if (grid) {
    data.Grid.emplace();
    data.Grid->Settings.Width = 20;
    data.Grid->Settings.Depth = 10;
    for (int z = 0; z < 10; ++z)
      for (int x = 0; x < 20; ++x) data.Grid->Walkable.push_back(x >= 9 && x < 11 && z >= 3 && z < 7 ? 0 : 1);
  }
  std::string error;
  std::unique_ptr<Pf::Pathfinder> pathfinder = Pf::Pathfinder::Create(data, error);
  EXPECT_NE(pathfinder, nullptr) << error;
  return std::shared_ptr<Pf::Pathfinder>(std::move(pathfinder));
}

// The move and path-finding systems over one floor, with the two switches.
struct Floor {
  Floor(std::shared_ptr<Pf::Pathfinder> graphs, bool noBrackMoor, bool disable) {
    pathfinding.SetPathfinder(std::move(graphs));
    pathfinding.SetNoBrackMoor(noBrackMoor);
    pathfinding.SetDisableNavmeshObstaclesInRvo(disable);
    move.SetPathfindingSystem(&pathfinding);
    archetype = manager().CreateArchetype<PositionComponent, UnitStatsComponent, UnitComponent, MovementComponent,
                                          WaypointsMoveComponent, PathfindingStateComponent, RvoComponent, PathfindingWayPoints>();
  }
  Ecs::EntityManager& manager() { return world.EntityManager(); }

  // A ground unit of radius 0.5 that walks straight to `to` at 2 per second, ignoring paths.
  Ecs::Entity StraightWalker(FVector from, FVector to) {
    const Ecs::Entity e = manager().CreateEntity(archetype);
    manager().SetComponentData(e, PositionComponent(from));
    UnitStatsComponent stats;
    stats.EntityState = Components::EntityState::Normal;
    stats.UnitState.Set(UnitStateFlags::Ground, true);
    stats.UnitState.IgnorePathing.StaticCount = 1;
    stats.OriginalRadius = FP(0.5);
    manager().SetComponentData(e, stats);
    manager().SetComponentData(e, MovementComponent(FP(2), FP::Zero));
    EXPECT_TRUE(move.MoveToLocation(e, to, true));
    return e;
  }
  void Tick() {
    time += step;
    pathfinding.Tick(time, step);
    move.Tick(step);
  }

  Ecs::World world{"Obstacles"};
  PathfindingSystem& pathfinding = world.GetOrCreateSystem<PathfindingSystem>();
  MoveSystem& move = world.GetOrCreateSystem<MoveSystem>();
  Ecs::EntityArchetype archetype;
  FP step = FP(0.0625);
  FP time;
};

// What the obstacles must be: the navmesh's outlines as traced, then the grid's closed and
// reversed (the grid's up and the XZ plane's normal both point up).
std::vector<Pf::RvoSimulator::Obstacle> ExpectedObstacles(const Pf::Pathfinder& graphs) {
  std::vector<Pf::RvoSimulator::Obstacle> expected;
  const auto ground = [](const Pf::GraphContour& c) {
    std::vector<Pf::Vec2f> points;
    for (const Pf::Vec3f& p : c.Points) points.push_back(p.Ground());
    return points;
  };
  if (graphs.NavMesh() != nullptr) {
    for (const Pf::GraphContour& c : graphs.NavMesh()->TileContours()) expected.push_back({ground(c), 1.0f, c.Closed});
  }
  if (graphs.Grid() != nullptr) {
    for (const Pf::GraphContour& c : graphs.Grid()->Contours(0.4f)) {
      std::vector<Pf::Vec2f> points = ground(c);
      std::reverse(points.begin(), points.end());
      expected.push_back({points, 1.0f, true});
    }
  }
  return expected;
}

void ExpectObstacles(const std::vector<Pf::RvoSimulator::Obstacle>& actual, const std::vector<Pf::RvoSimulator::Obstacle>& expected,
                     const std::string& name) {
  ASSERT_EQ(actual.size(), expected.size()) << name;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(actual[i].Points, expected[i].Points) << name << " obstacle " << i;
    EXPECT_EQ(actual[i].Height, 1.0f) << name << " obstacle " << i;
    EXPECT_EQ(actual[i].Closed, expected[i].Closed) << name << " obstacle " << i;
  }
}

// Twice the signed area of a closed loop in (x, z): positive counter-clockwise from +x to +z.
float SignedArea2(const std::vector<Pf::Vec2f>& loop) {
  float sum = 0.0f;
  for (std::size_t i = 0; i < loop.size(); ++i) sum += Pf::Cross(loop[i], loop[(i + 1) % loop.size()]);
  return sum;
}

TEST(PathfindingObstacles, OnlyNoBrackMoorWithoutTheDisableSwitchTurnsTheOutlinesIntoObstacles) {
  struct Case {
    const char* name;
    bool noBrackMoor, disable, navMesh, grid;
    bool added;
  };
  const Case cases[] = {
      {"stand-alone (both off)", false, false, true, true, false},
      {"NoBrackMoor", true, false, true, false, true},
      {"NoBrackMoor, obstacles disabled", true, true, true, false, false},
      {"obstacles disabled alone", false, true, true, false, false},
      {"NoBrackMoor on a grid", true, false, false, true, true},
      {"NoBrackMoor on both graphs", true, false, true, true, true},
  };
  for (const Case& c : cases) {
    const std::shared_ptr<Pf::Pathfinder> graphs = PillarFloor(c.navMesh, c.grid);
    ASSERT_NE(graphs, nullptr);
    Floor floor(graphs, c.noBrackMoor, c.disable);
    EXPECT_TRUE(floor.pathfinding.RvoSimulator().Obstacles().empty()) << c.name << ": before the graphs are used";
    floor.Tick();
    floor.Tick();  // once only
    const auto& obstacles = floor.pathfinding.RvoSimulator().Obstacles();
    if (!c.added) {
      EXPECT_TRUE(obstacles.empty()) << c.name;
      continue;
    }
    const std::vector<Pf::RvoSimulator::Obstacle> expected = ExpectedObstacles(*graphs);
    ASSERT_FALSE(expected.empty()) << c.name;
    ExpectObstacles(obstacles, expected, c.name);
    if (c.grid && !c.navMesh) {
      // The grid's outer outline and the pillar, each once reversed: clockwise, the pillar
      // counter-clockwise; so the walkable area is on their right, as on the navmesh.
      ASSERT_EQ(obstacles.size(), 2u) << c.name;
      EXPECT_EQ(obstacles[0].Points, (std::vector<Pf::Vec2f>{{0, 10}, {20, 10}, {20, 0}, {0, 0}}));
      EXPECT_EQ(obstacles[1].Points, (std::vector<Pf::Vec2f>{{11, 3}, {11, 7}, {9, 7}, {9, 3}}));
      EXPECT_LT(SignedArea2(obstacles[0].Points), 0.0f);
      EXPECT_GT(SignedArea2(obstacles[1].Points), 0.0f);
    }
    if (c.navMesh && !c.grid) {
      // Tiles of 8 over a 20 x 10 floor: the outer outline in open pieces that end on tile
      // borders; the pillar, inside one tile, the one closed outline.
      EXPECT_EQ(std::count_if(obstacles.begin(), obstacles.end(), [](const auto& o) { return o.Closed; }), 1) << c.name;
    }
  }
}

TEST(PathfindingObstacles, NewGraphsDropTheOldObstaclesAndBringTheirOwn) {
  Floor floor(PillarFloor(true, false), true, false);
  floor.Tick();
  ASSERT_FALSE(floor.pathfinding.RvoSimulator().Obstacles().empty());
  const std::shared_ptr<Pf::Pathfinder> grid = PillarFloor(false, true);
  floor.pathfinding.SetPathfinder(grid);
  EXPECT_TRUE(floor.pathfinding.RvoSimulator().Obstacles().empty());
  floor.Tick();
  ExpectObstacles(floor.pathfinding.RvoSimulator().Obstacles(), ExpectedObstacles(*grid), "grid");
}

TEST(PathfindingObstacles, AUnitWalkingStraightAtThePillarIsKeptOffItOnlyWithObstacles) {
  struct Case {
    const char* name;
    bool navMesh;
    bool noBrackMoor, disable;
    bool kept;
  };
  const Case cases[] = {
      {"navmesh outlines", true, true, false, true},
      {"grid outlines", false, true, false, true},
      {"stand-alone", true, false, false, false},
      {"obstacles disabled", true, true, true, false},
  };
  for (const Case& c : cases) {
    Floor floor(PillarFloor(c.navMesh, !c.navMesh), c.noBrackMoor, c.disable);
    const Ecs::Entity unit = floor.StraightWalker(FVector(FP(4), FP(0), FP(5)), FVector(FP(16), FP(0), FP(5)));
    // The nearest the unit comes to an obstacle (when there are any) and to the pillar.
    float closestObstacle = 100.0f;
    float closestPillar = 100.0f;
    for (int i = 0; i < 160; ++i) {
      floor.Tick();
      const FVector at = floor.manager().GetComponentData<PositionComponent>(unit).Value;
      const Pf::Vec2f p{at.x.AsFloat(), at.z.AsFloat()};
      for (const auto& o : floor.pathfinding.RvoSimulator().Obstacles()) {
        const std::size_t n = o.Points.size();
        for (std::size_t k = 0; k + 1 < n + (o.Closed ? 1 : 0); ++k) {
          const Pf::Vec2f a = o.Points[k];
          const Pf::Vec2f ab = o.Points[(k + 1) % n] - a;
          const float t = std::clamp(Pf::Dot(p - a, ab) / Pf::LengthSquared(ab), 0.0f, 1.0f);
          closestObstacle = std::min(closestObstacle, Pf::Length(a + ab * t - p));
        }
      }
      const float dx = std::max({9.0f - p.x, 0.0f, p.x - 11.0f});
      const float dz = std::max({3.0f - p.y, 0.0f, p.y - 7.0f});
      closestPillar = std::min(closestPillar, std::hypot(dx, dz));
    }
    const FVector end = floor.manager().GetComponentData<PositionComponent>(unit).Value;
    if (c.kept) {
      EXPECT_GE(closestObstacle, 0.4995f) << c.name;  // its radius, less a rounding
      EXPECT_GT(closestPillar, 0.0f) << c.name;
      EXPECT_LT(end.x, FP(9)) << c.name;
    } else {
      EXPECT_TRUE(floor.pathfinding.RvoSimulator().Obstacles().empty()) << c.name;
      EXPECT_EQ(closestPillar, 0.0f) << c.name;  // straight through
      EXPECT_EQ(end, FVector(FP(16), FP(0), FP(5))) << c.name;
    }
  }
}

}  // namespace
}  // namespace VORN::Engine::Simulation
