// Tile sets and mesh patches: the flat tile, mirroring configurations and patches, clamping,
// cutting and reflecting at a height (every row of the table of cut triangles), the cliff vertex from a
// profile, the run-time table with its mirrors, authoring, and the tile-set file with the files
// it refuses.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "Terrain/TileSets/MeshDataGenerator.h"
#include "Terrain/TileSets/TileSet.h"
#include "Terrain/TileSets/TileSetFile.h"
#include "platform/host/HostMath.h"

using VORN::Platform::Vector2;
using VORN::Platform::Vector3;
using namespace VORN::TileSystem;

namespace {

using Gen = MeshDataGenerator;

std::shared_ptr<const std::vector<std::int32_t>> Tris(std::vector<std::int32_t> indices) {
  return std::make_shared<const std::vector<std::int32_t>>(std::move(indices));
}
std::shared_ptr<const std::vector<Vector2>> Uvs(std::vector<Vector2> uvs) {
  return std::make_shared<const std::vector<Vector2>>(std::move(uvs));
}

// A lopsided patch: no symmetry, normals not unit, texture coordinates of their own.
MeshPatch Lopsided() {
  MeshPatch patch;
  patch.points = {{-0.5f, 0.0f, -0.5f}, {0.5f, 0.25f, -0.5f}, {0.5f, 1.5f, 0.5f}, {-0.3f, 0.75f, 0.5f}};
  patch.normals = {{0.0f, 2.0f, 0.0f}, {0.1f, 1.0f, 0.0f}, {-0.5f, 0.5f, 0.2f}, {0.0f, 1.0f, 1.0f}};
  patch.uv2s = Uvs({{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.2f, 1.0f}});
  patch.tris = Tris({0, 2, 1, 3, 2, 0});
  return patch;
}

void ExpectNear(Vector3 a, Vector3 b, const std::string& what, float tolerance = 1e-6f) {
  EXPECT_NEAR(a.x, b.x, tolerance) << what;
  EXPECT_NEAR(a.y, b.y, tolerance) << what;
  EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// The face normal of triangle t by its winding.
Vector3 FaceNormal(const MeshPatch& patch, std::size_t t) {
  const auto& tris = patch.Tris();
  const Vector3 a = patch.points[static_cast<std::size_t>(tris[3 * t])];
  const Vector3 b = patch.points[static_cast<std::size_t>(tris[3 * t + 1])];
  const Vector3 c = patch.points[static_cast<std::size_t>(tris[3 * t + 2])];
  return VORN::Platform::Cross(b - a, c - a);
}

TEST(TileSets, FlatPatchIsSharedAndFacesUp) {
  const auto& flat = MeshPatch::FlatMeshPatch();
  EXPECT_EQ(flat.get(), MeshPatch::FlatMeshPatch().get());
  ASSERT_EQ(flat->points.size(), 4u);
  EXPECT_EQ(flat->points[0], Vector3(-0.5f, 0.0f, -0.5f));
  EXPECT_EQ(flat->points[2], Vector3(0.5f, 0.0f, 0.5f));
  EXPECT_EQ(flat->Tris(), (std::vector<std::int32_t>{0, 2, 1, 3, 2, 0}));
  EXPECT_EQ(flat->uv2s, nullptr);
  // Both triangles wind the same way: the cross product of their edges points up.
  for (std::size_t t = 0; t < 2; ++t) EXPECT_GT(FaceNormal(*flat, t).y, 0.0f) << t;
}

TEST(TileSets, MeshEdgeIsAnUnorderedPair) {
  EXPECT_EQ(MeshEdge(3, 9), MeshEdge(9, 3));
  EXPECT_EQ(MeshEdge(3, 9), MeshEdge(3, 9));
  EXPECT_FALSE(MeshEdge(3, 9) == MeshEdge(3, 8));
  EXPECT_EQ(MeshEdge(3, 9).Hash(), MeshEdge(9, 3).Hash());
  EXPECT_EQ(MeshEdge(3, 9).Hash(), 9u << 19);
  EXPECT_EQ(MeshEdge(20, 40).Hash(), 40u << 4);  // the shift counts modulo 32
}

TEST(TileSets, MirrorPatchInfoSwapsCornersAndSides) {
  const TileInfo source(1, 2, 3, 4, 10, 11, 12, 13, 7, true);
  EXPECT_EQ(Gen::MirrorPatchInfo(source), TileInfo(2, 1, 4, 3, 12, 11, 10, 13, 7, true));
  EXPECT_EQ(Gen::MirrorPatchInfo(Gen::MirrorPatchInfo(source)), source);
  const TileInfo symmetric(1, 1, 0, 0, 5, 6, 5, 8, 0, false);
  EXPECT_EQ(Gen::MirrorPatchInfo(symmetric), symmetric);
}

TEST(TileSets, MirrorMeshPatchNegatesXAndKeepsFacesOutward) {
  const MeshPatch source = Lopsided();
  const MeshPatch mirrored = Gen::MirrorMeshPatch(source, false);
  const MeshPatch alongX = Gen::MirrorMeshPatch(source, true);
  EXPECT_EQ(mirrored.points, alongX.points);
  EXPECT_EQ(mirrored.normals, alongX.normals);
  EXPECT_EQ(mirrored.Tris(), alongX.Tris());
  ASSERT_EQ(mirrored.points.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    const Vector3 p = source.points[i], n = source.normals[i];
    EXPECT_EQ(mirrored.points[i], Vector3(-p.x, p.y, p.z));
    ExpectNear(mirrored.normals[i], VORN::Platform::Normalized({-n.x, n.y, n.z}), "normal " + std::to_string(i));
  }
  EXPECT_EQ(mirrored.Tris(), (std::vector<std::int32_t>{0, 1, 2, 3, 0, 2}));
  ASSERT_NE(mirrored.uv2s, nullptr);
  EXPECT_EQ(*mirrored.uv2s, *source.uv2s);
  EXPECT_TRUE(mirrored.uvs.empty());
  // Mirroring turns a face's geometric normal the wrong way round; reversing the winding turns
  // it back, so its y keeps its sign.
  for (std::size_t t = 0; t < 2; ++t)
    EXPECT_EQ(FaceNormal(mirrored, t).y > 0.0f, FaceNormal(source, t).y > 0.0f) << t;

  const MeshPatch twice = Gen::MirrorMeshPatch(mirrored, false);
  EXPECT_EQ(twice.points, source.points);
  EXPECT_EQ(twice.Tris(), source.Tris());
  for (std::size_t i = 0; i < 4; ++i)
    ExpectNear(twice.normals[i], VORN::Platform::Normalized(source.normals[i]), "twice " + std::to_string(i));

  MeshPatch bare = source;
  bare.uv2s = nullptr;
  EXPECT_EQ(Gen::MirrorMeshPatch(bare, false).uv2s, nullptr);
}

TEST(TileSets, ClampMeshPressesPointsAboveOne) {
  const MeshPatch source = Lopsided();
  MeshPatch atOne = source;
  atOne.points[3].y = 1.0f;
  const MeshPatch clamped = Gen::ClampMesh(atOne);
  EXPECT_EQ(clamped.tris.get(), atOne.tris.get()) << "the very triangle list of the source";
  EXPECT_EQ(clamped.uv2s.get(), atOne.uv2s.get());
  EXPECT_EQ(clamped.points[2], Vector3(0.5f, 1.0f, 0.5f));
  EXPECT_EQ(clamped.normals[2], Vector3(0.0f, 1.0f, 0.0f));
  EXPECT_EQ(clamped.points[3], atOne.points[3]);
  EXPECT_EQ(clamped.normals[3], atOne.normals[3]) << "a point at exactly 1 keeps its normal";
  EXPECT_EQ(clamped.points[1], atOne.points[1]);
  EXPECT_EQ(clamped.normals[1], atOne.normals[1]);

  const MeshPatch low = Gen::ClampMesh(*MeshPatch::FlatMeshPatch());
  EXPECT_EQ(low.points, MeshPatch::FlatMeshPatch()->points);
  EXPECT_EQ(low.normals, MeshPatch::FlatMeshPatch()->normals);
  EXPECT_EQ(low.tris.get(), MeshPatch::FlatMeshPatch()->tris.get());
}

// One triangle with the given heights at x = 0, 1, 2; texture coordinate u = x.
MeshPatch Triangle(float ya, float yb, float yc) {
  MeshPatch patch;
  patch.points = {{0.0f, ya, 0.0f}, {1.0f, yb, 0.0f}, {2.0f, yc, 1.0f}};
  patch.normals = {{0.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 1.0f}};
  patch.uv2s = Uvs({{0.0f, 0.0f}, {1.0f, 0.0f}, {2.0f, 0.0f}});
  patch.tris = Tris({0, 1, 2});
  return patch;
}

TEST(TileSets, ReflectMeshAtHightFollowsTheCutTable) {
  // Heights 1 (above 0.5) and 0 (below). Points of the result: the kept ones in source order,
  // then the cut points in the order the sides (a, b), (b, c), (c, a) are met. The table names
  // them A, B, C (kept) and ab, bc, ca (cut).
  struct Case {
    const char* above;
    float ya, yb, yc;
    std::vector<std::int32_t> upper;  // the triangles of the upper part
    std::size_t points;               // kept + cut
  };
  // Index of the kept points: A, B, C in order among those above; cut points follow.
  const Case cases[] = {
      {"a, b, c", 1, 1, 1, {0, 1, 2}, 3},
      // a only: A = 0, ab = 1, ca = 2.
      {"a only", 1, 0, 0, {0, 1, 2}, 3},
      // b only: B = 0, ab = 1, bc = 2: (B, bc, ab).
      {"b only", 0, 1, 0, {0, 2, 1}, 3},
      // c only: C = 0, bc = 1, ca = 2: (C, ca, bc).
      {"c only", 0, 0, 1, {0, 2, 1}, 3},
      // a and c: A = 0, C = 1, ab = 2, bc = 3: (A, ab, bc), (A, bc, C).
      {"a and c", 1, 0, 1, {0, 2, 3, 0, 3, 1}, 4},
      // a and b: A = 0, B = 1, bc = 2, ca = 3: (B, bc, ca), (B, ca, A).
      {"a and b", 1, 1, 0, {1, 2, 3, 1, 3, 0}, 4},
      // b and c: B = 0, C = 1, ab = 2, ca = 3: (C, ca, ab), (C, ab, B).
      {"b and c", 0, 1, 1, {1, 3, 2, 1, 2, 0}, 4},
      {"none", 0, 0, 0, {}, 0},
  };
  for (const Case& c : cases) {
    const MeshPatch source = Triangle(c.ya, c.yb, c.yc);
    const auto result = Gen::ReflectMeshAtHight(&source, 0.5f, 2.0f);
    ASSERT_TRUE(result.has_value()) << c.above;
    const std::size_t kept = static_cast<std::size_t>((c.ya >= 0.5f) + (c.yb >= 0.5f) + (c.yc >= 0.5f));
    ASSERT_EQ(result->points.size(), c.points + kept) << c.above;
    // The upper part, then the same triangles with kept points moved to their reflections and
    // the first two indices of each swapped.
    std::vector<std::int32_t> expected = c.upper;
    const auto m = static_cast<std::int32_t>(c.points);
    for (std::size_t t = 0; t < c.upper.size(); t += 3) {
      std::int32_t v[3];
      for (std::size_t k = 0; k < 3; ++k) {
        const std::int32_t index = c.upper[t + k];
        v[k] = index < static_cast<std::int32_t>(kept) ? index + m : index;
      }
      expected.insert(expected.end(), {v[1], v[0], v[2]});
    }
    EXPECT_EQ(result->Tris(), expected) << c.above;
    // Cut points lie on the plane with horizontal unit normals and interpolated coordinates.
    for (std::size_t i = kept; i < c.points; ++i) {
      EXPECT_FLOAT_EQ(result->points[i].y, 0.5f) << c.above << " cut " << i;
      EXPECT_EQ(result->normals[i].y, 0.0f) << c.above;
      EXPECT_NEAR(VORN::Platform::Magnitude(result->normals[i]), 1.0f, 1e-6f) << c.above;
      EXPECT_FLOAT_EQ((*result->uv2s)[i].x, result->points[i].x) << c.above;
    }
    // Reflections: (x, h - (y - h) * s, z) below every kept point.
    for (std::size_t j = 0; j < kept; ++j) {
      const Vector3 p = result->points[j], r = result->points[c.points + j];
      EXPECT_EQ(r, Vector3(p.x, 0.5f - (p.y - 0.5f) * 2.0f, p.z)) << c.above;
      const Vector3 n = result->normals[j];
      ExpectNear(result->normals[c.points + j], VORN::Platform::Normalized({n.x, -n.y * 2.0f, n.z}), c.above);
    }
  }
}

TEST(TileSets, ReflectMeshAtHightEdgeCases) {
  EXPECT_FALSE(Gen::ReflectMeshAtHight(nullptr, 0.5f, 2.0f).has_value());

  // Everything below: nothing left.
  const auto none = Gen::ReflectMeshAtHight(MeshPatch::FlatMeshPatch().get(), 0.5f, 2.0f);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->points.empty());
  EXPECT_TRUE(none->Tris().empty());
  EXPECT_EQ(none->uv2s, nullptr) << "no texture coordinates in, none out";

  // Everything above (one point exactly at the height): the patch and its full reflection, a
  // plain mirror image with scale 1.
  MeshPatch high = Lopsided();
  high.points[0].y = 0.0f;  // exactly at the height of the cut below
  const auto both = Gen::ReflectMeshAtHight(&high, 0.0f, 1.0f);
  ASSERT_TRUE(both.has_value());
  ASSERT_EQ(both->points.size(), 8u);
  EXPECT_EQ(both->Tris().size(), 12u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(both->points[i], high.points[i]);
    EXPECT_EQ(both->points[4 + i], Vector3(high.points[i].x, -high.points[i].y, high.points[i].z));
  }
  EXPECT_EQ(both->points[4].y, 0.0f);
  ASSERT_NE(both->uv2s, nullptr);
  EXPECT_EQ((*both->uv2s)[5], (*high.uv2s)[1]);

  // One point exactly at the height, one above, one below: only the two sides towards the point
  // below are cut.
  const MeshPatch touching = Triangle(0.5f, 1.0f, 0.0f);
  const auto cut = Gen::ReflectMeshAtHight(&touching, 0.5f, 1.0f);
  ASSERT_TRUE(cut.has_value());
  EXPECT_EQ(cut->points.size(), 2u + 2u + 2u);  // kept a, b; cut bc, ca; reflected a, b

  // A side cut from both its triangles gives one point per direction, at the same place.
  MeshPatch quad;
  quad.points = {{0, 1, 0}, {1, 0, 0}, {1, 1, 1}, {0, 0, 1}};
  quad.normals.assign(4, Vector3{0, 1, 0});
  quad.tris = Tris({0, 1, 2, 2, 1, 3});  // side (1, 2) in the first, (2, 1) in the second
  const auto shared = Gen::ReflectMeshAtHight(&quad, 0.5f, 1.0f);
  ASSERT_TRUE(shared.has_value());
  // Kept 0 and 2; cuts (0, 1), (1, 2) for the first triangle, (2, 1), (3, 2) for the second.
  ASSERT_EQ(shared->points.size(), 2u + 4u + 2u);
  EXPECT_EQ(shared->points[3], shared->points[4]);
  EXPECT_EQ(shared->uv2s, nullptr);

  // The scratch space carries nothing from one call to the next: cutting the same patch after
  // a larger one gives the same result as before.
  const auto again = Gen::ReflectMeshAtHight(&quad, 0.5f, 1.0f);
  MeshPatch large = Lopsided();
  (void)Gen::ReflectMeshAtHight(&large, 0.1f, 3.0f);
  const auto third = Gen::ReflectMeshAtHight(&quad, 0.5f, 1.0f);
  EXPECT_EQ(third->points, again->points);
  EXPECT_EQ(third->Tris(), again->Tris());
  EXPECT_EQ(third->points, shared->points);
}

TEST(TileSets, OperationsRefuseBrokenPatches) {
  MeshPatch outside = Lopsided();
  outside.tris = Tris({0, 1, 4});
  MeshPatch negative = Lopsided();
  negative.tris = Tris({0, -1, 2});
  MeshPatch partial = Lopsided();
  partial.tris = Tris({0, 1, 2, 3});
  MeshPatch fewNormals = Lopsided();
  fewNormals.normals.pop_back();
  MeshPatch fewUvs = Lopsided();
  fewUvs.uv2s = Uvs({{0, 0}});
  for (const MeshPatch* patch : {&outside, &negative, &partial, &fewNormals, &fewUvs}) {
    EXPECT_THROW(Gen::MirrorMeshPatch(*patch, false), std::out_of_range);
    EXPECT_THROW(Gen::ReflectMeshAtHight(patch, 0.5f, 2.0f), std::out_of_range);
  }
  EXPECT_THROW(Gen::ClampMesh(fewNormals), std::out_of_range);
  EXPECT_NO_THROW(Gen::ClampMesh(outside)) << "clamping reads no triangles";
}

// A straight profile from (0, ., 0) to (1, ., 1) and a bent one whose height grows with u * u.
struct Profile {
  bool bent = false;
  Vector3 GetPoint(float u) const { return {u, 0.0f, bent ? u * u : u}; }
  Vector3 GetTangent(float u) const { return VORN::Platform::Normalized({1.0f, 0.0f, bent ? 2.0f * u : 1.0f}); }
};

Vertex At(float x, float y, float z, VORN::Platform::Vector4 color = {0.0f, 0.25f, 0.5f, 0.75f}) {
  Vertex v;
  v.position = {x, y, z};
  v.color = color;
  return v;
}

TEST(TileSets, VertexFromSplineRunsFromStartToEnd) {
  const Profile straight;
  struct Side {
    const char* name;
    Vertex start, end;
  };
  const Side sides[] = {
      {"rising along +z", At(2, 0, 3), At(2, 1, 4)},
      {"falling along +z", At(2, 1, 3), At(2, 0, 4)},
      {"rising along -x", At(5, 0, 3), At(4, 2, 3)},
      {"level along +x", At(4, 1, 3), At(5, 1, 3)},
  };
  for (const Side& s : sides) {
    for (const bool reverse : {false, true}) {
      const Vertex first = Gen::GetVertexFromSpline(s.start, s.end, 0.0f, straight, 1.0f, reverse);
      const Vertex last = Gen::GetVertexFromSpline(s.start, s.end, 1.0f, straight, 1.0f, reverse);
      ExpectNear(first.position, s.start.position, s.name);
      ExpectNear(last.position, s.end.position, s.name);
      EXPECT_EQ(first.color, (VORN::Platform::Vector4{1.0f, 0.25f, 0.5f, 1.0f})) << s.name;
      EXPECT_EQ(last.t_xz, Vector3(0, 0, 0)) << s.name;
    }
  }
}

TEST(TileSets, VertexFromSplineShapesTheCliff) {
  const Profile bent{true};
  const Vertex low = At(0, 0, 0), high = At(0, 1, 1);
  // Rising along +z at t = 0.25: the profile gives horizontal 0.25 and vertical 0.0625.
  Vertex v = Gen::GetVertexFromSpline(low, high, 0.25f, bent, 1.0f, false);
  ExpectNear(v.position, {0.0f, 0.0625f, 0.25f}, "bent");
  // Reversed, the profile is read backwards from the other end: u = 0.75.
  v = Gen::GetVertexFromSpline(low, high, 0.25f, bent, 1.0f, true);
  ExpectNear(v.position, {0.0f, 1.0f - 0.5625f, 0.25f}, "reversed");
  // From the high end the same ground comes out: start and end swapped, t mirrored.
  v = Gen::GetVertexFromSpline(high, low, 0.75f, bent, 1.0f, false);
  ExpectNear(v.position, {0.0f, 0.0625f, 0.25f}, "from the high end");

  // The normal of a slope rising towards +z leans towards -z, at right angles to the slope.
  const Profile straight;
  v = Gen::GetVertexFromSpline(low, high, 0.5f, straight, 1.0f, false);
  ExpectNear(v.normal, {0.0f, std::sqrt(0.5f), -std::sqrt(0.5f)}, "normal", 1e-5f);
  ExpectNear(v.t_zy, {0.0f, std::sqrt(0.5f), std::sqrt(0.5f)}, "z frame", 1e-5f);
  EXPECT_EQ(v.t_xy, Vector3(1, 0, 0));
  // Rising towards -x the normal leans towards +x.
  v = Gen::GetVertexFromSpline(At(1, 0, 0), At(0, 1, 0), 0.5f, straight, 1.0f, false);
  ExpectNear(v.normal, {std::sqrt(0.5f), std::sqrt(0.5f), 0.0f}, "normal along x", 1e-5f);

  // The vertical tangent component: the third component of the tangent at u, or with reverse
  // the second component of the tangent at t.
  struct Skewed {
    Vector3 GetPoint(float u) const { return {u, 0.0f, u}; }
    Vector3 GetTangent(float) const { return {1.0f, 0.5f, 2.0f}; }
  };
  v = Gen::GetVertexFromSpline(low, high, 0.5f, Skewed{}, 1.0f, false);
  ExpectNear(v.t_zy, VORN::Platform::Normalized({0.0f, 2.0f, 1.0f}), "tangent at u", 1e-6f);
  v = Gen::GetVertexFromSpline(low, high, 0.5f, Skewed{}, 1.0f, true);
  ExpectNear(v.t_zy, VORN::Platform::Normalized({0.0f, 0.5f, 1.0f}), "tangent at t", 1e-6f);

  // A level side interpolates the two normals by the profile's horizontal fraction at t.
  Vertex a = At(0, 1, 0), b = At(1, 1, 0);
  a.normal = {1, 0, 0};
  b.normal = {0, 0, 1};
  v = Gen::GetVertexFromSpline(a, b, 0.25f, straight, 1.0f, false);
  ExpectNear(v.normal, {0.75f, 0.0f, 0.25f}, "level");
}

// ---- Tile sets and their tables ----

// A square tile mesh with its ground at y = -0.5 as an importer gives it, raised by `lift`.
TileSourceMesh Square(float lift = 0.0f, bool withUv = true) {
  TileSourceMesh mesh;
  mesh.vertices = {{-0.5f, -0.5f + lift, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, 0.5f}, {-0.5f, -0.5f, 0.5f}};
  mesh.normals.assign(4, Vector3{0, 1, 0});
  mesh.triangles = {0, 2, 1, 3, 2, 0};
  if (withUv) mesh.uv = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  return mesh;
}

// One configuration of every class: centre, corner, edge, diagonal, concave.
TileSet ValidSet() {
  TileSet set;
  set.AddMeshPatch({0, 0, 0, 0}, Square(), false);
  set.AddMeshPatch({1, 0, 0, 0}, Square(1.0f), false);
  set.AddMeshPatch({1, 1, 0, 0}, Square(1.0f), false);
  set.AddMeshPatch({1, 0, 1, 0}, Square(1.0f), false);
  set.AddMeshPatch({1, 1, 1, 0}, Square(1.0f), true);
  return set;
}

TEST(TileSets, AuthoringCountsClassesAndSaves) {
  TileSet set;
  const MeshPatch converted = TileSet::ConvertMeshToMeshPatch(Square(0.25f));
  EXPECT_EQ(converted.points[0], Vector3(-0.5f, 0.25f, -0.5f));
  EXPECT_EQ(converted.points[2], Vector3(0.5f, 0.0f, 0.5f));
  ASSERT_NE(converted.uv2s, nullptr);
  EXPECT_EQ(TileSet::ConvertMeshToMeshPatch(Square(0.0f, false)).uv2s, nullptr);

  struct Step {
    std::array<int, 4> heights;
    int center, corner, edge, diagonal, concave;
    bool valid;
  };
  const Step steps[] = {
      {{0, 0, 0, 0}, 1, 0, 0, 0, 0, false}, {{0, 0, 1, 0}, 1, 1, 0, 0, 0, false},
      {{0, 1, 1, 0}, 1, 1, 1, 0, 0, false}, {{0, 1, 0, 1}, 1, 1, 1, 1, 0, false},
      {{2, 0, 0, 0}, 1, 1, 2, 1, 0, false},  // sum 2, not a diagonal
      {{2, 2, 0, 0}, 1, 1, 2, 1, 0, false},  // sum 4: not counted
      {{1, 1, 0, 1}, 1, 1, 2, 1, 1, true},   {{0, 0, 0, 0}, 2, 1, 2, 1, 1, true},
  };
  for (const Step& s : steps) {
    set.AddMeshPatch(s.heights, Square(), false);
    EXPECT_EQ(set.CenterCount, s.center);
    EXPECT_EQ(set.CornerCount, s.corner);
    EXPECT_EQ(set.EdgeCount, s.edge);
    EXPECT_EQ(set.DiagnalCount, s.diagonal);
    EXPECT_EQ(set.ConcaveCount, s.concave);
    EXPECT_EQ(set.IsValid, s.valid);
  }
  // Seven configurations, the first one twice; Keys in the order they came.
  ASSERT_TRUE(set.Keys.has_value());
  ASSERT_EQ(set.Keys->size(), 7u);
  EXPECT_EQ((*set.Keys)[1], TileInfo(0, 0, 1, 0));
  EXPECT_EQ(set.m_tileSetData.Find(TileInfo(0, 0, 0, 0))->meshPatches.size(), 2u);

  set.SaveData();
  ASSERT_TRUE(set.MeshPatchList.has_value());
  ASSERT_EQ(set.MeshPatchList->size(), 7u);
  EXPECT_EQ((*set.MeshPatchList)[6].key, TileInfo(1, 1, 0, 1));
  EXPECT_EQ((*set.MeshPatchList)[0].meshPatches[1].get(),
            set.m_tileSetData.Find(TileInfo(0, 0, 0, 0))->meshPatches[1].get());

  set.TileSetId = 4;
  set.ClearData();
  EXPECT_FALSE(set.IsValid);
  EXPECT_EQ(set.TileSetId, 0);
  EXPECT_EQ(set.CenterCount + set.CornerCount + set.EdgeCount + set.DiagnalCount + set.ConcaveCount, 0);
  EXPECT_TRUE(set.Keys->empty());
  set.AddMeshPatch({0, 0, 0, 0}, Square(), false);
  set.SaveData();
  EXPECT_TRUE(set.MeshPatchList->empty()) << "an invalid set saves nothing";
}

TEST(TileSets, DictionaryAddsTheMirrors) {
  TileSet set = ValidSet();
  set.SaveData();
  const TileSetDictionary table = Gen::GetTileSetDict(set);
  // Authored: 0000, 1000, 1100, 1010, 1110 (reverse). Mirrors: 0000 (itself), 0100, 1100
  // (itself), 0101, 1101 (reverse).
  const std::vector<TileInfo> keys = table.Keys();
  const std::vector<TileInfo> expected = {
      TileInfo(0, 0, 0, 0), TileInfo(1, 0, 0, 0), TileInfo(1, 1, 0, 0),
      TileInfo(1, 0, 1, 0), TileInfo(1, 1, 1, 0, 0, 0, 0, 0, 0, true), TileInfo(0, 1, 0, 0),
      TileInfo(0, 1, 0, 1), TileInfo(1, 1, 0, 1, 0, 0, 0, 0, 0, true)};
  EXPECT_EQ(keys, expected);
  // A configuration that is its own mirror: the authored patch, then its mirrored copy.
  const MeshPatchCollection* flat = table.Find(TileInfo(0, 0, 0, 0));
  ASSERT_NE(flat, nullptr);
  ASSERT_EQ(flat->meshPatches.size(), 2u);
  EXPECT_EQ(flat->meshPatches[0].get(), (*set.MeshPatchList)[0].meshPatches[0].get()) << "shared, not copied";
  EXPECT_EQ(flat->meshPatches[1]->points[1], Vector3(-0.5f, 0.0f, -0.5f));
  // A mirrored configuration holds the mirror of its source's patch.
  const MeshPatchCollection* corner = table.Find(TileInfo(0, 1, 0, 0));
  ASSERT_NE(corner, nullptr);
  ASSERT_EQ(corner->meshPatches.size(), 1u);
  EXPECT_EQ(corner->meshPatches[0]->points[0], Vector3(0.5f, 1.0f, -0.5f));
  // The asset's own lists are untouched.
  EXPECT_EQ((*set.MeshPatchList)[0].meshPatches.size(), 1u);

  // A set that is not valid gives an empty table even with collections.
  TileSet invalid = set;
  invalid.IsValid = false;
  EXPECT_EQ(Gen::GetTileSetDict(invalid).Count(), 0u);
  TileSet unsaved = ValidSet();
  EXPECT_EQ(Gen::GetTileSetDict(unsaved).Count(), 0u) << "no persisted list";

  TileSet duplicated = set;
  duplicated.MeshPatchList->push_back((*set.MeshPatchList)[1]);
  EXPECT_THROW(Gen::GetTileSetDict(duplicated), std::invalid_argument);
  TileSet hollow = set;
  (*hollow.MeshPatchList)[2].meshPatches.push_back(nullptr);
  EXPECT_THROW(Gen::GetTileSetDict(hollow), std::invalid_argument);
}

// ---- The file ----

TEST(TileSetFile, ReadsAndWritesTheSameSet) {
  TileSet set = ValidSet();
  set.TileSetName = "Meadow & \"hills\" <1>";
  set.TileSetId = 3;
  set.BorderTileMirror = false;
  set.SaveData();
  // A configuration with side values and an inner value, and a patch without coordinates.
  MeshPatchCollection extra(TileInfo(0.5f, 0, 0, 0, 1, 2, 3, 4, 5, false));
  MeshPatch bare = Lopsided();
  bare.uv2s = nullptr;
  bare.points[1].x = 0.1f;  // a value with no short decimal form
  extra.meshPatches.push_back(std::make_shared<const MeshPatch>(bare));
  set.MeshPatchList->push_back(extra);

  const std::string text = WriteTileSetFile(set);
  TileSet read;
  const TileSetFileResult result = ReadTileSetFile(text, read);
  ASSERT_TRUE(result.ok()) << result.ToString() << "\n" << text;
  EXPECT_EQ(read.TileSetName, set.TileSetName);
  EXPECT_EQ(read.TileSetId, 3);
  EXPECT_FALSE(read.BorderTileMirror);
  EXPECT_TRUE(read.IsValid);
  EXPECT_EQ(read.CenterCount, 1);
  EXPECT_EQ(read.DiagnalCount, 1);
  ASSERT_EQ(read.MeshPatchList->size(), set.MeshPatchList->size());
  for (std::size_t c = 0; c < read.MeshPatchList->size(); ++c) {
    const MeshPatchCollection& a = (*read.MeshPatchList)[c];
    const MeshPatchCollection& b = (*set.MeshPatchList)[c];
    EXPECT_EQ(a.key, b.key);
    ASSERT_EQ(a.meshPatches.size(), b.meshPatches.size());
    for (std::size_t p = 0; p < a.meshPatches.size(); ++p) {
      EXPECT_EQ(a.meshPatches[p]->points, b.meshPatches[p]->points);
      EXPECT_EQ(a.meshPatches[p]->normals, b.meshPatches[p]->normals);
      EXPECT_EQ(a.meshPatches[p]->Tris(), b.meshPatches[p]->Tris());
      EXPECT_EQ(a.meshPatches[p]->uv2s == nullptr, b.meshPatches[p]->uv2s == nullptr);
      if (a.meshPatches[p]->uv2s) {
        EXPECT_EQ(*a.meshPatches[p]->uv2s, *b.meshPatches[p]->uv2s);
      }
    }
  }
  EXPECT_EQ(read.Keys->size(), read.MeshPatchList->size());
  EXPECT_EQ(WriteTileSetFile(read), text);
}

constexpr const char* GoodPatch =
    "<MeshPatch><Points>0 0 0 1 0 0 0 0 1</Points><Normals>0 1 0 0 1 0 0 1 0</Normals>"
    "<Uv2s>0 0 1 0 0 1</Uv2s><Tris>0 2 1</Tris></MeshPatch>";

std::string Document(const std::string& collections, const std::string& rootAttributes = "Name=\"t\"") {
  return "<TileSet " + rootAttributes + ">" + collections + "</TileSet>";
}
std::string Collection(const std::string& attributes, const std::string& body = GoodPatch) {
  return "<Collection " + attributes + ">" + body + "</Collection>";
}
std::string PatchWith(const std::string& points, const std::string& normals, const std::string& tris,
                      const std::string& more = "") {
  return Collection("C0=\"0\" C1=\"0\" C2=\"0\" C3=\"0\"", "<MeshPatch><Points>" + points + "</Points><Normals>" +
                                                                normals + "</Normals>" + more + "<Tris>" + tris +
                                                                "</Tris></MeshPatch>");
}

TEST(TileSetFile, ReadsAMinimalFileWithDefaults) {
  TileSet set;
  const auto result = ReadTileSetFile(
      Document("<!-- a comment -->\n  " + Collection("C0=\"1\" C1=\"0\" C2=\"0\" C3=\"0\"") + "\n", ""), set);
  ASSERT_TRUE(result.ok()) << result.ToString();
  EXPECT_EQ(set.TileSetName, " ");
  EXPECT_TRUE(set.BorderTileMirror);
  EXPECT_EQ(set.TileSetId, 0);
  EXPECT_EQ(set.CornerCount, 1);
  EXPECT_FALSE(set.IsValid);
  ASSERT_EQ(set.MeshPatchList->size(), 1u);
  EXPECT_EQ((*set.MeshPatchList)[0].key, TileInfo(1, 0, 0, 0));
  EXPECT_EQ((*set.MeshPatchList)[0].meshPatches[0]->Tris(), (std::vector<std::int32_t>{0, 2, 1}));
}

TEST(TileSetFile, RefusesHostileFiles) {
  const std::string key = "C0=\"0\" C1=\"0\" C2=\"0\" C3=\"0\"";
  const std::string three = "0 0 0 1 0 0 0 0 1";
  struct Case {
    const char* name;
    std::string text;
    const char* where;  // a part of the place named
  };
  const Case cases[] = {
      {"not XML", "<TileSet><Collection>", "byte"},
      {"empty", "", "byte"},
      {"wrong root", "<Tiles/>", "Tiles"},
      {"unknown element", Document("<Patch/>"), "TileSet/Patch[1]"},
      {"unknown attribute", Document("", "Nme=\"x\""), "TileSet"},
      {"bad flag", Document("", "BorderTileMirror=\"yes\""), "TileSet"},
      {"id overflows", Document("", "Id=\"2147483648\""), "TileSet"},
      {"name not UTF-8", Document("", "Name=\"\xC3\x28\""), "TileSet"},
      {"overlong UTF-8", Document("", "Name=\"\xC0\xAF\""), "TileSet"},
      {"missing corner", Document(Collection("C0=\"0\" C1=\"0\" C2=\"0\"")), "TileSet/Collection[1]"},
      {"NaN corner", Document(Collection("C0=\"nan\" C1=\"0\" C2=\"0\" C3=\"0\"")), "Collection[1]"},
      {"infinite corner", Document(Collection("C0=\"1e999\" C1=\"0\" C2=\"0\" C3=\"0\"")), "Collection[1]"},
      {"hex corner", Document(Collection("C0=\"0x1\" C1=\"0\" C2=\"0\" C3=\"0\"")), "Collection[1]"},
      {"plus sign", Document(Collection("C0=\"+1\" C1=\"0\" C2=\"0\" C3=\"0\"")), "Collection[1]"},
      {"spline not whole", Document(Collection(key + " Sp0=\"1.5\"")), "Collection[1]"},
      {"text in a collection", Document(Collection(key, std::string("stray") + GoodPatch)), "Collection[1]"},
      {"same configuration twice", Document(Collection(key) + Collection("C3=\"0\" C2=\"0\" C1=\"0\" C0=\"0\"")),
       "TileSet/Collection[2]"},
      {"index past the points", Document(PatchWith(three, three, "0 1 3")), "MeshPatch[1]/Tris"},
      {"negative index", Document(PatchWith(three, three, "0 -1 2")), "Tris"},
      {"index overflows", Document(PatchWith(three, three, "0 1 99999999999")), "Tris"},
      {"partial triangle", Document(PatchWith(three, three, "0 1 2 0")), "Tris"},
      {"partial point", Document(PatchWith("0 0 0 1 0", "0 1 0", "0 0 0")), "Points"},
      {"fewer normals", Document(PatchWith(three, "0 1 0", "0 1 2")), "Normals"},
      {"fewer coordinates", Document(PatchWith(three, three, "0 1 2", "<Uv2s>0 0 1 1</Uv2s>")), "Uv2s"},
      {"NaN point", Document(PatchWith("0 0 0 1 nan 0 0 0 1", three, "0 1 2")), "Points"},
      {"no points", Document(Collection(key, "<MeshPatch><Normals/><Tris/></MeshPatch>")), "MeshPatch[1]"},
      {"no triangles", Document(Collection(key, "<MeshPatch><Points/><Normals/></MeshPatch>")), "MeshPatch[1]"},
      {"two point lists", Document(PatchWith(three, three, "0 1 2", "<Points/>")), "Points[2]"},
      {"element in a list", Document(PatchWith(three + "<b/>", three, "0 1 2")), "Points"},
      {"attribute on a list", Document(Collection(key, "<MeshPatch><Points n=\"1\"/><Normals/><Tris/></MeshPatch>")),
       "Points"},
  };
  for (const Case& c : cases) {
    TileSet set = ValidSet();
    set.TileSetName = "kept";
    const TileSetFileResult result = ReadTileSetFile(c.text, set);
    EXPECT_FALSE(result.ok()) << c.name;
    EXPECT_NE(result.Where.find(c.where), std::string::npos) << c.name << ": " << result.ToString();
    EXPECT_FALSE(result.Message.empty()) << c.name;
    EXPECT_EQ(set.TileSetName, "kept") << c.name << ": a refused file changes nothing";
    EXPECT_TRUE(set.IsValid) << c.name;
  }
}

TEST(TileSetFile, RefusesAFileAboveTheSizeCap) {
  std::string text = Document("");
  text.insert(text.size() - std::string("</TileSet>").size(), MaxTileSetFileBytes + 1 - text.size(), ' ');
  ASSERT_EQ(text.size(), MaxTileSetFileBytes + 1);
  TileSet set;
  const auto result = ReadTileSetFile(text, set);
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(result.Where, "file");
  text.erase(text.size() - std::string("</TileSet>").size() - 1, 1);  // at the cap: read
  EXPECT_TRUE(ReadTileSetFile(text, set).ok());
}

TEST(TileSetFile, RefusesAPatchAboveThePointCap) {
  // One point more than a patch may hold: refused while reading the list, before the points are
  // stored.
  std::string points;
  points.reserve((MaxPatchPoints + 1) * 6);
  for (std::size_t i = 0; i <= MaxPatchPoints; ++i) points += "0 0 0 ";
  TileSet set;
  const auto result = ReadTileSetFile(Document(PatchWith(points, "0 1 0", "0 0 0")), set);
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.Where.find("Points"), std::string::npos) << result.ToString();
  EXPECT_NE(result.Message.find("more than"), std::string::npos) << result.ToString();
}

}  // namespace
