#pragma once
// The plain single-precision vectors of the path-finding package. The package works in floats
// on the ground plane (x, z); y is height. Only +, -, *, / and sqrt are used on them, which IEEE
// arithmetic rounds the same way on every machine (the build turns off contraction into fused
// multiply-adds).

#include <cmath>

namespace VORN::Platform::Pathfinding {

struct Vec2f {
  float x = 0.0f;
  float y = 0.0f;

  friend Vec2f operator+(Vec2f a, Vec2f b) noexcept { return {a.x + b.x, a.y + b.y}; }
  friend Vec2f operator-(Vec2f a, Vec2f b) noexcept { return {a.x - b.x, a.y - b.y}; }
  friend Vec2f operator*(Vec2f a, float s) noexcept { return {a.x * s, a.y * s}; }
  friend bool operator==(Vec2f, Vec2f) = default;
};

inline float Dot(Vec2f a, Vec2f b) noexcept { return a.x * b.x + a.y * b.y; }
inline float Cross(Vec2f a, Vec2f b) noexcept { return a.x * b.y - a.y * b.x; }
inline float LengthSquared(Vec2f a) noexcept { return Dot(a, a); }
inline float Length(Vec2f a) noexcept { return std::sqrt(LengthSquared(a)); }

struct Vec3f {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  Vec2f Ground() const noexcept { return {x, z}; }
  friend bool operator==(Vec3f, Vec3f) = default;
};

// The ground-plane (x, z) distance squared.
inline float GroundDistanceSquared(Vec3f a, Vec3f b) noexcept { return LengthSquared(a.Ground() - b.Ground()); }

}  // namespace VORN::Platform::Pathfinding
