#include "Engine/Presentation/Actors/ActorDispatch.h"

#include <fmt/format.h>

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include "Animation/Managers/UnitManagers.h"
#include "Engine/Presentation/Actors/ActionActorController.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Presentation/Actors/ActorNode.h"
#include "Engine/Presentation/Actors/ActorTimerSystem.h"
#include "Engine/Presentation/Actors/BaseActorController.h"
#include "Engine/Presentation/Actors/ModelActorComponents.h"
#include "Engine/Presentation/Actors/ModelActorController.h"
#include "Engine/Presentation/Actors/UnitActorController.h"
#include "Engine/Presentation/Sound/SoundManager.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "platform/ecs/System.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Presentation {

namespace {

using Type = Data::ActorEventType;
using Platform::Log;

// Empties the frame's queue on every way out of the update.
struct ClearOnExit {
  std::vector<Simulation::ActorSystem::ActorEvent>& events;
  ~ClearOnExit() { events.clear(); }
};

Simulation::ActorSystem::ActorEvent EventOfType(Type type) {
  Simulation::ActorSystem::ActorEvent e;
  e.Type = type;
  return e;
}

// The first node of the tree, node before children, whose actor is `actor`.
ActorNode* FindActorInTree(ActorNode& node, Platform::Ecs::Entity actor) {
  if (node.Actor == actor) return &node;
  for (const std::shared_ptr<ActorNode>& child : node.Children) {
    if (!child) continue;
    if (ActorNode* found = FindActorInTree(*child, actor)) return found;
  }
  return nullptr;
}

std::string ControllerName(const BaseActorController* controller) { return controller ? controller->ActorName : std::string("NULL"); }

}  // namespace

std::string ActorEventText(const Simulation::ActorSystem::ActorEvent& e) {
  std::string text = fmt::format("{} entity {}", Data::ActorEventTypeName(e.Type), e.SourceEntity.ToString());
  const auto id = [&text](std::string_view name, std::int32_t value) {
    if (value != 0) text += fmt::format(" {} {}", name, value);
  };
  id("unitType", e.SourceUnit.Info.TypeId);
  id("morphTo", e.MorphTargetUnitType);
  id("childType", e.UnitTypeId);
  id("effect", e.EffectId);
  id("weapon", e.WeaponId);
  id("ability", e.AbilityId);
  id("behavior", e.BehaviorId);
  id("clip", e.ClipId);
  id("timer", e.TimerId);
  id("event", e.EventId);
  id("actor", e.ActorId);
  id("launchEffect", e.LaunchEffectId);
  if (!e.ActionTarget.Entity.IsNull()) text += " target " + e.ActionTarget.Entity.ToString();
  if (!e.TargetActorName.Empty()) text += fmt::format(" node \"{}\"", e.TargetActorName.View());
  return text;
}

std::string ActorScopeKeyText(const ActorScopeKey& key) {
  const char* type = key.Type == ActorScopeKeyType::SimulationEntity     ? "SimulationEntity"
                     : key.Type == ActorScopeKeyType::PresentationEntity ? "PresentationEntity"
                                                                         : "None";
  return std::string(type) + " " + key.Entity.ToString();
}

ActorDispatch::ActorDispatch(Simulation::ActorSystem& system, Platform::Ecs::EntityManager& presentation, ActorRenderers renderers,
                             const ActorUnitFacts* unitFacts)
    : System(system), EntityManager(presentation), Renderers(renderers), m_unitFacts(unitFacts) {
  ModelActorArchetype = presentation.CreateArchetype<ActorComponent, ModelActorComponent, ModelActorTierComponent, ModelActorStateComponent,
                                                     ModelActorHostSiteComponent, SiteOperationBufferElement, ModelActorMiscCommandComponent,
                                                     ModelActorAnimationCommandComponent, ModelActorAnimationStateComponent>();
  m_timerEvents = presentation.CreateEntityQuery<ActorTimerSystem::ActorTimerEventComponent>();
  m_clipStates = presentation.CreateEntityQuery<ModelActorAnimationStateComponent>();
}
ActorDispatch::~ActorDispatch() = default;

// --- Loading

