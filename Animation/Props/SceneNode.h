#pragma once
// SceneNode: the scene objects prop and sprite units are made of. A node has a name, an active
// flag, a local transform relative to its parent, a scene layer, its children (owned) and at most
// one renderer of each kind. Clone() copies a whole subtree, so a template node stamps out units.
//
// Materials are plain values (Platform::Host::Material): a renderer's array is its own copy, and
// handing a renderer another array replaces what it draws with.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/HostMath.h"
#include "platform/host/Material.h"
#include "platform/host/Mesh.h"
#include "platform/types/Vector.h"

namespace VORN::ZQ_AnimationSystem {

using Platform::Host::Bounds;
using Platform::Host::Matrix4;

// Draws one mesh with an array of materials, one draw per material.
struct MeshRendererComponent {
  Platform::Host::MeshId Mesh = 0;
  Bounds LocalBounds;  // the mesh's box in the node's space
  std::vector<Platform::Host::Material> Materials;
  bool Enabled = true;
};

// A still image: a texture region with its size in world units.
struct SpriteImage {
  std::string Name;
  Platform::Host::TextureId Texture = 0;
  Platform::Vector2 Size{1.0f, 1.0f};            // width and height in world units
  Platform::Vector4 UvRect{0.0f, 0.0f, 1.0f, 1.0f};  // u, v of the lower-left corner, then width, height
};

// One state of a sprite animation: frames laid out on a sheet of columns x rows, read row by row
// from the top-left cell.
struct SpriteAnimationState {
  std::string Name;
  std::int32_t Columns = 1;
  std::int32_t Rows = 1;
  std::int32_t FrameCount = 1;
  float FramesPerSecond = 10.0f;
  bool Loop = true;
};

// Plays states by name: enabled or frozen, at a speed, from a normalised time.
struct SpriteAnimationController {
  std::vector<SpriteAnimationState> States;
  bool Enabled = true;
  float Speed = 1.0f;
  std::int32_t CurrentState = -1;  // index into States, -1 before the first Play
  float Time = 0.0f;               // seconds into the current state

  // Starts the named state at `normalizedTime` of its length (NaN keeps the time when the state
  // is already playing). An unknown name changes nothing.
  void Play(const std::string& state, float normalizedTime);
  // Advances the playing state by `deltaTime` x Speed while enabled.
  void Advance(float deltaTime);
  // The frame shown now (0 before the first Play).
  std::int32_t CurrentFrame() const;
};

// Draws an image on a quad in the node's x-y plane, centred on the node.
struct SpriteRendererComponent {
  std::optional<SpriteImage> Image;
  Platform::Host::Material Material;
  Platform::Host::Color Color = Platform::Host::Colors::White;
  std::string SortingLayer;
  std::int32_t SortingOrder = 0;
  bool FlipX = false;
  bool FlipY = false;
  bool Enabled = true;
};

class SceneNode {
 public:
  SceneNode() = default;
  explicit SceneNode(std::string name) : Name(std::move(name)) {}
  SceneNode(const SceneNode&) = delete;
  SceneNode& operator=(const SceneNode&) = delete;

  std::string Name;
  bool Active = true;
  Platform::Vector3 LocalPosition{};
  Platform::Quaternion LocalRotation = Platform::Host::Identity;
  Platform::Vector3 LocalScale{1.0f, 1.0f, 1.0f};
  std::int32_t Layer = 0;
  std::optional<MeshRendererComponent> MeshRenderer;
  std::optional<SpriteRendererComponent> SpriteRenderer;
  std::optional<SpriteAnimationController> Animation;

  SceneNode* Parent() const noexcept { return m_parent; }
  const std::vector<std::unique_ptr<SceneNode>>& Children() const noexcept { return m_children; }
  // Adopts `child`, a node without a parent (new, cloned or removed), keeping its local values;
  // returns it.
  SceneNode& AddChild(std::unique_ptr<SceneNode> child);
  // Detaches and returns the child, or null when `child` is not one of this node's children.
  std::unique_ptr<SceneNode> RemoveChild(const SceneNode* child);

  // Active itself and every parent.
  bool ActiveInHierarchy() const;
  Matrix4 LocalMatrix() const;
  Matrix4 LocalToWorldMatrix() const;
  // The node's rotation in the world (its own and its parents').
  Platform::Quaternion WorldRotation() const;

  // Sets the layer of this node and every descendant.
  void SetLayerRecursively(std::int32_t layer);
  // A deep copy of this subtree without a parent.
  std::unique_ptr<SceneNode> Clone() const;

  // This node and its descendants, parents before children, children in order.
  template <class Visit>
  void ForEachInHierarchy(Visit&& visit) {
    visit(*this);
    for (const auto& child : m_children) child->ForEachInHierarchy(visit);
  }
  template <class Visit>
  void ForEachInHierarchy(Visit&& visit) const {
    visit(*this);
    for (const auto& child : m_children) static_cast<const SceneNode&>(*child).ForEachInHierarchy(visit);
  }

 private:
  SceneNode* m_parent = nullptr;
  std::vector<std::unique_ptr<SceneNode>> m_children;
};

// The translation-rotation-scale matrix.
Matrix4 TrsMatrix(Platform::Vector3 position, const Platform::Quaternion& rotation, Platform::Vector3 scale);
// The world-space box around `local` carried by `localToWorld`.
Bounds TransformBounds(const Bounds& local, const Matrix4& localToWorld);
// The smallest box holding both.
Bounds Encapsulate(const Bounds& a, const Bounds& b);
// The rotation whose forward axis is `forward` and whose up axis leans to `up`; when the two are
// parallel, the rotation that turns +z onto `forward` by the shortest way. Defined once, in
// Animation/Gpu/AnimatorMath.cpp (this declaration adds the default up).
Platform::Quaternion LookRotation(Platform::Vector3 forward, Platform::Vector3 up = Platform::Host::Up);

}  // namespace VORN::ZQ_AnimationSystem
