#pragma once
// SceneWorld: the app shell's scene model on top of a SceneGraph: named scenes that replace one
// another, objects carrying components, objects marked to survive scene loads, lookups by type,
// by name and by path ("UIRoot/LoadingLayer"), and destroy hooks.
//
// The world owns its objects and their components. Callers keep SceneObjectIds; a component
// pointer stays valid while its object lives, and until the end of the frame in which it was
// destroyed (so a component may destroy its own object from inside its routine). Components are
// found in the order they were added. Each component hosts routines that stop, silently, when the
// component is destroyed.
//
// A scene is registered by name with a builder that creates its objects. LoadSceneAsync finishes
// at the start of the next Frame: every top-level object not marked to survive is destroyed, then
// the builder runs. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/routines/Routine.h"
#include "platform/scene/SceneGraph.h"

namespace VORN::Platform {

class SceneWorld;

// A behaviour attached to one scene object.
class SceneComponent {
 public:
  SceneComponent() = default;
  SceneComponent(const SceneComponent&) = delete;
  SceneComponent& operator=(const SceneComponent&) = delete;
  virtual ~SceneComponent() = default;

  SceneWorld& World() const noexcept { return *m_world; }
  SceneObjectId Object() const noexcept { return m_object; }
  // True once the component's object (or the component) has been destroyed.
  bool IsDestroyed() const noexcept { return m_destroyed; }

  // Starts `routine` hosted by this component: its first step runs now, the next ones at each
  // Frame of the world; it is dropped when the component is destroyed. Nothing once destroyed.
  void StartRoutine(Routine routine);
  std::size_t RunningRoutines() const noexcept { return m_routines.RunningCount(); }

 protected:
  // Runs once, right after the component is added to its object (the creation step).
  virtual void Awake() {}
  // Runs once when the component is destroyed, before its object leaves the scene.
  virtual void OnDestroy() {}

 private:
  friend class SceneWorld;
  SceneWorld* m_world = nullptr;
  SceneObjectId m_object;
  bool m_destroyed = false;
  RoutineRunner m_routines;
};

// An asynchronous scene load; await it from a routine, holding it in a local first:
//   const auto load = world.LoadSceneAsync("Launch"); co_await *load;
class SceneLoad {
 public:
  bool IsDone() const noexcept { return m_done; }
  // The scene was not registered; nothing was replaced.
  bool Failed() const noexcept { return m_failed; }
  const std::string& SceneName() const noexcept { return m_name; }

 private:
  friend class SceneWorld;
  std::string m_name;
  bool m_done = false;
  bool m_failed = false;
};

// True when `component` is none or has been destroyed.
inline bool IsDestroyed(const SceneComponent* component) noexcept {
  return component == nullptr || component->IsDestroyed();
}

class SceneWorld {
 public:
  using SceneBuilder = std::function<void(SceneWorld&)>;

  SceneWorld() = default;
  SceneWorld(const SceneWorld&) = delete;
  SceneWorld& operator=(const SceneWorld&) = delete;
  // Destroys every object, running the destroy hooks.
  ~SceneWorld();

  // Objects are created through the world (CreateObject), so that it knows its top-level ones.
  SceneGraph& Graph() noexcept { return m_graph; }
  const SceneGraph& Graph() const noexcept { return m_graph; }

  // ---- Objects ----
  SceneObjectId CreateObject(std::string name, SceneObjectId parent = {});
  bool IsAlive(SceneObjectId id) const noexcept { return m_graph.IsAlive(id); }
  void SetActive(SceneObjectId id, bool active);
  bool IsActiveInHierarchy(SceneObjectId id) const noexcept { return m_graph.ActiveInHierarchy(id); }
  // Destroys the object and its subtree now: each component's OnDestroy runs (subtree in
  // creation order), then the objects leave the scene. Nothing for a dead id.
  void Destroy(SceneObjectId id);
  // Marks the top-level object above `id` (or `id` itself) to survive scene loads.
  void DontDestroyOnLoad(SceneObjectId id);
  bool SurvivesSceneLoads(SceneObjectId id) const;

