// The gzip and AES codecs: round trips, the formats other tools read, and the
// refusals that matter for bytes off the network (not gzip, truncated, padded, oversized).

#include "platform/codec/Streams.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <unistd.h>

namespace VORN::Platform::Codec {
namespace {

// The standard fixes the mt19937 sequence, so a given seed yields the same bytes on every run and
// a failure can be repeated.
std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator() & 0xff);
  return bytes;
}

AesCipher TestCipher() {
  AesCipher aes;
  // The key is 32 bytes, as AES-256 needs, running 1, 8, 15 up to 218; the IV is one 16-byte block
  // running from 0xf0 down to 0xe1. All bytes differ within each, so a swapped or dropped byte
  // would change the result.
  for (int i = 0; i < 32; ++i) aes.key.push_back(static_cast<char>(i * 7 + 1));
  for (int i = 0; i < 16; ++i) aes.iv.push_back(static_cast<char>(0xf0 - i));
  return aes;
}

std::string Hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  // Reading as unsigned char keeps the shift from giving a negative index where char is signed:
  // 0xf0 gives 15 and 0, so "f0".
  for (unsigned char byte : bytes) {
    text.push_back(digits[byte >> 4]);
    text.push_back(digits[byte & 15]);
  }
  return text;
}

std::string ReadFile(const std::filesystem::path& path) {
  // Binary mode keeps the bytes untouched. A file that cannot be opened yields an empty string,
  // which then fails the comparison with the expected data.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(CodecStreams, GzipRoundTripsWhatever) {
  const std::string cases[] = {
      "",
      "a",
      std::string(3'000'000, 'x'),            // many output chunks from little input
      RandomBytes(200'000, 1),                // incompressible, several input chunks
      std::string("\xff\xfe\x00\x80 not utf-8", 15),
  };
  for (const std::string& data : cases) {
    const std::string packed = Gzip(data);
    // A gzip stream has at least a 10-byte header and an 8-byte trailer, so even empty input packs
    // to 18 bytes or more. The next two checks are the gzip magic number.
    ASSERT_GE(packed.size(), 18u);
    EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x1f);
    EXPECT_EQ(static_cast<unsigned char>(packed[1]), 0x8b);
    EXPECT_EQ(Gunzip(packed), data) << data.size() << " bytes";
  }
}

TEST(CodecStreams, GunzipRefusesWhatIsNotOneWholeGzipStream) {
  const std::string packed = Gzip(std::string(10'000, 'q'));
  std::string flipped = packed;
  flipped[packed.size() / 2] = static_cast<char>(flipped[packed.size() / 2] ^ 0x55);
  std::string badCheck = packed;
  // The trailer is four CRC bytes followed by four length bytes, so size - 6 lands on the third
  // CRC byte. The compressed data stays intact and just the checksum disagrees.
  badCheck[packed.size() - 6] = static_cast<char>(badCheck[packed.size() - 6] ^ 1);  // the CRC
  // The zlib case is given its length because it contains NUL bytes; without it the string would
  // stop after three bytes.
  const std::string cases[] = {
      "",
      "plain protobuf bytes \x08\x01",
      packed.substr(0, packed.size() - 1),   // the trailer cut short
      packed.substr(0, 12),                  // the header only
      packed + "x",                          // bytes after the stream
      flipped,
      badCheck,
      std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8),  // a zlib stream, not gzip
  };
  for (const std::string& data : cases) {
    EXPECT_THROW(Gunzip(data), StreamError) << Hex(data.substr(0, 16));
  }
}

TEST(CodecStreams, GunzipStopsAtItsBound) {
  // Five million zeros pack to under 10,000 bytes, so the packed size says nothing about the
  // danger and the bound has to apply to the unpacked output.
  const std::string bomb = Gzip(std::string(5'000'000, '\0'));
  EXPECT_LT(bomb.size(), 10'000u);
  EXPECT_THROW(Gunzip(bomb, 1'000'000), StreamError);
  EXPECT_EQ(Gunzip(bomb, 5'000'000).size(), 5'000'000u);  // exactly at the bound is allowed
}

TEST(CodecStreams, AesRoundTripsWithAndWithoutGzip) {
  const AesCipher aes = TestCipher();
  // The sizes cover no data, exactly one AES block, and one byte past a block boundary (100,001 is
  // 6,250 * 16 + 1).
  for (const std::string& data : {std::string(), std::string(16, 'b'), RandomBytes(100'001, 2)}) {
    for (bool gzip : {false, true}) {
      const std::string sealed = AesEncrypt(aes, data, gzip);
      EXPECT_EQ(sealed.size() % 16, 0u);
      if (!gzip) {
        // Padding adds 1 to 16 bytes, and a full block when the data already ends on a boundary: 0
        // becomes 16, 16 becomes 32, and 100,001 becomes 100,016.
        EXPECT_EQ(sealed.size(), data.size() / 16 * 16 + 16);  // PKCS7 always pads
      }
      EXPECT_EQ(AesDecrypt(aes, sealed, gzip), data);
    }
  }
}

TEST(CodecStreams, AesRefusesWrongKeysAndBrokenCiphertexts) {
  const AesCipher aes = TestCipher();
  const std::string sealed = AesEncrypt(aes, "the level's script text", true);
  AesCipher otherKey = aes;
  otherKey.key[0] = static_cast<char>(otherKey.key[0] ^ 0x40);
  // Garbled plaintext can end in valid-looking padding by chance, roughly once in 256 keys; the
  // gzip layer inside is then what refuses it.
  EXPECT_THROW(AesDecrypt(otherKey, sealed, true), StreamError);
  EXPECT_THROW(AesDecrypt(aes, sealed.substr(0, sealed.size() - 1), true), StreamError);
  // Even empty data encrypts to one padding block, so zero bytes cannot be a ciphertext.
  EXPECT_THROW(AesDecrypt(aes, "", false), StreamError);
  AesCipher shortKey = aes;
  // 16 bytes would be a valid AES-128 key, but the codec takes 32-byte keys and must refuse it
  // rather than switch ciphers.
  shortKey.key.resize(16);
  EXPECT_THROW(AesEncrypt(shortKey, "x", false), StreamError);
  AesCipher longIv = aes;
  longIv.iv += "x";
  EXPECT_THROW(AesDecrypt(longIv, sealed, true), StreamError);
}

// The stored forms must be readable by the standard tools, not only by us.
TEST(CodecStreams, OpensslAndGunzipReadWhatWeWrite) {
  if (std::system("command -v openssl >/dev/null && command -v gunzip >/dev/null") != 0) {
    GTEST_SKIP() << "openssl or gunzip is not installed";
  }
  const AesCipher aes = TestCipher();
  const std::string data = "local function main() return 42 end\n" + RandomBytes(5'000, 3);
  // The process id keeps test runs going on at the same time out of each other's files.
  const auto folder = std::filesystem::temp_directory_path() / ("rpc_streams_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  {
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // openssl opens it.
    std::ofstream(folder / "sealed.bin", std::ios::binary) << AesEncrypt(aes, data, true);
  }
  // Giving -K and -iv in hex makes openssl use them directly, with no passphrase or salt header
  // expected in the file.
  const std::string command = "openssl enc -d -aes-256-cbc -K " + Hex(aes.key) + " -iv " + Hex(aes.iv) + " -in " +
                              (folder / "sealed.bin").string() + " | gunzip > " + (folder / "plain.bin").string();
  // The shell returns the status of the last command in the pipe, gunzip, so a zero here does not
  // vouch for openssl; the comparison below settles it.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  EXPECT_EQ(ReadFile(folder / "plain.bin"), data);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace VORN::Platform::Codec
