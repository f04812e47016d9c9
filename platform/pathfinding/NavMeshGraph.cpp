#include "platform/pathfinding/NavMeshGraph.h"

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
// Bounds on what a level may ask to build, so a hostile file cannot make the build run away.
constexpr float MaxExtent = 100000.0f;
constexpr std::size_t MaxVertices = 1u << 20;
constexpr std::size_t MaxTriangles = 1u << 20;
constexpr long long MaxVoxelsPerTile = 4096LL * 4096LL;
constexpr int MaxTiles = 1 << 12;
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
// visited, and the visit order is fixed by the tile data.
class GroundNearestQuery final : public dtPolyQuery {
 public:
  GroundNearestQuery(const dtNavMeshQuery& query, const float* center) noexcept : m_query(query), m_center(center) {}

  void process(const dtMeshTile*, dtPoly**, dtPolyRef* refs, int count) override {
    for (int i = 0; i < count; ++i) {
      float closest[3];
      bool overPoly = false;
      if (dtStatusFailed(m_query.closestPointOnPoly(refs[i], m_center, closest, &overPoly))) continue;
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
  dtPolyRef m_ref = 0;
  float m_distanceSquared = 0.0f;
  float m_point[3] = {0.0f, 0.0f, 0.0f};
};

}  // namespace

struct NavMeshGraph::Impl {
  dtNavMesh* Mesh = nullptr;
  dtNavMeshQuery* Query = nullptr;  // holds search state: one query at a time, main thread only
  dtQueryFilter Filter;
  int Tiles = 0;

  ~Impl() {
    dtFreeNavMeshQuery(Query);
    dtFreeNavMesh(Mesh);
  }

  bool Nearest(Vec3f query, float maxDistance, dtPolyRef& ref, float* point) const {
    if (!std::isfinite(query.x) || !std::isfinite(query.y) || !std::isfinite(query.z) || !(maxDistance >= 0.0f)) return false;
    const float center[3] = {query.x, query.y, query.z};
    const float halfExtents[3] = {maxDistance, SearchHalfHeight, maxDistance};
    GroundNearestQuery nearest(*Query, center);
    if (dtStatusFailed(Query->queryPolygons(center, halfExtents, &Filter, &nearest))) return false;
    if (nearest.Ref() == 0 || nearest.DistanceSquared() > maxDistance * maxDistance) return false;
    ref = nearest.Ref();
    std::copy(nearest.Point(), nearest.Point() + 3, point);
    return true;
  }
};

NavMeshGraph::NavMeshGraph(std::unique_ptr<Impl> impl) noexcept : m_impl(std::move(impl)) {}
NavMeshGraph::~NavMeshGraph() = default;

int NavMeshGraph::TileCount() const noexcept { return m_impl->Tiles; }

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
  if (vertexCount > MaxVertices || geometry.Indices.size() / 3 > MaxTriangles) {
    error = "navmesh geometry too large";
    return nullptr;
  }
  std::vector<float> verts;
  verts.reserve(vertexCount * 3);
  for (const Vec3f& v : geometry.Vertices) {
    if (!Finite(v.x) || !Finite(v.y) || !Finite(v.z)) {
      error = "navmesh vertex is not a finite coordinate";
      return nullptr;
    }
    verts.insert(verts.end(), {v.x, v.y, v.z});
  }
  std::vector<int> tris;
  tris.reserve(geometry.Indices.size());
  for (std::uint32_t index : geometry.Indices) {
    if (index >= vertexCount) {
      error = "navmesh triangle names vertex " + std::to_string(index) + " of " + std::to_string(vertexCount);
      return nullptr;
    }
    tris.push_back(static_cast<int>(index));
  }
  const int nv = static_cast<int>(vertexCount);
  const int nt = static_cast<int>(tris.size() / 3);

