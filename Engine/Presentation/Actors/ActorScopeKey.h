#pragma once
// ActorScopeKey: the key under which the actor system keeps an actor scope. A key is a kind of
// entity and the entity: the same entity value under the two kinds names two different scopes,
// so simulation and presentation entities never collide. Keys are immutable values; every
// actor timer carries the key of its scope.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/ecs/Entity.h"

namespace VORN::Engine::Presentation {

enum class ActorScopeKeyType : std::int32_t { None = 0, SimulationEntity = 1, PresentationEntity = 2 };

struct ActorScopeKey {
  ActorScopeKeyType Type = ActorScopeKeyType::None;
  Platform::Ecs::Entity Entity;

  constexpr ActorScopeKey() noexcept = default;
  constexpr ActorScopeKey(ActorScopeKeyType type, Platform::Ecs::Entity entity) noexcept : Type(type), Entity(entity) {}

  // The key of every actor event's source entity except the presentation entities' two events,
  // and of simulation-entity lookups.
  static constexpr ActorScopeKey FromSimulationEntity(Platform::Ecs::Entity entity) noexcept {
    return {ActorScopeKeyType::SimulationEntity, entity};
  }
  // The key of the scopes that CreateActorForPresentationEntity makes.
  static constexpr ActorScopeKey FromPresentationEntity(Platform::Ecs::Entity entity) noexcept {
    return {ActorScopeKeyType::PresentationEntity, entity};
  }

  // Equal types and equal entities, index and version.
  friend constexpr bool operator==(const ActorScopeKey&, const ActorScopeKey&) noexcept = default;
  // Type, then entity index, then version: a total order for sorted maps.
  friend constexpr auto operator<=>(const ActorScopeKey&, const ActorScopeKey&) noexcept = default;

  // Type x 397, exclusive-or the entity's index, in wrapping 32-bit arithmetic. The version takes
  // no part, so keys that differ only in it share a hash (and stay different keys).
  constexpr std::int32_t GetHashCode() const noexcept {
    const std::uint32_t type = static_cast<std::uint32_t>(Type);
    return static_cast<std::int32_t>((type * 397u) ^ static_cast<std::uint32_t>(Entity.Index));
  }
};

}  // namespace VORN::Engine::Presentation

template <>
struct std::hash<VORN::Engine::Presentation::ActorScopeKey> {
  std::size_t operator()(const VORN::Engine::Presentation::ActorScopeKey& key) const noexcept {
    return static_cast<std::uint32_t>(key.GetHashCode());
  }
};
