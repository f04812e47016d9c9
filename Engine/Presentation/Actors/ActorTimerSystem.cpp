#include "Engine/Presentation/Actors/ActorTimerSystem.h"

#include <stdexcept>

namespace VORN::Engine::Presentation {

ActorTimerSystem::ActorTimerComponent ActorTimerSystem::ActorTimerComponent::FromProto(
    const ActorScopeKey&, Entity, std::int32_t, const ::vorn::engine::proto::ActorAction::CreateTimer&) {
  throw std::logic_error("ActorTimerComponent::FromProto is not built yet");
}
void ActorTimerSystem::CreateTimer(Platform::Ecs::EntityCommandBuffer&, const ActorScopeKey&, Entity, std::int32_t,
                                   const ::vorn::engine::proto::ActorAction::CreateTimer&) {
  throw std::logic_error("ActorTimerSystem::CreateTimer is not built yet");
}
void ActorTimerSystem::RemoveTimer(Platform::Ecs::EntityCommandBuffer&, Entity, std::int32_t) {
  throw std::logic_error("ActorTimerSystem::RemoveTimer is not built yet");
}

}  // namespace VORN::Engine::Presentation
