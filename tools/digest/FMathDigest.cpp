// Digest section of FMath and the integer helpers.

#include "math/FMath.h"
#include "math/FixedMathExtensions.h"
#include "math/MathExceptions.h"
#include "tools/digest/Digest.h"

using VORN::Engine::Common::FixedMathExtensions;
using VORN::Engine::Common::FixedPointMath::ArgumentOutOfRangeException;
using VORN::Engine::Common::FixedPointMath::FMath;
using VORN::Engine::Common::FixedPointMath::FP;
using VORN::Tools::Digest::Hasher;
using VORN::Tools::Digest::Inputs;

namespace {

// The results go into the hash in call order, so moving, adding or removing a line changes the
// digest even when the math is unchanged.
void Helpers(Hasher& hasher, FP a, FP b, FP c, FP d, FP t, int32_t p) {
  hasher.Raw(FMath::Max(a, b));
  hasher.Raw(FMath::Min(a, b));
  hasher.Raw(FMath::Max(a, b, c));
  hasher.Raw(FMath::Clamp(a, b, c));
  hasher.Raw(FMath::Clamp01(t));
  hasher.Raw(FMath::Distance(a, b));
  hasher.Raw(FMath::Ceiling(a));
  hasher.Raw(FMath::Barycentric(a, b, c, t, d));
  hasher.Raw(FMath::Lerp(a, b, t));
  hasher.Raw(FMath::InverseLerp(a, b, c));
  hasher.Raw(FMath::Hermite(a, b, c, d, t));
  hasher.Raw(FMath::SmoothStep(a, b, t));
  hasher.Raw(FMath::CatmullRom(a, b, c, d, t));
  hasher.Raw(FMath::MoveTowards(a, b, c));
  hasher.Raw(FMath::Repeat(a, b));
  hasher.Raw(FMath::DeltaAngle(a, b));
  hasher.Raw(FMath::MoveTowardsAngle(a, b, c.AsFloat()));
  // A refused argument is a result too: a marker byte goes in where the value would. Pow and Ln
  // have separate blocks, so a throw from one does not skip the other. Other exception types are
  // not caught here.
  try {
    hasher.Raw(FMath::Pow(a, t));
  } catch (const ArgumentOutOfRangeException&) {
    hasher.Byte(0xE1);
  }
  try {
    hasher.Raw(FMath::Ln(a));
  } catch (const ArgumentOutOfRangeException&) {
    hasher.Byte(0xE1);
  }
  // The velocity is carried from one SmoothDamp call into the next and hashed after each, so a
  // difference in the first also shows in the later two.
  FP velocity = d;
  // The mask keeps the time step at 0 to 7 times FP::EN2, for a negative p too; p = 8 gives a zero
  // step.
  hasher.Raw(FMath::SmoothDamp(a, b, velocity, t, c, FP::EN2 * FP(p & 7)));
  hasher.Raw(velocity);
  hasher.Raw(FMath::SmoothDamp(a, b, velocity, t, c));
  hasher.Raw(velocity);
  hasher.Raw(FMath::SmoothDamp(a, b, velocity, t));
  hasher.Raw(velocity);
  hasher.I32(FixedMathExtensions::ToNearestInteger(a));
  hasher.Raw(FixedMathExtensions::Pow(t, p));
}

}  // namespace

VORN_DIGEST_SECTION(FMath) {
  Inputs inputs(0x0301);
  for (int i = 0; i < 40000; ++i) {
    // Declarators in one declaration are evaluated left to right, so the order of draws is fixed.
    // The call below holds only one draw.
    const FP a = inputs.NextFP(), b = inputs.NextFP(), c = inputs.NextFP(), d = inputs.NextFP(), t = inputs.NextFP();
    Helpers(hasher, a, b, c, d, t, static_cast<int32_t>(inputs.Next()));
  }
  for (int i = 0; i < 60000; ++i) {
    // The second sweep stays at moderate sizes. With t from -2 to 2, inputs fall below, inside and
    // above 0 to 1, and p is 0 to 11; negative powers come only from the first sweep.
    const FP a = inputs.Within(720), b = inputs.Within(720), c = inputs.Within(50), d = inputs.Within(10),
             t = inputs.Within(2);
    Helpers(hasher, a, b, c, d, t, static_cast<int32_t>(inputs.Below(12)));
  }
}
