#include "Animation/Splines/SplineManager.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "platform/host/Renderer.h"

namespace VORN {
namespace {

using Platform::Vector3;

bool IsZero(Vector3 v) noexcept { return Dot(v, v) < 1e-10f; }

float Clamp01(float t) noexcept { return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t); }

}  // namespace

SplineManager::SplineManager() : m_self(std::make_shared<SplineManager*>(this)) {}

SplineManager::~SplineManager() {
  // Anchors that outlive this path see it as absent from here on.
  m_self.reset();
}

// ---- Evaluation ----

float SplineManager::Length() {
  float length = 0.0f;
  for (std::size_t i = 0; i + 1 < ControlPts.size(); ++i) {
    length += ApproximateLength(*ControlPts[i], *ControlPts[i + 1], Resulution);
  }
  if (m_close && !ControlPts.empty()) length += ApproximateLength(*ControlPts.back(), *ControlPts.front(), Resulution);
  m_length = length;
  return length;
}

Vector3 SplineManager::GetPointAt(float t) {
  if (ControlPts.empty()) throw std::out_of_range("SplineManager::GetPointAt: the path has no anchors");
  if (t <= 0.0f) return ControlPts.front()->WorldPosition;
  if (t >= 1.0f) return ControlPts.back()->WorldPosition;
  if (ControlPts.size() < 2) return ControlPts.front()->WorldPosition;
  const float length = Length();
  // Anchors that all coincide: every share would be 0 / 0.
  if (!(length > 0.0f)) return ControlPts.front()->WorldPosition;
  float start = 0.0f;
  for (std::size_t i = 0; i + 1 < ControlPts.size(); ++i) {
    const float share = ApproximateLength(*ControlPts[i], *ControlPts[i + 1], 10) / length;
    if (t < start + share) return GetPoint(*ControlPts[i], *ControlPts[i + 1], (t - start) / share);
    start += share;
  }
  if (m_close) {
    const float share = ApproximateLength(*ControlPts.back(), *ControlPts.front(), 10) / length;
    if (share > 0.0f) return GetPoint(*ControlPts.back(), *ControlPts.front(), (t - start) / share);
    return ControlPts.front()->WorldPosition;
  }
  return ControlPts.back()->WorldPosition;
}

Vector3 SplineManager::GetPoint(const SplinePoint& p1, const SplinePoint& p2, float t) const {
  const bool outgoing = !IsZero(p1.m_handle2);
  const bool incoming = !IsZero(p2.m_handle1);
  if (outgoing && incoming) {
    return GetCubicCurvePoint(p1.WorldPosition, p1.GlobalHandle2(), p2.GlobalHandle1(), p2.WorldPosition, t);
  }
  if (outgoing) return GetQuadraticCurvePoint(p1.WorldPosition, p1.GlobalHandle2(), p2.WorldPosition, t);
  if (incoming) return GetQuadraticCurvePoint(p1.WorldPosition, p2.GlobalHandle1(), p2.WorldPosition, t);
  return GetLinearPoint(p1.WorldPosition, p2.WorldPosition, t);
}

Vector3 SplineManager::GetPoint(float t, std::span<const Vector3> points) {
  if (points.empty()) return {};
  t = Clamp01(t);
  const int n = static_cast<int>(points.size()) - 1;
  if (n > 33) throw std::overflow_error("SplineManager::GetPoint: more than 34 control points");
  Vector3 sum;
  for (int j = 0; j <= n; ++j) {
    const float weight = static_cast<float>(BinomialCoefficient(j, n)) * std::pow(t, static_cast<float>(j)) *
                         std::pow(1.0f - t, static_cast<float>(n - j));
    sum = sum + points[static_cast<std::size_t>(j)] * weight;
  }
  return sum;
}

Vector3 SplineManager::GetLinearPoint(Vector3 p1, Vector3 p2, float t) noexcept { return p1 + (p2 - p1) * t; }

Vector3 SplineManager::GetQuadraticCurvePoint(Vector3 p1, Vector3 p2, Vector3 p3, float t) noexcept {
  t = Clamp01(t);
  const float r = 1.0f - t;
  return p1 * (r * r) + p2 * (2.0f * r * t) + p3 * (t * t);
}

