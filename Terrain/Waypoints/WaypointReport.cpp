/*
 * Turns a level's terrain record into named lane routes and lists such routes as text.
 * GenerateLanes fills a temporary generator, samples its paths and returns the converted routes by
 * value, so DescribeLanes needs nothing but that result.
 */
#include "Terrain/Waypoints/WaypointReport.h"

#include <fmt/format.h>

namespace VORN::RoadSystem {

namespace TD = ZQ::TerrainData;

namespace {

// A route name on one line: control characters as \xNN.
std::string OneLine(const std::string& name) {
  std::string out;
  for (const char c : name) {
    // Where char is signed, UTF-8 bytes from 0x80 up would compare as negative, below 0x20, and be
    // escaped; the cast lets them through, while a newline still becomes \x0a.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f)
      out += fmt::format("\\x{:02x}", byte);
    else
      out += c;
  }
  return out;
}

}  // namespace

WayPointsData GenerateLanes(const TD::TerrainDataContainer& root, std::string_view text,
                            const WayPointGenerator::ProblemSink& problems) {
  if (!root.WaypointsData) return {};
  // Declared before the generator, which reaches these nodes by pointer through the lookup below,
  // so they outlive it.
  const RoadDataNodes roads(root.RoadData ? &*root.RoadData : nullptr, problems);
  WayPointGenerator generator;
  generator.FindRoadGenerator = [&roads]() -> const RoadNodeSource* { return &roads; };
  generator.UnwrapAndApplyData(&*root.WaypointsData, text, problems);
  generator.SamplePaths(LaneSampleDistance);
  return generator.ConvertToOutputData();
}

std::string DescribeLanes(const WayPointsData& data) {
  std::string out;
  const auto point = [](const TD::FVector3& v) { return fmt::format("({}, {}, {})", v.X, v.Y, v.Z); };
  for (const auto& [name, route] : data.RoutesData) {
    if (!out.empty()) out += '\n';
    out += fmt::format("{}: {} point pair{}{}\n", OneLine(name), route.PointPairs.size(), route.PointPairs.size() == 1 ? "" : "s",
                       route.DisableRally ? ", rally disabled" : "");
    for (const PointPair& pair : route.PointPairs)
      out += "  left " + point(pair.LeftPoint) + " right " + point(pair.RightPoint) + "\n";
  }
  return out;
}

}  // namespace VORN::RoadSystem
