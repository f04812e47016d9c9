#include "platform/pathfinding/NavMeshGraph.h"

#include "platform/pathfinding/Contours.h"
#include "platform/pathfinding/NavMeshQuery.h"
#include "platform/pathfinding/PathfindingLimits.h"

#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace VORN::Platform::Pathfinding {

namespace {

constexpr int MaxVertsPerPoly = 6;
constexpr int MaxSearchNodes = 8192;
constexpr int MaxPathPolys = 4096;
constexpr int MaxStraightPath = 1024;
constexpr unsigned short WalkableFlag = 1;
// Height reach of the nearest-point search: the limit is on the ground plane only.
constexpr float SearchHalfHeight = 10000.0f;

struct HeightfieldDeleter {
  void operator()(rcHeightfield* p) const noexcept { rcFreeHeightField(p); }
};
struct CompactDeleter {
  void operator()(rcCompactHeightfield* p) const noexcept { rcFreeCompactHeightfield(p); }
};
struct ContourDeleter {
  void operator()(rcContourSet* p) const noexcept { rcFreeContourSet(p); }
};
struct PolyMeshDeleter {
  void operator()(rcPolyMesh* p) const noexcept { rcFreePolyMesh(p); }
};
struct DetailDeleter {
  void operator()(rcPolyMeshDetail* p) const noexcept { rcFreePolyMeshDetail(p); }
};

int CeilLog2(unsigned int v) noexcept {
  int bits = 0;
  while ((1u << bits) < v) ++bits;
  return bits;
}

bool Finite(float v) noexcept { return std::isfinite(v) && std::fabs(v) <= MaxExtent; }

bool SettingsUsable(const NavMeshBuildSettings& s) noexcept {
  const auto positive = [](float v) { return std::isfinite(v) && v > 0.0f && v <= MaxExtent; };
  return positive(s.CellSize) && positive(s.CellHeight) && positive(s.AgentHeight) && positive(s.TileSize) &&
         std::isfinite(s.AgentRadius) && s.AgentRadius >= 0.0f && s.AgentRadius <= MaxExtent &&
         std::isfinite(s.AgentMaxClimb) && s.AgentMaxClimb >= 0.0f && s.AgentMaxClimb <= MaxExtent &&
         std::isfinite(s.AgentMaxSlope) && s.AgentMaxSlope >= 0.0f && s.AgentMaxSlope < 90.0f;
}

// Keeps the polygon whose closest point is nearest on the ground plane; ties keep the first
// visited, and the visit order is fixed by the tile data. The closest points are our own
// (Exact::ClosestPointOnPoly), or the library's for comparison.
class GroundNearestQuery final : public dtPolyQuery {
 public:
  GroundNearestQuery(const dtNavMeshQuery& query, const float* center, bool library) noexcept
      : m_query(query), m_center(center), m_library(library) {}

  void process(const dtMeshTile*, dtPoly**, dtPolyRef* refs, int count) override {
    for (int i = 0; i < count; ++i) {
      float closest[3];
      if (m_library) {
        bool overPoly = false;
        if (dtStatusFailed(m_query.closestPointOnPoly(refs[i], m_center, closest, &overPoly))) continue;
      } else {
        const Vec3f p = Exact::ClosestPointOnPoly(*m_query.getAttachedNavMesh(), refs[i], {m_center[0], m_center[1], m_center[2]});
        closest[0] = p.x;
        closest[1] = p.y;
        closest[2] = p.z;
      }
      const float dx = closest[0] - m_center[0];
      const float dz = closest[2] - m_center[2];
      const float d = dx * dx + dz * dz;
      if (m_ref == 0 || d < m_distanceSquared) {
        m_ref = refs[i];
        m_distanceSquared = d;
        std::copy(closest, closest + 3, m_point);
      }
    }
  }

  dtPolyRef Ref() const noexcept { return m_ref; }
  float DistanceSquared() const noexcept { return m_distanceSquared; }
  const float* Point() const noexcept { return m_point; }

