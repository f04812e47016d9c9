#pragma once
// The two records by which a model actor says what it hangs on. ActorHost names a host site of
// another model actor; ModelHost is the full choice (a model actor's site, a point, a simulation
// entity or a presentation entity), of which only the member of the current type carries a
// value: every factory leaves the others zero. Both are plain values, copied into the model
// actor components.

#include <cstdint>

#include "Engine/Presentation/Actors/ActorScopeSource.h"
#include "Engine/Simulation/Actions/EffectAddressing.h"
#include "math/FVector.h"
#include "platform/ecs/Entity.h"

namespace VORN::Engine::Presentation {

struct ModelHost;

struct ActorHost {
  Platform::Ecs::Entity Actor;  // a model actor entity, or the null entity
  std::int32_t SiteIndex = 0;   // index into that actor's host sites

  // The actor's site when Actor is not the null entity, else the backup target's unit or point:
  // how missiles and beams hang their ends on a site that was found and fall back to the
  // effect's launch or target otherwise.
  ModelHost ToModelHost(const Simulation::Target& backup) const;

  friend constexpr bool operator==(const ActorHost&, const ActorHost&) noexcept = default;
};

struct PositionHost {
  Common::FixedPointMath::FVector Position;
  friend constexpr bool operator==(const PositionHost&, const PositionHost&) noexcept = default;
};

struct SimulationEntityHost {
  Platform::Ecs::Entity Entity;
  friend constexpr bool operator==(const SimulationEntityHost&, const SimulationEntityHost&) noexcept = default;
};

struct PresentationEntityHost {
  Platform::Ecs::Entity Entity;
  friend constexpr bool operator==(const PresentationEntityHost&, const PresentationEntityHost&) noexcept = default;
};

struct ModelHost {
  enum class HostType : std::int32_t { Actor = 0, Position = 1, SimulationEntity = 2, PresentationEntity = 3 };

  HostType Type = HostType::Actor;
  Presentation::ActorHost ActorHost;                            // Type Actor
  Presentation::PositionHost PositionHost;                      // Type Position
  Presentation::SimulationEntityHost SimulationEntityHost;      // Type SimulationEntity
  Presentation::PresentationEntityHost PresentationEntityHost;  // Type PresentationEntity

  static ModelHost FromActor(Platform::Ecs::Entity actor, std::int32_t siteIndex) noexcept;
  static ModelHost FromPresentationEntity(Platform::Ecs::Entity entity) noexcept;
  // The host of a scope's root actor: a presentation entity, the point of a location source or
  // the simulation entity of a unit source. Raises std::invalid_argument "Unknown
  // ActorScopeSource type: <name>" for a type outside the enum.
  static ModelHost FromActorScopeSource(const ActorScopeSource& source);
  // A location target's point, or the entity of a unit target.
  static ModelHost FromTarget(const Simulation::Target& target) noexcept;

  friend constexpr bool operator==(const ModelHost&, const ModelHost&) noexcept = default;
};

}  // namespace VORN::Engine::Presentation
