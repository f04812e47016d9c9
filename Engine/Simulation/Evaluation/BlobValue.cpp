/*
 * Carries out the arithmetic, comparisons, power and text form of formula values. Each binary
 * arithmetic operator and comparison first asks AnyDouble which domain applies, then converts both
 * operands to FP or to int32, so the order of operands never changes the domain. Integer sums,
 * differences, products and quotients are formed in 64 bits and narrowed by Wrap. Pow works in FP
 * whatever the operand types.
 */
#include "Engine/Simulation/Evaluation/BlobValue.h"

#include <climits>

#include "Engine/Simulation/Evaluation/DataErrors.h"
#include "math/FMath.h"

namespace VORN::Engine::Data {

namespace {

using Common::FixedPointMath::FMath;
using Common::FixedPointMath::FP;

constexpr std::int32_t kIntZeroDivisor = 2147483647;

// Keeps the low 32 bits, going through unsigned: 2147483647 + 1 becomes -2147483648 with no signed
// overflow.
std::int32_t Wrap(std::int64_t value) noexcept { return static_cast<std::int32_t>(static_cast<std::uint32_t>(value)); }

}  // namespace

BlobValue operator+(BlobValue a, BlobValue b) noexcept {
  if (BlobValue::AnyDouble(a, b)) return a.ToFP() + b.ToFP();
  return Wrap(static_cast<std::int64_t>(a.ToInt32()) + b.ToInt32());
}

BlobValue operator-(BlobValue a, BlobValue b) noexcept {
  if (BlobValue::AnyDouble(a, b)) return a.ToFP() - b.ToFP();
  return Wrap(static_cast<std::int64_t>(a.ToInt32()) - b.ToInt32());
}

BlobValue operator*(BlobValue a, BlobValue b) noexcept {
  if (BlobValue::AnyDouble(a, b)) return a.ToFP() * b.ToFP();
  return Wrap(static_cast<std::int64_t>(a.ToInt32()) * b.ToInt32());
}

BlobValue operator/(BlobValue a, BlobValue b) noexcept {
  if (BlobValue::AnyDouble(a, b)) {
    const FP divisor = b.ToFP();
    if (divisor.RawValue() == 0) return FP::MaxValue;
    return a.ToFP() / divisor;
  }
  const std::int32_t divisor = b.ToInt32();
  if (divisor == 0) return kIntZeroDivisor;
  // Truncates toward zero; the int32 minimum over -1 wraps back to itself.
  return Wrap(static_cast<std::int64_t>(a.ToInt32()) / divisor);
}

BlobValue operator%(BlobValue a, BlobValue b) noexcept {
  if (BlobValue::AnyDouble(a, b)) {
    const std::int64_t divisor = b.ToFP().RawValue();
    if (divisor == 0) return FP::MaxValue;
    // The remainder by raw -1 is zero for any dividend, and computing it for the int64 minimum
    // would be undefined.
    if (divisor == -1) return FP::Zero;
    // Both raws share one scale, so their remainder is already a raw FP; it takes the dividend's
    // sign: -5.5 % 2 gives -1.5.
    return FP::FromRaw(a.ToFP().RawValue() % divisor);
  }
  const std::int32_t divisor = b.ToInt32();
  if (divisor == 0) return kIntZeroDivisor;
  if (divisor == -1) return 0;
  return a.ToInt32() % divisor;
}

bool BlobValue::Equal(BlobValue a, BlobValue b) noexcept {
  // Compares across types: Bool true equals Int32 1 here, while operator== tells them apart.
  if (AnyDouble(a, b)) return a.ToFP() == b.ToFP();
  return a.ToInt32() == b.ToInt32();
}

bool BlobValue::Less(BlobValue a, BlobValue b) noexcept {
  if (AnyDouble(a, b)) return a.ToFP() < b.ToFP();
  return a.ToInt32() < b.ToInt32();
}

BlobValue BlobValue::Pow(BlobValue base, BlobValue power) {
  const FP b = base.ToFP(), exponent = power.ToFP();
  if (b < FP::Zero && exponent != FP::Zero && b != FP::One) {
    Simulation::ReportDataError("Invalid expression: exponent of a negative base has no value; the result is 0.");
    return FP::Zero;
  }
  return FMath::Pow(b, exponent);
}

std::string BlobValue::ToString() const {
  switch (m_type) {
    case ValueType::Bool: return m_boolValue ? "Bool true" : "Bool false";
    case ValueType::Int32: return "Int32 " + std::to_string(m_int32Value);
    default: return "Double " + std::to_string(m_doubleValue.RawValue());
  }
}

}  // namespace VORN::Engine::Data
