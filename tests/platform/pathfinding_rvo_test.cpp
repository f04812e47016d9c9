// Local avoidance: who avoids whom (layers and masks), locked agents, the proposal an
// unobstructed agent makes, and that the result does not depend on how agents were added.

#include <gtest/gtest.h>

#include <cstring>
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
