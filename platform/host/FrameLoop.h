#pragma once
// The frame loop: one call of RunFrame is one rendered frame, in this order:
//   1. input: the backend's events since the last frame become the frame's input snapshot;
//   2. fixed steps: zero or more, as the accumulated frame time allows at the fixed interval
//      (which a fixed step may change; the next step uses the new value);
//   3. per-frame updates;
//   4. pumps (per-frame routines, the asset catalogue);
//   5. the late phase (what runs after every per-frame update);
//   6. render, at the backend's size as it is then (a resize during the updates shows at once):
//      the scene, then the model draws queued this frame, then the lines after the
//      camera, both drawn with the main camera, between the hooks before and after the camera
//      renders (the model draws are dropped undrawn while the camera's culling mask leaves out
//      their layer);
//   7. the GUI pass;
//   8. end of frame: hooks, a requested screen capture, then the backend shows the frame.
//
// Time: the frame's delta is the clock's advance, at most MaximumDeltaTime, times the time
// scale. The fixed-step accumulator gains each frame's delta and is capped at
// MaximumDeltaTime, so a long stall costs a bounded number of steps instead of a spiral.
// Time() inside a fixed step is the fixed-step clock, elsewhere the frame clock.
// The loop allocates nothing per frame once its buffers have grown to the frame's needs.

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/host/Camera.h"
#include "platform/host/Clock.h"
#include "platform/host/HostBackend.h"
#include "platform/host/Image.h"
#include "platform/host/Input.h"
#include "platform/host/Renderer.h"

namespace VORN::Platform::Host {

struct FrameTime {
  std::int32_t FrameCount = 0;     // rendered frames started, this one included
  double RealtimeSinceStartup = 0.0;  // the clock's seconds
  float UnscaledDeltaTime = 0.0f;  // this frame's clock advance, capped
  float DeltaTime = 0.0f;          // the same times the time scale
  float TimeScale = 1.0f;
  double TimeSeconds = 0.0;        // scaled seconds at this frame
  float FixedDeltaTime = 0.02f;    // the fixed-step interval
  double FixedTime = 0.0;          // scaled seconds at the latest fixed step
  bool InFixedStep = false;

  double Time() const noexcept { return InFixedStep ? FixedTime : TimeSeconds; }
};

// The game's side of the loop; every phase is optional.
class FrameHandler {
 public:
  virtual ~FrameHandler() = default;
  virtual void OnFixedStep() {}
  virtual void OnUpdate() {}
  virtual void OnPump() {}
  virtual void OnLateUpdate() {}
  // Around the main camera's render (the scene, the model queue and the lines after it): the
  // place to choose the renderer's camera target and to copy it to the screen afterwards.
  virtual void OnPreCameraRender(Renderer&) {}
  virtual void OnPostCameraRender(Renderer&) {}
  virtual void OnRender(Renderer&) {}
  virtual void OnPostRender(ImmediateLines&) {}
  virtual void OnGui(Renderer&) {}
  virtual void OnEndOfFrame() {}
};

class FrameLoop {
 public:
  static constexpr float MaximumDeltaTime = 1.0f / 3.0f;
  static constexpr float MinimumFixedDeltaTime = 0.0001f;

  // The backend, the clock and the handler must outlive the loop.
  FrameLoop(HostBackend& backend, const Clock& clock, FrameHandler& handler);

  void RunFrame();

  const FrameTime& Time() const noexcept { return m_time; }
  const InputState& Input() const noexcept { return m_input; }
  Camera& MainCamera() noexcept { return m_camera; }
  const Camera& MainCamera() const noexcept { return m_camera; }
  HostBackend& Backend() noexcept { return m_backend; }

  // The fixed-step interval, from the next step on; at least MinimumFixedDeltaTime.
  void SetFixedDeltaTime(float seconds) noexcept;
  void SetTimeScale(float scale) noexcept { m_time.TimeScale = scale > 0.0f ? scale : 0.0f; }
  // The colour each frame starts from: the main camera's background.
  void SetClearColor(Color color) noexcept { m_clear = color; }
  Color ClearColor() const noexcept { return m_clear; }
  // Captures the pixels of the next frame at its end, before it is shown.
  void RequestCapture(std::function<void(const Image&)> callback) { m_capture = std::move(callback); }
  int FixedStepsLastFrame() const noexcept { return m_fixedSteps; }

 private:
  HostBackend& m_backend;
  const Clock& m_clock;
  FrameHandler& m_handler;
  FrameTime m_time;
  InputState m_input;
  Camera m_camera;
  ImmediateLines m_lines;
  std::vector<InputEvent> m_events;
  Color m_clear = Colors::Black;
  std::function<void(const Image&)> m_capture;
  Image m_captured;
  double m_lastClock = 0.0;
  double m_accumulator = 0.0;
  int m_fixedSteps = 0;
  bool m_started = false;
};

}  // namespace VORN::Platform::Host
