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
// Failures stay where they happen: an exception while one event is handled (a controller
// creating an actor, a node draining its queue) is logged with the event and the node, and the
// frame goes on with the next event or node; the frame's queue is emptied whatever happens.
//
// Scopes are visited in the scope map's order (hash order of their keys); nothing but events
// that one scope's actions put into another scope in the same pass depends on it.
//
// Main thread only. The dispatch must outlive nothing but its own controllers and scopes; the
// actor system, the presentation world's entity manager and the renderers it is given must
// outlive it.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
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

namespace VORN::Platform::Ecs {
class EntityCommandBufferSystem;
}  // namespace VORN::Platform::Ecs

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

// What an action actor's controller answers (ActionActorController.h): created for an effect,
// it sees only the ActionCreate events of the effects it is registered under.
class ActionActorHandler {
 public:
  virtual ~ActionActorHandler() = default;
  virtual void HandleActorEvent(const Simulation::ActorSystem::ActorEvent& e) = 0;
};

// The result of resolving an actor resource's name: the renderer kind and id, or None, 0 and a
// message saying why.
struct AnimationTypeIdResult {
  Data::ActorResourceType Type = Data::ActorResourceType::None;
  std::int32_t Id = 0;
  std::string Message;  // empty when found, and for a resource type outside the known kinds
};

// One line naming an actor event: its type, its source entity and each id it carries that is
// not zero ("UnitWeaponStart entity 7:1 unitType 3 weapon 2 target 9:1"). For logs and traces.
std::string ActorEventText(const Simulation::ActorSystem::ActorEvent& e);
// "SimulationEntity 7:1", "PresentationEntity 7:1", "None 0:0".
std::string ActorScopeKeyText(const ActorScopeKey& key);

class ActorDispatch final : public Simulation::ActorEventHandler {
 public:
  using ActorEvent = Simulation::ActorSystem::ActorEvent;
  using ActorEventType = Data::ActorEventType;
  using Entity = Platform::Ecs::Entity;

  ActorDispatch(Simulation::ActorSystem& system, Platform::Ecs::EntityManager& presentation, ActorRenderers renderers,
                const ActorUnitFacts* unitFacts);
  ~ActorDispatch() override;
  ActorDispatch(const ActorDispatch&) = delete;
  ActorDispatch& operator=(const ActorDispatch&) = delete;

  Simulation::ActorSystem& System;
  Platform::Ecs::EntityManager& EntityManager;  // the presentation world's
  ActorRenderers Renderers;

  // --- Peers, set by whoever builds the presentation world (any may stay null)
  InterpolationSystem* Interpolation = nullptr;
  ActorTimerSystem* Timers = nullptr;
  // Plays CommandBuffer() back when it runs next (the presentation group's ActorSystemBarrier).
  // None: the frame update plays it back itself as its last step.
  Platform::Ecs::EntityCommandBufferSystem* Barrier = nullptr;
  // Told of every event the frame update takes from the queue (after "disable_actors") with the
  // key of the scope it reached (a None key: none, as for ActionCreate), and of every
  // AnimationFinish and OnTimer event it makes, with the scope of the node that gets it.
  std::function<void(const ActorEvent&, const ActorScopeKey&)> OnEventDispatched;
  // The level's shared data: whether the level editor runs, and which resources the level's
  // used-resource analysis missed. Null: not the editor, and nothing is reported as missed.
  const Simulation::SharedData* Shared = nullptr;
  ActorActionServices ActionServices;  // sound clips, editor mode and camera for the actions

  // --- What the controllers and actions use
  std::vector<std::unique_ptr<BaseActorController>> m_actorControllers;  // load order
  std::map<std::string, BaseActorController*, std::less<>> m_actorControllersByName;
  std::unordered_map<std::int32_t, BaseActorController*> m_actorControllersById;
  std::unordered_map<std::int32_t, BaseActorController*> m_unitActorControllers;  // by unit type id
  std::vector<std::unique_ptr<ActionActorHandler>> m_actionActors;  // load order; owns them
  // By effect id; a launch-missile action actor is also under its missile's final effect.
  std::unordered_map<std::int32_t, std::vector<ActionActorHandler*>> m_actionActorControllers;
  std::map<ActorEventType, std::vector<BaseActorController*>> m_autoCreateModelActorControllers;
  std::unordered_map<ActorScopeKey, std::unique_ptr<ActorScope>> m_actorScopes;
  // To be called by whoever adds a scope to m_actorScopes or replaces one (AddScope does): the
  // frame update keeps its list of the scopes, in the map's order, from one frame to the next
  // while nothing changes.
  void ScopesChanged() noexcept { ++m_scopesVersion; }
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
  // Outside an update it is the buffer the next update plays back (with a barrier: the barrier's
  // next run).
  Platform::Ecs::EntityCommandBuffer& CommandBuffer();
  // The level's actor catalog; null until LoadActorData.
  const Data::ActorData* Actors() const noexcept { return m_actorData; }

