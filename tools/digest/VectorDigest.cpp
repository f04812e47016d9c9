// Digest sections of the vector, quaternion and matrix types, their transforms and the
// conversions to and from the engine's float types. Each sweep mixes wild raws (edge values,
// every magnitude) with values of ordinary size, where the elementary functions do real work.

#include <string>

#include "math/FMath.h"
#include "math/FMatrix.h"
#include "math/FMatrix4x4.h"
#include "math/FQuaternion.h"
#include "math/FVector.h"
#include "math/FVector2.h"
#include "math/FVector4.h"
#include "math/FixedMathVivideExtensions.h"
#include "math/MathExceptions.h"
#include "tools/digest/Digest.h"

using VORN::Engine::Common::FixedPointMath::ArgumentOutOfRangeException;
using VORN::Engine::Common::FixedPointMath::FixedMathVivideExtensions;
using VORN::Engine::Common::FixedPointMath::FMath;
using VORN::Engine::Common::FixedPointMath::FMatrix;
using VORN::Engine::Common::FixedPointMath::FMatrix4x4;
using VORN::Engine::Common::FixedPointMath::FP;
using VORN::Engine::Common::FixedPointMath::FQuaternion;
using VORN::Engine::Common::FixedPointMath::FVector;
using VORN::Engine::Common::FixedPointMath::FVector2;
using VORN::Engine::Common::FixedPointMath::FVector4;
using VORN::Tools::Digest::Hasher;
using VORN::Tools::Digest::Inputs;

