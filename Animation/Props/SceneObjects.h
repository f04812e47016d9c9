#pragma once
// What the prop and sprite managers share about the scene objects of their units: every template
// copy and unit object hangs under the manager's root and goes with it; a unit's object comes
// from its type's inactive stack or is made new; a removed unit's object is destroyed or pushed
// back on that stack; and the removal pass drops units whose object went inactive.
//
// A cache type passed here has `ActiveInstances` (unit id -> object) and `InActiveInstances`
// (a stack of objects); an animator type has `Instance` (its object) and `Destroy()`.
//
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Animation/Gpu/AnimationAssets.h"
#include "Animation/Props/SceneNode.h"
#include "platform/routines/Routine.h"

namespace VORN::ZQ_AnimationSystem {

class SceneObjects {
 public:
  explicit SceneObjects(std::string rootName) : m_root(std::move(rootName)) {}

  // Puts `node` under the root and lists it.
  SceneNode& Add(std::unique_ptr<SceneNode> node);
  // Unlists and destroys a node Add returned.
  void Destroy(SceneNode* node);
  // Empties the list; the objects stay under the root until it goes.
  void Forget() noexcept { m_listed.clear(); }
  std::size_t Count() const noexcept { return m_listed.size(); }
  SceneNode& Root() noexcept { return m_root; }

 private:
  SceneNode m_root;
  std::vector<SceneNode*> m_listed;
};

// The object of a new unit: the top of the inactive stack, else `make()`; activated and
// recorded under `unitId`.
template <class Cache, class Make>
SceneNode& AcquireUnitObject(Cache& cache, std::int32_t unitId, Make&& make) {
  SceneNode* object = nullptr;
  if (!cache.InActiveInstances.empty()) {
    object = cache.InActiveInstances.back();
    cache.InActiveInstances.pop_back();
  } else {
    object = &make();
  }
  object->Active = true;
  cache.ActiveInstances[unitId] = object;
  return *object;
}

// Releases a removed unit's object: unrecorded, the animator's Destroy() (which puts the object
// back to its defaults), deactivated, then destroyed when `destroy` is set or the type has no
// cache any more, else pushed on the inactive stack.
template <class Animator, class Cache>
void ReleaseUnitObject(Animator& animator, std::int32_t unitId, Cache* cache, bool destroy, SceneObjects& objects) {
  SceneNode* object = animator.Instance;
  if (cache) cache->ActiveInstances.erase(unitId);
  animator.Destroy();
  if (!object) return;
  object->Active = false;
  if (destroy || !cache) {
    objects.Destroy(object);
  } else {
    cache->InActiveInstances.push_back(object);
  }
}

// The removal pass: collects into `scratch` the ids of the units of `table` that are not playing
// (object gone or inactive), then calls remove(id) for each.
template <class Table, class Remove>
void RemoveStoppedUnits(Table& table, std::vector<std::int32_t>& scratch, Remove&& remove) {
  scratch.clear();
  table.ForEach([&scratch](std::int32_t id, auto& animator) {
    if (!animator->IsPlaying()) scratch.push_back(id);
  });
  for (const std::int32_t id : scratch) remove(id);
}

// Loads the model catalogue into `catalogue` when it holds none; throws std::runtime_error when
// it cannot be loaded.
Platform::Routine LoadModelCatalogue(std::shared_ptr<const AnimationModelCollection>& catalogue);

}  // namespace VORN::ZQ_AnimationSystem
