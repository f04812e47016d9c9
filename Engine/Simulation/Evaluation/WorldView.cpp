/*
 * Keeps one read-only and one mutable WorldView for reuse, so that component lookups need not be
 * rebuilt on each request. The getters rebuild both views when the valid flag is down, then probe
 * the requested one before handing it out. Code that makes a structural change must call
 * InvalidateCache before the next request, or the probe throws.
 */
#include "Engine/Simulation/Evaluation/WorldView.h"

#include <exception>

#include "platform/ecs/Errors.h"

namespace VORN::Engine::Simulation {

namespace {

// The pair is shared by all callers and not kept per system: the system passed to a getter matters
// only when that call rebuilds.
WorldView s_readonlyCache;
WorldView s_mutableCache;
bool s_cacheIsValid = false;

const WorldView& Checked(const WorldView& view) {
  try {
    // A fresh lookup answers false for the null entity; a stale one raises.
    (void)view.BehaviorData.HasComponent(Platform::Ecs::Entity::Null());
  } catch (const Platform::Ecs::EcsInvalidOperationError&) {
    // Thrown inside the handler so that the ECS error stays attached as the nested exception. The
    // valid flag is left up, so requests keep failing until InvalidateCache or RefreshCache is
    // called.
    std::throw_with_nested(WorldViewError("Structural changes have been made without invalidating the WorldView cache"));
  }
  return view;
}

}  // namespace

// The view stores the address of the system's entity manager, which must outlive it.
WorldView::WorldView(const Platform::Ecs::ComponentSystemBase& system, bool isReadOnly)
    : EntityManager(&system.EntityManager()),
      BehaviorData(system.GetComponentLookup<TdBehaviorComponent>(isReadOnly)),
      HealthData(system.GetComponentLookup<Components::UnitHealthComponent>(isReadOnly)),
      UnitData(system.GetComponentLookup<Components::UnitComponent>(isReadOnly)),
      ManaData(system.GetComponentLookup<Components::UnitManaComponent>(isReadOnly)),
      ShieldData(system.GetComponentLookup<Components::UnitShieldComponent>(isReadOnly)),
      WaypointsData(system.GetComponentLookup<Movement::WaypointsMoveComponent>(isReadOnly)),
      UnitStatsData(system.GetComponentLookup<Components::UnitStatsComponent>(isReadOnly)),
      MovementData(system.GetComponentLookup<Movement::MovementComponent>(isReadOnly)),
      PositionData(system.GetComponentLookup<Components::PositionComponent>(isReadOnly)),
      RotationData(system.GetComponentLookup<Components::RotationComponent>(isReadOnly)),
      UnitTagData(system.GetComponentLookup<Components::UnitTagComponent>(isReadOnly)),
      WeaponData(system.GetComponentLookup<WeaponComponent>(isReadOnly)),
      TurningData(system.GetComponentLookup<TurningComponent>(isReadOnly)),
      WeaponBufferData(system.GetBufferLookup<WeaponBufferElement>(isReadOnly)),
      PassiveBehaviorBufferData(system.GetBufferLookup<PassiveBehaviorBufferElement>(isReadOnly)),
      AbilityBufferData(system.GetBufferLookup<AbilityBufferElement>(isReadOnly)),
      UnitTagBufferData(system.GetBufferLookup<Components::UnitTagBufferElement>(isReadOnly)),
      ChildrenBufferData(system.GetBufferLookup<ChildrenEntityBufferElement>(isReadOnly)) {}

void WorldView::RefreshCache(const Platform::Ecs::ComponentSystemBase& system) {
  // Assigns in place, so references returned earlier by the getters see the new lookups. The flag
  // is raised last: if building a view throws, an invalid cache stays invalid.
  s_readonlyCache = WorldView(system, true);
  s_mutableCache = WorldView(system, false);
  s_cacheIsValid = true;
}

void WorldView::InvalidateCache() noexcept { s_cacheIsValid = false; }

bool WorldView::IsCacheValid() noexcept { return s_cacheIsValid; }

const WorldView& WorldView::GetCache(const Platform::Ecs::ComponentSystemBase& system) {
  if (!s_cacheIsValid) RefreshCache(system);
  return Checked(s_readonlyCache);
}

const WorldView& WorldView::GetMutableCache(const Platform::Ecs::ComponentSystemBase& system) {
  if (!s_cacheIsValid) RefreshCache(system);
  return Checked(s_mutableCache);
}

}  // namespace VORN::Engine::Simulation
