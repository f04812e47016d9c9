/*
 * Stores the scene tree in a flat vector of entries and reaches each entry through Slot, which
 * rejects stale ids. Allocate and Destroy recycle entries through a free list, raising the
 * generation in between, while SetParent and Detach keep each child list and the matching parent
 * id in step. World placement is not cached: the world queries walk from the object up to its top
 * ancestor on each call, so a changed local value shows at once in the whole subtree. Allocation
 * may move the entries, so no Entry pointer or child list reference may be held across it.
 */
#include "platform/scene/SceneGraph.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace VORN::Platform {

using Host::Inverse;

namespace {

// Children returns a reference, so a dead id needs an empty list that outlives the call.
const std::vector<SceneObjectId> NoChildren;

Vector3 Multiply(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
// Componentwise a / b, with 0 where b is 0 (a zero scale keeps no information to recover).
Vector3 Divide(Vector3 a, Vector3 b) {
  return {b.x != 0.0f ? a.x / b.x : 0.0f, b.y != 0.0f ? a.y / b.y : 0.0f, b.z != 0.0f ? a.z / b.z : 0.0f};
}

}  // namespace

// Each of the first three columns is where one local axis lands after rotation, stretched by that
// axis's scale; with no rotation and scale (2, 1, 1) the first column is (2, 0, 0). The position
// fills the fourth column, and the bottom row stays as Host::Matrix4 constructs it.
Host::Matrix4 ComposeTrsMatrix(Vector3 position, const Quaternion& rotation, Vector3 scale) {
  const Vector3 right = rotation * Vector3{1.0f, 0.0f, 0.0f};
  const Vector3 up = rotation * Vector3{0.0f, 1.0f, 0.0f};
  const Vector3 forward = rotation * Vector3{0.0f, 0.0f, 1.0f};
  Host::Matrix4 m;
  const Vector3 columns[3] = {right * scale.x, up * scale.y, forward * scale.z};
  for (int c = 0; c < 3; ++c) {
    m.At(0, c) = columns[c].x;
    m.At(1, c) = columns[c].y;
    m.At(2, c) = columns[c].z;
  }
  m.At(0, 3) = position.x;
  m.At(1, 3) = position.y;
  m.At(2, 3) = position.z;
  return m;
}

SceneGraph::Entry* SceneGraph::Slot(SceneObjectId id) noexcept {
  return const_cast<Entry*>(static_cast<const SceneGraph*>(this)->Slot(id));
}

// Ids count slots from 1, so index 1 is entry 0. If that object is destroyed and the slot reused,
// the id {1, 1} no longer matches and the new object answers to {1, 2}.
const SceneGraph::Entry* SceneGraph::Slot(SceneObjectId id) const noexcept {
  if (id.Index == 0 || id.Index > m_entries.size()) return nullptr;
  const Entry& entry = m_entries[id.Index - 1];
  return entry.Alive && entry.Generation == id.Generation ? &entry : nullptr;
}

// Takes the most recently freed slot first, and grows the vector only when none is free. The
// generation is left alone here because Destroy already raised it.
SceneObjectId SceneGraph::Allocate(SceneObject object) {
  std::uint32_t slot;
  if (!m_freeSlots.empty()) {
    slot = m_freeSlots.back();
    m_freeSlots.pop_back();
  } else {
    m_entries.emplace_back();
    slot = static_cast<std::uint32_t>(m_entries.size() - 1);
  }
  Entry& entry = m_entries[slot];
  entry.Object = std::move(object);
  entry.Alive = true;
  entry.Created = ++m_created;
  entry.ParentId = {};
  entry.ChildIds.clear();
  ++m_living;
  return {slot + 1, entry.Generation};
}

// The new object's local values are the defaults, so attaching without keepWorld puts it exactly
// at the parent's origin.
SceneObjectId SceneGraph::Create(std::string name, SceneObjectId parent) {
  SceneObject object;
  object.Name = std::move(name);
  const SceneObjectId id = Allocate(std::move(object));
  if (IsAlive(parent)) SetParent(id, parent, false);
  return id;
}

// The original must be alive, since its slot is read unchecked. Children are copied in order, so
// the copy keeps their attachment order, and each copied object gets its own id and creation
// number.
SceneObjectId SceneGraph::CopySubtree(SceneObjectId original, SceneObjectId parent) {
  SceneObject copy = Slot(original)->Object;
  const SceneObjectId id = Allocate(std::move(copy));
  if (!parent.IsNone()) SetParent(id, parent, false);
  // The child list is copied first: allocating may move the entries.
  const std::vector<SceneObjectId> children = Slot(original)->ChildIds;
  for (const SceneObjectId child : children) CopySubtree(child, id);
  return id;
}

SceneObjectId SceneGraph::Instantiate(SceneObjectId original, SceneObjectId parent, Vector3 worldPosition,
                                 Quaternion worldRotation) {
  if (!IsAlive(original)) return {};
  // The copy starts at the top of the tree, where local and world values are the same, so the
  // requested placement can be written directly. SetParent then converts it to the parent's space.
  // A dead parent leaves the copy at the top.
  const SceneObjectId id = CopySubtree(original, {});
  Get(id)->LocalPosition = worldPosition;
  Get(id)->LocalRotation = worldRotation;
  if (IsAlive(parent)) SetParent(id, parent, true);
  return id;
}

SceneObject* SceneGraph::Get(SceneObjectId id) noexcept {
  Entry* entry = Slot(id);
  return entry != nullptr ? &entry->Object : nullptr;
}

const SceneObject* SceneGraph::Get(SceneObjectId id) const noexcept {
  const Entry* entry = Slot(id);
  return entry != nullptr ? &entry->Object : nullptr;
}

SceneObjectId SceneGraph::Parent(SceneObjectId id) const noexcept {
  const Entry* entry = Slot(id);
  return entry != nullptr ? entry->ParentId : SceneObjectId{};
}

const std::vector<SceneObjectId>& SceneGraph::Children(SceneObjectId id) const noexcept {
  const Entry* entry = Slot(id);
  return entry != nullptr ? entry->ChildIds : NoChildren;
}

// Clears both sides of the link and keeps the order of the remaining siblings. The local values
// are untouched, so the world placement may change unless the caller restores it.
void SceneGraph::Detach(SceneObjectId id) {
  Entry* entry = Slot(id);
  if (entry == nullptr || entry->ParentId.IsNone()) return;
  if (Entry* parent = Slot(entry->ParentId)) {
    auto& siblings = parent->ChildIds;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), id), siblings.end());
  }
  entry->ParentId = {};
}

