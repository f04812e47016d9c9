#pragma once
// The blob record of one waypoint route: its two edges and walking directions per node, its road
// width and its rally switch. Slot 0 and ids without a route are all zero (no nodes).

#include <cstdint>
#include <memory>
#include <type_traits>

#include "Engine/Data/Blobs/BlobData.h"
#include "math/FP.h"
#include "math/FVector2.h"
#include "math/Utilities/Blittable/Bool.h"
#include "platform/ecs/Blob.h"

namespace VORN::Engine::Data {

class Waypoints;
class WaypointsData;

struct WaypointsBlob {
  std::int32_t Id;
  Platform::Ecs::BlobArray<Common::FixedPointMath::FVector2> RouteLeftEdge;
  Platform::Ecs::BlobArray<Common::FixedPointMath::FVector2> RouteRightEdge;
  Platform::Ecs::BlobArray<Common::FixedPointMath::FVector2> Orientations;
  Common::FixedPointMath::FP RoadWidth;
  Common::Bool DisableRally;

  // Fills `blob` from `waypoints`; the id is the record's own.
  static void Build(Platform::Ecs::BlobBuilder& builder, const BlobSharedData& sharedData, const Waypoints& waypoints,
                    WaypointsBlob& blob, std::int32_t id);
  // The point at `dispersal` (clamped to 0..1) between the two edge points of node `nodeIndex`;
  // the node must lie on the edges.
  Common::FixedPointMath::FVector2 CalculateWaypointLerpPosition(std::int32_t nodeIndex,
                                                                 Common::FixedPointMath::FP dispersal) const;
};
// Lives only inside a blob block (its arrays are offsets into it): never copied, only referenced.
static_assert(std::is_standard_layout_v<WaypointsBlob> && std::is_trivially_destructible_v<WaypointsBlob>);

// The route blob of `waypoints`, slot 0 included.
std::unique_ptr<BlobData<WaypointsBlob>> BuildWaypointsBlob(const WaypointsData& waypoints, const BlobSharedData& sharedData);

}  // namespace VORN::Engine::Data
