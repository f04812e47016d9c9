#pragma once
// CameraController: the level's game camera. A rig stands on a focal point of a horizontal
// focal plane with Euler angles (pitch, yaw, 0); the controlled camera is its child at local
// (0, 0, -Distance). The rig fits the view to the level's pan area ("visible area"), plays a
// short zoom-in once the level has loaded, turns the player's gestures into camera motion with
// a bounce at the zoom limits, keeps the view inside the pan area, and runs the timed moves,
// the shake and the tower-menu adjustment that scripts, the HUD and actors ask for.
//
// It is presentation only: it reads the frame clock, the presentation clock and the device's
// held keys and never touches simulation state. Everything runs on the main thread; Update()
// runs once per rendered frame and advances the timed moves after the rig's own update.
//
// Ground points (focal point, targets, velocities, the pan area's centre) hold world x in
// their first component and world z in their second. Screen points are pixels with the origin
// at the bottom-left corner.

#include <cstdint>
#include <functional>
#include <optional>
#include <random>

#include "Engine/Host/HostSeams.h"
#include "Engine/Presentation/Actors/ActorActionServices.h"
#include "platform/host/Camera.h"
#include "platform/host/FrameLoop.h"
#include "platform/host/Renderer.h"

namespace VORN::Engine::Presentation {
class InterpolationSystem;
}

namespace VORN::Engine::Host {

using Platform::Vector2;
using Platform::Vector3;

class CameraController final : public QVBridge::CameraRig, public Presentation::ICameraShake {
 public:
  using CameraSettings = vorn::engine::proto::CameraSettings;
  enum class ViewMode { Default = 0, OrthographicOnly = 1, PerspectiveOnly = 2 };

  // What the rig reads of the device: whether a touch is down or a key or mouse button is held
  // (the zoom bounce waits for its release), whether the device is a touch device, and whether
  // the program is a desktop player (only there does the rig draw its debug bounds).
  struct Device {
    std::function<bool()> InputHeld;
    bool TouchDevice = false;
    bool Desktop = false;
  };

  static constexpr float MIN_PITCH = 1.0f;
  static constexpr float MAX_PITCH = 90.0f;
  static constexpr float EPSILON = 0.001f;
  // The width of the view on the ground per unit of camera distance at the smallest distance.
  static constexpr float MinVisibleAreaWidthFactor = 0.77510625f;
  // Shake randomness in degrees (how far each shake direction may turn from the previous one).
  static constexpr float ShakeRandomness = 90.0f;
  // Pixel margins a tower's menu needs around the tower's screen point.
  static constexpr float TowerMenuSideMargin = 145.0f;
  static constexpr float TowerMenuTopMargin = 150.0f;
  static constexpr float TowerMenuBottomMargin = 160.0f;

  // `camera` is the controlled camera (null: the rig reports it and does nothing); `time` the
  // frame loop's time. Both must outlive the rig.
  CameraController(Platform::Host::Camera* camera, const Platform::Host::FrameTime* time, Device device);
  CameraController(Platform::Host::Camera* camera, const Platform::Host::FrameTime* time)
      : CameraController(camera, time, Device{}) {}

  // ---- Public fields (a scene's camera object may give them other values before start-up)
  bool DrawDebugLines = true;
  bool DisablePanClip = false;
  Vector2 FocalPoint{15.5f, 15.5f};
  float FocalPointHeight = 0.0f;
  float Pitch = 51.0f;
  float Yaw = 0.0f;
  bool AllowZoom = true;
  float MaxDistance = 45.0f;
  float Distance = 30.0f;
  float MinDistance = 16.0f;
  float MinZoomSize = 2.6f;
  float MaxZoomSize = 5.0f;
  float ZoomSpeed = 15.0f;
  float ZoomBounceDuration = 0.3f;
  float ZoomBounceLength = 2.5f;
  float ZoomInStartOffset = 6.0f;
  float ZoomInStartDuration = 4.0f;
  bool SkipIntroSequence = false;
  bool AllowPanX = true;
  bool AllowPanY = true;
  Vector2 VisibleAreaCenter{15.5f, 15.5f};
  float VisibleAreaWidth = 30.0f;
  float VisibleAreaHeight = 25.16133f;
  float PanDuration = 0.03f;
  float PanSlidingFraction = 0.95f;
  bool InputInProgress = false;  // written by the input controller every frame

  // ---- Level set-up (CameraRig)
  void LoadSettings(const CameraSettings* settings) override;
  void LoadFinished() override { SetLoadFinished(true); }
  void MergeFromProto(const CameraSettings& settings);
  void Initialize();
  bool GetLoadFinished() const noexcept { return m_loadFinished; }
  void SetLoadFinished(bool finished);
  void SetInputSystem(const Presentation::InterpolationSystem* system) noexcept { m_inputSystem = system; }
  bool HasGameClock() const noexcept { return m_inputSystem != nullptr; }
  bool BlockInputControl() const noexcept { return !m_loadFinished || m_zoomInStartInProgress || m_blockInput; }
  float MinVisibleAreaWidth() const noexcept { return MinDistance * MinVisibleAreaWidthFactor; }

