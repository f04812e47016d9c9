#pragma once
// The value of every step of a blob formula evaluation: a Bool, an Int32 or a Double (which
// holds an FP despite its name). Arithmetic between two non-Doubles is 32-bit wrapping integer
// arithmetic (Bool + Bool is an Int32); as soon as one operand is a Double both are converted
// to FP and the result is a Double. A zero divisor gives 2147483647 or FP.MaxValue and never
// reaches the FP operators.

#include <cstdint>
#include <string>

#include "math/FP.h"

namespace VORN::Engine::Data {

class BlobValue {
 public:
  using FP = Common::FixedPointMath::FP;
  enum class ValueType : std::int32_t { Bool = 0, Int32 = 1, Double = 2 };

  constexpr BlobValue() noexcept = default;  // Int32 0
  constexpr BlobValue(bool value) noexcept : m_type(ValueType::Bool), m_boolValue(value) {}  // NOLINT
  constexpr BlobValue(std::int32_t value) noexcept : m_type(ValueType::Int32), m_int32Value(value) {}  // NOLINT
  constexpr BlobValue(FP value) noexcept : m_type(ValueType::Double), m_doubleValue(value) {}  // NOLINT

  constexpr ValueType Type() const noexcept { return m_type; }

  constexpr bool ToBool() const noexcept {
    switch (m_type) {
      case ValueType::Bool: return m_boolValue;
      case ValueType::Int32: return m_int32Value != 0;
      default: return m_doubleValue.RawValue() != 0;
    }
  }
  // A Double is floored (its raw value shifted right by 32 with sign).
  constexpr std::int32_t ToInt32() const noexcept {
    switch (m_type) {
      case ValueType::Bool: return m_boolValue ? 1 : 0;
      case ValueType::Int32: return m_int32Value;
      default: return static_cast<std::int32_t>(m_doubleValue.RawValue() >> 32);
    }
  }
  constexpr FP ToFP() const noexcept {
    switch (m_type) {
      case ValueType::Bool: return m_boolValue ? FP::One : FP::Zero;
      case ValueType::Int32: return FP(m_int32Value);
      default: return m_doubleValue;
    }
  }

  friend BlobValue operator+(BlobValue a, BlobValue b) noexcept;
  friend BlobValue operator-(BlobValue a, BlobValue b) noexcept;
  friend BlobValue operator*(BlobValue a, BlobValue b) noexcept;
  friend BlobValue operator/(BlobValue a, BlobValue b) noexcept;
  friend BlobValue operator%(BlobValue a, BlobValue b) noexcept;
  // Comparisons give a plain bool; > is < with the operands swapped, != the negation of ==.
  static bool Equal(BlobValue a, BlobValue b) noexcept;
  static bool Less(BlobValue a, BlobValue b) noexcept;
  // FMath.Pow on the two values as FP; a Double. A negative base with a non-zero power has no
  // fixed-point power: reported once as a data error, Double 0.
  static BlobValue Pow(BlobValue base, BlobValue power);

  // Same type and same member bits.
  friend constexpr bool operator==(const BlobValue& a, const BlobValue& b) noexcept {
    return a.m_type == b.m_type && a.m_boolValue == b.m_boolValue && a.m_int32Value == b.m_int32Value &&
           a.m_doubleValue == b.m_doubleValue;
  }
  // "Bool true", "Int32 7", "Double <raw>": for test output and logs.
  std::string ToString() const;

 private:
  static constexpr bool AnyDouble(BlobValue a, BlobValue b) noexcept {
    return a.m_type == ValueType::Double || b.m_type == ValueType::Double;
  }

  ValueType m_type = ValueType::Int32;
  bool m_boolValue = false;
  std::int32_t m_int32Value = 0;
  FP m_doubleValue;
};

}  // namespace VORN::Engine::Data
