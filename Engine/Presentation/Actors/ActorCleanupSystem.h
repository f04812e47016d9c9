#pragma once
// ActorCleanupSystem: finishes the destruction of model actors. A node that destroys itself only
// marks its actor entity for removal (RemoveState Remove); every rendered frame this system
// removes the renderer instance behind each marked entity from the manager of its resource kind
// and records the entity's destruction, which the cleanup barrier plays back right after it.
//
// It fills the slot of the same name in the presentation group, after the actor system's barrier.
// The renderers it is given must outlive it; a kind whose renderer is null is skipped (its
// entities are still destroyed). Main thread only.

#include <optional>

#include "Engine/Presentation/Actors/ActorDispatch.h"
#include "Engine/Presentation/Actors/ModelActorComponents.h"
#include "Engine/Simulation/World/SlotPlaceholders.h"
#include "platform/ecs/EntityCommandBuffer.h"
#include "platform/ecs/EntityQuery.h"

namespace VORN::Engine::Presentation {

class ActorCleanupSystem : public Simulation::ActorCleanupSystem {
 public:
  using Entity = Platform::Ecs::Entity;

  explicit ActorCleanupSystem(ActorRenderers renderers);

  // Removes one actor: its renderer instance, when one was created, then (in this frame's
  // buffer, or outside an update in a buffer the barrier plays back next) its entity.
  void DestoryModelActor(Entity entity, const ActorComponent& actor, const ModelActorAnimationStateComponent& state);

 protected:
  void OnCreate() override;
  void InitializeCrossReferences(Simulation::Bootstrap::GameWorld& world) override;
  void CleanupCrossReferences() override;
  void OnPresentationUpdate() override;

 private:
  ActorRenderers m_renderers;
  Platform::Ecs::EntityCommandBufferSystem* m_barrier = nullptr;
  std::optional<Platform::Ecs::EntityCommandBuffer> m_buffer;  // the barrier's buffer, during an update only
  Platform::Ecs::EntityQuery m_actors;
};

}  // namespace VORN::Engine::Presentation
