#pragma once
// Bool: the one-byte boolean of plain records (ECS components, buffer elements, blob records).
// A plain C++ bool field is imaged as four bytes (see Serialization.h); a Bool is one byte.
//
// Equality is byte equality: two Bools that both read true but hold different non-zero bytes
// are unequal. A zero-filled Bool is false.

#include <cstdint>
#include <string>

namespace VORN::Engine::Common {

struct Bool {
  std::uint8_t m_value = 0;  // 1 = true, 0 = false as constructed; any non-zero byte reads true

  constexpr Bool() noexcept = default;
  constexpr Bool(bool value) noexcept : m_value(value ? 1 : 0) {}  // NOLINT(google-explicit-constructor)
  constexpr operator bool() const noexcept { return m_value != 0; }  // NOLINT(google-explicit-constructor)

  constexpr bool Equals(Bool other) const noexcept { return m_value == other.m_value; }
  constexpr std::int32_t GetHashCode() const noexcept { return m_value; }
  std::string ToString() const { return m_value != 0 ? "True" : "False"; }

  friend constexpr bool operator==(Bool a, Bool b) noexcept { return a.m_value == b.m_value; }
};

static_assert(sizeof(Bool) == 1 && alignof(Bool) == 1);

}  // namespace VORN::Engine::Common
