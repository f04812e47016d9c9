#include "Terrain/Geometry/Hull.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <vector>

#include "Terrain/Geometry/ConvexHull.h"

namespace VORN::GraphicUtils {
namespace {

using Platform::Vector2;
using Platform::Vector3;
using Points = std::vector<Vector2>;

TEST(Hull, SquareWithItsCentreAndARepeatedCorner) {
  EXPECT_EQ(Hull::ConvexHull(Points{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5f, 0.5f}}),
            (Points{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
  // Shuffled, two corners repeated, (1, 0) the first of the lowest points: the hull starts there.
  EXPECT_EQ(Hull::ConvexHull(Points{{0.5f, 0.5f}, {1, 1}, {0, 1}, {1, 1}, {1, 0}, {0, 0}, {0.25f, 0.75f}, {0, 1}}),
            (Points{{1, 0}, {1, 1}, {0, 1}, {0, 0}}));
  // Copies of the anchor (within 1e-5) are dropped; a point 1e-4 away is not a copy.
  EXPECT_EQ(Hull::ConvexHull(Points{{0, 0}, {2, 0}, {0.000001f, 0.000001f}, {1, 2}}), (Points{{0, 0}, {2, 0}, {1, 2}}));
  EXPECT_FALSE(SameHullPoint({0, 0}, {0.0001f, 0}));
}

TEST(Hull, TieRules) {
  // The anchor: the first of the lowest points in input order.
  EXPECT_EQ(Hull::ConvexHull(Points{{2, 0}, {0, 0}, {1, 1}}), (Points{{2, 0}, {1, 1}, {0, 0}}));
  // Equal angles: each merge takes the right half's element first.
  EXPECT_EQ(Hull::MergeSort({0, 0}, Points{{1, 1}, {2, 2}}), (Points{{2, 2}, {1, 1}}));
  EXPECT_EQ(Hull::MergeSort({0, 0}, Points{{-1, 1}, {1, 1}, {0, 1}}), (Points{{1, 1}, {0, 1}, {-1, 1}}));
  EXPECT_EQ(Hull::MergeSort({0, 0}, Points{{3, 3}}), (Points{{3, 3}}));
  EXPECT_EQ(Hull::turn({0, 0}, {1, 0}, {1, 1}), Hull::TURN_LEFT);
  EXPECT_EQ(Hull::turn({0, 0}, {1, 0}, {1, -1}), Hull::TURN_RIGHT);
  EXPECT_EQ(Hull::turn({0, 0}, {1, 1}, {3, 3}), Hull::TURN_NONE);
  EXPECT_DOUBLE_EQ(Hull::getAngle({1, 1}, {0, 2}), 135.0);
  EXPECT_DOUBLE_EQ(Hull::getAngle({0, 0}, {0, -1}), -90.0);
  // keepLeft drops points that make no strict left turn, and an r equal to the last point.
  Points hull{{0, 0}, {2, 0}, {2, 1}};
  Hull::keepLeft(hull, {2, 2});
  EXPECT_EQ(hull, (Points{{0, 0}, {2, 0}, {2, 2}}));
  Hull::keepLeft(hull, {2, 2});
  EXPECT_EQ(hull, (Points{{0, 0}, {2, 0}, {2, 2}}));
}

TEST(Hull, TooFewDistinctPointsMakeNoHull) {
  const Points cases[] = {
      {},
      {{1, 1}},
      {{1, 1}, {2, 3}},                              // one point besides the anchor
      {{1, 1}, {2, 3}, {2, 3}},                      // one distinct point, twice
      {{1, 1}, {1, 1}, {1.000001f, 1}},              // the anchor and its copies
  };
  for (const Points& points : cases) EXPECT_TRUE(Hull::ConvexHull(points).empty()) << points.size();
  // Two distinct points besides the anchor suffice.
  EXPECT_EQ(Hull::ConvexHull(Points{{1, 1}, {2, 3}, {0, 2}}).size(), 3u);
}

TEST(Hull, InteriorPointsNeverAppearAndBothCopiesAgree) {
  std::mt19937 random(132);
  std::uniform_real_distribution<float> coordinate(-10.0f, 10.0f);
  for (int round = 0; round < 50; ++round) {
    Points points(40);
    for (Vector2& p : points) p = {coordinate(random), coordinate(random)};
    const Points hull = Hull::ConvexHull(points);
    ASSERT_GE(hull.size(), 3u);
    EXPECT_EQ(TileSystem::ConvexHull::convexHull(points), hull);
    // Every input point lies left of or on every hull side, counter-clockwise.
    for (std::size_t i = 0; i < hull.size(); ++i) {
      const Vector2 a = hull[i];
      const Vector2 b = hull[(i + 1) % hull.size()];
      for (const Vector2& p : points) ASSERT_NE(Hull::turn(a, b, p), Hull::TURN_RIGHT);
    }
  }
}

Platform::Geometry::MeshData Triangle(Vector3 a, Vector3 b, Vector3 c) {
  Platform::Geometry::MeshData mesh;
  mesh.Vertices = {a, b, c};
  mesh.Indices = {0, 1, 2};
  return mesh;
}

TEST(MeshPlaneIntersection, CrossingSidesAndVerticesOnThePlane) {
  // Sides (first, second), (first, third), (second, third) in that order.
  const auto crossing = Triangle({0, 0, 0}, {2, 2, 0}, {0, 2, 2});
  const Platform::Geometry::MeshData* one[] = {&crossing};
  const Platform::Host::Matrix4 identity;
  EXPECT_EQ(Hull::GetMeshesPlaneIntersectionPts(one, {&identity, 1}, 1.0f),
            (std::vector<Vector3>{{1, 1, 0}, {0, 1, 1}}));
  // One vertex exactly on the plane: that vertex only, though the other two lie on opposite sides.
  const auto touching = Triangle({0, 0, 0}, {1, 1, 0}, {2, 2, 0});
  const Platform::Geometry::MeshData* two[] = {&touching, nullptr};
  const Platform::Host::Matrix4 matrices[] = {identity, identity};
  EXPECT_EQ(Hull::GetMeshesPlaneIntersectionPts(two, matrices, 1.0f), (std::vector<Vector3>{{1, 1, 0}}));
  // The mesh's matrix moves it first: raised by 1, the plane at 1 passes through its base vertex.
  Platform::Host::Matrix4 raised;
  raised.At(1, 3) = 1.0f;
  EXPECT_EQ(Hull::GetMeshesPlaneIntersectionPts(one, {&raised, 1}, 1.0f), (std::vector<Vector3>{{0, 1, 0}}));
  // Entirely above: nothing.
  EXPECT_TRUE(Hull::GetMeshesPlaneIntersectionPts(one, {&identity, 1}, -1.0f).empty());
}

TEST(MeshPlaneIntersection, RefusesMissingMatricesAndBadIndices) {
  const auto mesh = Triangle({0, 0, 0}, {2, 2, 0}, {0, 2, 2});
  const Platform::Geometry::MeshData* meshes[] = {&mesh, &mesh};
  const Platform::Host::Matrix4 identity;
  EXPECT_THROW(Hull::GetMeshesPlaneIntersectionPts(meshes, {&identity, 1}, 1.0f), std::invalid_argument);
  auto bad = mesh;
  bad.Indices = {0, 1, 3};
  const Platform::Geometry::MeshData* badMeshes[] = {&bad};
  EXPECT_THROW(Hull::GetMeshesPlaneIntersectionPts(badMeshes, {&identity, 1}, 1.0f), std::out_of_range);
  // A trailing partial triangle is no triangle.
  auto partial = mesh;
  partial.Indices.push_back(7);
  const Platform::Geometry::MeshData* partialMeshes[] = {&partial};
  EXPECT_EQ(Hull::GetMeshesPlaneIntersectionPts(partialMeshes, {&identity, 1}, 1.0f).size(), 2u);
}

TEST(Edge, HashShiftsTheLargerIndexByTheSmallerPlusSixteen) {
  struct Case {
    int s, e, hash;
  } cases[] = {
      {3, 5, 5 << 19},
      {5, 3, 5 << 19},
      {16, 3, 16 << 19},
      {1, -20, 1 << 28},                                  // (-20 + 16) mod 32 = -4: its low five bits, 28
      {2147483647, 0, static_cast<int>(0xFFFF0000u)},     // bits shifted out of 32 are lost
      {7, 16, 16 << 23},
  };
  for (const Case& c : cases) EXPECT_EQ(Edge(c.s, c.e).GetHashCode(), c.hash) << c.s << ", " << c.e;
}

}  // namespace
}  // namespace VORN::GraphicUtils
