#include "Engine/Simulation/Replay/RunCrc32.h"

#include <zlib.h>

#include <array>
#include <cstring>

namespace VORN::Engine::Simulation {

namespace {

// A block of 'A's is taken in one step. The step from a CRC v over a fixed block is
// v -> L(v) ^ c, with L linear over the bits of v (the conditioning of the CRC cancels out), so
// it takes four table lookups: L is the XOR of its values on v's four bytes.
// Long runs are taken a big block (16 blocks) at a time where they allow it.
constexpr std::size_t RunBlock = 64;
constexpr std::size_t BigRunBlock = 16 * RunBlock;
constexpr std::uint8_t RunByte = 'A';

template <std::size_t Length>
struct BlockStep {
  std::uint32_t linear[4][256];
  std::uint32_t constant;

  // L's values on the 32 single bits give the rest: L of a byte is the XOR of L on its bits.
  // That is 33 CRCs of the block instead of 1,025 (a millisecond of the first recording's
  // start for the big block).
  BlockStep() {
    unsigned char block[Length];
    std::memset(block, RunByte, Length);
    constant = static_cast<std::uint32_t>(crc32_z(0, block, Length));
    for (unsigned k = 0; k < 4; ++k) {
      linear[k][0] = 0;
      for (unsigned bit = 0; bit < 8; ++bit) {
        const std::uint32_t single = static_cast<std::uint32_t>(crc32_z(std::uint32_t{1} << (8 * k + bit), block, Length)) ^ constant;
        const std::uint32_t high = 1u << bit;
        for (std::uint32_t b = 0; b < high; ++b) linear[k][high | b] = linear[k][b] ^ single;
      }
    }
  }
  std::uint32_t operator()(std::uint32_t v) const noexcept {
    return linear[0][v & 255] ^ linear[1][(v >> 8) & 255] ^ linear[2][(v >> 16) & 255] ^ linear[3][v >> 24] ^ constant;
  }
};

template <std::size_t Length = RunBlock>
bool IsRun(const std::uint8_t* data) noexcept {
  constexpr std::uint64_t run = 0x0101010101010101ull * RunByte;
  std::uint64_t differs = 0;
  for (std::size_t at = 0; at < Length; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, data + at, 8);
    differs |= word ^ run;
  }
  return differs == 0;
}

const BlockStep<RunBlock>& Step() {
  static const BlockStep<RunBlock> step;
  return step;
}
const BlockStep<BigRunBlock>& BigStep() {
  static const BlockStep<BigRunBlock> step;
  return step;
}
constexpr std::size_t SmallRunBlock = 8;
const BlockStep<SmallRunBlock>& SmallStep() {
  static const BlockStep<SmallRunBlock> step;
  return step;
}

}  // namespace

std::uint32_t RunCrc32OfA(std::uint32_t crc, std::size_t count) noexcept {
  const auto& big = BigStep();
  const auto& step = Step();
  const auto& small = SmallStep();
  for (; count >= BigRunBlock; count -= BigRunBlock) crc = big(crc);
  for (; count >= RunBlock; count -= RunBlock) crc = step(crc);
  for (; count >= SmallRunBlock; count -= SmallRunBlock) crc = small(crc);
  static constexpr auto rest = [] {
    std::array<std::uint8_t, SmallRunBlock> bytes{};
    bytes.fill(RunByte);
    return bytes;
  }();
  return count > 0 ? static_cast<std::uint32_t>(crc32_z(crc, rest.data(), count)) : crc;
}

std::uint32_t RunCrc32(std::uint32_t crc, const std::uint8_t* data, std::size_t size) noexcept {
  const auto& step = Step();
  const auto& bigStep = BigStep();
  std::size_t plain = 0;  // the first byte not yet in `crc`
  std::size_t at = 0;     // where a block of 'A's may start
  while (at + RunBlock <= size) {
    if (IsRun(data + at)) {
      if (plain < at) crc = static_cast<std::uint32_t>(crc32_z(crc, data + plain, at - plain));
      // Big blocks while the run holds them (once one fails, the rest of the run is shorter).
      while (at + BigRunBlock <= size && IsRun<BigRunBlock>(data + at)) {
        crc = bigStep(crc);
        at += BigRunBlock;
      }
      while (at + RunBlock <= size && IsRun(data + at)) {
        crc = step(crc);
        at += RunBlock;
      }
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
