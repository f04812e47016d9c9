/*
 * Streams 16-bit PCM to disk behind a 44-byte header whose two size fields start at 0 and are
 * patched at the end. The constructor checks the format, opens the file and writes the header;
 * Write converts floats through one fixed buffer and counts frames; Close turns that count into
 * the sizes. A null m_file marks the closed state, in which Write and Close return at once.
 */
#include "platform/host/WavWriter.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/host/HostError.h"
#include "platform/host/Mixer.h"

namespace VORN::Platform::Host {

namespace {

constexpr std::uint64_t HeaderBytes = 44;
// The RIFF field counts the file without its first 8 bytes, here 36 + data, so data may reach
// 0xFFFFFFFF - 36.
constexpr std::uint64_t MaxDataBytes = 0xFFFFFFFFull - HeaderBytes + 8;  // the RIFF size field's limit
constexpr std::size_t BufferSamples = 4096;

// WAV fields are little-endian, so the low byte goes first on any host: 0x1234 is stored as 34 12.
void Put16(unsigned char* at, std::uint16_t value) {
  at[0] = static_cast<unsigned char>(value & 0xFF);
  at[1] = static_cast<unsigned char>(value >> 8);
}
void Put32(unsigned char* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>((value >> (8 * i)) & 0xFF);
}

std::string Reason() { return errno != 0 ? std::strerror(errno) : "unknown error"; }

}  // namespace

WavWriter::WavWriter(const std::filesystem::path& file, int sampleRate, int channels)
    : m_path(file), m_channels(channels), m_buffer(BufferSamples) {
  if (sampleRate <= 0 || channels <= 0 || channels > 8) throw HostError("Cannot write WAV: bad sample format");
  errno = 0;
  m_file = std::fopen(file.c_str(), "wb");
  if (!m_file) throw HostError("Cannot write \"" + file.string() + "\": " + Reason());
  unsigned char header[HeaderBytes] = {};  // sizes stay 0 until Close
  std::memcpy(header, "RIFF", 4);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  Put32(header + 16, 16);
  Put16(header + 20, 1);  // PCM
  Put16(header + 22, static_cast<std::uint16_t>(channels));
  Put32(header + 24, static_cast<std::uint32_t>(sampleRate));
  Put32(header + 28, static_cast<std::uint32_t>(sampleRate * channels * 2));
  Put16(header + 32, static_cast<std::uint16_t>(channels * 2));
  Put16(header + 34, 16);
  std::memcpy(header + 36, "data", 4);
  if (std::fwrite(header, 1, sizeof header, m_file) != sizeof header) {
    // A constructor that throws runs no destructor, so the file is closed here; the reason is
    // taken first because fclose may change errno.
    const std::string reason = Reason();
    std::fclose(m_file);
    m_file = nullptr;
    throw HostError("Cannot write \"" + file.string() + "\": " + reason);
  }
}

WavWriter::~WavWriter() {
  try {
    Close();
  } catch (const HostError&) {
    // Closing in a destructor cannot report; Close() called explicitly does.
  }
}

void WavWriter::Write(std::span<const float> samples) {
  if (!m_file) return;
  const auto channels = static_cast<std::size_t>(m_channels);
  std::size_t frames = samples.size() / channels;
  const std::uint64_t bytesPerFrame = channels * 2;
  // m_frames runs across calls, so the room shrinks with each Write and the limit holds for the
  // whole file.
  const std::uint64_t room = (MaxDataBytes - m_frames * bytesPerFrame) / bytesPerFrame;
  if (frames > room) {
    frames = static_cast<std::size_t>(room);
    m_truncated = true;
  }
  const std::size_t framesPerChunk = BufferSamples / channels;
  for (std::size_t done = 0; done < frames;) {
    const std::size_t chunk = std::min(framesPerChunk, frames - done);
    const std::size_t count = chunk * channels;
    for (std::size_t i = 0; i < count; ++i) {
      const float s = Saturate(samples[done * channels + i]);
      m_buffer[i] = static_cast<std::int16_t>(std::lrint(s * 32767.0f));
    }
    errno = 0;
    if (std::fwrite(m_buffer.data(), sizeof(std::int16_t), count, m_file) != count) {
      throw HostError("Cannot write \"" + m_path.string() + "\": " + Reason());
    }
    done += chunk;
    // Counted chunk by chunk, so after a failed write the sizes from Close still cover the chunks
    // before it.
    m_frames += chunk;
  }
}

void WavWriter::Close() {
  if (!m_file) return;
  std::FILE* file = m_file;
  // Cleared before anything can fail: a Close that throws is not tried again on the same handle by
  // the destructor.
  m_file = nullptr;
  const auto dataBytes = static_cast<std::uint32_t>(m_frames * static_cast<std::uint64_t>(m_channels) * 2);
  unsigned char size[4];
  bool ok = true;
  errno = 0;
  Put32(size, dataBytes + static_cast<std::uint32_t>(HeaderBytes - 8));
  ok = ok && std::fseek(file, 4, SEEK_SET) == 0 && std::fwrite(size, 1, 4, file) == 4;
  Put32(size, dataBytes);
  ok = ok && std::fseek(file, 40, SEEK_SET) == 0 && std::fwrite(size, 1, 4, file) == 4;
  const std::string reason = ok ? std::string() : Reason();
  const bool closed = std::fclose(file) == 0;
  if (!ok || !closed) throw HostError("Cannot write \"" + m_path.string() + "\": " + (ok ? Reason() : reason));
}

}  // namespace VORN::Platform::Host
