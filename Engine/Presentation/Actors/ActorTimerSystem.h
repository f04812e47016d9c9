#pragma once
// Actor timers: named timers that actor actions start on a node. A timer is an entity of the
// presentation world that counts scaled game time and, when it runs out, leaves a timer-event
// entity that the actor dispatch turns into an OnTimer event for the node's actor in the next
// frame. Timers of actors that are gone, and timers a node removed, are dropped.
//
// ActorTimerSystem fills the slot of the same name in the presentation group; it runs after the
// actor cleanup, and its commands are played back by the timer barrier. Main thread only.

#include <cstdint>

#include "Engine/Presentation/Actors/ActorScopeKey.h"
#include "Engine/Simulation/World/SystemSlots.h"
#include "math/FP.h"
#include "platform/ecs/Entity.h"
#include "platform/ecs/EntityCommandBuffer.h"
#include "vorn/engine/actor.pb.h"

namespace VORN::Engine::Presentation {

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

  // Records, in `buffer`, the creation of a timer entity.
  static void CreateTimer(Platform::Ecs::EntityCommandBuffer& buffer, const ActorScopeKey& scope, Entity actor, std::int32_t id,
                          const ::vorn::engine::proto::ActorAction::CreateTimer& proto);
  // Records, in `buffer`, a request to remove the timers (actor, id).
  static void RemoveTimer(Platform::Ecs::EntityCommandBuffer& buffer, Entity actor, std::int32_t id);
};

}  // namespace VORN::Engine::Presentation