  // One rendered frame: the shake, the intro or the per-frame update, then the timed moves.
  void Update();

  // Each time the scene is rendered, on a desktop player only: AdjustVisibleArea, then, while
  // DrawDebugLines is set and the renderer has the line shader "Unlit/CameraLine", four closed
  // loops at height 0: the view's footprint on the ground (yellow; none when a corner ray misses
  // it), the pan bounds (red), the trapezoid from the bounds' far edge to a near edge at their
  // near side as wide as the visible area times the footprint's bottom-to-top edge ratio
  // (green; drawn with the footprint), and the visible area scaled about its centre by
  // (MaxDistance + ZoomInStartOffset) / MaxDistance (red).
  void OnRenderObject(Platform::Host::ImmediateLines& lines);

  // ---- Clocks
  float GetDt(bool useGameTime);
  float GameDt();

  // ---- Gestures (ignored while input is blocked)
  void Zoom(Vector2 screenPoint, float t);
  void DirectZoom(float t);
  void StopZoom() noexcept { if (!BlockInputControl()) m_zoomStrength = 0.0f; }
  void Rotate(float pitch, float yaw);
  void AddPanMoveForce(Vector3 displacement);
  void StartPanSliding();

  // ---- Timed moves and scripted control
  void SetFocusSmooth(float x, float z, float duration, bool useGameTime);
  void SetCameraTarget(Vector2 point, float delay);
  void AdjustForTowerMenu(Vector3 worldPoint);
  void ZoomToSmooth(float distance, float duration, bool useGameTime);
  void SetOrthographicSizeSmooth(float size, float duration, bool useGameTime);
  void SetMaxOrthographicSize(float size);
  float GetOrthographicSize() const;
  void SetPitchToSmooth(float pitch, float duration, bool useGameTime);
  void SetYawToSmooth(float yaw, float duration, bool useGameTime);
  // Stops a running timed distance move and ends the timed focus move.
  void StopSmoothMoves();
  void SetBlockInput(bool set);
  void SetVisibleAreaCenter(float x, float z);
  void SetVisibleAreaWidth(float width, bool updateMaxDistance);
  void SetVisibleAreaLength(float length, bool updateMaxDistance);
  Vector3 GetCurrentFocalPoint() const noexcept { return {FocalPoint.x, FocalPoint.y, 0.0f}; }
  Vector3 GetVisibleAreaCenter() const noexcept { return {VisibleAreaCenter.x, VisibleAreaCenter.y, 0.0f}; }
  float GetVisibleAreaWidth() const noexcept { return VisibleAreaWidth; }
  float GetVisibleAreaHeight() const noexcept { return VisibleAreaHeight; }
  float GetMaxDistance() const noexcept { return MaxDistance; }
  float GetMinDistance() const noexcept { return MinDistance; }
  float GetTargetPointMaxDistance(Vector2 point);
  void SetOrthographic(bool orthographic);
  // The camera's culling mask (Platform::Host::Camera::CullingMask); nothing without a camera.
  void SetCullingMask(std::int32_t mask) noexcept {
    if (m_camera != nullptr) m_camera->CullingMask = mask;
  }
  void Shake(float duration, float strength, std::int32_t vibrato) override;
  void SetControllerPosition(float x, float z);
  void SetDrawCameraBounds(bool draw) noexcept { DrawDebugLines = draw; }

  // ---- The steps (public for the host's debug tools and tests)
  static float QuadraticInterpolate(float start, float end, float duration, float t);
  static Vector2 QuadraticInterpolate(Vector2 start, Vector2 end, float duration, float t);
  void AdjustVisibleArea();
  void SetToMaxZoomedOut();
  void ApplyCameraChanges();
  void ClampCamera();
  void CalculatePanAreaRatio();
  void OnPanAreaChanged();

