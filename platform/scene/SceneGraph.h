#pragma once
// SceneGraph: a tree of scene objects (props, their layer groups, terrain chunks) held by checked ids.
//
// The scene owns every object. Callers keep SceneObjectIds, never pointers: an id carries the
// generation of its slot, so once its object is destroyed every lookup with it answers "none"
// (Get returns null, IsAlive false), even after the slot is reused. Pointers from Get stay valid
// until the next Create, Instantiate or Destroy.
//
// Each object has a name, an active flag of its own, a render layer by name, a static flag, a
// local placement relative to its parent (position, rotation, scale) and an optional drawable that
// the presentation supplies (none in a headless game). Children are kept in the order they were
// attached. FindActiveByName walks objects in creation order (slot order is not creation order
// once slots are reused, so the scene keeps a creation counter).
//
// Destroy removes an object and its subtree at once; DestroyAtEndOfFrame marks it and EndFrame
// removes what was marked. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/HostMath.h"
#include "platform/types/Vector.h"

namespace VORN::Platform {

// The translation-rotation-scale matrix: scaled, then rotated, then moved.
Host::Matrix4 ComposeTrsMatrix(Vector3 position, const Quaternion& rotation, Vector3 scale);

struct SceneObjectId {
  std::uint32_t Index = 0;       // slot + 1; 0 is no object
  std::uint32_t Generation = 0;  // the slot's generation when the id was handed out

  bool IsNone() const noexcept { return Index == 0; }
  friend bool operator==(const SceneObjectId&, const SceneObjectId&) = default;
};

struct SceneObject {
  std::string Name;
  bool ActiveSelf = true;
  std::string Layer;  // render layer name ("props", "dynamic", ...); empty is the default layer
  bool IsStatic = false;
  Vector3 LocalPosition{};
  Quaternion LocalRotation{0.0f, 0.0f, 0.0f, 1.0f};
  Vector3 LocalScale{1.0f, 1.0f, 1.0f};
  std::shared_ptr<const void> Drawable;  // what the presentation draws; shared by copies
};

class SceneGraph {
 public:
  SceneGraph() = default;
  SceneGraph(const SceneGraph&) = delete;
  SceneGraph& operator=(const SceneGraph&) = delete;

  // A new object at the parent's origin (or the world's when `parent` is none or dead).
  SceneObjectId Create(std::string name, SceneObjectId parent = {});
  // A deep copy of `original` and its subtree, placed at `worldPosition` with `worldRotation`,
  // as a child of `parent` (none: at the top). None when `original` is dead.
  SceneObjectId Instantiate(SceneObjectId original, SceneObjectId parent, Vector3 worldPosition,
                            Quaternion worldRotation);

  bool IsAlive(SceneObjectId id) const noexcept { return Slot(id) != nullptr; }
  SceneObject* Get(SceneObjectId id) noexcept;
  const SceneObject* Get(SceneObjectId id) const noexcept;
  SceneObjectId Parent(SceneObjectId id) const noexcept;
  // The children in attachment order; empty for a dead id.
  const std::vector<SceneObjectId>& Children(SceneObjectId id) const noexcept;
  // Living objects.
  std::size_t Count() const noexcept { return m_living; }

  // Attaches `child` to `parent` (none: to the top). With `keepWorld` the world placement stays
  // and the local values are recomputed; otherwise the local values stay. Attaching an object
  // under itself or one of its descendants is refused (returns false).
  bool SetParent(SceneObjectId child, SceneObjectId parent, bool keepWorld);

  // Destroys the object and its subtree now. Nothing for a dead id.
  void Destroy(SceneObjectId id);
  // Marks the object for EndFrame; it stays alive until then.
  void DestroyAtEndOfFrame(SceneObjectId id);
  // Destroys what was marked, in marking order.
  void EndFrame();

  // The first object, in creation order, with this name that is active in the hierarchy.
  SceneObjectId FindActiveByName(std::string_view name) const;
  // Active itself and every parent.
  bool ActiveInHierarchy(SceneObjectId id) const noexcept;

  Vector3 WorldPosition(SceneObjectId id) const noexcept;
  Quaternion WorldRotation(SceneObjectId id) const noexcept;
  // The product of the local scales up the tree (exact for unrotated parents).
  Vector3 LossyScale(SceneObjectId id) const noexcept;
  Host::Matrix4 LocalToWorld(SceneObjectId id) const noexcept;
  void SetWorldPosition(SceneObjectId id, Vector3 position);
  // Moves the object by `delta` given along its own axes (world axes for an unrotated object).
  void Translate(SceneObjectId id, Vector3 delta);

 private:
  struct Entry {
    SceneObject Object;
    std::uint32_t Generation = 1;
    bool Alive = false;
    std::uint64_t Created = 0;  // creation counter, for name lookups in creation order
    SceneObjectId ParentId;
    std::vector<SceneObjectId> ChildIds;
  };

  Entry* Slot(SceneObjectId id) noexcept;
  const Entry* Slot(SceneObjectId id) const noexcept;
  SceneObjectId Allocate(SceneObject object);
  void Detach(SceneObjectId id);
  SceneObjectId CopySubtree(SceneObjectId original, SceneObjectId parent);

  std::vector<Entry> m_entries;
  std::vector<std::uint32_t> m_freeSlots;
  std::vector<SceneObjectId> m_pendingDestroy;
  std::uint64_t m_created = 0;
  std::size_t m_living = 0;
};

}  // namespace VORN::Platform
