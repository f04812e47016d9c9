// Digest section of the path-finding package on the crowd level's graphs: a seeded sweep of
// nearest-point and path queries (points on, beside and far off the mesh) on its navmesh and its
// grid. Every raw float result is hashed, so a difference between builds shows here before it
// enters the simulation. With VORN_DIGEST_TRACE set in the environment every query's results are
// also printed (exactly, in hexadecimal floats) on standard error, to compare two builds line by
// line.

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
