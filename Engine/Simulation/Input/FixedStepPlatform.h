#pragma once
// What the input clock needs of the platform: the rendered-frame number, a clock in seconds, the
// interval of the next fixed step, and the debug panel's pause and step flags.

#include <cstdint>

#include "Engine/Simulation/World/DebugToggle.h"

namespace VORN::Engine::Simulation {

class FixedStepPlatform {
 public:
  virtual ~FixedStepPlatform() = default;
  virtual std::int32_t RenderedFrameCount() const = 0;
  virtual float Time() const = 0;
  virtual void SetFixedStepInterval(float seconds) = 0;
  // The developer panel's flags (off without an active panel).
  virtual bool DebugPauseFlag() const { return DebugToggle::DebugPauseFlag; }
  virtual bool DebugStepFlag() const { return DebugToggle::DebugStepFlag; }
};

// A headless platform: every fixed step is a rendered frame of its own, and time advances by
// the interval last set.
class HeadlessFixedStepPlatform final : public FixedStepPlatform {
 public:
  std::int32_t RenderedFrameCount() const override { return m_frame; }
  float Time() const override { return m_time; }
  void SetFixedStepInterval(float seconds) override { m_interval = seconds; }
  float Interval() const noexcept { return m_interval; }
  // Begins the next rendered frame.
  void Advance() noexcept {
    ++m_frame;
    m_time += m_interval;
  }

 private:
  std::int32_t m_frame = 1;
  float m_time = 0;
  float m_interval = 0.02f;
};

}  // namespace VORN::Engine::Simulation
