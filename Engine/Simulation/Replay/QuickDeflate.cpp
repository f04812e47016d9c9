#include "Engine/Simulation/Replay/QuickDeflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <span>

#include "Engine/Simulation/Replay/RunCrc32.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace VORN::Engine::Simulation {

namespace {

constexpr std::size_t MaxMatch = 258;
constexpr std::size_t MaxDistance = 32768;
constexpr std::size_t StoredMax = 65535;
constexpr int HashBits = 13;

constexpr int LiteralLengthSymbols = 286;
constexpr int DistanceSymbols = 30;
constexpr int CodeLengthSymbols = 19;
constexpr int EndOfBlock = 256;

constexpr std::array<std::uint16_t, 29> LengthBase{3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                   31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> LengthExtra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                   2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> DistanceBase{1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,    65,    97,    129,
                                                     193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> DistanceExtra{0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                                     6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which the code-length code's lengths are written.
constexpr std::array<std::uint8_t, CodeLengthSymbols> CodeLengthOrder{16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// The length code (index into LengthBase) of every match length 3 to 258.
constexpr std::array<std::uint8_t, MaxMatch + 1> MakeLengthCodes() {
  std::array<std::uint8_t, MaxMatch + 1> codes{};
  for (std::size_t length = 3; length <= MaxMatch; ++length) {
    std::uint8_t code = 0;
    while (code + 1u < LengthBase.size() && LengthBase[code + 1u] <= length) ++code;
    codes[length] = code;
  }
  return codes;
}
constexpr std::array<std::uint8_t, MaxMatch + 1> LengthCodes = MakeLengthCodes();

// The distance code of a distance 1 to 32,768: two codes per power of two past 4.
int DistanceCode(std::uint32_t distance) noexcept {
  const std::uint32_t x = distance - 1;
  if (x < 4) return static_cast<int>(x);
  const int top = 31 - std::countl_zero(x);
  return 2 * top + static_cast<int>((x >> (top - 1)) & 1);
}

std::uint64_t Load64(const std::uint8_t* at) noexcept {
  std::uint64_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}
std::uint32_t Load32(const std::uint8_t* at) noexcept {
  std::uint32_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}
// The count of equal leading bytes in memory of two words that differ (`x` their XOR).
std::size_t EqualBytes(std::uint64_t x) noexcept {
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<std::size_t>(std::countr_zero(x)) / 8;
  } else {
    return static_cast<std::size_t>(std::countl_zero(x)) / 8;
  }
}

// How many of the `limit` bytes at `a` equal those at `b`, from the first.
std::size_t CommonLength(const std::uint8_t* a, const std::uint8_t* b, std::size_t limit) noexcept {
  std::size_t i = 0;
  for (; i + 8 <= limit; i += 8) {
    if (const std::uint64_t x = Load64(a + i) ^ Load64(b + i)) return i + EqualBytes(x);
  }
  while (i < limit && a[i] == b[i]) ++i;
  return i;
}

// How many of the `limit` bytes at `at` are `byte`, from the first. `readable` bytes at `at`
// (at least `limit`) may be read: those past the limit are read but not counted.
std::size_t RunLength(const std::uint8_t* at, std::uint8_t byte, std::size_t limit, std::size_t readable) noexcept {
  std::size_t i = 0;
#if defined(__SSE2__)
  // Most runs between the text's other bytes are short, ended within the first sixteen bytes,
  // compared at once.
  const __m128i pattern16 = _mm_set1_epi8(static_cast<char>(byte));
  for (; i < limit && i + 16 <= readable; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + i));
    const std::uint32_t others = ~static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, pattern16))) & 0xffffu;
    if (others != 0) return std::min(limit, i + static_cast<std::size_t>(std::countr_zero(others)));
  }
  if (i >= limit) return limit;
#endif
  const std::uint64_t pattern = 0x0101010101010101ull * byte;
  // Runs are long: 32 bytes a step while they hold.
  for (; i + 32 <= limit; i += 32) {
    if (((Load64(at + i) ^ pattern) | (Load64(at + i + 8) ^ pattern) | (Load64(at + i + 16) ^ pattern) | (Load64(at + i + 24) ^ pattern)) != 0) break;
  }
  for (; i + 8 <= limit; i += 8) {
    if (const std::uint64_t x = Load64(at + i) ^ pattern) return i + EqualBytes(x);
  }
  while (i < limit && at[i] == byte) ++i;
  return i;
}

