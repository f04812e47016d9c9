#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Engine/Data/Loading/PublishedMedia.h"
#include "Engine/Simulation/Replay/Base64.h"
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
      ASSERT_EQ(text.substr(0, Base64Size(bytes.size())), EncodeBase64(bytes)) << bytes.size() << " bytes, step " << step;
      ASSERT_EQ(text.back(), '#');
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
}

}  // namespace
}  // namespace VORN::Engine::Simulation
