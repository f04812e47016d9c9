#include "Engine/Simulation/Replay/Base64.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace VORN::Engine::Simulation {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The two characters of every 12 bits: checkpoint snapshots run to gigabytes of text.
constexpr std::array<char, 2 * 4096> MakePairs() {
  std::array<char, 2 * 4096> pairs{};
  for (std::size_t v = 0; v < 4096; ++v) {
    pairs[2 * v] = kAlphabet[v >> 6];
    pairs[2 * v + 1] = kAlphabet[v & 63];
  }
  return pairs;
}
constexpr std::array<char, 2 * 4096> kPairs = MakePairs();

}  // namespace

namespace {

// The text of `size` bytes, a multiple of three, at `text`; returns its end.
char* WriteGroups(char* text, const std::uint8_t* data, std::size_t size) noexcept {
  std::size_t i = 0;
  // Unit records are mostly zero bytes: 24 zero bytes are 32 'A's, written without a lookup.
  constexpr std::size_t ZeroRun = 24;
  static constexpr char kZeroText[ZeroRun / 3 * 4 + 1] = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
  while (i < size) {
    if (i + ZeroRun <= size) {
      std::uint64_t words[ZeroRun / 8];
      std::memcpy(words, data + i, ZeroRun);
      if ((words[0] | words[1] | words[2]) == 0) {
        std::memcpy(text, kZeroText, ZeroRun / 3 * 4);
        text += ZeroRun / 3 * 4;
        i += ZeroRun;
        continue;
      }
    }
    // Otherwise up to 24 bytes three at a time, two characters per 12 bits.
    const std::size_t end = std::min(size, i + ZeroRun);
    for (; i < end; i += 3) {
      const std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
      std::memcpy(text, &kPairs[2 * (v >> 12)], 2);
      std::memcpy(text + 2, &kPairs[2 * (v & 4095)], 2);
      text += 4;
    }
  }
  return text;
}

// The padded text of the last one or two bytes.
char* WriteLast(char* text, const std::uint8_t* data, std::size_t size) noexcept {
  if (size == 0) return text;
  const bool two = size > 1;
  const std::uint32_t v = (std::uint32_t{data[0]} << 16) | (two ? std::uint32_t{data[1]} << 8 : 0u);
  text[0] = kAlphabet[v >> 18];
  text[1] = kAlphabet[(v >> 12) & 63];
  text[2] = two ? kAlphabet[(v >> 6) & 63] : '=';
  text[3] = '=';
  return text + 4;
}

}  // namespace

void AppendBase64(std::string& out, const std::uint8_t* data, std::size_t size) {
  const std::size_t start = out.size();
  out.resize(start + Base64Size(size));
  const std::size_t whole = size - size % 3;
  WriteLast(WriteGroups(out.data() + start, data, whole), data + whole, size - whole);
}

void Base64Writer::Take(std::uint8_t byte) noexcept {
  // A group is written as soon as it holds three bytes, so fewer are ever pending (which the
  // compiler cannot see across calls, and warned of a write past the group).
  if (m_count >= 3) __builtin_unreachable();
  m_pending[m_count++] = byte;
  if (m_count == 3) {
    m_out = WriteGroups(m_out, m_pending, 3);
    m_count = 0;
  }
}

void Base64Writer::Bytes(const std::uint8_t* data, std::size_t size) noexcept {
  for (; m_count > 0 && size > 0; --size) Take(*data++);
  const std::size_t whole = size - size % 3;
  m_out = WriteGroups(m_out, data, whole);
  // A rest of one or two bytes is left only when the group above was completed: it starts the
  // next group.
  if (const std::size_t rest = size - whole; rest > 0) {
    std::memcpy(m_pending, data + whole, rest);
    m_count = rest;
  }
}

void Base64Writer::Zeros(std::size_t count) {
  for (; m_count > 0 && count > 0; --count) Take(0);
  const std::size_t groups = count / 3;
  // Short runs are not worth a note: the compressor reads them as quickly. A run noted is not
  // written (most of a recording's text): its compressor never reads it.
  if (constexpr std::size_t NotedRun = 16; m_runs && 4 * groups >= NotedRun) {
    const auto start = static_cast<std::uint32_t>(m_out - m_base);
    if (!m_runs->empty() && m_runs->back().Start + m_runs->back().Length == start) {
      m_runs->back().Length += static_cast<std::uint32_t>(4 * groups);
    } else {
      m_runs->push_back({start, static_cast<std::uint32_t>(4 * groups)});
    }
  } else {
    std::memset(m_out, 'A', 4 * groups);
  }
  m_out += 4 * groups;
  if (const std::size_t rest = count % 3; rest > 0) {
    std::memset(m_pending, 0, rest);
    m_count = rest;
  }
}

char* Base64Writer::Finish() noexcept {
  m_out = WriteLast(m_out, m_pending, m_count);
  m_count = 0;
  return m_out;
}

std::string EncodeBase64(std::string_view bytes) {
  std::string out;
  AppendBase64(out, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  return out;
}

}  // namespace VORN::Engine::Simulation