// A literal (Distance 0, Value the byte), a match (Value its length, Distance its distance) or
// Value matches of the longest length at distance 1 (Distance Repeats: the middle of a long run).
constexpr std::uint16_t Repeats = 0xffff;
struct Token {
  std::uint16_t Value;
  std::uint16_t Distance;
};

// How often each literal/length and distance symbol occurs in the tokens, counted as the parse
// makes them (a pass over the tokens afterwards would read them all again).
struct Frequencies {
  std::array<std::uint32_t, LiteralLengthSymbols> literal{};
  std::array<std::uint32_t, DistanceSymbols> distance{};
  void Literal(std::uint8_t byte) noexcept { ++literal[byte]; }
  void Match(std::size_t length, std::uint32_t distanceOfMatch) noexcept {
    ++literal[257u + LengthCodes[length]];
    ++distance[static_cast<std::size_t>(DistanceCode(distanceOfMatch))];
  }
  // `count` matches of the longest length at distance 1.
  void Repeats(std::uint32_t count) noexcept {
    literal[257u + LengthCodes[MaxMatch]] += count;
    distance[0] += count;
  }
};

// Room for tokens, kept by each thread from call to call (never cleared: every token read was
// written).
struct TokenRoom {
  std::unique_ptr<Token[]> tokens;
  std::size_t capacity = 0;
  Token* Reserve(std::size_t count) {
    if (capacity < count) {
      tokens = std::make_unique_for_overwrite<Token[]>(count);
      capacity = count;
    }
    return tokens.get();
  }
};

// Runs of 'A' at least this long count in the CRC-32 without being read again.
constexpr std::size_t CrcRun = 64;

// The tokens of a run of `run` bytes `byte` that follows the same byte.
Token* RunTokens(Token* out, std::uint8_t byte, std::size_t run, Frequencies& frequencies) noexcept {
  for (std::size_t whole = run / MaxMatch; whole > 0;) {
    const std::size_t n = std::min<std::size_t>(whole, 0xffff);
    *out++ = {static_cast<std::uint16_t>(n), Repeats};
    frequencies.Repeats(static_cast<std::uint32_t>(n));
    whole -= n;
  }
  run %= MaxMatch;
  if (run >= 3) {
    *out++ = {static_cast<std::uint16_t>(run), 1};
    frequencies.Match(run, 1);
  } else {
    for (; run > 0; --run) {
      *out++ = {byte, 0};
      frequencies.Literal(byte);
    }
  }
  return out;
}

// The runs of 'A' a caller named that count: four bytes or longer, in order and apart, within
// the data (others are dropped).
void ValidRuns(std::span<const RunOfA> runs, std::size_t size, std::vector<RunOfA>& valid) {
  valid.clear();
  std::size_t end = 0;
  for (const RunOfA& run : runs) {
    const std::size_t start = run.Start, stop = start + run.Length;
    if (run.Length < 4 || start < end || stop > size) continue;
    valid.push_back(run);
    end = stop;
  }
}

// One entry of the match table: where four bytes were last seen, and how many bytes from there
// a match may take (up to the next stretch of 'A's).
struct Slot {
  std::uint32_t Position;  // + 1; 0 for none
  std::uint32_t Readable;
};

// The count, up to three, of the 'A's just before `at` and not before `from`.
std::size_t LettersBefore(const std::uint8_t* data, std::size_t from, std::size_t at) noexcept {
  std::size_t count = 0;
  while (count < 3 && at - count > from && data[at - count - 1] == 'A') ++count;
  return count;
}

