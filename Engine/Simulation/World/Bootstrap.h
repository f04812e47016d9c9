#pragma once
// The two worlds of a running level and the base classes of every system in them.
//
// GameWorld owns the simulation world and the presentation world; the level host keeps it for
// the life of the level, updates the simulation root group on every fixed step and the
// presentation root group on every rendered frame, and disposes it when the level ends.
// Disposal disposes the simulation world first, then the presentation world; each world runs
// the clean-up of its systems in reverse order of creation.
//
// Every system derives from one of five bases. Each gives the system one Initialize call with
// the game world (where it fetches its peers), a matching clean-up when its world is destroyed
// and a trace slice around its update. The two deterministic bases update only on a fixed step
// in which the input clock admitted a tick (InputSystem::NewFrame); otherwise they return after
// one flag test.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "Engine/Simulation/World/ServiceSlots.h"
#include "platform/ecs/System.h"
#include "platform/ecs/World.h"

namespace VORN::Engine::Simulation {

class EffectWorldServices;
class InputSystem;
class SharedDataSystem;
struct HostServices;

namespace Bootstrap {

namespace Ecs = Platform::Ecs;

class GameWorld {
 public:
  explicit GameWorld(const std::string& worldName);
  ~GameWorld();
  GameWorld(const GameWorld&) = delete;
  GameWorld& operator=(const GameWorld&) = delete;

  Ecs::World& SimulationWorld() const noexcept { return *m_simulationWorld; }
  Ecs::World& PresentationWorld() const noexcept { return *m_presentationWorld; }

  // The existing system of type T of the respective world, or null.
  template <class T>
  T* GetExistingSimulationSystem() const {
    return m_simulationWorld->GetExistingSystem<T>();
  }
  template <class T>
  T* GetExistingPresentationSystem() const {
    return m_presentationWorld->GetExistingSystem<T>();
  }

  Ecs::SimulationSystemGroup& GetSimulationSystemGroup() const;
  Ecs::PresentationSystemGroup& GetPresentationSystemGroup() const;

  // The simulation's services of a world made with level data that holds a unit catalog (unit
  // life, effects, direct state actions, evaluation and every neighbour they call); null
  // otherwise. Installed by world creation; valid until Dispose.
  EffectWorldServices* Services() const noexcept { return m_services.get(); }
  // World creation only: takes the services over.
  void AdoptServices(std::unique_ptr<EffectWorldServices> services);
  // Every service slot of the simulation as world creation found it, in the order it checked
  // them: set, or awaiting a presentation this build lacks (ServiceSlots.h). Empty for a world
  // whose creation did not check (no level data, or not a development build).
  const std::vector<ServiceSlot>& ServiceSlots() const noexcept { return m_serviceSlots; }
  void SetServiceSlots(std::vector<ServiceSlot> slots);

  // Releases the services, then disposes the simulation world, then the presentation world. A
  // second call does nothing.
  void Dispose();

 private:
  std::unique_ptr<Ecs::World> m_simulationWorld;
  std::unique_ptr<Ecs::World> m_presentationWorld;
  std::unique_ptr<EffectWorldServices> m_services;
  std::vector<ServiceSlot> m_serviceSlots;
};

// --- Interfaces

class SystemWithInitializer {
 public:
  virtual ~SystemWithInitializer() = default;
  virtual void Initialize(GameWorld& world) = 0;
};
class DeterministicSystemWithInitializer : public SystemWithInitializer {};
class SimulationSystem {
 public:
  virtual ~SimulationSystem() = default;
};
class PresentationSystem {
 public:
  virtual ~PresentationSystem() = default;
};
// Marker of components that exist only in the presentation world.
struct IPresentationData {};

// --- The five bases

// Shared by the presentation bases: the game world and the trace name of the update.
class PresentationSystemCore : public SystemWithInitializer, public PresentationSystem {
 public:
  // The entity manager of the simulation world, through which presentation systems read
  // simulation entities.
  Ecs::EntityManager& SimulationEntityManager() const;
  // Number of updates run so far.
  std::int64_t UpdateCount() const noexcept { return m_updateCount; }

 protected:
  virtual void InitializeCrossReferences(GameWorld& world) = 0;
  virtual void CleanupCrossReferences() = 0;

  std::int32_t m_perfettoEventNameId = 0;
  GameWorld* m_gameWorld = nullptr;
  std::int64_t m_updateCount = 0;
};

class ComponentSystemWithInitializer : public Ecs::ComponentSystem, public PresentationSystemCore {
 public:
  void Initialize(GameWorld& world) final;

 protected:
  virtual void OnPresentationUpdate() = 0;
  // Never set: systems reach their peers only through the game world.
  int World = 0;

 protected:
  // Derived systems that override these call the base's first.
  void OnCreate() override;
  void OnDestroy() override;

 private:
  void OnUpdate() final;
};

class JobComponentSystemWithInitializer : public Ecs::JobComponentSystem, public PresentationSystemCore {
 public:
  void Initialize(GameWorld& world) final;

 protected:
  virtual Ecs::JobHandle OnPresentationUpdate(Ecs::JobHandle inputDeps) = 0;
  int World = 0;

