#pragma once
// Systems: the units of work a world updates, and the groups and barriers that order them.
//
// Lifecycle of every system, all on the world's thread:
// - created by World::GetOrCreateSystem, which then calls OnCreate once;
// - OnStartRunning once, right before its first update;
// - Update: the system's own work (OnUpdate);
// - OnDestroy once, when its world is disposed.
// A group updates its systems in the order they were added, and nothing reorders them:
// SortSystems keeps that order. Jobs run synchronously inside the update that schedules them,
// so a JobHandle is always complete; it exists so that job systems keep their shape.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/ecs/EntityCommandBuffer.h"
#include "platform/ecs/EntityManager.h"

namespace VORN::Platform::Ecs {

// The dependency of scheduled jobs; always complete, because jobs run when scheduled.
struct JobHandle {
  void Complete() const noexcept {}
  bool IsCompleted() const noexcept { return true; }
  static JobHandle CombineDependencies(JobHandle, JobHandle) noexcept { return {}; }
  static JobHandle CombineDependencies(JobHandle, JobHandle, JobHandle) noexcept { return {}; }
};

class ComponentSystemBase {
 public:
  virtual ~ComponentSystemBase();
  ComponentSystemBase(const ComponentSystemBase&) = delete;
  ComponentSystemBase& operator=(const ComponentSystemBase&) = delete;

  Ecs::World& World() const;
  Ecs::EntityManager& EntityManager() const;
  // Runs OnStartRunning the first time, then the system's update.
  void Update();
  bool HasStarted() const noexcept { return m_started; }

  // --- Taken from the system for its queries and jobs
  // The query of `types` (a system asking twice gets the same query).
  EntityQuery GetEntityQuery(std::initializer_list<ComponentType> types);
  EntityQuery GetEntityQuery(std::span<const ComponentType> types);
  EntityTypeHandle GetEntityTypeHandle() const noexcept { return {}; }
  template <class T>
  ComponentTypeHandle<T> GetComponentTypeHandle(bool isReadOnly = false) const {
    return ComponentTypeHandle<T>(isReadOnly);
  }
  template <class T>
  BufferTypeHandle<T> GetBufferTypeHandle(bool isReadOnly = false) const {
    return BufferTypeHandle<T>(isReadOnly);
  }
  template <class T>
  ComponentLookup<T> GetComponentLookup(bool isReadOnly = false) const {
    return EntityManager().template GetComponentLookup<T>(isReadOnly);
  }
  template <class T>
  BufferLookup<T> GetBufferLookup(bool isReadOnly = false) const {
    return EntityManager().template GetBufferLookup<T>(isReadOnly);
  }

 protected:
  ComponentSystemBase() = default;
  virtual void OnCreate() {}
  virtual void OnStartRunning() {}
  virtual void OnDestroy() {}
  virtual void UpdateSystem() = 0;

 private:
  friend class World;
  Ecs::World* m_world = nullptr;
  bool m_started = false;
};

// A system whose update runs on the world's thread.
class ComponentSystem : public ComponentSystemBase {
 protected:
  virtual void OnUpdate() = 0;

 private:
  void UpdateSystem() final { OnUpdate(); }
};

// A system whose update takes the dependency of earlier jobs and returns that of its own.
class JobComponentSystem : public ComponentSystemBase {
 protected:
  virtual JobHandle OnUpdate(JobHandle inputDependencies) = 0;

 private:
  void UpdateSystem() final { OnUpdate(JobHandle{}).Complete(); }
};

// Updates its systems in the order they were added.
class ComponentSystemGroup : public ComponentSystem {
 public:
  // Appends `system` (of the same world) to the update list; a system already in the list keeps
  // its place. Raises EcsArgumentError for a system of another world or one that would make the
  // group update itself.
  void AddSystemToUpdateList(ComponentSystemBase& system);
  void RemoveSystemFromUpdateList(ComponentSystemBase& system);
  // Keeps the update list in the order systems were added.
  void SortSystems() {}
  const std::vector<ComponentSystemBase*>& Systems() const noexcept { return m_systems; }

 protected:
  void OnUpdate() override;

 private:
  bool Contains(const ComponentSystemBase& system) const;
  std::vector<ComponentSystemBase*> m_systems;
  std::vector<ComponentSystemBase*> m_updateList;  // the copy an update walks (kept for its storage)
  bool m_updating = false;
};

// The root groups of a world: the host updates the simulation group on each fixed step and the
// presentation group on each rendered frame.
class SimulationSystemGroup final : public ComponentSystemGroup {};
class PresentationSystemGroup final : public ComponentSystemGroup {};

// A barrier: hands out command buffers and plays them back, in the order it handed them out,
// when it updates. Buffers still pending when the world is disposed are dropped unplayed.
class EntityCommandBufferSystem : public ComponentSystem {
 public:
  EntityCommandBuffer CreateCommandBuffer();
  // Jobs complete when scheduled, so there is nothing to wait for.
  void AddJobHandleForProducer(JobHandle) noexcept {}
  std::int32_t PendingBufferCount() const noexcept { return static_cast<std::int32_t>(m_pending.size()); }

 protected:
  void OnUpdate() override;
  void OnDestroy() override {
    m_pending.clear();
    m_free.clear();
  }

 private:
  std::vector<EntityCommandBuffer> m_pending;
  std::vector<EntityCommandBuffer> m_playing;  // storage of the list an update plays back
  std::vector<EntityCommandBuffer> m_free;     // played-back buffers no producer holds, emptied for reuse
};

}  // namespace VORN::Platform::Ecs
