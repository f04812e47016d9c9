#include "Engine/Presentation/Actors/ActorTimerSystem.h"

#include <functional>

#include "Engine/Presentation/Actors/ModelActorComponents.h"
#include "Engine/Presentation/Interpolation/InterpolationSystem.h"
#include "platform/ecs/ArchetypeChunk.h"

namespace VORN::Engine::Presentation {

namespace Ecs = Platform::Ecs;

namespace {
constexpr std::size_t InitialRemovalMapCapacity = 16;
}  // namespace

std::size_t ActorTimerSystem::CommandKeyHash::operator()(const CommandKey& key) const noexcept {
  const std::uint64_t actor = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(key.Actor.Index)) << 32) |
                              static_cast<std::uint32_t>(key.Actor.Version);
  return std::hash<std::uint64_t>()(actor * 31u + static_cast<std::uint32_t>(key.Id));
}

ActorTimerSystem::ActorTimerComponent ActorTimerSystem::ActorTimerComponent::FromProto(
    const ActorScopeKey& scope, Entity actor, std::int32_t id, const ::vorn::engine::proto::ActorAction::CreateTimer& proto) {
  ActorTimerComponent timer;
  timer.Scope = scope;
  timer.Actor = actor;
  timer.Id = id;
  timer.Repeat = proto.repeat() ? 1 : 0;
  timer.Duration = FP(proto.duration());  // x 2^32, truncated
  timer.Progress = FP();
  return timer;
}

void ActorTimerSystem::CreateTimer(Ecs::EntityCommandBuffer& buffer, const ActorScopeKey& scope, Entity actor, std::int32_t id,
                                   const ::vorn::engine::proto::ActorAction::CreateTimer& proto) {
  // An empty entity that gains its one component: the same archetype the system makes for timers.
  const Entity timer = buffer.CreateEntity();
  buffer.AddComponent(timer, ActorTimerComponent::FromProto(scope, actor, id, proto));
}

void ActorTimerSystem::RemoveTimer(Ecs::EntityCommandBuffer& buffer, Entity actor, std::int32_t id) {
  const Entity command = buffer.CreateEntity();
  buffer.AddComponent(command, ActorTimerCommandComponent{actor, id});
}

void ActorTimerSystem::OnCreate() {
  Simulation::ActorTimerSystem::OnCreate();
  Ecs::EntityManager& manager = EntityManager();
  m_actorTimerArchetype = manager.CreateArchetype<ActorTimerComponent>();
  m_actorTimerEventArchetype = manager.CreateArchetype<ActorTimerEventComponent>();
  m_actorTimerCommandArchetype = manager.CreateArchetype<ActorTimerCommandComponent>();
  m_group = GetEntityQuery({Ecs::ComponentType::ReadOnly<ActorTimerCommandComponent>()});
  m_timers = GetEntityQuery({Ecs::ComponentType::ReadWrite<ActorTimerComponent>()});
  m_mapCapacity = InitialRemovalMapCapacity;
  m_nativeMap.reserve(m_mapCapacity);
}

void ActorTimerSystem::OnDestroy() {
  Simulation::ActorTimerSystem::OnDestroy();
  m_nativeMap = {};
  m_commandEntities = {};
}

void ActorTimerSystem::InitializeCrossReferences(Simulation::Bootstrap::GameWorld& world) {
  m_barrier = world.GetExistingPresentationSystem<Simulation::ActorTimerBarrier>();
  m_interpolationSystem = dynamic_cast<InterpolationSystem*>(world.GetExistingPresentationSystem<Simulation::InterpolationSystem>());
}

void ActorTimerSystem::CleanupCrossReferences() {
  m_barrier = nullptr;
  m_interpolationSystem = nullptr;
}

void ActorTimerSystem::OnPresentationUpdate() {
  if (m_barrier == nullptr) return;  // a world without the barrier cannot apply anything
  Ecs::EntityCommandBuffer buffer = m_barrier->CreateCommandBuffer();
  Ecs::EntityManager& manager = EntityManager();

  // This frame's removal requests become the map; each request entity goes in the same frame.
  m_group.ToEntityArray(m_commandEntities);
  m_nativeMap.clear();
  if (m_mapCapacity < m_commandEntities.size()) {
    while (m_mapCapacity < m_commandEntities.size()) m_mapCapacity *= 2;
    m_nativeMap.reserve(m_mapCapacity);
  }
  for (const Entity command : m_commandEntities) {
    const ActorTimerCommandComponent request = manager.GetComponentData<ActorTimerCommandComponent>(command);
    m_nativeMap.insert(CommandKey{request.Actor, request.Id});
    buffer.DestroyEntity(command);
  }

  // Without the real interpolation system (no host filled its slot) game time stands still.
  const FP deltaTime = m_interpolationSystem != nullptr ? FP(m_interpolationSystem->ScaledDeltaTime()) : FP();
  UpdateTimers(buffer, deltaTime);
  m_barrier->AddJobHandleForProducer(Ecs::JobHandle{});
}

void ActorTimerSystem::UpdateTimers(Ecs::EntityCommandBuffer& buffer, FP deltaTime) {
  const Ecs::EntityManager& manager = EntityManager();
  const auto entities = GetEntityTypeHandle();
  const auto timers = GetComponentTypeHandle<ActorTimerComponent>();
  // Every change below is either a value written in place or a command, so the chunks stay
  // valid for the whole walk.
  for (const Ecs::ArchetypeChunk& chunk : m_timers.Chunks()) {
    const std::span<const Entity> timerEntities = chunk.GetNativeArray(entities);
    const std::span<ActorTimerComponent> values = chunk.GetNativeArray(timers);
    for (std::size_t i = 0; i < values.size(); ++i) {
      ActorTimerComponent& timer = values[i];
      if (!manager.HasComponent<ActorComponent>(timer.Actor) || m_nativeMap.contains(CommandKey{timer.Actor, timer.Id})) {
        buffer.DestroyEntity(timerEntities[i]);
        continue;
      }
      timer.Progress += deltaTime;
      if (timer.Progress < timer.Duration) continue;
      const Entity event = buffer.CreateEntity(m_actorTimerEventArchetype);
      buffer.SetComponent(event, ActorTimerEventComponent{timer.Scope, timer.Actor, timer.Id});
      if (timer.Repeat != 0) {
        // Duration comes off once per frame, so a repeating timer shorter than a frame fires
        // once per frame (never several times) and its progress keeps growing by the
        // difference; that is the behaviour actors are written against.
        timer.Progress -= timer.Duration;
      } else {
        buffer.DestroyEntity(timerEntities[i]);
      }
    }
  }
}

}  // namespace VORN::Engine::Presentation
