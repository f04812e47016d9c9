// The road builder: the graph from a road section, its contours (a dead end turns back, a
// junction turns into the nearest road, every cycle adds a contour), the surface and border
// meshes, the border settings a section carries, the draping onto the ground, the chunk query,
// and road sections whose indices or contours are broken.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Terrain/Roads/RoadGenerator.h"
#include "platform/log/Log.h"
#include "tests/Terrain/Roads/RoadTesting.h"

namespace VORN::RoadSystem {
namespace {

using namespace Testing;
using Platform::CapturingLogSink;
using Platform::LogLevel;
using Platform::Host::MeshData;

constexpr float Tolerance = 1e-4f;

const RoadMeshObject* Object(const RoadGenerator& builder, const std::string& name) {
  for (const RoadMeshObject& object : builder.m_meshContainerList) {
    if (object.name == name) return &object;
  }
  return nullptr;
}

// Two nodes 10 apart along x, radius 1: the worked example of a single road.
TD::RoadDataContainer StraightRoad() {
  TD::RoadDataContainer data = Connected({{0.0f, 0.0f}, {10.0f, 0.0f}}, {{0, 1}});
  data.NodesData[0].TexBlend = 0.0f;
  data.NodesData[1].TexBlend = 1.0f;
  return data;
}

TEST(RoadNetworkTest, TwoNodesMakeOneRoadWithSquareRoundedEnds) {
  const TD::RoadDataContainer data = StraightRoad();
  RoadGenerator builder;
  builder.DisableProjectToTerrain = true;
  builder.UnwrapAndApplyData(&data);

  // One contour: the first half-edge's end twice (a dead end), then its start twice.
  EXPECT_EQ(builder.m_subMeshCount, 1);
  const std::vector<Vector3> expected{{10, 0, 0}, {10, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  EXPECT_EQ(builder.m_originalContour, expected);
  // Square ends: each copy of a dead-end node is pushed out by the radius, one to each side.
  const std::vector<Vector3> edge{{10, 0, -1}, {10, 0, 1}, {0, 0, 1}, {0, 0, -1}};
  ASSERT_EQ(builder.m_offsetContour.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(builder.m_offsetContour[i].x, edge[i].x, Tolerance) << i;
    EXPECT_NEAR(builder.m_offsetContour[i].z, edge[i].z, Tolerance) << i;
  }
  EXPECT_EQ(ObjectNames(builder), (std::vector<std::string>{"body0", "firstborder0"}));

  const RoadMeshObject* body = Object(builder, "body0");
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->kind, RoadMeshKind::Body);
  EXPECT_EQ(body->localPosition, (Vector3{0.0f, 0.004f, 0.0f}));
  EXPECT_TRUE(body->rendererEnabled);
  const MeshData& mesh = *body->mesh;
  EXPECT_EQ(Platform::Host::CheckMeshData(mesh), "");
  const std::size_t n = mesh.Positions.size() / 2;  // centre ring, then edge ring
  ASSERT_GT(n, 20u);
  EXPECT_EQ(mesh.Indices.size(), 6 * n);
  bool reachesBothSides[2] = {false, false};
  for (std::size_t i = 0; i < mesh.Positions.size(); ++i) {
    const Vector3 p = mesh.Positions[i];
    EXPECT_EQ(mesh.Normals[i], (Vector3{0.0f, 1.0f, 0.0f}));
    // The surface stays on the road: within the radius across it and between the two ends.
    EXPECT_LE(std::fabs(p.z), 1.0f + Tolerance) << i;
    EXPECT_TRUE(p.x >= -Tolerance && p.x <= 10.0f + Tolerance) << i;
    if (i >= n && p.x > 1.0f && p.x < 9.0f) {
      EXPECT_NEAR(std::fabs(p.z), 1.0f, Tolerance) << "edge vertex " << i << " beside the middle of the road";
      reachesBothSides[p.z > 0.0f ? 1 : 0] = true;
    }
    if (i < n && p.x > 1.0f && p.x < 9.0f) {
      EXPECT_NEAR(p.z, 0.0f, Tolerance) << "centre vertex " << i;
      // The texture blend runs from 0 at the start node to 1 at the end node.
      EXPECT_NEAR(mesh.Colors[i].a, p.x / 10.0f, 1e-3f) << i;
      EXPECT_EQ(mesh.Colors[i + n], mesh.Colors[i]);
    }
    // The four corners are rounded: no vertex comes near the corners of the rectangle.
    for (const Vector3 corner : edge) {
      EXPECT_GT(std::hypot(p.x - corner.x, p.z - corner.z), 0.1f) << "vertex " << i << " at a sharp corner";
    }
  }
  EXPECT_TRUE(reachesBothSides[0] && reachesBothSides[1]);

  const RoadMeshObject* border = Object(builder, "firstborder0");
  ASSERT_NE(border, nullptr);
  EXPECT_EQ(border->kind, RoadMeshKind::FirstBorder);
  EXPECT_EQ(border->localPosition, (Vector3{0.0f, 0.01f, 0.0f}));
  const MeshData& strip = *border->mesh;
  EXPECT_EQ(Platform::Host::CheckMeshData(strip), "");
  EXPECT_TRUE(strip.Normals.empty());
  EXPECT_TRUE(strip.Colors.empty());
  const std::size_t m = strip.Positions.size() / 2;  // outer ring, then inner ring
  for (std::size_t i = 0; i < strip.Positions.size(); ++i) {
    const Vector3 p = strip.Positions[i];
    EXPECT_EQ(strip.Uv0[i].y, i < m ? 0.0f : 1.0f);
    // Beside the middle of the road the border reaches 0.3 outside and 0.3 inside the edge.
    if (p.x > 1.0f && p.x < 9.0f) {
      EXPECT_NEAR(std::fabs(p.z), i < m ? 1.3f : 0.7f, Tolerance) << i;
    }
  }
}

TEST(RoadNetworkTest, BorderTilesDrawTheirVariantsFromOneSeedPerMesh) {
  // A long road has many border tiles; a tile starts at a sample of distance 0, whose u is its
  // variant / 3.
  const TD::RoadDataContainer data = Connected({{0.0f, 0.0f}, {60.0f, 0.0f}}, {{0, 1}});
  RoadGenerator first, second;
  first.DisableProjectToTerrain = second.DisableProjectToTerrain = true;
  first.UnwrapAndApplyData(&data);
  second.UnwrapAndApplyData(&data);
  const MeshData& strip = *Object(first, "firstborder0")->mesh;
  const std::size_t m = strip.Positions.size() / 2;
  std::set<float> tileStarts;
  for (std::size_t j = 1; j < m; ++j) {
    if (strip.Positions[j] == strip.Positions[j - 1]) tileStarts.insert(strip.Uv0[j].x);  // duplicated sample
  }
  EXPECT_GT(tileStarts.size(), 1u) << "every border tile has the same variant";
  for (const float u : tileStarts) {
    EXPECT_TRUE(u == 0.0f || u == 0.33333334f || u == 0.6666667f) << u;
  }
  // The same seed gives the same borders on every build.
  EXPECT_EQ(Object(second, "firstborder0")->mesh->Uv0, strip.Uv0);
}

TEST(RoadNetworkTest, ContoursGoAroundTheNetwork) {
  struct Case {
    const char* what;
    std::vector<std::pair<float, float>> points;
    std::vector<std::pair<int, int>> segments;
    std::vector<std::string> objects;
    std::vector<Vector3> lastContour;  // empty: not checked
  };
  const std::vector<Case> cases = {
      {"a loop has an outside and an inside",
       {{0, 0}, {10, 0}, {10, 10}, {0, 10}},
       {{0, 1}, {1, 2}, {2, 3}, {3, 0}},
       {"body0", "firstborder0", "body1", "firstborder1"},
       {}},
      // Arriving at the junction from the west, the road to -z is the smallest turn (π/2),
      // straight on is π and back is 2π.
      {"a T-junction turns into the side road to the right",
       {{0, 0}, {4, 0}, {8, 0}, {4, -4}},
       {{0, 1}, {1, 2}, {1, 3}},
       {"body0", "firstborder0"},
       {{4, 0, 0}, {4, 0, -4}, {4, 0, -4}, {4, 0, 0}, {8, 0, 0}, {8, 0, 0}, {4, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
      {"a T-junction goes straight on before the side road to the left",
       {{0, 0}, {4, 0}, {8, 0}, {4, 4}},
       {{0, 1}, {1, 2}, {1, 3}},
       {"body0", "firstborder0"},
       {{4, 0, 0}, {8, 0, 0}, {8, 0, 0}, {4, 0, 0}, {4, 0, 4}, {4, 0, 4}, {4, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
      {"two separate roads", {{0, 0}, {5, 0}, {20, 0}, {25, 0}}, {{0, 1}, {2, 3}},
       {"body0", "firstborder0", "body1", "firstborder1"}, {}},
      {"a single node", {{0, 0}}, {}, {}, {}},
      {"nodes without edges", {{0, 0}, {5, 0}, {9, 9}}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    const TD::RoadDataContainer data = Connected(c.points, c.segments);
    CapturingLogSink log;
    RoadGenerator builder;
    builder.DisableProjectToTerrain = true;
    builder.UnwrapAndApplyData(&data);
    EXPECT_EQ(ObjectNames(builder), c.objects) << c.what;
    EXPECT_TRUE(log.Entries().empty()) << c.what << ": " << log.Entries().front().message;
    if (!c.lastContour.empty()) {
      EXPECT_EQ(builder.m_originalContour, c.lastContour) << c.what;
    }
    ExpectGraphInvariants(builder, c.what);
    for (const RoadMeshObject& object : builder.m_meshContainerList) {
      EXPECT_EQ(Platform::Host::CheckMeshData(*object.mesh), "") << c.what << ": " << object.name;
      EXPECT_FALSE(object.mesh->Indices.empty()) << c.what << ": " << object.name;
    }
  }
  // No section at all: no roads.
  RoadGenerator builder;
  builder.UnwrapAndApplyData(nullptr);
  EXPECT_TRUE(builder.IsInitiated);
  EXPECT_TRUE(builder.m_meshContainerList.empty());
}

TEST(RoadNetworkTest, TheSectionsBorderSettings) {
  struct Case {
    const char* what;
    void (*edit)(TD::RoadDataContainer&);
    float inner, outer;
    bool second;
    float secondInner, secondOuter;
  };
  const Case cases[] = {
      {"zeros keep the defaults", [](TD::RoadDataContainer&) {}, 0.3f, 0.3f, false, 0.5f, 0.0f},
      {"inner 0 is taken with outer 0.5",
       [](TD::RoadDataContainer& d) { d.BorderOuter = 0.5f; }, 0.0f, 0.5f, false, 0.5f, 0.0f},
      {"the second border's values are ignored without UseSecondBorder",
       [](TD::RoadDataContainer& d) {
         d.SecondBorderInner = 2.0f;
         d.SecondBorderOuter = 3.0f;
       },
       0.3f, 0.3f, false, 0.5f, 0.0f},
      {"with UseSecondBorder its reaches are taken even when 0",
       [](TD::RoadDataContainer& d) {
         d.UseSecondBorder = true;
         d.SecondBorderOuter = 0.25f;
       },
       0.3f, 0.3f, true, 0.0f, 0.25f},
  };
  for (const Case& c : cases) {
    TD::RoadDataContainer data = StraightRoad();
    c.edit(data);
    RoadGenerator builder;
    builder.DisableProjectToTerrain = true;
    builder.UnwrapAndApplyData(&data);
    EXPECT_EQ(builder.BorderInnerWidth, c.inner) << c.what;
    EXPECT_EQ(builder.BorderOuterWidth, c.outer) << c.what;
    EXPECT_EQ(builder.UseSecondBorder, c.second) << c.what;
    EXPECT_EQ(builder.SecondBorderInnerWidth, c.secondInner) << c.what;
    EXPECT_EQ(builder.SecondBorderOuterWidth, c.secondOuter) << c.what;
    std::vector<std::string> names{"body0", "firstborder0"};
    if (c.second) names.push_back("secondborder0");
    EXPECT_EQ(ObjectNames(builder), names) << c.what;
    if (c.second) {
      const RoadMeshObject* second = Object(builder, "secondborder0");
      EXPECT_EQ(second->kind, RoadMeshKind::SecondBorder);
      EXPECT_EQ(second->localPosition, (Vector3{0.0f, 0.005f, 0.0f}));
      // Beside the middle: 0.25 outside the edge, nothing inside.
      const MeshData& strip = *second->mesh;
      const std::size_t m = strip.Positions.size() / 2;
      for (std::size_t i = 0; i < strip.Positions.size(); ++i) {
        const Vector3 p = strip.Positions[i];
        if (p.x > 1.0f && p.x < 9.0f) {
          EXPECT_NEAR(std::fabs(p.z), i < m ? 1.25f : 1.0f, Tolerance) << c.what;
        }
      }
    }
  }
}

TEST(RoadNetworkTest, DebugSwitchKeepsTheObjectsButDrawsNothing) {
  const TD::RoadDataContainer data = StraightRoad();
  RoadGenerator builder;
  builder.DisableRoad = true;
  builder.UnwrapAndApplyData(&data);
  ASSERT_EQ(builder.m_meshContainerList.size(), 2u);
  for (const RoadMeshObject& object : builder.m_meshContainerList) EXPECT_FALSE(object.rendererEnabled) << object.name;
}

// ---- Draping ----

// A ramp y = x / 2 over x in [-2, 8], z in [-5, 5], as two triangles.
MeshData Ramp() {
  MeshData mesh;
  mesh.Positions = {{-2.0f, -1.0f, -5.0f}, {8.0f, 4.0f, -5.0f}, {8.0f, 4.0f, 5.0f}, {-2.0f, -1.0f, 5.0f}};
  mesh.Indices = {0, 1, 2, 0, 2, 3};
  return mesh;
}

TEST(RoadNetworkTest, DrapingPutsVerticesOnTheGroundAndLeavesTheMissesFlat) {
  const TD::RoadDataContainer data = StraightRoad();  // x from 0 to 10: past the ramp's end at 8
  const MeshGround ground(Ramp());
  RoadGenerator builder;
  builder.Ground = ground.AsRaycast();
  builder.UnwrapAndApplyData(&data);
  const Vector3 rampNormal = Platform::Normalized({-0.5f, 1.0f, 0.0f});
  std::size_t onRamp = 0, off = 0;
  for (const RoadMeshObject& object : builder.m_meshContainerList) {
    const MeshData& mesh = *object.mesh;
    ASSERT_EQ(mesh.Normals.size(), mesh.Positions.size()) << object.name;
    for (std::size_t i = 0; i < mesh.Positions.size(); ++i) {
      const Vector3 p = mesh.Positions[i];
      const Vector3 normal = mesh.Normals[i];
      if (p.x < 7.9f) {
        ++onRamp;
        EXPECT_NEAR(p.y, p.x * 0.5f, 1e-4f) << object.name << " " << i;
        EXPECT_NEAR(normal.x, rampNormal.x, 1e-5f);
        EXPECT_NEAR(normal.y, rampNormal.y, 1e-5f);
      } else if (p.x > 8.1f) {
        ++off;
        EXPECT_EQ(p.y, 0.0f) << object.name << " " << i;
        EXPECT_EQ(normal, (Vector3{0.0f, 1.0f, 0.0f}));
      }
    }
  }
  EXPECT_GT(onRamp, 50u);
  EXPECT_GT(off, 5u);
  // The surface keeps its colours.
  EXPECT_EQ(Object(builder, "body0")->mesh->Colors.size(), Object(builder, "body0")->mesh->Positions.size());

  // Kept flat: heights from the nodes, normals up.
  TD::RoadDataContainer flat = data;
  flat.DisableProjectToTerrain = true;
  for (TD::FVector3& point : flat.PtList) point.Y = 2.0f;
  RoadGenerator kept;
  kept.Ground = ground.AsRaycast();
  kept.UnwrapAndApplyData(&flat);
  for (const Vector3 p : Object(kept, "body0")->mesh->Positions) EXPECT_EQ(p.y, 2.0f);
  for (const Vector3 n : Object(kept, "body0")->mesh->Normals) EXPECT_EQ(n, (Vector3{0.0f, 1.0f, 0.0f}));
}

TEST(RoadNetworkTest, BorderDrapingRaisesOnlyTheMiddleRings) {
  MeshData ground;
  ground.Positions = {{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}};
  ground.Indices = {0, 1, 2, 0, 2, 3};
  const MeshGround flat(ground);
  RoadGenerator builder;
  builder.Ground = flat.AsRaycast();
  MeshData strip;
  for (int i = 0; i < 6; ++i) strip.Positions.push_back({static_cast<float>(i), 1.0f, 0.0f});
  strip.Positions.push_back({50.0f, 1.0f, 0.0f});  // off the ground: stays
  builder.ProjectBorderMesh(strip, 2, 0.25f);      // 7 vertices, 3 rings: 2 and 3 and 4 are inside
  const std::vector<float> heights{0, 0, 0.25f, 0.25f, 0.25f, 0, 1};
  for (std::size_t i = 0; i < heights.size(); ++i) EXPECT_EQ(strip.Positions[i].y, heights[i]) << i;
}

TEST(RoadNetworkTest, ChunkQueryFindsTheObjectsInsideTheBox) {
  const TD::RoadDataContainer data = Connected({{0, 0}, {5, 0}, {40, 0}, {45, 0}}, {{0, 1}, {2, 3}});
  RoadGenerator builder;
  EXPECT_TRUE(builder.GetRoadsFromChunkData({0, 0, 0}, {100, 100}).empty());
  builder.DisableProjectToTerrain = true;
  builder.UnwrapAndApplyData(&data);
  ASSERT_EQ(ObjectNames(builder), (std::vector<std::string>{"body0", "firstborder0", "body1", "firstborder1"}));
  EXPECT_EQ(builder.GetRoadsFromChunkData({2, 0, 0}, {10, 10}), (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(builder.GetRoadsFromChunkData({44, 0, 0}, {4, 4}), (std::vector<std::size_t>{2, 3}));
  EXPECT_EQ(builder.GetRoadsFromChunkData({0, 0, 0}, {100, 2}), (std::vector<std::size_t>{0, 1, 2, 3}));
  EXPECT_TRUE(builder.GetRoadsFromChunkData({22, 0, 0}, {10, 10}).empty());
  EXPECT_TRUE(builder.GetRoadsFromChunkData({2, 30, 0}, {10, 10}).empty()) << "the box is 10 high";
}

// ---- Broken sections ----

TEST(RoadNetworkTest, IndicesOutsideTheListsAreLoggedAndTheGraphConnectedAfresh) {
  struct Case {
    const char* what;
    void (*edit)(TD::RoadDataContainer&);
    const char* message;
  };
  const Case cases[] = {
      {"next edge past the end", [](TD::RoadDataContainer& d) { d.EdgesData[1].NextEdgeIndex = 2; },
       "RoadData.EdgesData[1].NextEdgeIndex: 2 is outside 0 to 1; the road graph is connected afresh and not drawn"},
      {"negative twin", [](TD::RoadDataContainer& d) { d.EdgesData[0].TwinEdgeIndex = -1; },
       "RoadData.EdgesData[0].TwinEdgeIndex: -1 is outside 0 to 1; the road graph is connected afresh and not drawn"},
      {"start node past the end", [](TD::RoadDataContainer& d) { d.EdgesData[1].StartNodeIndex = 7; },
       "RoadData.EdgesData[1].StartNodeIndex: 7 is outside 0 to 1; the road graph is connected afresh and not drawn"},
      {"end node past the end", [](TD::RoadDataContainer& d) { d.EdgesData[0].EndNodeIndex = 2; },
       "RoadData.EdgesData[0].EndNodeIndex: 2 is outside 0 to 1; the road graph is connected afresh and not drawn"},
      {"a position missing",
       [](TD::RoadDataContainer& d) {
         d.PtList.pop_back();
       },
       "RoadData.PtList: 1 positions for 2 nodes; nodes 1 to 1 are skipped"},
  };
  for (const Case& c : cases) {
    TD::RoadDataContainer data = StraightRoad();
    c.edit(data);
    CapturingLogSink log;
    RoadGenerator builder;
    builder.UnwrapAndApplyData(&data);
    const auto warnings = log.Messages(LogLevel::Warning);
    ASSERT_FALSE(warnings.empty()) << c.what;
    EXPECT_EQ(warnings.front(), c.message) << c.what;
    EXPECT_TRUE(builder.m_meshContainerList.empty()) << c.what << ": no road is drawn";
    ExpectGraphInvariants(builder, c.what);
  }
  // Connected afresh: the node pair is one twin pair again.
  TD::RoadDataContainer data = StraightRoad();
  data.EdgesData[1].NextEdgeIndex = 5;
  RoadGenerator builder;
  CapturingLogSink log;
  builder.UnwrapAndApplyData(&data);
  ASSERT_EQ(builder.EdgeList.size(), 2u);
  EXPECT_EQ(builder.EdgeList[0].NextEdgeIndex, 1);
  EXPECT_EQ(builder.EdgeList[1].NextEdgeIndex, 0);
}

TEST(RoadNetworkTest, BadEdgeListEntriesAreSkippedAndTheRoadStillDrawn) {
  TD::RoadDataContainer data = StraightRoad();
  data.NodesData[0].EIndexList.push_back(9);
  CapturingLogSink log;
  RoadGenerator builder;
  builder.DisableProjectToTerrain = true;
  builder.UnwrapAndApplyData(&data);
  EXPECT_EQ(log.Messages(LogLevel::Warning),
            (std::vector<std::string>{"RoadData.NodesData[0].EIndexList[1]: 9 is outside 0 to 1; skipped"}));
  EXPECT_EQ(builder.NodeList[0].EList, (std::vector<std::int32_t>{0}));
  EXPECT_EQ(ObjectNames(builder), (std::vector<std::string>{"body0", "firstborder0"}));
}

TEST(RoadNetworkTest, ContoursThatDoNotCloseKeepTheirMeshesAndRebuildTheGraph) {
  // Half-edge 1 follows itself: the walk from 0 meets a walked half-edge before coming back.
  TD::RoadDataContainer data = StraightRoad();
  data.EdgesData[0].NextEdgeIndex = 1;
  data.EdgesData[1].NextEdgeIndex = 1;
  CapturingLogSink log;
  RoadGenerator builder;
  builder.DisableProjectToTerrain = true;
  builder.UnwrapAndApplyData(&data);
  EXPECT_EQ(log.Messages(LogLevel::Warning),
            (std::vector<std::string>{
                "RoadData.EdgesData: a road contour does not close; the road graph is connected afresh"}));
  EXPECT_EQ(ObjectNames(builder), (std::vector<std::string>{"body0", "firstborder0"})) << "meshes built stay";
  ExpectGraphInvariants(builder, "rebuilt");

  // A walk longer than 500 half-edges beyond its start fails too: a chain of 300 nodes has one
  // contour of 598 half-edges.
  std::vector<std::pair<float, float>> points;
  std::vector<std::pair<int, int>> segments;
  for (int i = 0; i < 300; ++i) {
    points.push_back({static_cast<float>(i), 0.0f});
    if (i > 0) segments.push_back({i - 1, i});
  }
  RoadGenerator chain;
  chain.DisableProjectToTerrain = true;
  const TD::RoadDataContainer longRoad = Connected(points, segments);
  log.Clear();
  chain.UnwrapAndApplyData(&longRoad);
  EXPECT_EQ(log.Messages(LogLevel::Warning).size(), 1u);
  EXPECT_GE(chain.m_meshContainerList.size(), 2u);

  // A next index past the list met during a walk ends that contour, which is still drawn.
  RoadGenerator walked;
  walked.DisableProjectToTerrain = true;
  const TD::RoadDataContainer road = StraightRoad();
  walked.UnwrapAndApplyData(&road);
  walked.EdgeList[1].NextEdgeIndex = 40;
  log.Clear();
  EXPECT_TRUE(walked.ReGenerateAllMesh());
  EXPECT_EQ(log.Messages(LogLevel::Error), (std::vector<std::string>{"Reference to non-existing edge"}));
  EXPECT_EQ(ObjectNames(walked), (std::vector<std::string>{"body0", "firstborder0"}));
  EXPECT_EQ(walked.m_toDestoryList.size(), 2u) << "the first build's objects wait to be destroyed";
  walked.DestoryPreviousRoad();
  EXPECT_TRUE(walked.m_toDestoryList.empty());
}

TEST(RoadNetworkTest, ScrambledSectionsNeverBreakTheBuilder) {
  // Sections as a damaged or hostile level might carry them: indices just inside and just
  // outside their lists, nodes on top of each other, zero and negative radii, dangling edge
  // lists. Whatever is drawn must be a valid mesh and the loaded graph must stay indexable.
  std::mt19937 random(53);
  const auto pick = [&](int lo, int hi) { return lo + static_cast<int>(random() % static_cast<unsigned>(hi - lo + 1)); };
  CapturingLogSink log;
  for (int round = 0; round < 300; ++round) {
    TD::RoadDataContainer data;
    const int nodes = pick(1, 6);
    const int edges = pick(0, 10);
    for (int j = 0; j < nodes; ++j) {
      TD::NodeData node;
      node.Radius = static_cast<float>(pick(-1, 3));
      node.ArcRadius = static_cast<float>(pick(-1, 2)) * 0.5f;
      node.IsCurveCenter = pick(0, 1) == 1;
      for (int k = pick(0, 3); k > 0; --k) node.EIndexList.push_back(pick(-1, edges));
      data.NodesData.push_back(node);
      data.PtList.emplace_back(static_cast<float>(pick(0, 3)), 0.0f, static_cast<float>(pick(0, 3)));
    }
    if (pick(0, 5) == 0 && !data.PtList.empty()) data.PtList.pop_back();
    for (int i = 0; i < edges; ++i) {
      // Mostly valid indices, so that the direct path is taken with inconsistent links.
      const int slack = pick(0, 9) == 0 ? 1 : 0;
      data.EdgesData.push_back(TD::EdgeData{pick(-slack, nodes - 1 + slack), pick(-slack, nodes - 1 + slack),
                                            pick(-slack, edges - 1 + slack), pick(-slack, edges - 1 + slack)});
    }
    data.UseSecondBorder = pick(0, 1) == 1;
    RoadGenerator builder;
    builder.DisableProjectToTerrain = pick(0, 1) == 1;
    builder.UnwrapAndApplyData(&data);
    for (const RoadMeshObject& object : builder.m_meshContainerList) {
      ASSERT_EQ(Platform::Host::CheckMeshData(*object.mesh), "") << "round " << round << " " << object.name;
    }
    for (const Edge& edge : builder.EdgeList) {
      ASSERT_TRUE(edge.StartNodeIndex >= 0 && static_cast<std::size_t>(edge.StartNodeIndex) < builder.NodeList.size());
      ASSERT_TRUE(edge.EndNodeIndex >= 0 && static_cast<std::size_t>(edge.EndNodeIndex) < builder.NodeList.size());
    }
    // The editing operations on whatever was loaded stay inside the lists too.
    builder.RemoveNode(0);
    builder.InsertNode(0, 1);
    builder.DisConnectNodes(1, 0);
    builder.MoveNode(0, {1.0f, 1.0f});
    builder.ReSetPtList();
    builder.ReGenerateAllMesh();
  }
}

TEST(RoadNetworkTest, FarAwayNodesAreNotDrawnAsHugeMeshes) {
  TD::RoadDataContainer data = Connected({{0.0f, 0.0f}, {1e9f, 0.0f}}, {{0, 1}});
  CapturingLogSink log;
  RoadGenerator builder;
  builder.DisableProjectToTerrain = true;
  builder.UnwrapAndApplyData(&data);
  ASSERT_EQ(log.Messages(LogLevel::Warning).size(), 1u);
  EXPECT_NE(log.Messages(LogLevel::Warning)[0].find("road contour 0 would take"), std::string::npos);
  EXPECT_TRUE(builder.m_meshContainerList.empty());
}

}  // namespace
}  // namespace VORN::RoadSystem
