/*
 * Derives new mesh patches from existing ones and places profile samples on the sides of tiles.
 * GetTileSetDict collects a tile set's patches by key and adds a mirrored copy of each, ClampMesh
 * flattens what rises above height 1, and ReflectMeshAtHight cuts a patch at a level and adds its
 * reflection below. Inputs are checked up front and bad ones throw, since the loops then index
 * without further checks. Source patches are left unchanged; results are new patches that may
 * share index and texture lists with their source.
 */
#include "Terrain/TileSets/MeshDataGenerator.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

#include "Terrain/TileSets/TileSet.h"
#include "platform/host/HostMath.h"

namespace VORN::TileSystem {

using Platform::Vector2;
using Platform::Vector3;

namespace {

// Room reserved in advance, not a limit: larger patches make the lists grow.
constexpr std::size_t ScratchCapacity = 4096;

// Every Lerp below goes through this, so a factor outside 0..1 ends at one of the two ends and
// never extrapolates.
float Clamp01(float value) { return std::clamp(value, 0.0f, 1.0f); }
float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
Vector3 Lerp(Vector3 a, Vector3 b, float t) { return a + (b - a) * Clamp01(t); }
Vector2 Lerp(Vector2 a, Vector2 b, float t) { return a + (b - a) * Clamp01(t); }

[[noreturn]] void OutOfRange(const std::string& what) { throw std::out_of_range("mesh patch: " + what); }

// What an operation reads must be there: every triangle index inside `points`, whole triangles,
// a normal per point and, when asked, a texture coordinate per point.
void CheckNormals(const MeshPatch& patch) {
  // Surplus normals are accepted; the loops read only as many as there are points.
  if (patch.normals.size() < patch.points.size())
    OutOfRange(std::to_string(patch.normals.size()) + " normals for " + std::to_string(patch.points.size()) +
               " points");
}

void CheckTriangles(const MeshPatch& patch) {
  const std::vector<std::int32_t>& tris = patch.Tris();
  if (tris.size() % 3 != 0) OutOfRange(std::to_string(tris.size()) + " triangle indices, not whole triangles");
  // The sign is tested before the cast, since a negative index would turn into a huge unsigned
  // one.
  for (std::size_t i = 0; i < tris.size(); ++i)
    if (tris[i] < 0 || static_cast<std::size_t>(tris[i]) >= patch.points.size())
      OutOfRange("triangle index " + std::to_string(tris[i]) + " at " + std::to_string(i) + " outside " +
                 std::to_string(patch.points.size()) + " points");
}

void CheckTextureCoordinates(const MeshPatch& patch) {
  // Texture coordinates are optional, so a patch without them passes.
  if (patch.uv2s && patch.uv2s->size() < patch.points.size())
    OutOfRange(std::to_string(patch.uv2s->size()) + " texture coordinates for " +
               std::to_string(patch.points.size()) + " points");
}

// The profile runs from the low end to the high end: it is read backwards when the start is the
// high end (for a level side, the start is taken as high when the side runs towards +x or
// towards -z), unless the caller reverses it.
bool ProfileRunsBackwards(Vector3 S, Vector3 E, float tileSize, bool reverse) {
  bool high = false;
  if (S.y > E.y)
    high = true;
  else if (S.y == E.y)
    high = (std::fabs(S.z - E.z) < tileSize && S.x < E.x) || (std::fabs(S.x - E.x) < tileSize && S.z > E.z);
  return high != reverse;
}

}  // namespace

MeshDataGenerator::ReflectScratch::ReflectScratch() {
  above.reserve(ScratchCapacity);
  newVertId.reserve(ScratchCapacity);
  dictPtOnEdge.reserve(ScratchCapacity);
  points.reserve(ScratchCapacity);
  normals.reserve(ScratchCapacity);
  uvs.reserve(ScratchCapacity);
  tris.reserve(ScratchCapacity);
}

MeshDataGenerator::ReflectScratch& MeshDataGenerator::Scratch() {
  // One scratch per thread, so threads do not disturb each other. Within a thread it is shared by
  // every call: its contents last only until the next user clears them.
  thread_local ReflectScratch scratch;
  return scratch;
}

TileSetDictionary MeshDataGenerator::GetTileSetDict(const TileSet& tileSet) {
  TileSetDictionary dictionary;
  // An invalid set or one without a patch list is not an error; it gives an empty dictionary.
  if (!tileSet.IsValid || !tileSet.MeshPatchList) return dictionary;
  const std::vector<MeshPatchCollection>& list = *tileSet.MeshPatchList;
  std::vector<MeshPatchCollection> mirrored;
  mirrored.reserve(list.size());
  // All mirrors are prepared before anything is inserted, because the insertion order below
  // matters.
  for (const MeshPatchCollection& collection : list) {
    MeshPatchCollection mirror(MirrorPatchInfo(collection.key));
    mirror.meshPatches.reserve(collection.meshPatches.size());
    for (const MeshPatchRef& patch : collection.meshPatches) {
      if (!patch) throw std::invalid_argument("tile set \"" + tileSet.TileSetName + "\": a collection holds no patch");
      mirror.meshPatches.push_back(std::make_shared<const MeshPatch>(MirrorMeshPatch(*patch, false)));
    }
    mirrored.push_back(std::move(mirror));
  }
  for (const MeshPatchCollection& collection : list) {
    // The originals go in first, so a key that is already taken here can only be a repeat within
    // the set's own list, which is refused.
    if (!dictionary.Insert(collection))
      throw std::invalid_argument("tile set \"" + tileSet.TileSetName +
                                  "\": two collections have the same configuration");
  }
  for (MeshPatchCollection& mirror : mirrored) {
    // A mirrored key that is already present is normal, and its patches join that entry as further
    // variants. A key that is its own mirror, such as a level tile with equal spline ids, ends up
    // with its patches doubled: 2 become 4.
    if (MeshPatchCollection* present = dictionary.Find(mirror.key)) {
      present->meshPatches.insert(present->meshPatches.end(), mirror.meshPatches.begin(), mirror.meshPatches.end());
    } else {
      dictionary.Insert(std::move(mirror));
    }
  }
  return dictionary;
}

TileInfo MeshDataGenerator::MirrorPatchInfo(const TileInfo& s) {
  return TileInfo(s.c1, s.c0, s.c3, s.c2, s.sp2, s.sp1, s.sp0, s.sp3, s.innerSp, s.reverseInner);
}

MeshPatch MeshDataGenerator::MirrorMeshPatch(const MeshPatch& sourcePatch, bool /*alongX*/) {
  CheckNormals(sourcePatch);
  CheckTriangles(sourcePatch);
  CheckTextureCoordinates(sourcePatch);
  MeshPatch result;
  result.points.reserve(sourcePatch.points.size());
  result.normals.reserve(sourcePatch.points.size());
  for (std::size_t i = 0; i < sourcePatch.points.size(); ++i) {
    const Vector3 p = sourcePatch.points[i], n = sourcePatch.normals[i];
    // The mirror plane is x = 0, so only the x parts change sign.
    result.points.push_back({-p.x, p.y, p.z});
    result.normals.push_back(Platform::Normalized({-n.x, n.y, n.z}));
  }
  if (sourcePatch.uv2s)
    result.uv2s = std::make_shared<const std::vector<Vector2>>(sourcePatch.uv2s->begin(),
                                                                sourcePatch.uv2s->begin() +
                                                                    static_cast<std::ptrdiff_t>(sourcePatch.points.size()));
  const std::vector<std::int32_t>& tris = sourcePatch.Tris();
  std::vector<std::int32_t> flipped;
  flipped.reserve(tris.size());
  for (std::size_t i = 0; i < tris.size(); i += 3) {
    // Negating one axis turns every triangle inside out; swapping its last two indices, (0, 1, 2)
    // to (0, 2, 1), makes it face outwards again.
    flipped.push_back(tris[i]);
    flipped.push_back(tris[i + 2]);
    flipped.push_back(tris[i + 1]);
  }
  result.tris = std::make_shared<const std::vector<std::int32_t>>(std::move(flipped));
  return result;
}

MeshPatch MeshDataGenerator::ClampMesh(const MeshPatch& originalMeshPatch) {
  CheckNormals(originalMeshPatch);
  MeshPatch result;
  // Clamping moves points but neither adds, drops nor reorders them, so the index and texture
  // lists can be shared with the source.
  result.tris = originalMeshPatch.tris;
  result.uv2s = originalMeshPatch.uv2s;
  result.points.reserve(originalMeshPatch.points.size());
  result.normals.reserve(originalMeshPatch.points.size());
  for (std::size_t i = 0; i < originalMeshPatch.points.size(); ++i) {
    const Vector3 p = originalMeshPatch.points[i];
    // A point at 1.4 drops to 1 and gets an upward normal, as it now lies on a flat top. A point
    // at exactly 1 keeps its own normal.
    if (p.y > 1.0f) {
      result.points.push_back({p.x, 1.0f, p.z});
      result.normals.push_back({0.0f, 1.0f, 0.0f});
    } else {
      result.points.push_back(p);
      result.normals.push_back(originalMeshPatch.normals[i]);
    }
  }
  return result;
}

std::optional<MeshPatch> MeshDataGenerator::ReflectMeshAtHight(const MeshPatch* originalMeshPatch, float height,
                                                               float bottomScale) {
  if (originalMeshPatch == nullptr) return std::nullopt;
  const MeshPatch& source = *originalMeshPatch;
  CheckNormals(source);
  CheckTriangles(source);
  CheckTextureCoordinates(source);
  const bool hasUv = source.uv2s != nullptr;
  const float h = height, s = bottomScale;

  ReflectScratch& scratch = Scratch();
  // Cleared at the start rather than the end, so leftovers of an earlier call on this thread, even
  // one that threw, cannot leak in.
  scratch.above.clear();
  scratch.newVertId.clear();
  scratch.dictPtOnEdge.clear();

  // The result is built in the scratch lists, which keep their room from call to call, and
  // copied out at its exact size.
  std::vector<Vector3>& points = scratch.points;
  std::vector<Vector3>& normals = scratch.normals;
  std::vector<Vector2>& uvs = scratch.uvs;
  std::vector<std::int32_t>& tris = scratch.tris;
  points.clear();
  normals.clear();
  uvs.clear();
  tris.clear();

  // Keep the points at or above the plane.
  for (std::size_t i = 0; i < source.points.size(); ++i) {
    // A point exactly on the plane counts as above. newVertId gets an entry for every source
    // point, -1 for dropped ones, so it can be indexed by source index.
    const bool above = h <= source.points[i].y;
    scratch.above.push_back(above);
    if (above) {
      scratch.newVertId.push_back(static_cast<std::int32_t>(points.size()));
      points.push_back(source.points[i]);
      normals.push_back(source.normals[i]);
      if (hasUv) uvs.push_back((*source.uv2s)[i]);
    } else {
      scratch.newVertId.push_back(-1);
    }
  }
  // Indices below this are kept points and those from here on are cut points; the reflection
  // relies on that split.
  const std::int32_t kept = static_cast<std::int32_t>(points.size());

  // The point where side (p, q) crosses the plane, one per direction of the side.
  const auto cut = [&](std::int32_t p, std::int32_t q) -> std::int32_t {
    const Edge side{p, q};
    // The lookup respects direction, so two triangles that run along a shared side in opposite
    // directions get separate cut points at the same place.
    if (const auto it = scratch.dictPtOnEdge.find(side); it != scratch.dictPtOnEdge.end()) return it->second;
    const auto ip = static_cast<std::size_t>(p), iq = static_cast<std::size_t>(q);
    const Vector3 pp = source.points[ip], pq = source.points[iq];
    // Called only for sides with one end above and one below, so the heights differ and the
    // divisor is not 0. With heights 3 and 1 and the plane at 1.5, f is 1.5 / 2 = 0.75, and 3 - 2
    // * 0.75 is 1.5 again.
    const float f = Clamp01((pp.y - h) / (pp.y - pq.y));
    Vector3 normal = Platform::Normalized(Lerp(source.normals[ip], source.normals[iq], f));
    // The normal is laid flat because the point is shared with the reflection, where the vertical
    // part changes sign; without one it suits both halves.
    normal.y = 0.0f;
    const auto index = static_cast<std::int32_t>(points.size());
    points.push_back(Lerp(pp, pq, f));
    normals.push_back(Platform::Normalized(normal));
    if (hasUv) uvs.push_back(Lerp((*source.uv2s)[ip], (*source.uv2s)[iq], f));
    scratch.dictPtOnEdge.emplace(side, index);
    return index;
  };

  const std::vector<std::int32_t>& sourceTris = source.Tris();
  for (std::size_t t = 0; t < sourceTris.size(); t += 3) {
    const std::int32_t a = sourceTris[t], b = sourceTris[t + 1], c = sourceTris[t + 2];
    const bool ua = scratch.above[static_cast<std::size_t>(a)], ub = scratch.above[static_cast<std::size_t>(b)],
               uc = scratch.above[static_cast<std::size_t>(c)];
    // A triangle that crosses the plane has exactly two cut sides. The third stays -1 and is not
    // used by the cases below.
    const std::int32_t ab = ua != ub ? cut(a, b) : -1;
    const std::int32_t bc = ub != uc ? cut(b, c) : -1;
    const std::int32_t ca = uc != ua ? cut(c, a) : -1;
    const std::int32_t A = scratch.newVertId[static_cast<std::size_t>(a)],
                       B = scratch.newVertId[static_cast<std::size_t>(b)],
                       C = scratch.newVertId[static_cast<std::size_t>(c)];
    const auto emit = [&tris](std::int32_t x, std::int32_t y, std::int32_t z) {
      tris.push_back(x);
      tris.push_back(y);
      tris.push_back(z);
    };
    // One corner above leaves a single triangle, two leave a four-sided piece that is split in
    // two, and none leaves nothing. Each case lists its corners in the source's order, so the
    // facing is kept.
    if (ua && ub && uc) {
      emit(A, B, C);
    } else if (ua && !ub && !uc) {
      emit(A, ab, ca);
    } else if (!ua && ub && !uc) {
      emit(B, bc, ab);
    } else if (!ua && !ub && uc) {
      emit(C, ca, bc);
    } else if (ua && !ub && uc) {
      emit(A, ab, bc);
      emit(A, bc, C);
    } else if (ua && ub && !uc) {
      emit(B, bc, ca);
      emit(B, ca, A);
    } else if (!ua && ub && uc) {
      emit(C, ca, ab);
      emit(C, ab, B);
    }
  }

  // The reflection: a copy of every kept point below the plane, stretched by the scale; cut
  // points lie on the plane and serve both halves.
  const auto m = static_cast<std::int32_t>(points.size());
  for (std::int32_t j = 0; j < kept; ++j) {
    const auto i = static_cast<std::size_t>(j);
    // Copied by value, since the push_back below may move the list's storage.
    const Vector3 p = points[i], n = normals[i];
    // With the plane at 1 and a scale of 0.5, a point at height 3 goes to 1 - 2 * 0.5 = 0.
    points.push_back({p.x, h - (p.y - h) * s, p.z});
    normals.push_back(Platform::Normalized({n.x, -n.y * s, n.z}));
    if (hasUv) {
      const Vector2 uv = uvs[i];
      uvs.push_back(uv);
    }
  }
  // The count is fixed before the list grows, so only the upper half's triangles are copied.
  const std::size_t k = tris.size();
  for (std::size_t i = 0; i < k; ++i) tris.push_back(tris[i] < kept ? tris[i] + m : tris[i]);
  // The mirrored triangles would face inwards, so two corners of each are swapped, in the copies
  // only.
  for (std::size_t i = k; i < tris.size(); i += 3) std::swap(tris[i], tris[i + 1]);

  MeshPatch result;
  // Copying instead of moving leaves the scratch lists their room and makes the result independent
  // of them.
  result.points.assign(points.begin(), points.end());
  result.normals.assign(normals.begin(), normals.end());
  result.tris = std::make_shared<const std::vector<std::int32_t>>(tris.begin(), tris.end());
  if (hasUv) result.uv2s = std::make_shared<const std::vector<Vector2>>(uvs.begin(), uvs.end());
  return result;
}

float MeshDataGenerator::ProfileParameter(const Vertex& startPt, const Vertex& endPt, float t, float tileSize,
                                          bool reverse) {
  // Uses the same direction test as GetVertexFromProfile, so both must be given the same tile size
  // and reverse flag. A backwards profile turns t = 0.25 into 0.75.
  return ProfileRunsBackwards(startPt.position, endPt.position, tileSize, reverse) ? 1.0f - t : t;
}

Vertex MeshDataGenerator::GetVertexFromProfile(const Vertex& startPt, const Vertex& endPt, float t,
                                               const ProfileSample& sample, float tileSize, bool reverse) {
  const Vector3 S = startPt.position, E = endPt.position;
  const bool flip = ProfileRunsBackwards(S, E, tileSize, reverse);
  const Vector3 P = sample.pointAtU, Q = sample.pointAtT, T = sample.tangentAtU, R = sample.tangentAtT;

  // P.z is the share of the climb from the low end. From height 2 down to 0 the profile is
  // flipped, so P.z = 0.25 becomes 0.75 and gives 0.5, a quarter of the way up.
  const float y = Lerp(S.y, E.y, flip ? 1.0f - P.z : P.z);
  const float g = flip ? 1.0f - P.x : P.x;
  const float d = std::fabs(S.y - E.y);
  const float a = reverse ? R.x : T.x;
  float b = reverse ? R.y : T.z;

  Vector3 zFrame{0.0f, 0.0f, 1.0f}, xFrame{1.0f, 0.0f, 0.0f};
  float x = 0.0f, z = 0.0f;
  // A side along z: its ends nearly share x while z differs by a full tile. The position along the
  // side follows the profile, the one across it follows t.
  if (std::fabs(S.x - E.x) < tileSize) {
    x = Lerp(S.x, E.x, t);
    z = Lerp(S.z, E.z, g);
    // The slope is reversed when the height falls as z grows, because the frame vector is
    // expressed towards +z whichever end the side starts from.
    if ((E.z > S.z) != (E.y > S.y)) b = -b;
    zFrame = Platform::Normalized({0.0f, d * b, a * tileSize});
    xFrame = {1.0f, 0.0f, 0.0f};
  }
  // The same for a side along x, with the two axes exchanged.
  if (std::fabs(S.z - E.z) < tileSize) {
    z = Lerp(S.z, E.z, t);
    x = Lerp(S.x, E.x, g);
    if ((E.x > S.x) != (E.y > S.y)) b = -b;
    xFrame = Platform::Normalized({a * tileSize, d * b, 0.0f});
    zFrame = {0.0f, 0.0f, 1.0f};
  }

  Vertex result;
  result.position = {x, y, z};
  // A level side has no slope to derive a normal from, so the end normals are blended. Otherwise z
  // cross x is used, in that order, because it points up for a flat frame: (0, 0, 1) x (1, 0, 0) =
  // (0, 1, 0).
  result.normal = S.y == E.y ? Lerp(startPt.normal, endPt.normal, Clamp01(Q.x))
                             : Platform::Normalized(Platform::Cross(zFrame, xFrame));
  // Only the two middle channels carry over, and from the start vertex alone, so swapping the ends
  // can change the colour.
  result.color = {1.0f, startPt.color.y, startPt.color.z, 1.0f};
  result.t_xy = xFrame;
  result.t_zy = zFrame;
  result.t_xz = {0.0f, 0.0f, 0.0f};
  return result;
}

}  // namespace VORN::TileSystem
