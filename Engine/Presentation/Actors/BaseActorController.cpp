#include "Engine/Presentation/Actors/BaseActorController.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include "Engine/Presentation/Actors/ActorDispatch.h"
#include "Engine/Presentation/Actors/ActorNode.h"
#include "Engine/Presentation/Actors/ActorScope.h"
#include "Engine/Presentation/Actors/ModelActorComponents.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Presentation {

namespace {

using Type = Data::ActorEventType;

// A create action with an empty actor name creates an actor of the definition that holds it.
bool IsSelfCreate(const BaseActorController::ActorAction& action) { return action.has_create() && action.create().actor().empty(); }

// A reference the term names none for (or the catalog could not resolve) matches every record.
bool Matches(const std::optional<Data::DataReference>& reference, std::int32_t id) {
  return !reference || reference->Id() == 0 || reference->Id() == id;
}

// Every condition non-zero, evaluated in order at `node` and stopping at the first zero.
bool ConditionsHold(const ActorNode& node, const ::vorn::engine::proto::ActorEvent& proto, const ActorNode::ActorEventContext& context) {
  for (const auto& condition : proto.conditions())
    if (node.GetValue(condition, context) == Common::FixedPointMath::FP::Zero) return false;
  return true;
}

// Removes one shared pointer to `node` from `list`; returns what it removed (empty: not there).
std::shared_ptr<ActorNode> Unlink(std::vector<std::shared_ptr<ActorNode>>& list, const ActorNode& node) {
  const auto it = std::find_if(list.begin(), list.end(), [&](const std::shared_ptr<ActorNode>& p) { return p.get() == &node; });
  if (it == list.end()) return {};
  std::shared_ptr<ActorNode> kept = std::move(*it);
  list.erase(it);
  return kept;
}

// Drops `beam` from the set kept under `actor`, and the set once it is empty.
void RemoveBeam(std::map<Platform::Ecs::Entity, std::set<ActorNode*>>& beamsByActor, Platform::Ecs::Entity actor, ActorNode* beam) {
  const auto it = beamsByActor.find(actor);
  if (it == beamsByActor.end()) return;
  it->second.erase(beam);
  if (it->second.empty()) beamsByActor.erase(it);
}

// Queues an event of `type` with every other field zero on every beam kept under `actor`, and
// forgets them.
void TellBeams(std::map<Platform::Ecs::Entity, std::set<ActorNode*>>& beamsByActor, Platform::Ecs::Entity actor, Type type) {
  const auto it = beamsByActor.find(actor);
  if (it == beamsByActor.end()) return;
  BaseActorController::ActorEvent lost;
  lost.Type = type;
  for (ActorNode* beam : it->second) beam->PendingEvents.push_back(lost);
  beamsByActor.erase(it);
}

// Whether Destroy has marked the node's entity for removal (never without a dispatch).
bool MarkedForRemoval(const ActorDispatch* dispatch, const ActorNode& node) {
  if (dispatch == nullptr) return false;
  const Platform::Ecs::EntityManager& manager = dispatch->EntityManager;
  return manager.Exists(node.Actor) && manager.HasComponent<ActorComponent>(node.Actor) &&
         manager.GetComponentData<ActorComponent>(node.Actor).RemoveState == ActorRemoveState::Remove;
}

}  // namespace

BaseActorController::BaseActorController(Simulation::ActorSystem& system, ActorDispatch* dispatch, const Data::ActorInfo& data,
                                         const ActorUnitFacts* unitFacts)
    : System(system), Dispatch(dispatch), ActorName(data.ActorName), m_unitFacts(unitFacts) {
  if (data.ActionItems) ActionItems = *data.ActionItems;
  for (const ActorActionTerm& term : ActionItems) {
    if (term.Proto == nullptr) continue;
    const auto& actions = term.Proto->actions();
    if (std::any_of(actions.begin(), actions.end(), IsSelfCreate)) CreateItems.push_back(&term);
  }
}

void BaseActorController::RegisterCreateTerms(std::map<Data::ActorEventType, std::vector<BaseActorController*>>& byType) {
  for (const ActorActionTerm* term : CreateItems) {
    std::vector<BaseActorController*>& controllers = byType[term->EventType];
    if (std::find(controllers.begin(), controllers.end(), this) == controllers.end()) controllers.push_back(this);
  }
}