 private:
  const dtNavMeshQuery& m_query;
  const float* m_center;
  bool m_library;
  dtPolyRef m_ref = 0;
  float m_distanceSquared = 0.0f;
  float m_point[3] = {0.0f, 0.0f, 0.0f};
};

// The ground-plane convex hull of `points` (counter-clockwise seen from above, no repeated or
// collinear points), by the monotone chain over a total order of the points.
std::vector<Vec2f> ConvexHull(std::vector<Vec2f> points) {
  std::sort(points.begin(), points.end(), [](const Vec2f& a, const Vec2f& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  points.erase(std::unique(points.begin(), points.end()), points.end());
  if (points.size() < 3) return {};
  const auto cross = [](const Vec2f& o, const Vec2f& a, const Vec2f& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
  };
  std::vector<Vec2f> hull(points.size() * 2);
  std::size_t k = 0;
  for (const Vec2f& p : points) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0.0f) --k;
    hull[k++] = p;
  }
  for (std::size_t i = points.size() - 1, lower = k + 1; i > 0; --i) {
    const Vec2f& p = points[i - 1];
    while (k >= lower && cross(hull[k - 2], hull[k - 1], p) <= 0.0f) --k;
    hull[k++] = p;
  }
  hull.resize(k - 1);
  if (hull.size() < 3) return {};
  return hull;
}

}  // namespace

struct NavMeshGraph::Impl {
  dtNavMesh* Mesh = nullptr;
  dtNavMeshQuery* Query = nullptr;  // holds search state: one query at a time, main thread only
  dtQueryFilter Filter;
  Exact::PathSearch Search;  // like Query: one search at a time, main thread only
  int Tiles = 0;

  // What the tiles are built from, kept so that a change of the cuts can rebuild them.
  NavMeshBuildSettings Settings;
  std::vector<float> Verts;
  std::vector<int> Tris;
  std::vector<unsigned char> Areas;  // per triangle: walkable or not, by its slope
  // Per tile (row z, then column x), the triangles whose bounds reach it with its border, in
  // triangle order: a tile rasterises only these.
  std::vector<std::vector<int>> TileTriangles;
  float BoundsMin[3] = {0, 0, 0};
  float BoundsMax[3] = {0, 0, 0};
  int TilesX = 0;
  int TilesZ = 0;
  int TileVoxels = 0;
  int WalkableHeight = 0;
  int WalkableClimb = 0;
  int MaxEdgeLen = 0;
  int WalkableRadius = 0;
  int BorderSize = 0;
  int MaxPolys = 0;

  // The active cuts: each a convex polygon (x, z) and its ground-plane bounds.
  struct Cut {
    std::vector<Vec2f> Polygon;
    Vec2f Min;
    Vec2f Max;
  };
  std::vector<Cut> Cuts;

  ~Impl() {
    dtFreeNavMeshQuery(Query);
    dtFreeNavMesh(Mesh);
  }

  // The library visits every tile position a query box covers, its corners converted to tile
  // coordinates in int: a box far wider than the tiles (tiles of a hair's width) would take
  // hours, and one far off the grid would overflow the conversion. No polygon lies off the tile
  // grid, so a box that reaches past the grid (with a tile of margin) is cut to it on the ground
  // plane, which leaves the polygons it meets as they were; a box within it is left as it is.
  // False when the box misses the grid: there is no polygon to find.
  bool CutToTileGrid(float* center, float* half) const {
    const int tiles[3] = {TilesX, 0, TilesZ};
    const double tileSize = Settings.TileSize;
    for (const int axis : {0, 2}) {
      const double lo = static_cast<double>(center[axis]) - half[axis];
      const double hi = static_cast<double>(center[axis]) + half[axis];
      const double gridLo = static_cast<double>(BoundsMin[axis]) - tileSize;
      const double gridHi = static_cast<double>(BoundsMin[axis]) + (tiles[axis] + 1.0) * tileSize;
      if (lo >= gridLo && hi <= gridHi) continue;
      const double cutLo = std::max(lo, gridLo);
      const double cutHi = std::min(hi, gridHi);
      if (!(cutLo <= cutHi)) return false;
      center[axis] = static_cast<float>((cutLo + cutHi) / 2.0);
      half[axis] = static_cast<float>((cutHi - cutLo) / 2.0);
    }
    return true;
  }

  bool Nearest(Vec3f query, float maxDistance, dtPolyRef& ref, float* point, bool library = false) const {
    if (!std::isfinite(query.x) || !std::isfinite(query.y) || !std::isfinite(query.z) || !(maxDistance >= 0.0f)) return false;
    const float center[3] = {query.x, query.y, query.z};
    float boxCenter[3] = {query.x, query.y, query.z};
    float boxHalf[3] = {maxDistance, SearchHalfHeight, maxDistance};
    if (!CutToTileGrid(boxCenter, boxHalf)) return false;
    GroundNearestQuery nearest(*Query, center, library);
    if (dtStatusFailed(Query->queryPolygons(boxCenter, boxHalf, &Filter, &nearest))) return false;
    if (nearest.Ref() == 0 || nearest.DistanceSquared() > maxDistance * maxDistance) return false;
    ref = nearest.Ref();
    std::copy(nearest.Point(), nearest.Point() + 3, point);
    return true;
  }

