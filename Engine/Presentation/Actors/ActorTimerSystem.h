#pragma once
// Actor timers: named timers that actor actions start on a node. A timer is an entity of the
// presentation world that counts scaled game time and, when it runs out, leaves a timer-event
// entity that the actor dispatch turns into an OnTimer event for the node's actor in the next
// frame. Timers of actors that are gone, and timers a node removed, are dropped.
//
// ActorTimerSystem fills the slot of the same name in the presentation group; it runs after the
// actor cleanup, and its commands are played back by the timer barrier. Main thread only.

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "Engine/Presentation/Actors/ActorScopeKey.h"
#include "Engine/Simulation/World/SlotPlaceholders.h"
#include "math/FP.h"
#include "platform/ecs/Entity.h"
#include "platform/ecs/EntityCommandBuffer.h"
#include "platform/ecs/EntityManager.h"
#include "platform/ecs/EntityQuery.h"
#include "vorn/engine/actor.pb.h"

namespace VORN::Engine::Presentation {

class InterpolationSystem;

class ActorTimerSystem : public Simulation::ActorTimerSystem {
 public:
  using FP = Common::FixedPointMath::FP;
  using Entity = Platform::Ecs::Entity;

  // One running timer.
  struct ActorTimerComponent {
    ActorScopeKey Scope;
    Entity Actor;        // the owning node's actor
    std::int32_t Id = 0;  // the timer's id within its node
    std::int32_t Repeat = 0;  // non-zero: starts over when it runs out
    FP Duration;  // seconds
    FP Progress;  // seconds elapsed

    static ActorTimerComponent FromProto(const ActorScopeKey& scope, Entity actor, std::int32_t id,
                                         const ::vorn::engine::proto::ActorAction::CreateTimer& proto);
  };
  // A timer that ran out, waiting for the actor dispatch.
  struct ActorTimerEventComponent {
    ActorScopeKey Scope;
    Entity Actor;
    std::int32_t Id = 0;
  };
  // A request to remove the timers (Actor, Id).
  struct ActorTimerCommandComponent {
    Entity Actor;
    std::int32_t Id = 0;
  };

  // Key of the removal requests of one frame: equal when the actors and the ids are equal.
  struct CommandKey {
    Entity Actor;
    std::int32_t Id = 0;
    friend constexpr bool operator==(const CommandKey&, const CommandKey&) noexcept = default;
  };
  struct CommandKeyHash {
    std::size_t operator()(const CommandKey& key) const noexcept;
  };

  // Records, in `buffer`, the creation of a timer entity.
  static void CreateTimer(Platform::Ecs::EntityCommandBuffer& buffer, const ActorScopeKey& scope, Entity actor, std::int32_t id,
                          const ::vorn::engine::proto::ActorAction::CreateTimer& proto);
  // Records, in `buffer`, a request to remove the timers (actor, id).
  static void RemoveTimer(Platform::Ecs::EntityCommandBuffer& buffer, Entity actor, std::int32_t id);

  // The removal map's bucket reservation: 16 at first, doubled whenever a frame brings more
  // requests, never shrunk.
  std::size_t RemovalMapCapacity() const noexcept { return m_mapCapacity; }

 protected:
  void OnCreate() override;
  void OnDestroy() override;
  void InitializeCrossReferences(Simulation::Bootstrap::GameWorld& world) override;
  void CleanupCrossReferences() override;
  void OnPresentationUpdate() override;

 private:
  void UpdateTimers(Platform::Ecs::EntityCommandBuffer& buffer, FP deltaTime);

  Platform::Ecs::EntityArchetype m_actorTimerArchetype;
  Platform::Ecs::EntityArchetype m_actorTimerEventArchetype;
  Platform::Ecs::EntityArchetype m_actorTimerCommandArchetype;
  Platform::Ecs::EntityCommandBufferSystem* m_barrier = nullptr;
  InterpolationSystem* m_interpolationSystem = nullptr;
  std::unordered_set<CommandKey, CommandKeyHash> m_nativeMap;  // this frame's removal requests
  std::size_t m_mapCapacity = 0;
  Platform::Ecs::EntityQuery m_group;   // the removal requests
  Platform::Ecs::EntityQuery m_timers;  // the running timers
  std::vector<Entity> m_commandEntities;  // kept between frames so steady frames allocate nothing
};

}  // namespace VORN::Engine::Presentation