void ActorDispatch::LoadActorData(const Simulation::SharedDataSystem& sharedData) {
  const std::shared_ptr<Simulation::SharedData>& level = sharedData.SharedData();
  if (Shared == nullptr) Shared = level.get();
  if (level && level->ActorData) LoadActorData(*level->ActorData);
}

void ActorDispatch::LoadActorData(const Data::ActorData& actors) {
  m_actorData = &actors;
  for (Data::ActorInfo* info : actors.GetCopyAsList(false)) {
    if (info == nullptr) continue;
    try {
      switch (info->Type) {
        case Data::ActorType::UnitActor: {
          // A unit actor for no unit type is never shown, so it is not kept at all.
          if (info->UnitActorUnitTypeId == 0) break;
          auto made = std::make_unique<UnitActorController>(System, this, *info, m_unitFacts);
          BaseActorController* controller = made.get();
          m_actorControllers.push_back(std::move(made));
          m_actorControllersById[info->ActorId] = controller;
          m_actorControllersByName[info->ActorName] = controller;
          m_unitActorControllers[info->UnitActorUnitTypeId] = controller;  // a later one for the type wins
          break;
        }
        case Data::ActorType::ModelActor: {
          auto made = std::make_unique<ModelActorController>(System, this, *info, m_unitFacts);
          BaseActorController* controller = made.get();
          m_actorControllers.push_back(std::move(made));
          m_actorControllersById[info->ActorId] = controller;
          m_actorControllersByName[info->ActorName] = controller;
          controller->RegisterCreateTerms(m_autoCreateModelActorControllers);
          break;
        }
        case Data::ActorType::ActionActor: {
          auto made = std::make_unique<ActionActorController>(*this, *info);
          ActionActorController& controller = *made;
          m_actionActors.push_back(std::move(made));
          controller.Register(m_actionActorControllers);
          break;
        }
        case Data::ActorType::Invalid:
        case Data::ActorType::SiteOperation:
          break;
        default:
          Log::Warning(fmt::format("Unknown actor type: {0}", static_cast<std::int32_t>(info->Type)));
          break;
      }
    } catch (const std::exception& error) {
      Log::Error(fmt::format("Actor {0} could not be loaded: {1}", info->ActorName, error.what()));
    }
  }
}

// --- The frame update

void ActorDispatch::ProcessActorEvents(std::vector<ActorEvent>& events) {
  const ClearOnExit clear{events};
  // 1. This frame's entity commands. A buffer not yet played back (commands recorded since the
  // last update) goes on recording. A played-back one is emptied for reuse only without a
  // barrier: the barrier plays only the buffers it handed out since it last ran.
  if (m_buffer && m_buffer->IsPlayedBack()) {
    if (Barrier != nullptr || !m_buffer->ResetIfUnshared()) m_buffer.reset();
  }
  CommandBuffer();
  // 2. Disabled actors drop what the simulation sent; finished clips and timers still run.
  if (Simulation::ActorSystem::DisableActors()) events.clear();
  // 3. Finished clips. The walk over the scopes' trees runs only in a frame in which some clip
  // end is still unreported, which a walk over the packed clip states finds cheaply.
  if (AnyUnreportedClipFinish()) {
    SnapshotScopes();
    for (const auto& [key, scope] : m_scopeScratch) AddAnimationEvents(scope);
  }
  // 4. Fired timers.
  ProcessTimerEvents();
  // 5. 6. The queue.
  DispatchActorEvents(events);
  // 7. Every node drains its queue.
  SnapshotScopes();
  for (const auto& [key, scope] : m_scopeScratch) ProcessAllEvents(*scope);
  // 8.
  RemoveEmptyScopes();
  // 9. The commands run at the barrier, or here without one.
  if (Barrier != nullptr) {
    Barrier->AddJobHandleForProducer({});
    m_buffer.reset();
  } else {
    m_buffer->Playback(EntityManager);
  }
}

void ActorDispatch::DispatchActorEvents(std::vector<ActorEvent>& events) {
  const ClearOnExit clear{events};
  // An event is copied out before it is handled, since handling it may queue more (which are
  // handled in this pass too).
  for (std::size_t i = 0; i < events.size(); ++i) {
    const ActorEvent e = events[i];
    try {
      DispatchEvent(e);
    } catch (const std::exception& error) {
      Log::Error(fmt::format("Actor event {0} failed: {1}", ActorEventText(e), error.what()));
    }
  }
}