namespace {

// Hashed where an indexed read or write throws, so that the set of rejected indices is part of the
// digest. The operation functions below draw their operands through Draw, hash results through the
// Put overloads and bring index failures down to this byte.
constexpr uint8_t kIndexError = 0xE3;

// ---- Hashing and drawing of each type ----
void Put(Hasher& h, const FVector2& v) {
  h.Raw(v.x);
  h.Raw(v.y);
}
void Put(Hasher& h, const FVector& v) {
  h.Raw(v.x);
  h.Raw(v.y);
  h.Raw(v.z);
}
void Put(Hasher& h, const FVector4& v) {
  h.Raw(v.x);
  h.Raw(v.y);
  h.Raw(v.z);
  h.Raw(v.w);
}
void Put(Hasher& h, const FQuaternion& q) {
  h.Raw(q.x);
  h.Raw(q.y);
  h.Raw(q.z);
  h.Raw(q.w);
}
void Put(Hasher& h, const FMatrix& m) {
  // The list copies the nine elements row by row; this order is part of the digest.
  for (FP e : {m.M11, m.M12, m.M13, m.M21, m.M22, m.M23, m.M31, m.M32, m.M33}) h.Raw(e);
}
void Put(Hasher& h, const FMatrix4x4& m) {
  for (FP e : {m.M11, m.M12, m.M13, m.M14, m.M21, m.M22, m.M23, m.M24, m.M31, m.M32, m.M33, m.M34, m.M41, m.M42,
               m.M43, m.M44}) {
    h.Raw(e);
  }
}

// Draws in a fixed order (argument evaluation order differs between compilers). limit 0 means
// wild raws, otherwise values in [-limit, limit].
struct Draw {
  // A reference, so several Draws built on one Inputs share a single stream: a value taken through
  // one of them shifts what the others get next.
  Inputs& in;
  int64_t limit;
  // All the composite draws below come down to this call, so the limit holds for each component
  // separately and not for a vector's length.
  FP S() { return limit == 0 ? in.NextFP() : in.Within(limit); }
  FVector2 V2() {
    // Declarators in one declaration are evaluated left to right, which fixes x before y. Written
    // as FVector2(S(), S()), the order would be left to the compiler and the digest could differ
    // between builds.
    const FP x = S(), y = S();
    return FVector2(x, y);
  }
  FVector V3() {
    const FP x = S(), y = S(), z = S();
    return FVector(x, y, z);
  }
  FVector4 V4() {
    const FP x = S(), y = S(), z = S(), w = S();
    return FVector4(x, y, z, w);
  }
  FQuaternion Q() {
    const FP x = S(), y = S(), z = S(), w = S();
    return FQuaternion(x, y, z, w);
  }
  FMatrix M3() {
    const FP a = S(), b = S(), c = S(), d = S(), e = S(), f = S(), g = S(), h = S(), i = S();
    return FMatrix(a, b, c, d, e, f, g, h, i);
  }
  FMatrix4x4 M4() {
    FMatrix4x4 m;
    // Pointers let one loop fill the named fields, row by row. All sixteen are listed, so nothing
    // of the default-constructed matrix remains.
    for (FP* e : {&m.M11, &m.M12, &m.M13, &m.M14, &m.M21, &m.M22, &m.M23, &m.M24, &m.M31, &m.M32, &m.M33, &m.M34,
                  &m.M41, &m.M42, &m.M43, &m.M44}) {
      *e = S();
    }
    return m;
  }
};

// Takes a callable rather than a value so that the indexing itself runs inside the try. Passing
// a[index] directly would throw in the caller, before this function was entered.
template <class Read>
void IndexRead(Hasher& h, Read read) {
  try {
    h.Raw(read());
  } catch (const ArgumentOutOfRangeException&) {
    h.Byte(kIndexError);
  }
}

// ---- FVector2 ----
void Vector2Operations(Hasher& h, Draw& draw, int32_t index, bool text) {
  // All operands are drawn up front, ten scalars whatever index and text are, so these two flags
  // never shift the input stream of later rounds.
  const FVector2 a = draw.V2(), b = draw.V2(), c = draw.V2(), d = draw.V2();
  const FP s = draw.S(), t = draw.S();
  Put(h, a + b);
  Put(h, a - b);
  Put(h, -a);
  Put(h, FVector2::Multiply(a, b));
  Put(h, FVector2::Scale(a, b));
  Put(h, a * s);
  Put(h, s * a);
  Put(h, a / b);
  Put(h, a / s);
  // Hashed with Raw because * between two vectors gives a single scalar, whereas Multiply above
  // gives a vector.
  h.Raw(a * b);
  h.Raw(FVector2::DistanceSquared(a, b));
  h.Raw(FVector2::Distance(a, b));
  Put(h, FVector2::Min(a, b));
  Put(h, FVector2::Max(a, b));
  // b and c are drawn independently, so the lower bound may exceed the upper one in either
  // component.
  Put(h, FVector2::Clamp(a, b, c));
  Put(h, FVector2::Lerp(a, b, t));
  Put(h, FVector2::LerpUnclamped(a, b, t));
  Put(h, FVector2::SmoothStep(a, b, t));
  Put(h, FVector2::Barycentric(a, b, c, s, t));
  Put(h, FVector2::CatmullRom(a, b, c, d, t));
  Put(h, FVector2::Hermite(a, b, c, d, t));
  Put(h, FVector2::Reflect(a, b));
  Put(h, FVector2::Normalize(a));
  Put(h, FVector2::ClampMagnitude(a, s));
  h.Raw(FVector2::Angle(a, b));
  h.Raw(a.sqrMagnitude());
  h.Raw(a.magnitude());
  // The member Scale works in place, so it gets a copy; a is still needed unchanged below.
  FVector2 scaled = a;
  scaled.Scale(b);
  Put(h, scaled);
  h.I32(a.GetHashCode());
  h.Bool(a == b);
  Put(h, a.x0y());
  Put(h, a.ToTSVector());
  Put(h, FixedMathVivideExtensions::PerpendicularClockwise(a));
  Put(h, FixedMathVivideExtensions::PerpendicularCounterClockwise(a));
  IndexRead(h, [&] { return a[index]; });
  FVector2 written = a;
  try {
    // After a rejected index the marker byte is hashed and then written as it stands, which shows
    // whether the failed write touched the vector. After an accepted one only the changed vector
    // is hashed.
    written[index] = s;
  } catch (const ArgumentOutOfRangeException&) {
    h.Byte(kIndexError);
  }
  Put(h, written);
  if (text) h.Text(a.ToString());
}

// ---- FVector ----
void VectorOperations(Hasher& h, Draw& draw, int32_t index, bool text) {
  // Eleven scalars per round, drawn before anything is hashed.
  const FVector a = draw.V3(), b = draw.V3(), axis = draw.V3();
  const FP s = draw.S(), t = draw.S();
  Put(h, a + b);
  Put(h, a - b);
  Put(h, a * s);
  Put(h, a / s);
  Put(h, FVector::Scale(a, b));
  Put(h, FVector::Negate(a));
  Put(h, FVector::Abs(a));
  h.Raw(a * b);
  // Here % gives a vector and the * above a scalar, hence Put after Raw.
  Put(h, a % b);
  h.Raw(FVector::DistanceSquared(a, b));
  h.Raw(FVector::Distance(a, b));
  Put(h, FVector::Min(a, b));
  Put(h, FVector::Max(a, b));
  Put(h, FVector::Lerp(a, b, t));
  Put(h, FVector::ClampMagnitude(a, s));
  Put(h, FVector::Normalize(a));
  Put(h, FVector::Project(a, b));
  Put(h, FVector::ProjectOnPlane(a, b));
  h.Raw(FVector::Angle(a, b));
  // axis is an independent draw, in general not perpendicular to a and b.
  h.Raw(FVector::SignedAngle(a, b, axis));
  h.Raw(a.sqrMagnitude());
  h.Raw(a.magnitude());
  h.Bool(a.IsZero());
  h.Bool(a.IsNearlyZero());
  h.I32(a.GetHashCode());
  h.Bool(a == b);
  Put(h, a.xy());
  Put(h, a.xz());
  Put(h, a.yz());
  Put(h, a.x0z());
  Put(h, a.ToFVector2());
  Put(h, a.ToFVector4());
  FVector written = a;
  // With an argument, xz is a setter fed from a two-component vector; without one, as above, it is
  // a getter.
  written.xz(b.xy());
  // The source is the very object being written, which covers the case of a setter applied to
  // itself.
  written.x0z(written);
  Put(h, written);
  IndexRead(h, [&] { return a[index]; });
  if (text) {
    h.Text(a.ToString());
    // The format overload is hashed beside the default text, for the same value.
    h.Text(a.ToString("F3"));
  }
}

// ---- FVector4 ----
void Vector4Operations(Hasher& h, Draw& draw, int32_t index, bool text) {
  // Ten scalars per round: four for each vector, then s and t.
  const FVector4 a = draw.V4(), b = draw.V4();
  const FP s = draw.S(), t = draw.S();
  Put(h, a + b);
  Put(h, a - b);
  Put(h, a * s);
  Put(h, a / s);
  Put(h, FVector4::Scale(a, b));
  Put(h, FVector4::Negate(a));
  Put(h, FVector4::Abs(a));
  h.Raw(a * b);
  h.Raw(FVector4::Distance(a, b));
  Put(h, FVector4::Min(a, b));
  Put(h, FVector4::Max(a, b));
  Put(h, FVector4::Lerp(a, b, t));
  Put(h, FVector4::ClampMagnitude(a, s));
  Put(h, FVector4::Normalize(a));
  h.Raw(a.sqrMagnitude());
  h.Raw(a.magnitude());
  h.Bool(a.IsZero());
  h.Bool(a.IsNearlyZero());
  h.I32(a.GetHashCode());
  Put(h, a.xyz());
  Put(h, a.yz());
  // The callers pass -1 to 4, so both ends just outside the four components are tried.
  IndexRead(h, [&] { return a[index]; });
  if (text) h.Text(a.ToString());
}

// ---- FQuaternion ----
void QuaternionOperations(Hasher& h, Draw& draw, Draw& angles, bool text) {
  const FQuaternion a = draw.Q(), b = draw.Q();
  const FVector v = draw.V3(), w = draw.V3();
  const FP s = draw.S(), t = draw.S();
  // Angles come from their own Draw, so they keep their range even when the components are wild.
  // They are taken from the same stream, as the last 3 of the 19 scalars of a round.
  const FP ex = angles.S(), ey = angles.S(), ez = angles.S();
  Put(h, a + b);
  Put(h, a - b);
  Put(h, a * b);
  Put(h, FQuaternion::Multiply(a, s));
  Put(h, a * v);
  h.Raw(FQuaternion::Dot(a, b));
  Put(h, FQuaternion::Conjugate(a));
  Put(h, FQuaternion::Inverse(a));
  FQuaternion normalized = a;
  // Normalize changes its object, so it runs on a copy. The copy is used again in the second Slerp
  // below, where it is blended with the identity.
  normalized.Normalize();
  Put(h, normalized);
  Put(h, a.eulerAngles());
  h.Raw(FQuaternion::Angle(a, b));
  Put(h, FQuaternion::Euler(ex, ey, ez));
  FQuaternion ypr;
  // Delivers its result through the last parameter. The three angles go in exactly as Euler got
  // them, with no conversion between the two calls.
  FQuaternion::CreateFromYawPitchRoll(ex, ey, ez, ypr);
  Put(h, ypr);
  Put(h, FQuaternion::AngleAxis(ex, v));
  // v and w are raw draws, not normalized, and may be zero or parallel.
  Put(h, FQuaternion::FromToRotation(v, w));
  Put(h, FQuaternion::LookRotation(v));
  Put(h, FQuaternion::LookRotation(v, w));
  Put(h, FQuaternion::Lerp(a, b, t));
  Put(h, FQuaternion::Slerp(a, b, t));
  Put(h, FQuaternion::Slerp(normalized, FQuaternion::identity, t));
  // ex serves as the step here and can be negative.
  Put(h, FQuaternion::RotateTowards(a, b, ex));
  h.Bool(a == b);
  if (text) h.Text(a.ToString());
}

// ---- FMatrix ----
void MatrixOperations(Hasher& h, Draw& draw, bool text) {
  // Thirty scalars per round: two matrices of nine, two vectors, a quaternion and two numbers.
  const FMatrix a = draw.M3(), b = draw.M3();
  const FVector v = draw.V3(), w = draw.V3();
  const FQuaternion q = draw.Q();
  const FP s = draw.S(), r = draw.S();
  Put(h, a * b);
  Put(h, FMatrix::Multiply(a, s));
  Put(h, a + b);
  Put(h, a - b);
  h.Raw(a.Trace());
  h.Raw(a.Determinant());
  // A random matrix may be singular and nothing is caught here, so Inverse and Invert have to
  // return for a zero determinant too.
  Put(h, FMatrix::Inverse(a));
  FMatrix inverted;
  // The same inversion through an output parameter, hashed separately so that the two forms are
  // each pinned.
  FMatrix::Invert(a, inverted);
  Put(h, inverted);
  Put(h, FMatrix::Transpose(a));
  Put(h, FMatrix::TransformTranspose(v, a));
  Put(h, FMatrix::CreateRotationX(r));
  Put(h, FMatrix::CreateRotationY(r));
  Put(h, FMatrix::CreateRotationZ(r));
  Put(h, FMatrix::AngleAxis(r, v));
  // q is not normalized, so this also covers quaternions that are no pure rotation.
  Put(h, FMatrix::CreateFromQuaternion(q));
  // r is used twice, as first and third angle, with s between them.
  Put(h, FMatrix::CreateFromYawPitchRoll(r, s, r));
  Put(h, FMatrix::LookAt(v, w));
  Put(h, FMatrix::CreateFromLookAt(v, w));
  Put(h, a.eulerAngles());
  Put(h, a.Left());
  Put(h, a.Down());
  Put(h, a.Forward());
  // a is an arbitrary matrix, not necessarily a rotation.
  Put(h, FQuaternion::CreateFromMatrix(a));
  FMatrix absolute;
  FMath::Absolute(a, absolute);
  Put(h, absolute);
  Put(h, FMatrix::ToMatrix4X4(a));
  h.I32(a.GetHashCode());
  h.Bool(a == b);
  // Transforms of FVector by the 3x3.
  Put(h, FVector::Transform(v, a));
  FVector transposed;
  FVector::TransposedTransform(v, a, transposed);
  Put(h, transposed);
  if (text) h.Text(a.ToString());
}

// ---- FMatrix4x4 ----
void Matrix4x4Operations(Hasher& h, Draw& draw, bool text) {
  // Forty-eight scalars per round, 32 of them for the two matrices.
  const FMatrix4x4 a = draw.M4(), b = draw.M4();
  const FVector v = draw.V3(), c = draw.V3();
  const FVector4 p = draw.V4();
  const FQuaternion q = draw.Q();
  const FP s = draw.S(), r = draw.S();
  Put(h, a * b);
  Put(h, FMatrix4x4::Multiply(a, s));
  Put(h, a + b);
  Put(h, a - b);
  Put(h, -a);
  h.Raw(a.Trace());
  h.Raw(a.determinant());
  Put(h, FMatrix4x4::Inverse(a));
  Put(h, FMatrix4x4::Transpose(a));
  Put(h, FMatrix4x4::Translate(v));
  Put(h, FMatrix4x4::Scale(v));
  // The type of the first argument picks the overload: a number here, a vector above. The two
  // calls that follow repeat both with c as a second argument.
  Put(h, FMatrix4x4::Scale(s));
  Put(h, FMatrix4x4::Scale(v, c));
  Put(h, FMatrix4x4::Scale(s, c));
  Put(h, FMatrix4x4::RotateX(r));
  Put(h, FMatrix4x4::RotateY(r));
  Put(h, FMatrix4x4::RotateZ(r));
  Put(h, FMatrix4x4::RotateX(r, c));
  Put(h, FMatrix4x4::RotateY(r, c));
  Put(h, FMatrix4x4::RotateZ(r, c));
  Put(h, FMatrix4x4::Rotate(q));
  Put(h, FMatrix4x4::AngleAxis(r, v));
  // c, passed as a second argument above, takes the third place here, and its components may be
  // zero or negative.
  Put(h, FMatrix4x4::TRS(v, q, c));
  h.I32(a.GetHashCode());
  h.Bool(a == b);
  // Transforms by the 4x4.
  FVector4 out4;
  // The type of the output variable alone selects the overload: out4 here, out3 in the otherwise
  // identical call below. Changing either declaration would silently hash a different function.
  FVector::Transform(v, a, out4);
  Put(h, out4);
  Put(h, FVector::Transform4x4(v, a));
  FVector out3;
  FVector::Transform(v, a, out3);
  Put(h, out3);
  Put(h, FVector4::Transform(p, a));
  Put(h, FVector4::Transform(v, a));
  if (text) h.Text(a.ToString());
}

// ---- Engine float types ----
void Conversions(Hasher& h, Inputs& in) {
  using X = FixedMathVivideExtensions;
  namespace P = VORN::Platform;
  // Drawn once and then reused in varying order, so that a conversion which swaps components gives
  // a different digest.
  const float f1 = in.Float(), f2 = in.Float(), f3 = in.Float(), f4 = in.Float();
  Put(h, X::ToFVector(P::Vector3(f1, f2, f3)));
  Put(h, X::ToFVector(P::Vector2(f1, f2)));
  Put(h, X::ToFVector2(P::Vector3(f3, f4, f1)));
  Put(h, X::ToFVector2(P::Vector2(f4, f1)));
  Put(h, X::ToFQuaternion(P::Quaternion(f1, f2, f3, f4)));
  Put(h, X::ToFMatrix(P::Quaternion(f4, f3, f2, f1)));
  // Wild raws rather than ordinary values, so the conversion to float is tried over all
  // magnitudes.
  const FP a = in.NextFP(), b = in.NextFP(), c = in.NextFP(), d = in.NextFP();
  const P::Vector3 v3 = X::ToVector(FVector(a, b, c));
  h.Float(v3.x);
  h.Float(v3.y);
  h.Float(v3.z);
  const P::Vector2 v2 = X::ToVector2(FVector2(d, a));
  h.Float(v2.x);
  h.Float(v2.y);
  const P::Math::float3 f = X::ToFloat3(FVector(b, c, d));
  h.Float(f.x);
  h.Float(f.y);
  h.Float(f.z);
  const P::Quaternion q = X::ToQuaternion(FQuaternion(a, b, c, d));
  h.Float(q.x);
  h.Float(q.w);
  const P::Math::quaternion mq = X::ToVivideMathQuaternion(FQuaternion(d, c, b, a));
  h.Float(mq.y);
  h.Float(mq.z);
  // Four draws fill nine elements by repeating: the rows are a b c, d a b and c d a. In general
  // that is no rotation matrix.
  const P::Quaternion fromMatrix = X::ToQuaternion(FMatrix(a, b, c, d, a, b, c, d, a));
  h.Float(fromMatrix.x);
  h.Float(fromMatrix.y);
  h.Float(fromMatrix.z);
  h.Float(fromMatrix.w);
}

}  // namespace

