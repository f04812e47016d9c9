/*
 * Drives a camera that looks at a focal point on a horizontal plane from a given distance, pitch
 * and yaw. LoadSettings prepares this state and the pan area, and SetLoadFinished releases the
 * per-frame work, optionally through an intro zoom. Gestures mostly record targets and strengths,
 * which Update turns into motion: shake, focus glide, distance bounce, zoom, pan, placement,
 * clamping and finally the timed moves. ApplyCameraChanges and PlaceCamera carry the state to the
 * camera, and ClampCamera then measures the placed view and pushes it back inside the pan area.
 * Vector2 values on the ground hold world x in x and world z in y.
 */
#include "Engine/Host/Camera/CameraController.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Engine/Presentation/Interpolation/InterpolationSystem.h"
#include "platform/log/Log.h"
#include "vorn/engine/spawn_wave.pb.h"

namespace VORN::Engine::Host {

namespace {

using Platform::Host::Plane;
using Platform::Host::Ray;

constexpr float DegToRad = 0.017453292f;

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
// The factor is clamped, so a long frame with a factor above 1 lands on b instead of passing it.
float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
float SqrMagnitude(Vector2 v) { return v.x * v.x + v.y * v.y; }
float Length(Vector2 v) { return std::sqrt(SqrMagnitude(v)); }

// One step of critically damped smoothing of `current` towards `target` with smoothing time
// `smoothTime`, carrying `velocity` between steps; it never overshoots the target.
Vector2 SmoothDamp(Vector2 current, Vector2 target, Vector2& velocity, float smoothTime, float dt) {
  // The floor keeps omega finite when the smoothing time is zero or negative.
  smoothTime = std::max(0.0001f, smoothTime);
  const float omega = 2.0f / smoothTime;
  const float x = omega * dt;
  // The polynomial approximates e^x, so decay is close to e^-x: x = 1 gives 1 / 2.715 = 0.3683
  // against 0.3679.
  const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  const Vector2 change = current - target;
  const Vector2 temp = (velocity + change * omega) * dt;
  velocity = (velocity - temp * omega) * decay;
  Vector2 result = target + (change + temp) * decay;
  // Past the target: stop on it.
  const Vector2 toTarget = target - current;
  const Vector2 past = result - target;
  // A positive dot product means the result lies beyond the target as seen from the start. From 0
  // towards 10, a result of 11 gives 10 * 1 > 0 and is pulled back to 10, while 9 gives a negative
  // product and stays.
  if (toTarget.x * past.x + toTarget.y * past.y > 0.0f) {
    result = target;
    velocity = {0.0f, 0.0f};
  }
  return result;
}

}  // namespace

CameraController::CameraController(Platform::Host::Camera* camera, const Platform::Host::FrameTime* time, Device device)
    : m_camera(camera), m_time(time), m_device(std::move(device)) {}

// Without a time source the step is 0, so motion timed by frames stands still.
float CameraController::FrameDt() const noexcept { return m_time != nullptr ? m_time->DeltaTime : 0.0f; }

// The rig's first frame: the pan-area ratio and the view mode.
void CameraController::Start() {
  if (m_started) return;
  // Set before the camera check, so a missing camera is reported once. The flag also keeps a later
  // Update from resetting the view mode that the settings chose.
  m_started = true;
  if (m_camera == nullptr) {
    Platform::Log::Error("CameraController doesn't have a valid camera");
    return;
  }
  CalculatePanAreaRatio();
  m_cameraViewMode = ViewMode::Default;
}

// Eases out: fast at the start, with the speed falling to zero at t = duration. From 0 to 10 over
// 2 seconds, t = 1 gives -2.5 + 10 = 7.5 and t = 2 gives 10. Beyond the duration the curve turns
// back (t = 3 gives 7.5 again), so callers stop or cap t there, and the duration must not be zero.
float CameraController::QuadraticInterpolate(float start, float end, float duration, float t) {
  const float d = start - end;
  return start + d / (duration * duration) * t * t - 2.0f * d / duration * t;
}

Vector2 CameraController::QuadraticInterpolate(Vector2 start, Vector2 end, float duration, float t) {
  return {QuadraticInterpolate(start.x, end.x, duration, t), QuadraticInterpolate(start.y, end.y, duration, t)};
}

void CameraController::CalculatePanAreaRatio() {
  if (m_camera == nullptr) return;
  const float fov = m_camera->FieldOfView;
  // The ratio is the pan area's depth over its width. With a field of view of 60 and a pitch of 60
  // it is 0.75 * sin 60 / sin 90, about 0.65. It depends on both angles, so MergeFromProto
  // computes it again after changing the pitch.
  m_panAreaRatio = 0.75f * std::sin((180.0f - fov) * 0.5f * DegToRad) / std::sin((fov * 0.5f + Pitch) * DegToRad);
}

// Caches the edges that ClampCamera and the debug lines read, so a change to the visible area
// counts only after this has run. A centre x of 5 with a width of 20 gives edges at -5 and 15.
void CameraController::OnPanAreaChanged() {
  m_visibleAreaHalfWidth = VisibleAreaWidth * 0.5f;
  m_visibleAreaHalfHeight = VisibleAreaHeight * 0.5f;
  m_panXMin = VisibleAreaCenter.x - m_visibleAreaHalfWidth;
  m_panXMax = VisibleAreaCenter.x + m_visibleAreaHalfWidth;
  m_panZMin = VisibleAreaCenter.y - m_visibleAreaHalfHeight;
  m_panZMax = VisibleAreaCenter.y + m_visibleAreaHalfHeight;
}

void CameraController::AdjustVisibleArea() {
  // With an independent height the two sizes aren't tied together. The edges aren't refreshed on
  // this path either, which is why the setters call OnPanAreaChanged themselves.
  if (m_independentPanAreaHeight) return;
  VisibleAreaWidth = std::max(MinVisibleAreaWidth(), VisibleAreaWidth);
  VisibleAreaHeight = std::max(MinVisibleAreaWidth() * m_panAreaRatio, VisibleAreaHeight);
  // Whichever size changed since the last call determines the other, and the width wins if both
  // did. At a ratio of 0.65, widening from 20 to 30 sets the height to 19.5.
  if (std::fabs(VisibleAreaWidth - m_visibleAreaWidthLast) > EPSILON)
    VisibleAreaHeight = VisibleAreaWidth * m_panAreaRatio;
  else if (std::fabs(VisibleAreaHeight - m_visibleAreaHeightLast) > EPSILON && m_panAreaRatio != 0.0f)
    VisibleAreaWidth = VisibleAreaHeight / m_panAreaRatio;
  // Remembering the derived size as well keeps the next call from taking it for a new edit.
  m_visibleAreaWidthLast = VisibleAreaWidth;
  m_visibleAreaHeightLast = VisibleAreaHeight;
  OnPanAreaChanged();
}

// ---- Geometry

Plane CameraController::FocalPlane() const { return Plane::FromNormalAndPoint(Platform::Host::Up, {0.0f, FocalPointHeight, 0.0f}); }

void CameraController::PlaceCamera() {
  if (m_camera == nullptr) return;
  const Platform::Quaternion rotation = Platform::Host::Euler(Pitch, Yaw, 0.0f);
  const Vector3 rig{FocalPoint.x, FocalPointHeight, FocalPoint.y};
  m_camera->Rotation = rotation;
  // The local offset is turned with the camera, so its negative z puts the camera behind the focal
  // point along the view direction, and x and y shift it sideways for the shake. Changes to the
  // focal point, angles or offset stay invisible until this runs.
  m_camera->Position = rig + rotation * m_cameraLocal;
}

// Needs a camera: callers check for null first. When the ray misses the plane, `hit` keeps its old
// value.
bool CameraController::ScreenHit(const Plane& plane, Vector2 screen, Vector3& hit) const {
  const Ray ray = m_camera->ScreenPointToRay(screen);
  float enter = 0.0f;
  if (!plane.Raycast(ray, enter)) return false;
  hit = ray.GetPoint(enter);
  return true;
}

// Screen y grows upwards, so (0, 0) is the bottom left corner. Callers take the view's width from
// the top edge and its depth from the left edge. On failure some of the outputs may not have been
// written.
bool CameraController::CornerHits(const Plane& plane, Vector3& bl, Vector3& tl, Vector3& tr) const {
  if (m_camera == nullptr) return false;
  const float w = static_cast<float>(m_camera->PixelWidth);
  const float h = static_cast<float>(m_camera->PixelHeight);
  return ScreenHit(plane, {0.0f, 0.0f}, bl) && ScreenHit(plane, {0.0f, h}, tl) && ScreenHit(plane, {w, h}, tr);
}

// The clamp compares the view's corners with edges parallel to the x and z axes, which only works
// for an unturned view. The tolerance is the smallest positive float, so practically any yaw other
// than 0 switches clamping off.
bool CameraController::ClampingInForce() const noexcept {
  return !DisablePanClip && std::fabs(Yaw) <= std::numeric_limits<float>::denorm_min();
}

// ---- Set-up

void CameraController::LoadSettings(const CameraSettings* settings) {
  // Start must come before the merge, which uses the pan-area ratio and may replace the view mode
  // that Start sets. Null settings keep the current values but still go through Initialize.
  Start();
  if (settings != nullptr) MergeFromProto(*settings);
  Initialize();
}

void CameraController::MergeFromProto(const CameraSettings& settings) {
  // Zero counts as not set and keeps the current pitch. The ratio is renewed here because the
  // derived height further down uses it.
  if (settings.pitch_angle_degree() != 0.0) {
    Pitch = std::clamp(static_cast<float>(settings.pitch_angle_degree()), MIN_PITCH, MAX_PITCH);
    PlaceCamera();
    CalculatePanAreaRatio();
  }
  FocalPoint = {static_cast<float>(settings.focal_point_x()), static_cast<float>(settings.focal_point_y())};
  // The target moves with the focal point; otherwise panning would glide back to the old place.
  m_targetPos = FocalPoint;
  AllowZoom = settings.allow_zoom();
  AllowPanX = settings.allow_pan_x();
  AllowPanY = settings.allow_pan_y();
  VisibleAreaCenter = {static_cast<float>(settings.pan_area_center_x()), static_cast<float>(settings.pan_area_center_y())};
  VisibleAreaWidth = static_cast<float>(settings.pan_area_length_x());
  // A height of zero means it follows from the width: 20 wide at a ratio of 0.65 gives 13.
  if (settings.pan_area_height_y() != 0.0) {
    VisibleAreaHeight = static_cast<float>(settings.pan_area_height_y());
    m_independentPanAreaHeight = true;
  } else {
    VisibleAreaHeight = m_panAreaRatio * VisibleAreaWidth;
    m_independentPanAreaHeight = false;
  }
  SkipIntroSequence = settings.skip_intro_sequence();
  m_cameraViewMode = static_cast<ViewMode>(settings.view_mode());
  if (m_camera != nullptr) {
    // Default mode leaves the projection as it is and is the only one in which SetOrthographic may
    // change it later.
    if (m_cameraViewMode == ViewMode::OrthographicOnly) m_camera->Orthographic = true;
    else if (m_cameraViewMode == ViewMode::PerspectiveOnly) m_camera->Orthographic = false;
  }
  OnPanAreaChanged();
}

void CameraController::Initialize() {
  DisablePanClip = false;
  // The sizes have to be settled first, because the zoom-out below divides by them.
  AdjustVisibleArea();
  SetToMaxZoomedOut();
  // Parks the camera where the intro zoom will begin without changing Distance. With a distance of
  // 20 and an offset of 5 the camera waits at -25.
  m_cameraLocal.z = -(Distance + ZoomInStartOffset);
  m_allowPanX = AllowPanX;
  m_allowPanY = AllowPanY;
  if (!m_independentPanAreaHeight) VisibleAreaHeight = VisibleAreaWidth * m_panAreaRatio;
  m_visibleAreaWidthLast = VisibleAreaWidth;
  m_visibleAreaHeightLast = VisibleAreaHeight;
  // An invalid pitch is only reported, and set-up goes on with it.
  if (Pitch < MIN_PITCH || Pitch > MAX_PITCH)
    Platform::Log::Error("Camera pitch angle must be set between 1 to 90 degrees");
  PlaceCamera();
  OnPanAreaChanged();
  // Zooming out and clamping may have moved the focal point, so the target is brought back onto
  // it.
  m_targetPos = FocalPoint;
}

// Finds the largest distance at which the view still fits the pan area and goes there.
// Orthographic cameras are skipped, since their view size doesn't depend on distance.
void CameraController::SetToMaxZoomedOut() {
  if (m_camera == nullptr || m_camera->Orthographic) return;
  // The corner rays below are cast from the camera itself, so it has to stand at the current state
  // first.
  PlaceCamera();
  float d = Distance;
  if (m_independentPanAreaHeight) {
    d = GetTargetPointMaxDistance(FocalPoint);
  } else {
    Vector3 bl, tl, tr, unused;
    const Plane focal = FocalPlane();
    const Plane terrain = Plane::FromNormalAndPoint(Platform::Host::Up, {0.0f, 0.0f, 0.0f});
    if (!CornerHits(focal, unused, tl, tr) || !ScreenHit(terrain, {0.0f, 0.0f}, bl)) return;
    const float width = tr.x - tl.x;
    const float depth = tl.z - bl.z;
    float f = 0.0f;
    // The view's size grows in proportion to the distance, so dividing by the overshoot f makes
    // the tighter side fit exactly. A view 40 wide and 20 deep has a ratio of 0.5; against 0.65
    // the width is the limit. With an area 30 wide, f = 1.33 and a distance of 20 becomes 15. On
    // that side only the area's centre still fits, so the focal point moves there.
    if (depth / width <= m_panAreaRatio + EPSILON) {
      f = width / VisibleAreaWidth;
      FocalPoint.x = VisibleAreaCenter.x;
    } else {
      f = depth / VisibleAreaHeight;
      FocalPoint.y = VisibleAreaCenter.y;
    }
    // Written as a negation so that NaN is rejected along with zero and negative values.
    if (!(f > 0.0f) || !std::isfinite(f)) return;
    d = std::max(Distance / f, MinDistance);
  }
  MaxDistance = d + EPSILON;
  Distance = d;
  ApplyCameraChanges();
  if (ClampingInForce()) ClampCamera();
}

float CameraController::GetTargetPointMaxDistance(Vector2 point) {
  Vector3 bl, tl, tr;
  // Without usable corners there is nothing to scale, so the current distance is returned.
  if (!CornerHits(FocalPlane(), bl, tl, tr)) return Distance;
  const float width = tr.x - tl.x;
  const float depth = tl.z - bl.z;
  const float neededWidth = 2.0f * std::fabs(point.x - (VisibleAreaCenter.x - m_visibleAreaHalfWidth));
  const float neededDepth = 2.0f * std::fabs(point.y - (VisibleAreaCenter.y - m_visibleAreaHalfHeight));
  // Scales the current distance by needed size over seen size: at distance 20, seeing 40 where 30
  // is needed gives 15. The smaller result of the two directions wins, so that both are respected.
  const float dx = std::max(Distance / (width / neededWidth), MinDistance);
  const float dz = std::max(Distance / (depth / neededDepth), MinDistance);
  return std::min(dx, dz);
}

// Each call with true takes the present Distance as the intro's goal, so it belongs after
// Initialize. A distance of 20 with an offset of 5 starts the intro at 25 and ends it at 20.
void CameraController::SetLoadFinished(bool finished) {
  m_loadFinished = finished;
  if (!finished || SkipIntroSequence) return;
  m_zoomInStartInProgress = true;
  m_zoomInStartTargetDistance = Distance;
  Distance += ZoomInStartOffset;
}

// ---- Applying and clamping

void CameraController::ApplyCameraChanges() {
  // The distance may overshoot both limits by the bounce length, and Update eases it back. Limits
  // of 10 and 30 with a bounce of 2 allow 8 to 32.
  Distance = std::clamp(Distance, MinDistance - ZoomBounceLength, MaxDistance + ZoomBounceLength);
  m_cameraLocal.z = -Distance;
  // During a shake the sideways offset belongs to StepShake, and resetting it here would cancel
  // the shake in the same frame.
  if (!m_shaking) {
    m_cameraLocal.x = 0.0f;
    m_cameraLocal.y = 0.0f;
  }
  PlaceCamera();
}

// Measures the view as the camera stands now, so the camera must be placed beforehand.
void CameraController::ClampCamera() {
  Vector3 bl, tl, tr;
  if (!CornerHits(FocalPlane(), bl, tl, tr)) {
    Platform::Log::Error("Camera clamp failed. Camera cannot be parallel to terrain plane.");
    return;
  }
  const bool fits = std::fabs(tr.x - tl.x) - (m_panXMax - m_panXMin) <= EPSILON &&
                    std::fabs(tl.z - bl.z) - (m_panZMax - m_panZMin) <= EPSILON;
  if (!fits) {
    // Panning is locked while the view is larger than the area, since no shift could bring both
    // edges inside.
    m_allowPanX = false;
    m_allowPanY = false;
    if (m_loadFinished && !m_zoomInStartInProgress && !m_blockInput && AllowZoom) {
      // The camera creeps in until the view fits, but never below the smallest distance: a pan
      // area too small for it would otherwise make the creep and the bounce fight every frame.
      if (Distance > MinDistance) {
        // Creeps in by one unit of distance per second. The change reaches the camera with the
        // next ApplyCameraChanges.
        Distance = std::max(MinDistance, Distance - FrameDt());
      } else if (!m_cannotFitLogged) {
        m_cannotFitLogged = true;
        Platform::Log::Warning("Camera view cannot fit the pan area even at the smallest camera distance.");
      }
    }
    return;
  }
  // Once the view fits again, a later misfit may be logged anew.
  m_cannotFitLogged = false;
  m_allowPanX = AllowPanX;
  m_allowPanY = AllowPanY;
  float shiftX = 0.0f;
  // An edge at -12 with the limit at -10 gives a shift of 2. Both x edges come from the top of the
  // screen.
  if (tl.x < m_panXMin) shiftX = m_panXMin - tl.x;
  else if (tr.x > m_panXMax) shiftX = m_panXMax - tr.x;
  if (shiftX != 0.0f) {
    FocalPoint.x += shiftX;
    // Without moving the target too, the pan smoothing would pull the view back outside.
    m_targetPos.x = FocalPoint.x;
  }
  float shiftZ = 0.0f;
  if (bl.z < m_panZMin) shiftZ = m_panZMin - bl.z;
  else if (tl.z > m_panZMax) shiftZ = m_panZMax - tl.z;
  if (shiftZ != 0.0f) {
    FocalPoint.y += shiftZ;
    m_targetPos.y = FocalPoint.y;
  }
  if (shiftX != 0.0f || shiftZ != 0.0f) PlaceCamera();
}

// ---- Clocks

float CameraController::GameDt() {
  // Until an input system is set, game time falls back to frame time, and the error is logged a
  // single time rather than every frame.
  if (m_inputSystem == nullptr) {
    if (!m_gameDtErrorLogged) {
      m_gameDtErrorLogged = true;
      Platform::Log::Error("Camera controller get game delta time failed: InputSystem has not been set.");
    }
    return FrameDt();
  }
  return m_inputSystem->ScaledDeltaTime();
}

float CameraController::GetDt(bool useGameTime) { return useGameTime ? GameDt() : FrameDt(); }

// ---- The debug bounds

void CameraController::OnRenderObject(Platform::Host::ImmediateLines& lines) {
  if (!m_device.Desktop) return;
  // Runs even when the lines are switched off, so on desktop a direct edit of the visible area's
  // size takes effect.
  AdjustVisibleArea();
  if (!DrawDebugLines || m_camera == nullptr) return;
  // A material that this line renderer doesn't accept is replaced by a new one.
  if (!m_lineMaterial || !lines.Accepts(*m_lineMaterial)) m_lineMaterial = lines.CreateMaterial(Platform::Host::CameraLineShader);
  if (!m_lineMaterial) return;
  const auto loop = [&lines, this](const Vector3 (&corners)[4], const Platform::Host::Color& color) {
    lines.Begin(*m_lineMaterial);
    // The remainder closes the loop: after corner 3 comes corner 0.
    for (int i = 0; i < 4; ++i) lines.Segment(corners[i], corners[(i + 1) % 4], color);
    lines.End();
  };
  const auto flat = [](float x, float z) { return Vector3{x, 0.0f, z}; };

  const Plane ground = Plane::FromNormalAndPoint(Platform::Host::Up, {0.0f, 0.0f, 0.0f});
  const float w = static_cast<float>(m_camera->PixelWidth);
  const float h = static_cast<float>(m_camera->PixelHeight);
  Vector3 tl, tr, br, bl;
  const bool footprint = ScreenHit(ground, {0.0f, h}, tl) && ScreenHit(ground, {w, h}, tr) &&
                         ScreenHit(ground, {w, 0.0f}, br) && ScreenHit(ground, {0.0f, 0.0f}, bl);
  if (footprint) loop({flat(tl.x, tl.z), flat(tr.x, tr.z), flat(br.x, br.z), flat(bl.x, bl.z)}, Platform::Host::Colors::Yellow);

  loop({flat(m_panXMin, m_panZMax), flat(m_panXMax, m_panZMax), flat(m_panXMax, m_panZMin), flat(m_panXMin, m_panZMin)},
       Platform::Host::Colors::Red);

  if (footprint) {
    const float top = std::hypot(tr.x - tl.x, tr.z - tl.z);
    const float bottom = std::hypot(br.x - bl.x, br.z - bl.z);
    if (top > 0.0f) {
      // Shows the area narrowed towards the viewer as the footprint is. With a width of 30, a top
      // edge of 40 and a bottom edge of 20, half the bottom is 30 * 0.5 * 0.5 = 7.5.
      const float half = VisibleAreaWidth * (bottom / top) * 0.5f;
      loop({flat(m_panXMin, m_panZMax), flat(m_panXMax, m_panZMax), flat(VisibleAreaCenter.x + half, m_panZMin),
            flat(VisibleAreaCenter.x - half, m_panZMin)},
           Platform::Host::Colors::Green);
    }
  }

  // Enlarges the area to what the intro's starting distance would show: a maximum of 30 with an
  // offset of 6 scales by 1.2. A maximum of zero would divide by zero, so it keeps the scale at 1.
  const float scale = MaxDistance != 0.0f ? (MaxDistance + ZoomInStartOffset) / MaxDistance : 1.0f;
  const float halfWidth = VisibleAreaWidth * 0.5f * scale;
  const float halfHeight = VisibleAreaHeight * 0.5f * scale;
  const Vector2 c = VisibleAreaCenter;
  loop({flat(c.x - halfWidth, c.y + halfHeight), flat(c.x + halfWidth, c.y + halfHeight), flat(c.x + halfWidth, c.y - halfHeight),
        flat(c.x - halfWidth, c.y - halfHeight)},
       Platform::Host::Colors::Red);
}

// ---- The frame

void CameraController::Update() {
  Start();
  if (m_camera == nullptr) return;
  // Comes before the placement below, so that the frame's final position includes the new shake
  // offset.
  StepShake();
  if (m_loadFinished) {
    if (m_zoomInStartInProgress) {
      ZoomInStart();
    } else {
      const float dt = FrameDt();
      if (m_setFocusSmooth) {
        // The clock is tested before the curve is evaluated, because past its duration the curve
        // would run backwards. The last step sets the exact end point.
        if (m_focusClock <= m_focusDuration) {
          FocalPoint = QuadraticInterpolate(m_focusStart, m_focusEnd, m_focusDuration, m_focusClock);
          m_focusClock += GetDt(m_focusUseGameTime);
        } else {
          m_setFocusSmooth = false;
          FocalPoint = m_focusEnd;
          m_targetPos = m_focusEnd;
        }
      }
      // The bounce waits while input is held, so it doesn't work against the user's fingers. An
      // unset callback counts as not held.
      const bool held = m_device.InputHeld && m_device.InputHeld();
      if (!held) {
        const float timeScale = m_time != nullptr ? m_time->TimeScale : 1.0f;
        // With a frame of 0.02 s and a bounce duration of 0.2 s the factor is 0.1, so a distance
        // of 8 below a minimum of 10 moves to 8.2.
        const float factor = dt * timeScale / ZoomBounceDuration;
        if (Distance < MinDistance) Distance = Lerp(Distance, MinDistance, factor);
        if (Distance > MaxDistance) Distance = Lerp(Distance, MaxDistance, factor);
      }
      if (Yaw > 360.0f) Yaw = std::fmod(Yaw, 360.0f);
      if (Pitch > 360.0f) Pitch = std::fmod(Pitch, 360.0f);
      if (std::fabs(m_zoomStrength) > 0.01f) StepZoom();
      PanMove();
      ApplyCameraChanges();
      // The clamp casts rays from the placed camera, so it can only follow ApplyCameraChanges.
      if (ClampingInForce()) ClampCamera();
    }
  }
  // Timed moves run even before loading has finished and during the intro. Being last, they
  // override what the steps above did to the same value.
  StepMoves();
}

void CameraController::ZoomInStart() {
  const float dt = FrameDt();
  if (!SkipIntroSequence && ZoomInStartDuration > 0.0f) {
    if (m_zoomInStartDelay > 0.0f) {
      m_zoomInStartDelay -= dt;
      // The timer stays at zero during the delay, so the check below returns and the zoom starts
      // from its beginning.
      m_startInTimer = 0.0f;
    } else {
      m_startInTimer += dt;
      // The time is capped at the duration, so a long last frame can't carry the curve past its
      // goal and back out.
      Distance = QuadraticInterpolate(m_zoomInStartTargetDistance + ZoomInStartOffset, m_zoomInStartTargetDistance,
                                      ZoomInStartDuration, std::min(m_startInTimer, ZoomInStartDuration));
      m_cameraLocal = {0.0f, 0.0f, -Distance};
      PlaceCamera();
    }
    if (m_startInTimer < ZoomInStartDuration) return;
  }
  // Reached at the end of the zoom, or at once when the intro is skipped or has no duration. It
  // sets the exact goal, so no rounding from the curve remains.
  m_zoomInStartInProgress = false;
  Distance = m_zoomInStartTargetDistance;
  m_cameraLocal.z = -Distance;
  PlaceCamera();
}

void CameraController::PanMove() {
  // While a focus glide runs, Update sets the focal point from the glide's curve, and a pan would
  // interfere.
  if (m_blockInput || m_setFocusSmooth) return;
  const float dt = FrameDt();
  if (!InputInProgress || (!m_allowPanX && !m_allowPanY)) {
    // After release the view slides on with the velocity StartPanSliding saved, and each call
    // shrinks it by the fraction: at 0.9 a force of 10 becomes 9, then 8.1. The target follows, so
    // nothing pulls the view back.
    if (SqrMagnitude(m_panSlidingForce) > EPSILON) {
      FocalPoint = FocalPoint + m_panSlidingForce * dt;
      m_targetPos = FocalPoint;
      m_panSlidingForce = m_panSlidingForce * PanSlidingFraction;
    }
    return;
  }
  if (Length(FocalPoint - m_targetPos) > EPSILON) FocalPoint = SmoothDamp(FocalPoint, m_targetPos, m_velocity, PanDuration, dt);
}

// ---- Gestures

void CameraController::Zoom(Vector2 screenPoint, float t) {
  if (BlockInputControl() || !AllowZoom || m_camera == nullptr) return;
  // An orthographic zoom changes the size immediately, while a perspective zoom only stores its
  // request here and StepZoom spends it over the following frames.
  if (m_camera->Orthographic) {
    m_camera->OrthographicSize = std::clamp(m_camera->OrthographicSize - FrameDt() * t, MinZoomSize, MaxZoomSize);
    return;
  }
  m_zoomScreenPosition = screenPoint;
  m_zoomStrength = std::fabs(t);
  m_zoomDirection = t > 0.0f ? 1 : -1;
  // The ray is fixed at the time of the gesture, so the zoom keeps its direction while the camera
  // moves along it.
  m_zoomVec = m_camera->ScreenPointToRay(screenPoint).Direction;
  // A running distance move or focus glide would overwrite the zoom's result.
  StopDistanceMoveAndFocus();
}

void CameraController::StepZoom() {
  if (BlockInputControl()) return;
  // On touch devices the zoom ends with the gesture; elsewhere the remaining strength runs out
  // over several frames.
  if (m_camera->Orthographic || (m_device.TouchDevice && !InputInProgress)) {
    m_zoomStrength = 0.0f;
    return;
  }
  const float step = m_zoomStrength * FrameDt() * ZoomSpeed;
  // Strength 10 with a frame of 0.02 s and a zoom speed of 5 gives a step of 1: the camera moves
  // by 1 and a strength of 9 remains.
  float amount = std::clamp(m_zoomStrength * static_cast<float>(m_zoomDirection), -step, step);
  m_zoomStrength = m_zoomStrength > step ? m_zoomStrength - step : 0.0f;
  const Vector3 direction = Platform::Normalized(m_zoomVec);
  const Vector3 cameraPosition = m_camera->Position;
  if (cameraPosition.y < FocalPointHeight) m_zoomStrength = 0.0f;
  // Positive amounts move closer. At distance 12 with limits 10 and 30 and a bounce of 2, the
  // amount may run from -18 to 4.
  amount = std::clamp(amount, Distance - MaxDistance, Distance - MinDistance + ZoomBounceLength);
  // Camera and focal point are both moved along the pointer's ray, which leaves the view direction
  // unchanged. The moved focal point leaves the focal plane, so the line of sight is cut with the
  // plane again at p, and the gap between the two is the change in distance.
  const Vector3 rig = Vector3{FocalPoint.x, FocalPointHeight, FocalPoint.y} + direction * amount;
  const Vector3 camera = cameraPosition + direction * amount;
  const Ray towardsRig{camera, Platform::Normalized(rig - camera)};
  float enter = 0.0f;
  if (!FocalPlane().Raycast(towardsRig, enter)) return;
  const Vector3 p = towardsRig.GetPoint(enter);
  const float newDistance = Distance - Platform::Magnitude(rig - p) * static_cast<float>(m_zoomDirection);
  if (newDistance < MinDistance - ZoomBounceLength) {
    Distance = MinDistance - ZoomBounceLength;
    m_zoomStrength = 0.0f;
    m_targetPos = FocalPoint;
  } else if (newDistance > MaxDistance) {
    Distance = MaxDistance;
    m_targetPos = FocalPoint;
    m_zoomStrength = 0.0f;
  } else {
    Distance = newDistance;
    // Moving the focal point to p makes the zoom head for the pointer instead of the screen's
    // centre. A locked axis keeps its value.
    if (m_allowPanX) FocalPoint.x = m_targetPos.x = p.x;
    if (m_allowPanY) FocalPoint.y = m_targetPos.y = p.z;
  }
}

void CameraController::DirectZoom(float t) {
  if (BlockInputControl() || !AllowZoom) return;
  // Positive values move closer. No limit is applied here: the next ApplyCameraChanges clamps the
  // distance.
  Distance -= t;
}

void CameraController::Rotate(float pitch, float yaw) {
  if (BlockInputControl()) return;
  // Both angles take effect with the next placement. A yaw other than 0 also suspends the pan
  // clamp.
  Pitch += pitch;
  Yaw += yaw;
}

void CameraController::AddPanMoveForce(Vector3 v) {
  if (BlockInputControl()) return;
  m_zoomStrength = 0.0f;
  // Only the target moves; PanMove lets the focal point follow it smoothly.
  if (m_allowPanX) m_targetPos.x += v.x;
  if (m_allowPanY) m_targetPos.y += v.z;
  if (!m_allowPanX && !m_allowPanY) return;
  // Without smoothing the focal point jumps to the target, and the force is kept as the velocity
  // so that StartPanSliding has something to continue with.
  if (PanDuration <= 0.0f) {
    FocalPoint = m_targetPos;
    m_velocity = {v.x, v.z};
  }
  StopDistanceMoveAndFocus();
}

void CameraController::StartPanSliding() {
  if (BlockInputControl()) return;
  // Drops the rest of the way to the target, so that the slide begins where the view is now. The
  // smoothing velocity becomes the sliding force and is cleared, so the next pan starts from rest.
  m_targetPos = FocalPoint;
  m_panSlidingForce = m_velocity;
  m_velocity = {0.0f, 0.0f};
}

// ---- Timed moves

void CameraController::StopDistanceMoveAndFocus() {
  Move(MoveKind::Distance).Running = false;
  m_setFocusSmooth = false;
}

void CameraController::StopSmoothMoves() { StopDistanceMoveAndFocus(); }

void CameraController::SetFocusSmooth(float x, float z, float duration, bool useGameTime) {
  // A duration near zero jumps directly, which also keeps the curve from dividing by zero.
  if (std::fabs(duration) < EPSILON) {
    m_targetPos = FocalPoint = {x, z};
    m_setFocusSmooth = false;
    return;
  }
  m_panSlidingForce = {0.0f, 0.0f};
  // The target is already set to the end point, so panning after the glide has nothing left to
  // catch up.
  m_targetPos = {x, z};
  m_focusStart = FocalPoint;
  m_focusEnd = {x, z};
  m_focusUseGameTime = useGameTime;
  m_focusDuration = duration;
  // Starts one frame in, so the first Update already shows movement.
  m_focusClock = GetDt(useGameTime);
  m_setFocusSmooth = true;
}

void CameraController::SetCameraTarget(Vector2 point, float delay) {
  // A glide shorter than the current frame would be over before it could be seen, so it becomes a
  // jump.
  if (delay > FrameDt()) {
    SetFocusSmooth(point.x, point.y, delay, false);
  } else {
    m_targetPos = FocalPoint = point;
    m_setFocusSmooth = false;
  }
}

void CameraController::AdjustForTowerMenu(Vector3 worldPoint) {
  if (BlockInputControl() || m_setFocusSmooth || m_camera == nullptr) return;
  const Vector3 s3 = m_camera->WorldToScreenPoint(worldPoint);
  const Vector2 s{s3.x, s3.y};
  const float w = static_cast<float>(m_camera->PixelWidth);
  const float h = static_cast<float>(m_camera->PixelHeight);
  float dx = 0.0f;
  // Measures how far the point's margin sticks out of the screen. On a screen 1000 wide with a
  // side margin of 100, x = 950 gives 50 and x = 30 gives -70.
  if (s.x + TowerMenuSideMargin > w) dx = s.x + TowerMenuSideMargin - w;
  else if (s.x - TowerMenuSideMargin < 0.0f) dx = s.x - TowerMenuSideMargin;
  float dy = 0.0f;
  if (s.y + TowerMenuTopMargin > h) dy = s.y + TowerMenuTopMargin - h;
  else if (s.y - TowerMenuBottomMargin < 0.0f) dy = s.y - TowerMenuBottomMargin;
  if (dx == 0.0f && dy == 0.0f) return;
  Vector3 first, second;
  const Plane focal = FocalPlane();
  if (!ScreenHit(focal, s, first) || !ScreenHit(focal, {s.x + dx, s.y + dy}, second)) return;
  // Both screen points are projected onto the focal plane, and their difference is the ground
  // shift that brings the margin back into view.
  m_targetPos.x += second.x - first.x;
  m_targetPos.y += second.z - first.z;
  m_panSlidingForce = {0.0f, 0.0f};
  SetFocusSmooth(m_targetPos.x, m_targetPos.y, 0.1f, false);
}

// Returns a reference, so one stepping routine can serve all kinds. OrthographicSize reads through
// the camera, so that kind must not be used without one.
float& CameraController::MoveValue(MoveKind kind) {
  switch (kind) {
    case MoveKind::Distance: return Distance;
    case MoveKind::OrthographicSize: return m_camera->OrthographicSize;
    case MoveKind::Pitch: return Pitch;
    case MoveKind::Yaw: break;
  }
  return Yaw;
}

void CameraController::StartMove(MoveKind kind, float goal, float duration, bool useGameTime) {
  TimedMove& move = Move(kind);
  // The current value becomes the start, so a move that replaces another continues from where it
  // stands. The callers have already handled durations near zero, which the curve can't divide by.
  move = {true, MoveValue(kind), goal, 0.0f, duration, useGameTime};
  StepMove(kind);  // a started move runs its first step at once
}

void CameraController::StepMove(MoveKind kind) {
  TimedMove& move = Move(kind);
  float& value = MoveValue(kind);
  // Ends on the exact goal. The orthographic size is clamped again, because its limits may have
  // changed during the move.
  if (move.Clock > move.Duration) {
    value = move.Goal;
    if (kind == MoveKind::OrthographicSize) value = std::clamp(value, MinZoomSize, MaxZoomSize);
    move.Running = false;
    if (kind != MoveKind::OrthographicSize) ApplyCameraChanges();
    return;
  }
  // The value is taken before the clock advances, so the first step, at clock 0, returns the start
  // value.
  value = QuadraticInterpolate(move.Start, move.Goal, move.Duration, move.Clock);
  move.Clock += GetDt(move.UseGameTime);
  switch (kind) {
    case MoveKind::Distance:
      ApplyCameraChanges();
      if (ClampingInForce()) ClampCamera();
      break;
    case MoveKind::OrthographicSize:
      if (ClampingInForce()) ClampCamera();
      break;
    case MoveKind::Pitch:
    case MoveKind::Yaw:
      ApplyCameraChanges();
      break;
  }
}

void CameraController::StepMoves() {
  if (m_camera == nullptr) return;
  for (MoveKind kind : {MoveKind::Distance, MoveKind::OrthographicSize, MoveKind::Pitch, MoveKind::Yaw})
    if (Move(kind).Running) StepMove(kind);
}

void CameraController::ZoomToSmooth(float distance, float duration, bool useGameTime) {
  Move(MoveKind::Distance).Running = false;
  // std::clamp requires ordered bounds, and the inner max provides them when MaxDistance lies
  // below MinDistance.
  const float goal = std::clamp(distance, MinDistance, std::max(MinDistance, MaxDistance));
  if (std::fabs(duration) < EPSILON) {
    // Only the field changes here; the camera follows with the next placement.
    Distance = goal;
    return;
  }
  StartMove(MoveKind::Distance, goal, duration, useGameTime);
}

void CameraController::SetOrthographicSizeSmooth(float size, float duration, bool useGameTime) {
  if (m_camera == nullptr) return;
  Move(MoveKind::OrthographicSize).Running = false;
  const float goal = std::clamp(size, MinZoomSize, std::max(MinZoomSize, MaxZoomSize));
  if (std::fabs(duration) < EPSILON) {
    m_camera->OrthographicSize = goal;
    return;
  }
  StartMove(MoveKind::OrthographicSize, goal, duration, useGameTime);
}

void CameraController::SetMaxOrthographicSize(float size) { MaxZoomSize = std::max(size, MinZoomSize); }

float CameraController::GetOrthographicSize() const { return m_camera != nullptr ? m_camera->OrthographicSize : 0.0f; }

void CameraController::SetPitchToSmooth(float pitch, float duration, bool useGameTime) {
  Move(MoveKind::Pitch).Running = false;
  const float goal = std::clamp(pitch, MIN_PITCH, MAX_PITCH);
  if (std::fabs(duration) < EPSILON) {
    Pitch = goal;
    return;
  }
  StartMove(MoveKind::Pitch, goal, duration, useGameTime);
}

void CameraController::SetYawToSmooth(float yaw, float duration, bool useGameTime) {
  Move(MoveKind::Yaw).Running = false;
  if (std::fabs(duration) < EPSILON) {
    Yaw = yaw;
    return;
  }
  // Yaw is interpolated as a plain number and doesn't seek the shorter way: from 350 to 10 it
  // turns back through 340 degrees.
  StartMove(MoveKind::Yaw, yaw, duration, useGameTime);
}

// Blocking and unblocking both drop the current pan and slide, so no old motion resumes
// afterwards.
void CameraController::SetBlockInput(bool set) {
  m_blockInput = set;
  m_velocity = {0.0f, 0.0f};
  m_panSlidingForce = {0.0f, 0.0f};
  m_targetPos = FocalPoint;
}

// ---- Visible area

void CameraController::SetVisibleAreaCenter(float x, float z) {
  VisibleAreaCenter = {x, z};
  OnPanAreaChanged();
}

void CameraController::SetVisibleAreaWidth(float width, bool updateMaxDistance) {
  VisibleAreaWidth = width;
  AdjustVisibleArea();
  // The new maximum is the distance that suits a view centred on the area.
  if (updateMaxDistance) MaxDistance = GetTargetPointMaxDistance(VisibleAreaCenter);
  OnPanAreaChanged();
}

void CameraController::SetVisibleAreaLength(float length, bool updateMaxDistance) {
  VisibleAreaHeight = length;
  AdjustVisibleArea();
  if (updateMaxDistance) MaxDistance = GetTargetPointMaxDistance(VisibleAreaCenter);
  OnPanAreaChanged();
}

void CameraController::SetOrthographic(bool orthographic) {
  if (m_camera == nullptr || m_cameraViewMode != ViewMode::Default) return;
  m_camera->Orthographic = orthographic;
}

void CameraController::SetControllerPosition(float x, float z) { m_targetPos = FocalPoint = {x, z}; }

// ---- Shake

void CameraController::Shake(float duration, float strength, std::int32_t vibrato) {
  m_shake = {duration, strength, vibrato, ShakeRandomness, true};
  // A duration of zero or less stops a running shake, and the block below then removes its
  // leftover offset.
  m_shaking = duration > 0.0f;
  m_shakeClock = 0.0f;
  m_shakeSegmentClock = 0.0f;
  m_shakeAngle = std::uniform_real_distribution<float>(0.0f, 360.0f)(m_shakeRandom);
  if (!m_shaking) {
    m_cameraLocal.x = m_cameraLocal.y = 0.0f;
    PlaceCamera();
  }
}

// The shake moves the camera's local x and y to a new point every 1/vibrato seconds: a point
// at the shake's strength, fading to none over the duration, whose direction turns from the
// previous one by up to the randomness (and half a turn, so the camera swings back and forth).
void CameraController::StepShake() {
  if (!m_shaking) return;
  const float dt = FrameDt();
  m_shakeClock += dt;
  if (m_shakeClock >= m_shake.Duration) {
    m_shaking = false;
    m_cameraLocal.x = m_cameraLocal.y = 0.0f;
    PlaceCamera();
    return;
  }
  const float segment = 1.0f / static_cast<float>(std::max<std::int32_t>(1, m_shake.Vibrato));
  m_shakeSegmentClock += dt;
  // When the clock equals this frame's step the shake has just begun, and the first offset is set
  // without waiting for a segment to pass. With a vibrato of 10, later offsets follow about every
  // 0.1 s.
  if (m_shakeSegmentClock < segment && m_shakeClock > dt) return;
  m_shakeSegmentClock = 0.0f;
  std::uniform_real_distribution<float> turn(-m_shake.Randomness, m_shake.Randomness);
  m_shakeAngle = std::fmod(m_shakeAngle + 180.0f + turn(m_shakeRandom), 360.0f);
  // With fading on, a shake of 2 s has 1 - 0.5 / 2 = 0.75 of its strength left after 0.5 s.
  const float fade = m_shake.FadeOut ? 1.0f - m_shakeClock / m_shake.Duration : 1.0f;
  const float radius = m_shake.Strength * fade;
  m_cameraLocal.x = radius * std::cos(m_shakeAngle * DegToRad);
  m_cameraLocal.y = radius * std::sin(m_shakeAngle * DegToRad);
  PlaceCamera();
}

}  // namespace VORN::Engine::Host
