#include "Engine/Simulation/Replay/RunCrc32.h"

#include <zlib.h>

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace VORN::Engine::Simulation {

namespace {

// The CRC-32 of zip entries (reflected polynomial 0xEDB88320) eight bytes a step with eight
// tables ("slicing by 8"; spans of 64 bytes or more folded, below): the text between runs of
// 'A' comes in short spans, too short for a library call's setup to pay, and one table step
// per byte is four times slower.
struct SliceTables {
  std::uint32_t t[8][256];
  constexpr SliceTables() : t{} {
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[0][n] = c;
    }
    for (std::uint32_t n = 0; n < 256; ++n) {
      for (int k = 1; k < 8; ++k) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 255];
    }
  }
};
constexpr SliceTables kSlice;

#if defined(__x86_64__)
// Longer spans are folded 64 bytes a step with carry-less multiplication (four 128-bit lanes
// folded forward, then into one and reduced to 32 bits), five times quicker than the tables on
// the snapshot text between runs. The constants are the powers x^k mod P of the reflected
// polynomial that fold a lane 512 and 128 bits ahead, the 64- and 32-bit folds, and P with its
// Barrett quotient.
#define VORN_CRC_FOLD_TARGET __attribute__((target("pclmul,sse4.1")))
VORN_CRC_FOLD_TARGET inline __m128i Load128(const std::uint8_t* at) noexcept {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}
VORN_CRC_FOLD_TARGET inline __m128i Fold128(__m128i x, __m128i k) noexcept {
  return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}
// The register (not inverted) after `size` bytes, a multiple of 16 and at least 64.
VORN_CRC_FOLD_TARGET std::uint32_t FoldedCrc32(std::uint32_t c, const std::uint8_t* data, std::size_t size) noexcept {
  const __m128i by512 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
  const __m128i by128 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
  __m128i x1 = _mm_xor_si128(Load128(data), _mm_cvtsi32_si128(static_cast<int>(c)));
  __m128i x2 = Load128(data + 16), x3 = Load128(data + 32), x4 = Load128(data + 48);
  data += 64;
  size -= 64;
  for (; size >= 64; size -= 64, data += 64) {
    x1 = _mm_xor_si128(Fold128(x1, by512), Load128(data));
    x2 = _mm_xor_si128(Fold128(x2, by512), Load128(data + 16));
    x3 = _mm_xor_si128(Fold128(x3, by512), Load128(data + 32));
    x4 = _mm_xor_si128(Fold128(x4, by512), Load128(data + 48));
  }
  x1 = _mm_xor_si128(Fold128(x1, by128), x2);
  x1 = _mm_xor_si128(Fold128(x1, by128), x3);
  x1 = _mm_xor_si128(Fold128(x1, by128), x4);
  for (; size >= 16; size -= 16, data += 16) x1 = _mm_xor_si128(Fold128(x1, by128), Load128(data));
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(by128, x1, 0x01), _mm_srli_si128(x1, 8));
  const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), _mm_set_epi64x(0, 0x163cd6124), 0x00), _mm_srli_si128(x1, 4));
  const __m128i poly = _mm_set_epi64x(0x1F7011641, 0x1DB710641);
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), poly, 0x00);
  return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(x1, t), 1));
}
const bool kCanFold = [] {
  __builtin_cpu_init();  // may run before the run-time library's own initialisation
  return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}();
#endif

std::uint32_t SlicedCrc32(std::uint32_t crc, const std::uint8_t* data, std::size_t size) noexcept {
  std::uint32_t c = ~crc;
#if defined(__x86_64__)
  if (size >= 64 && kCanFold) {
    const std::size_t folded = size & ~std::size_t{15};
    c = FoldedCrc32(c, data, folded);
    data += folded;
    size -= folded;
  }
#endif
  for (; size >= 8; size -= 8, data += 8) {
    // Little-endian order of the bytes, whatever the machine's.
    const std::uint32_t low = (std::uint32_t{data[0]} | std::uint32_t{data[1]} << 8 | std::uint32_t{data[2]} << 16 | std::uint32_t{data[3]} << 24) ^ c;
    c = kSlice.t[7][low & 255] ^ kSlice.t[6][(low >> 8) & 255] ^ kSlice.t[5][(low >> 16) & 255] ^ kSlice.t[4][low >> 24] ^
        kSlice.t[3][data[4]] ^ kSlice.t[2][data[5]] ^ kSlice.t[1][data[6]] ^ kSlice.t[0][data[7]];
  }
  for (; size > 0; --size) c = kSlice.t[0][(c ^ *data++) & 255] ^ (c >> 8);
  return ~c;
}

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
// The steps over 4 to 512 'A's, each a power of two: a run's length below a big block is taken
// one step per bit set in it (runs of base64 'A's come in fours), so a short run costs a few
// steps rather than up to fifteen blocks and seven small blocks.
struct PowerSteps {
  BlockStep<4> s4;
  BlockStep<8> s8;
  BlockStep<16> s16;
  BlockStep<32> s32;
  BlockStep<128> s128;
  BlockStep<256> s256;
  BlockStep<512> s512;
};
const PowerSteps& Powers() {
  static const PowerSteps steps;
  return steps;
}

