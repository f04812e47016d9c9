#pragma once
// Byte images of plain records: the bytes the determinism checkpoints hash and compare and that
// replays carry for recorded trigger values. The image of a type is fixed byte for byte:
//
//   * fields in declaration order, each at the next offset that is a multiple of its alignment
//     (a scalar aligns to its width, a record to its most aligned field); the size is rounded
//     up to a multiple of the record's alignment;
//   * little-endian: integers and enumerations as two's complement, float and double as their
//     IEEE bits, FP as its raw 64-bit value, Bool as its one byte;
//   * a plain bool is four bytes, the 32-bit integer 1 or 0; as a field it takes one byte of the
//     layout and its three upper bytes fall into the gap that must follow it;
//   * every byte that no field covers is zero.
//
// A type gets an image in one of two ways:
//   * a record lists its fields for argument-dependent lookup, in declaration order:
//       constexpr auto RawFields(const MyRecord*) { return std::tuple{&MyRecord::a, &MyRecord::b}; }
//     (only <tuple> is needed, so any library can opt its records in);
//   * a scalar-like type specialises RawImage<T> with Size, Align, Write and Read.
// Record layouts are checked at compile time: the C++ size must equal the image size (which
// catches a forgotten field), and a plain bool must have three gap bytes after it.

#include <array>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

namespace VORN::Engine::Common {

// Customization point. Size: bytes of the image; Align: alignment as a field;
// Write(value, out): writes the image to out[0, Size), which the caller has zeroed;
// Read(in, value): sets value from in[0, Size).
template <class T>
struct RawImage;

namespace Detail {

template <class U>
constexpr void StoreLittleEndian(std::uint8_t* out, U value) noexcept {
  static_assert(std::is_unsigned_v<U>);
  for (std::size_t i = 0; i < sizeof(U); ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

template <class U>
constexpr U LoadLittleEndian(const std::uint8_t* in) noexcept {
  static_assert(std::is_unsigned_v<U>);
  U value = 0;
  for (std::size_t i = 0; i < sizeof(U); ++i) value = static_cast<U>(value | (static_cast<U>(in[i]) << (8 * i)));
  return value;
}

constexpr std::size_t RoundUp(std::size_t value, std::size_t alignment) noexcept {
  return (value + alignment - 1) / alignment * alignment;
}

template <class T>
concept HasRawFields = requires { RawFields(static_cast<const T*>(nullptr)); };

template <class MemberPointer>
struct MemberTraits;
template <class Class, class Member>
struct MemberTraits<Member Class::*> {
  using ClassType = Class;
  using Type = Member;
};

// How a field sits in its record's layout (the plain bool is the one type whose layout slot is
// narrower than its image).
template <class F>
struct FieldLayout {
  static constexpr std::size_t Size = RawImage<F>::Size;
  static constexpr std::size_t Align = RawImage<F>::Align;
};
template <>
struct FieldLayout<bool> {
  static constexpr std::size_t Size = 1;
  static constexpr std::size_t Align = 1;
};

template <class T>
struct RecordImage {
  static_assert(HasRawFields<T>,
                "this type has no byte image: list its fields with RawFields(const T*) or specialise RawImage<T>");

  static constexpr auto Fields = RawFields(static_cast<const T*>(nullptr));
  static constexpr std::size_t Count = std::tuple_size_v<std::remove_const_t<decltype(Fields)>>;
  static_assert(Count > 0, "a record image needs at least one field");

  template <std::size_t I>
  using FieldType = typename MemberTraits<std::remove_const_t<std::tuple_element_t<I, std::remove_const_t<decltype(Fields)>>>>::Type;

  struct Layout {
    std::array<std::size_t, Count> offsets{};
    std::size_t align = 1;
    std::size_t size = 0;
  };

  static constexpr Layout ComputeLayout() {
    Layout layout;
    std::size_t end = 0;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((layout.offsets[I] = RoundUp(end, FieldLayout<FieldType<I>>::Align),
        end = layout.offsets[I] + FieldLayout<FieldType<I>>::Size,
        layout.align = FieldLayout<FieldType<I>>::Align > layout.align ? FieldLayout<FieldType<I>>::Align : layout.align),
       ...);
    }(std::make_index_sequence<Count>{});
    layout.size = RoundUp(end, layout.align);
    return layout;
  }

  static constexpr Layout Computed = ComputeLayout();
  static constexpr std::size_t Size = Computed.size;
  static constexpr std::size_t Align = Computed.align;

  // Every plain bool field needs its three upper bytes in the gap that follows it.
  static constexpr bool PlainBoolsFit() {
    bool fits = true;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((fits = fits && (!std::is_same_v<FieldType<I>, bool> ||
                        (I + 1 < Count ? Computed.offsets[I + 1 < Count ? I + 1 : I] : Size) >= Computed.offsets[I] + 4)),
       ...);
    }(std::make_index_sequence<Count>{});
    return fits;
  }
  static_assert(PlainBoolsFit(), "a plain bool field needs three gap bytes after it; use Bool or reorder");
  static_assert(sizeof(T) == Size, "the C++ layout differs from the image layout: is a field missing from RawFields?");
  static_assert(std::is_trivially_copyable_v<T>, "records with byte images must be plain data");

  static constexpr std::size_t OffsetOf(std::size_t index) { return Computed.offsets[index]; }

  static void Write(const T& value, std::uint8_t* out) noexcept {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (WriteField<FieldType<I>>(value.*std::get<I>(Fields), out + Computed.offsets[I]), ...);
    }(std::make_index_sequence<Count>{});
  }