  // --- Loading and the frame
  // Creates the controllers of the catalog's unit, model and action actors in catalog order and
  // registers the action actors by effect (with Shared's effect catalog; without it none is
  // registered). An actor whose controller cannot be built is logged and skipped; the others
  // load.
  void LoadActorData(const Data::ActorData& actors);
  // The level's actor catalog from the shared data (none: nothing loads); sets Shared when no
  // one has.
  void LoadActorData(const Simulation::SharedDataSystem& sharedData) override;
  // The frame update: takes `events` (the actor system's queue) and clears it.
  void ProcessActorEvents(std::vector<ActorEvent>& events) override;

  // --- The steps of the frame update
  // Hands each event, in order, to its scope and controllers (creating scopes and actors as the
  // event asks) and queues it on the nodes it is for, then empties `events`. Nodes do not run.
  void DispatchActorEvents(std::vector<ActorEvent>& events);
  // Removes the scopes with neither root nor orphans.
  void RemoveEmptyScopes();
  // Queues `e` on every node of the scope: the root's tree, then each orphan's tree in order,
  // each node before its children.
  void DispatchEventToActorScope(ActorScope& scope, const ActorEvent& e);
  void DispatchEventToActorTree(ActorNode& node, const ActorEvent& e);
  // Raises AnimationFinish once for each clip the renderer has finished in the scope's nodes
  // and stops the node's clip. A scope whose scan throws is logged and marked Bad, and skipped
  // from then on; null and Bad scopes are skipped.
  void AddAnimationEvents(ActorScope* scope);
  // Lets every node of the scope drain its queue, starting over while trees change.
  void ProcessAllEvents(ActorScope& scope);
  // True as soon as a node of the tree reports that the tree changed.
  bool ProcessAllEventsInActorTree(ActorScope& scope, ActorNode& node);
  // OnTimer with the timer's id for the first node of the scope whose actor is `actor`; nothing
  // when the scope or such a node is gone.
  void DispatchTimerEvent(const ActorScopeKey& scope, Entity actor, std::int32_t timerId);
  // Every fired timer of the presentation world, each destroyed through CommandBuffer().
  void ProcessTimerEvents();

  // --- Resources
  AnimationTypeIdResult GetAnimationTypeId(const Data::ActorResource& resource, std::string_view actorName) const;

 private:
  // Step 5 for one event.
  void DispatchEvent(const ActorEvent& e);
  // AddAnimationEvents for one tree; `current` is the node being looked at.
  void ScanForFinishedClips(ActorScope& scope, ActorNode& node, ActorNode*& current);
  ActorScope& AddScope(const ActorScopeKey& key, const ActorScopeSource& source);
  ActorScope* FindScope(const ActorScopeKey& key) const;
  // The live scopes with their keys in the map's order, for a pass during which actions may add
  // scopes. Taken afresh only after the map changed.
  void SnapshotScopes();
  // Whether any model's clip has ended without its end being raised yet.
  bool AnyUnreportedClipFinish() const;
  void Trace(const ActorEvent& e, const ActorScopeKey& key) const {
    if (OnEventDispatched) OnEventDispatched(e, key);
  }

  const Data::ActorData* m_actorData = nullptr;
  const ActorUnitFacts* m_unitFacts = nullptr;
  // The current buffer. With a barrier it is let go at the end of every update, so that the
  // barrier can hand it out again once played back; without one it is kept and emptied.
  std::optional<Platform::Ecs::EntityCommandBuffer> m_buffer;
  Platform::Ecs::EntityQuery m_timerEvents;     // the fired timers
  Platform::Ecs::EntityQuery m_clipStates;      // every model's clip state
  // Scratch lists kept between frames so that a frame allocates nothing once they have grown.
  std::vector<std::pair<ActorScopeKey, ActorScope*>> m_scopeScratch;  // the snapshot
  std::uint64_t m_scopesVersion = 0;    // counts ScopesChanged calls
  std::uint64_t m_snapshotVersion = 0;  // m_scopesVersion when the snapshot was taken
  std::vector<Entity> m_timerScratch;
};

}  // namespace VORN::Engine::Presentation
