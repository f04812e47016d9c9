#pragma once
// Byte strings ordered through integers. Eight bytes of a string read as one big-endian word,
// with bytes past its end read as zero, order two strings exactly as their bytes do whenever the
// words differ (a padding zero is below or equal to every byte), so a sort decides most
// comparisons with one integer compare and compares the strings only when their words are equal.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace VORN::Engine::Data {

// Bytes `from` .. `from` + 7 of `bytes` as a big-endian integer, zero-padded past the end.
constexpr std::uint64_t BigEndianWord(std::string_view bytes, std::size_t from = 0) {
  if (!std::is_constant_evaluated() && from + 8 <= bytes.size()) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + from, sizeof word);
    return std::endian::native == std::endian::little ? __builtin_bswap64(word) : word;
  }
  std::uint64_t word = 0;
  for (std::size_t i = from; i < from + 8; ++i) {
    word = word << 8 | (i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0U);
  }
  return word;
}

}  // namespace VORN::Engine::Data