  bool NearestPoint(Vec3f query, float maxDistance, Vec3f& result, bool library) const {
    dtPolyRef ref = 0;
    float point[3];
    if (!Nearest(query, maxDistance, ref, point, library)) return false;
    result = {point[0], point[1], point[2]};
    return true;
  }

  // The two ends of a path query, each moved to its nearest walkable point.
  struct PathEnds {
    dtPolyRef StartRef = 0;
    dtPolyRef EndRef = 0;
    float Start[3] = {0, 0, 0};
    float End[3] = {0, 0, 0};
  };
  bool FindEnds(Vec3f start, Vec3f end, float maxDistance, bool library, PathEnds& ends) const {
    return Nearest(start, maxDistance, ends.StartRef, ends.Start, library) && Nearest(end, maxDistance, ends.EndRef, ends.End, library);
  }

  rcConfig TileConfig(int tx, int tz) const {
    rcConfig cfg{};
    cfg.cs = Settings.CellSize;
    cfg.ch = Settings.CellHeight;
    cfg.walkableSlopeAngle = Settings.AgentMaxSlope;
    cfg.walkableHeight = WalkableHeight;
    cfg.walkableClimb = WalkableClimb;
    cfg.walkableRadius = WalkableRadius;
    cfg.maxEdgeLen = MaxEdgeLen;
    cfg.maxSimplificationError = 1.3f;
    cfg.minRegionArea = 8;
    cfg.mergeRegionArea = 20;
    cfg.maxVertsPerPoly = MaxVertsPerPoly;
    cfg.tileSize = TileVoxels;
    cfg.borderSize = BorderSize;
    cfg.width = TileVoxels + 2 * BorderSize;
    cfg.height = TileVoxels + 2 * BorderSize;
    cfg.detailSampleDist = 6.0f * cfg.cs;
    cfg.detailSampleMaxError = 1.0f * cfg.ch;
    const float tileSize = Settings.TileSize;
    const float border = static_cast<float>(BorderSize) * cfg.cs;
    cfg.bmin[0] = BoundsMin[0] + static_cast<float>(tx) * tileSize - border;
    cfg.bmin[1] = BoundsMin[1];
    cfg.bmin[2] = BoundsMin[2] + static_cast<float>(tz) * tileSize - border;
    cfg.bmax[0] = BoundsMin[0] + static_cast<float>(tx + 1) * tileSize + border;
    cfg.bmax[1] = BoundsMax[1];
    cfg.bmax[2] = BoundsMin[2] + static_cast<float>(tz + 1) * tileSize + border;
    return cfg;
  }

  // Where the library's build of a tile places things, recomputed by our own arithmetic: the
  // library computes the same sums (origin + voxel index x cell size, the tile's bounds less its
  // border), but a build of it that fuses the multiply and the add (Debian's arm64 one does)
  // rounds them differently in the last bit, and every corner, nearest point and link of the
  // tile would follow. Our sums round each operation on its own, as an unfused build of the
  // library does, so every build gets the values of the x86-64 one.
  //
  // The bounds of the tile without its border (the polygon mesh's and the tile's).
  static void TileBounds(const rcConfig& cfg, float* min, float* max) noexcept {
    const float pad = static_cast<float>(cfg.borderSize) * cfg.cs;
    min[0] = cfg.bmin[0] + pad;
    min[1] = cfg.bmin[1];
    min[2] = cfg.bmin[2] + pad;
    max[0] = cfg.bmax[0] - pad;
    max[1] = cfg.bmax[1] + static_cast<float>(cfg.walkableHeight) * cfg.ch;
    max[2] = cfg.bmax[2] - pad;
  }
  // The detail mesh's copies of the polygon vertices (each detail sub-mesh starts with its
  // polygon's vertices, in order, raised by one cell height), which also set the tile's
  // bounding-volume tree.
  static void SetExactDetailVertices(const rcPolyMesh& pmesh, const float* tileMin, rcPolyMeshDetail& dmesh) noexcept {
    const float raised = tileMin[1] + pmesh.ch;
    for (int i = 0; i < pmesh.npolys; ++i) {
      const unsigned short* poly = &pmesh.polys[i * 2 * pmesh.nvp];
      const unsigned int base = dmesh.meshes[i * 4 + 0];
      const unsigned int count = dmesh.meshes[i * 4 + 1];
      for (int j = 0; j < pmesh.nvp && static_cast<unsigned int>(j) < count && poly[j] != RC_MESH_NULL_IDX; ++j) {
        const unsigned short* iv = &pmesh.verts[poly[j] * 3];
        float* v = &dmesh.verts[(base + static_cast<unsigned int>(j)) * 3];
        v[0] = tileMin[0] + static_cast<float>(iv[0]) * pmesh.cs;
        v[1] = static_cast<float>(iv[1]) * pmesh.ch + raised;
        v[2] = tileMin[2] + static_cast<float>(iv[2]) * pmesh.cs;
      }
    }
  }
  // The tile's vertices, in the tile data before the tile is added (its links to the
  // neighbouring tiles are found from them).
  static void SetExactVertices(const rcPolyMesh& pmesh, const float* tileMin, unsigned char* data) noexcept {
    const auto* header = reinterpret_cast<const dtMeshHeader*>(data);
    float* verts = reinterpret_cast<float*>(data + dtAlign4(static_cast<int>(sizeof(dtMeshHeader))));
    const int count = std::min(header->vertCount, pmesh.nverts);
    for (int i = 0; i < count; ++i) {
      const unsigned short* iv = &pmesh.verts[i * 3];
      float* v = &verts[i * 3];
      v[0] = tileMin[0] + static_cast<float>(iv[0]) * pmesh.cs;
      v[1] = tileMin[1] + static_cast<float>(iv[1]) * pmesh.ch;
      v[2] = tileMin[2] + static_cast<float>(iv[2]) * pmesh.cs;
    }
  }

