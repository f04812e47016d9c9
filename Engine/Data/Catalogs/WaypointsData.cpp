/*
 * Turns a parsed JSON route file into a list of lanes and answers geometric questions about them.
 * Loading accepts two layouts, reads each route into matching left and right edges and appends it
 * under the next free index; the route's constructor then derives directions and width. The
 * queries walk the list from index 1, skip routes without edges and, on request, those with rally
 * disabled, and treat two neighbouring nodes as one segment. Slot 0 is recreated on each load, so
 * id 0 can mean that no route was found.
 */
#include "Engine/Data/Catalogs/WaypointsData.h"

#include <stdexcept>
#include <nlohmann/json.hpp>

#include "Engine/Data/Catalogs/NameIndex.h"
#include "math/FixedMathVivideExtensions.h"
#include "math/Utilities/Jcast.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Data {

using Common::Jcast;
using Common::FixedPointMath::FixedMathVivideExtensions;
using Common::FixedPointMath::FP;
using Common::FixedPointMath::FVector;
using Common::FixedPointMath::FVector2;
using Platform::Log;
using Json = nlohmann::ordered_json;

// The right edge must have as many points as the left, since it is read with the left edge's
// indices. The body uses the members because the parameters have been moved from. Left points
// (0,0), (0,4), (3,4) give the orientations (0,1), (1,0), (1,0).
Waypoints::Waypoints(std::int32_t id, std::string name, std::optional<std::vector<FVector2>> leftEdge,
                     std::optional<std::vector<FVector2>> rightEdge, bool disableRally)
    : Id(id), Name(std::move(name)), RouteLeftEdge(std::move(leftEdge)), RouteRightEdge(std::move(rightEdge)),
      DisableRally(disableRally) {
  if (!RouteLeftEdge || !RouteRightEdge || RouteLeftEdge->size() < 2) return;
  const std::vector<FVector2>& left = *RouteLeftEdge;
  const std::vector<FVector2>& right = *RouteRightEdge;
  for (size_t k = 0; k + 1 < left.size(); ++k) {
    FVector2 d = left[k + 1] - left[k];
    const FP leftLength = d.magnitude();
    // Where two left nodes coincide, as on a tight turn, the left edge has no direction, so the
    // right edge supplies it.
    if (leftLength < FP::Epsilon) {
      d = right[k + 1] - right[k];
      const FP rightLength = d.magnitude();
      if (rightLength < FP::Epsilon) {
        Log::Error("Could not calculate orientation of waypoint <" + Name + ">. Node index is <" + std::to_string(k) +
                   ">. Left edge length is <" + leftLength.ToString() + "> and right edge length is <" +
                   rightLength.ToString() + ">. Please re-bake the entire lane to avoid potential bugs.");
        // A placeholder keeps one entry per node, so orientation indices still match node indices.
        Orientations.push_back(FVector2::up());
        continue;
      }
    }
    Orientations.push_back(FVector2::Normalize(d));
  }
  // There is one node more than there are segments. The edge has at least 2 points here, so the
  // loop has pushed an entry and back() is valid.
  Orientations.push_back(Orientations.back());
  RoadWidth = FVector2::Distance(left[0], right[0]);
}

// The route must have edges, so the empty route may not be passed. An index past the end makes
// at() throw std::out_of_range; a negative one becomes a huge size_t and throws too.
FVector2 CalculateWaypointLerpPosition(const Waypoints& wp, std::int32_t nodeIndex, FP dispersal) {
  const auto k = static_cast<size_t>(nodeIndex);
  return FVector2::Lerp(wp.RouteLeftEdge->at(k), wp.RouteRightEdge->at(k), dispersal);
}

namespace {

// A route whose structure is missing a member, or holds a member of the wrong kind.
struct MissingKey {};

// The result refers into the parsed document. The exception ends up in the route loop of Load,
// which drops that one route.
const Json& Member(const Json& object, const char* key) {
  if (!object.is_object()) throw MissingKey{};
  auto it = object.find(key);
  if (it == object.end()) throw MissingKey{};
  return *it;
}

const Json& Array(const Json& value) {
  if (!value.is_array()) throw MissingKey{};
  return value;
}

FVector2 PointOf(const Json& point) { return FVector2(Jcast::FP(Member(point, "X")), Jcast::FP(Member(point, "Z"))); }

FVector2 OldPointOf(const Json& point) {
  const FVector v = Jcast::FVector(point);
  return FVector2(v.x, v.z);
}

void LogTooShort(const std::string& name) { Log::Error("Invalid route \"" + name + "\" has less than 2 points."); }

}  // namespace

