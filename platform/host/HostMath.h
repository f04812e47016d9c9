#pragma once
// Single-precision math of the presentation side: colours, vector helpers, quaternions and the
// 4x4 matrices the renderers take. World coordinates are left-handed with y up: a rotation's
// forward axis is +z, right +x, up +y, and Euler angles (pitch, yaw, roll) in degrees turn about
// z first, then x, then y. Nothing here reaches the simulation, which stays in fixed point.

#include <cmath>

#include "platform/types/Vector.h"

namespace VORN::Platform {

// Arithmetic on the engine's float types lives beside them, so that argument-dependent lookup
// finds it from any namespace.
constexpr Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
constexpr Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
constexpr Vector3 operator-(Vector3 a) { return {-a.x, -a.y, -a.z}; }
constexpr Vector3 operator*(Vector3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
constexpr Vector3 operator*(float s, Vector3 a) { return a * s; }
constexpr Vector2 operator+(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
constexpr Vector2 operator-(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
constexpr Vector2 operator*(Vector2 a, float s) { return {a.x * s, a.y * s}; }

constexpr float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr Vector3 Cross(Vector3 a, Vector3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Magnitude(Vector3 a) { return std::sqrt(Dot(a, a)); }
// The unit vector along `a`; the zero vector when `a` is shorter than 1e-5.
inline Vector3 Normalized(Vector3 a) {
  const float m = Magnitude(a);
  return m > 1e-5f ? a * (1.0f / m) : Vector3{};
}
Quaternion operator*(const Quaternion& a, const Quaternion& b);
Vector3 operator*(const Quaternion& q, Vector3 v);

}  // namespace VORN::Platform

namespace VORN::Platform::Host {

// Linear RGBA, each channel in [0, 1].
struct Color {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 1.0f;
  friend constexpr bool operator==(const Color&, const Color&) = default;
};

namespace Colors {
inline constexpr Color Red{1.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Color Green{0.0f, 1.0f, 0.0f, 1.0f};
inline constexpr Color Blue{0.0f, 0.0f, 1.0f, 1.0f};
inline constexpr Color Yellow{1.0f, 0.92156863f, 0.015686275f, 1.0f};
inline constexpr Color White{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color Black{0.0f, 0.0f, 0.0f, 1.0f};
}  // namespace Colors

// Degrees to radians in single precision, as the engine converts angles.
inline constexpr float Deg2Rad = 0.017453292f;
inline constexpr float Rad2Deg = 57.29578f;

// The angle between two directions in degrees, 0 when either is (nearly) zero.
float AngleDegrees(Vector3 from, Vector3 to);

inline constexpr Vector3 Up{0.0f, 1.0f, 0.0f};
inline constexpr Vector3 Forward{0.0f, 0.0f, 1.0f};

// ---- Vectors and quaternions ----
inline constexpr Quaternion Identity{0.0f, 0.0f, 0.0f, 1.0f};
// Turns by `degrees` about `axis` (normalised here).
Quaternion AngleAxis(float degrees, Vector3 axis);
// Euler angles in degrees, applied about z, then x, then y.
Quaternion Euler(float pitch, float yaw, float roll);
// The rotation of an orthonormal rotation matrix, given as r[row][column] (columns: the rotated
// right, up and forward axes), by the trace method.
Quaternion RotationFromMatrix(const float (&r)[3][3]);
Quaternion Inverse(const Quaternion& q);

// ---- Matrices ----
// Column-major, as GLSL reads a mat4: element (row r, column c) at m[c * 4 + r].
struct Matrix4 {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  float& At(int row, int column) { return m[column * 4 + row]; }
  float At(int row, int column) const { return m[column * 4 + row]; }
  static Matrix4 Zero();
};
Matrix4 operator*(const Matrix4& a, const Matrix4& b);
// The point transformed with w = 1, divided by the resulting w.
Vector3 MultiplyPoint(const Matrix4& m, Vector3 p);
// The four homogeneous components of m * (p, 1).
Vector4 MultiplyPoint4(const Matrix4& m, Vector3 p);

// ---- Rays and planes ----
struct Ray {
  Vector3 Origin;
  Vector3 Direction;  // unit length
  Vector3 GetPoint(float distance) const { return Origin + Direction * distance; }
};

// The plane of points p with Dot(Normal, p) + Distance = 0.
struct Plane {
  Vector3 Normal{0.0f, 1.0f, 0.0f};
  float Distance = 0.0f;

  static Plane FromNormalAndPoint(Vector3 normal, Vector3 point);
  // Where the ray meets the plane, as a distance along it; false (with `enter` 0) when the ray
  // runs parallel to the plane, false with a negative `enter` when the plane lies behind it.
  bool Raycast(const Ray& ray, float& enter) const;
};

}  // namespace VORN::Platform::Host
