#include "Engine/Presentation/Debug/DebugDrawer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "Engine/Data/Catalogs/WaypointsData.h"
#include "platform/host/recording/RecordingBackend.h"

namespace VORN::Engine::Presentation {
namespace {

using Common::FixedPointMath::FP;
using Common::FixedPointMath::FVector;
using Common::FixedPointMath::FVector2;
using Platform::Host::Colors::Red;
using Platform::Host::Colors::Yellow;
using Platform::Host::ImmediateLines;
using Platform::Host::RecordingRenderer;

// The heading of a ground point around a centre, degrees (0 along +z, 90 along +x).
float Heading(Vector3 point, Vector3 center) {
  return std::atan2(point.x - center.x, point.z - center.z) * Platform::Host::Rad2Deg;
}

Vector3 Lift(const FVector2& p) { return {p.x.AsFloat(), 0.0f, p.y.AsFloat()}; }

void ExpectNear(Vector3 actual, Vector3 expected, float tolerance = 1e-4f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

struct Drawing {
  RecordingRenderer renderer;
  ImmediateLines lines{&renderer};
  std::optional<DebugDrawer> drawer;

  Drawing() {
    drawer.emplace();
    drawer->Awake();
  }
  // One rendered frame: the timer update, then the draw pass; returns the line vertices drawn.
  std::size_t Frame(float deltaTime, bool drawAllAreaSearch = false) {
    drawer->Update(deltaTime, drawAllAreaSearch);
    lines.Clear();
    drawer->OnPostRender(lines);
    return lines.Vertices().size();
  }
  const DebugMesh& Only() const {
    EXPECT_EQ(DebugDrawer::Meshes().size(), 1u);
    return DebugDrawer::Meshes().front();
  }
};

TEST(DebugDrawerTest, NothingIsRecordedWithoutALiveDrawingComponent) {
  const auto drawEverything = [] {
    DebugDrawer::DrawCircleWireFrame({}, {0, 0, 1}, 1.0f);
    DebugDrawer::DrawRectangleWireFrame({}, {0, 0, 1}, 1.0f, 1.0f);
    DebugDrawer::DrawCircleSectorWireFrame({}, 0.5f, 1.0f, {0, 0, 1}, 90.0f);
    DebugDrawer::DrawCircleWireFrameOneFrame({}, {0, 0, 1}, 1.0f, Red);
    DebugDrawer::DrawSphereWireFrameOneFrame({}, 1.0f, Red);
    DebugDrawer::DrawCubeWireFrameOneFrame({}, {1, 1, 1}, Platform::Host::Identity, Red);
    DebugDrawer::DrawPolylineOneFrame(std::vector<Vector3>{{0, 0, 0}, {1, 0, 0}}, false, Red);
    DebugDrawer::DrawWaypoint(std::vector<FVector>{FVector::zero()}, 1.0f);
    DebugDrawer::AddMesh(DebugMesh{}, 1.0f);
  };
  {
    Drawing drawing;
    drawEverything();
    EXPECT_EQ(DebugDrawer::Meshes().size(), 9u);
    drawing.drawer.reset();  // the component goes; the facility is off
    EXPECT_FALSE(DebugDrawer::IsAlive());
    DebugDrawer::DrawCircleWireFrame({}, {0, 0, 1}, 1.0f);
    EXPECT_EQ(DebugDrawer::Meshes().size(), 9u);
  }
  Drawing again;  // waking replaces the queue by an empty one
  EXPECT_TRUE(DebugDrawer::Meshes().empty());
  DebugDrawer sleeping;  // constructed, never woken: still the other component's queue
  drawEverything();
  EXPECT_EQ(DebugDrawer::Meshes().size(), 9u);
}

TEST(DebugDrawerTest, ASectorFacingMinusXSpansMinus135ToMinus45Degrees) {
  Drawing drawing;
  const Vector3 center{3, 1, -2};
  DebugDrawer::DrawCircleSectorWireFrame(center, 1.0f, 2.0f, {-1, 0, 0}, 90.0f);
  const DebugMesh& mesh = drawing.Only();
  ASSERT_EQ(mesh.Mesh.size(), 40u + 40u + 2u + 1u);  // outer and inner arcs, two edges, the marker
  EXPECT_NEAR(Heading(mesh.Mesh.front().Start, center), -135.0f, 1e-3f);
  EXPECT_NEAR(Heading(mesh.Mesh[39].End, center), -45.0f, 1e-3f);
  EXPECT_NEAR(Magnitude(mesh.Mesh.front().Start - center), 2.0f, 1e-5f);
  EXPECT_NEAR(Magnitude(mesh.Mesh[40].Start - center), 1.0f, 1e-5f);
  EXPECT_NEAR(Heading(mesh.Mesh[40].Start, center), -135.0f, 1e-3f);
  for (const DebugMesh::Line& line : mesh.Mesh) {
    EXPECT_EQ(line.Start.y, center.y);
    EXPECT_EQ(line.Color, Red);
  }
  ExpectNear(mesh.Mesh.back().Start, {1, 1, -2});  // the marker, out along the orientation
  ExpectNear(mesh.Mesh.back().End, center);
  EXPECT_FALSE(mesh.Spin);
}

TEST(DebugDrawerTest, ADottedCircleOfFortySegmentsShowsTwentyDashes) {
  Drawing drawing;
  DebugDrawer::DrawCircleWireFrameOneFrame({0, 0, 0}, {0, 0, 1}, 1.0f, Yellow, false, 40, true);
  const DebugMesh& dotted = drawing.Only();
  ASSERT_EQ(dotted.Mesh.size(), 21u);  // 20 dashes and the orientation marker
  // The dashes are the odd segments: 9 to 18 degrees, 27 to 36, ...
  EXPECT_NEAR(Heading(dotted.Mesh[0].Start, {}), 9.0f, 1e-3f);
  EXPECT_NEAR(Heading(dotted.Mesh[0].End, {}), 18.0f, 1e-3f);
  EXPECT_NEAR(Heading(dotted.Mesh[1].Start, {}), 27.0f, 1e-3f);
  EXPECT_TRUE(dotted.Spin);
  EXPECT_TRUE(dotted.RemoveAfterDrawing);
  // Solid, the same circle closes on itself in 40 segments.
  DebugDrawer::DrawCircleWireFrame({0, 0, 0}, {0, 0, 1}, 1.0f, false, false, 40, 1.0f);
  const DebugMesh& solid = DebugDrawer::Meshes()[1];
  ASSERT_EQ(solid.Mesh.size(), 41u);
  ExpectNear(solid.Mesh[39].End, solid.Mesh[0].Start);
}

TEST(DebugDrawerTest, ARouteIsDrawnAtItsDispersalWithACircleAtEveryNode) {
  Drawing drawing;
  const Data::Waypoints single(1, "one", std::vector<FVector2>{{FP(1), FP(2)}}, std::vector<FVector2>{{FP(3), FP(2)}}, false);
  DebugDrawer::DrawWaypoint(single, 0.5f, 1.0f);
  const DebugMesh& one = drawing.Only();
  ASSERT_EQ(one.Mesh.size(), 41u);  // one yellow circle with its marker, no segment
  for (const DebugMesh::Line& line : one.Mesh) EXPECT_EQ(line.Color, Yellow);
  ExpectNear(one.Center, {2, 0, 2});
  EXPECT_NEAR(one.SpinRadius, 0.1f, 1e-6f);

  const Data::Waypoints lane(2, "lane", std::vector<FVector2>{{FP(0), FP(0)}, {FP(0), FP(10)}, {FP(10), FP(10)}},
                             std::vector<FVector2>{{FP(2), FP(0)}, {FP(2), FP(8)}, {FP(10), FP(8)}}, false);
  DebugDrawer::DrawWaypoint(lane, 7.0f, 1.0f);  // past the right edge: clamped to it
  const DebugMesh& route = DebugDrawer::Meshes()[1];
  ASSERT_EQ(route.Mesh.size(), 2u + 3u * 41u);
  EXPECT_EQ(route.Mesh[0].Color, Red);
  ExpectNear(route.Mesh[0].Start, {2, 0, 0});
  ExpectNear(route.Mesh[0].End, {2, 0, 8});
  EXPECT_EQ(route.Mesh[42].Color, Red);  // the second segment follows the first circle
  ExpectNear(route.Mesh[42].End, {10, 0, 8});
  ExpectNear(route.Center, {10, 0, 8});  // the mesh's marker is the last circle's
  ExpectNear(route.SpinPoint, route.Center + Normalized(Lift(lane.Orientations[2])) * 0.1f);
  // The empty route draws nothing.
  DebugDrawer::DrawWaypoint(Data::Waypoints(0, "", std::nullopt, std::nullopt, false), 0.0f, 1.0f);
  EXPECT_EQ(DebugDrawer::Meshes().size(), 2u);
}

TEST(DebugDrawerTest, APathEndsInACircleFacingUp) {
  Drawing drawing;
  const std::vector<FVector> path{FVector(FP(0), FP(0), FP(0)), FVector(FP(4), FP(0), FP(0)), FVector(FP(4), FP(1), FP(3))};
  DebugDrawer::DrawWaypoint(path, 2.0f);
  const DebugMesh& mesh = drawing.Only();
  ASSERT_EQ(mesh.Mesh.size(), 2u + 3u * 41u);
  ExpectNear(mesh.Mesh[41].Start, {0.1f, 0, 0});  // the first circle's marker points to the next corner
  ExpectNear(mesh.SpinPoint, {4.0f, 1.1f, 3.0f});
  EXPECT_EQ(mesh.LifeTime(), 2.0f);
}

TEST(DebugDrawerTest, RectanglesBoxesAndSpheresHaveTheirSegments) {
  Drawing drawing;
  DebugDrawer::DrawRectangleWireFrame({0, 0, 0}, {0, 0, 2}, 2.0f, 4.0f);
  const DebugMesh& rectangle = DebugDrawer::Meshes()[0];
  ASSERT_EQ(rectangle.Mesh.size(), 5u);
  const Vector3 corners[] = {{-1, 0, 2}, {1, 0, 2}, {1, 0, -2}, {-1, 0, -2}};
  for (int i = 0; i < 4; ++i) {
    ExpectNear(rectangle.Mesh[static_cast<std::size_t>(i)].Start, corners[i]);
    ExpectNear(rectangle.Mesh[static_cast<std::size_t>(i)].End, corners[(i + 1) % 4]);
  }
  ExpectNear(rectangle.Mesh[4].Start, {0, 0, 2});  // half the longer side along the orientation
  ExpectNear(rectangle.Mesh[4].End, {0, 0, 0});

  DebugDrawer::DrawCubeWireFrameOneFrame({10, 0, 0}, {2, 2, 2}, Platform::Host::Identity, Yellow);
  const DebugMesh& box = DebugDrawer::Meshes()[1];
  ASSERT_EQ(box.Mesh.size(), 12u);
  ExpectNear(box.Mesh[0].Start, {11, 1, -1});  // p1 to p2
  ExpectNear(box.Mesh[0].End, {9, 1, -1});
  ExpectNear(box.Mesh[4].End, {11, 1, 1});  // p1 to p5
  ExpectNear(box.Mesh[11].Start, {11, -1, 1});  // p8 to p5
  ExpectNear(box.Mesh[11].End, {11, 1, 1});

  Platform::Host::Camera camera;
  camera.Rotation = Platform::Host::Euler(30.0f, 40.0f, 0.0f);
  drawing.drawer->SetMainCamera(&camera);
  DebugDrawer::DrawSphereWireFrameOneFrame({1, 2, 3}, 2.0f, Red, 8);
  const DebugMesh& sphere = DebugDrawer::Meshes()[2];
  ASSERT_EQ(sphere.Mesh.size(), 3u * 9u - 1u);  // three circles of 9 points as one polyline
  for (std::size_t i = 18; i < sphere.Mesh.size(); ++i) {  // the third circle faces the camera
    EXPECT_NEAR(Dot(sphere.Mesh[i].End - Vector3{1, 2, 3}, camera.Forward()), 0.0f, 1e-4f);
    EXPECT_NEAR(Magnitude(sphere.Mesh[i].End - Vector3{1, 2, 3}), 2.0f, 1e-4f);
  }
  EXPECT_NEAR(sphere.Mesh[8].End.x, 1.0f, 1e-5f);  // the second circle lies in the plane x = 1
}

TEST(DebugDrawerTest, ShapesLiveForTheirDurationAndOneFrameShapesForOneDraw) {
  Drawing drawing;
  DebugDrawer::DrawCircleWireFrame({}, {0, 0, 1}, 1.0f, false, false, 8, 1.0f);
  DebugDrawer::DrawCircleWireFrame({}, {0, 0, 1}, 1.0f, false, false, 8, 0.0f);
  DebugDrawer::DrawCircleWireFrameOneFrame({}, {0, 0, 1}, 1.0f, Yellow, false, 8);
  // Frame 1: the zero-duration circle goes before any draw; the timed circle (9 segments) and
  // the one-frame circle (9 segments and its spin marker) are drawn.
  EXPECT_EQ(drawing.Frame(1.0f / 60.0f), 2u * (9u + 9u + 1u));
  int drawn = 1;
  while (drawing.Frame(1.0f / 60.0f) > 0) ++drawn;
  EXPECT_GE(drawn, 59);
  EXPECT_LE(drawn, 61);
  EXPECT_TRUE(DebugDrawer::Meshes().empty());
  // Storage comes back: the same shapes again need no new mesh.
  DebugDrawer::DrawCircleWireFrameOneFrame({}, {0, 0, 1}, 1.0f, Yellow, false, 8);
  EXPECT_EQ(drawing.Frame(0.0f), 2u * 10u);
  EXPECT_EQ(drawing.Frame(0.0f), 0u);
}

TEST(DebugDrawerTest, APolylineIsItsSegmentsClosedWhenAskedAndLastsOneDraw) {
  Drawing drawing;
  const std::vector<Vector3> points = {{0, 0, 0}, {2, 0, 0}, {2, 0, 3}};
  DebugDrawer::DrawPolylineOneFrame(points, false, Red);
  DebugDrawer::DrawPolylineOneFrame(points, true, Yellow);
  DebugDrawer::DrawPolylineOneFrame(std::vector<Vector3>{{1, 1, 1}}, true, Red);  // no segment: nothing
  ASSERT_EQ(DebugDrawer::Meshes().size(), 2u);
  const DebugMesh& open = DebugDrawer::Meshes()[0];
  ASSERT_EQ(open.Mesh.size(), 2u);
  ExpectNear(open.Mesh[1].Start, points[1]);
  ExpectNear(open.Mesh[1].End, points[2]);
  EXPECT_EQ(open.Mesh[0].Color, Red);
  const DebugMesh& closed = DebugDrawer::Meshes()[1];
  ASSERT_EQ(closed.Mesh.size(), 3u);
  ExpectNear(closed.Mesh[2].Start, points[2]);  // back to the first point
  ExpectNear(closed.Mesh[2].End, points[0]);
  EXPECT_EQ(closed.Mesh[2].Color, Yellow);
  EXPECT_EQ(drawing.Frame(0.0f), 2u * 5u);
  EXPECT_TRUE(DebugDrawer::Meshes().empty());
}

TEST(DebugDrawerTest, TheSpinMarkerSweepsOnlyWhileTheAreaSearchToggleIsOn) {
  Drawing drawing;
  DebugDrawer::DrawCircleWireFrame({1, 0, 1}, {0, 0, 1}, 2.0f, false, true, 8, 1.0f);
  DebugDrawer::DrawCircleWireFrame({0, 0, 0}, {0, 0, 1}, 2.0f, false, false, 8, 1.0f);
  EXPECT_EQ(drawing.Frame(0.5f), 2u * (9u + 1u) + 2u * 9u);  // the spinning one adds its marker
  ExpectNear(DebugDrawer::Meshes()[0].SpinPoint, {1, 0, 3});  // toggle off: along the orientation
  drawing.Frame(0.0f, true);
  // Half the life left: half a turn, x = centre - radius.
  ExpectNear(DebugDrawer::Meshes()[0].SpinPoint, {-1, 0, 1}, 1e-4f);
  const auto& drawn = drawing.lines.Vertices();
  EXPECT_EQ(drawn[18].Tint, Yellow);  // the marker drawn after the circle's segments
  ExpectNear(drawn[19].Position, {-1, 0, 1}, 1e-4f);
}

TEST(DebugDrawerTest, WithoutTheLineShaderNothingIsDrawnAndOneFrameShapesStillGo) {
  Drawing drawing;
  drawing.renderer.SetShaders({});
  DebugDrawer::DrawCircleWireFrameOneFrame({}, {0, 0, 1}, 1.0f, Yellow);
  DebugDrawer::DrawCircleWireFrame({}, {0, 0, 1}, 1.0f);
  EXPECT_EQ(drawing.Frame(0.0f), 0u);
  EXPECT_EQ(DebugDrawer::Meshes().size(), 1u);
  drawing.renderer.SetShaders({std::string(Platform::Host::CameraLineShader)});
  EXPECT_GT(drawing.Frame(0.0f), 0u);  // the material is made once the shader is there
}

}  // namespace
}  // namespace VORN::Engine::Presentation