void ActorDispatch::RemoveEmptyScopes() {
  // The snapshot lists the map in its order; erasing keeps the order of the others, so the
  // snapshot, with the erased ones dropped, still lists the map.
  SnapshotScopes();
  std::size_t kept = 0;
  for (const auto& entry : m_scopeScratch) {
    if (!entry.second->Root && entry.second->Orphans.empty()) {
      m_actorScopes.erase(entry.first);
    } else {
      m_scopeScratch[kept++] = entry;
    }
  }
  m_scopeScratch.resize(kept);
}

void ActorDispatch::DispatchEvent(const ActorEvent& e) {
  // a. Effects go to their action actors only.
  if (e.Type == Type::ActionCreate) {
    Trace(e, ActorScopeKey());
    const auto it = m_actionActorControllers.find(e.EffectId);
    if (it == m_actionActorControllers.end()) return;
    for (ActionActorHandler* controller : it->second) controller->HandleActorEvent(e);
    return;
  }
  // b. The scope of the event's entity.
  const bool presentationEntity = e.Type == Type::CreateActorForPresentationEntity || e.Type == Type::DestroyActorForPresentationEntity;
  const ActorScopeKey key = presentationEntity ? ActorScopeKey::FromPresentationEntity(e.SourceEntity)
                                               : ActorScopeKey::FromSimulationEntity(e.SourceEntity);
  ActorScope* scope = FindScope(key);
  // c.-f. Three kinds open a scope; every other kind needs one.
  switch (e.Type) {
    case Type::UnitSpawn:
    case Type::PersistentEffectOn:
      if (scope == nullptr) scope = &AddScope(key, ActorScopeSource::FromUnit(e.SourceEntity));
      break;
    case Type::CreateActorForPresentationEntity:
      if (scope == nullptr) scope = &AddScope(key, ActorScopeSource::FromPresentationEntity(e.SourceEntity));
      break;
    default:
      break;
  }
  Trace(e, scope != nullptr ? key : ActorScopeKey());
  if (scope == nullptr) return;
  // g. The kind's own work.
  switch (e.Type) {
    case Type::UnitSpawn: {
      const auto it = m_unitActorControllers.find(e.SourceUnit.Info.TypeId);
      if (it != m_unitActorControllers.end()) {
        it->second->CreateActor(*scope, scope->Root.get(), e, nullptr, {}, nullptr, false);
      } else {
        Log::Warning(fmt::format("Unit type {0} doesn't have an actor.", e.SourceUnit.Info.TypeId));
      }
      break;
    }
    case Type::UnitMorph: {
      const auto it = m_unitActorControllers.find(e.MorphTargetUnitType);
      if (it == m_unitActorControllers.end()) break;  // the unit keeps its actor
      // The old root goes on as an orphan that destroys itself; a scope that has only orphans
      // left simply gets its new root.
      std::shared_ptr<ActorNode> oldRoot = std::move(scope->Root);
      scope->Root.reset();
      const auto retire = [scope](std::shared_ptr<ActorNode> node) {
        node->PendingEvents.push_back(EventOfType(Type::ActorDestroy));
        scope->Orphans.push_back(std::move(node));
      };
      try {
        it->second->CreateActor(*scope, nullptr, e, nullptr, {}, nullptr, false);
      } catch (...) {
        // Without a new root the unit keeps the actor it had.
        if (oldRoot && !scope->Root) scope->Root = std::move(oldRoot);
        else if (oldRoot) retire(std::move(oldRoot));
        throw;
      }
      if (oldRoot) retire(std::move(oldRoot));
      break;
    }
    case Type::CreateActorForPresentationEntity: {
      const auto it = m_actorControllersById.find(e.ActorId);
      if (it != m_actorControllersById.end()) it->second->CreateActor(*scope, scope->Root.get(), e, nullptr, {}, nullptr, false);
      break;
    }
    case Type::DestroyActorForPresentationEntity:
      // Without a root there is no actor of the entity left to destroy; its orphans still get
      // the event below.
      if (scope->Root) scope->Root->PendingEvents.push_back(EventOfType(Type::ActorDestroy));
      break;
    case Type::CompiledActorAction: {
      // For the node carrying the named host site, else the root; a scope with neither (only
      // orphans) has no actor the action is meant for, and the action is dropped.
      ActorNode* node = nullptr;
      std::int32_t siteIndex = 0;
      const std::string_view name = e.TargetActorName.View();
      if (name.empty() || !scope->FindHostSite(name, node, siteIndex)) node = scope->Root.get();
      if (node != nullptr) node->PendingEvents.push_back(e);
      return;
    }
    default:
      break;
  }
  // h. Controllers that create their actor themselves on this kind.
  const auto creators = m_autoCreateModelActorControllers.find(e.Type);
  if (creators != m_autoCreateModelActorControllers.end()) {
    for (BaseActorController* controller : creators->second) controller->ProcessCreateEvent(*scope, e);
  }
  // i. Every node of the scope, new ones included.
  DispatchEventToActorScope(*scope, e);
}