// All refusals come before the first change, so a false result leaves the tree as it was.
// Attaching to the current parent again moves the child to the end of the sibling list.
bool SceneGraph::SetParent(SceneObjectId child, SceneObjectId parent, bool keepWorld) {
  if (!IsAlive(child)) return false;
  if (!parent.IsNone() && !IsAlive(parent)) return false;
  // Only an object with children can be an ancestor of `parent`.
  if (!Slot(child)->ChildIds.empty() || parent == child)
    for (SceneObjectId up = parent; !up.IsNone(); up = Parent(up))
      if (up == child) return false;
  Vector3 worldPosition{};
  Quaternion worldRotation = Host::Identity;
  Vector3 worldScale{1.0f, 1.0f, 1.0f};
  // The world values must be read before Detach, while the walk still goes through the old parent.
  if (keepWorld) {
    worldPosition = WorldPosition(child);
    worldRotation = WorldRotation(child);
    worldScale = LossyScale(child);
  }
  Detach(child);
  if (!parent.IsNone()) {
    Slot(parent)->ChildIds.push_back(child);
    Slot(child)->ParentId = parent;
  }
  if (keepWorld) {
    SceneObject& object = *Get(child);
    if (parent.IsNone()) {
      object.LocalPosition = worldPosition;
      object.LocalRotation = worldRotation;
      object.LocalScale = worldScale;
    } else {
      // Undoes the parent's move, rotation and scale in that order. For an unrotated parent at
      // (10, 0, 0) with scale 2, a child at world (12, 0, 0) gets local (1, 0, 0). An axis on
      // which the parent's scale is 0 gets local 0.
      const Quaternion inverse = Inverse(WorldRotation(parent));
      const Vector3 parentScale = LossyScale(parent);
      object.LocalPosition = Divide(inverse * (worldPosition - WorldPosition(parent)), parentScale);
      object.LocalRotation = inverse * worldRotation;
      object.LocalScale = Divide(worldScale, parentScale);
    }
  }
  return true;
}

void SceneGraph::Destroy(SceneObjectId id) {
  if (!IsAlive(id)) return;
  // Only the top of the subtree needs unlinking from a living parent; the links below it vanish
  // with their entries.
  Detach(id);
  // Depth first without recursion: a deep chain costs no machine stack.
  std::vector<SceneObjectId> stack{id};
  while (!stack.empty()) {
    const SceneObjectId current = stack.back();
    stack.pop_back();
    Entry& entry = *Slot(current);
    for (const SceneObjectId child : entry.ChildIds) stack.push_back(child);
    entry.ChildIds.clear();
    // Drops the name and this object's share of the drawable now, not when the slot is reused.
    entry.Object = {};
    entry.Alive = false;
    entry.ParentId = {};
    // A slot whose generation would wrap is retired, so no old id can ever match it again.
    if (entry.Generation == std::numeric_limits<std::uint32_t>::max()) {
      --m_living;
      continue;
    }
    ++entry.Generation;
    m_freeSlots.push_back(current.Index - 1);
    --m_living;
  }
}

