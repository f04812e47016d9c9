#pragma once
// What a headless backend has in place of a device: input from a timeline (and events a test
// queues), audio mixed by hand as frame time passes, optionally into a WAV file, and the
// screen-sleep switch, recorded (there is no screen to keep on).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "platform/host/InputTimeline.h"
#include "platform/host/Mixer.h"
#include "platform/host/WavWriter.h"

namespace VORN::Platform::Host {

class HeadlessDevice {
 public:
  // Throws HostError when the WAV file cannot be created.
  HeadlessDevice(InputTimeline timeline, const std::optional<std::filesystem::path>& audioOut,
                 int sampleRate = Mixer::DefaultSampleRate);

  Mixer& GetMixer() noexcept { return m_mixer; }
  // Delivered at the next poll, after the timeline's events of that frame.
  void QueueEvent(const InputEvent& event) { m_queued.push_back(event); }
  void PollEvents(std::int32_t frame, std::vector<InputEvent>& events);
  // Mixes the frames that `seconds` more of playing time hold (rounded down over the whole run).
  void AdvanceAudio(double seconds);
  // Finishes the WAV file. Throws HostError when that fails.
  void CloseAudio();
  std::int64_t FramesMixed() const noexcept { return m_framesMixed; }
  // The screen-sleep switch as last set (true, the device's own timeout, until set), and how
  // many times it was set.
  void SetScreenSleep(bool allowed) noexcept {
    m_screenSleep = allowed;
    ++m_screenSleepSettings;
  }
  bool ScreenSleep() const noexcept { return m_screenSleep; }
  std::int64_t ScreenSleepSettings() const noexcept { return m_screenSleepSettings; }

 private:
  InputTimeline m_timeline;
  std::vector<InputEvent> m_queued;
  Mixer m_mixer;
  std::unique_ptr<WavWriter> m_wav;
  double m_seconds = 0.0;
  std::int64_t m_framesMixed = 0;
  std::vector<float> m_block;
  bool m_screenSleep = true;
  std::int64_t m_screenSleepSettings = 0;
};

}  // namespace VORN::Platform::Host