void ActorDispatch::DispatchEventToActorScope(ActorScope& scope, const ActorEvent& e) {
  if (scope.Root) DispatchEventToActorTree(*scope.Root, e);
  for (const std::shared_ptr<ActorNode>& orphan : scope.Orphans) {
    if (orphan) DispatchEventToActorTree(*orphan, e);
  }
}

void ActorDispatch::DispatchEventToActorTree(ActorNode& node, const ActorEvent& e) {
  node.PendingEvents.push_back(e);
  for (const std::shared_ptr<ActorNode>& child : node.Children) {
    if (child) DispatchEventToActorTree(*child, e);
  }
}

void ActorDispatch::AddAnimationEvents(ActorScope* scope) {
  if (scope == nullptr || scope->Bad) return;
  ActorNode* current = nullptr;
  try {
    if (scope->Root) ScanForFinishedClips(*scope, *scope->Root, current);
    for (std::size_t i = 0; i < scope->Orphans.size(); ++i) {
      const std::shared_ptr<ActorNode> orphan = scope->Orphans[i];
      if (orphan) ScanForFinishedClips(*scope, *orphan, current);
    }
  } catch (const std::exception& error) {
    std::string report = std::string(error.what()) + "\n";
    if (current != nullptr) {
      ModelActorAnimationCommandComponent command;
      if (EntityManager.HasComponent<ModelActorAnimationCommandComponent>(current->Actor))
        command = EntityManager.GetComponentData<ModelActorAnimationCommandComponent>(current->Actor);
      report += fmt::format("Node: {0} \n", current->Name);
      report += fmt::format("Node.Controller: {0} \n", ControllerName(current->Controller));
      report += fmt::format("command.ClipId: {0} \n", command.ClipId);
      report += fmt::format("command.Key.ClipId: {0} \n", command.Key.ClipId);
      report += fmt::format("command.Key.Data.Type: {0} \n", static_cast<std::int32_t>(command.Key.Data.Type));
      report += fmt::format("command.Key.Data.Id: {0} \n", command.Key.Data.Id);
      report += current->Controller != nullptr ? fmt::format("node.Controller: {0} \n", current->Controller->ActorName)
                                               : std::string("node.Controller: NULL \n");
    } else {
      report += "Node: NULL ";
      report += "\n scope: ";
      report += fmt::format("scope.Key: {0} ", ActorScopeKeyText(scope->Key));
      report += scope->Root ? "scope.Root.Name: " + scope->Root->Name : std::string("scope.Root: NULL ");
    }
    Log::Error("Actor AddAnimationEvents Exception: " + report);
    Log::Exception(error);
    scope->Bad = true;
  }
}

