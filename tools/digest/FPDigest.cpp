// Digest sections of the fixed-point scalar: arithmetic, both overflow families, rounding,
// comparison and hash, conversions and text.

#include "math/FP.h"
#include "math/NumberText.h"
#include "tools/digest/Digest.h"

using VORN::Engine::Common::FixedPointMath::FP;
using VORN::Tools::Digest::EdgeRaws;
using VORN::Tools::Digest::Hasher;
using VORN::Tools::Digest::Inputs;

namespace {

// Hashes one operand pair through the two-operand operations. Both sections below rely on the
// order of calls staying put, since it decides which value lands where in the digest. Nothing is
// caught here, so an exception from / or % would leave the whole section.
void BinaryOperations(Hasher& hasher, FP x, FP y) {
  hasher.Raw(x + y);
  hasher.Raw(x - y);
  hasher.Raw(x * y);
  hasher.Raw(x / y);
  hasher.Raw(x % y);
  hasher.Raw(FP::OverflowAdd(x, y));
  hasher.Raw(FP::OverflowSub(x, y));
  hasher.Raw(FP::OverflowMul(x, y));
  // Cleared for each pair, so a true left by an earlier pair cannot reach this one.
  bool overflow = false;
  hasher.I64(FP::AddOverflowHelper(x.RawValue(), y.RawValue(), overflow));
  hasher.Bool(overflow);
  hasher.I32(x.CompareTo(y));
  hasher.Bool(x < y);
  hasher.Bool(x == y);
}

void UnaryOperations(Hasher& hasher, FP x) {
  hasher.Raw(-x);
  hasher.Raw(FP::Abs(x));
  hasher.Raw(FP::FastAbs(x));
  hasher.Raw(FP::Floor(x));
  hasher.Raw(FP::Ceiling(x));
  hasher.Raw(FP::Round(x));
  hasher.I32(FP::Sign(x));
  hasher.I32(x.AsInt());
  hasher.I64(x.AsLong());
  hasher.I32(x.GetHashCode());
  hasher.Bool(FP::IsInfinity(x));
  hasher.Bool(FP::IsNaN(x));
  // A raw of zero adds no entry, so x contributes 13 values, or 12 when it is zero. A negative raw
  // becomes an unsigned number with its top bit set.
  if (x.RawValue() != 0) hasher.I32(FP::CountLeadingZeroes(static_cast<uint64_t>(x.RawValue())));
}

}  // namespace

VORN_DIGEST_SECTION(FPArithmetic) {
  for (int64_t a : EdgeRaws()) {
    UnaryOperations(hasher, FP::FromRaw(a));
    // The full cross product: each edge value meets itself and meets every other one on both sides
    // of the operator.
    for (int64_t b : EdgeRaws()) BinaryOperations(hasher, FP::FromRaw(a), FP::FromRaw(b));
  }
  Inputs inputs(0x0101);
  for (int i = 0; i < 1000000; ++i) {
    const FP x = inputs.NextFP();
    const FP y = inputs.NextFP();
    BinaryOperations(hasher, x, y);
    UnaryOperations(hasher, x);
  }
  // Ordinary magnitudes, where most simulation values live.
  for (int i = 0; i < 200000; ++i) {
    // Declarators run left to right, so x is drawn before y.
    const FP x = inputs.Within(100000), y = inputs.Within(1000);
    BinaryOperations(hasher, x, y);
  }
}

VORN_DIGEST_SECTION(FPConversions) {
  Inputs inputs(0x0102);
  for (int64_t a : EdgeRaws()) {
    hasher.Float(FP::FromRaw(a).AsFloat());
    hasher.Double(FP::FromRaw(a).AsDouble());
  }
  for (int i = 0; i < 500000; ++i) {
    const float f = inputs.Float();
    hasher.Raw(FP(f));
    const double d = inputs.Double();
    hasher.Raw(FP(d));
    const FP x = inputs.NextFP();
    hasher.Float(x.AsFloat());
    hasher.Double(x.AsDouble());
    // The cast keeps the low 32 bits, so negative integers turn up as well.
    const int32_t small = static_cast<int32_t>(inputs.Next());
    hasher.Raw(FP(small));
    // Copy-initialization needs the implicit conversion from int64_t, unlike the explicit FP(...)
    // calls above.
    const FP wide = static_cast<int64_t>(inputs.Next());
    hasher.Raw(wide);
  }
}

VORN_DIGEST_SECTION(FPText) {
  Inputs inputs(0x0103);
  static const char* const formats[] = {"F1", "N2", "E3", "G4", "P1", "R", "0.00", "#,##0.###;(0.0)"};
  for (int64_t a : EdgeRaws()) hasher.Text(FP::FromRaw(a).ToString());
  for (int i = 0; i < 4000; ++i) {
    const FP x = inputs.NextFP();
    hasher.Text(x.ToString());
    // The 8 is the length of formats; 4000 rounds use each format 500 times.
    hasher.Text(x.ToString(formats[i % 8]));
  }
}