#if defined(__x86_64__)
// A run of 4 to 1,020 'A's in groups of four (base64 text comes in fours) in one step: the
// linear part of the step is the product with x^(8n) mod P, one carry-less multiplication and
// a reduction by four table lookups, where the power steps take up to seven steps of four.
struct GroupSteps {
  std::uint32_t power[BigRunBlock / 4];     // x^(8 * 4j) mod P, reflected
  std::uint32_t constant[BigRunBlock / 4];  // the CRC-32 of 4j 'A's from 0
  GroupSteps() {
    unsigned char letters[BigRunBlock], zeros[BigRunBlock];
    std::memset(letters, RunByte, sizeof letters);
    std::memset(zeros, 0, sizeof zeros);
    for (std::size_t j = 0; j < BigRunBlock / 4; ++j) {
      // The register after 4j zero bytes from 1 (the top bit, reflected) is the power itself.
      power[j] = ~static_cast<std::uint32_t>(crc32_z(~0x80000000u, zeros, 4 * j));
      constant[j] = static_cast<std::uint32_t>(crc32_z(0, letters, 4 * j));
    }
  }
};
const GroupSteps& Groups() {
  static const GroupSteps steps;
  return steps;
}
// v * x^(8 * 4j) mod P: the 63-bit product, one bit up, holds x^63 to x^32 in its low word,
// which four zero bytes' table steps reduce, and x^31 to x^0 in its high word.
VORN_CRC_FOLD_TARGET std::uint32_t AfterGroups(std::uint32_t v, std::size_t j) noexcept {
  const GroupSteps& g = Groups();
  const __m128i product = _mm_clmulepi64_si128(_mm_cvtsi32_si128(static_cast<int>(v)), _mm_cvtsi32_si128(static_cast<int>(g.power[j])), 0x00);
  const std::uint64_t r = static_cast<std::uint64_t>(_mm_cvtsi128_si64(product)) << 1;
  const auto low = static_cast<std::uint32_t>(r);
  const std::uint32_t reduced = kSlice.t[3][low & 255] ^ kSlice.t[2][(low >> 8) & 255] ^ kSlice.t[1][(low >> 16) & 255] ^ kSlice.t[0][low >> 24];
  return static_cast<std::uint32_t>(r >> 32) ^ reduced ^ g.constant[j];
}
#endif

}  // namespace

std::uint32_t RunCrc32OfA(std::uint32_t crc, std::size_t count) noexcept {
  const auto& big = BigStep();
  for (; count >= BigRunBlock; count -= BigRunBlock) crc = big(crc);
  if (count >= 4) {
#if defined(__x86_64__)
    if (kCanFold) {
      crc = AfterGroups(crc, count / 4);
      count &= 3;
    }
#endif
  }
  if (count >= 4) {
    const PowerSteps& p = Powers();
    if (count & 512) crc = p.s512(crc);
    if (count & 256) crc = p.s256(crc);
    if (count & 128) crc = p.s128(crc);
    if (count & 64) crc = Step()(crc);
    if (count & 32) crc = p.s32(crc);
    if (count & 16) crc = p.s16(crc);
    if (count & 8) crc = p.s8(crc);
    if (count & 4) crc = p.s4(crc);
    count &= 3;
  }
  static constexpr std::uint8_t rest[3] = {RunByte, RunByte, RunByte};
  return SlicedCrc32(crc, rest, count);
}

std::uint32_t RunCrc32(std::uint32_t crc, const std::uint8_t* data, std::size_t size) noexcept {
  const auto& step = Step();
  const auto& bigStep = BigStep();
  std::size_t plain = 0;  // the first byte not yet in `crc`
  std::size_t at = 0;     // where a block of 'A's may start
  while (at + RunBlock <= size) {
    if (IsRun(data + at)) {
      if (plain < at) crc = SlicedCrc32(crc, data + plain, at - plain);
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
  return SlicedCrc32(crc, data + plain, size - plain);
}

}  // namespace VORN::Engine::Simulation