VORN_DIGEST_SECTION(FVector2) {
  // Each section starts its own Inputs from its own seed, so its values don't depend on which
  // other sections run or in what order.
  Inputs inputs(0x0501);
  Draw wild{inputs, 0}, ordinary{inputs, 1000};
  for (int i = 0; i < 6000; ++i) {
    // Gives -1 to 2: the two valid indices and one beyond each end.
    const int32_t index = static_cast<int32_t>(inputs.Below(4)) - 1;
    // Odd rounds are wild, even ones ordinary. Text is hashed when i is a multiple of 16, here 375
    // times in 6000 rounds; those rounds are all even, so the text comes from ordinary values
    // only.
    Vector2Operations(hasher, (i & 1) != 0 ? wild : ordinary, index, (i & 15) == 0);
  }
}

VORN_DIGEST_SECTION(FVector) {
  Inputs inputs(0x0502);
  Draw wild{inputs, 0}, ordinary{inputs, 1000};
  for (int i = 0; i < 6000; ++i) {
    // Gives -1 to 3, with 0 to 2 valid.
    const int32_t index = static_cast<int32_t>(inputs.Below(5)) - 1;
    VectorOperations(hasher, (i & 1) != 0 ? wild : ordinary, index, (i & 15) == 0);
  }
}

