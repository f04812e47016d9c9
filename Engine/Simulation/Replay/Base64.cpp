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

void AppendBase64(std::string& out, const std::uint8_t* data, std::size_t size) {
  const std::size_t start = out.size();
  out.resize(start + Base64Size(size));
  char* text = out.data() + start;
  std::size_t i = 0;
  // Unit records are mostly zero bytes: 24 zero bytes are 32 'A's, written without a lookup.
  constexpr std::size_t ZeroRun = 24;
  static constexpr char kZeroText[ZeroRun / 3 * 4 + 1] = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
  while (i + 3 <= size) {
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
    const std::size_t end = std::min(size - size % 3, i + ZeroRun);
    for (; i < end; i += 3) {
      const std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
      std::memcpy(text, &kPairs[2 * (v >> 12)], 2);
      std::memcpy(text + 2, &kPairs[2 * (v & 4095)], 2);
      text += 4;
    }
  }
  if (i < size) {
    const bool two = i + 1 < size;
    const std::uint32_t v = (std::uint32_t{data[i]} << 16) | (two ? std::uint32_t{data[i + 1]} << 8 : 0u);
    text[0] = kAlphabet[v >> 18];
    text[1] = kAlphabet[(v >> 12) & 63];
    text[2] = two ? kAlphabet[(v >> 6) & 63] : '=';
    text[3] = '=';
  }
}

std::string EncodeBase64(std::string_view bytes) {
  std::string out;
  AppendBase64(out, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  return out;
}

}  // namespace VORN::Engine::Simulation
