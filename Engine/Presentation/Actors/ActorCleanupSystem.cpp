/*
 * Walks the chunks of actor entities once per presentation update and retires those marked for
 * removal. Renderer instances are removed immediately through the manager for their resource kind,
 * while entity destruction is only recorded in a command buffer for the barrier to play back. The
 * barrier is looked up when cross references are initialized, and updates do nothing while it is
 * null.
 */
#include "Engine/Presentation/Actors/ActorCleanupSystem.h"

#include "Animation/Managers/UnitManagers.h"
#include "Engine/Presentation/Sound/SoundManager.h"
#include "platform/ecs/ArchetypeChunk.h"

namespace VORN::Engine::Presentation {

namespace Ecs = Platform::Ecs;
using Data::ActorResourceType;

ActorCleanupSystem::ActorCleanupSystem(ActorRenderers renderers) : m_renderers(renderers) {}

void ActorCleanupSystem::OnCreate() {
  Simulation::ActorCleanupSystem::OnCreate();
  // Both components are required because removal reads the resource kind from one and the instance
  // id from the other; an entity lacking either is not matched.
  m_actors = GetEntityQuery(
      {Ecs::ComponentType::ReadOnly<ActorComponent>(), Ecs::ComponentType::ReadOnly<ModelActorAnimationStateComponent>()});
}

void ActorCleanupSystem::InitializeCrossReferences(Simulation::Bootstrap::GameWorld& world) {
  m_barrier = world.GetExistingPresentationSystem<Simulation::ActorCleanupBarrier>();
}

void ActorCleanupSystem::CleanupCrossReferences() { m_barrier = nullptr; }

void ActorCleanupSystem::OnPresentationUpdate() {
  if (m_barrier == nullptr) return;  // a world without the barrier cannot apply anything
  m_buffer = m_barrier->CreateCommandBuffer();
  const auto entities = GetEntityTypeHandle();
  const auto actors = GetComponentTypeHandle<ActorComponent>(true);
  const auto states = GetComponentTypeHandle<ModelActorAnimationStateComponent>(true);
  // The managers do not touch the world and the entities go through the buffer, so the chunks
  // stay valid for the whole walk.
  for (const Ecs::ArchetypeChunk& chunk : m_actors.Chunks()) {
    // The three spans run in parallel: index i names the same entity in each.
    const std::span<const Entity> chunkEntities = chunk.GetNativeArray(entities);
    const std::span<ActorComponent> chunkActors = chunk.GetNativeArray(actors);
    const std::span<ModelActorAnimationStateComponent> chunkStates = chunk.GetNativeArray(states);
    for (std::size_t i = 0; i < chunkEntities.size(); ++i) {
      if (chunkActors[i].RemoveState == ActorRemoveState::Remove) DestoryModelActor(chunkEntities[i], chunkActors[i], chunkStates[i]);
    }
  }
  // The handle is empty because recording has already finished on this thread, leaving no job to
  // wait for.
  m_barrier->AddJobHandleForProducer(Ecs::JobHandle{});
  // The barrier hands a played-back buffer out again only when no producer still holds it.
  m_buffer.reset();
}

void ActorCleanupSystem::DestoryModelActor(Entity entity, const ActorComponent& actor, const ModelActorAnimationStateComponent& state) {
  // The instance id is used only in the Created state. A marked actor in another state skips the
  // renderers, yet its entity is still destroyed below.
  if (state.CreateState == AnimationCreateState::Created) {
    const std::int32_t instance = state.AnimationInstanceId;
    switch (actor.AnimationType) {
      case ActorResourceType::GpuAnimation:
        if (m_renderers.Gpu) m_renderers.Gpu->RemoveUnit(instance);
        break;
      case ActorResourceType::BeamAnimation:
        if (m_renderers.Beam) m_renderers.Beam->RemoveUnit(instance);
        break;
      case ActorResourceType::ParticleAnimation:
        if (m_renderers.Particle) m_renderers.Particle->RemoveUnit(instance);
        break;
      case ActorResourceType::Sound:
        if (m_renderers.Sound) m_renderers.Sound->Remove(instance);
        break;
      case ActorResourceType::PropModel:
        if (m_renderers.PropModel) m_renderers.PropModel->RemoveUnit(instance);
        break;
      case ActorResourceType::Sprite:
        if (m_renderers.Sprite) m_renderers.Sprite->RemoveUnit(instance);
        break;
      // Other resource kinds have no manager to notify here, so only the entity goes.
      default:
        break;
    }
  }
  // During an update all destructions share one buffer; a call outside it gets its own from the
  // barrier.
  if (m_buffer) m_buffer->DestroyEntity(entity);
  else if (m_barrier != nullptr) m_barrier->CreateCommandBuffer().DestroyEntity(entity);
}

}  // namespace VORN::Engine::Presentation
