#pragma once
// Entity: a generational handle into one world's entity manager.
//
// `Index` names a slot of the manager's entity table and `Version` the generation of that slot;
// a slot's version grows each time its entity is destroyed, so a handle kept past the
// destruction reads as dead even after the slot holds a new entity. The null entity {0, 0} never
// exists (live versions start at 1).

#include <cstdint>
#include <string>

namespace VORN::Platform::Ecs {

struct Entity {
  std::int32_t Index = 0;
  std::int32_t Version = 0;

  static constexpr Entity Null() noexcept { return Entity{}; }
  constexpr bool IsNull() const noexcept { return Index == 0 && Version == 0; }
  // "{Index}:{Version}".
  std::string ToString() const { return std::to_string(Index) + ":" + std::to_string(Version); }

  friend constexpr bool operator==(Entity, Entity) noexcept = default;
  // Index first, then version: a total order for sorted containers of entities.
  friend constexpr auto operator<=>(Entity, Entity) noexcept = default;
};

static_assert(sizeof(Entity) == 8);

}  // namespace VORN::Platform::Ecs
