/*
 * Creates a world's systems and tears them down; the entity manager pointer doubles as the "not
 * disposed" flag that the other methods test.
 */
#include "platform/ecs/World.h"

#include <exception>

namespace VORN::Platform::Ecs {

// Passes m_name because `name` is already moved from; m_name is declared first, so it is
// initialized first.
World::World(std::string name) : m_name(std::move(name)), m_entityManager(std::make_unique<Ecs::EntityManager>(m_name, this)) {}

World::~World() {
  try {
    Dispose();
  } catch (...) {
    // A destroy hook failed during teardown; the remaining systems were still destroyed.
  }
}

Ecs::EntityManager& World::EntityManager() const {
  if (!m_entityManager) throw EcsInvalidOperationError("World '" + m_name + "' was disposed");
  return *m_entityManager;
}

ComponentSystemBase& World::AddSystem(std::type_index type, std::unique_ptr<ComponentSystemBase> system) {
  if (!m_entityManager) throw EcsInvalidOperationError("World '" + m_name + "' was disposed");
  system->m_world = this;
  ComponentSystemBase& added = *system;
  // Registered before OnCreate, so a lookup of this type from inside the hook finds this instance
  // instead of creating another.
  m_systems.push_back(std::move(system));
  m_systemByType.emplace(type, &added);
  try {
    added.OnCreate();
  } catch (...) {
    m_systemByType.erase(type);
    // Searched for rather than popped: OnCreate may have created further systems, which then sit
    // behind this one.
    for (auto it = m_systems.begin(); it != m_systems.end(); ++it) {
      if (it->get() == &added) {
        m_systems.erase(it);
        break;
      }
    }
    throw;
  }
  return added;
}

void World::Dispose() {
  if (!m_entityManager) return;
  if (m_updateDepth > 0) throw EcsInvalidOperationError("World '" + m_name + "' cannot be disposed while one of its systems updates");
  std::exception_ptr firstFailure;
  for (auto it = m_systems.rbegin(); it != m_systems.rend(); ++it) {
    try {
      (*it)->OnDestroy();
    } catch (...) {
      // Later failures are dropped; the first is rethrown only once everything is freed.
      if (!firstFailure) firstFailure = std::current_exception();
    }
  }
  m_systemByType.clear();
  m_systems.clear();
  m_entityManager.reset();
  if (firstFailure) std::rethrow_exception(firstFailure);
}

}  // namespace VORN::Platform::Ecs