void BaseActorController::ProcessCreateEvent(ActorScope& scope, const ActorEvent& e) {
  for (const ActorActionTerm* term : CreateItems) {
    if (!MatchActionTerm(scope, nullptr, *term, e)) continue;
    // Before the scope has a root there is nothing to evaluate the conditions at: the term goes on.
    if (scope.Root && !ConditionsHold(*scope.Root, *term->Proto, e.EventContext)) continue;
    for (const ActorAction& action : term->Proto->actions()) {
      if (!IsSelfCreate(action)) continue;
      const auto& create = action.create();
      const std::vector<std::string> aliases(create.aliases().begin(), create.aliases().end());
      const std::vector<std::string> siteOperations(create.host_site_operations().begin(), create.host_site_operations().end());
      CreateActor(scope, scope.Root.get(), e, &aliases, create.host_site(), siteOperations.empty() ? nullptr : &siteOperations, false);
    }
  }
}

bool BaseActorController::MatchActionTerm(ActorScope&, ActorNode* node, const ActorActionTerm& term, const ActorEvent& e) {
  if (e.Type != term.EventType) return false;
  const ::vorn::engine::proto::ActorTerm* actorTerm = term.Proto != nullptr ? &term.Proto->actor_term() : nullptr;
  switch (e.Type) {
    case Type::UnitWeaponStart:
    case Type::UnitWeaponStop:
    case Type::UnitWeaponDamagePoint:
      if (!Matches(term.WeaponRef, e.WeaponId)) return false;
      break;
    case Type::UnitAbilityStart:
    case Type::UnitAbilityStop:
    case Type::UnitAbilityTargetingOn:
    case Type::UnitAbilityTargetingOff:
    case Type::PreAbilityTargetedOn:
    case Type::PreAbilityTargetedOff:
    case Type::PreAbilityCastTargeted:
      if (!Matches(term.AbilityRef, e.AbilityId)) return false;
      break;
    case Type::UnitChildrenSelectionOn:
    case Type::UnitChildrenSelectionOff:
      if (!Matches(term.UnitRef, e.UnitTypeId)) return false;
      break;
    case Type::SelectionOn:
    case Type::SelectionOff:
      if (term.Selection != e.SelectionType) return false;
      break;
    case Type::BehaviorOn:
    case Type::BehaviorOff:
      if (!Matches(term.BehaviorRef, e.BehaviorId)) return false;
      break;
    case Type::PersistentEffectOn:
    case Type::PersistentEffectOff:
      if (!Matches(term.EffectRef, e.EffectId)) return false;
      break;
    case Type::AnimationFinish:
      if (term.ClipId != e.ClipId) return false;
      break;
    case Type::OnTimer: {
      // Timer ids are the node's own: a timer of the same id on another node is another timer.
      if (node == nullptr || actorTerm == nullptr) return false;
      const auto it = node->TimerIdToNames.find(e.TimerId);
      if (it == node->TimerIdToNames.end() || it->second != actorTerm->on_timer().name()) return false;
      break;
    }
    case Type::OnCustomEvent: {
      if (node == nullptr || actorTerm == nullptr) return false;
      const auto it = node->EventIds.find(actorTerm->on_custom_event().identifier());
      if (it == node->EventIds.end() || it->second != e.EventId) return false;
      break;
    }
    case Type::BeamLostTarget:
    case Type::BeamLostLaunch:
      if (node == nullptr || Dispatch == nullptr) return false;
      if (Dispatch->EntityManager.RefComponentData<ModelActorComponent>(node->Actor).HostType != ModelActorHostType::Beam) return false;
      break;
    default:
      break;
  }

  // The fields a play_animation of the matched term (or a later compiled action) reads.
  m_lastMatchedEventAnimationSpeedMultiplierFactor = e.AnimationSpeedMultiplierFactor;
  m_lastMatchedEventAnimationDuration = e.AnimationDuration;
  switch (e.Type) {
    case Type::UnitWeaponStart:
    case Type::UnitWeaponStop:
    case Type::UnitWeaponDamagePoint:
      m_lastMatchedAnimationClipKey = {AnimationClipKeyDataType::Weapon, e.WeaponId};
      break;
    case Type::UnitAbilityStart:
    case Type::UnitAbilityStop:
      m_lastMatchedAnimationClipKey = {AnimationClipKeyDataType::Ability, e.AbilityId};
      break;
    default:
      m_lastMatchedAnimationClipKey = {AnimationClipKeyDataType::Other, 0};
      break;
  }

  // The node's action target follows the starts and stops whether or not the term's conditions
  // hold afterwards. Without a dispatch there is no model entity to write it to.
  if (node == nullptr || Dispatch == nullptr) return true;
  const bool start = e.Type == Type::UnitWeaponStart || e.Type == Type::UnitAbilityStart || e.Type == Type::OnCustomEvent;
  const bool stop = e.Type == Type::UnitWeaponStop || e.Type == Type::UnitAbilityStop;
  if ((start && !e.ActionTarget.IsNull()) || stop) {
    // In place: the model record is large and every weapon start and stop of every node writes it.
    ModelActorComponent& model = Dispatch->EntityManager.RefComponentData<ModelActorComponent>(node->Actor);
    model.ActionTarget = start ? e.ActionTarget : Simulation::Target();
  }
  return true;
}

