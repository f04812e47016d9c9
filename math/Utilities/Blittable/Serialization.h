#pragma once
// Serialization: byte images of plain records (RawImage.h), written to and read from byte
// arrays, compared and hashed. Stateless and reentrant.
//
// Reads come from replay files, so every range is checked: a write or read whose bytes
// [offset, offset + size) do not lie inside the array, or whose end does not fit the 32-bit
// offset returned, raises std::out_of_range and touches nothing. A read assigns the destination
// only after the whole image has been read.

#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "math/FP.h"
#include "math/Utilities/Blittable/Bool.h"
#include "math/Utilities/Blittable/RawImage.h"

namespace VORN::Engine::Common {

template <>
struct RawImage<Bool> {
  static constexpr std::size_t Size = 1;
  static constexpr std::size_t Align = 1;
  static void Write(Bool value, std::uint8_t* out) noexcept { out[0] = value.m_value; }
  static void Read(const std::uint8_t* in, Bool& value) noexcept { value.m_value = in[0]; }
};

template <>
struct RawImage<FixedPointMath::FP> {
  static constexpr std::size_t Size = 8;
  static constexpr std::size_t Align = 8;
  static void Write(FixedPointMath::FP value, std::uint8_t* out) noexcept {
    Detail::StoreLittleEndian(out, static_cast<std::uint64_t>(value.RawValue()));
  }
  static void Read(const std::uint8_t* in, FixedPointMath::FP& value) noexcept {
    value = FixedPointMath::FP::FromRaw(static_cast<std::int64_t>(Detail::LoadLittleEndian<std::uint64_t>(in)));
  }
};

namespace Detail {

// Scratch space for one image: on the stack up to a few kilobytes, else on the heap.
template <std::size_t Size, bool OnStack = (Size <= 16384)>
struct ImageBuffer {
  std::array<std::uint8_t, Size> bytes{};
  std::uint8_t* data() noexcept { return bytes.data(); }
};
template <std::size_t Size>
struct ImageBuffer<Size, false> {
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(Size);
  std::uint8_t* data() noexcept { return bytes.data(); }
};

[[noreturn]] void ThrowRangeOutside(std::int64_t offset, std::size_t size, std::size_t arraySize);

// The end of the range [offset, offset + size), computed in 64 bits. Refuses a range that does
// not lie inside the array, or whose end a 32-bit offset cannot hold (arrays past 2 GiB).
inline std::int32_t CheckedEnd(std::int32_t offset, std::size_t size, std::size_t arraySize) {
  if (offset < 0) ThrowRangeOutside(offset, size, arraySize);
  const std::uint64_t end = static_cast<std::uint64_t>(offset) + size;
  if (end > arraySize || end > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
    ThrowRangeOutside(offset, size, arraySize);
  }
  return static_cast<std::int32_t>(end);
}

}  // namespace Detail

struct Serialization {
  // Bytes of T's image.
  template <class T>
  static constexpr std::int32_t SizeOf() noexcept {
    static_assert(RawImage<T>::Size <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()));
    return static_cast<std::int32_t>(RawImage<T>::Size);
  }

  // Writes the image of `data` to output[offset, offset + size); returns offset + size.
  template <class T>
  static std::int32_t WriteTo(const T& data, std::span<std::uint8_t> output, std::int32_t offset) {
    constexpr std::size_t size = RawImage<T>::Size;
    const std::int32_t end = Detail::CheckedEnd(offset, size, output.size());
    std::uint8_t* out = output.data() + offset;
    std::memset(out, 0, size);
    RawImage<T>::Write(data, out);
    return end;
  }

  // Sets `data` from the image in input[offset, offset + size); returns offset + size.
  template <class T>
  static std::int32_t ParseFrom(std::span<const std::uint8_t> input, std::int32_t offset, T& data) {
    constexpr std::size_t size = RawImage<T>::Size;
    const std::int32_t end = Detail::CheckedEnd(offset, size, input.size());
    T value{};
    RawImage<T>::Read(input.data() + offset, value);
    data = value;
    return end;
  }

  // A new array of exactly the image's size holding the image.
  template <class T>
  static std::vector<std::uint8_t> ToByteArray(const T& data) {
    std::vector<std::uint8_t> bytes(RawImage<T>::Size);
    RawImage<T>::Write(data, bytes.data());
    return bytes;
  }

  // The record read from the start of `input`; bytes past the image are ignored.
  template <class T>
  static T FromByteArray(std::span<const std::uint8_t> input) {
    T value{};
    ParseFrom(input, 0, value);
    return value;
  }

  // True when the two images are identical byte for byte.
  template <class T>
  static bool Equals(const T& a, const T& b) {
    constexpr std::size_t size = RawImage<T>::Size;
    Detail::ImageBuffer<size> left;
    Detail::ImageBuffer<size> right;
    RawImage<T>::Write(a, left.data());
    RawImage<T>::Write(b, right.data());
    return std::memcmp(left.data(), right.data(), size) == 0;
  }

  // The rotate-xor hash of the image of `value`.
  template <class T>
  static std::int32_t GetSerializedHashCode(const T& value) {
    std::vector<std::uint8_t> bytes = ToByteArray(value);
    return HashBytes(bytes);
  }

  // For each byte from the first: h = rotate-left(h, 7) XOR byte, from h = 0; the result is h
  // as a signed 32-bit value. Order-sensitive; the empty image hashes to 0.
  static constexpr std::int32_t HashBytes(std::span<const std::uint8_t> bytes) noexcept {
    std::uint32_t h = 0;
    for (std::uint8_t b : bytes) h = ((h << 7) | (h >> 25)) ^ b;
    return static_cast<std::int32_t>(h);
  }
};

}  // namespace VORN::Engine::Common
