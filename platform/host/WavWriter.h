#pragma once
// A WAV file of 16-bit PCM written as samples arrive; the sizes in its header are filled in on
// Close. Samples are saturated to [-1, 1] before conversion. A RIFF file cannot pass 4 GiB:
// samples beyond that are dropped and Truncated() says so. No allocation after construction.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <vector>

namespace VORN::Platform::Host {

class WavWriter {
 public:
  // Creates (or replaces) the file. Throws HostError with the reason when it cannot.
  WavWriter(const std::filesystem::path& file, int sampleRate, int channels);
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Appends interleaved samples (a whole number of frames is expected; a partial frame is
  // dropped). Throws HostError when the write fails.
  void Write(std::span<const float> samples);
  // Completes the header and closes the file. Throws HostError when that fails. Idempotent;
  // the destructor closes a file left open, without throwing.
  void Close();

  std::uint64_t FramesWritten() const noexcept { return m_frames; }
  bool Truncated() const noexcept { return m_truncated; }

 private:
  std::filesystem::path m_path;
  std::FILE* m_file = nullptr;
  int m_channels;
  std::uint64_t m_frames = 0;
  bool m_truncated = false;
  std::vector<std::int16_t> m_buffer;
};

}  // namespace VORN::Platform::Host