void ActorDispatch::ScanForFinishedClips(ActorScope& scope, ActorNode& node, ActorNode*& current) {
  current = &node;
  // Only model actors play clips; a node without the state has nothing to finish.
  if (EntityManager.HasComponent<ModelActorAnimationStateComponent>(node.Actor)) {
    ModelActorAnimationStateComponent state = EntityManager.GetComponentData<ModelActorAnimationStateComponent>(node.Actor);
    if (state.ClipFinished != 0 && state.FinishReported == 0) {
      state.FinishReported = 1;
      EntityManager.SetComponentData(node.Actor, state);
      ActorEvent finish = EventOfType(Type::AnimationFinish);
      finish.ClipId = state.PreviousClipId;
      node.PendingEvents.push_back(finish);
      Trace(finish, scope.Key);
      const auto command = EntityManager.GetComponentData<ModelActorAnimationCommandComponent>(node.Actor);
      if (node.Controller != nullptr) node.Controller->StopAnimation(scope, node, command.ClipId, command.Key.Data);
    }
  }
  // Node first, then its children in order.
  for (std::size_t i = 0; i < node.Children.size(); ++i) {
    const std::shared_ptr<ActorNode> child = node.Children[i];
    if (child) ScanForFinishedClips(scope, *child, current);
  }
}

namespace {
// True when a walk of the node's tree would find nothing queued without looking below its
// children: neither the node nor any child has a queued event, and no child has children. Such a
// tree is not held (no reference count touched) and not walked.
bool NothingQueuedNear(const ActorNode& node) {
  if (!node.PendingEvents.empty()) return false;
  for (const std::shared_ptr<ActorNode>& child : node.Children) {
    if (child != nullptr && (!child->PendingEvents.empty() || !child->Children.empty())) return false;
  }
  return true;
}
}  // namespace

void ActorDispatch::ProcessAllEvents(ActorScope& scope) {
  for (;;) {
    // Each true result means a node went, so the lists are read afresh.
    if (scope.Root != nullptr && !NothingQueuedNear(*scope.Root)) {
      const std::shared_ptr<ActorNode> root = scope.Root;
      if (ProcessAllEventsInActorTree(scope, *root)) continue;
    }
    bool changed = false;
    for (std::size_t i = 0; i < scope.Orphans.size() && !changed; ++i) {
      const std::shared_ptr<ActorNode> orphan = scope.Orphans[i];
      changed = orphan && ProcessAllEventsInActorTree(scope, *orphan);
    }
    if (!changed) return;
  }
}

bool ActorDispatch::ProcessAllEventsInActorTree(ActorScope& scope, ActorNode& node) {
  // Most nodes have nothing queued in a frame; their controllers are not called.
  if (node.PendingEvents.empty()) {
    // nothing to handle
  } else if (node.Controller == nullptr) {
    node.PendingEvents.clear();  // nothing can handle them
  } else {
    try {
      if (node.Controller->ProcessPendingEvents(scope, node)) return true;
    } catch (const std::exception& error) {
      // The node's failure stays with the node: what it had not handled is dropped, and the
      // rest of the scope goes on.
      const std::string event = node.PendingEvents.empty() ? std::string("none") : ActorEventText(node.PendingEvents.front());
      Log::Error(fmt::format("Actor {0} of {1} failed handling its events (next: {2}): {3}", node.Name,
                             ActorScopeKeyText(scope.Key), event, error.what()));
      node.PendingEvents.clear();
    }
  }
  for (std::size_t i = 0; i < node.Children.size(); ++i) {
    // A childless child with an empty queue has nothing to do; it is not even held.
    const ActorNode* peek = node.Children[i].get();
    if (peek == nullptr || (peek->PendingEvents.empty() && peek->Children.empty())) continue;
    const std::shared_ptr<ActorNode> child = node.Children[i];
    if (ProcessAllEventsInActorTree(scope, *child)) return true;
  }
  return false;
}

void ActorDispatch::DispatchTimerEvent(const ActorScopeKey& key, Entity actor, std::int32_t timerId) {
  ActorScope* scope = FindScope(key);
  if (scope == nullptr) return;
  ActorNode* node = scope->Root ? FindActorInTree(*scope->Root, actor) : nullptr;
  for (std::size_t i = 0; node == nullptr && i < scope->Orphans.size(); ++i) {
    if (scope->Orphans[i]) node = FindActorInTree(*scope->Orphans[i], actor);
  }
  if (node == nullptr) return;
  ActorEvent fired = EventOfType(Type::OnTimer);
  fired.TimerId = timerId;
  node->PendingEvents.push_back(fired);
  Trace(fired, key);
}

