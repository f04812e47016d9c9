/*
 * Plays sprite animations by time and keeps a tree of scene nodes. The controller stores seconds,
 * not a frame number: Play picks the state and time, Advance adds to the time, and CurrentFrame
 * derives the frame from both. In the tree a parent owns its children and a child points back to
 * it; AddChild and RemoveChild change both links together. World values are worked out by walking
 * up the parents on every call, so a changed local value shows in the next query.
 */
#include "Animation/Props/SceneNode.h"

#include <algorithm>
#include <cmath>

#include "platform/scene/SceneGraph.h"

namespace VORN::ZQ_AnimationSystem {

using Platform::Quaternion;
using Platform::Vector3;

// ---- SpriteAnimationController ----

void SpriteAnimationController::Play(const std::string& state, float normalizedTime) {
  const auto found = std::find_if(States.begin(), States.end(), [&](const SpriteAnimationState& s) { return s.Name == state; });
  if (found == States.end()) return;
  const std::int32_t index = static_cast<std::int32_t>(found - States.begin());
  // NaN asks for no restart: the state already playing keeps its time, while a different state
  // starts at 0. A number restarts even the current state.
  if (std::isnan(normalizedTime)) {
    if (index == CurrentState) return;
    normalizedTime = 0.0f;
  }
  CurrentState = index;
  const float length = found->FramesPerSecond > 0.0f ? static_cast<float>(found->FrameCount) / found->FramesPerSecond : 0.0f;
  Time = normalizedTime * length;
}

void SpriteAnimationController::Advance(float deltaTime) {
  if (!Enabled || CurrentState < 0) return;
  const float step = deltaTime * Speed;
  // Time never runs backwards here: a zero, negative or non-finite step is dropped, so a Speed of
  // 0 freezes the frame.
  if (!std::isfinite(step) || step <= 0.0f) return;
  Time += step;
  // Kept within one play of the state, so a long-running loop keeps its precision.
  const SpriteAnimationState& state = States[static_cast<std::size_t>(CurrentState)];
  if (!(state.FramesPerSecond > 0.0f)) return;
  const float length = static_cast<float>(state.FrameCount) / state.FramesPerSecond;
  // Four frames at 8 per second last 0.5 s: a time of 0.625 wraps to 0.125 in a loop and otherwise
  // stays at 0.5.
  if (Time >= length) Time = state.Loop ? std::fmod(Time, length) : length;
}

std::int32_t SpriteAnimationController::CurrentFrame() const {
  if (CurrentState < 0) return 0;
  const SpriteAnimationState& state = States[static_cast<std::size_t>(CurrentState)];
  if (state.FrameCount <= 1 || !(state.FramesPerSecond > 0.0f)) return 0;
  const double frame = std::floor(static_cast<double>(Time) * state.FramesPerSecond);
  if (!(frame >= 0.0)) return 0;
  // Four frames at 8 per second and a time of exactly 0.5 give frame 4, one past the end: a loop
  // wraps it to 0, a single play holds frame 3.
  if (state.Loop) return static_cast<std::int32_t>(std::fmod(frame, static_cast<double>(state.FrameCount)));
  return static_cast<std::int32_t>(std::min(frame, static_cast<double>(state.FrameCount - 1)));
}

// ---- SceneNode ----

SceneNode& SceneNode::AddChild(std::unique_ptr<SceneNode> child) {
  child->m_parent = this;
  m_children.push_back(std::move(child));
  // The list holds pointers, so this reference stays valid when later children make the list grow.
  return *m_children.back();
}

std::unique_ptr<SceneNode> SceneNode::RemoveChild(const SceneNode* child) {
  const auto found = std::find_if(m_children.begin(), m_children.end(), [&](const auto& c) { return c.get() == child; });
  if (found == m_children.end()) return nullptr;
  // Ownership moves out before the erase, which would otherwise destroy the node.
  std::unique_ptr<SceneNode> detached = std::move(*found);
  m_children.erase(found);
  detached->m_parent = nullptr;
  return detached;
}

bool SceneNode::ActiveInHierarchy() const {
  for (const SceneNode* node = this; node; node = node->m_parent) {
    if (!node->Active) return false;
  }
  return true;
}

Matrix4 SceneNode::LocalMatrix() const { return TrsMatrix(LocalPosition, LocalRotation, LocalScale); }

Matrix4 SceneNode::LocalToWorldMatrix() const {
  Matrix4 matrix = LocalMatrix();
  // Parents multiply from the left, nearest first, so a point passes through this node's transform
  // before its parent's.
  for (const SceneNode* node = m_parent; node; node = node->m_parent) matrix = node->LocalMatrix() * matrix;
  return matrix;
}

Quaternion SceneNode::WorldRotation() const {
  Quaternion rotation = LocalRotation;
  for (const SceneNode* node = m_parent; node; node = node->m_parent) rotation = node->LocalRotation * rotation;
  return rotation;
}

void SceneNode::SetLayerRecursively(std::int32_t layer) {
  ForEachInHierarchy([layer](SceneNode& node) { node.Layer = layer; });
}

std::unique_ptr<SceneNode> SceneNode::Clone() const {
  // SceneNode cannot be copied as a whole, so a new field reaches clones only if it is copied
  // here.
  auto copy = std::make_unique<SceneNode>(Name);
  copy->Active = Active;
  copy->LocalPosition = LocalPosition;
  copy->LocalRotation = LocalRotation;
  copy->LocalScale = LocalScale;
  copy->Layer = Layer;
  copy->MeshRenderer = MeshRenderer;
  copy->SpriteRenderer = SpriteRenderer;
  copy->Animation = Animation;
  for (const auto& child : m_children) copy->AddChild(child->Clone());
  return copy;
}

// ---- Math ----

Matrix4 TrsMatrix(Vector3 position, const Quaternion& rotation, Vector3 scale) {
  return Platform::ComposeTrsMatrix(position, rotation, scale);
}

Bounds TransformBounds(const Bounds& local, const Matrix4& localToWorld) {
  const Vector3 centre = Platform::Host::MultiplyPoint(localToWorld, local.Center);
  // The extents of a box carried by a matrix: the absolute matrix applied to the half sizes.
  Vector3 extents{};
  const float e[3] = {local.Extents.x, local.Extents.y, local.Extents.z};
  float* out[3] = {&extents.x, &extents.y, &extents.z};
  for (int row = 0; row < 3; ++row) {
    // A quarter turn about z carries half sizes (2, 1, 0) to (1, 2, 0). The translation is left
    // out because it moves only the centre.
    for (int c = 0; c < 3; ++c) *out[row] += std::fabs(localToWorld.At(row, c)) * e[c];
  }
  return {centre, extents};
}

Bounds Encapsulate(const Bounds& a, const Bounds& b) {
  const Vector3 minA = a.Center - a.Extents, maxA = a.Center + a.Extents;
  const Vector3 minB = b.Center - b.Extents, maxB = b.Center + b.Extents;
  const Vector3 lo{std::min(minA.x, minB.x), std::min(minA.y, minB.y), std::min(minA.z, minB.z)};
  const Vector3 hi{std::max(maxA.x, maxB.x), std::max(maxA.y, maxB.y), std::max(maxA.z, maxB.z)};
  // On one axis, boxes from -1 to 1 and from 2 to 4 give centre 1.5 and half size 2.5.
  return {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
}

}  // namespace VORN::ZQ_AnimationSystem
