/*
 * Turns a level's terrain text into lanes and writes their listing to stdout; warnings and the
 * failure reason go to stderr, so the listing can be piped on its own.
 */
#include "apps/vorn/TerrainWaypoints.h"

#include <cstdio>
#include <stdexcept>
#include <string>

#include "Terrain/Waypoints/WaypointReport.h"

namespace VORN::App {

int PrintTerrainWaypoints(const ZQ::TerrainData::TerrainDataContainer& root, std::string_view text,
                          const std::filesystem::path& textPath) {
  RoadSystem::WayPointsData lanes;
  try {
    lanes = RoadSystem::GenerateLanes(root, text, [](const std::string& where, const std::string& message) {
      std::fprintf(stderr, "vorn terrain: warning: %s: %s\n", where.c_str(), message.c_str());
    });
  } catch (const std::logic_error& error) {
    std::fprintf(stderr, "vorn terrain: %s: %s\n", textPath.string().c_str(), error.what());
    return 1;
  }
  const std::string listing = RoadSystem::DescribeLanes(lanes);
  std::fwrite(listing.data(), 1, listing.size(), stdout);
  // The flush pushes buffered output out now, so a failure there becomes status 1.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace VORN::App
