#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Engine/Data/Loading/PublishedMedia.h"
#include "Engine/Simulation/Replay/Base64.h"
#include "Engine/Simulation/Replay/QuickDeflate.h"
#include "Engine/Simulation/Replay/RunCrc32.h"

namespace VORN::Engine::Simulation {
namespace {

// Byte strings shaped like a recording's: runs of one byte of many lengths (zero bytes in the
// records, 'A' in their base64 text) between short stretches of other bytes, at every offset.
std::vector<std::string> RunShapedInputs(char run) {
  std::vector<std::string> inputs;
  std::uint32_t state = 7;
  auto next = [&] {
    state = state * 1103515245u + 12345u;
    return static_cast<char>(state >> 24);
  };
  for (std::size_t runLength : {0u, 1u, 23u, 24u, 25u, 47u, 48u, 63u, 64u, 65u, 127u, 128u, 129u, 300u, 1023u, 1024u, 1025u, 1087u, 2048u, 2111u}) {
    for (std::size_t before = 0; before < 5; ++before) {
      for (std::size_t after = 0; after < 4; ++after) {
        std::string s;
        for (std::size_t i = 0; i < before; ++i) s += next();
        s.append(runLength, run);
        for (std::size_t i = 0; i < after; ++i) s += next();
        s.append(runLength / 2, run);
        inputs.push_back(s);
      }
    }
  }
  std::string random(5000, '\0');
  for (char& c : random) c = next();
  inputs.push_back(random);
  inputs.push_back(std::string(100000, run));
  return inputs;
}

TEST(ReplayEncoding, Base64OfZeroRunsAndOtherBytesReadsBack) {
  // The encoder writes runs of zero bytes without lookups: every length and position of a
  // run next to other bytes must give the standard text, which the decoder reads back.
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  auto reference = [&](const std::string& bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
      std::uint32_t v = 0;
      const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
      for (std::size_t k = 0; k < 3; ++k) v = (v << 8) | (k < n ? static_cast<std::uint8_t>(bytes[i + k]) : 0u);
      for (std::size_t k = 0; k < 4; ++k) text += k <= n ? alphabet[(v >> (18 - 6 * k)) & 63] : '=';
    }
    return text;
  };
  for (const std::string& bytes : RunShapedInputs('\0')) {
    const std::string text = EncodeBase64(bytes);
    ASSERT_EQ(text, reference(bytes)) << bytes.size() << " bytes";
    ASSERT_EQ(QVBridge::DecodeBase64(text), bytes) << bytes.size() << " bytes";
  }
  // Appending keeps what the string held.
  std::string out = "head";
  const std::uint8_t zeros[30] = {};
  AppendBase64(out, zeros, sizeof zeros);
  EXPECT_EQ(out, "head" + std::string(40, 'A'));
}

TEST(ReplayEncoding, Base64WrittenInPiecesIsTheTextOfTheWholeBytes) {
  // A record's text is written from its pieces, its zero runs given by their length alone:
  // wherever the pieces cut the 3-byte groups, the text must be the one of the bytes in one run,
  // and end exactly where that text ends.
  for (const std::size_t step : {1u, 2u, 5u, 31u, 1000u}) {
    for (const std::string& bytes : RunShapedInputs('\0')) {
      std::string text(Base64Size(bytes.size()) + 1, '#');
      Base64Writer writer(text.data());
      std::vector<RunOfA> runs;
      writer.NoteRuns(&runs, text.data());
      std::size_t piece = 0;
      for (std::size_t at = 0; at < bytes.size(); ++piece) {
        const std::size_t n = std::min(bytes.size() - at, step + piece % 3);
        const bool zeros = bytes.find_first_not_of('\0', at) >= at + n;
        if (zeros && piece % 2 == 0) {
          writer.Zeros(n);
        } else {
          writer.Bytes(reinterpret_cast<const std::uint8_t*>(bytes.data() + at), n);
        }
        at += n;
      }
      const char* end = writer.Finish();
      ASSERT_EQ(end - text.data(), static_cast<std::ptrdiff_t>(Base64Size(bytes.size()))) << bytes.size() << " bytes, step " << step;
      ASSERT_EQ(text.back(), '#');
      // The runs noted are in order and left unwritten; with their 'A's the text is whole.
      for (std::size_t r = 0; r < runs.size(); ++r) {
        ASSERT_TRUE(r == 0 || runs[r].Start > runs[r - 1].Start + runs[r - 1].Length);
        ASSERT_LE(runs[r].Start + runs[r].Length, Base64Size(bytes.size()));
        ASSERT_EQ(text.substr(runs[r].Start, runs[r].Length), std::string(runs[r].Length, '#'));
        text.replace(runs[r].Start, runs[r].Length, runs[r].Length, 'A');
      }
      ASSERT_EQ(text.substr(0, Base64Size(bytes.size())), EncodeBase64(bytes)) << bytes.size() << " bytes, step " << step;
    }
  }
}

TEST(ReplayEncoding, RunCrcEqualsZlibsCrc) {
  // Runs of 'A' are taken a block at a time: the CRC must still be zlib's, from any start value.
  for (const std::string& text : RunShapedInputs('A')) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    for (const std::uint32_t start : {0u, 0xDEADBEEFu}) {
      ASSERT_EQ(RunCrc32(start, data, text.size()), static_cast<std::uint32_t>(crc32_z(start, data, text.size())))
          << text.size() << " bytes from " << start;
    }
  }
  EXPECT_EQ(RunCrc32(0, nullptr, 0), 0u);
  // A run of 'A' not read is taken a power-of-two block at a time: every length must still
  // give the CRC of its 'A's.
  const std::string letters(5000, 'A');
  for (std::size_t count = 0; count <= letters.size(); count += count < 2100 ? 1 : 97) {
    ASSERT_EQ(RunCrc32OfA(0xDEADBEEFu, count),
              static_cast<std::uint32_t>(crc32_z(0xDEADBEEFu, reinterpret_cast<const std::uint8_t*>(letters.data()), count)))
        << count << " 'A's";
  }
  // Text between runs is folded 64 bytes at a time and its last bytes taken from tables: every
  // length across those steps, at every alignment, must still give zlib's CRC.
  std::string random(604, '\0');
  std::uint32_t state = 11;
  for (char& c : random) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
  for (std::size_t size = 0; size <= 600; ++size) {
    for (std::size_t offset = 0; offset < 4; ++offset) {
      const auto* data = reinterpret_cast<const std::uint8_t*>(random.data()) + offset;
      ASSERT_EQ(RunCrc32(0xDEADBEEFu, data, size), static_cast<std::uint32_t>(crc32_z(0xDEADBEEFu, data, size)))
          << size << " bytes at " << offset;
    }
  }
}