void SceneGraph::DestroyAtEndOfFrame(SceneObjectId id) {
  if (IsAlive(id)) m_pendingDestroy.push_back(id);
}

void SceneGraph::EndFrame() {
  // A list may hold an object twice, or one that went with its marked parent; Destroy ignores ids
  // that are already dead.
  std::vector<SceneObjectId> pending = std::move(m_pendingDestroy);
  m_pendingDestroy.clear();
  for (const SceneObjectId id : pending) Destroy(id);
}

SceneObjectId SceneGraph::FindActiveByName(std::string_view name) const {
  SceneObjectId best;
  std::uint64_t bestCreated = 0;
  for (std::size_t slot = 0; slot < m_entries.size(); ++slot) {
    const Entry& entry = m_entries[slot];
    // The cheap name test comes first, so only matching objects pay for the walk up the tree.
    if (!entry.Alive || entry.Object.Name != name) continue;
    const SceneObjectId id{static_cast<std::uint32_t>(slot + 1), entry.Generation};
    if (!ActiveInHierarchy(id)) continue;
    // A reused low slot may hold a younger object, so the smallest creation number decides and the
    // scan can't stop at the first match.
    if (best.IsNone() || entry.Created < bestCreated) {
      best = id;
      bestCreated = entry.Created;
    }
  }
  return best;
}

bool SceneGraph::ActiveInHierarchy(SceneObjectId id) const noexcept {
  const Entry* entry = Slot(id);
  if (entry == nullptr) return false;
  for (; entry != nullptr; entry = Slot(entry->ParentId))
    if (!entry->Object.ActiveSelf) return false;
  return true;
}

// Carries the point up one parent at a time: scale, rotate, then move. Local (1, 0, 0) under an
// unrotated parent at (10, 0, 0) with scale 2 gives (12, 0, 0). A dead id gives the origin.
Vector3 SceneGraph::WorldPosition(SceneObjectId id) const noexcept {
  const Entry* entry = Slot(id);
  if (entry == nullptr) return {};
  Vector3 position = entry->Object.LocalPosition;
  for (const Entry* parent = Slot(entry->ParentId); parent != nullptr; parent = Slot(parent->ParentId))
    position = parent->Object.LocalRotation * Multiply(parent->Object.LocalScale, position) + parent->Object.LocalPosition;
  return position;
}

Quaternion SceneGraph::WorldRotation(SceneObjectId id) const noexcept {
  const Entry* entry = Slot(id);
  if (entry == nullptr) return Host::Identity;
  Quaternion rotation = entry->Object.LocalRotation;
  // Parent rotations go on the left, because the object's own rotation applies first and
  // quaternion products depend on order.
  for (const Entry* parent = Slot(entry->ParentId); parent != nullptr; parent = Slot(parent->ParentId))
    rotation = parent->Object.LocalRotation * rotation;
  return rotation;
}

Vector3 SceneGraph::LossyScale(SceneObjectId id) const noexcept {
  const Entry* entry = Slot(id);
  if (entry == nullptr) return {1.0f, 1.0f, 1.0f};
  Vector3 scale = entry->Object.LocalScale;
  for (const Entry* parent = Slot(entry->ParentId); parent != nullptr; parent = Slot(parent->ParentId))
    scale = Multiply(parent->Object.LocalScale, scale);
  return scale;
}

// Composed from the three accumulated values instead of a product of matrices, so the result
// carries no shear.
Host::Matrix4 SceneGraph::LocalToWorld(SceneObjectId id) const noexcept {
  return ComposeTrsMatrix(WorldPosition(id), WorldRotation(id), LossyScale(id));
}

// At the top of the tree local and world positions are the same; otherwise the position is
// converted into the parent's space as in SetParent.
void SceneGraph::SetWorldPosition(SceneObjectId id, Vector3 position) {
  Entry* entry = Slot(id);
  if (entry == nullptr) return;
  const Entry* parent = Slot(entry->ParentId);
  if (parent == nullptr) {
    entry->Object.LocalPosition = position;
    return;
  }
  const SceneObjectId parentId = entry->ParentId;
  entry->Object.LocalPosition =
      Divide(Inverse(WorldRotation(parentId)) * (position - WorldPosition(parentId)), LossyScale(parentId));
}

// The delta is rotated but not scaled, so its length is in world units. Moving by (1, 0, 0) under
// an unrotated parent of scale 2 changes the local position by 0.5.
void SceneGraph::Translate(SceneObjectId id, Vector3 delta) {
  if (!IsAlive(id)) return;
  SetWorldPosition(id, WorldPosition(id) + WorldRotation(id) * delta);
}

}  // namespace VORN::Platform
