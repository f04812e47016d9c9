#include "Engine/Simulation/Replay/RunCrc32.h"

#include <zlib.h>

#include <cstring>

namespace VORN::Engine::Simulation {

namespace {

// A block of 'A's is taken in one step. The step from a CRC v over a fixed block is
// v -> L(v) ^ c, with L linear over the bits of v (the conditioning of the CRC cancels out), so
// it takes four table lookups: L is the XOR of its values on v's four bytes.
constexpr std::size_t RunBlock = 64;
constexpr std::uint8_t RunByte = 'A';

struct BlockStep {
  std::uint32_t linear[4][256];
  std::uint32_t constant;

  BlockStep() {
    unsigned char block[RunBlock];
    std::memset(block, RunByte, RunBlock);
    constant = static_cast<std::uint32_t>(crc32_z(0, block, RunBlock));
    for (unsigned k = 0; k < 4; ++k) {
      for (std::uint32_t b = 0; b < 256; ++b) linear[k][b] = static_cast<std::uint32_t>(crc32_z(b << (8 * k), block, RunBlock)) ^ constant;
    }
  }
  std::uint32_t operator()(std::uint32_t v) const noexcept {
    return linear[0][v & 255] ^ linear[1][(v >> 8) & 255] ^ linear[2][(v >> 16) & 255] ^ linear[3][v >> 24] ^ constant;
  }
};

bool IsRun(const std::uint8_t* data) noexcept {
  constexpr std::uint64_t run = 0x0101010101010101ull * RunByte;
  std::uint64_t words[RunBlock / 8];
  std::memcpy(words, data, RunBlock);
  std::uint64_t differs = 0;
  for (const std::uint64_t word : words) differs |= word ^ run;
  return differs == 0;
}

}  // namespace

std::uint32_t RunCrc32(std::uint32_t crc, const std::uint8_t* data, std::size_t size) noexcept {
  static const BlockStep step;
  std::size_t plain = 0;  // the first byte not yet in `crc`
  std::size_t at = 0;     // where a block of 'A's may start
  while (at + RunBlock <= size) {
    if (IsRun(data + at)) {
      if (plain < at) crc = static_cast<std::uint32_t>(crc32_z(crc, data + plain, at - plain));
      do {
        crc = step(crc);
        at += RunBlock;
      } while (at + RunBlock <= size && IsRun(data + at));
      plain = at;
      continue;
    }
    // No block of 'A's starts at or before the last other byte of this window.
    std::size_t last = at + RunBlock - 1;
    while (data[last] == RunByte) --last;
    at = last + 1;
  }
  if (plain < size) crc = static_cast<std::uint32_t>(crc32_z(crc, data + plain, size - plain));
  return crc;
}

}  // namespace VORN::Engine::Simulation
