// The static shadow camera: its fit to the map and the light, the matrices it publishes, and the
// rule that a refresh draws once in the frame after it, over the recording renderer.
#include "Animation/PostEffects/ShadowCamera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <variant>
#include <vector>

#include "Animation/PostEffects/StaticShadowRefresh.h"
#include "platform/host/recording/RecordingBackend.h"

namespace VORN::ZQ_AnimationSystem {
namespace {

using Platform::Vector3;

// The host's order within a frame: routines are pumped, then the scene renders.
void RunFrame(ShadowCamera& camera) {
  // Pump has to come first because it is what enables the camera; a Render that ran before it
  // would find the camera still disabled and the draw would slip to the next frame.
  camera.Pump();
  camera.Render();
}

// Gives null when the name was never published, and also when it holds a value of another type,
// because get_if yields null on a variant mismatch. A non-null result therefore proves both the
// name and the type.
template <class T>
const T* Global(const Host::Renderer& renderer, std::string_view name) {
  const Host::MaterialValue* value = renderer.GlobalValues().Find(name);
  return value ? std::get_if<T>(value) : nullptr;
}

// Recomputes the fit from the closed formulas instead of stored matrices. Cells are counted from
// 0, so a map of 33 by 17 has its centre at ((33 - 1) / 2, (17 - 1) / 2) = (16, 8), and b is the
// length of that vector: sqrt(256 + 64) = 17.8885.
TEST(ShadowCameraPlacement, CentresOnTheMapAndLooksAlongTheLight) {
  struct Case {
    Platform::Vector2 mapSize;
    Vector3 light;
    Platform::Vector2 centre;
    float b;
  };
  // A wide map, a square one with a negative yaw, and the smallest map under a light almost
  // straight down, where cos p is close to zero and the far plane becomes large.
  const Case cases[] = {
      {{33.0f, 17.0f}, {50.0f, 30.0f, 0.0f}, {16.0f, 8.0f}, 17.8885438f},
      {{32.0f, 32.0f}, {60.0f, -120.0f, 0.0f}, {15.5f, 15.5f}, 21.9203102f},
      {{2.0f, 2.0f}, {89.0f, 0.0f, 0.0f}, {0.5f, 0.5f}, 0.70710678f},
  };
  for (const Case& c : cases) {
    const ShadowCameraPlacement placement = ShadowCamera::Place(c.mapSize, c.light);
    EXPECT_FLOAT_EQ(placement.Center.x, c.centre.x);
    EXPECT_FLOAT_EQ(placement.Center.y, c.centre.y);
    EXPECT_NEAR(placement.HalfDiagonal, c.b, 1e-5f);
    const float p = c.light.x * Host::Deg2Rad;
    // With b = 17.8885 and a pitch of 50 degrees this is 19.8885 * 0.7660, about 15.24. The 2
    // widens the view beyond the half diagonal.
    EXPECT_NEAR(placement.Camera.OrthographicSize, (c.b + 2.0f) * std::sin(p), 1e-4f);
    // Equals b sin p + 10 / cos p. At 50 degrees that is 13.70 + 15.56, about 29.26; at 89 degrees
    // the second term alone is about 573, so a light pitch of exactly 90 would have no finite far
    // plane.
    EXPECT_NEAR(placement.Camera.FarClipPlane, (c.b * std::sin(p) * std::cos(p) + 10.0f) / std::cos(p), 1e-3f);
    EXPECT_FLOAT_EQ(placement.OneOverFarPlane, 1.0f / placement.Camera.FarClipPlane);
    EXPECT_TRUE(placement.Camera.Orthographic);

    // The camera stands on the line through the point 5 above the map centre along the light,
    // b cos p back from it: that point lands in the middle of the map, at that depth.
    const Vector3 above{c.centre.x, 5.0f, c.centre.y};
    const Vector3 clip = Host::MultiplyPoint(placement.DrawViewProjection, above);
    EXPECT_NEAR(clip.x, 0.0f, 1e-4f);
    EXPECT_NEAR(clip.y, 0.0f, 1e-4f);
    // View space grows along the looking direction here, so a point in front of the camera has a
    // positive z.
    const Vector3 view = Host::MultiplyPoint(placement.View, above);
    EXPECT_NEAR(view.z, c.b * std::cos(p), 1e-3f);
    // Only pitch and yaw of the light enter the expected direction; the roll is passed as 0.
    EXPECT_NEAR(Platform::Magnitude(placement.Camera.Forward() - Host::Euler(c.light.x, c.light.y, 0.0f) * Host::Forward),
                0.0f, 1e-6f);
  }
}

// Two matrices come out of one placement: the one used for drawing and the one published for
// lookups. This pins how they differ, so a change to either has to keep the relation.
TEST(ShadowCameraPlacement, PublishedMatrixFlipsYAndRemapsDepth) {
  const ShadowCameraPlacement placement = ShadowCamera::Place({33.0f, 17.0f}, {50.0f, 30.0f, 0.0f});
  const float n = placement.Camera.NearClipPlane;
  const float f = placement.Camera.FarClipPlane;
  // Points at several depths and offsets: x as drawn, y negated, depth d at (f + n - d) / (f - n).
  for (const Vector3 world : {Vector3{3.0f, 0.0f, 2.0f}, Vector3{16.0f, 1.0f, 8.0f}, Vector3{30.0f, 2.5f, 15.0f}}) {
    // The four-component product keeps w, which must stay 1: the projection is orthographic and a
    // reader of the matrix needs no perspective divide.
    const Platform::Vector4 published = Host::MultiplyPoint4(placement.ViewProjection, world);
    const Vector3 drawn = Host::MultiplyPoint(placement.DrawViewProjection, world);
    const float d = Host::MultiplyPoint(placement.View, world).z;
    EXPECT_FLOAT_EQ(published.w, 1.0f);
    EXPECT_NEAR(published.x, drawn.x, 1e-5f);
    EXPECT_NEAR(published.y, -drawn.y, 1e-5f);
    // The published depth runs against the distance: each unit further from the camera lowers it
    // by 1 / (f - n).
    EXPECT_NEAR(published.z, (f + n - d) / (f - n), 1e-5f);
  }
}

// Member order matters: the camera keeps a reference to the renderer and callbacks into this
// object, so it is declared last and destroyed first.
struct ShadowFixture {
  Host::RecordingRenderer renderer;
  std::optional<Vector3> light = Vector3{50.0f, 30.0f, 0.0f};
  std::vector<Host::DepthDraw> casters;
  // Both callbacks look at the fields when they are called, so a test can change the light or the
  // casters after construction and the next refresh sees it.
  ShadowCamera camera{renderer, {[this] { return light; },
                                 [this](std::vector<Host::DepthDraw>& out) {
                                   out.insert(out.end(), casters.begin(), casters.end());
                                 }}};