void ActorDispatch::ProcessTimerEvents() {
  m_timerEvents.ToEntityArray(m_timerScratch);
  for (const Entity entity : m_timerScratch) {
    const auto timer = EntityManager.GetComponentData<ActorTimerSystem::ActorTimerEventComponent>(entity);
    DispatchTimerEvent(timer.Scope, timer.Actor, timer.Id);
    CommandBuffer().DestroyEntity(entity);
  }
}

Platform::Ecs::EntityCommandBuffer& ActorDispatch::CommandBuffer() {
  if (!m_buffer) m_buffer = Barrier != nullptr ? Barrier->CreateCommandBuffer() : Platform::Ecs::EntityCommandBuffer();
  return *m_buffer;
}

// --- Scopes

ActorScope& ActorDispatch::AddScope(const ActorScopeKey& key, const ActorScopeSource& source) {
  auto scope = std::make_unique<ActorScope>(source);
  scope->Key = key;
  ActorScope& added = *scope;
  m_actorScopes[key] = std::move(scope);
  ScopesChanged();
  return added;
}

ActorScope* ActorDispatch::FindScope(const ActorScopeKey& key) const {
  const auto it = m_actorScopes.find(key);
  return it == m_actorScopes.end() ? nullptr : it->second.get();
}

bool ActorDispatch::AnyUnreportedClipFinish() const {
  const Platform::Ecs::ComponentTypeHandle<ModelActorAnimationStateComponent> handle(true);
  for (const Platform::Ecs::ArchetypeChunk chunk : m_clipStates.Chunks()) {
    for (const ModelActorAnimationStateComponent& state : chunk.GetNativeArray(handle)) {
      if (state.ClipFinished != 0 && state.FinishReported == 0) return true;
    }
  }
  return false;
}

void ActorDispatch::SnapshotScopes() {
  // Still the map's list when nothing was added or removed since it was taken (a scope put into
  // the map by hand without ScopesChanged changes its size).
  if (m_snapshotVersion == m_scopesVersion && m_scopeScratch.size() == m_actorScopes.size()) return;
  m_scopeScratch.clear();
  for (const auto& [key, scope] : m_actorScopes) m_scopeScratch.emplace_back(key, scope.get());
  m_snapshotVersion = m_scopesVersion;
}

AnimationTypeIdResult ActorDispatch::GetAnimationTypeId(const Data::ActorResource& resource, std::string_view actorName) const {
  using Kind = Data::ActorResourceType;
  const std::string name = resource.Name.empty() ? std::string("[None]") : resource.Name;
  // A kind without a renderer finds nothing.
  const auto typeId = [&name](auto* renderer) { return renderer != nullptr ? renderer->GetAnimationTypeId(name) : -1; };
  std::int32_t id = -1;
  const char* prefix = nullptr;
  switch (resource.ResourceType) {
    case Kind::GpuAnimation: id = typeId(Renderers.Gpu), prefix = "Gpu resource "; break;
    case Kind::BeamAnimation: id = typeId(Renderers.Beam), prefix = "Beam resource "; break;
    case Kind::ParticleAnimation: id = typeId(Renderers.Particle), prefix = "Particle resource "; break;
    case Kind::Sound:
      if (Renderers.Sound == nullptr || !Renderers.Sound->GetSoundId(name, id)) id = -1;
      prefix = "Sound resource ";
      break;
    case Kind::PropModel: id = typeId(Renderers.PropModel), prefix = "Prop model resource "; break;
    case Kind::Sprite: id = typeId(Renderers.Sprite), prefix = "Sprite resource "; break;
    default: return {};
  }
  if (id != -1) return {resource.ResourceType, id, {}};
  std::string message = prefix + name;
  if (Shared != nullptr && Shared->NotUsed(resource)) {
    message += " used in actor " + std::string(actorName) + " is missing from load dependency analyze.";
  } else {
    message += " could not be found (used in actor " + std::string(actorName) + ").";
  }
  return {Kind::None, 0, std::move(message)};
}

}  // namespace VORN::Engine::Presentation