  float bmin[3];
  float bmax[3];
  rcCalcBounds(verts.data(), nv, bmin, bmax);
  const float tileSize = settings.TileSize;
  const int tilesX = std::max(1, static_cast<int>(std::ceil((bmax[0] - bmin[0]) / tileSize)));
  const int tilesZ = std::max(1, static_cast<int>(std::ceil((bmax[2] - bmin[2]) / tileSize)));
  const int tileVoxels = static_cast<int>(std::ceil(tileSize / settings.CellSize));
  const int walkableRadius = static_cast<int>(std::ceil(settings.AgentRadius / settings.CellSize));
  const int borderSize = walkableRadius + 3;
  const long long side = static_cast<long long>(tileVoxels) + 2LL * borderSize;
  if (static_cast<long long>(tilesX) * tilesZ > MaxTiles || side * side > MaxVoxelsPerTile) {
    error = "navmesh too large for its cell and tile size";
    return nullptr;
  }

  auto impl = std::make_unique<Impl>();
  impl->Mesh = dtAllocNavMesh();
  impl->Query = dtAllocNavMeshQuery();
  if (!impl->Mesh || !impl->Query) {
    error = "out of memory for the navmesh";
    return nullptr;
  }
  const int tileBits = std::max(1, CeilLog2(static_cast<unsigned int>(tilesX * tilesZ)));
  const int polyBits = 22 - tileBits;
  dtNavMeshParams params{};
  std::copy(bmin, bmin + 3, params.orig);
  params.tileWidth = tileSize;
  params.tileHeight = tileSize;
  params.maxTiles = 1 << tileBits;
  params.maxPolys = 1 << polyBits;
  if (dtStatusFailed(impl->Mesh->init(&params))) {
    error = "navmesh initialisation failed";
    return nullptr;
  }