Vector3 SplineManager::GetCubicCurvePoint(Vector3 p1, Vector3 p2, Vector3 p3, Vector3 p4, float t) noexcept {
  t = Clamp01(t);
  const float r = 1.0f - t;
  return p1 * (r * r * r) + p2 * (3.0f * r * r * t) + p3 * (3.0f * r * t * t) + p4 * (t * t * t);
}

int SplineManager::BinomialCoefficient(int i, int n) {
  if (n < 0 || i < 0 || i > n) return 0;
  // The multiplicative form: every partial product is itself a binomial coefficient, so it is
  // exact as long as the result fits (factorials overflow 32 bits from 13 on).
  const int k = std::min(i, n - i);
  std::uint64_t value = 1;
  for (int j = 1; j <= k; ++j) {
    value = value * static_cast<std::uint64_t>(n - k + j) / static_cast<std::uint64_t>(j);
    if (value > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
      throw std::overflow_error("SplineManager::BinomialCoefficient: the value does not fit 32 bits");
    }
  }
  return static_cast<int>(value);
}

int SplineManager::Factoral(int i) noexcept {
  std::uint32_t value = 1;  // unsigned: wraps beyond 12! instead of overflowing
  for (int j = 2; j <= i; ++j) value *= static_cast<std::uint32_t>(j);
  return static_cast<int>(value);
}

float SplineManager::ApproximateLength(const SplinePoint& p1, const SplinePoint& p2, int resolution) const {
  float length = 0.0f;
  Vector3 previous = p1.WorldPosition;
  for (std::int64_t k = 1; k <= resolution; ++k) {  // 64-bit: a resolution of INT_MAX still ends
    const Vector3 current = GetPoint(p1, p2, static_cast<float>(k) / static_cast<float>(resolution));
    length += Magnitude(current - previous);
    previous = current;
  }
  return length;
}

// ---- Anchors ----

void SplineManager::AddPoint(std::shared_ptr<SplinePoint> point) {
  if (point == nullptr) throw std::invalid_argument("SplineManager::AddPoint: no point");
  ControlPts.push_back(std::move(point));
}

void SplineManager::RemovePoint(const SplinePoint* point) {
  const auto found = std::find_if(ControlPts.begin(), ControlPts.end(),
                                  [point](const std::shared_ptr<SplinePoint>& p) { return p.get() == point; });
  if (found != ControlPts.end()) ControlPts.erase(found);
}

std::shared_ptr<SplinePoint> SplineManager::AddPointAt(Vector3 position) {
  std::shared_ptr<SplinePoint> point = SplinePoint::Create();
  point->WorldPosition = position;
  point->SetCurve(this);
  return point;
}

int SplineManager::GetPointIndex(const SplinePoint* point) const noexcept {
  for (std::size_t i = 0; i < ControlPts.size(); ++i) {
    if (ControlPts[i].get() == point) return static_cast<int>(i);
  }
  return -1;
}

// ---- Editor drawing ----

void SplineManager::DrawCurve(const SplinePoint& p1, const SplinePoint& p2, int resolution,
                              Platform::Host::ImmediateLines& lines) const {
  Vector3 previous = p1.WorldPosition;
  for (std::int64_t k = 1; k <= resolution; ++k) {  // 64-bit: a resolution of INT_MAX still ends
    const Vector3 current = GetPoint(p1, p2, static_cast<float>(k) / static_cast<float>(resolution));
    lines.Vertex(previous);
    lines.Vertex(current);
    previous = current;
  }
}

void SplineManager::DrawGizmos(Platform::Host::ImmediateLines& lines) const {
  if (ControlPts.size() < 2) return;
  lines.Color(Platform::Host::Colors::Blue);
  for (std::size_t i = 0; i + 1 < ControlPts.size(); ++i) DrawCurve(*ControlPts[i], *ControlPts[i + 1], Resulution, lines);
  if (m_close) DrawCurve(*ControlPts.back(), *ControlPts.front(), Resulution, lines);
}

}  // namespace VORN
