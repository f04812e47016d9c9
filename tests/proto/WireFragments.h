#pragma once
// Protobuf wire bytes written by hand, for tests that build input the schema's own writers
// cannot: unknown fields, wrong wire types, lengths past the end, inputs too large to build as
// messages. No protobuf header is needed.
#include <cstdint>
#include <string>
#include <string_view>

namespace VORN::Test {

// Wire fragments for hand-made input. Fixed-width values are copied from memory: the wire is
// little-endian, as is every target we build for.
inline std::string Varint(std::uint64_t v) {
  std::string out;
  do {
    const auto byte = static_cast<unsigned char>(v & 0x7F);
    v >>= 7;
    out += static_cast<char>(v ? byte | 0x80 : byte);
  } while (v);
  return out;
}
inline std::string Tag(int number, int wireType) {
  return Varint(static_cast<std::uint64_t>(number) << 3 | static_cast<unsigned>(wireType));
}
inline std::string VarintField(int n, std::uint64_t v) { return Tag(n, 0) + Varint(v); }
inline std::string Fixed32Field(int n, std::uint32_t v) { return Tag(n, 5) + std::string(reinterpret_cast<const char*>(&v), 4); }
inline std::string Fixed64Field(int n, std::uint64_t v) { return Tag(n, 1) + std::string(reinterpret_cast<const char*>(&v), 8); }
inline std::string LengthField(int n, std::string_view bytes) { return Tag(n, 2) + Varint(bytes.size()) + std::string(bytes); }
inline std::string GroupField(int n, std::string_view inner) { return Tag(n, 3) + std::string(inner) + Tag(n, 4); }

}  // namespace VORN::Test
