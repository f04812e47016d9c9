#pragma once
// Procedural cliff tile meshes: the mesh of a tile that no tile set covers, built from the heights
// of its corners. Each side of the tile carries the inner points of its edge, shaped by the edge's
// profile curve; inside, a lattice blends an inner and an outer profile curve across the tile; the
// two are joined by chains of triangles, and the lattice normals are recomputed from the faces.
//
// Patch layout, in vertex order: the corners (col, row), (col, row+1), (col+1, row+1),
// (col+1, row) at 0..3 (the opposite direction to a tile key's corner order); from
// `leftEdgeStartId` (always 4) the inner points of the edge (col, row)-(col, row+1); from
// `topEdgeStartId` those of (col, row+1)-(col+1, row+1); from `rightEdgeStartId` those of
// (col+1, row)-(col+1, row+1); from `bottomEdgeStartId` those of (col, row)-(col+1, row); from
// `innerPtStartId` the (n-1) x (n-1) lattice. Lattice point (i, j), i = 1..n-1 along z from the
// low-z side and j = 1..n-1 across x from the high-x side towards the low-x side, is entry
// (i-1) * (n-1) + (j-1).
//
// A point on a profile curve between two vertices and the reflection of border patches are the
// tile sets' operations; the generator takes them as functions so that it depends on nothing
// but the tile map and the spline package. Every index and size that reaches the generator is
// checked: a bad one fails the call with a reason and no partial patch.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Terrain/TileSets/MeshPatch.h"
#include "Terrain/TileMap/TileInfo.h"
#include "Terrain/TileMap/TileMap.h"
#include "platform/geometry/BezierSpline.h"

namespace VORN::TileSystem {

using Platform::Geometry::BezierSpline;

// The vertex at parameter t (0 at `startPt`, 1 at `endPt`) of the cliff between the two vertices
// shaped by `spline`; `reverse` runs the profile the other way.
using VertexFromSpline = std::function<Vertex(const Vertex& startPt, const Vertex& endPt, float t,
                                              const BezierSpline& spline, float tileSize, bool reverse)>;
// The patch cut at `height` with the part above reflected downwards, scaled by `bottomScale`.
using ReflectMeshAtHeight = std::function<MeshPatch(const MeshPatch& patch, float height, float bottomScale)>;

// The most steps along one edge or across one lattice side. A cliff of height h at subdivision s
// takes about h * s steps; data asking for more is refused rather than allocated.
inline constexpr std::int32_t MaxCliffSteps = 256;

// ---- Small pieces ----

// position lerped; normal, t_xy, t_zy and t_xz lerped and then normalised (a sum shorter than
// 1e-5 gives the zero vector); color v0's. t is clamped to [0, 1] (NaN counts as 0).
Vertex Lerp(const Vertex& v0, const Vertex& v1, float t);

// The outer curve's weight when blending at s in [0, 1]: (|s - 0.5| * 2)^1.2, so the inner curve
// rules in the middle of a side and the outer one at its ends.
float CliffBlendWeight(float s);

// The reverse-inner flag of a tile key from its relative heights in corner order. Heights with a
// fractional part (or not finite) give false; otherwise the parity of the height sum decides, then
// the equal diagonals, and for a tile with no equal diagonal the gradient noise at
// (col * 10 / mapWidth, row * 10 / mapHeight).
bool CheckTileReverse(float h0, float h1, float h2, float h3, std::int32_t col, std::int32_t row,
                      std::int32_t mapWidth, std::int32_t mapHeight);

// Recomputes the inner points of `edge` from its end points (indices into `ctrlPts`):
// ptCount = ceil(|rise| * subdivLevel) + 2 and, for i = 1..ptCount-2, the profile point at
// i / (ptCount - 1) from start to end, reverse false. Fails, leaving the edge as it was, when an
// end index is outside `ctrlPts`, a height is not finite, subdivLevel is negative, the edge would
// take more than MaxCliffSteps steps, or `fromSpline` is empty.
bool ReGenerateEdge(EdgeData& edge, const std::vector<ControlPoint>& ctrlPts, const BezierSpline& spline,
                    std::int32_t subdivLevel, float tileSize, const VertexFromSpline& fromSpline, std::string& error);

// ---- Triangulation ----

// Triangles (three indices each) joining the index chain `inner` to the chain `outer`; dir 0 or 1
// picks the winding. Chains that cannot make a triangle (either empty, or both of one entry) give
// none.
std::vector<std::int32_t> TrisFromTwoEdge(const std::vector<std::int32_t>& inner, const std::vector<std::int32_t>& outer,
                                          std::int32_t dir);
// Two triangles per cell of a width x height lattice whose point (row i, column j) is
// startIndex + width * i + j; dir picks the diagonal. Fewer than two points a side gives none.
std::vector<std::int32_t> TrisFromInnerCells(std::int32_t startIndex, std::int32_t width, std::int32_t height,
                                             bool dir);
// Normals from `startID` on become the normalised sum of the unit face normals of the triangles
// around them; earlier ones are kept. `normals` is resized to `vertices` first (new entries zero);
// a triangle with an index outside `vertices` is skipped, a degenerate one adds nothing. The two
// lists may be the same one.
void ReCalculateNormal(const std::vector<std::int32_t>& tris, const std::vector<Platform::Vector3>& vertices,
                       std::int32_t startID, std::vector<Platform::Vector3>& normals);

// ---- The generator ----

// What cliff generation reads of the tile map, and the two tile-set operations it needs.
struct CliffSettings {
  std::int32_t mapWidth = 0;
  std::int32_t mapHeight = 0;
  float tileSize = 1.0f;
  std::int32_t subdivLevel = 4;
  std::int32_t outerSplineID = 0, innerSplineID = 1, rampSplineID = 2, borderOuterSplineID = 3, borderInnerSplineID = 4;
  VertexFromSpline vertexFromSpline;
  ReflectMeshAtHeight reflectMeshAtHeight;  // needed for border tiles only

