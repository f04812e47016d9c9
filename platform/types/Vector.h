#pragma once
// The host engine's single-precision value types: vectors of two, three and four floats and the
// float quaternion, plus the "math-library" float triple and quaternion that compiled jobs use.
// Plain structs with no behaviour beyond construction and bitwise-float equality; the engine
// converts them to and from fixed point at named places only.
//
// Each type opts into raw byte images (field order x, y, z, w; four bytes per float) through
// RawFields, found by argument-dependent lookup.

#include <tuple>

namespace VORN::Platform {

struct Vector2 {
  float x = 0.0f;
  float y = 0.0f;

  constexpr Vector2() = default;
  constexpr Vector2(float xValue, float yValue) : x(xValue), y(yValue) {}
  friend constexpr bool operator==(const Vector2&, const Vector2&) = default;
};

struct Vector3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  constexpr Vector3() = default;
  constexpr Vector3(float xValue, float yValue, float zValue) : x(xValue), y(yValue), z(zValue) {}
  friend constexpr bool operator==(const Vector3&, const Vector3&) = default;
};

struct Vector4 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;

  constexpr Vector4() = default;
  constexpr Vector4(float xValue, float yValue, float zValue, float wValue)
      : x(xValue), y(yValue), z(zValue), w(wValue) {}
  friend constexpr bool operator==(const Vector4&, const Vector4&) = default;
};

// Stored as given: construction never normalises.
struct Quaternion {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;

  constexpr Quaternion() = default;
  constexpr Quaternion(float xValue, float yValue, float zValue, float wValue)
      : x(xValue), y(yValue), z(zValue), w(wValue) {}
  friend constexpr bool operator==(const Quaternion&, const Quaternion&) = default;
};

constexpr auto RawFields(const Vector2*) { return std::tuple{&Vector2::x, &Vector2::y}; }
constexpr auto RawFields(const Vector3*) { return std::tuple{&Vector3::x, &Vector3::y, &Vector3::z}; }
constexpr auto RawFields(const Vector4*) {
  return std::tuple{&Vector4::x, &Vector4::y, &Vector4::z, &Vector4::w};
}
constexpr auto RawFields(const Quaternion*) {
  return std::tuple{&Quaternion::x, &Quaternion::y, &Quaternion::z, &Quaternion::w};
}

// The math library of compiled jobs names its types in lower case.
namespace Math {

struct float3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  constexpr float3() = default;
  constexpr float3(float xValue, float yValue, float zValue) : x(xValue), y(yValue), z(zValue) {}
  friend constexpr bool operator==(const float3&, const float3&) = default;
};

struct quaternion {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;

  constexpr quaternion() = default;
  constexpr quaternion(float xValue, float yValue, float zValue, float wValue)
      : x(xValue), y(yValue), z(zValue), w(wValue) {}
  friend constexpr bool operator==(const quaternion&, const quaternion&) = default;
};

constexpr auto RawFields(const float3*) { return std::tuple{&float3::x, &float3::y, &float3::z}; }
constexpr auto RawFields(const quaternion*) {
  return std::tuple{&quaternion::x, &quaternion::y, &quaternion::z, &quaternion::w};
}

}  // namespace Math
}  // namespace VORN::Platform