// The first position at or after `from` where four 'A's start (`size` for none), the bytes of
// the named run `runs[next]` and after it taken as 'A' without being read. `from` is not
// preceded by an 'A' that the stretch would continue.
std::size_t FindStretch(const std::uint8_t* data, std::size_t from, std::size_t size, std::span<const RunOfA> runs, std::size_t next) noexcept {
  const std::size_t stop = next < runs.size() ? runs[next].Start : size;
  std::size_t i = from;
#if defined(__SSE2__)
  // Sixteen bytes compared at once, the next window 13 bytes on, so that every four bytes that
  // may start a stretch lie whole in a window: a stretch of the text follows a few other bytes,
  // mostly within the first window. The bytes of a window past `stop` (the named run's, never
  // written) are read but not counted; a window stays within the data.
  const __m128i letters16 = _mm_set1_epi8('A');
  while (i < stop && i + 16 <= size) {
    const std::size_t real = std::min<std::size_t>(16, stop - i);
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const std::uint32_t letters = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, letters16))) & ((1u << real) - 1);
    if (const std::uint32_t starts = letters & (letters >> 1) & (letters >> 2) & (letters >> 3)) {
      return i + static_cast<std::size_t>(std::countr_zero(starts));
    }
    if (real < 16) {
      i = stop;
      break;
    }
    i += 13;
  }
  if (i >= stop) return stop < size ? stop - LettersBefore(data, from, stop) : size;
#endif
  // The data's last bytes (or all of them without SSE2), a byte at a time.
  constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull, letters = ones * 'A';
  std::size_t count = LettersBefore(data, from, i);  // of the 'A's just before i
  for (; i < stop; ++i) {
    // Eight bytes without an 'A' at once (the text between runs is mostly other letters).
    if (count == 0) {
      while (i + 8 <= stop) {
        const std::uint64_t x = Load64(data + i) ^ letters;
        if (((x - ones) & ~x & highs) != 0) break;
        i += 8;
      }
      if (i == stop) break;
    }
    if (data[i] != 'A') {
      count = 0;
    } else if (++count == 4) {
      return i - 3;
    }
  }
  return stop < size ? stop - count : size;
}

// A greedy parse of the data into `tokens` (room for one per byte); returns the tokens' end,
// sets `crc` to the data's CRC-32 and counts the tokens' symbols in `frequencies` (zero
// before). Every stretch of four 'A's or more is coded whole as a run (an 'A', then matches at
// distance 1), and no literal or match takes a byte of one: so the named runs `runs` (valid
// ones, each inside such a stretch) need never be read, and the tokens are the same whichever
// runs are named.
Token* Parse(const std::uint8_t* data, std::size_t size, std::span<const RunOfA> runs, Token* tokens, std::vector<Slot>& table,
             std::uint32_t& crc, Frequencies& frequencies) {
  table.assign(std::size_t{1} << HashBits, Slot{0, 0});
  crc = 0;
  std::size_t summed = 0;      // the first byte not yet in `crc`
  std::size_t next = 0;        // the first named run not yet passed
  std::size_t stretchEnd = 0;  // of the last stretch of 'A's coded
  std::size_t stretch = FindStretch(data, 0, size, runs, next);
  Token* out = tokens;
  std::size_t p = 0;
  while (p < size) {
    const std::uint8_t before = p == 0 ? 0 : p == stretchEnd ? std::uint8_t{'A'} : data[p - 1];
    if (p == stretch) {
      std::size_t at = p;
      for (;;) {
        const std::size_t stop = next < runs.size() ? runs[next].Start : size;
        at += RunLength(data + at, 'A', stop - at, size - at);
        if (at < stop || stop == size) break;
        crc = RunCrc32(crc, data + summed, at - summed);
        crc = RunCrc32OfA(crc, runs[next].Length);
        at += runs[next].Length;
        summed = at;
        ++next;
      }
      if (before == 'A') {
        out = RunTokens(out, 'A', at - p, frequencies);
      } else {
        *out++ = {'A', 0};
        frequencies.Literal('A');
        out = RunTokens(out, 'A', at - p - 1, frequencies);
      }
      p = stretchEnd = at;
      stretch = FindStretch(data, p, size, runs, next);
      continue;
    }
    const std::size_t limit = std::min(MaxMatch, stretch - p);
    // A run of the byte before, measured whole: matches of the longest length, then the rest.
    if (p > 0 && limit >= 3 && data[p] == before && data[p + 1] == before && data[p + 2] == before) {
      const std::size_t run = RunLength(data + p, before, stretch - p, size - p);
      p += run;
      out = RunTokens(out, before, run, frequencies);
      continue;
    }
    if (limit >= 4) {
      const std::uint32_t value = Load32(data + p);
      Slot& slot = table[(value * 2654435761u) >> (32 - HashBits)];
      const Slot candidate = slot;
      slot = {static_cast<std::uint32_t>(p + 1), static_cast<std::uint32_t>(limit)};
      if (candidate.Position > 0 && p + 1 - candidate.Position <= MaxDistance && Load32(data + candidate.Position - 1) == value) {
        const std::size_t readable = std::min<std::size_t>(limit, candidate.Readable);
        const std::size_t length = 4 + CommonLength(data + candidate.Position + 3, data + p + 4, readable - 4);
        const auto distance = static_cast<std::uint32_t>(p + 1 - candidate.Position);
        *out++ = {static_cast<std::uint16_t>(length), static_cast<std::uint16_t>(distance)};
        frequencies.Match(length, distance);
        p += length;
        continue;
      }
    }
    *out++ = {data[p], 0};
    frequencies.Literal(data[p]);
    ++p;
  }
  crc = RunCrc32(crc, data + summed, size - summed);
  return out;
}