  // The map's size, tile size, subdivision and curve ids.
  static CliffSettings FromTileMap(const TileMapGenerator& map, VertexFromSpline vertexFromSpline,
                                   ReflectMeshAtHeight reflectMeshAtHeight);
};

// Builds cliff patches for one map. Holds references to the profile curves, which must outlive it.
class CliffMeshGenerator {
 public:
  CliffMeshGenerator(CliffSettings settings, const std::vector<BezierSpline>& spList)
      : m_settings(std::move(settings)), m_spList(spList) {}

  // The (n-1)^2 lattice points of a tile with corner vertices p0..p3 at (col, row), (col, row+1),
  // (col+1, row), (col+1, row+1), in lattice order: a first pass along the low-x and high-x sides
  // and across, a second along the low-z and high-z sides and up, each point halfway between the
  // two. The inner curve's evaluations pass tileInfo.reverseInner, the outer one's false. Fails
  // for n below 2 or above MaxCliffSteps, or a missing curve.
  bool GenerateCellData(const Vertex& p0, const Vertex& p1, const Vertex& p2, const Vertex& p3, std::int32_t n,
                        const TileInfo& tileInfo, bool isBorder, bool isRamp, std::vector<Vertex>& lattice,
                        std::string& error) const;

  // The patch of tile (col, row) from its corner points in `controlPts`, the inner points of its
  // four edges (already generated) and the lattice; positions relative to the tile centre and
  // its lowest corner; a border tile's patch reflected at half height. Fails, with `patch`
  // untouched, on a tile outside the map, arrays shorter than the map needs, a tile size that is
  // not a positive number, relative heights
  // that are not finite or need more than MaxCliffSteps lattice steps, a missing curve or
  // operation.
  bool GenerateMeshPatchData(std::int32_t col, std::int32_t row, const TileInfo& tileInfo,
                             const std::vector<ControlPoint>& controlPts, const std::vector<EdgeData>& horizonEdges,
                             const std::vector<EdgeData>& verticalEdges, bool isBorder, bool isRamp, MeshPatch& patch,
                             std::string& error) const;

 private:
  // The inner and outer lattice curves of a tile kind; null with `error` set when one is missing.
  bool LatticeCurves(bool isBorder, bool isRamp, const BezierSpline*& inner, const BezierSpline*& outer,
                     std::string& error) const;

  CliffSettings m_settings;
  const std::vector<BezierSpline>& m_spList;
};

}  // namespace VORN::TileSystem