WaypointsData::WaypointsData() {
  ResetContainers(std::make_shared<Waypoints>(0, std::string(), std::nullopt, std::nullopt, false));
}

void WaypointsData::Load(const vorn::engine::proto::DataFile& /*fileProto*/) {
  throw std::logic_error("Waypoint routes are loaded from the route file, not from the data file.");
}

void WaypointsData::AddRoute(const std::string& name, std::vector<FVector2> left, std::vector<FVector2> right,
                             bool disableRally) {
  // Count() is read before the append, so it equals the index of the slot being filled. The
  // queries rely on id and index being equal.
  Append(name, std::make_shared<Waypoints>(Count(), name, std::move(left), std::move(right), disableRally));
}

void WaypointsData::Load(const Json& waypointsJsonData) {
  ResetContainers(std::make_shared<Waypoints>(0, std::string(), std::nullopt, std::nullopt, false));
  if (!waypointsJsonData.is_object()) {
    Log::Error("Waypoint Data Error: the route file does not hold a JSON object.");
    return;
  }
  // The current layout wraps all routes in a single "RoutesData" member; anything else is read as
  // routes at the top level. Testing the size first keeps begin() from being dereferenced on an
  // empty object.
  const bool current = waypointsJsonData.size() == 1 && waypointsJsonData.begin().key() == "RoutesData";
  const Json& routes = current ? waypointsJsonData.begin().value() : waypointsJsonData;
  if (!routes.is_object()) {
    Log::Error("Waypoint Data Error: <RoutesData> must be an object.");
    return;
  }
  // Each route by name, found through an index rather than a search of the whole object per
  // name (quadratic in the number of routes); a name given twice is its first route.
  std::vector<std::string> names;
  NameIndex<const Json*> byName;
  for (auto it = routes.begin(); it != routes.end(); ++it) {
    names.push_back(it.key());
    if (byName.find(it.key()) == byName.end()) byName[it.key()] = &it.value();
  }
  // Ids follow the order that SortNames returns, not the order in the file.
  for (const std::string& name : SortNames(std::move(names))) {
    if (IsNameValid(name)) continue;  // a name the file gives twice
    const Json& route = *byName.find(name)->second;
    try {
      std::vector<FVector2> left;
      std::vector<FVector2> right;
      bool disableRally = false;
      if (current) {
        const Json& pairs = Array(Member(route, "PointPairs"));
        if (pairs.size() < 2) {
          LogTooShort(name);
          continue;
        }
        if (auto flag = route.find("DisableRally"); flag != route.end()) disableRally = Jcast::Bool(*flag);
        for (const Json& pair : pairs) {
          left.push_back(PointOf(Member(pair, "LeftPoint")));
          right.push_back(PointOf(Member(pair, "RightPoint")));
        }
      } else {
        const Json& nodes = Array(Member(route, "Route"));
        if (nodes.size() < 2) {
          LogTooShort(name);
          continue;
        }
        for (const Json& node : nodes) {
          if (!node.is_array() || node.size() < 2) throw MissingKey{};
          left.push_back(OldPointOf(node[0]));
          right.push_back(OldPointOf(node[1]));
        }
      }
      // Added only once all points have been read, so a route that throws midway leaves nothing
      // behind.
      AddRoute(name, std::move(left), std::move(right), disableRally);
    } catch (const MissingKey&) {
      Log::Error("Waypoint Data Error: Waypoint with name <" + name + "> must have <Route> defined.");
    }
  }
}

// Ids double as list indices, so a mismatch would make an id lead to a different route.
bool WaypointsData::Validate(const CatalogSet& /*sharedData*/) {
  bool result = true;
  for (size_t i = 0; i < DataList.size(); ++i) {
    if (DataList[i] == nullptr || DataList[i]->Id == static_cast<std::int32_t>(i)) continue;
    Log::Error("Waypoints Data Validation Failed. Id <" + std::to_string(DataList[i]->Id) +
               "> does not match with list index <" + std::to_string(i) + ">");
    result = false;
  }
  return result;
}

const Waypoints* WaypointsData::GetWaypoints(std::int32_t id) const {
  if (id < 0 || id >= Count()) return nullptr;
  return DataList[static_cast<size_t>(id)].get();
}

// A miss gives the id of the empty route, so passing it on to GetWaypoints yields that route, not
// null.
std::int32_t WaypointsData::GetWaypointsId(std::string_view name) const {
  const Waypoints* route = Find(name);
  if (route == nullptr) {
    Log::Error("Waypoints Data Error: Invalid name <" + std::string(name) + "> to get waypoints id.");
    return 0;
  }
  return route->Id;
}

