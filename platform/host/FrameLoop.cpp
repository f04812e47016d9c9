#include "platform/host/FrameLoop.h"

#include <algorithm>

namespace VORN::Platform::Host {

FrameLoop::FrameLoop(HostBackend& backend, const Clock& clock, FrameHandler& handler)
    : m_backend(backend), m_clock(clock), m_handler(handler), m_lines(&backend.GetRenderer()) {
  m_events.reserve(256);
}

void FrameLoop::SetFixedDeltaTime(float seconds) noexcept {
  m_time.FixedDeltaTime = seconds >= MinimumFixedDeltaTime ? seconds : MinimumFixedDeltaTime;
}

void FrameLoop::RunFrame() {
  // Time.
  const double now = m_clock.Seconds();
  const double elapsed = m_started ? std::max(0.0, now - m_lastClock) : 0.0;
  m_started = true;
  m_lastClock = now;
  ++m_time.FrameCount;
  m_time.RealtimeSinceStartup = now;
  m_time.UnscaledDeltaTime = static_cast<float>(std::min<double>(elapsed, MaximumDeltaTime));
  m_time.DeltaTime = m_time.UnscaledDeltaTime * m_time.TimeScale;
  m_time.TimeSeconds += m_time.DeltaTime;

  // 1. Input, placed on the screen as it stood when the events were polled.
  m_events.clear();
  m_backend.PollEvents(m_time.FrameCount, m_events);
  const ScreenSize inputSize = m_backend.Size();
  m_input.BeginFrame();
  m_input.SetMousePresent(m_backend.MousePresent());
  for (const InputEvent& event : m_events) m_input.Apply(event, inputSize.Height);

  // 2. Fixed steps.
  m_accumulator = std::min(m_accumulator + m_time.DeltaTime, static_cast<double>(MaximumDeltaTime));
  m_fixedSteps = 0;
  while (m_accumulator >= m_time.FixedDeltaTime) {
    const float step = m_time.FixedDeltaTime;
    m_accumulator -= step;
    m_time.FixedTime += step;
    m_time.InFixedStep = true;
    m_handler.OnFixedStep();
    m_time.InFixedStep = false;
    ++m_fixedSteps;
  }

  // 3-5. Per-frame updates, pumps, the late phase.
  m_handler.OnUpdate();
  m_handler.OnPump();
  m_handler.OnLateUpdate();

  // A window that is gone is drawn no more: the frame ends with its updates.
  if (!m_backend.Drawable()) {
    m_handler.OnEndOfFrame();
    m_backend.EndFrame(m_time.UnscaledDeltaTime);
    return;
  }

  // 6-7. Render and GUI, at the size the drawable area has now: a resize during the updates (the
  // screen turned for a level) is drawn from this frame on.
  const ScreenSize size = m_backend.Size();
  Renderer& renderer = m_backend.GetRenderer();
  m_camera.PixelWidth = std::max(size.Width, 1);
  m_camera.PixelHeight = std::max(size.Height, 1);
  renderer.BeginFrame(size.Width, size.Height, m_clear);
  m_handler.OnPreCameraRender(renderer);
  m_handler.OnRender(renderer);
  // A camera that draws no layer of the scene's draws leaves the picture to its background.
  if (m_camera.DrawsDefaultLayer())
    renderer.RenderModels(m_camera.ViewProjection());
  else
    renderer.DiscardModelDraws();
  m_lines.SetRenderer(&renderer);
  m_lines.Clear();
  m_handler.OnPostRender(m_lines);
  if (!m_lines.Vertices().empty()) renderer.DrawLines(m_camera.ViewProjection(), m_lines.Vertices());
  m_handler.OnPostCameraRender(renderer);
  m_handler.OnGui(renderer);
  renderer.EndFrame();

  // 8. End of frame.
  m_handler.OnEndOfFrame();
  if (m_capture) {
    auto capture = std::move(m_capture);
    m_capture = nullptr;
    if (renderer.ReadPixels(m_captured)) capture(m_captured);
  }
  m_backend.EndFrame(m_time.UnscaledDeltaTime);
}

}  // namespace VORN::Platform::Host
