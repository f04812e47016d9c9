// Out-of-line members of FVector2 and the shared index error.

#include "math/FVector2.h"

#include "math/MathExceptions.h"
#include "math/NumberText.h"

namespace VORN::Engine::Common::FixedPointMath {

void Detail::ThrowIndexOutOfRange(const char* message) { throw ArgumentOutOfRangeException("index", message); }

std::string FVector2::ToString() const {
  return "(" + FormatSingle(x.AsFloat(), "f1") + ", " + FormatSingle(y.AsFloat(), "f1") + ")";
}

}  // namespace VORN::Engine::Common::FixedPointMath
