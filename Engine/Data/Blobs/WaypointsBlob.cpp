/*
 * Copies waypoint routes into one blob block and interpolates positions between their edges.
 * BuildWaypointsBlob hands the catalog's records to BlobData::Build, which calls
 * WaypointsBlob::Build for each one present; that in turn allocates the point arrays from the same
 * builder.
 */
#include "Engine/Data/Blobs/WaypointsBlob.h"

#include <algorithm>
#include <span>
#include <vector>

#include "Engine/Data/Catalogs/WaypointsData.h"

namespace VORN::Engine::Data {

namespace {

using Common::FixedPointMath::FP;
using Common::FixedPointMath::FVector2;

// `field` must be the array inside the record being built, not a local copy, because it locates
// its points by offset.
void CopyPoints(Platform::Ecs::BlobBuilder& builder, const std::vector<FVector2>& points,
                Platform::Ecs::BlobArray<FVector2>& field) {
  if (points.size() > static_cast<std::size_t>(INT32_MAX)) throw std::length_error("WaypointsBlob: too many nodes");
  const std::span<FVector2> items = builder.Allocate(field, static_cast<std::int32_t>(points.size()));
  std::copy(points.begin(), points.end(), items.begin());
}

}  // namespace

void WaypointsBlob::Build(Platform::Ecs::BlobBuilder& builder, const BlobSharedData& /*sharedData*/,
                          const Waypoints& waypoints, WaypointsBlob& blob, std::int32_t /*id*/) {
  blob.Id = waypoints.Id;
  // An edge that is absent leaves its array zeroed, with no nodes, while Orientations is copied in
  // any case.
  if (waypoints.RouteLeftEdge) CopyPoints(builder, *waypoints.RouteLeftEdge, blob.RouteLeftEdge);
  if (waypoints.RouteRightEdge) CopyPoints(builder, *waypoints.RouteRightEdge, blob.RouteRightEdge);
  CopyPoints(builder, waypoints.Orientations, blob.Orientations);
  blob.RoadWidth = waypoints.RoadWidth;
  blob.DisableRally = waypoints.DisableRally;
}

// Dispersal 0 gives the left edge and 1 the right: between (0, 0) and (4, 0), 0.25 gives (1, 0).
FVector2 WaypointsBlob::CalculateWaypointLerpPosition(std::int32_t nodeIndex, FP dispersal) const {
  return FVector2::Lerp(RouteLeftEdge[nodeIndex], RouteRightEdge[nodeIndex], dispersal);
}

std::unique_ptr<BlobData<WaypointsBlob>> BuildWaypointsBlob(const WaypointsData& waypoints, const BlobSharedData& sharedData) {
  // Slot 0, the empty route, is part of the source: its record is built like the others.
  const auto records = waypoints.GetCopyAsList(true);
  const std::vector<const Waypoints*> source(records.begin(), records.end());
  return BlobData<WaypointsBlob>::Build(source, sharedData, &WaypointsBlob::Build);
}

}  // namespace VORN::Engine::Data
