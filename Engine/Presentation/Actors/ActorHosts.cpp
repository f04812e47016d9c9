/*
 * Builds the host records of model actors: each factory starts from a default ModelHost, sets its
 * type and fills the one matching member, so the defaulted equality compares no leftovers from
 * another kind.
 */
#include "Engine/Presentation/Actors/ActorHosts.h"

#include <stdexcept>
#include <string>

namespace VORN::Engine::Presentation {

ModelHost ActorHost::ToModelHost(const Simulation::Target& backup) const {
  // A null Actor drops SiteIndex too: {null, 2} yields just the backup's point or entity, while
  // {7:1, 2} keeps site 2.
  return Actor.IsNull() ? ModelHost::FromTarget(backup) : ModelHost::FromActor(Actor, SiteIndex);
}

ModelHost ModelHost::FromActor(Platform::Ecs::Entity actor, std::int32_t siteIndex) noexcept {
  ModelHost host;
  host.Type = HostType::Actor;
  host.ActorHost = {actor, siteIndex};
  return host;
}

ModelHost ModelHost::FromPresentationEntity(Platform::Ecs::Entity entity) noexcept {
  ModelHost host;
  host.Type = HostType::PresentationEntity;
  host.PresentationEntityHost.Entity = entity;
  return host;
}

ModelHost ModelHost::FromActorScopeSource(const ActorScopeSource& source) {
  ModelHost host;
  // No default case: a value outside the enum falls past the switch to the throw.
  switch (source.Type) {
    case ActorScopeSourceType::PresentationEntity: return FromPresentationEntity(source.Entity);
    case ActorScopeSourceType::Location:
      host.Type = HostType::Position;
      host.PositionHost.Position = source.Location;
      return host;
    case ActorScopeSourceType::Unit:
      host.Type = HostType::SimulationEntity;
      host.SimulationEntityHost.Entity = source.Entity;
      return host;
  }
  throw std::invalid_argument("Unknown ActorScopeSource type: " + ToString(source.Type));
}

ModelHost ModelHost::FromTarget(const Simulation::Target& target) noexcept {
  ModelHost host;
  // Any type but Location takes the else branch, and its Entity is copied unchecked, even when
  // null.
  if (target.Type == Simulation::TargetType::Location) {
    host.Type = HostType::Position;
    host.PositionHost.Position = target.Location;
  } else {
    host.Type = HostType::SimulationEntity;
    host.SimulationEntityHost.Entity = target.Entity;
  }
  return host;
}

}  // namespace VORN::Engine::Presentation
