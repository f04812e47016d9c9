/*
 * Rotation, matrix, angle and plane arithmetic in plain functions that share no state. Euler is
 * built from AngleAxis and the quaternion product, and MultiplyPoint from MultiplyPoint4.
 * Near-zero lengths, a zero quaternion, a w of 0 and a ray parallel to a plane each take a fixed
 * result in place of a division.
 */
#include "platform/host/HostMath.h"

#include <algorithm>

namespace VORN::Platform {

Quaternion operator*(const Quaternion& a, const Quaternion& b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
          a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Expects a unit quaternion. A quarter turn about y, (0, 0.707, 0, 0.707), takes (0, 0, 1) through
// t = (1.414, 0, 0) to (1, 0, 0).
Vector3 operator*(const Quaternion& q, Vector3 v) {
  // v + 2 w (u x v) + 2 u x (u x v), with u the vector part.
  const Vector3 u{q.x, q.y, q.z};
  const Vector3 t = Cross(u, v) * 2.0f;
  return v + t * q.w + Cross(u, t);
}

}  // namespace VORN::Platform

namespace VORN::Platform::Host {

float AngleDegrees(Vector3 from, Vector3 to) {
  const float denominator = std::sqrt(Dot(from, from) * Dot(to, to));
  if (denominator < 1e-15f) return 0.0f;
  // Rounding can push the ratio just past 1, where acos gives NaN.
  const float cosine = std::clamp(Dot(from, to) / denominator, -1.0f, 1.0f);
  return std::acos(cosine) * Rad2Deg;
}

// A zero axis leaves only w, and such a quaternion turns no vector.
Quaternion AngleAxis(float degrees, Vector3 axis) {
  const Vector3 n = Normalized(axis);
  const float half = degrees * Deg2Rad * 0.5f;
  const float s = std::sin(half);
  return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

Quaternion Euler(float pitch, float yaw, float roll) {
  const Quaternion qx = AngleAxis(pitch, {1.0f, 0.0f, 0.0f});
  const Quaternion qy = AngleAxis(yaw, {0.0f, 1.0f, 0.0f});
  const Quaternion qz = AngleAxis(roll, {0.0f, 0.0f, 1.0f});
  // The rightmost factor acts on a vector first, so this order sets the turning order.
  return qy * qx * qz;
}

// Each branch takes the root for a component that is large there, so s, four times that component,
// stays well away from 0 as a divisor. A half turn about y has the diagonal (-1, 1, -1) and trace
// -1; the r[1][1] branch gets s = 4 and y = 1.
Quaternion RotationFromMatrix(const float (&r)[3][3]) {
  const float trace = r[0][0] + r[1][1] + r[2][2];
  if (trace > 0.0f) {
    const float s = std::sqrt(trace + 1.0f) * 2.0f;
    return {(r[2][1] - r[1][2]) / s, (r[0][2] - r[2][0]) / s, (r[1][0] - r[0][1]) / s, 0.25f * s};
  }
  if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
    const float s = std::sqrt(1.0f + r[0][0] - r[1][1] - r[2][2]) * 2.0f;
    return {0.25f * s, (r[0][1] + r[1][0]) / s, (r[0][2] + r[2][0]) / s, (r[2][1] - r[1][2]) / s};
  }
  if (r[1][1] > r[2][2]) {
    const float s = std::sqrt(1.0f + r[1][1] - r[0][0] - r[2][2]) * 2.0f;
    return {(r[0][1] + r[1][0]) / s, 0.25f * s, (r[1][2] + r[2][1]) / s, (r[0][2] - r[2][0]) / s};
  }
  const float s = std::sqrt(1.0f + r[2][2] - r[0][0] - r[1][1]) * 2.0f;
  return {(r[0][2] + r[2][0]) / s, (r[1][2] + r[2][1]) / s, 0.25f * s, (r[1][0] - r[0][1]) / s};
}

// Dividing by the squared length inverts quaternions that are not of unit length too.
Quaternion Inverse(const Quaternion& q) {
  const float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  if (n <= 0.0f) return Identity;
  const float inv = 1.0f / n;
  return {-q.x * inv, -q.y * inv, -q.z * inv, q.w * inv};
}

Matrix4 Matrix4::Zero() {
  Matrix4 z;
  for (float& v : z.m) v = 0.0f;
  return z;
}

Matrix4 operator*(const Matrix4& a, const Matrix4& b) {
  Matrix4 r = Matrix4::Zero();
  for (int c = 0; c < 4; ++c) {
    for (int row = 0; row < 4; ++row) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a.At(row, k) * b.At(k, c);
      r.At(row, c) = sum;
    }
  }
  return r;
}

Vector4 MultiplyPoint4(const Matrix4& m, Vector3 p) {
  return {m.At(0, 0) * p.x + m.At(0, 1) * p.y + m.At(0, 2) * p.z + m.At(0, 3),
          m.At(1, 0) * p.x + m.At(1, 1) * p.y + m.At(1, 2) * p.z + m.At(1, 3),
          m.At(2, 0) * p.x + m.At(2, 1) * p.y + m.At(2, 2) * p.z + m.At(2, 3),
          m.At(3, 0) * p.x + m.At(3, 1) * p.y + m.At(3, 2) * p.z + m.At(3, 3)};
}

Vector3 MultiplyPoint(const Matrix4& m, Vector3 p) {
  const Vector4 h = MultiplyPoint4(m, p);
  const float inv = h.w != 0.0f ? 1.0f / h.w : 0.0f;
  return {h.x * inv, h.y * inv, h.z * inv};
}

Plane Plane::FromNormalAndPoint(Vector3 normal, Vector3 point) {
  const Vector3 n = Normalized(normal);
  return {n, -Dot(n, point)};
}

bool Plane::Raycast(const Ray& ray, float& enter) const {
  const float along = Dot(ray.Direction, Normal);
  // Solves Dot(Normal, Origin + t * Direction) + Distance = 0 for t. From height 5 straight down
  // onto y = 0, toPlane is -5, along is -1 and enter is 5.
  const float toPlane = -Dot(ray.Origin, Normal) - Distance;
  if (std::fabs(along) < 1e-6f) {
    enter = 0.0f;
    return false;
  }
  enter = toPlane / along;
  return enter > 0.0f;
}

}  // namespace VORN::Platform::Host
