#pragma once
// World: one entity manager and the systems that work on it.
//
// The world owns its systems: GetOrCreateSystem creates a system the first time its type is
// named and returns the same instance afterwards; references stay valid until Dispose. Dispose
// (also run by the destructor) calls OnDestroy of every system in reverse order of creation,
// then frees the systems and the entities. A system whose OnCreate raises is removed again and
// the error passes to the caller. After Dispose, creating or updating systems raises
// EcsInvalidOperationError, and so does Dispose from inside a system's update.

#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "platform/ecs/EntityManager.h"
#include "platform/ecs/Errors.h"
#include "platform/ecs/System.h"

namespace VORN::Platform::Ecs {

class World {
 public:
  explicit World(std::string name);
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  const std::string& Name() const noexcept { return m_name; }
  bool IsCreated() const noexcept { return m_entityManager != nullptr; }
  Ecs::EntityManager& EntityManager() const;

  template <class T>
  T& GetOrCreateSystem() {
    static_assert(std::is_base_of_v<ComponentSystemBase, T>, "systems derive from ComponentSystemBase");
    if (T* existing = GetExistingSystem<T>()) return *existing;
    return static_cast<T&>(AddSystem(std::type_index(typeid(T)), std::make_unique<T>()));
  }
  // Adds `system` (of a class derived from Slot) as the world's system of type Slot: lookups of
  // Slot find it. Raises EcsInvalidOperationError when the world already has a Slot.
  template <class Slot>
  Slot& CreateSystemAs(std::unique_ptr<Slot> system) {
    static_assert(std::is_base_of_v<ComponentSystemBase, Slot>, "systems derive from ComponentSystemBase");
    if (GetExistingSystem<Slot>() != nullptr) throw EcsInvalidOperationError("World '" + m_name + "' already has that system");
    return static_cast<Slot&>(AddSystem(std::type_index(typeid(Slot)), std::move(system)));
  }
  // The system of type T, or null when the world has none.
  template <class T>
  T* GetExistingSystem() const {
    auto found = m_systemByType.find(std::type_index(typeid(T)));
    return found == m_systemByType.end() ? nullptr : static_cast<T*>(found->second);
  }
  // Every system, in creation order.
  const std::vector<std::unique_ptr<ComponentSystemBase>>& Systems() const noexcept { return m_systems; }

  void Dispose();

 private:
  friend class ComponentSystemBase;
  ComponentSystemBase& AddSystem(std::type_index type, std::unique_ptr<ComponentSystemBase> system);

  std::string m_name;
  std::unique_ptr<Ecs::EntityManager> m_entityManager;
  std::vector<std::unique_ptr<ComponentSystemBase>> m_systems;
  std::map<std::type_index, ComponentSystemBase*> m_systemByType;  // lookup only, never iterated
  int m_updateDepth = 0;  // systems updating right now (groups nest)
};

}  // namespace VORN::Platform::Ecs
