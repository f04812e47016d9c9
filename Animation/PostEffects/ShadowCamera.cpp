/*
 * Computes where an orthographic camera must stand to see the whole map along the light, draws the
 * casters' depth once per refresh, and publishes the map and its matrices as global shader values.
 * Refresh starts a routine that spans frames: one step places and enables the camera, Render then
 * draws in that frame, and the next step copies the result into the published map and frees the
 * large target. The enabled flag and the stored placement are what the routine and Render share,
 * so code that stops the routine clears both.
 */
#include "Animation/PostEffects/ShadowCamera.h"

#include "Animation/PostEffects/StaticShadowRefresh.h"

#include <cmath>

namespace VORN::ZQ_AnimationSystem {

// The half diagonal b bounds the ground around the map centre whatever the yaw. A 32 x 32 map
// gives a centre of (15.5, 15.5) and b = 21.92; at a pitch of 45 degrees the orthographic size is
// 23.92 x 0.707 = 16.9 and the far plane (10.96 + 10) / 0.707 = 29.6.
ShadowCameraPlacement ShadowCamera::Place(Platform::Vector2 mapSize, Platform::Vector3 lightEuler) {
  ShadowCameraPlacement placement;
  const float cx = (mapSize.x - 1.0f) / 2.0f;
  const float cz = (mapSize.y - 1.0f) / 2.0f;
  const float b = std::sqrt(cx * cx + cz * cz);
  const float p = lightEuler.x * Host::Deg2Rad;
  const float y = lightEuler.y * Host::Deg2Rad;
  const float cosP = std::cos(p);
  const float sinP = std::sin(p);
  placement.Center = {cx, cz};
  placement.HalfDiagonal = b;

  // The map centre moved back along the light by b cos p and raised by 5 units.
  Host::Camera& camera = placement.Camera;
  camera.Orthographic = true;
  camera.PixelWidth = ShadowTextureSize;
  camera.PixelHeight = ShadowTextureSize;
  camera.Position = {cx - b * cosP * cosP * std::sin(y), b * sinP * cosP + 5.0f, cz - b * cosP * cosP * std::cos(y)};
  camera.Rotation = Host::Euler(lightEuler.x, lightEuler.y, lightEuler.z);
  camera.OrthographicSize = (b + 2.0f) * sinP;
  camera.FarClipPlane = (b * sinP * cosP + 10.0f) / cosP;

  placement.View = camera.WorldToCameraMatrix();
  Host::Matrix4 projection = camera.ProjectionMatrix();
  // Taken before the projection is edited below, so the map is drawn with the camera's plain
  // matrix while the published one carries the lookup form.
  placement.DrawViewProjection = projection * placement.View;
  // Depth from -1..1 to 0..1 in columns 0 to 2 (column 3 stays), then rows 1 and 2 negated: the
  // form the shadow lookup of the terrain and prop shaders reads.
  for (int c = 0; c < 3; ++c) projection.At(2, c) = 0.5f * projection.At(2, c) + 0.5f * projection.At(3, c);
  for (int row = 1; row <= 2; ++row) {
    for (int c = 0; c < 4; ++c) projection.At(row, c) = -projection.At(row, c);
  }
  placement.ViewProjection = projection * placement.View;
  placement.OneOverFarPlane = 1.0f / camera.FarClipPlane;
  return placement;
}

ShadowCamera::ShadowCamera(Host::Renderer& renderer, ShadowScene scene) : m_renderer(renderer), m_scene(std::move(scene)) {}

// OnDisable frees only the published map. The large target is still alive when a refresh was cut
// short, so it is destroyed here.
ShadowCamera::~ShadowCamera() {
  m_runner.StopAll();
  OnDisable();
  m_renderer.DestroyRenderTarget(m_shadowTexture);
}

void ShadowCamera::Init() {
  if (m_isInit) return;
  m_isInit = true;
  CreateShadowTexture();
  // LowResLevel is read only here, so a later change takes effect after OnDisable and the next
  // Init.
  const int small = LowResLevel ? SmallShadowTextureLowResSize : ShadowTextureSize;
  m_smallShadowTexture = m_renderer.CreateRenderTarget(
      {small, small, Host::RenderTargetFormat::R8, 0, Host::TextureFilter::Bilinear});
  m_camera.Orthographic = true;
  m_camera.OrthographicSize = InitialOrthographicSize;
  m_camera.FarClipPlane = InitialFarClipPlane;
  m_camera.PixelWidth = ShadowTextureSize;
  m_camera.PixelHeight = ShadowTextureSize;
  m_cameraEnabled = false;
}

void ShadowCamera::CreateShadowTexture() {
  if (m_shadowTexture != 0) return;
  m_shadowTexture = m_renderer.CreateRenderTarget(
      {ShadowTextureSize, ShadowTextureSize, Host::RenderTargetFormat::R8, 16, Host::TextureFilter::Point});
}

// A stopped routine never reaches its own clean-up, so the flag and the placement are cleared
// here; otherwise Render could still draw with the old placement.
void ShadowCamera::Refresh() {
  Init();
  m_runner.StopAll();
  m_cameraEnabled = false;
  m_placement.reset();
  m_runner.Start(RenderRoutine());
}

Platform::Routine ShadowCamera::RenderRoutine() {
  co_await Platform::NextFrame{};
  // Without a directional light nothing is placed or drawn, and the published values are reset:
  // a map and matrices kept from an earlier light would shadow the scene from a light it no
  // longer has.
  const auto light = m_scene.FirstDirectionalLight ? m_scene.FirstDirectionalLight() : std::nullopt;
  if (!light) {
    ResetGlobals();
    co_return;
  }
  CreateShadowTexture();  // released after the last render
  // If either target could not be made, the routine ends with the camera still disabled.
  if (m_shadowTexture == 0 || m_smallShadowTexture == 0) co_return;
  m_placement = Place(MapSize, *light);
  m_camera = m_placement->Camera;
  m_renderer.SetGlobalMatrix("_ShadowVMatrix", m_placement->View);
  m_renderer.SetGlobalMatrix("_ShadowVPMatrix", m_placement->ViewProjection);
  m_renderer.SetGlobalFloat("_OneOverFarPlane", m_placement->OneOverFarPlane);
  m_renderer.SetGlobalTexture("_ShadowMap", m_renderer.RenderTargetTexture(m_smallShadowTexture));
  m_cameraEnabled = true;
  co_await Platform::NextFrame{};  // the frame renders the camera once
  m_cameraEnabled = false;
  // The copy has to come before the large target is destroyed, since the published map is filled
  // from it. Setting the id to 0 makes CreateShadowTexture build a new target for the next
  // refresh.
  m_renderer.Blit(m_shadowTexture, m_smallShadowTexture, nullptr, 0);
  m_renderer.DestroyRenderTarget(m_shadowTexture);
  m_shadowTexture = 0;
  m_placement.reset();
}

// The caster list is a member so that its storage is reused between refreshes. The count rises
// only when the renderer reports a completed draw.
void ShadowCamera::Render() {
  if (!m_cameraEnabled || !m_placement) return;
  m_casters.clear();
  if (m_scene.CollectCasters) m_scene.CollectCasters(m_casters);
  if (m_renderer.RenderDepth(m_shadowTexture, m_placement->View, m_placement->DrawViewProjection, m_placement->OneOverFarPlane, m_casters)) {
    ++m_renderCount;
  }
}

void ShadowCamera::OnDisable() {
  m_runner.StopAll();
  m_cameraEnabled = false;
  m_placement.reset();
  m_renderer.DestroyRenderTarget(m_smallShadowTexture);
  m_smallShadowTexture = 0;
  m_renderer.SetGlobalTexture("_ShadowMap", m_renderer.BlackTexture());
  // Made again by the next Refresh.
  m_isInit = false;
}

void ShadowCamera::ResetGlobals() {
  m_renderer.SetGlobalTexture("_ShadowMap", m_renderer.BlackTexture());
  m_renderer.SetGlobalMatrix("_ShadowVMatrix", Host::Matrix4{});
  m_renderer.SetGlobalMatrix("_ShadowVPMatrix", Host::Matrix4{});
  m_renderer.SetGlobalFloat("_OneOverFarPlane", 0.0f);
}

void ShadowCamera::OnApplicationQuit() { m_renderer.SetGlobalTexture("_ShadowMap", m_renderer.BlackTexture()); }

// The setting is asked first, so no camera is looked up while static shadows are off. An empty
// settings function counts as off, and an empty finder as no camera.
std::function<void()> MakeStaticShadowRefresh(std::function<ShadowCamera*()> findCamera,
                                              std::function<bool()> staticShadowsEnabled) {
  return [findCamera = std::move(findCamera), staticShadowsEnabled = std::move(staticShadowsEnabled)] {
    if (!staticShadowsEnabled || !staticShadowsEnabled()) return;
    ShadowCamera* camera = findCamera ? findCamera() : nullptr;
    if (camera) camera->Refresh();
  };
}

}  // namespace VORN::ZQ_AnimationSystem