// Huffman code lengths of at most `maxBits` for the `count` symbols of `frequencies`: none for a
// symbol that does not occur, and at least two symbols coded, so that the code is complete.
void MakeLengths(const std::uint32_t* frequencies, int count, int maxBits, std::uint8_t* lengths) {
  std::array<std::uint64_t, LiteralLengthSymbols> weight{};
  int used = 0;
  for (int s = 0; s < count; ++s) {
    weight[static_cast<std::size_t>(s)] = frequencies[s];
    used += frequencies[s] > 0;
  }
  for (int s = 0; used < 2; ++s) {
    if (weight[static_cast<std::size_t>(s)] == 0) {
      weight[static_cast<std::size_t>(s)] = 1;
      ++used;
    }
  }
  std::array<std::pair<std::uint64_t, int>, LiteralLengthSymbols> leaves;
  std::array<std::uint64_t, 2 * LiteralLengthSymbols> nodeWeight;
  std::array<int, 2 * LiteralLengthSymbols> parent;
  std::array<int, 2 * LiteralLengthSymbols> depth;
  for (;;) {
    int m = 0;
    for (int s = 0; s < count; ++s) {
      if (weight[static_cast<std::size_t>(s)] > 0) leaves[static_cast<std::size_t>(m++)] = {weight[static_cast<std::size_t>(s)], s};
    }
    std::sort(leaves.begin(), leaves.begin() + m);
    for (int i = 0; i < m; ++i) nodeWeight[static_cast<std::size_t>(i)] = leaves[static_cast<std::size_t>(i)].first;
    // Two queues: the leaves in order, and the inner nodes, made in order of weight.
    int nextLeaf = 0, nextInner = m, made = m;
    auto take = [&] {
      if (nextLeaf < m && (nextInner == made || nodeWeight[static_cast<std::size_t>(nextLeaf)] <= nodeWeight[static_cast<std::size_t>(nextInner)])) {
        return nextLeaf++;
      }
      return nextInner++;
    };
    while (made < 2 * m - 1) {
      const int a = take();
      const int b = take();
      nodeWeight[static_cast<std::size_t>(made)] = nodeWeight[static_cast<std::size_t>(a)] + nodeWeight[static_cast<std::size_t>(b)];
      parent[static_cast<std::size_t>(a)] = made;
      parent[static_cast<std::size_t>(b)] = made;
      ++made;
    }
    depth[static_cast<std::size_t>(made - 1)] = 0;
    int longest = 0;
    for (int i = made - 2; i >= 0; --i) {
      depth[static_cast<std::size_t>(i)] = depth[static_cast<std::size_t>(parent[static_cast<std::size_t>(i)])] + 1;
      if (i < m) longest = std::max(longest, depth[static_cast<std::size_t>(i)]);
    }
    if (longest <= maxBits) {
      std::fill(lengths, lengths + count, std::uint8_t{0});
      for (int i = 0; i < m; ++i) lengths[leaves[static_cast<std::size_t>(i)].second] = static_cast<std::uint8_t>(depth[static_cast<std::size_t>(i)]);
      return;
    }
    // Too deep: flatten the weights and build again (all equal at worst, a balanced tree).
    for (int s = 0; s < count; ++s) {
      auto& w = weight[static_cast<std::size_t>(s)];
      if (w > 0) w = (w + 1) / 2;
    }
  }
}

