// Wire-level helpers for the effect and mover schema tests: hex spellings of bytes and the
// field numbers of a record's top level in written order.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace VORN::Tests {

// Lower-case hex pairs without separators.
inline std::string ToHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// Bytes from hex pairs; spaces are skipped.
inline std::string FromHex(std::string_view hex) {
  std::string out;
  int nibbles = 0, value = 0;
  for (char c : hex) {
    if (c == ' ') continue;
    const int digit = (c >= '0' && c <= '9') ? c - '0' : (c | 0x20) - 'a' + 10;
    value = value * 16 + digit;
    if (++nibbles == 2) {
      out.push_back(static_cast<char>(value));
      nibbles = value = 0;
    }
  }
  return out;
}

namespace Detail {

inline uint64_t ReadVarint(std::string_view bytes, size_t& pos) {
  uint64_t value = 0;
  for (int shift = 0; pos < bytes.size() && shift < 64; shift += 7) {
    const auto b = static_cast<unsigned char>(bytes[pos++]);
    value |= uint64_t(b & 0x7F) << shift;
    if (!(b & 0x80)) return value;
  }
  throw std::runtime_error("truncated varint");
}

}  // namespace Detail

// The field numbers of the top-level fields of `bytes`, in the order they were written.
inline std::vector<int> FieldNumbers(std::string_view bytes) {
  std::vector<int> numbers;
  size_t pos = 0;
  while (pos < bytes.size()) {
    const uint64_t tag = Detail::ReadVarint(bytes, pos);
    numbers.push_back(static_cast<int>(tag >> 3));
    switch (tag & 7) {
      case 0: Detail::ReadVarint(bytes, pos); break;
      case 1: pos += 8; break;
      case 2: pos += Detail::ReadVarint(bytes, pos); break;
      case 5: pos += 4; break;
      default: throw std::runtime_error("unexpected wire type");
    }
    if (pos > bytes.size()) throw std::runtime_error("truncated field");
  }
  return numbers;
}

}  // namespace VORN::Tests
