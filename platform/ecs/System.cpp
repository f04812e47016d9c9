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
  // A copy: a system may change the list while it updates; the change applies next update.
  const std::vector<ComponentSystemBase*> systems = m_systems;
  for (ComponentSystemBase* system : systems) system->Update();
}

EntityCommandBuffer EntityCommandBufferSystem::CreateCommandBuffer() {
  m_pending.emplace_back();
  return m_pending.back();
}

void EntityCommandBufferSystem::OnUpdate() {
  std::vector<EntityCommandBuffer> buffers = std::move(m_pending);
  m_pending.clear();
  for (EntityCommandBuffer& buffer : buffers) buffer.Playback(EntityManager());
}

}  // namespace VORN::Platform::Ecs