// The canonical codes of `lengths`, bit-reversed as Deflate writes them.
void MakeCodes(const std::uint8_t* lengths, int count, std::uint16_t* codes) {
  std::array<int, 16> perLength{};
  for (int s = 0; s < count; ++s) ++perLength[lengths[s]];
  perLength[0] = 0;
  std::array<std::uint32_t, 16> next{};
  std::uint32_t code = 0;
  for (int bits = 1; bits < 16; ++bits) {
    code = (code + static_cast<std::uint32_t>(perLength[static_cast<std::size_t>(bits - 1)])) << 1;
    next[static_cast<std::size_t>(bits)] = code;
  }
  for (int s = 0; s < count; ++s) {
    const int bits = lengths[s];
    if (bits == 0) {
      codes[s] = 0;
      continue;
    }
    const std::uint32_t value = next[static_cast<std::size_t>(bits)]++;
    std::uint32_t reversed = 0;
    for (int b = 0; b < bits; ++b) reversed |= ((value >> b) & 1u) << (bits - 1 - b);
    codes[s] = static_cast<std::uint16_t>(reversed);
  }
}

// Writes bits from the lowest up into a buffer with room for all of them and 8 bytes more. The
// bits held are stored as a whole word after every Put and the pointer moved past the bytes
// they fill (the word's other bytes are written again by the next store): no branch per code.
class BitWriter {
 public:
  explicit BitWriter(std::uint8_t* out) noexcept : m_out(out) {}
  // `value` has no bits set at or above `bits`, at most 56.
  void Put(std::uint64_t value, int bits) noexcept {
    m_bits |= value << m_count;
    m_count += bits;
    std::uint64_t word = m_bits;
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    std::memcpy(m_out, &word, sizeof word);
    const int whole = m_count >> 3;
    m_out += whole;
    m_bits >>= 8 * whole;
    m_count &= 7;
  }
  // Pads to a byte boundary and writes what is held.
  void Align() noexcept {
    if (m_count > 0) *m_out++ = static_cast<std::uint8_t>(m_bits);
    m_bits = 0;
    m_count = 0;
  }
  void Bytes(const std::uint8_t* data, std::size_t size) noexcept {
    if (size > 0) std::memcpy(m_out, data, size);
    m_out += size;
  }
  void Fill(std::uint8_t byte, std::size_t size) noexcept {
    if (size > 0) std::memset(m_out, byte, size);
    m_out += size;
  }
  std::uint8_t* End() const noexcept { return m_out; }

 private:
  std::uint8_t* m_out;
  std::uint64_t m_bits = 0;
  int m_count = 0;  // below 8 between calls
};

// A code-length symbol with its extra bits.
struct LengthToken {
  std::uint8_t Symbol;
  std::uint8_t Extra;
};

// The code-length symbols of `lengths` (runs of zeros and repeats shortened).
void RunLengths(const std::uint8_t* lengths, int count, std::vector<LengthToken>& out) {
  out.clear();
  for (int i = 0; i < count;) {
    const std::uint8_t value = lengths[i];
    int run = 1;
    while (i + run < count && lengths[i + run] == value) ++run;
    i += run;
    if (value == 0) {
      for (; run >= 11; run -= std::min(run, 138)) out.push_back({18, static_cast<std::uint8_t>(std::min(run, 138) - 11)});
      if (run >= 3) {
        out.push_back({17, static_cast<std::uint8_t>(run - 3)});
        run = 0;
      }
    } else {
      out.push_back({value, 0});
      --run;
      for (; run >= 3; run -= std::min(run, 6)) out.push_back({16, static_cast<std::uint8_t>(std::min(run, 6) - 3)});
    }
    for (; run > 0; --run) out.push_back({value, 0});
  }
}

constexpr int CodeLengthExtraBits(int symbol) noexcept { return symbol == 16 ? 2 : symbol == 17 ? 3 : symbol == 18 ? 7 : 0; }

}  // namespace

