// Hex text and SHA-256: known digests, round trips over every byte, and the hex refused.
#include "platform/codec/Hex.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace VORN::Platform {
namespace {

TEST(CodecHex, KnownDigestsAndRoundTripsOfEveryByte) {
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(ToHex(Sha256("abc")), Sha256Hex("abc"));
  EXPECT_EQ(Sha256("abc").size(), 32u);
  // The explicit length 2 keeps the NUL byte in the input; built from the bare literal, the string
  // would be empty.
  EXPECT_TRUE(IsSha256Hex(Sha256Hex(std::string("\0\xff", 2))));
  std::string every;
  // Covers NUL and the bytes above 0x7f: 256 bytes become 512 digits, starting 000102 and ending
  // feff.
  for (int b = 0; b < 256; ++b) every.push_back(static_cast<char>(b));
  const std::string hex = ToHex(every);
  EXPECT_EQ(hex.substr(0, 6), "000102");
  EXPECT_EQ(hex.substr(hex.size() - 4), "feff");
  EXPECT_EQ(FromLowercaseHex(hex), every);
  EXPECT_EQ(FromLowercaseHex(""), "");
}

TEST(CodecHex, RefusesHexThatIsNotAnEvenRunOfLowercaseDigits) {
  // "0" and "abc" fail on odd length; the others have two bytes, so the digits themselves must be
  // checked. "\xc3\xa9" holds two bytes outside ASCII.
  for (const char* bad : {"0", "abc", "AB", "0g", "0 ", "\xc3\xa9", "-1"}) {
    EXPECT_FALSE(FromLowercaseHex(bad)) << bad;
  }
  const std::string digest = Sha256Hex("x");
  EXPECT_FALSE(IsSha256Hex(digest.substr(1)));
  EXPECT_FALSE(IsSha256Hex(digest + "0"));
  std::string upper = digest;
  // The cast matters because toupper is undefined for negative char values.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_FALSE(IsSha256Hex(upper));
}

}  // namespace
}  // namespace VORN::Platform
