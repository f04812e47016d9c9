// Digest section of the elementary functions of FP.

#include "math/FP.h"
#include "math/MathExceptions.h"
#include "tools/digest/Digest.h"

using VORN::Engine::Common::FixedPointMath::ArgumentOutOfRangeException;
using VORN::Engine::Common::FixedPointMath::DivideByZeroException;
using VORN::Engine::Common::FixedPointMath::FP;
using VORN::Tools::Digest::EdgeRaws;
using VORN::Tools::Digest::Hasher;
using VORN::Tools::Digest::Inputs;

namespace {

// Marker bytes hashed in place of a result when a call throws. They make the failing inputs part
// of the digest, and because the two values differ, a change from one exception type to the other
// shows as well.
constexpr uint8_t kArgumentError = 0xE1;
constexpr uint8_t kDivideByZero = 0xE2;

// The argument is evaluated before Raw runs, so a throwing call adds the marker byte alone and a
// succeeding one the result alone. Any other exception type passes through to the caller.
void Log2(Hasher& hasher, FP x) {
  try {
    hasher.Raw(FP::Log2(x));
  } catch (const ArgumentOutOfRangeException&) {
    hasher.Byte(kArgumentError);
  }
}

void Pow(Hasher& hasher, FP b, FP e) {
  try {
    hasher.Raw(FP::Pow(b, e));
  } catch (const ArgumentOutOfRangeException&) {
    hasher.Byte(kArgumentError);
  } catch (const DivideByZeroException&) {
    hasher.Byte(kDivideByZero);
  }
}

void Unary(Hasher& hasher, FP x) {
  hasher.Raw(FP::Sqrt(x));
  hasher.Raw(FP::Sin(x));
  hasher.Raw(FP::Cos(x));
  hasher.Raw(FP::Atan(x));
  hasher.Raw(FP::Acos(x));
  hasher.Raw(FP::Asin(x));
  // Goes through the wrapper because it may throw; the functions called directly here must return
  // for every x.
  Log2(hasher, x);
  hasher.Raw(FP::Pow2(x));
  bool flipHorizontal = false, flipVertical = false;
  hasher.I64(FP::ClampSinValue(x.RawValue(), flipHorizontal, flipVertical));
  hasher.Bool(flipHorizontal);
  hasher.Bool(flipVertical);
}

}  // namespace

VORN_DIGEST_SECTION(FPFunctions) {
  for (int64_t a : EdgeRaws()) {
    Unary(hasher, FP::FromRaw(a));
    for (int64_t b : EdgeRaws()) {
      // a stands in the y position; the double loop also brings each pair the other way round.
      hasher.Raw(FP::Atan2(FP::FromRaw(a), FP::FromRaw(b)));
      Pow(hasher, FP::FromRaw(a), FP::FromRaw(b));
    }
  }
  Inputs inputs(0x0201);
  // Whole raw range: every function must accept every input.
  for (int i = 0; i < 30000; ++i) {
    Unary(hasher, inputs.NextFP());
    // Named locals pin the draw order, which would be unspecified if the draws were arguments of
    // one call.
    const FP y = inputs.NextFP(), x = inputs.NextFP(), b = inputs.NextFP(), e = inputs.NextFP();
    hasher.Raw(FP::Atan2(y, x));
    Pow(hasher, b, e);
  }
  // The ranges the simulation uses.
  for (int i = 0; i < 100000; ++i) {
    const FP angle = inputs.Within(40);
    hasher.Raw(FP::Sin(angle));
    hasher.Raw(FP::Cos(angle));
    // Within also yields negative values, so Sqrt receives those too.
    hasher.Raw(FP::Sqrt(inputs.Within(1000000)));
    const FP unit = inputs.Within(1);
    hasher.Raw(FP::Acos(unit));
    hasher.Raw(FP::Asin(unit));
    hasher.Raw(FP::Atan(inputs.Within(100)));
    const FP y = inputs.Within(1000), x = inputs.Within(1000);
    hasher.Raw(FP::Atan2(y, x));
    hasher.Raw(FP::Pow2(inputs.Within(32)));
    // Abs keeps the base from being negative, while the exponent may still be.
    const FP b = FP::Abs(inputs.Within(100)), e = inputs.Within(4);
    Pow(hasher, b, e);
  }
}
