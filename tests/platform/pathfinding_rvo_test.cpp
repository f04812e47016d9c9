// Local avoidance: who avoids whom (layers and masks), locked agents, the proposal an
// unobstructed agent makes, static obstacles (walls kept off at any speed and step, height
// ranges, very long walls, order independence), and that the result does not depend on how
// agents or obstacles were added or on how the neighbour cells are looked up.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/pathfinding/RvoSimulator.h"

namespace VORN::Platform::Pathfinding {
namespace {

constexpr std::uint32_t Ground = 1;
constexpr std::uint32_t Air = 2;

RvoSimulator::AgentId Walker(RvoSimulator& sim, Vec2f from, Vec2f to, std::uint32_t layer, std::uint32_t mask) {
  const auto id = sim.AddAgent();
  sim.SetRadius(id, 0.5f);
  sim.SetLayer(id, layer);
  sim.SetCollidesWith(id, mask);
  sim.SetPosition(id, from);
  sim.SetTarget(id, to, 2.0f, 2.02f);
  return id;
}

// Walks every agent by its proposal for `steps` steps of `dt`, as the move step does.
void Walk(RvoSimulator& sim, const std::vector<RvoSimulator::AgentId>& ids, int steps, float dt,
         std::vector<Vec2f>& positions) {
  for (int s = 0; s < steps; ++s) {
    sim.Step(dt);
    for (std::size_t i = 0; i < ids.size(); ++i) {
      const Vec2f d = sim.CalculatedTargetPoint(ids[i]) - positions[i];
      const float len = Length(d);
      const float step = std::min(sim.CalculatedSpeed(ids[i]) * dt, len);
      if (len > 0.0f) positions[i] = positions[i] + d * (step / len);
      sim.SetPosition(ids[i], positions[i]);
    }
  }
}

TEST(RvoSimulatorTest, UnobstructedAgentProposesItsTargetAtItsDesiredSpeed) {
  RvoSimulator sim;
  const auto a = Walker(sim, {0, 0}, {10, 0}, Ground, Ground);
  const auto b = Walker(sim, {0, 50}, {10, 50}, Ground, Ground);  // far away: no neighbour
  sim.Step(0.0625f);
  EXPECT_EQ(sim.CalculatedTargetPoint(a), (Vec2f{10, 0}));
  EXPECT_EQ(sim.CalculatedSpeed(a), 2.0f);
  EXPECT_EQ(sim.CalculatedTargetPoint(b), (Vec2f{10, 50}));
}

TEST(RvoSimulatorTest, HeadOnAgentsPassEachOtherOnlyWhenTheirMasksSaySo) {
  struct Case {
    const char* name;
    std::uint32_t layerB, maskA, maskB;
    bool expectDetour;
  };
  const Case cases[] = {
      {"both avoid", Ground, Ground, Ground, true},
      {"only A avoids", Ground, Ground, 0, true},
      {"different layers", Air, Ground, Ground, false},
      {"neither avoids", Ground, 0, 0, false},
  };
  for (const Case& c : cases) {
    RvoSimulator sim;
    const auto a = Walker(sim, {0, 0}, {10, 0}, Ground, c.maskA);
    const auto b = Walker(sim, {10, 0}, {0, 0}, c.layerB, c.maskB);
    std::vector<Vec2f> pos = {{0, 0}, {10, 0}};
    float closest = 100.0f;
    float maxSideways = 0.0f;
    for (int s = 0; s < 100; ++s) {
      Walk(sim, {a, b}, 1, 0.0625f, pos);
      closest = std::min(closest, Length(pos[0] - pos[1]));
      maxSideways = std::max(maxSideways, std::fabs(pos[0].y));
    }
    if (c.expectDetour) {
      EXPECT_GT(closest, 0.9f) << c.name;  // radii 0.5 + 0.5, small overlap tolerated
      EXPECT_GT(maxSideways, 0.1f) << c.name;
    } else {
      EXPECT_EQ(maxSideways, 0.0f) << c.name;
    }
  }
}

TEST(RvoSimulatorTest, LockedAgentStandsAndIsWalkedAround) {
  RvoSimulator sim;
  const auto walker = Walker(sim, {0, 0}, {10, 0}, Ground, Ground);
  const auto post = Walker(sim, {5, 0}, {20, 0}, Ground, Ground);
  sim.SetLocked(post, true);
  std::vector<Vec2f> pos = {{0, 0}, {5, 0}};
  float closest = 100.0f;
  for (int s = 0; s < 120; ++s) {
    Walk(sim, {walker, post}, 1, 0.0625f, pos);
    EXPECT_EQ(sim.CalculatedSpeed(post), 0.0f);
    EXPECT_EQ(sim.CalculatedTargetPoint(post), (Vec2f{5, 0}));
    closest = std::min(closest, Length(pos[0] - pos[1]));
  }
  EXPECT_GT(closest, 0.9f);
  EXPECT_GT(pos[0].x, 8.0f);  // it got past
}

TEST(RvoSimulatorTest, StaticObstacleIsAvoidedOnlyWithTheObstacleBit) {
  for (bool avoid : {true, false}) {
    RvoSimulator sim;
    sim.AddObstacle({{3, -0.2f}, {3, 0.2f}}, 1.0f, false);
    const auto a = Walker(sim, {0, 0}, {6, 0}, Ground, avoid ? RvoSimulator::ObstacleLayer : 0);
    std::vector<Vec2f> pos = {{0, 0}};
    float closest = 100.0f;
    for (int s = 0; s < 80; ++s) {
      Walk(sim, {a}, 1, 0.0625f, pos);
      closest = std::min(closest, std::fabs(pos[0].x - 3.0f) + std::fabs(pos[0].y));
    }
    if (avoid) {
      EXPECT_GT(closest, 0.3f);
    } else {
      EXPECT_LT(closest, 0.2f);
    }
  }
}

// The distance from `p` to the segment a-b.
float DistanceToSegment(Vec2f p, Vec2f a, Vec2f b) {
  const Vec2f ab = b - a;
  const float t = std::clamp(Dot(p - a, ab) / LengthSquared(ab), 0.0f, 1.0f);
  return Length(a + ab * t - p);
}

TEST(RvoSimulatorTest, AgentHeadingAtAWallIsKeptOffIt) {
  // A wall at x = 3 from z -20 to 20; the agent (radius 0.5) starts at the origin and wants to
  // go through it, head on or at a slant, at several speeds and steps (one longer than the
  // obstacle time horizon of 0.1 s).
  struct Case {
    const char* name;
    Vec2f target;
    float speed;
    float dt;
  };
  const Case cases[] = {
      {"head on", {6, 0}, 2.0f, 0.0625f},      {"head on, fine step", {6, 0}, 2.0f, 0.03125f},
      {"head on, fast", {6, 0}, 8.0f, 0.0625f}, {"head on, long step", {6, 0}, 2.0f, 0.25f},
      {"slanted", {6, 4}, 2.0f, 0.0625f},       {"slanted, fast", {6, 4}, 8.0f, 0.0625f},
      {"very fast", {60, 0}, 400.0f, 0.0625f},
  };
  const Vec2f a{3, -20};
  const Vec2f b{3, 20};
  for (const Case& c : cases) {
    for (const bool closed : {false, true}) {
      RvoSimulator sim;
      // As an open wall, or as the west side of a closed box.
      if (closed) {
        sim.AddObstacle({a, b, {9, 20}, {9, -20}}, 1.0f, true);
      } else {
        sim.AddObstacle({a, b}, 1.0f, false);
      }
      const auto id = Walker(sim, {0, 0}, c.target, Ground, RvoSimulator::ObstacleLayer);
      sim.SetTarget(id, c.target, c.speed, c.speed * 1.01f);
      std::vector<Vec2f> pos = {{0, 0}};
      float closest = 100.0f;
      for (int s = 0; s < 200; ++s) {
        Walk(sim, {id}, 1, c.dt, pos);
        closest = std::min(closest, DistanceToSegment(pos[0], a, b));
      }
      const std::string name = std::string(c.name) + (closed ? " (box)" : "");
      EXPECT_GE(closest, 0.4995f) << name;  // the radius, less a rounding of the slide
      EXPECT_LT(pos[0].x, 3.0f) << name;
      // It comes up to the wall, within the distance it covers in the obstacle time horizon
      // (0.1 s); at 400 units a second every move it can choose but standing still reaches the
      // wall within the horizon, so it stands.
      if (c.speed < 100.0f) {
        EXPECT_GT(pos[0].x, 2.5f - c.speed * 0.1f) << name;
      } else {
        EXPECT_EQ(pos[0], (Vec2f{0, 0})) << name;
      }
      // Slanted, it slides along the wall to the point nearest its target.
      if (c.target.y > 0.0f) {
        EXPECT_NEAR(pos[0].y, c.target.y, 0.01f) << name;
      }
    }
  }
}

TEST(RvoSimulatorTest, AnObstacleStopsOnlyAgentsWithTheBitWhoseHeightRangeMeetsIt) {
  struct Case {
    const char* name;
    std::uint32_t mask;
    float elevation;
    float obstacleHeight;
    bool kept;
  };
  const Case cases[] = {
      {"avoids, within height", RvoSimulator::ObstacleLayer | Ground, 0.0f, 1.0f, true},
      {"no obstacle bit", Ground, 0.0f, 1.0f, false},
      {"above the wall", RvoSimulator::ObstacleLayer, 1.5f, 1.0f, false},
      {"below a higher wall's top", RvoSimulator::ObstacleLayer, 1.5f, 2.0f, true},
      {"a wall of no height", RvoSimulator::ObstacleLayer, 0.0f, 0.0f, false},
  };
  for (const Case& c : cases) {
    RvoSimulator sim;
    ASSERT_TRUE(sim.AddObstacle({{3, -20}, {3, 20}}, c.obstacleHeight, false));
    RvoAgentDefaults defaults;
    defaults.Elevation = c.elevation;
    const auto id = sim.AddAgent(defaults);
    sim.SetRadius(id, 0.5f);
    sim.SetLayer(id, Ground);
    sim.SetCollidesWith(id, c.mask);
    sim.SetTarget(id, {6, 0}, 2.0f, 2.02f);
    std::vector<Vec2f> pos = {{0, 0}};
    Walk(sim, {id}, 100, 0.0625f, pos);
    if (c.kept) {
      EXPECT_LE(pos[0].x, 2.5f) << c.name;
    } else {
      EXPECT_EQ(pos[0], (Vec2f{6, 0})) << c.name;
    }
  }
}

TEST(RvoSimulatorTest, AVeryLongWallIsFoundWhereverTheAgentMeetsIt) {
  // 4,000 units long: too long to list by cell, so every agent looks at it.
  RvoSimulator sim;
  sim.AddObstacle({{-2000, 3}, {2000, 3}}, 1.0f, false);
  std::vector<RvoSimulator::AgentId> ids;
  std::vector<Vec2f> pos;
  for (const float x : {-1900.0f, 0.0f, 1234.5f}) {
    ids.push_back(Walker(sim, {x, 0}, {x, 6}, Ground, RvoSimulator::ObstacleLayer));
    pos.push_back({x, 0});
  }
  Walk(sim, ids, 100, 0.0625f, pos);
  for (const Vec2f& p : pos) {
    EXPECT_LE(p.y, 2.5f);
    EXPECT_GT(p.y, 2.0f);
  }
}

TEST(RvoSimulatorTest, ObstacleResultsDoNotDependOnTheOrderOfObstaclesOrTheirPoints) {
  // A room of four walls with a door, a pillar and a crowd crossing it: the same obstacles
  // added in reverse order, each with its points reversed, give the same proposals bit for bit.
  const std::vector<std::vector<Vec2f>> walls = {
      {{0, 0}, {20, 0}, {20, 20}, {0, 20}},  // closed
      {{10, 0}, {10, 8}},
      {{10, 11}, {10, 20}},
      {{4, 4}, {6, 4}, {6, 6}, {4, 6}},  // closed
  };
  const auto crowd = [&](bool reversed) {
    RvoSimulator sim;
    for (std::size_t k = 0; k < walls.size(); ++k) {
      const std::size_t i = reversed ? walls.size() - 1 - k : k;
      std::vector<Vec2f> points = walls[i];
      if (reversed) std::reverse(points.begin(), points.end());
      sim.AddObstacle(points, 1.0f, points.size() > 2);
    }
    std::vector<RvoSimulator::AgentId> ids;
    std::vector<Vec2f> pos;
    for (int i = 0; i < 12; ++i) {
      const Vec2f from{2.0f + static_cast<float>(i % 4) * 1.5f, 2.0f + static_cast<float>(i / 4) * 6.0f};
      ids.push_back(Walker(sim, from, {17.0f, 9.5f}, Ground, Ground | RvoSimulator::ObstacleLayer));
      pos.push_back(from);
    }
    Walk(sim, ids, 120, 0.0625f, pos);
    return pos;
  };
  const std::vector<Vec2f> forward = crowd(false);
  const std::vector<Vec2f> backward = crowd(true);
  EXPECT_EQ(std::memcmp(forward.data(), backward.data(), forward.size() * sizeof(Vec2f)), 0);
  // And nobody went through a wall: all still in the room, none inside the pillar.
  for (const Vec2f& p : forward) {
    EXPECT_TRUE(p.x > 0.0f && p.x < 20.0f && p.y > 0.0f && p.y < 20.0f) << p.x << ", " << p.y;
    EXPECT_FALSE(p.x > 4.0f && p.x < 6.0f && p.y > 4.0f && p.y < 6.0f) << p.x << ", " << p.y;
  }
}

TEST(RvoSimulatorTest, ObstaclesAreKeptAsAddedUnlessUnusable) {
  RvoSimulator sim;
  EXPECT_TRUE(sim.AddObstacle({{0, 0}, {1, 0}, {1, 1}}, 1.0f, true));
  EXPECT_TRUE(sim.AddObstacle({{5, 5}, {6, 5}}, -3.0f, false));  // height 0
  EXPECT_FALSE(sim.AddObstacle({{0, 0}}, 1.0f, false));
  EXPECT_FALSE(sim.AddObstacle({{0, 0}, {NAN, 1}}, 1.0f, false));
  EXPECT_FALSE(sim.AddObstacle({{0, 0}, {1, 1}}, INFINITY, false));
  ASSERT_EQ(sim.Obstacles().size(), 2u);
  EXPECT_EQ(sim.Obstacles()[0].Points, (std::vector<Vec2f>{{0, 0}, {1, 0}, {1, 1}}));
  EXPECT_TRUE(sim.Obstacles()[0].Closed);
  EXPECT_EQ(sim.Obstacles()[0].Height, 1.0f);
  EXPECT_EQ(sim.Obstacles()[1].Height, 0.0f);
  EXPECT_FALSE(sim.Obstacles()[1].Closed);
  // Cleared, a wall stops no one.
  sim.AddObstacle({{3, -20}, {3, 20}}, 1.0f, false);
  sim.ClearObstacles();
  EXPECT_TRUE(sim.Obstacles().empty());
  const auto id = Walker(sim, {0, 0}, {6, 0}, Ground, RvoSimulator::ObstacleLayer);
  std::vector<Vec2f> pos = {{0, 0}};
  Walk(sim, {id}, 100, 0.0625f, pos);
  EXPECT_EQ(pos[0], (Vec2f{6, 0}));
}

TEST(RvoSimulatorTest, ResultsDoNotDependOnSlotHistoryOrStepOrder) {
  // The same crowd twice: once added directly, once after adding and removing other agents
  // (so slots are reused). The proposals must be bit for bit the same.
  const auto crowd = [](RvoSimulator& sim) {
    std::vector<RvoSimulator::AgentId> ids;
    for (int i = 0; i < 40; ++i) {
      const float x = static_cast<float>(i % 8);
      const float z = static_cast<float>(i / 8);
      ids.push_back(Walker(sim, {x, z}, {7.0f - x, 4.0f - z}, Ground, Ground));
      sim.SetPriority(ids.back(), 0.05f + 0.01f * static_cast<float>(i % 3));
      sim.SetFlowFollowingStrength(ids.back(), i % 4 == 0 ? 0.5f : 0.0f);
    }
    return ids;
  };
  RvoSimulator first;
  const auto idsA = crowd(first);
  RvoSimulator second;
  std::vector<RvoSimulator::AgentId> junk;
  for (int i = 0; i < 10; ++i) junk.push_back(second.AddAgent());
  for (auto id : junk) second.RemoveAgent(id);
  const auto idsB = crowd(second);
  std::vector<Vec2f> posA, posB;
  for (int i = 0; i < 40; ++i) posA.push_back({static_cast<float>(i % 8), static_cast<float>(i / 8)});
  posB = posA;
  Walk(first, idsA, 30, 0.0625f, posA);
  Walk(second, idsB, 30, 0.0625f, posB);
  EXPECT_EQ(std::memcmp(posA.data(), posB.data(), posA.size() * sizeof(Vec2f)), 0);
}

TEST(RvoSimulatorTest, ACrowdMovesTheSameWhetherItsCellsAreTabledOrSearched) {
  // Neighbours come from a table of cells over the box the agents occupy, or, when one agent far
  // away makes that box too large for a table, from a binary search of the sorted cells. The far
  // agent meets no one, so the crowd must move bit for bit the same either way, crossing cell
  // borders (and cells of negative coordinates) as it goes.
  const auto crowd = [](RvoSimulator& sim, std::vector<Vec2f>& positions) {
    std::vector<RvoSimulator::AgentId> ids;
    for (int i = 0; i < 48; ++i) {
      // Rows that walk across each other, some toward a neighbouring row.
      const Vec2f from{static_cast<float>(i % 8) * 2.5f - 9.0f, static_cast<float>(i / 8) * 2.5f - 7.0f};
      const Vec2f to{-from.x, from.y + static_cast<float>(i % 3 - 1) * 2.5f};
      ids.push_back(Walker(sim, from, to, i % 5 == 0 ? Air : Ground, i % 7 == 0 ? Ground | Air : Ground));
      sim.SetPriority(ids.back(), 0.05f + 0.01f * static_cast<float>(i % 3));
      positions.push_back(from);
    }
    return ids;
  };
  RvoSimulator tabled;
  std::vector<Vec2f> tabledPositions;
  const auto tabledIds = crowd(tabled, tabledPositions);
  RvoSimulator searched;
  std::vector<Vec2f> searchedPositions;
  const auto far = Walker(searched, {1.0e6f, -1.0e6f}, {1.0e6f, -1.0e6f}, Ground, Ground);
  const auto searchedIds = crowd(searched, searchedPositions);
  const std::vector<Vec2f> start = tabledPositions;
  Walk(tabled, tabledIds, 40, 0.0625f, tabledPositions);
  Walk(searched, searchedIds, 40, 0.0625f, searchedPositions);
  EXPECT_EQ(std::memcmp(tabledPositions.data(), searchedPositions.data(), tabledPositions.size() * sizeof(Vec2f)), 0);
  std::size_t moved = 0;
  for (std::size_t i = 0; i < start.size(); ++i) moved += tabledPositions[i] != start[i] ? 1 : 0;
  EXPECT_GT(moved, start.size() / 2);
  EXPECT_EQ(searched.CalculatedTargetPoint(far), (Vec2f{1.0e6f, -1.0e6f}));
}

TEST(RvoSimulatorTest, SetStateActsAsTheSettersOneByOne) {
  // Ordinary values and the bad ones each setter cleans up (NaN, infinite, negative, too large).
  const RvoAgentState states[] = {
      {0.5f, Ground, Ground, {0, 0}, false, 0.0f, 0.05f},
      {NAN, Ground, Ground | Air, {1, 0}, false, 3.0f, -1.0f},
      {-2.0f, Air, 0, {2, 0}, true, NAN, INFINITY},
      {0.4f, Ground, Ground, {3, 0}, false, 0.5f, NAN},
  };
  RvoSimulator bySetters;
  RvoSimulator byState;
  std::vector<RvoSimulator::AgentId> ids;
  for (const RvoAgentState& state : states) {
    const auto a = bySetters.AddAgent();
    bySetters.SetRadius(a, state.Radius);
    bySetters.SetLayer(a, state.Layer);
    bySetters.SetCollidesWith(a, state.CollidesWith);
    bySetters.SetPosition(a, state.Position);
    bySetters.SetLocked(a, state.Locked);
    bySetters.SetFlowFollowingStrength(a, state.FlowFollowingStrength);
    bySetters.SetPriority(a, state.Priority);
    bySetters.SetTarget(a, {state.Position.x, 5.0f}, 2.0f, 2.0f);
    const auto b = byState.AddAgent();
    byState.SetState(b, state);
    byState.SetTarget(b, {state.Position.x, 5.0f}, 2.0f, 2.0f);
    ASSERT_EQ(a, b);
    ids.push_back(a);
  }
  for (int step = 0; step < 5; ++step) {
    bySetters.Step(0.0625f);
    byState.Step(0.0625f);
    for (const auto id : ids) {
      Vec2f target;
      float speed = 0;
      byState.Calculated(id, target, speed);
      const Vec2f expected = bySetters.CalculatedTargetPoint(id);
      EXPECT_EQ(std::memcmp(&target, &expected, sizeof(Vec2f)), 0) << "agent " << id;
      EXPECT_EQ(speed, bySetters.CalculatedSpeed(id)) << "agent " << id;
    }
  }
  EXPECT_THROW(byState.SetState(99, states[0]), std::out_of_range);
}

TEST(RvoSimulatorTest, UnknownAgentAndBadInputs) {
  RvoSimulator sim;
  EXPECT_THROW(sim.SetRadius(3, 1.0f), std::out_of_range);
  const auto a = sim.AddAgent();
  sim.RemoveAgent(a);
  EXPECT_THROW(sim.CalculatedSpeed(a), std::out_of_range);
  const auto b = Walker(sim, {0, 0}, {1, 0}, Ground, Ground);
  sim.SetTarget(b, {1, 0}, NAN, INFINITY);
  sim.SetRadius(b, -4.0f);
  sim.Step(NAN);
  EXPECT_EQ(sim.CalculatedSpeed(b), 0.0f);
}

}  // namespace
}  // namespace VORN::Platform::Pathfinding
