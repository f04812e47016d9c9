#pragma once
// Mesh operations on tile patches: mirroring a configuration and a patch, clamping a patch at
// height 1, cutting a patch at a height and hanging a reflection of the part above below it, and
// a cliff vertex from a profile spline. Every operation checks its input first: a triangle index
// outside `points`, fewer normals than points, or fewer texture coordinates than points throws
// std::out_of_range and builds nothing.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "Terrain/TileMap/TileInfo.h"
#include "Terrain/TileMap/TileMap.h"
#include "Terrain/TileSets/MeshPatch.h"
#include "platform/types/Vector.h"

namespace VORN::TileSystem {

class TileSet;

class MeshDataGenerator {
 public:
  // The run-time table of a tile set: every persisted collection (new lists, same patches), then
  // the x-mirror of each under MirrorPatchInfo(key), appended to the collection already there
  // when the mirrored key is present. Empty for a set that is not valid. Throws
  // std::invalid_argument when two persisted collections share a key or a collection holds a
  // null patch.
  static TileSetDictionary GetTileSetDict(const TileSet& tileSet);

  // The configuration mirrored along x: corners 0 <-> 1 and 2 <-> 3, sides 0 <-> 2.
  static TileInfo MirrorPatchInfo(const TileInfo& sourceTileInfo);

  // The patch mirrored along x (`alongX` has no effect): x and the normals' x negated, texture
  // coordinates copied, every triangle's winding reversed; `uvs` empty, side starts unset.
  static MeshPatch MirrorMeshPatch(const MeshPatch& sourcePatch, bool alongX);

  // Points above y = 1 are pressed down to 1 with an up normal; the triangles and texture
  // coordinates are the source's own lists.
  static MeshPatch ClampMesh(const MeshPatch& originalMeshPatch);

  // The part of the patch at or above `height` (cut along the plane, cut points with horizontal
  // normals), followed by its reflection below the plane stretched by `bottomScale`. Nothing for
  // no patch.
  static std::optional<MeshPatch> ReflectMeshAtHight(const MeshPatch* originalMeshPatch, float height,
                                                     float bottomScale);

  // The values a profile spline gives for one cliff vertex: the point and tangent at the profile
  // parameter u (1 - t when the profile runs backwards) and at t itself.
  struct ProfileSample {
    Platform::Vector3 pointAtU, pointAtT, tangentAtU, tangentAtT;
  };
  // A vertex along the cliff side from `startPt` to `endPt` at t in [0, 1], shaped by a profile
  // whose first component is the horizontal and whose third the vertical fraction from the low
  // end to the high end. `Spline` is any curve with GetPoint(u) and GetTangent(u).
  template <class Spline>
  static Vertex GetVertexFromSpline(const Vertex& startPt, const Vertex& endPt, float t, const Spline& spline,
                                    float tileSize, bool reverse) {
    const float u = ProfileParameter(startPt, endPt, t, tileSize, reverse);
    const ProfileSample sample{spline.GetPoint(u), spline.GetPoint(t), spline.GetTangent(u), spline.GetTangent(t)};
    return GetVertexFromProfile(startPt, endPt, t, sample, tileSize, reverse);
  }
  // The profile parameter GetVertexFromSpline evaluates the spline at.
  static float ProfileParameter(const Vertex& startPt, const Vertex& endPt, float t, float tileSize, bool reverse);
  static Vertex GetVertexFromProfile(const Vertex& startPt, const Vertex& endPt, float t, const ProfileSample& sample,
                                     float tileSize, bool reverse);

 private:
  // Scratch space of ReflectMeshAtHight, kept across calls so that cutting the patches of a
  // whole map does not grow lists again and again: the per-point flags and new indices, the cut
  // points by directed side, and the result under construction (copied out at its size). One
  // set per thread, so that two threads building terrain do not share it.
  struct EdgeHasher {
    std::size_t operator()(const Edge& edge) const { return edge.Hash(); }
  };
  struct ReflectScratch {
    std::vector<bool> above;
    std::vector<std::int32_t> newVertId;
    std::unordered_map<Edge, std::int32_t, EdgeHasher> dictPtOnEdge;
    std::vector<Platform::Vector3> points, normals;
    std::vector<Platform::Vector2> uvs;
    std::vector<std::int32_t> tris;
    ReflectScratch();
  };
  static ReflectScratch& Scratch();
};

}  // namespace VORN::TileSystem