  static bool Overlaps(const Cut& cut, const rcConfig& cfg) noexcept {
    return cut.Max.x >= cfg.bmin[0] && cut.Min.x <= cfg.bmax[0] && cut.Max.y >= cfg.bmin[2] && cut.Min.y <= cfg.bmax[2];
  }

  // Builds the tile (tx, tz) with the active cuts and adds it to the mesh; a tile without
  // walkable polygons is left out. False with `error` set when a build step fails.
  bool BuildTile(int tx, int tz, std::string& error) {
    const rcConfig cfg = TileConfig(tx, tz);
    rcContext ctx(false);
    std::unique_ptr<rcHeightfield, HeightfieldDeleter> solid(rcAllocHeightfield());
    if (!solid || !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch)) {
      error = "navmesh heightfield failed";
      return false;
    }
    // Only the triangles that reach the tile: the others would be passed over one by one, in
    // every tile. In triangle order, as the whole list would be rasterised.
    for (const int t : TileTriangles[static_cast<std::size_t>(tz) * static_cast<std::size_t>(TilesX) + static_cast<std::size_t>(tx)]) {
      const int* tri = &Tris[static_cast<std::size_t>(t) * 3];
      if (!rcRasterizeTriangle(&ctx, &Verts[static_cast<std::size_t>(tri[0]) * 3], &Verts[static_cast<std::size_t>(tri[1]) * 3],
                               &Verts[static_cast<std::size_t>(tri[2]) * 3], Areas[static_cast<std::size_t>(t)], *solid,
                               cfg.walkableClimb)) {
        error = "navmesh rasterisation failed";
        return false;
      }
    }
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);
    std::unique_ptr<rcCompactHeightfield, CompactDeleter> chf(rcAllocCompactHeightfield());
    if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf) ||
        !rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) {
      error = "navmesh region build failed";
      return false;
    }
    // A cut removes the walkable area inside its polygon at every height.
    std::vector<float> polygon;
    for (const Cut& cut : Cuts) {
      if (!Overlaps(cut, cfg)) continue;
      polygon.clear();
      for (const Vec2f& p : cut.Polygon) polygon.insert(polygon.end(), {p.x, 0.0f, p.y});
      rcMarkConvexPolyArea(&ctx, polygon.data(), static_cast<int>(cut.Polygon.size()), cfg.bmin[1] - 1.0f,
                           cfg.bmax[1] + 1.0f, RC_NULL_AREA, *chf);
    }
    if (!rcBuildDistanceField(&ctx, *chf) || !rcBuildRegions(&ctx, *chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea)) {
      error = "navmesh region build failed";
      return false;
    }
    std::unique_ptr<rcContourSet, ContourDeleter> cset(rcAllocContourSet());
    if (!cset || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset)) {
      error = "navmesh contour build failed";
      return false;
    }
    if (cset->nconts == 0) return true;
    std::unique_ptr<rcPolyMesh, PolyMeshDeleter> pmesh(rcAllocPolyMesh());
    std::unique_ptr<rcPolyMeshDetail, DetailDeleter> dmesh(rcAllocPolyMeshDetail());
    if (!pmesh || !dmesh || !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh) ||
        !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh)) {
      error = "navmesh polygon build failed";
      return false;
    }
    if (pmesh->npolys == 0) return true;
    if (pmesh->npolys >= MaxPolys) {
      error = "navmesh tile has too many polygons";
      return false;
    }
    for (int i = 0; i < pmesh->npolys; ++i) pmesh->flags[i] = pmesh->areas[i] == RC_WALKABLE_AREA ? WalkableFlag : 0;

    dtNavMeshCreateParams create{};
    create.verts = pmesh->verts;
    create.vertCount = pmesh->nverts;
    create.polys = pmesh->polys;
    create.polyAreas = pmesh->areas;
    create.polyFlags = pmesh->flags;
    create.polyCount = pmesh->npolys;
    create.nvp = pmesh->nvp;
    create.detailMeshes = dmesh->meshes;
    create.detailVerts = dmesh->verts;
    create.detailVertsCount = dmesh->nverts;
    create.detailTris = dmesh->tris;
    create.detailTriCount = dmesh->ntris;
    create.walkableHeight = Settings.AgentHeight;
    create.walkableRadius = Settings.AgentRadius;
    create.walkableClimb = Settings.AgentMaxClimb;
    create.tileX = tx;
    create.tileY = tz;
    create.tileLayer = 0;
    float tileMin[3];
    float tileMax[3];
    TileBounds(cfg, tileMin, tileMax);
    SetExactDetailVertices(*pmesh, tileMin, *dmesh);
    std::copy(tileMin, tileMin + 3, create.bmin);
    std::copy(tileMax, tileMax + 3, create.bmax);
    create.cs = cfg.cs;
    create.ch = cfg.ch;
    create.buildBvTree = true;
    unsigned char* data = nullptr;
    int dataSize = 0;
    if (!dtCreateNavMeshData(&create, &data, &dataSize)) {
      error = "navmesh tile data failed";
      return false;
    }
    SetExactVertices(*pmesh, tileMin, data);
    if (dtStatusFailed(Mesh->addTile(data, dataSize, DT_TILE_FREE_DATA, 0, nullptr))) {
      dtFree(data);
      error = "navmesh tile could not be added";
      return false;
    }
    ++Tiles;
    return true;
  }
};