VORN_DIGEST_SECTION(FVector4) {
  Inputs inputs(0x0503);
  Draw wild{inputs, 0}, ordinary{inputs, 1000};
  for (int i = 0; i < 4000; ++i) {
    // Gives -1 to 4, with 0 to 3 valid.
    const int32_t index = static_cast<int32_t>(inputs.Below(6)) - 1;
    Vector4Operations(hasher, (i & 1) != 0 ? wild : ordinary, index, (i & 15) == 0);
  }
}

VORN_DIGEST_SECTION(FQuaternion) {
  Inputs inputs(0x0504);
  // Unit-sized components, where rotations live, alternate with wild raws.
  Draw wild{inputs, 0}, unit{inputs, 1}, angles{inputs, 720};
  // angles is passed in wild and unit rounds alike.
  for (int i = 0; i < 6000; ++i) QuaternionOperations(hasher, (i & 1) != 0 ? wild : unit, angles, (i & 15) == 0);
}

VORN_DIGEST_SECTION(FMatrix) {
  Inputs inputs(0x0505);
  // The small limit keeps products moderate: a 3x3 determinant has six terms of at most 4 * 4 * 4
  // = 64, so it stays within 384 in ordinary rounds.
  Draw wild{inputs, 0}, ordinary{inputs, 4};
  for (int i = 0; i < 4000; ++i) MatrixOperations(hasher, (i & 1) != 0 ? wild : ordinary, (i & 15) == 0);
}

VORN_DIGEST_SECTION(FMatrix4x4) {
  Inputs inputs(0x0506);
  // With the same limit a 4x4 determinant has 24 terms of at most 256, so it stays within 6144.
  Draw wild{inputs, 0}, ordinary{inputs, 4};
  for (int i = 0; i < 3000; ++i) Matrix4x4Operations(hasher, (i & 1) != 0 ? wild : ordinary, (i & 15) == 0);
}

VORN_DIGEST_SECTION(VectorConversions) {
  Inputs inputs(0x0507);
  // No Draw here: Conversions takes four floats and four raws from the stream itself in each
  // round.
  for (int i = 0; i < 20000; ++i) Conversions(hasher, inputs);
}
