// Digest sections of the path-finding package on the crowd level's graphs: a seeded sweep of
// nearest-point and path queries (points on, beside and far off the mesh) on its navmesh and its
// grid (PathfindingQueries); and the graphs' outlines with a crowd that walks straight across the
// maze against them as static avoidance obstacles (PathfindingObstacles). Every raw float result
// is hashed, so a difference between builds shows here before it enters the simulation. With VORN_DIGEST_TRACE set in the environment every query's results are
// also printed (exactly, in hexadecimal floats) on standard error, to compare two builds line by
// line.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/pathfinding/Pathfinder.h"
#include "platform/pathfinding/RvoSimulator.h"
#include "tools/digest/Digest.h"

namespace {

namespace Pf = VORN::Platform::Pathfinding;
using VORN::Tools::Digest::Hasher;
using VORN::Tools::Digest::Inputs;

std::unique_ptr<Pf::Pathfinder> CrowdGraphs() {
  const std::string file = std::string(VORN_LEVELS_FOLDER) + "/crowd/Pathfinding.bytes";
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string error;
  std::unique_ptr<Pf::Pathfinder> graphs = Pf::Pathfinder::Load(text.str(), error);
  if (!graphs) throw std::runtime_error("vorn-digest: " + file + ": " + error);
  return graphs;
}

void Point(Hasher& hasher, Pf::Vec3f p) {
  hasher.Float(p.x);
  hasher.Float(p.y);
  hasher.Float(p.z);
}

// A coordinate in -2 .. extent + 2: on the quarter-unit lattice (vertices, edges, axes of
// symmetry) half the time, else any float.
float Coordinate(Inputs& in, float extent) {
  const std::uint64_t r = in.Next();
  if (r & 1u) return static_cast<float>((r >> 1) % static_cast<std::uint64_t>((extent + 4) * 4)) / 4.0f - 2.0f;
  return static_cast<float>((r >> 40) & 0xFFFFFF) / 16777216.0f * (extent + 4) - 2.0f;
}

}  // namespace

VORN_DIGEST_SECTION(PathfindingQueries) {
  const std::unique_ptr<Pf::Pathfinder> graphs = CrowdGraphs();
  const bool trace = std::getenv("VORN_DIGEST_TRACE") != nullptr;
  Inputs in(0x5EED'CE0D);
  for (const std::uint32_t graph : {Pf::NavmeshGraphMask, Pf::GridGraphMask}) {
    for (int i = 0; i < 4000; ++i) {
      const float ax = Coordinate(in, 40), az = Coordinate(in, 30), bx = Coordinate(in, 40), bz = Coordinate(in, 30);
      const Pf::Vec3f a{ax, 0.0f, az};
      const Pf::Vec3f b{bx, 0.0f, bz};
      graphs->SetMaxNearestNodeDistance(i % 3 == 0 ? 1.0f : 10.0f);
      Pf::Vec3f nearest;
      const bool found = graphs->PointQuery(graph, a, nearest);
      hasher.Bool(found);
      if (found) Point(hasher, nearest);
      std::vector<Pf::Vec3f> corners;
      const bool path = graphs->PathQuery(graph, a, b, corners);
      hasher.Bool(path);
      if (path) {
        hasher.U32(static_cast<std::uint32_t>(corners.size()));
        for (const Pf::Vec3f& c : corners) Point(hasher, c);
      }
      if (trace) {
        std::fprintf(stderr, "%u %d nearest %d %a %a %a path %d", graph, i, found, nearest.x, nearest.y, nearest.z, path);
        for (const Pf::Vec3f& c : corners) std::fprintf(stderr, " %a,%a,%a", c.x, c.y, c.z);
        std::fprintf(stderr, "\n");
      }
    }
  }
}

VORN_DIGEST_SECTION(PathfindingObstacles) {
  const std::unique_ptr<Pf::Pathfinder> graphs = CrowdGraphs();
  if (graphs->NavMesh() == nullptr || graphs->Grid() == nullptr) throw std::runtime_error("vorn-digest: the crowd level lacks a graph");
  const auto hashContours = [&hasher](const std::vector<Pf::GraphContour>& contours) {
    hasher.U32(static_cast<std::uint32_t>(contours.size()));
    for (const Pf::GraphContour& c : contours) {
      hasher.Bool(c.Closed);
      hasher.U32(static_cast<std::uint32_t>(c.Points.size()));
      for (const Pf::Vec3f& p : c.Points) Point(hasher, p);
    }
  };
  const std::vector<Pf::GraphContour> outlines = graphs->NavMesh()->TileContours();
  hashContours(outlines);
  hashContours(graphs->Grid()->Contours(0.4f));

  // The navmesh's outlines as the simulation's obstacles; 45 agents in the west room walk
  // straight for the east one, into the walls and along them, each proposal hashed.
  Pf::RvoSimulator sim;
  for (const Pf::GraphContour& c : outlines) {
    std::vector<Pf::Vec2f> points;
    for (const Pf::Vec3f& p : c.Points) points.push_back(p.Ground());
    hasher.Bool(sim.AddObstacle(points, 1.0f, c.Closed));
  }
  constexpr std::uint32_t Ground = 1;
  std::vector<Pf::RvoSimulator::AgentId> ids;
  std::vector<Pf::Vec2f> positions;
  for (int i = 0; i < 45; ++i) {
    const Pf::Vec2f from{1.5f + static_cast<float>(i % 5) * 1.25f, 1.5f + static_cast<float>(i / 5) * 3.0f};
    const auto id = sim.AddAgent();
    sim.SetRadius(id, 0.4f);
    sim.SetLayer(id, Ground);
    sim.SetCollidesWith(id, Ground | Pf::RvoSimulator::ObstacleLayer);
    sim.SetPosition(id, from);
    sim.SetPriority(id, 0.05f + 0.01f * static_cast<float>(i % 4));
    sim.SetTarget(id, {36.0f - static_cast<float>(i % 3), 4.0f + static_cast<float>(i % 7) * 3.5f}, 2.0f + 0.25f * static_cast<float>(i % 3), 2.6f);
    ids.push_back(id);
    positions.push_back(from);
  }
  constexpr float Dt = 0.0625f;
  for (int step = 0; step < 400; ++step) {
    sim.Step(Dt);
    for (std::size_t i = 0; i < ids.size(); ++i) {
      Pf::Vec2f target;
      float speed = 0.0f;
      sim.Calculated(ids[i], target, speed);
      hasher.Float(target.x);
      hasher.Float(target.y);
      hasher.Float(speed);
      // The move step's walk toward the proposal.
      const Pf::Vec2f d = target - positions[i];
      const float length = Pf::Length(d);
      const float walk = std::min(speed * Dt, length);
      if (length > 0.0f) positions[i] = positions[i] + d * (walk / length);
      sim.SetPosition(ids[i], positions[i]);
    }
  }
}
