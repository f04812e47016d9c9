#pragma once
// ActorDispatch: the presentation half of the actor system. The simulation's ActorSystem keeps
// the queue of actor events, the compiled actor actions and the actors' random source; the
// dispatch, installed into it by the level host, loads the actor controllers from the level's
// actor catalog and, once per rendered frame, turns the queued events into work for actors: it
// finds or creates the scope of each event's entity, lets the right controllers create actors,
// copies the event into the queue of every node of the scope and lets every node drain its
// queue. It also turns finished clips and fired actor timers into events and resolves actor
// resource names to renderer ids.
//
// Main thread only. The dispatch must outlive nothing but its own controllers and scopes; the
// actor system, the presentation world's entity manager and the renderers it is given must
// outlive it.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Engine/Data/Catalogs/ActorData.h"
#include "Engine/Presentation/Actors/ActorActionServices.h"
#include "Engine/Presentation/Actors/ActorHosts.h"
#include "Engine/Presentation/Actors/ActorScope.h"
#include "Engine/Presentation/Actors/ActorScopeKey.h"
#include "Engine/Simulation/Actors/ActorSystem.h"
#include "platform/ecs/EntityCommandBuffer.h"
#include "platform/ecs/EntityManager.h"

namespace VORN::ZQ_AnimationSystem {
class IGpuAnimationUnits;
class ILineAnimationUnits;
class IParticleUnits;
class IPropModelUnits;
class ISpriteUnits;
}  // namespace VORN::ZQ_AnimationSystem

namespace VORN::Engine::Simulation {
class SharedData;
}  // namespace VORN::Engine::Simulation

namespace VORN::Engine::Presentation {

class ActorNode;
class ActorTimerSystem;
class ActorUnitFacts;
class BaseActorController;
class InterpolationSystem;
class SoundManager;

// The renderer managers actors reach, one per resource kind; any may be null (that kind is then
// never found and never drawn).
struct ActorRenderers {
  ZQ_AnimationSystem::IGpuAnimationUnits* Gpu = nullptr;
  ZQ_AnimationSystem::ILineAnimationUnits* Beam = nullptr;
  ZQ_AnimationSystem::IParticleUnits* Particle = nullptr;
  SoundManager* Sound = nullptr;
  ZQ_AnimationSystem::IPropModelUnits* PropModel = nullptr;
  ZQ_AnimationSystem::ISpriteUnits* Sprite = nullptr;
};

// The controller of an action actor: created for an effect, it sees only that effect's
// ActionCreate events.
class ActionActorController {
 public:
  virtual ~ActionActorController() = default;
  virtual void HandleActorEvent(const Simulation::ActorSystem::ActorEvent& e) = 0;
};

// The result of resolving an actor resource's name: the renderer kind and id, or None, 0 and a
// message saying why.
struct AnimationTypeIdResult {
  Data::ActorResourceType Type = Data::ActorResourceType::None;
  std::int32_t Id = 0;
  std::string Message;  // empty when found, and for a resource type outside the known kinds
};

class ActorDispatch {
 public:
  using ActorEvent = Simulation::ActorSystem::ActorEvent;
  using ActorEventType = Data::ActorEventType;
  using Entity = Platform::Ecs::Entity;

  ActorDispatch(Simulation::ActorSystem& system, Platform::Ecs::EntityManager& presentation, ActorRenderers renderers,
                const ActorUnitFacts* unitFacts);
  ~ActorDispatch();
  ActorDispatch(const ActorDispatch&) = delete;
  ActorDispatch& operator=(const ActorDispatch&) = delete;

  Simulation::ActorSystem& System;
  Platform::Ecs::EntityManager& EntityManager;  // the presentation world's
  ActorRenderers Renderers;

  // --- Peers, set by whoever builds the presentation world (any may stay null)
  InterpolationSystem* Interpolation = nullptr;
  ActorTimerSystem* Timers = nullptr;
  // The level's shared data: whether the level editor runs, and which resources the level's
  // used-resource analysis missed. Null: not the editor, and nothing is reported as missed.
  const Simulation::SharedData* Shared = nullptr;
  ActorActionServices ActionServices;  // sound clips, editor mode and camera for the actions

  // --- What the controllers and actions use
  std::vector<std::unique_ptr<BaseActorController>> m_actorControllers;  // load order
  std::map<std::string, BaseActorController*, std::less<>> m_actorControllersByName;
  std::unordered_map<std::int32_t, BaseActorController*> m_actorControllersById;
  std::unordered_map<std::int32_t, BaseActorController*> m_unitActorControllers;  // by unit type id
  std::unordered_map<std::int32_t, std::vector<std::unique_ptr<ActionActorController>>> m_actionActorControllers;  // by effect id
  std::map<ActorEventType, std::vector<BaseActorController*>> m_autoCreateModelActorControllers;
  std::unordered_map<ActorScopeKey, std::unique_ptr<ActorScope>> m_actorScopes;
  Platform::Ecs::EntityArchetype ModelActorArchetype;
  std::map<ActorNode*, std::pair<ActorHost, ActorHost>> m_beamLaunchTargetMap;  // beam -> (launch, target)
  std::map<Entity, std::set<ActorNode*>> m_beamLaunchBeamsMap;  // launch actor -> beams
  std::map<Entity, std::set<ActorNode*>> m_beamTargetBeamsMap;  // target actor -> beams
  // Walk and idle clip changes for one model's renderer instance, queued by the model
  // controllers and applied (then cleared) by the model animation pass of the same frame.
  struct AnimationClipChange {
    Entity Actor;
    bool SetWalkAnimationClipId = false;
    bool SetIdleAnimationClipId = false;
    std::int32_t ClipId = 0;
  };
  std::vector<AnimationClipChange> AnimationClipChanges;
  // Where this frame's entity commands go (timers, controllers); played back after the update.
  Platform::Ecs::EntityCommandBuffer& CommandBuffer() noexcept { return m_buffer; }
  // The level's actor catalog; null until LoadActorData.
  const Data::ActorData* Actors() const noexcept { return m_actorData; }

  // --- Loading and the frame
  void LoadActorData(const Data::ActorData& actors);
  // The frame update: takes `events` (the actor system's queue) and clears it.
  void ProcessActorEvents(std::vector<ActorEvent>& events);

  // --- Resources
  AnimationTypeIdResult GetAnimationTypeId(const Data::ActorResource& resource, std::string_view actorName) const;

 private:
  const Data::ActorData* m_actorData = nullptr;
  const ActorUnitFacts* m_unitFacts = nullptr;
  Platform::Ecs::EntityCommandBuffer m_buffer;  // a new one at the start of every frame update
};

}  // namespace VORN::Engine::Presentation