  static void Read(const std::uint8_t* in, T& value) noexcept {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (ReadField<FieldType<I>>(in + Computed.offsets[I], value.*std::get<I>(Fields)), ...);
    }(std::make_index_sequence<Count>{});
  }

 private:
  template <class F>
  static void WriteField(const F& field, std::uint8_t* out) noexcept {
    RawImage<F>::Write(field, out);
  }
  template <class F>
  static void ReadField(const std::uint8_t* in, F& field) noexcept {
    if constexpr (std::is_same_v<F, bool>) {
      // A plain bool field reads true when its four bytes, as an integer, are non-zero.
      field = LoadLittleEndian<std::uint32_t>(in) != 0;
    } else {
      RawImage<F>::Read(in, field);
    }
  }
};

}  // namespace Detail

// Records (and anything else without a specialisation below).
template <class T>
struct RawImage : Detail::RecordImage<T> {};

template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
struct RawImage<T> {
  static constexpr std::size_t Size = sizeof(T);
  static constexpr std::size_t Align = sizeof(T);
  static void Write(T value, std::uint8_t* out) noexcept {
    Detail::StoreLittleEndian(out, static_cast<std::make_unsigned_t<T>>(value));
  }
  static void Read(const std::uint8_t* in, T& value) noexcept {
    value = static_cast<T>(Detail::LoadLittleEndian<std::make_unsigned_t<T>>(in));
  }
};

template <class T>
  requires std::is_enum_v<T>
struct RawImage<T> {
  using Underlying = std::underlying_type_t<T>;
  static constexpr std::size_t Size = sizeof(Underlying);
  static constexpr std::size_t Align = sizeof(Underlying);
  static void Write(T value, std::uint8_t* out) noexcept {
    RawImage<Underlying>::Write(static_cast<Underlying>(value), out);
  }
  static void Read(const std::uint8_t* in, T& value) noexcept {
    Underlying raw{};
    RawImage<Underlying>::Read(in, raw);
    value = static_cast<T>(raw);
  }
};

template <>
struct RawImage<float> {
  static constexpr std::size_t Size = 4;
  static constexpr std::size_t Align = 4;
  static void Write(float value, std::uint8_t* out) noexcept {
    Detail::StoreLittleEndian(out, std::bit_cast<std::uint32_t>(value));
  }
  static void Read(const std::uint8_t* in, float& value) noexcept {
    value = std::bit_cast<float>(Detail::LoadLittleEndian<std::uint32_t>(in));
  }
};

template <>
struct RawImage<double> {
  static constexpr std::size_t Size = 8;
  static constexpr std::size_t Align = 8;
  static void Write(double value, std::uint8_t* out) noexcept {
    Detail::StoreLittleEndian(out, std::bit_cast<std::uint64_t>(value));
  }
  static void Read(const std::uint8_t* in, double& value) noexcept {
    value = std::bit_cast<double>(Detail::LoadLittleEndian<std::uint64_t>(in));
  }
};

// The plain boolean standing alone: four bytes, 01 00 00 00 or 00 00 00 00; it reads true when
// its first byte is non-zero. (As a record field it reads all four bytes; see RecordImage.)
template <>
struct RawImage<bool> {
  static constexpr std::size_t Size = 4;
  static constexpr std::size_t Align = 4;
  static void Write(bool value, std::uint8_t* out) noexcept {
    Detail::StoreLittleEndian<std::uint32_t>(out, value ? 1u : 0u);
  }
  static void Read(const std::uint8_t* in, bool& value) noexcept { value = in[0] != 0; }
};

template <class E, std::size_t N>
struct RawImage<E[N]> {
  static_assert(N > 0);
  static constexpr std::size_t Size = RawImage<E>::Size * N;
  static constexpr std::size_t Align = RawImage<E>::Align;
  static void Write(const E (&values)[N], std::uint8_t* out) noexcept {
    for (std::size_t i = 0; i < N; ++i) RawImage<E>::Write(values[i], out + i * RawImage<E>::Size);
  }
  static void Read(const std::uint8_t* in, E (&values)[N]) noexcept {
    for (std::size_t i = 0; i < N; ++i) RawImage<E>::Read(in + i * RawImage<E>::Size, values[i]);
  }
};

template <class E, std::size_t N>
struct RawImage<std::array<E, N>> {
  static_assert(N > 0);
  static constexpr std::size_t Size = RawImage<E>::Size * N;
  static constexpr std::size_t Align = RawImage<E>::Align;
  static void Write(const std::array<E, N>& values, std::uint8_t* out) noexcept {
    for (std::size_t i = 0; i < N; ++i) RawImage<E>::Write(values[i], out + i * RawImage<E>::Size);
  }
  static void Read(const std::uint8_t* in, std::array<E, N>& values) noexcept {
    for (std::size_t i = 0; i < N; ++i) RawImage<E>::Read(in + i * RawImage<E>::Size, values[i]);
  }
};

}  // namespace VORN::Engine::Common
