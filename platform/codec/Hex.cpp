/*
 * Converts bytes to and from lowercase hex and computes SHA-256 through OpenSSL. Both hex checks
 * rest on HexDigit, so they accept the same digits.
 */
#include "platform/codec/Hex.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace VORN::Platform {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  // Uppercase digits end up here too, so "AF" is refused where "af" is read.
  return -1;
}

}  // namespace

std::string ToHex(std::string_view bytes) {
  static constexpr char Digits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  // Unsigned, so a byte above 127 can't give a negative index: 0xAF splits into 10 and 15, giving
  // "af".
  for (const unsigned char b : bytes) {
    hex.push_back(Digits[b >> 4]);
    hex.push_back(Digits[b & 15]);
  }
  return hex;
}

std::optional<std::string> FromLowercaseHex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = HexDigit(hex[i]);
    const int low = HexDigit(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<char>(high * 16 + low));
  }
  return bytes;
}

bool IsSha256Hex(std::string_view text) {
  if (text.size() != 64) return false;
  for (const char c : text) {
    if (HexDigit(c) < 0) return false;
  }
  return true;
}

std::string Sha256(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 is not available");
  }
  // The size is passed because a digest may contain zero bytes.
  return std::string(reinterpret_cast<const char*>(digest), size);
}

std::string Sha256Hex(std::string_view bytes) { return ToHex(Sha256(bytes)); }

}  // namespace VORN::Platform