std::uint32_t QuickDeflate(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out, std::span<const RunOfA> runs) {
  thread_local TokenRoom room;
  thread_local std::vector<Slot> table;
  thread_local std::vector<RunOfA> named;
  thread_local std::vector<LengthToken> lengthTokens;
  std::uint32_t crc;
  Token* const first = room.Reserve(size);
  ValidRuns(runs, size, named);
  Frequencies frequencies;
  const std::span<const Token> tokens(first, Parse(data, size, named, first, table, crc, frequencies));
  std::array<std::uint32_t, LiteralLengthSymbols>& literalFrequency = frequencies.literal;
  const std::array<std::uint32_t, DistanceSymbols>& distanceFrequency = frequencies.distance;
  literalFrequency[EndOfBlock] = 1;
  std::array<std::uint8_t, LiteralLengthSymbols + DistanceSymbols> lengths{};
  std::uint8_t* literalLengths = lengths.data();
  MakeLengths(literalFrequency.data(), LiteralLengthSymbols, 15, literalLengths);
  int literalCount = LiteralLengthSymbols;
  while (literalCount > 257 && literalLengths[literalCount - 1] == 0) --literalCount;
  // The distance lengths follow the literal ones: the code-length code runs over both.
  std::array<std::uint8_t, DistanceSymbols> distanceLengths{};
  MakeLengths(distanceFrequency.data(), DistanceSymbols, 15, distanceLengths.data());
  int distanceCount = DistanceSymbols;
  while (distanceCount > 1 && distanceLengths[static_cast<std::size_t>(distanceCount - 1)] == 0) --distanceCount;
  std::copy(distanceLengths.begin(), distanceLengths.begin() + distanceCount, lengths.begin() + literalCount);
  RunLengths(lengths.data(), literalCount + distanceCount, lengthTokens);

  std::array<std::uint32_t, CodeLengthSymbols> lengthFrequency{};
  for (const LengthToken& token : lengthTokens) ++lengthFrequency[token.Symbol];
  std::array<std::uint8_t, CodeLengthSymbols> lengthLengths{};
  MakeLengths(lengthFrequency.data(), CodeLengthSymbols, 7, lengthLengths.data());
  int orderCount = CodeLengthSymbols;
  while (orderCount > 4 && lengthLengths[CodeLengthOrder[static_cast<std::size_t>(orderCount - 1)]] == 0) --orderCount;

  // The block's size in bits, to choose it or stored blocks.
  std::uint64_t bits = 3 + 5 + 5 + 4 + 3 * static_cast<std::uint64_t>(orderCount);
  for (const LengthToken& token : lengthTokens) bits += lengthLengths[token.Symbol] + static_cast<std::uint64_t>(CodeLengthExtraBits(token.Symbol));
  for (int s = 0; s < LiteralLengthSymbols; ++s) {
    std::uint64_t each = literalLengths[s];
    if (s > 256) each += LengthExtra[static_cast<std::size_t>(s - 257)];
    bits += each * literalFrequency[static_cast<std::size_t>(s)];
  }
  for (int s = 0; s < DistanceSymbols; ++s) {
    bits += (std::uint64_t{distanceLengths[static_cast<std::size_t>(s)]} + DistanceExtra[static_cast<std::size_t>(s)]) *
            distanceFrequency[static_cast<std::size_t>(s)];
  }
  const std::size_t storedBlocks = std::max<std::size_t>(1, (size + StoredMax - 1) / StoredMax);
  const std::uint64_t storedBytes = size + 5 * storedBlocks;

  // Room for the smaller of the two forms, the closing empty stored block and the bit writer's
  // last word.
  out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(storedBytes, bits / 8 + 1)) + 16);
  BitWriter writer(out.data());
  if (bits / 8 + 1 >= storedBytes) {
    for (std::size_t at = 0, block = 0; block < storedBlocks; ++block) {
      const std::size_t n = std::min(StoredMax, size - at);
      writer.Put(0, 3);  // not final, stored
      writer.Align();
      const std::uint8_t head[4] = {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(~n),
                                    static_cast<std::uint8_t>(~n >> 8)};
      writer.Bytes(head, sizeof head);
      // The named runs' bytes were never written: their 'A's are.
      std::size_t from = at;
      for (const RunOfA& run : named) {
        const std::size_t start = std::max<std::size_t>(run.Start, from), end = std::min<std::size_t>(run.Start + run.Length, at + n);
        if (start >= end) continue;
        writer.Bytes(data + from, start - from);
        writer.Fill('A', end - start);
        from = end;
      }
      writer.Bytes(data + from, at + n - from);
      at += n;
    }
  } else {
    std::array<std::uint16_t, LiteralLengthSymbols> literalCodes;
    std::array<std::uint16_t, DistanceSymbols> distanceCodes;
    std::array<std::uint16_t, CodeLengthSymbols> lengthCodes;
    MakeCodes(literalLengths, literalCount, literalCodes.data());  // the distance lengths follow
    MakeCodes(distanceLengths.data(), DistanceSymbols, distanceCodes.data());
    MakeCodes(lengthLengths.data(), CodeLengthSymbols, lengthCodes.data());
    writer.Put(2 << 1, 3);  // not final, dynamic codes
    writer.Put(static_cast<std::uint32_t>(literalCount - 257), 5);
    writer.Put(static_cast<std::uint32_t>(distanceCount - 1), 5);
    writer.Put(static_cast<std::uint32_t>(orderCount - 4), 4);
    for (int i = 0; i < orderCount; ++i) writer.Put(lengthLengths[CodeLengthOrder[static_cast<std::size_t>(i)]], 3);
    for (const LengthToken& token : lengthTokens) {
      writer.Put(lengthCodes[token.Symbol], lengthLengths[token.Symbol]);
      if (const int extra = CodeLengthExtraBits(token.Symbol)) writer.Put(token.Extra, extra);
    }
    // A longest match at distance 1 in one piece: its length code, no extra bits, its distance;
    // as many as fill 48 bits in one Put.
    const std::size_t longest = 257u + LengthCodes[MaxMatch];
    const std::uint64_t repeat = literalCodes[longest] | (std::uint64_t{distanceCodes[0]} << literalLengths[longest]);
    const int repeatBits = literalLengths[longest] + distanceLengths[0];
    const int repeatsPerPut = 48 / repeatBits;
    std::uint64_t repeats = 0;
    for (int i = 0; i < repeatsPerPut; ++i) repeats |= repeat << (i * repeatBits);
    // Every match length's code with its extra bits.
    std::array<std::uint32_t, MaxMatch + 1> lengthValue{};
    std::array<std::uint8_t, MaxMatch + 1> lengthBits{};
    for (std::size_t length = 3; length <= MaxMatch; ++length) {
      const std::size_t code = LengthCodes[length];
      lengthValue[length] = literalCodes[257 + code] | (static_cast<std::uint32_t>(length - LengthBase[code]) << literalLengths[257 + code]);
      lengthBits[length] = static_cast<std::uint8_t>(literalLengths[257 + code] + LengthExtra[code]);
    }
    for (const Token& token : tokens) {
      if (token.Distance == 0) {
        writer.Put(literalCodes[token.Value], literalLengths[token.Value]);
        continue;
      }
      if (token.Distance == Repeats) {
        std::uint32_t n = token.Value;
        for (; n >= static_cast<std::uint32_t>(repeatsPerPut); n -= static_cast<std::uint32_t>(repeatsPerPut)) {
          writer.Put(repeats, repeatsPerPut * repeatBits);
        }
        if (n > 0) writer.Put(repeats & ((std::uint64_t{1} << (n * static_cast<std::uint32_t>(repeatBits))) - 1), static_cast<int>(n) * repeatBits);
        continue;
      }
      // The length's code and extra bits, then the distance's: at most 20 and 28 bits.
      const auto distance = static_cast<std::size_t>(DistanceCode(token.Distance));
      const std::uint64_t distanceValue =
          distanceCodes[distance] | (static_cast<std::uint64_t>(token.Distance - DistanceBase[distance]) << distanceLengths[distance]);
      const int bitsOfLength = lengthBits[token.Value];
      writer.Put(lengthValue[token.Value] | (distanceValue << bitsOfLength), bitsOfLength + distanceLengths[distance] + DistanceExtra[distance]);
    }
    writer.Put(literalCodes[EndOfBlock], literalLengths[EndOfBlock]);
  }
  // The sync flush: an empty stored block.
  writer.Put(0, 3);
  writer.Align();
  constexpr std::uint8_t empty[4] = {0x00, 0x00, 0xff, 0xff};
  writer.Bytes(empty, sizeof empty);
  out.resize(static_cast<std::size_t>(writer.End() - out.data()));
  return crc;
}

}  // namespace VORN::Engine::Simulation
