#include "Engine/Host/Targeting/SelectionSystem.h"

#include <cmath>
#include <limits>

#include "platform/host/HostMath.h"

namespace VORN::Engine::Simulation {

namespace {

using Platform::Quaternion;
using Platform::Vector3;

// A face frame by its three axes: `up` is the outward normal, `right` = up × forward (the
// engine's left-handed convention), so the frame is the look rotation of (forward, up).
struct FaceFrame {
  Vector3 right, up, forward;
};

FaceFrame FrameOf(const Quaternion& rotation) {
  return {rotation * Vector3{1, 0, 0}, rotation * Vector3{0, 1, 0}, rotation * Vector3{0, 0, 1}};
}

// The inverse of the frame's rotation applied to `v`: its components along the three axes.
Vector3 ToFrame(const FaceFrame& frame, Vector3 v) {
  return {Platform::Dot(v, frame.right), Platform::Dot(v, frame.up), Platform::Dot(v, frame.forward)};
}

bool RayFace(Vector3 rayStart, Vector3 rayDirection, Vector3 center, const FaceFrame& frame, Vector3& hit, float& distance) {
  const Vector3 direction = ToFrame(frame, Platform::Normalized(rayDirection));
  const Vector3 start = ToFrame(frame, rayStart - center);
  // Only a ray travelling against the normal (the frame's up) can enter through the face; the
  // threshold is the smallest negative float, so any negative y counts.
  if (!(direction.y <= -1.4e-45f)) {
    hit = {};
    distance = 0.0f;
    return false;
  }
  distance = -start.y / direction.y;
  hit = start + direction * distance;
  return true;
}

}  // namespace

bool SelectionSystem::RayPlane(const FVector& rayStart, const FVector& rayDirection, const FVector4& plane, FP epsilon,
                               FP& t) noexcept {
  const FVector normal(plane.x, plane.y, plane.z);
  const FP startDot = FVector::Dot(normal, rayStart);
  if (FP::Abs(startDot - plane.w) <= epsilon) {
    t = FP::Zero;
    return false;
  }
  const FP directionDot = FVector::Dot(normal, rayDirection);
  if (FP::Abs(directionDot) <= ParallelThreshold) {
    t = FP::MaxValue;
    return false;
  }
  t = (plane.w - startDot) / directionDot;  // FP division saturates
  return t > FP::Zero;
}

bool SelectionSystem::RayPlane(Platform::Vector3 rayStart, Platform::Vector3 rayDirection, Platform::Vector4 plane, float epsilon,
                               float& t) noexcept {
  const Vector3 normal{plane.x, plane.y, plane.z};
  const float startDot = Platform::Dot(normal, rayStart);
  if (std::fabs(startDot - plane.w) <= epsilon) {
    t = 0.0f;
    return false;
  }
  const float directionDot = Platform::Dot(normal, rayDirection);
  if (std::fabs(directionDot) <= 0.001f) {
    t = std::numeric_limits<float>::max();
    return false;
  }
  t = (plane.w - startDot) / directionDot;
  return t > 0.0f;
}

bool SelectionSystem::RayPlane(Platform::Vector3 rayStart, Platform::Vector3 rayDirection, Platform::Vector3 center,
                               const Platform::Quaternion& rotation, Platform::Vector3& hit, float& distance) noexcept {
  return RayFace(rayStart, rayDirection, center, FrameOf(rotation), hit, distance);
}

bool SelectionSystem::RayCube(Platform::Vector3 rayStart, Platform::Vector3 rayDirection, Platform::Vector3 center,
                              Platform::Vector3 size, const Platform::Quaternion& rotation, float& distance) noexcept {
  const FaceFrame box = FrameOf(rotation);
  const Vector3 right = box.right, up = box.up, forward = box.forward;
  struct Face {
    Vector3 center;
    FaceFrame frame;  // right = up × forward
    float extentX, extentZ;  // the face's full extents along its frame's x and z
  };
  const Face faces[6] = {
      {center + up * (size.y / 2), {right, up, forward}, size.x, size.z},
      {center - up * (size.y / 2), {right, -up, -forward}, size.x, size.z},
      {center - forward * (size.z / 2), {right, -forward, up}, size.x, size.y},
      {center + forward * (size.z / 2), {right, forward, -up}, size.x, size.y},
      {center + right * (size.x / 2), {-up, right, forward}, size.y, size.z},
      {center - right * (size.x / 2), {up, -right, forward}, size.y, size.z},
  };
  for (const Face& face : faces) {
    Vector3 hit;
    float faceDistance = 0.0f;
    if (!RayFace(rayStart, rayDirection, face.center, face.frame, hit, faceDistance)) continue;
    if (2 * std::fabs(hit.x) <= face.extentX && 2 * std::fabs(hit.z) <= face.extentZ) {
      distance = faceDistance;
      return true;
    }
  }
  distance = 0.0f;
  return false;
}

bool SelectionSystem::CheckRaySphereIntersection(const FVector& rayStart, const FVector& rayDirection, const FVector& center,
                                                 FP radius, FP& t, FVector& intersection) noexcept {
  t = -FP::One;
  intersection = FVector::MaxValue();
  const FVector m = rayStart - center;
  const FP b = FVector::Dot(m, rayDirection);
  const FP c = FVector::Dot(m, m) - radius * radius;
  if (c > FP::Zero && b > FP::Zero) return false;  // outside and moving away
  const FP discriminant = b * b - c;
  if (discriminant < FP::Zero) return false;
  t = -b - FP::Sqrt(discriminant);
  if (t < FP::Zero) t = FP::Zero;  // the ray starts inside
  intersection = rayStart + rayDirection * t;
  return true;
}

}  // namespace VORN::Engine::Simulation
