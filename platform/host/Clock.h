#pragma once
// Clocks the frame loop reads: the real one, and a fake one that tests and headless runs advance
// by hand (a fixed frame rate is a fake clock advanced by 1/rate every frame).

#include <chrono>

namespace VORN::Platform::Host {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since the clock's start; never decreases.
  virtual double Seconds() const = 0;
};

class SteadyClock final : public Clock {
 public:
  double Seconds() const override {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
  }

 private:
  std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

class FakeClock final : public Clock {
 public:
  double Seconds() const override { return m_seconds; }
  void Advance(double seconds) { m_seconds += seconds > 0.0 ? seconds : 0.0; }

 private:
  double m_seconds = 0.0;
};

}  // namespace VORN::Platform::Host