  ShadowFixture() {
    Host::MeshData quad;
    quad.Positions = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    quad.Indices = {0, 1, 2};
    casters.push_back({renderer.CreateMesh(quad), {}});
    casters.push_back({renderer.CreateMesh(quad), {}});
    casters.push_back({999, {}});  // a mesh gone meanwhile: skipped
  }
};

// Follows one refresh from the creation of both targets through the single draw and the copy to
// the published globals, then checks that a second refresh starts over.
TEST(ShadowCameraRefresh, RendersOnceInTheFrameAfterAndPublishesTheCopy) {
  ShadowFixture scene;
  scene.camera.MapSize = {33.0f, 17.0f};
  scene.camera.Refresh();
  scene.camera.Refresh();  // twice within one frame
  // Refresh creates both targets at once, before any frame has run, so their ids and descriptions
  // can be read here. The drawn target must be described now because it is released after the
  // copy.
  EXPECT_TRUE(scene.camera.IsInit());
  const Host::RenderTargetId shadow = scene.camera.ShadowTexture();
  const Host::RenderTargetId small = scene.camera.SmallShadowTexture();
  const auto shadowDesc = scene.renderer.RenderTargetDescription(shadow);
  const auto smallDesc = scene.renderer.RenderTargetDescription(small);
  ASSERT_TRUE(shadowDesc && smallDesc);
  EXPECT_EQ(*shadowDesc, (Host::RenderTargetDesc{1024, 1024, Host::RenderTargetFormat::R8, 16, Host::TextureFilter::Point}));
  EXPECT_EQ(*smallDesc, (Host::RenderTargetDesc{1024, 1024, Host::RenderTargetFormat::R8, 0, Host::TextureFilter::Bilinear}));

  // More frames than the refresh needs, so that a camera left enabled would show up as extra depth
  // passes.
  for (int frame = 0; frame < 4; ++frame) RunFrame(scene.camera);
  ASSERT_EQ(scene.renderer.DepthPasses().size(), 1u);
  EXPECT_EQ(scene.camera.RenderCount(), 1);
  const auto& pass = scene.renderer.DepthPasses()[0];
  EXPECT_EQ(pass.Target, shadow);
  // Three casters were offered; the one with the unknown mesh id does not count.
  EXPECT_EQ(pass.CasterCount, 2u);
  const ShadowCameraPlacement placement = ShadowCamera::Place({33.0f, 17.0f}, *scene.light);
  // Compared bit for bit: the pass must use the very matrix Place returns, and the drawing one,
  // not the flipped matrix that is published.
  EXPECT_EQ(std::memcmp(pass.ViewProjection.m, placement.DrawViewProjection.m, sizeof pass.ViewProjection.m), 0);

  // Then the render target is copied into the published map and released.
  ASSERT_EQ(scene.renderer.Blits().size(), 1u);
  EXPECT_EQ(scene.renderer.Blits()[0].Source, shadow);
  EXPECT_EQ(scene.renderer.Blits()[0].Destination, small);
  EXPECT_FALSE(scene.renderer.RenderTargetDescription(shadow));
  EXPECT_FALSE(scene.camera.IsCameraEnabled());
  EXPECT_FALSE(scene.camera.IsRefreshing());

  ASSERT_TRUE(Global<Host::TextureId>(scene.renderer, "_ShadowMap"));
  EXPECT_EQ(*Global<Host::TextureId>(scene.renderer, "_ShadowMap"), scene.renderer.RenderTargetTexture(small));
  ASSERT_TRUE(Global<Host::Matrix4>(scene.renderer, "_ShadowVPMatrix"));
  // 64 bytes are the 16 floats of the matrix.
  EXPECT_EQ(std::memcmp(Global<Host::Matrix4>(scene.renderer, "_ShadowVPMatrix")->m, placement.ViewProjection.m, 64), 0);
  EXPECT_EQ(std::memcmp(Global<Host::Matrix4>(scene.renderer, "_ShadowVMatrix")->m, placement.View.m, 64), 0);
  EXPECT_FLOAT_EQ(*Global<float>(scene.renderer, "_OneOverFarPlane"), placement.OneOverFarPlane);

  // A later refresh draws again, into a fresh render target.
  scene.camera.Refresh();
  for (int frame = 0; frame < 3; ++frame) RunFrame(scene.camera);
  EXPECT_EQ(scene.renderer.DepthPasses().size(), 2u);
  EXPECT_NE(scene.renderer.DepthPasses()[1].Target, shadow);
}

// A restart has to disable the camera as well as begin the wait again. If it only reset the wait,
// the Render below would draw at once and the later frames would add a second pass.
TEST(ShadowCameraRefresh, ARefreshBetweenTheFramesRestartsTheRoutine) {
  ShadowFixture scene;
  scene.camera.Refresh();
  scene.camera.Pump();  // placed and enabled: the camera would render this frame
  EXPECT_TRUE(scene.camera.IsCameraEnabled());
  scene.camera.Refresh();  // restarted before the render: disabled, one frame of waiting again
  scene.camera.Render();
  EXPECT_TRUE(scene.renderer.DepthPasses().empty());
  for (int frame = 0; frame < 3; ++frame) RunFrame(scene.camera);
  EXPECT_EQ(scene.renderer.DepthPasses().size(), 1u);
}

TEST(ShadowCameraRefresh, WithoutADirectionalLightThePublishedValuesAreReset) {
  ShadowFixture scene;
  scene.camera.Refresh();
  // Publishes a real map first; otherwise the black texture and default matrices checked below
  // could simply be values that had never been replaced.
  for (int frame = 0; frame < 3; ++frame) RunFrame(scene.camera);
  ASSERT_NE(*Global<Host::TextureId>(scene.renderer, "_ShadowMap"), scene.renderer.BlackTexture());

  scene.light.reset();  // the level's light went away
  scene.camera.MapSize = {64.0f, 64.0f};
  scene.camera.Refresh();
  for (int frame = 0; frame < 3; ++frame) RunFrame(scene.camera);
  // Both counts stay at the 1 left by the first refresh, so the one without a light neither draws
  // nor copies.
  EXPECT_EQ(scene.renderer.DepthPasses().size(), 1u) << "nothing drawn";
  EXPECT_EQ(scene.renderer.Blits().size(), 1u);
  EXPECT_EQ(*Global<Host::TextureId>(scene.renderer, "_ShadowMap"), scene.renderer.BlackTexture());
  EXPECT_EQ(std::memcmp(Global<Host::Matrix4>(scene.renderer, "_ShadowVPMatrix")->m, Host::Matrix4{}.m, 64), 0);
  EXPECT_EQ(std::memcmp(Global<Host::Matrix4>(scene.renderer, "_ShadowVMatrix")->m, Host::Matrix4{}.m, 64), 0);
  EXPECT_EQ(*Global<float>(scene.renderer, "_OneOverFarPlane"), 0.0f);
}

// The renderer lives outside the inner scope so that it outlasts the camera and can be examined
// after the destructor has run.
TEST(ShadowCameraLifetime, LowResolutionMapAndBlackAfterDestruction) {
  Host::RecordingRenderer renderer;
  {
    // There is no caster callback here: the pass is still made and copied, with a caster count of
    // 0.
    ShadowCamera camera(renderer, {[] { return std::optional<Vector3>(Vector3{45.0f, 0.0f, 0.0f}); }, nullptr});
    // Has to be set before Refresh, which creates the targets. Only the published copy shrinks to
    // 512; the drawn target stays at 1024.
    camera.LowResLevel = true;
    camera.Refresh();
    for (int frame = 0; frame < 3; ++frame) RunFrame(camera);
    ASSERT_EQ(renderer.Blits().size(), 1u);
    EXPECT_EQ(renderer.Blits()[0].SourceSize, (Host::ScreenSize{1024, 1024}));
    EXPECT_EQ(renderer.Blits()[0].DestinationSize, (Host::ScreenSize{512, 512}));
    EXPECT_EQ(renderer.DepthPasses()[0].CasterCount, 0u);
    camera.Refresh();  // destroyed while a refresh is pending
  }
  EXPECT_TRUE(renderer.RenderTargets().empty());
  const Host::TextureId black = renderer.BlackTexture();
  // Rules out an id of 0, so the comparison below cannot pass by matching two empty ids.
  ASSERT_NE(black, 0u);
  EXPECT_EQ(*Global<Host::TextureId>(renderer, "_ShadowMap"), black);
}

TEST(StaticShadowRefresh, VisibilityChangesInOneFrameRenderOnceInTheNext) {
  ShadowFixture scene;
  ShadowCamera* present = &scene.camera;
  bool staticShadows = true;
  // The lambdas capture by reference, so the same refresh object follows later changes to the
  // camera pointer and to the setting.
  const auto refresh = MakeStaticShadowRefresh([&] { return present; }, [&] { return staticShadows; });
  refresh();
  refresh();
  refresh();  // three layers toggled by one script call
  for (int frame = 0; frame < 3; ++frame) RunFrame(scene.camera);
  EXPECT_EQ(scene.renderer.DepthPasses().size(), 1u);

  // Each condition is tried alone: first the setting is off while the camera exists, then the
  // setting is on without a camera. Neither call may start a refresh, so the count below stays at
  // 1.
  staticShadows = false;
  refresh();
  present = nullptr;
  staticShadows = true;
  refresh();  // no camera in the scene
  for (int frame = 0; frame < 3; ++frame) RunFrame(scene.camera);
  EXPECT_EQ(scene.renderer.DepthPasses().size(), 1u);
}

}  // namespace
}  // namespace VORN::ZQ_AnimationSystem