bool BaseActorController::ProcessPendingEvents(ActorScope& scope, ActorNode& node) {
  while (!node.PendingEvents.empty()) {
    // Taken off the queue before it runs: the event may queue further events on this node.
    const ActorEvent e = node.PendingEvents.front();
    node.PendingEvents.pop_front();
    try {
      if (ProcessEvent(scope, node, e)) return true;
    } catch (...) {
      // One faulty event (bad data, a broken action) costs only itself: the node goes on with
      // the rest of its queue, and the other nodes and the frame are not affected.
      Platform::Log::Error("Actor " + ActorName + ": event of type " + std::to_string(static_cast<std::int32_t>(e.Type)) +
                           " for entity " + e.SourceEntity.ToString() + " failed: " + Platform::Log::Describe(std::current_exception()));
      // The event may have destroyed the node before it failed; the caller must know it is gone.
      if (MarkedForRemoval(Dispatch, node)) return true;
    }
  }
  return false;
}

bool BaseActorController::ProcessEvent(ActorScope& scope, ActorNode& node, const ActorEvent& e) {
  if (e.Type == Type::ActorDestroy) {
    Destroy(scope, node);
    return true;
  }
  if (OnEvent(scope, node, e)) return true;
  ActionContext context;
  if (e.Type == Type::CompiledActorAction) {
    const auto& compiled = System.CompiledActorActions();
    if (e.ActorId < 0 || static_cast<std::size_t>(e.ActorId) >= compiled.size())
      throw std::out_of_range("Compiled actor action " + std::to_string(e.ActorId) + " does not exist (" +
                              std::to_string(compiled.size()) + " compiled)");
    return RunAction(scope, node, e, compiled[static_cast<std::size_t>(e.ActorId)], context);
  }
  for (const ActorActionTerm& term : ActionItems) {
    if (!MatchActionTerm(scope, &node, term, e)) continue;
    if (term.Proto == nullptr) continue;
    if (!ConditionsHold(node, *term.Proto, e.EventContext)) continue;
    if (RunActions(scope, node, e, term.Proto->actions(), context)) return true;
  }
  return false;
}

void BaseActorController::Destroy(ActorScope& scope, ActorNode& node) {
  // The children stay alive as orphans; each hears of it through its own ActorOrphan event.
  ActorEvent orphan;
  orphan.Type = Type::ActorOrphan;
  for (const std::shared_ptr<ActorNode>& child : node.Children) {
    child->Parent = nullptr;
    child->PendingEvents.push_back(orphan);
    scope.Orphans.push_back(child);
  }

  // Held until the end, so that the node outlives its own unlinking.
  std::shared_ptr<ActorNode> kept;
  if (node.Parent != nullptr) {
    kept = Unlink(node.Parent->Children, node);
  } else if (scope.Root.get() == &node) {
    kept = std::move(scope.Root);
    scope.Root.reset();
  } else {
    kept = Unlink(scope.Orphans, node);
  }

  if (Dispatch == nullptr) return;
  ActorNode* const self = &node;
  const auto beam = Dispatch->m_beamLaunchTargetMap.find(self);
  if (beam != Dispatch->m_beamLaunchTargetMap.end()) {
    RemoveBeam(Dispatch->m_beamLaunchBeamsMap, beam->second.first.Actor, self);
    RemoveBeam(Dispatch->m_beamTargetBeamsMap, beam->second.second.Actor, self);
    Dispatch->m_beamLaunchTargetMap.erase(beam);
  }
  TellBeams(Dispatch->m_beamLaunchBeamsMap, node.Actor, Type::BeamLostLaunch);
  TellBeams(Dispatch->m_beamTargetBeamsMap, node.Actor, Type::BeamLostTarget);

  // The entity goes with the actor cleanup, later in the frame.
  Platform::Ecs::EntityManager& manager = Dispatch->EntityManager;
  ActorComponent actor = manager.GetComponentData<ActorComponent>(node.Actor);
  actor.RemoveState = ActorRemoveState::Remove;
  manager.SetComponentData(node.Actor, actor);
}

}  // namespace VORN::Engine::Presentation
