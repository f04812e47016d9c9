#pragma once
// ActorScopeSource: what the root actor of a scope is attached to: a simulation entity (a unit,
// and also a persistent-effect entity), a point on the map, or a presentation entity such as a
// ground marker. An immutable value; a field the type does not use is zero.

#include <cstdint>
#include <string>

#include "math/FVector.h"
#include "platform/ecs/Entity.h"

namespace VORN::Engine::Presentation {

enum class ActorScopeSourceType : std::int32_t { Unit = 0, Location = 1, PresentationEntity = 2 };

// The type's name ("Unit", "Location", "PresentationEntity"); a value outside the enum as its
// number.
std::string ToString(ActorScopeSourceType type);

struct ActorScopeSource {
  using FVector = Common::FixedPointMath::FVector;

  ActorScopeSourceType Type = ActorScopeSourceType::Unit;
  Platform::Ecs::Entity Entity;  // Unit and PresentationEntity
  FVector Location;              // Location

  constexpr ActorScopeSource() noexcept = default;
  constexpr ActorScopeSource(ActorScopeSourceType type, Platform::Ecs::Entity entity, FVector location) noexcept
      : Type(type), Entity(entity), Location(location) {}

  static constexpr ActorScopeSource FromUnit(Platform::Ecs::Entity entity) noexcept {
    return {ActorScopeSourceType::Unit, entity, FVector()};
  }
  static constexpr ActorScopeSource FromLocation(FVector location) noexcept {
    return {ActorScopeSourceType::Location, Platform::Ecs::Entity::Null(), location};
  }
  static constexpr ActorScopeSource FromPresentationEntity(Platform::Ecs::Entity entity) noexcept {
    return {ActorScopeSourceType::PresentationEntity, entity, FVector()};
  }

  friend constexpr bool operator==(const ActorScopeSource&, const ActorScopeSource&) noexcept = default;
};

}  // namespace VORN::Engine::Presentation