 protected:
  // Derived systems that override these call the base's first.
  void OnCreate() override;
  void OnDestroy() override;

 private:
  Ecs::JobHandle OnUpdate(Ecs::JobHandle inputDeps) final;
};

// SharedDataSystem and InputSystem: update on every fixed step, no wrapper.
class BasicSimulationSystemWithInitializer : public Ecs::ComponentSystem, public SystemWithInitializer, public SimulationSystem {
 public:
  void Initialize(GameWorld& world) final { InitializeCrossReferences(world); }

 protected:
  virtual void InitializeCrossReferences(GameWorld& world) = 0;
  virtual void CleanupCrossReferences() = 0;
  int World = 0;

 private:
  void OnDestroy() override { CleanupCrossReferences(); }
};

class DeterministicSystemCore : public DeterministicSystemWithInitializer, public SimulationSystem {
 public:
  // Number of deterministic updates run so far (admitted ticks seen).
  std::int64_t UpdateCount() const noexcept { return m_updateCount; }

 protected:
  virtual void InitializeCrossReferences(GameWorld& world) = 0;
  virtual void CleanupCrossReferences() = 0;
  bool AdmitUpdate() const noexcept;

  std::int32_t m_perfettoEventNameId = 0;
  InputSystem* m_inputSystem = nullptr;
  std::int64_t m_updateCount = 0;
};

class DeterministicComponentSystemWithInitializer : public Ecs::ComponentSystem, public DeterministicSystemCore {
 public:
  void Initialize(GameWorld& world) final;

 protected:
  virtual void OnDeterministicUpdate() = 0;
  int World = 0;

 protected:
  // Derived systems that override these call the base's first.
  void OnCreate() override;
  void OnDestroy() override;

 private:
  void OnUpdate() final;
};

class DeterministicJobComponentSystemWithInitializer : public Ecs::JobComponentSystem, public DeterministicSystemCore {
 public:
  void Initialize(GameWorld& world) final;

 protected:
  virtual Ecs::JobHandle OnDeterministicUpdate(Ecs::JobHandle inputDeps) = 0;
  int World = 0;

 protected:
  // Derived systems that override these call the base's first.
  void OnCreate() override;
  void OnDestroy() override;

 private:
  Ecs::JobHandle OnUpdate(Ecs::JobHandle inputDeps) final;
};

// --- Groups (plain system groups)

class SimulationGroup final : public Ecs::ComponentSystemGroup {};
class LocalPlayerGroup final : public Ecs::ComponentSystemGroup {};
class PresentationGroup final : public Ecs::ComponentSystemGroup {};

// --- System lists, in update order; each system is created the first time a list names it.

// A slot's real system lives in the library that owns it, above the simulation. The host hands
// world creation one factory per slot it fills; the list then creates the factory's system, a
// class derived from the slot, under the slot's type, so the order and every lookup stay. A slot
// without a factory gets its placeholder.
struct SlotFactory {
  std::type_index Slot;
  std::function<std::unique_ptr<Ecs::ComponentSystemBase>()> Make;
};
using SlotFactories = std::vector<SlotFactory>;
// The factory that fills Slot with what `make` returns (a std::unique_ptr to a class derived from
// Slot). The returned system must not be null.
template <class Slot, class MakeFn>
SlotFactory FillSlot(MakeFn make) {
  return SlotFactory{std::type_index(typeid(Slot)), [make]() -> std::unique_ptr<Ecs::ComponentSystemBase> {
                       auto system = make();
                       static_assert(std::is_base_of_v<Slot, typename decltype(system)::element_type>,
                                     "a slot is filled by a class derived from it");
                       return system;
                     }};
}

using SystemList = std::vector<Ecs::ComponentSystemBase*>;
SystemList GetOrCreateSimulationGroup(Ecs::World& world, const SlotFactories& factories = {});
SystemList GetOrCreateSimpleSimulationGroup(Ecs::World& world, const SlotFactories& factories = {});
SystemList GetOrCreateLocalPlayerSystems(Ecs::World& world, const SlotFactories& factories = {});
SystemList GetOrCreatePresentationSystems(Ecs::World& world, const SlotFactories& factories = {});
SystemList GetOrCreateSimplePresentationSystems(Ecs::World& world, const SlotFactories& factories = {});

// Builds both worlds of a level. `services` carries the level data and the host's managers,
// handed unchanged to SharedDataSystem::Initialize, and the host's slot factories
// (HostServices::SlotFactories), each used for its slot in every list. With level data that holds a unit catalog,
// the world's simulation services are installed (GameWorld::Services) and, in development
// builds, every service slot is checked: one left unset fails the creation with a
// std::logic_error that names it. The end of game hands its results to the input system (and
// so to the proxy) in every world. Nothing is caught: an error of a system's creation or
// initialisation reaches the caller (the returned world is then not built).
std::unique_ptr<GameWorld> CreateAndInitializeWorld(const std::string& worldName, const HostServices& services);
// The light load path: the reduced lists, no tag names.
std::unique_ptr<GameWorld> CreateAndInitializeSimpleWorld(const std::string& worldName, const HostServices& services);

}  // namespace Bootstrap
}  // namespace VORN::Engine::Simulation