// Inflates raw Deflate data that ends on a sync flush with an empty window: the bytes, or why
// not. With `final` the data must end the stream instead.
std::string Inflate(const std::vector<std::uint8_t>& compressed, std::string& error, bool final = false) {
  z_stream stream{};
  if (inflateInit2(&stream, -15) != Z_OK) {
    error = "no inflater";
    return {};
  }
  std::string out;
  std::vector<char> buffer(1 << 16);
  stream.next_in = const_cast<Bytef*>(compressed.data());
  stream.avail_in = static_cast<uInt>(compressed.size());
  int result = Z_OK;
  while (result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
    stream.avail_out = static_cast<uInt>(buffer.size());
    result = inflate(&stream, Z_SYNC_FLUSH);
    out.append(buffer.data(), buffer.size() - stream.avail_out);
    if (result == Z_OK && stream.avail_in == 0 && stream.avail_out > 0) break;
  }
  if (final ? result != Z_STREAM_END : result != Z_OK) error = "inflate answered " + std::to_string(result);
  if (stream.avail_in != 0) error += " and left " + std::to_string(stream.avail_in) + " bytes";
  inflateEnd(&stream);
  return out;
}

TEST(ReplayEncoding, QuickDeflateInflatesBackAsPiecesOfOneStream) {
  // Every input must inflate back exactly from an empty window, end on a sync flush with all
  // its bytes used, and give zlib's CRC-32: runs of 'A' of every length around the longest
  // match, runs of other bytes, repeats near the farthest distance, text Huffman codes must
  // flatten, and random bytes (stored blocks, several of them past 64 KB).
  std::vector<std::string> inputs = RunShapedInputs('A');
  std::uint32_t state = 99;
  auto next = [&] {
    state = state * 1103515245u + 12345u;
    return static_cast<char>(state >> 24);
  };
  for (std::size_t run : {2u, 3u, 4u, 257u, 258u, 259u, 260u, 261u, 515u, 516u, 517u, 518u, 519u, 70000u}) {
    inputs.push_back("QU" + std::string(run, 'A') + "x" + std::string(run, 'z') + std::string(run, '\xff'));
  }
  for (std::size_t distance : {3u, 4u, 5000u, 32767u, 32768u, 32769u, 40000u}) {
    std::string block(distance, '\0');
    for (char& c : block) c = next();
    inputs.push_back(block + block.substr(0, 600) + "tail" + block);
  }
  std::string skewed;  // Fibonacci frequencies: a plain Huffman code of them runs past 15 bits
  for (std::uint32_t a = 1, b = 1, symbol = 0; symbol < 26; ++symbol, std::swap(a, b), b += a) skewed.append(a, static_cast<char>('a' + symbol));
  for (std::size_t i = skewed.size() - 1; i > 0; --i) std::swap(skewed[i], skewed[static_cast<std::size_t>(static_cast<std::uint8_t>(next())) * 7919 % (i + 1)]);
  inputs.push_back(skewed);
  std::string random(200000, '\0');
  for (char& c : random) c = next();
  inputs.push_back(random);
  // Short stretches of 'A' at every place within and across the sixteen bytes the search for
  // stretches compares at once, just before a named run (whose letters before it join it) and
  // in the data's last sixteen bytes.
  for (std::size_t offset = 0; offset < 18; ++offset) {
    for (std::size_t letters = 1; letters <= 5; ++letters) {
      std::string shape;
      for (std::size_t i = 0; i < offset; ++i) shape += static_cast<char>('a' + i);
      shape.append(letters, 'A');
      shape += '/';
      shape.append(letters + 20, 'A');
      for (std::size_t i = 0; i < offset % 7; ++i) shape += static_cast<char>('0' + i);
      shape.append(letters, 'A');
      inputs.push_back(shape);
    }
  }
  // Stored blocks with named runs among their bytes, one across a block's end.
  std::string stored = random.substr(0, 100000);
  for (std::size_t at = 500; at + 40 < stored.size(); at += 1000) stored.replace(at, 9, 9, 'A');
  stored.replace(65530, 12, 12, 'A');
  inputs.push_back(stored);

  // Runs of 'A' as a writer names them: inside the stretches of 'A' (a byte off both ends),
  // each cut in two touching halves, with one past the data and one out of order, ignored.
  // Their bytes are never read: overwritten before compressing, they still come back as 'A's,
  // and the bytes are the same as without them.
  auto runsOf = [](const std::string& input) {
    std::vector<RunOfA> runs;
    for (std::size_t at = 0; (at = input.find('A', at)) != std::string::npos;) {
      const std::size_t end = std::min(input.find_first_not_of('A', at), input.size());
      if (end - at >= 6) {
        const auto start = static_cast<std::uint32_t>(at + 1);
        const auto half = static_cast<std::uint32_t>((end - at - 2) / 2);
        runs.push_back({start, half});
        runs.push_back({start + half, static_cast<std::uint32_t>(end - at - 2 - half)});
        runs.push_back({start, 3});
      }
      at = end;
    }
    runs.push_back({static_cast<std::uint32_t>(input.size()), 10});
    return runs;
  };
  std::vector<std::uint8_t> compressed, unnamed, joined;
  std::string whole;
  for (const std::string& input : inputs) {
    for (const bool named : {false, true}) {
      SCOPED_TRACE(named ? "runs named" : "runs found");
      const auto* data = reinterpret_cast<const std::uint8_t*>(input.data());
      const std::vector<RunOfA> runs = named ? runsOf(input) : std::vector<RunOfA>{};
      std::string unwritten = input;
      for (std::size_t r = 0; r + 1 < runs.size(); r += 3) {
        for (std::size_t k = r; k < r + 2; ++k) {
          if (runs[k].Length >= 4) unwritten.replace(runs[k].Start, runs[k].Length, runs[k].Length, '#');  // shorter: ignored
        }
      }
      const std::uint32_t crc = QuickDeflate(reinterpret_cast<const std::uint8_t*>(unwritten.data()), input.size(), compressed, runs);
      // Named or not, the runs give the same tokens.
      if (named) ASSERT_TRUE(compressed == unnamed) << input.size() << " bytes";
      unnamed = compressed;
      ASSERT_EQ(crc, static_cast<std::uint32_t>(crc32_z(0, data, input.size()))) << input.size() << " bytes";
      ASSERT_GE(compressed.size(), 4u);
      ASSERT_TRUE(std::equal(compressed.end() - 4, compressed.end(), std::begin({0x00, 0x00, 0xff, 0xff}))) << input.size() << " bytes";
      std::string error;
      ASSERT_EQ(Inflate(compressed, error), input) << input.size() << " bytes: " << error;
      ASSERT_EQ(error, "") << input.size() << " bytes";
      // Never longer than stored blocks.
      ASSERT_LE(compressed.size(), input.size() + 5 * (input.size() / 65535 + 1) + 5) << input.size() << " bytes";
      joined.insert(joined.end(), compressed.begin(), compressed.end());
      whole += input;
    }
  }
  // The pieces one after the other, closed by a final block, are one stream of all the inputs.
  joined.push_back(0x03);
  joined.push_back(0x00);
  std::string error;
  EXPECT_TRUE(Inflate(joined, error, true) == whole);
  EXPECT_EQ(error, "");
  // Nothing compresses to an empty stored block alone.
  EXPECT_EQ(QuickDeflate(nullptr, 0, compressed), 0u);
  EXPECT_EQ(Inflate(compressed, error), "");
  EXPECT_EQ(error, "");
  // The snapshot text a recording writes shrinks to a small part of itself.
  std::string text;
  for (int unit = 0; unit < 60; ++unit) text += "QUJD" + std::string(15000, 'A') + "ZGVm" + std::to_string(unit) + std::string(900, 'A');
  QuickDeflate(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), compressed);
  EXPECT_LT(compressed.size(), text.size() / 200);
}

}  // namespace
}  // namespace VORN::Engine::Simulation