FVector WaypointsData::FindClosestPointOnRoad(const FVector& position, bool ignoreRallyDisabledLanes) const {
  std::int32_t id = 0;
  std::int32_t index = 0;
  FVector wpPosition;
  // The call first sets wpPosition to `position`, so its bool result can be ignored here.
  FindClosestPointOnRoad(position, FP::Half, nullptr, id, index, wpPosition, ignoreRallyDisabledLanes);
  return wpPosition;
}

bool WaypointsData::FindClosestPointOnRoad(const FVector& position, FP dispersal,
                                           const std::set<std::int32_t>* allowedRoutes, std::int32_t& id,
                                           std::int32_t& index, FVector& wpPosition,
                                           bool ignoreRallyDisabledLanes) const {
  wpPosition = position;
  id = 0;
  index = 0;
  FP best = FP::MaxValue;
  const FVector2 p(position.x, position.z);
  for (std::int32_t r = 1; r < Count(); ++r) {
    const Waypoints* route = DataList[static_cast<size_t>(r)].get();
    if (route == nullptr || !route->RouteLeftEdge) continue;
    if (ignoreRallyDisabledLanes && route->DisableRally) continue;
    if (allowedRoutes && !allowedRoutes->empty() && allowedRoutes->count(r) == 0) continue;
    const auto& left = *route->RouteLeftEdge;
    const auto& right = *route->RouteRightEdge;
    for (size_t k = 0; k + 1 < left.size(); ++k) {
      const FVector2 a = FVector2::Lerp(left[k], right[k], dispersal);
      const FVector2 b = FVector2::Lerp(left[k + 1], right[k + 1], dispersal);
      const FVector2 dir = FVector2::Normalize(b - a);
      FVector2 c;
      // Clamps the projection to the segment. With a = (0,0) and b = (10,0), the point (-2,3) lies
      // behind a and gives a; (4,3) projects to (4,0) at squared distance 9; (12,3) lies past b
      // and gives b at 13.
      if (FVector2::Dot(dir, FVector2::Normalize(p - a)) <= FP::Zero) {
        c = a;
      } else if (FVector2::Dot(dir, FVector2::Normalize(p - b)) < FP::Zero) {
        const FVector along = FVector::Project(position - FVector(a.x, FP::Zero, a.y), FVector(dir.x, FP::Zero, dir.y));
        c = a + FVector2(along.x, along.z);
      } else {
        c = b;
      }
      const FP d = FVector2::DistanceSquared(p, c);
      // Ties keep the earlier find: at a node shared by two segments, the lower segment index is
      // reported.
      if (d < best) {
        best = d;
        wpPosition = FVector(c.x, FP::Zero, c.y);
        id = r;
        index = static_cast<std::int32_t>(k);
      }
    }
  }
  // Real routes start at 1, so 0 remains only when no segment was taken.
  return id != 0;
}

bool WaypointsData::IsInWaypoint(const FVector2& position, bool ignoreRallyDisabledLanes) const {
  using V = FixedMathVivideExtensions;
  for (std::int32_t r = 1; r < Count(); ++r) {
    const Waypoints* route = DataList[static_cast<size_t>(r)].get();
    if (route == nullptr || !route->RouteLeftEdge) continue;
    if (ignoreRallyDisabledLanes && route->DisableRally) continue;
    const auto& left = *route->RouteLeftEdge;
    const auto& right = *route->RouteRightEdge;
    for (size_t k = 0; k + 1 < left.size(); ++k) {
      const FVector2 l0 = left[k], l1 = left[k + 1], r0 = right[k], r1 = right[k + 1];
      // Four half-plane tests against the quad l0, l1, r1, r0, each with a perpendicular that
      // points outward, so inside means that no dot product is positive. This needs the left edge
      // to lie on the left when walking the route. For l0 (0,0), l1 (0,10), r0 (4,0), r1 (4,10),
      // the point (2,5) gives -20 four times, while (5,5) gives 10 at the right edge and fails.
      if (FVector2::Dot(position - l0, V::PerpendicularCounterClockwise(l1 - l0)) <= FP::Zero &&
          FVector2::Dot(position - r0, V::PerpendicularClockwise(r1 - r0)) <= FP::Zero &&
          FVector2::Dot(position - r1, V::PerpendicularCounterClockwise(r1 - l1)) <= FP::Zero &&
          FVector2::Dot(position - l0, V::PerpendicularClockwise(r0 - l0)) <= FP::Zero) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace VORN::Engine::Data
