#pragma once
// Cache hints for the records of a unit that a per-unit loop visits soon. With thousands of
// units the records no longer stay cached from one tick to the next, and a loop would otherwise
// wait for each of them in turn. Only hints: nothing is read from the records or changed.

#include <cstddef>

#include "platform/ecs/EntityManager.h"

namespace VORN::Engine::Simulation {

// Starts loading the first `bytes` of the unit's T record (a buffer: its header and the elements
// stored in place); nothing when the unit is gone or lacks T.
template <class T>
void PrefetchRecord(const Platform::Ecs::EntityManager& manager, Platform::Ecs::Entity unit, std::size_t bytes = 64) {
  if (!manager.HasComponent<T>(unit)) return;
  const std::byte* at = manager.Locate(unit, Platform::Ecs::TypeManager::GetTypeIndex<T>());
  for (std::size_t offset = 0; offset < bytes; offset += 64) __builtin_prefetch(at + offset);
}

// The whole record of T.
template <class T>
void PrefetchWholeRecord(const Platform::Ecs::EntityManager& manager, Platform::Ecs::Entity unit) {
  PrefetchRecord<T>(manager, unit, sizeof(T));
}

}  // namespace VORN::Engine::Simulation
