#pragma once
// WorldView: the bundle of per-entity lookups through which jobs and per-unit code read (and, in
// the mutable form, write) the state of units: their components and their dynamic buffers.
//
// Taking the lookups costs time and ties them to the world's current layout, so one
// process-wide cache holds a read-only and a read-write view. The contract:
// - every deterministic system calls InvalidateCache at the start of each admitted update, and
//   code that makes a structural change (creating or destroying an entity, adding or removing a
//   component or buffer) calls it right after;
// - the first reader after that (GetCache / GetMutableCache) rebuilds both views from the system
//   it passes;
// - readers use the returned reference directly and never hold it beyond their own update.
// A structural change that nobody invalidated makes the next GetCache raise WorldViewError,
// carrying the framework's stale-lookup error as its nested exception.
// The cache belongs to no world; simulation thread only, no locks.

#include <stdexcept>

#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Movement/MovementComponents.h"
#include "platform/ecs/ComponentLookup.h"
#include "platform/ecs/EntityManager.h"
#include "platform/ecs/System.h"

namespace VORN::Engine::Simulation {

// Raised by GetCache / GetMutableCache when the cached lookups went stale without an
// InvalidateCache; the framework's error is nested (std::rethrow_if_nested).
class WorldViewError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

struct WorldView {
  template <class T>
  using Lookup = Platform::Ecs::ComponentLookup<T>;
  template <class T>
  using Buffer = Platform::Ecs::BufferLookup<T>;

  Platform::Ecs::EntityManager* EntityManager = nullptr;  // the world's manager (not a lookup)
  Lookup<TdBehaviorComponent> BehaviorData;
  Lookup<Components::UnitHealthComponent> HealthData;
  Lookup<Components::UnitComponent> UnitData;
  Lookup<Components::UnitManaComponent> ManaData;
  Lookup<Components::UnitShieldComponent> ShieldData;
  Lookup<Movement::WaypointsMoveComponent> WaypointsData;
  Lookup<Components::UnitStatsComponent> UnitStatsData;
  Lookup<Movement::MovementComponent> MovementData;
  Lookup<Components::PositionComponent> PositionData;
  Lookup<Components::RotationComponent> RotationData;
  Lookup<Components::UnitTagComponent> UnitTagData;
  Lookup<WeaponComponent> WeaponData;
  Lookup<TurningComponent> TurningData;
  Buffer<WeaponBufferElement> WeaponBufferData;
  Buffer<PassiveBehaviorBufferElement> PassiveBehaviorBufferData;
  Buffer<AbilityBufferElement> AbilityBufferData;
  Buffer<Components::UnitTagBufferElement> UnitTagBufferData;
  Buffer<ChildrenEntityBufferElement> ChildrenBufferData;

  WorldView() = default;
  // Takes the system's entity manager and every lookup through `system`, read-only when
  // `isReadOnly`, in field order.
  WorldView(const Platform::Ecs::ComponentSystemBase& system, bool isReadOnly);

  // --- The process-wide cache
  // Rebuilds both cached views from `system` and marks the cache valid.
  static void RefreshCache(const Platform::Ecs::ComponentSystemBase& system);
  // Marks the cache invalid; the next reader rebuilds it.
  static void InvalidateCache() noexcept;
  static bool IsCacheValid() noexcept;
  // The read-only view, rebuilt from `system` when the cache is invalid. Raises WorldViewError
  // when its lookups went stale without an InvalidateCache.
  static const WorldView& GetCache(const Platform::Ecs::ComponentSystemBase& system);
  // The same for the read-write view.
  static const WorldView& GetMutableCache(const Platform::Ecs::ComponentSystemBase& system);
};

}  // namespace VORN::Engine::Simulation
