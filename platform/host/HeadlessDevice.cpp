#include "platform/host/HeadlessDevice.h"

#include <algorithm>
#include <cmath>

namespace VORN::Platform::Host {

HeadlessDevice::HeadlessDevice(InputTimeline timeline, const std::optional<std::filesystem::path>& audioOut, int sampleRate)
    : m_timeline(std::move(timeline)), m_mixer(sampleRate), m_block(Mixer::BlockFrames * Mixer::OutputChannels) {
  m_queued.reserve(64);
  if (audioOut) m_wav = std::make_unique<WavWriter>(*audioOut, m_mixer.SampleRate(), Mixer::OutputChannels);
}

void HeadlessDevice::PollEvents(std::int32_t frame, std::vector<InputEvent>& events) {
  m_timeline.TakeEvents(frame, events);
  events.insert(events.end(), m_queued.begin(), m_queued.end());
  m_queued.clear();
}

void HeadlessDevice::AdvanceAudio(double seconds) {
  if (!(seconds > 0.0)) return;
  m_seconds += seconds;
  // The sum of many frame times lands a hair below a whole frame count (60 x 1/60 s); a
  // millionth of a frame of slack keeps that frame in.
  const auto due = static_cast<std::int64_t>(std::floor(m_seconds * m_mixer.SampleRate() + 1e-6));
  while (m_framesMixed < due) {
    const auto frames = static_cast<std::size_t>(std::min<std::int64_t>(due - m_framesMixed, Mixer::BlockFrames));
    const std::span<float> block(m_block.data(), frames * Mixer::OutputChannels);
    m_mixer.Mix(block);
    if (m_wav) m_wav->Write(block);
    m_framesMixed += static_cast<std::int64_t>(frames);
  }
}

void HeadlessDevice::CloseAudio() {
  if (m_wav) m_wav->Close();
}

}  // namespace VORN::Platform::Host
