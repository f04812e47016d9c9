#pragma once
// The lanes of a level as the editing tools generate them from its terrain text: the raw paths of
// the waypoint section over the road section's nodes, sampled and turned into routes, and their
// plain-text listing.

#include <string>
#include <string_view>

#include "Terrain/Waypoints/WayPointGenerator.h"

namespace VORN::RoadSystem {

// The sampling distance of the generated lanes, in world units.
inline constexpr float LaneSampleDistance = 1.0f;

// The routes of `root`'s waypoint section (`text` is the whole terrain text it was read from);
// none without one. Unusable entries go to `problems` and are skipped; two paths of the same name
// throw std::invalid_argument, paths that sample to more than WayPointGenerator::MaxSamples
// points std::length_error.
WayPointsData GenerateLanes(const ZQ::TerrainData::TerrainDataContainer& root, std::string_view text,
                            const WayPointGenerator::ProblemSink& problems = {});

// One block per route, in order, separated by a blank line:
//   <name>: <n> point pairs[, rally disabled]
//     left (x, y, z) right (x, y, z)
// with each number in its shortest form that reads back as the same float, and control
// characters of a name written as \xNN.
std::string DescribeLanes(const WayPointsData& data);

}  // namespace VORN::RoadSystem