  // ---- Lookups ----
  // The first object (creation order) of this name that is active in the hierarchy.
  SceneObjectId FindActiveByName(std::string_view name) const { return m_graph.FindActiveByName(name); }
  // "Root/Child/Grandchild": an active top-level object, then active children by name.
  SceneObjectId Find(std::string_view path) const;
  // The first child of `parent` with this name (active or not).
  SceneObjectId FindChild(SceneObjectId parent, std::string_view name) const;
  // The living top-level objects, in creation order (those marked to survive scene loads too).
  std::vector<SceneObjectId> RootObjects() const { return Roots(); }

  // ---- Components ----
  template <class T, class... Args>
  T& AddComponent(SceneObjectId object, Args&&... args) {
    static_assert(std::is_base_of_v<SceneComponent, T>);
    auto component = std::make_unique<T>(std::forward<Args>(args)...);
    T& added = *component;
    Attach(object, std::move(component));
    return added;
  }
  template <class T>
  T* GetComponent(SceneObjectId object) const {
    for (const Entry& entry : m_components) {
      if (entry.object == object) {
        if (auto* found = dynamic_cast<T*>(entry.component.get())) return found;
      }
    }
    return nullptr;
  }
  // The first component of type T (in the order added) whose object is active in the hierarchy.
  template <class T>
  T* FindComponent() const {
    for (const Entry& entry : m_components) {
      if (auto* found = dynamic_cast<T*>(entry.component.get()); found && m_graph.ActiveInHierarchy(entry.object)) {
        return found;
      }
    }
    return nullptr;
  }

  // ---- Components of one type ----
  // Calls `visit` with each living component of type T, in the order added. `visit` must not
  // add or destroy components.
  template <class T, class Visit>
  void ForEachComponent(Visit&& visit) const {
    for (const Entry& entry : m_components) {
      if (auto* found = dynamic_cast<T*>(entry.component.get())) visit(*found);
    }
  }
  // ---- end of components of one type ----

  // ---- Scenes ----
  void RegisterScene(std::string name, SceneBuilder builder);
  // Starts loading a registered scene; it replaces the loaded one at the start of the next Frame.
  std::shared_ptr<const SceneLoad> LoadSceneAsync(std::string name);
  const std::string& ActiveSceneName() const noexcept { return m_activeScene; }

  // ---- Frames ----
  // One frame: finishes the scene loads requested before, advances every component's routines
  // (components in the order added), then frees what was destroyed.
  void Frame();
  std::int64_t FrameCount() const noexcept { return m_frames; }

 private:
  struct Entry {
    SceneObjectId object;
    std::unique_ptr<SceneComponent> component;
  };

  void Attach(SceneObjectId object, std::unique_ptr<SceneComponent> component);
  SceneObjectId RootOf(SceneObjectId id) const;
  // Living top-level objects created through the world, in creation order.
  std::vector<SceneObjectId> Roots() const;
  void CollectSubtree(SceneObjectId id, std::vector<SceneObjectId>& out) const;
  void FinishLoad(SceneLoad& load);
  static std::uint64_t Key(SceneObjectId id) noexcept {
    return (static_cast<std::uint64_t>(id.Index) << 32) | id.Generation;
  }

  SceneGraph m_graph;
  std::vector<SceneObjectId> m_objects;  // created through the world, in creation order
  std::vector<Entry> m_components;
  std::vector<std::unique_ptr<SceneComponent>> m_destroyed;  // freed at the end of the frame
  std::unordered_set<std::uint64_t> m_surviving;
  std::unordered_map<std::string, SceneBuilder> m_scenes;
  std::vector<std::shared_ptr<SceneLoad>> m_pendingLoads;
  std::string m_activeScene;
  std::int64_t m_frames = 0;
};

}  // namespace VORN::Platform
