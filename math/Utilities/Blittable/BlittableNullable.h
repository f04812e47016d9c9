#pragma once
// BlittableNullable<T>: an optional value stored inline with a 32-bit presence flag, for plain
// records. The value is stored even when absent. Assigning Value leaves the flag as it is; only
// constructing from a T makes the nullable present.

#include <concepts>
#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>

namespace VORN::Engine::Common {

template <class T>
struct BlittableNullable {
  T Value{};
  std::int32_t m_hasValue = 0;  // 0 = absent, non-zero = present (written as 1)

  constexpr BlittableNullable() noexcept = default;
  constexpr BlittableNullable(const T& value) noexcept : Value(value), m_hasValue(1) {}  // NOLINT(google-explicit-constructor)

  constexpr bool HasValue() const noexcept { return m_hasValue != 0; }

  // Absent, with every field of the value zero.
  constexpr void Reset() noexcept {
    m_hasValue = 0;
    Value = T{};
  }

  // "null" when absent; otherwise the value's own text.
  std::string ToString() const {
    if (!HasValue()) return "null";
    if constexpr (requires(const T& v) { { v.ToString() } -> std::convertible_to<std::string>; }) {
      return Value.ToString();
    } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
      return std::to_string(Value);
    } else {
      static_assert(sizeof(T) == 0, "BlittableNullable<T>::ToString needs T::ToString()");
    }
  }
};

template <class T>
constexpr auto RawFields(const BlittableNullable<T>*) {
  using N = BlittableNullable<T>;
  return std::tuple{&N::Value, &N::m_hasValue};
}

}  // namespace VORN::Engine::Common
