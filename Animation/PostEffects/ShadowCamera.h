#pragma once
// The static shadow map of the terrain and the props: an orthographic camera looking along the
// scene's first directional light draws the casters of the layers "terrain" and "props" once,
// with the depth shader, into an 8-bit target, which is then copied into the published map.
// The map and the matrices that take world positions into it are global shader values
// ("_ShadowMap", "_ShadowVMatrix", "_ShadowVPMatrix", "_OneOverFarPlane") for the terrain and
// prop shaders. Nothing is drawn per frame: only Refresh draws again (after loading, and after
// a prop layer changes).
//
// A refresh is a routine on the component's own runner, which the host pumps once per frame
// (Pump) before the scene renders; the camera draws in the host's render phase (Render) while
// it is enabled, that is for exactly one frame per refresh. A second Refresh before that frame
// replaces the first, so refreshes within one frame draw once.
//
// The map is drawn through the camera's own view-projection (texel row 0 at the bottom) and holds
// 1 - view depth x "_OneOverFarPlane" (0 where nothing casts). The published "_ShadowVPMatrix" has
// y negated, so a lookup of a world point w reads q = _ShadowVPMatrix x w at uv = (q.x, -q.y) x 0.5
// + 0.5 and compares with 1 - (_ShadowVMatrix x w).z x _OneOverFarPlane.
//
// A refresh without a directional light draws nothing and resets the published values.
//
// The renderer and the scene seam must outlive the component, which owns its targets and
// destroys them with itself, leaving "_ShadowMap" black. Main thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/host/Camera.h"
#include "platform/host/Renderer.h"
#include "platform/routines/Routine.h"

namespace VORN::ZQ_AnimationSystem {

namespace Host = Platform::Host;

// What the shadow camera needs of the scene.
struct ShadowScene {
  // The first directional light's Euler angles in degrees (pitch, yaw, roll); none without one.
  std::function<std::optional<Platform::Vector3>()> FirstDirectionalLight;
  // Appends the meshes of the layers "terrain" and "props" with their world matrices.
  std::function<void(std::vector<Host::DepthDraw>&)> CollectCasters;
};

// Where the camera stands for a map and a light, and the matrices it publishes.
struct ShadowCameraPlacement {
  Host::Camera Camera;
  Host::Matrix4 View;            // "_ShadowVMatrix"
  Host::Matrix4 ViewProjection;  // "_ShadowVPMatrix": depth remapped to 0..1, rows 1 and 2 negated
  Host::Matrix4 DrawViewProjection;  // the camera's own (OpenGL clip space): what the map is drawn with
  float OneOverFarPlane = 0.0f;  // "_OneOverFarPlane"
  Platform::Vector2 Center;          // the map's centre (x, z)
  float HalfDiagonal = 0.0f;     // b
};

class ShadowCamera {
 public:
  static constexpr int ShadowTextureSize = 1024;
  static constexpr int SmallShadowTextureLowResSize = 512;
  static constexpr float InitialOrthographicSize = 18.0f;
  static constexpr float InitialFarClipPlane = 40.0f;

  // The placement for a map of `mapSize` control points (width, height) lit at Euler angles
  // `lightEuler` (degrees).
  static ShadowCameraPlacement Place(Platform::Vector2 mapSize, Platform::Vector3 lightEuler);

  ShadowCamera(Host::Renderer& renderer, ShadowScene scene);
  ~ShadowCamera();
  ShadowCamera(const ShadowCamera&) = delete;
  ShadowCamera& operator=(const ShadowCamera&) = delete;

  // Sets the component up once; later calls do nothing.
  void Init();
  // Init, then restarts the render routine (stopping a running one).
  void Refresh();

  // ---- Host callbacks ----
  // The component's routines, once per frame before rendering.
  void Pump() { m_runner.Pump(); }
  // The render phase: draws the shadow map while the camera is enabled.
  void Render();
  // Disabling or destroying the component: the published map goes, "_ShadowMap" turns black.
  void OnDisable();
  void OnApplicationQuit();

  // ---- State ----
  Platform::Vector2 MapSize{32.0f, 32.0f};  // control points; set by the terrain loader before Refresh
  bool LowResLevel = false;             // a 512 x 512 published map; set before Init
  bool IsInit() const noexcept { return m_isInit; }
  bool IsCameraEnabled() const noexcept { return m_cameraEnabled; }
  bool IsRefreshing() const noexcept { return m_runner.RunningCount() != 0; }
  const Host::Camera& Camera() const noexcept { return m_camera; }
  Host::RenderTargetId ShadowTexture() const noexcept { return m_shadowTexture; }
  Host::RenderTargetId SmallShadowTexture() const noexcept { return m_smallShadowTexture; }
  int RenderCount() const noexcept { return m_renderCount; }

 private:
  Platform::Routine RenderRoutine();
  // A black map (no caster anywhere), identity matrices and 0 for the far plane.
  void ResetGlobals();
  void CreateShadowTexture();

  Host::Renderer& m_renderer;
  ShadowScene m_scene;
  Platform::RoutineRunner m_runner;
  Host::Camera m_camera;
  Host::RenderTargetId m_shadowTexture = 0;
  Host::RenderTargetId m_smallShadowTexture = 0;
  std::optional<ShadowCameraPlacement> m_placement;  // of the pending render
  std::vector<Host::DepthDraw> m_casters;
  bool m_cameraEnabled = false;
  bool m_isInit = false;
  int m_renderCount = 0;
};

}  // namespace VORN::ZQ_AnimationSystem
