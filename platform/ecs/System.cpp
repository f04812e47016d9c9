#include "platform/ecs/System.h"

#include <algorithm>

#include "platform/ecs/World.h"

namespace VORN::Platform::Ecs {

ComponentSystemBase::~ComponentSystemBase() = default;

Ecs::World& ComponentSystemBase::World() const {
  if (!m_world) throw EcsInvalidOperationError("ComponentSystemBase: the system belongs to no world");
  return *m_world;
}

Ecs::EntityManager& ComponentSystemBase::EntityManager() const { return World().EntityManager(); }

void ComponentSystemBase::Update() {
  if (!m_world || !m_world->IsCreated()) throw EcsInvalidOperationError("ComponentSystemBase: updating a system of a disposed world");
  struct Depth {
    int& value;
    explicit Depth(int& counter) : value(++counter) {}
    ~Depth() { --value; }
  } depth(m_world->m_updateDepth);
  if (!m_started) {
    m_started = true;
    OnStartRunning();
  }
  UpdateSystem();
}

EntityQuery ComponentSystemBase::GetEntityQuery(std::initializer_list<ComponentType> types) {
  return GetEntityQuery(std::span(types.begin(), types.size()));
}

EntityQuery ComponentSystemBase::GetEntityQuery(std::span<const ComponentType> types) {
  return EntityManager().CreateEntityQuery(types);
}

bool ComponentSystemGroup::Contains(const ComponentSystemBase& system) const {
  for (const ComponentSystemBase* member : m_systems) {
    if (member == &system) return true;
    if (const auto* group = dynamic_cast<const ComponentSystemGroup*>(member); group && group->Contains(system)) return true;
  }
  return false;
}

void ComponentSystemGroup::AddSystemToUpdateList(ComponentSystemBase& system) {
  if (&system.World() != &World()) throw EcsArgumentError("ComponentSystemGroup: the system belongs to another world");
  if (&system == this) throw EcsArgumentError("ComponentSystemGroup: a group cannot update itself");
  if (const auto* group = dynamic_cast<const ComponentSystemGroup*>(&system); group && group->Contains(*this)) {
    throw EcsArgumentError("ComponentSystemGroup: adding the group would make it update itself");
  }
  if (std::find(m_systems.begin(), m_systems.end(), &system) == m_systems.end()) m_systems.push_back(&system);
}

void ComponentSystemGroup::RemoveSystemFromUpdateList(ComponentSystemBase& system) {
  m_systems.erase(std::remove(m_systems.begin(), m_systems.end(), &system), m_systems.end());
}

void ComponentSystemGroup::OnUpdate() {
  // A copy: a system may change the list while it updates; the change applies next update. The
  // copy's storage is kept between updates; an update of the group from inside its own update
  // (which nothing in the engine does) takes a copy of its own.
  if (m_updating) {
    const std::vector<ComponentSystemBase*> systems = m_systems;
    for (ComponentSystemBase* system : systems) system->Update();
    return;
  }
  struct Updating {
    ComponentSystemGroup& group;
    explicit Updating(ComponentSystemGroup& g) : group(g) { group.m_updating = true; }
    ~Updating() { group.m_updating = false; }
  } updating(*this);
  m_updateList.assign(m_systems.begin(), m_systems.end());
  for (ComponentSystemBase* system : m_updateList) system->Update();
}

EntityCommandBuffer EntityCommandBufferSystem::CreateCommandBuffer() {
  if (m_free.empty()) {
    m_pending.emplace_back();
  } else {
    m_pending.push_back(std::move(m_free.back()));
    m_free.pop_back();
  }
  return m_pending.back();
}

void EntityCommandBufferSystem::OnUpdate() {
  // Buffers created while these play back wait for the next update, as before the swap.
  std::vector<EntityCommandBuffer> buffers = std::move(m_playing);
  buffers.clear();
  buffers.swap(m_pending);
  for (EntityCommandBuffer& buffer : buffers) buffer.Playback(EntityManager());
  // A buffer that no producer holds any more is recorded into again by a later producer.
  for (EntityCommandBuffer& buffer : buffers) {
    if (buffer.ResetIfUnshared()) m_free.push_back(std::move(buffer));
  }
  buffers.clear();
  m_playing = std::move(buffers);
}

}  // namespace VORN::Platform::Ecs
