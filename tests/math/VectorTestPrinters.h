/*
 * Makes failed comparisons of fixed-point values readable and exact. GoogleTest finds PrintTo by
 * argument-dependent lookup, so the overloads must stay in the namespace of the types they print.
 * They are inline so that several test sources can include them.
 */
#pragma once
// GoogleTest printers for the fixed-point types: raw values, so a failure shows the exact bits.

#include <ostream>

#include "math/FMatrix.h"
#include "math/FMatrix4x4.h"
#include "math/FP.h"
#include "math/FQuaternion.h"
#include "math/FVector.h"
#include "math/FVector2.h"
#include "math/FVector4.h"

namespace VORN::Engine::Common::FixedPointMath {
inline void PrintTo(FP value, std::ostream* os) { *os << "raw " << value.RawValue(); }
inline void PrintTo(const FVector2& v, std::ostream* os) {
  *os << "raw (" << v.x.RawValue() << ", " << v.y.RawValue() << ")";
}
inline void PrintTo(const FVector& v, std::ostream* os) {
  *os << "raw (" << v.x.RawValue() << ", " << v.y.RawValue() << ", " << v.z.RawValue() << ")";
}
inline void PrintTo(const FVector4& v, std::ostream* os) {
  *os << "raw (" << v.x.RawValue() << ", " << v.y.RawValue() << ", " << v.z.RawValue() << ", " << v.w.RawValue() << ")";
}
inline void PrintTo(const FQuaternion& q, std::ostream* os) {
  *os << "raw (" << q.x.RawValue() << ", " << q.y.RawValue() << ", " << q.z.RawValue() << ", " << q.w.RawValue() << ")";
}
// Matrices print through their own ToString, so their format is decided there.
inline void PrintTo(const FMatrix& m, std::ostream* os) { *os << m.ToString(); }
inline void PrintTo(const FMatrix4x4& m, std::ostream* os) { *os << m.ToString(); }
}  // namespace VORN::Engine::Common::FixedPointMath

namespace VORN::Tests {
// Takes the stored bits without scaling, so a single number printed after "raw" can be put back
// into a test as Raw(number).
constexpr Engine::Common::FixedPointMath::FP Raw(int64_t raw) { return Engine::Common::FixedPointMath::FP::FromRaw(raw); }
}  // namespace VORN::Tests