NavMeshGraph::NavMeshGraph(std::unique_ptr<Impl> impl) noexcept : m_impl(std::move(impl)) {}
NavMeshGraph::~NavMeshGraph() = default;

int NavMeshGraph::TileCount() const noexcept { return m_impl->Tiles; }

std::vector<GraphContour> NavMeshGraph::TileContours() const {
  std::vector<GraphContour> contours;
  const dtNavMesh& mesh = *m_impl->Mesh;
  // By tile position, not by the mesh's tile slots (whose order follows rebuilds by cuts).
  for (int tz = 0; tz < m_impl->TilesZ; ++tz) {
    for (int tx = 0; tx < m_impl->TilesX; ++tx) {
      const dtMeshTile* tile = mesh.getTileAt(tx, tz, 0);
      if (tile == nullptr) continue;
      std::vector<GraphContour> tileContours = Detail::TraceTileContours(mesh, *tile, WalkableFlag);
      for (GraphContour& c : tileContours) contours.push_back(std::move(c));
    }
  }
  return contours;
}

std::unique_ptr<NavMeshGraph> NavMeshGraph::Build(const WalkableGeometry& geometry, const NavMeshBuildSettings& settings,
                                                  std::string& error) {
  const std::size_t vertexCount = geometry.Vertices.size();
  if (!SettingsUsable(settings)) {
    error = "navmesh build settings out of range";
    return nullptr;
  }
  if (vertexCount < 3 || geometry.Indices.size() < 3 || geometry.Indices.size() % 3 != 0) {
    error = "navmesh geometry needs at least one triangle";
    return nullptr;
  }
  if (vertexCount > MaxNavMeshVertices || geometry.Indices.size() / 3 > MaxNavMeshTriangles) {
    error = "navmesh geometry too large (more than " + std::to_string(MaxNavMeshVertices) + " vertices or " +
            std::to_string(MaxNavMeshTriangles) + " triangles, MaxNavMeshVertices, MaxNavMeshTriangles)";
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->Settings = settings;
  std::vector<float>& verts = impl->Verts;
  verts.reserve(vertexCount * 3);
  for (const Vec3f& v : geometry.Vertices) {
    if (!Finite(v.x) || !Finite(v.y) || !Finite(v.z)) {
      error = "navmesh vertex is not a finite coordinate";
      return nullptr;
    }
    verts.insert(verts.end(), {v.x, v.y, v.z});
  }
  std::vector<int>& tris = impl->Tris;
  tris.reserve(geometry.Indices.size());
  for (std::uint32_t index : geometry.Indices) {
    if (index >= vertexCount) {
      error = "navmesh triangle names vertex " + std::to_string(index) + " of " + std::to_string(vertexCount);
      return nullptr;
    }
    tris.push_back(static_cast<int>(index));
  }
  const int triangleCount = static_cast<int>(tris.size() / 3);
  impl->Areas.assign(tris.size() / 3, 0);
  rcContext ctx(false);
  rcMarkWalkableTriangles(&ctx, settings.AgentMaxSlope, verts.data(), static_cast<int>(vertexCount), tris.data(), triangleCount,
                          impl->Areas.data());

  float* bmin = impl->BoundsMin;
  float* bmax = impl->BoundsMax;
  rcCalcBounds(verts.data(), static_cast<int>(vertexCount), bmin, bmax);
  const float tileSize = settings.TileSize;
  // Every size is worked out as the build always has (in float), then checked against its bound
  // before it becomes an int: a tiny cell or tile makes these ratios any size, infinite included.
  const double cs = settings.CellSize;
  const double ch = settings.CellHeight;
  const double tilesX = std::max(1.0f, std::ceil((bmax[0] - bmin[0]) / tileSize));
  const double tilesZ = std::max(1.0f, std::ceil((bmax[2] - bmin[2]) / tileSize));
  const double tileVoxels = std::ceil(tileSize / settings.CellSize);
  const double radiusCells = std::ceil(settings.AgentRadius / settings.CellSize);
  if (static_cast<double>(settings.AgentHeight) / ch > MaxAgentCellHeights ||
      static_cast<double>(settings.AgentMaxClimb) / ch > MaxAgentCellHeights ||
      (static_cast<double>(bmax[1]) - bmin[1]) / ch > MaxGeometryCellHeights || !(radiusCells <= MaxAgentRadiusCells)) {
    error = "navmesh cell height or cell size too small for the agent and the geometry (MaxAgentCellHeights, "
            "MaxGeometryCellHeights, MaxAgentRadiusCells)";
    return nullptr;
  }
  const double side = tileVoxels + 2.0 * (radiusCells + 3.0);
  if (!(tilesX * tilesZ <= static_cast<double>(MaxNavMeshTiles))) {
    error = "navmesh too large for its tile size: more than " + std::to_string(MaxNavMeshTiles) + " tiles (MaxNavMeshTiles)";
    return nullptr;
  }
  if (!(side * side <= static_cast<double>(MaxVoxelsPerTile))) {
    error = "navmesh tile too large for its cell size: more than " + std::to_string(MaxVoxelsPerTile) +
            " voxels a tile (MaxVoxelsPerTile)";
    return nullptr;
  }
  if (tilesX * tilesZ * side * side > static_cast<double>(MaxNavMeshVoxels)) {
    error = "navmesh too large for its cell size: " + std::to_string(static_cast<std::int64_t>(tilesX * tilesZ * side * side)) +
            " voxels, more than " + std::to_string(MaxNavMeshVoxels) + " (MaxNavMeshVoxels)";
    return nullptr;
  }
  impl->TilesX = static_cast<int>(tilesX);
  impl->TilesZ = static_cast<int>(tilesZ);
  impl->TileVoxels = static_cast<int>(tileVoxels);
  impl->WalkableRadius = static_cast<int>(radiusCells);
  impl->BorderSize = impl->WalkableRadius + 3;
  // As Recast's own examples compute them, in float; the ranges were checked above.
  impl->WalkableHeight = static_cast<int>(std::ceil(settings.AgentHeight / settings.CellHeight));
  impl->WalkableClimb = static_cast<int>(std::floor(settings.AgentMaxClimb / settings.CellHeight));
  // An edge longer than a few tiles is no limit at all.
  impl->MaxEdgeLen = static_cast<int>(std::min(12.0f / settings.CellSize, 4.0f * static_cast<float>(side)));

  // Each triangle goes to every tile its ground-plane bounds reach, with the tile's border and a
  // cell more (a triangle that reaches no voxel of a tile is passed over by the rasteriser).
  impl->TileTriangles.resize(static_cast<std::size_t>(impl->TilesX) * static_cast<std::size_t>(impl->TilesZ));
  const double border = static_cast<double>(impl->BorderSize + 1) * cs;
  double rasterColumns = 0.0;
  const auto tileRange = [&](double lo, double hi, double origin, int count, int& first, int& last) {
    first = static_cast<int>(std::clamp(std::floor((lo - border - origin) / tileSize), 0.0, static_cast<double>(count - 1)));
    last = static_cast<int>(std::clamp(std::floor((hi + border - origin) / tileSize), 0.0, static_cast<double>(count - 1)));
  };
  for (int t = 0; t < triangleCount; ++t) {
    const float* a = &verts[static_cast<std::size_t>(tris[static_cast<std::size_t>(t) * 3]) * 3];
    const float* b = &verts[static_cast<std::size_t>(tris[static_cast<std::size_t>(t) * 3 + 1]) * 3];
    const float* c = &verts[static_cast<std::size_t>(tris[static_cast<std::size_t>(t) * 3 + 2]) * 3];
    int x0 = 0, x1 = 0, z0 = 0, z1 = 0;
    tileRange(std::min({a[0], b[0], c[0]}), std::max({a[0], b[0], c[0]}), bmin[0], impl->TilesX, x0, x1);
    tileRange(std::min({a[2], b[2], c[2]}), std::max({a[2], b[2], c[2]}), bmin[2], impl->TilesZ, z0, z1);
    // The columns the triangle's bounds cover in the tiles it reaches: its own, and again in the
    // border of each tile it crosses into, at most those tiles' own.
    const auto covered = [&](float lo, float hi, int tiles) {
      return std::min((static_cast<double>(hi) - lo) / cs + 1.0 + 2.0 * (impl->BorderSize + 1) * (tiles - 1), tiles * side);
    };
    rasterColumns += covered(std::min({a[0], b[0], c[0]}), std::max({a[0], b[0], c[0]}), x1 - x0 + 1) *
                     covered(std::min({a[2], b[2], c[2]}), std::max({a[2], b[2], c[2]}), z1 - z0 + 1);
    if (rasterColumns > static_cast<double>(MaxNavMeshRasterColumns)) {
      error = "navmesh geometry too large for its cell size: its triangles cover more than " +
              std::to_string(MaxNavMeshRasterColumns) + " voxel columns in all (MaxNavMeshRasterColumns)";
      return nullptr;
    }
    for (int tz = z0; tz <= z1; ++tz)
      for (int tx = x0; tx <= x1; ++tx)
        impl->TileTriangles[static_cast<std::size_t>(tz) * static_cast<std::size_t>(impl->TilesX) + static_cast<std::size_t>(tx)]
            .push_back(t);
  }

  impl->Mesh = dtAllocNavMesh();
  impl->Query = dtAllocNavMeshQuery();
  if (!impl->Mesh || !impl->Query) {
    error = "out of memory for the navmesh";
    return nullptr;
  }
  const int tileBits = std::max(1, CeilLog2(static_cast<unsigned int>(impl->TilesX * impl->TilesZ)));
  const int polyBits = 22 - tileBits;
  dtNavMeshParams params{};
  std::copy(bmin, bmin + 3, params.orig);
  params.tileWidth = tileSize;
  params.tileHeight = tileSize;
  params.maxTiles = 1 << tileBits;
  params.maxPolys = 1 << polyBits;
  impl->MaxPolys = params.maxPolys;
  if (dtStatusFailed(impl->Mesh->init(&params))) {
    error = "navmesh initialisation failed";
    return nullptr;
  }

  for (int tz = 0; tz < impl->TilesZ; ++tz) {
    for (int tx = 0; tx < impl->TilesX; ++tx) {
      if (!impl->BuildTile(tx, tz, error)) return nullptr;
    }
  }
  if (impl->Tiles == 0) {
    error = "navmesh geometry has no walkable surface";
    return nullptr;
  }
  if (dtStatusFailed(impl->Query->init(impl->Mesh, MaxSearchNodes))) {
    error = "navmesh query initialisation failed";
    return nullptr;
  }
  impl->Filter.setIncludeFlags(WalkableFlag);
  impl->Filter.setExcludeFlags(0);
  return std::unique_ptr<NavMeshGraph>(new NavMeshGraph(std::move(impl)));
}

bool NavMeshGraph::SetCuts(const std::vector<std::vector<Vec2f>>& cuts, std::string& error) {
  Impl& impl = *m_impl;
  std::vector<Impl::Cut> next;
  next.reserve(cuts.size());
  for (const std::vector<Vec2f>& points : cuts) {
    if (points.size() > MaxCutPoints) {
      error = "navmesh cut has more than " + std::to_string(MaxCutPoints) + " points";
      return false;
    }
    Impl::Cut cut;
    for (const Vec2f& p : points) {
      if (!Finite(p.x) || !Finite(p.y)) {
        error = "navmesh cut point is not a finite coordinate";
        return false;
      }
    }
    cut.Polygon = ConvexHull(points);
    if (cut.Polygon.empty()) continue;  // a point or a line cuts no area
    cut.Min = cut.Max = cut.Polygon.front();
    for (const Vec2f& p : cut.Polygon) {
      cut.Min = {std::min(cut.Min.x, p.x), std::min(cut.Min.y, p.y)};
      cut.Max = {std::max(cut.Max.x, p.x), std::max(cut.Max.y, p.y)};
    }
    next.push_back(std::move(cut));
  }
  // Rebuild every tile that an old or a new cut reaches; the others stay as they are.
  std::vector<Impl::Cut> touched = std::move(impl.Cuts);
  touched.insert(touched.end(), next.begin(), next.end());
  impl.Cuts = std::move(next);
  bool ok = true;
  for (int tz = 0; tz < impl.TilesZ; ++tz) {
    for (int tx = 0; tx < impl.TilesX; ++tx) {
      const rcConfig cfg = impl.TileConfig(tx, tz);
      if (std::none_of(touched.begin(), touched.end(), [&](const Impl::Cut& c) { return Impl::Overlaps(c, cfg); })) continue;
      if (const dtTileRef ref = impl.Mesh->getTileRefAt(tx, tz, 0); ref != 0) {
        impl.Mesh->removeTile(ref, nullptr, nullptr);
        --impl.Tiles;
      }
      std::string tileError;
      if (!impl.BuildTile(tx, tz, tileError) && ok) {
        error = tileError;
        ok = false;
      }
    }
  }
  return ok;
}

bool NavMeshGraph::NearestPoint(Vec3f query, float maxDistance, Vec3f& result) const {
  return m_impl->NearestPoint(query, maxDistance, result, false);
}

bool NavMeshGraph::FindPath(Vec3f start, Vec3f end, float maxNearestDistance, std::vector<Vec3f>& corners) const {
  Impl::PathEnds ends;
  if (!m_impl->FindEnds(start, end, maxNearestDistance, false, ends)) return false;
  const Vec3f from{ends.Start[0], ends.Start[1], ends.Start[2]};
  const Vec3f to{ends.End[0], ends.End[1], ends.End[2]};
  // A path that ends short of the goal (the two points are not connected, or the path is longer
  // than the search reaches) is no path to walk.
  std::vector<dtPolyRef> polys;
  if (!m_impl->Search.Find(*m_impl->Mesh, m_impl->Filter, ends.StartRef, ends.EndRef, from, to,
                           static_cast<std::size_t>(MaxSearchNodes), polys) ||
      polys.size() > static_cast<std::size_t>(MaxPathPolys)) {
    return false;
  }
  std::vector<Vec3f> straight = Exact::StraightPath(*m_impl->Mesh, polys, from, to);
  if (straight.size() > static_cast<std::size_t>(MaxStraightPath)) return false;
  corners = std::move(straight);
  if (corners.size() == 1) corners.push_back(corners.front());
  return true;
}

bool NavMeshGraph::LibraryNearestPoint(Vec3f query, float maxDistance, Vec3f& result) const {
  return m_impl->NearestPoint(query, maxDistance, result, true);
}

bool NavMeshGraph::LibraryFindPath(Vec3f start, Vec3f end, float maxNearestDistance, std::vector<Vec3f>& corners) const {
  Impl::PathEnds ends;
  if (!m_impl->FindEnds(start, end, maxNearestDistance, true, ends)) return false;
  std::vector<dtPolyRef> polys(MaxPathPolys);
  int polyCount = 0;
  const dtStatus status = m_impl->Query->findPath(ends.StartRef, ends.EndRef, ends.Start, ends.End, &m_impl->Filter,
                                                  polys.data(), &polyCount, MaxPathPolys);
  if (dtStatusFailed(status) || (status & DT_PARTIAL_RESULT) != 0 || polyCount == 0 || polys[polyCount - 1] != ends.EndRef) {
    return false;
  }
  std::vector<float> straight(static_cast<std::size_t>(MaxStraightPath) * 3);
  int count = 0;
  if (dtStatusFailed(m_impl->Query->findStraightPath(ends.Start, ends.End, polys.data(), polyCount, straight.data(), nullptr,
                                                     nullptr, &count, MaxStraightPath)) ||
      count == 0) {
    return false;
  }
  corners.clear();
  for (int i = 0; i < count; ++i) {
    const std::size_t k = static_cast<std::size_t>(i) * 3;
    corners.push_back({straight[k], straight[k + 1], straight[k + 2]});
  }
  if (corners.size() == 1) corners.push_back(corners.front());
  return true;
}

}  // namespace VORN::Platform::Pathfinding