  rcContext ctx(false);
  std::vector<unsigned char> areas(static_cast<std::size_t>(nt));
  for (int tz = 0; tz < tilesZ; ++tz) {
    for (int tx = 0; tx < tilesX; ++tx) {
      rcConfig cfg{};
      cfg.cs = settings.CellSize;
      cfg.ch = settings.CellHeight;
      cfg.walkableSlopeAngle = settings.AgentMaxSlope;
      cfg.walkableHeight = static_cast<int>(std::ceil(settings.AgentHeight / cfg.ch));
      cfg.walkableClimb = static_cast<int>(std::floor(settings.AgentMaxClimb / cfg.ch));
      cfg.walkableRadius = walkableRadius;
      cfg.maxEdgeLen = static_cast<int>(12.0f / cfg.cs);
      cfg.maxSimplificationError = 1.3f;
      cfg.minRegionArea = 8;
      cfg.mergeRegionArea = 20;
      cfg.maxVertsPerPoly = MaxVertsPerPoly;
      cfg.tileSize = tileVoxels;
      cfg.borderSize = borderSize;
      cfg.width = tileVoxels + 2 * borderSize;
      cfg.height = tileVoxels + 2 * borderSize;
      cfg.detailSampleDist = 6.0f * cfg.cs;
      cfg.detailSampleMaxError = 1.0f * cfg.ch;
      cfg.bmin[0] = bmin[0] + static_cast<float>(tx) * tileSize - static_cast<float>(borderSize) * cfg.cs;
      cfg.bmin[1] = bmin[1];
      cfg.bmin[2] = bmin[2] + static_cast<float>(tz) * tileSize - static_cast<float>(borderSize) * cfg.cs;
      cfg.bmax[0] = bmin[0] + static_cast<float>(tx + 1) * tileSize + static_cast<float>(borderSize) * cfg.cs;
      cfg.bmax[1] = bmax[1];
      cfg.bmax[2] = bmin[2] + static_cast<float>(tz + 1) * tileSize + static_cast<float>(borderSize) * cfg.cs;

      std::unique_ptr<rcHeightfield, HeightfieldDeleter> solid(rcAllocHeightfield());
      if (!solid || !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch)) {
        error = "navmesh heightfield failed";
        return nullptr;
      }
      std::fill(areas.begin(), areas.end(), static_cast<unsigned char>(0));
      rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts.data(), nv, tris.data(), nt, areas.data());
      if (!rcRasterizeTriangles(&ctx, verts.data(), nv, tris.data(), areas.data(), nt, *solid, cfg.walkableClimb)) {
        error = "navmesh rasterisation failed";
        return nullptr;
      }
      rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
      rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
      rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);
      std::unique_ptr<rcCompactHeightfield, CompactDeleter> chf(rcAllocCompactHeightfield());
      if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf) ||
          !rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf) || !rcBuildDistanceField(&ctx, *chf) ||
          !rcBuildRegions(&ctx, *chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea)) {
        error = "navmesh region build failed";
        return nullptr;
      }
      std::unique_ptr<rcContourSet, ContourDeleter> cset(rcAllocContourSet());
      if (!cset || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset)) {
        error = "navmesh contour build failed";
        return nullptr;
      }
      if (cset->nconts == 0) continue;
      std::unique_ptr<rcPolyMesh, PolyMeshDeleter> pmesh(rcAllocPolyMesh());
      std::unique_ptr<rcPolyMeshDetail, DetailDeleter> dmesh(rcAllocPolyMeshDetail());
      if (!pmesh || !dmesh || !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh) ||
          !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh)) {
        error = "navmesh polygon build failed";
        return nullptr;
      }
      if (pmesh->npolys == 0) continue;
      if (pmesh->npolys >= params.maxPolys) {
        error = "navmesh tile has too many polygons";
        return nullptr;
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
      create.walkableHeight = settings.AgentHeight;
      create.walkableRadius = settings.AgentRadius;
      create.walkableClimb = settings.AgentMaxClimb;
      create.tileX = tx;
      create.tileY = tz;
      create.tileLayer = 0;
      std::copy(pmesh->bmin, pmesh->bmin + 3, create.bmin);
      std::copy(pmesh->bmax, pmesh->bmax + 3, create.bmax);
      create.cs = cfg.cs;
      create.ch = cfg.ch;
      create.buildBvTree = true;
      unsigned char* data = nullptr;
      int dataSize = 0;
      if (!dtCreateNavMeshData(&create, &data, &dataSize)) {
        error = "navmesh tile data failed";
        return nullptr;
      }
      if (dtStatusFailed(impl->Mesh->addTile(data, dataSize, DT_TILE_FREE_DATA, 0, nullptr))) {
        dtFree(data);
        error = "navmesh tile could not be added";
        return nullptr;
      }
      ++impl->Tiles;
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

bool NavMeshGraph::NearestPoint(Vec3f query, float maxDistance, Vec3f& result) const {
  dtPolyRef ref = 0;
  float point[3];
  if (!m_impl->Nearest(query, maxDistance, ref, point)) return false;
  result = {point[0], point[1], point[2]};
  return true;
}

bool NavMeshGraph::FindPath(Vec3f start, Vec3f end, float maxNearestDistance, std::vector<Vec3f>& corners) const {
  dtPolyRef startRef = 0;
  dtPolyRef endRef = 0;
  float startPoint[3];
  float endPoint[3];
  if (!m_impl->Nearest(start, maxNearestDistance, startRef, startPoint) ||
      !m_impl->Nearest(end, maxNearestDistance, endRef, endPoint)) {
    return false;
  }
  std::vector<dtPolyRef> polys(MaxPathPolys);
  int polyCount = 0;
  const dtStatus status = m_impl->Query->findPath(startRef, endRef, startPoint, endPoint, &m_impl->Filter, polys.data(),
                                                  &polyCount, MaxPathPolys);
  // A partial result ends short of the goal: the two points are not connected (or the path is
  // longer than the search reaches); neither is a path to walk.
  if (dtStatusFailed(status) || (status & DT_PARTIAL_RESULT) != 0 || polyCount == 0 || polys[polyCount - 1] != endRef) {
    return false;
  }
  std::vector<float> straight(static_cast<std::size_t>(MaxStraightPath) * 3);
  int count = 0;
  if (dtStatusFailed(m_impl->Query->findStraightPath(startPoint, endPoint, polys.data(), polyCount, straight.data(),
                                                     nullptr, nullptr, &count, MaxStraightPath)) ||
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
