#pragma once
// The waypoint routes of a level, read from the level's route file (JSON), not from the DataFile.
//
// A route is a strip of ground between two polylines of equal length on the ground plane, its
// left and right edges; node k is the cross-section from left point k to right point k. Points
// are (world x, world z). Slot 0 holds an empty route (no edges) that is not in the name table.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Engine/Data/Catalogs/GameData.h"
#include "math/FVector.h"
#include "math/FVector2.h"

namespace VORN::Engine::Data {

class Waypoints {
 public:
  static constexpr std::string_view FullTypeName = "VORN.Engine.Data.Waypoints";
  using FP = Common::FixedPointMath::FP;
  using FVector2 = Common::FixedPointMath::FVector2;

  // Computes Orientations and RoadWidth when both edges are given (at least 2 points each).
  Waypoints(std::int32_t id, std::string name, std::optional<std::vector<FVector2>> leftEdge,
            std::optional<std::vector<FVector2>> rightEdge, bool disableRally);

  std::int32_t Id;
  std::string Name;
  std::optional<std::vector<FVector2>> RouteLeftEdge;   // none for the empty route
  std::optional<std::vector<FVector2>> RouteRightEdge;
  std::vector<FVector2> Orientations;  // walking direction per node; the last repeats the one before
  FP RoadWidth;                        // distance between the two points of node 0
  bool DisableRally;
};

// The position at a lateral dispersal (clamped to 0..1: 0 the left edge, 1 the right) of a node.
// The node index must lie on the edges.
Common::FixedPointMath::FVector2 CalculateWaypointLerpPosition(const Waypoints& wp, std::int32_t nodeIndex,
                                                               Common::FixedPointMath::FP dispersal);

class WaypointsData : public GameData<Waypoints> {
 public:
  using FP = Common::FixedPointMath::FP;
  using FVector = Common::FixedPointMath::FVector;
  using FVector2 = Common::FixedPointMath::FVector2;

  WaypointsData();
  // Routes come only from the route file: this throws std::logic_error.
  void Load(const vorn::engine::proto::DataFile& fileProto) override;
  // Builds the catalog from the parsed route file (members in file order).
  void Load(const nlohmann::ordered_json& waypointsJsonData);
  bool Validate(const CatalogSet& sharedData) override;

  // The route at an id in 0..n (0: the empty route); null outside that range.
  const Waypoints* GetWaypoints(std::int32_t id) const;
  std::int32_t GetWaypointsId(std::string_view name) const;  // 0 with a message when absent

  // The closest point to `position` on the middle line of any route (height 0), or `position`.
  FVector FindClosestPointOnRoad(const FVector& position, bool ignoreRallyDisabledLanes) const;
  // The closest point on the line at `dispersal` of the routes allowed (all when the set is null
  // or empty), with its route id and segment index; false when no route qualified.
  bool FindClosestPointOnRoad(const FVector& position, FP dispersal, const std::set<std::int32_t>* allowedRoutes,
                              std::int32_t& id, std::int32_t& index, FVector& wpPosition,
                              bool ignoreRallyDisabledLanes) const;
  // Whether `position` lies on a segment of some route (boundaries count as inside).
  bool IsInWaypoint(const FVector2& position, bool ignoreRallyDisabledLanes) const;

 private:
  void AddRoute(const std::string& name, std::vector<FVector2> left, std::vector<FVector2> right, bool disableRally);
};

}  // namespace VORN::Engine::Data