  // ---- Read-only state
  float PanAreaRatio() const noexcept { return m_panAreaRatio; }
  bool IntroInProgress() const noexcept { return m_zoomInStartInProgress; }
  bool Shaking() const noexcept { return m_shaking; }
  bool FocusMoveRunning() const noexcept { return m_setFocusSmooth; }
  bool ClampingInForce() const noexcept;
  bool PanAllowedX() const noexcept { return m_allowPanX; }
  bool PanAllowedY() const noexcept { return m_allowPanY; }
  Vector2 TargetPosition() const noexcept { return m_targetPos; }
  Vector2 PanSlidingForce() const noexcept { return m_panSlidingForce; }
  float ZoomStrength() const noexcept { return m_zoomStrength; }
  ViewMode CameraViewMode() const noexcept { return m_cameraViewMode; }
  bool IndependentPanAreaHeight() const noexcept { return m_independentPanAreaHeight; }
  // The pan bounds: x min, x max, z min, z max.
  float PanXMin() const noexcept { return m_panXMin; }
  float PanXMax() const noexcept { return m_panXMax; }
  float PanZMin() const noexcept { return m_panZMin; }
  float PanZMax() const noexcept { return m_panZMax; }
  // The parameters of the latest shake.
  struct ShakeParameters {
    float Duration = 0.0f;
    float Strength = 0.0f;
    std::int32_t Vibrato = 0;
    float Randomness = 0.0f;
    bool FadeOut = false;
  };
  const ShakeParameters& LastShake() const noexcept { return m_shake; }
  // The camera's position relative to the rig (x and y move only while shaking).
  Vector3 CameraLocalPosition() const noexcept { return m_cameraLocal; }
  const Platform::Host::Camera* Camera() const noexcept { return m_camera; }

 private:
  // A timed move of one quantity; it runs its first step when it starts and one step each
  // rendered frame after the rig's update.
  struct TimedMove {
    bool Running = false;
    float Start = 0.0f;
    float Goal = 0.0f;
    float Clock = 0.0f;
    float Duration = 0.0f;
    bool UseGameTime = false;
  };
  enum class MoveKind { Distance, OrthographicSize, Pitch, Yaw };

  float FrameDt() const noexcept;
  void Start();
  void PlaceCamera();
  Platform::Host::Plane FocalPlane() const;
  // The corner rays bottom-left, top-left and top-right (and bottom-right) on a plane; false
  // when one misses.
  bool CornerHits(const Platform::Host::Plane& plane, Vector3& bl, Vector3& tl, Vector3& tr) const;
  bool ScreenHit(const Platform::Host::Plane& plane, Vector2 screen, Vector3& hit) const;
  void ZoomInStart();
  void StepZoom();
  void PanMove();
  void StepShake();
  void StartMove(MoveKind kind, float goal, float duration, bool useGameTime);
  void StepMove(MoveKind kind);
  void StepMoves();
  float& MoveValue(MoveKind kind);
  TimedMove& Move(MoveKind kind) { return m_moves[static_cast<int>(kind)]; }
  void StopDistanceMoveAndFocus();

  Platform::Host::Camera* m_camera;
  const Platform::Host::FrameTime* m_time;
  Device m_device;
  const Presentation::InterpolationSystem* m_inputSystem = nullptr;
  bool m_started = false;

  float m_zoomInStartTargetDistance = 30.0f;
  float m_startInTimer = 0.0f;
  float m_zoomInStartDelay = 1.0f;
  float m_visibleAreaWidthLast = 30.0f;
  float m_visibleAreaHeightLast = 25.16133f;
  float m_visibleAreaHalfWidth = 0.0f;
  float m_visibleAreaHalfHeight = 0.0f;
  float m_panXMin = 0.0f, m_panXMax = 0.0f, m_panZMin = 0.0f, m_panZMax = 0.0f;
  bool m_allowPanX = false;
  bool m_allowPanY = false;
  bool m_zoomInStartInProgress = false;
  Vector2 m_targetPos{0.0f, 0.0f};
  Vector2 m_zoomScreenPosition{0.0f, 0.0f};
  float m_zoomStrength = 0.0f;
  int m_zoomDirection = 0;
  Vector2 m_panSlidingForce{0.0f, 0.0f};
  Vector2 m_velocity{0.0f, 0.0f};
  bool m_setFocusSmooth = false;
  bool m_independentPanAreaHeight = false;
  bool m_blockInput = false;
  Vector3 m_zoomVec{0.0f, 0.0f, 0.0f};
  float m_panAreaRatio = 0.0f;
  bool m_shaking = false;
  bool m_loadFinished = false;
  ViewMode m_cameraViewMode = ViewMode::Default;

  // The timed focus move.
  Vector2 m_focusStart{0.0f, 0.0f};
  Vector2 m_focusEnd{0.0f, 0.0f};
  float m_focusClock = 0.0f;
  float m_focusDuration = 0.0f;
  bool m_focusUseGameTime = false;

  TimedMove m_moves[4];

  // The rig's placement and the camera's local position under it.
  Vector3 m_cameraLocal{0.0f, 0.0f, -30.0f};

  // The running shake.
  ShakeParameters m_shake;
  float m_shakeClock = 0.0f;
  float m_shakeSegmentClock = 0.0f;
  float m_shakeAngle = 0.0f;
  std::minstd_rand m_shakeRandom{20240229u};

  // The material of the debug lines, made for the renderer that draws them.
  std::optional<Platform::Host::LineMaterial> m_lineMaterial;

  // Errors said once until the condition clears.
  bool m_gameDtErrorLogged = false;
  bool m_cannotFitLogged = false;
};

}  // namespace VORN::Engine::Host
