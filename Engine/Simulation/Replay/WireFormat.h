#pragma once
// The few pieces of protobuf's binary wire form that the streaming replay writer and reader
// spell out themselves: varints, tags and the length prefix of a length-delimited field. A field
// whose length is known can be written before its bytes, so a record is assembled from parts
// that were streamed to disk without ever being held whole.

#include <cstdint>
#include <string>

namespace VORN::Engine::Simulation::Wire {

enum class WireType : std::uint32_t { Varint = 0, Fixed64 = 1, LengthDelimited = 2, StartGroup = 3, EndGroup = 4, Fixed32 = 5 };

constexpr std::uint32_t Tag(std::uint32_t field, WireType type) noexcept {
  return (field << 3) | static_cast<std::uint32_t>(type);
}

// Bytes of `value` as a varint (1 to 10).
constexpr std::size_t VarintSize(std::uint64_t value) noexcept {
  std::size_t size = 1;
  while (value >= 0x80) {
    value >>= 7;
    ++size;
  }
  return size;
}

inline void AppendVarint(std::string& out, std::uint64_t value) {
  while (value >= 0x80) {
    out += static_cast<char>(static_cast<std::uint8_t>(value) | 0x80);
    value >>= 7;
  }
  out += static_cast<char>(value);
}

// Writes the varint at `out`; returns its end.
inline char* PutVarint(char* out, std::uint64_t value) noexcept {
  while (value >= 0x80) {
    *out++ = static_cast<char>(static_cast<std::uint8_t>(value) | 0x80);
    value >>= 7;
  }
  *out++ = static_cast<char>(value);
  return out;
}

// An int32 as protobuf writes it: a negative value as the ten-byte varint of its sign extension.
inline std::uint64_t Int32Bits(std::int32_t value) noexcept {
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
}

// Tag and length of a length-delimited field whose `length` bytes follow.
inline void AppendLengthPrefix(std::string& out, std::uint32_t field, std::uint64_t length) {
  AppendVarint(out, Tag(field, WireType::LengthDelimited));
  AppendVarint(out, length);
}

inline char* PutLengthPrefix(char* out, std::uint32_t field, std::uint64_t length) noexcept {
  return PutVarint(PutVarint(out, Tag(field, WireType::LengthDelimited)), length);
}

// Bytes a length-delimited field of `length` bytes takes in all (field numbers below 16).
constexpr std::uint64_t LengthDelimitedSize(std::uint64_t length) noexcept { return 1 + VarintSize(length) + length; }

}  // namespace VORN::Engine::Simulation::Wire
