// The actor actions: what one ActorAction does at the node whose term fired. Most of them only
// write command flags and values into the components of a node's model entity (read, changed
// and stored back, so several actions of one frame add up); the model animation pass turns
// them into renderer calls later in the same frame. The others create and destroy nodes, queue
// events on nodes, start and stop timers, change a node's variables and names, and play sounds
// and music or shake the camera.

#include <string>
#include <vector>

#include "Animation/Managers/UnitManagers.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Presentation/Actors/ActorDispatch.h"
#include "Engine/Presentation/Actors/ActorNode.h"
#include "Engine/Presentation/Actors/ActorScope.h"
#include "Engine/Presentation/Actors/ActorTimerSystem.h"
#include "Engine/Presentation/Actors/BaseActorController.h"
#include "Engine/Presentation/Actors/ModelActorComponents.h"
#include "Engine/Presentation/Sound/SoundManager.h"
#include "math/FQuaternion.h"
#include "math/Utilities/VivideUtil.h"
#include "platform/build/Build.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Presentation {

namespace {

using Common::FixedPointMath::FP;
using Common::FixedPointMath::FQuaternion;
using Common::FixedPointMath::FVector;
using Platform::Log;
using Type = Data::ActorEventType;
namespace proto = ::vorn::engine::proto;

// Reads the component of `entity`, lets `change` edit it and stores it back; an entity without
// the component (a node with no model entity) is left alone.
template <class Component, class Change>
void ChangeComponent(Platform::Ecs::EntityManager& entities, Platform::Ecs::Entity entity, Change&& change) {
  if (!entities.HasComponent<Component>(entity)) return;
  // The edit is made on a local copy, so nothing `change` does reaches the entity before the store
  // below. Two actions on one entity add up because the second reads what the first stored.
  Component component = entities.GetComponentData<Component>(entity);
  change(component);
  // This store also runs when `change` returns early, as the slot search in AddMiscCommand does: a
  // return inside the lambda leaves only the lambda.
  entities.SetComponentData(entity, component);
}

// Maps a 0 to 255 channel onto 0 to 1: 255 gives 1.0 and 51 gives 0.2. Nothing is clamped, so a
// message value of 510 would come out as 2.0.
float Channel(std::int32_t value) { return static_cast<float>(value) / 255.0f; }

// The message's alpha is not read: whatever it holds, the result has alpha 1. Team colours go
// through TeamColorOf instead, which does keep their alpha.
ActorColor OpaqueColor(const proto::TintColor& color) { return {Channel(color.r()), Channel(color.g()), Channel(color.b()), 1.0f}; }

// A team colour from its message; white with alpha 0 ("no team colour") when absent or all zero.
ActorColor TeamColorOf(bool present, const proto::TeamColor& color) {
  // All four channels must be zero to count as "no team colour". Black with alpha 255 fails the
  // test on its alpha and comes out as (0, 0, 0, 1), while (0, 0, 0, 0) becomes (1, 1, 1, 0).
  if (!present || (color.r() == 0 && color.g() == 0 && color.b() == 0 && color.a() == 0)) return {1.0f, 1.0f, 1.0f, 0.0f};
  return {Channel(color.r()), Channel(color.g()), Channel(color.b()), Channel(color.a())};
}

// CreateActorWithName takes pointers to std::vector, which a protobuf repeated field is not, so
// the names are copied.
std::vector<std::string> ToVector(const google::protobuf::RepeatedPtrField<std::string>& names) { return {names.begin(), names.end()}; }

// The event a custom-event action queues on `receiver`.
BaseActorController::ActorEvent CustomEvent(ActorNode& receiver, const BaseActorController::ActorEvent& e, const std::string& identifier) {
  // The id is allocated on the receiver, so an event built for one node must not be queued on
  // another; a broadcast therefore builds a new one for each node it reaches. Only the action
  // target and the direction are carried over from `e`. Its other fields, the event context among
  // them, keep their defaults in the new event.
  BaseActorController::ActorEvent custom;
  custom.Type = Type::OnCustomEvent;
  custom.EventId = receiver.AllocateEventId(identifier);
  custom.ActionTarget = e.ActionTarget;
  custom.Direction = e.Direction;
  return custom;
}

}  // namespace

// Runs the actions in list order, so a later one sees what an earlier one changed on the node,
// such as a variable or an alias. A true result means the node was destroyed by one of them: the
// caller must not touch `node` again.
bool BaseActorController::RunActions(ActorScope& scope, ActorNode& node, const ActorEvent& e,
                                     const google::protobuf::RepeatedPtrField<ActorAction>& actions, ActionContext& context) {
  // The actions see a copy of the event: `e` may sit in a node's queue, which they may grow.
  const ActorEvent event = e;
  for (const ActorAction& action : actions) {
    if (RunAction(scope, node, event, action, context)) return true;  // the node is gone: nothing more runs on it
  }
  return false;
}

// Hands the action to the method for its case and returns true only for a destroy that names no
// actor. The animation cases take clip key, speed factor and duration from the m_lastMatched
// members, which belong to the controller and not to the node. They must therefore still describe
// the event whose actions are running.
bool BaseActorController::RunAction(ActorScope& scope, ActorNode& node, const ActorEvent& e, const ActorAction& action,
                                    ActionContext& context) {
  // The event's factor and the action's own one are each added to 1 and then multiplied. A factor
  // of 0.5 with an additive 0.2 gives 1.5 * 1.2 = 1.8, not 1.7; an additive of -1 gives speed 0.
  const auto playSpeed = [this](double additive) {
    return (FP::One + m_lastMatchedEventAnimationSpeedMultiplierFactor) * (FP::One + FP(additive));
  };
  switch (action.oneof_actor_action_case()) {
    case ActorAction::kPlayAnimation: {
      const auto& play = action.play_animation();
      // The duration here is the one of the last matched event. play_animation_with_duration
      // differs from this case only in passing the action's own clip_duration.
      PlayAnimation(scope, node, play.clip_id(), m_lastMatchedAnimationClipKey, playSpeed(play.speed_additive_factor()),
                    m_lastMatchedEventAnimationDuration, play.use_real_timer());
      break;
    }
    case ActorAction::kStopAnimation:
      StopAnimation(scope, node, action.stop_animation().clip_id(), m_lastMatchedAnimationClipKey);
      break;
    case ActorAction::kCreate: {
      const auto& create = action.create();
      if (create.actor().empty()) break;  // a creation term of this definition: run when the actor is created
      const std::vector<std::string> aliases = ToVector(create.aliases());
      const std::vector<std::string> operations = ToVector(create.host_site_operations());
      // An empty operation list is passed on as null, while the alias list is passed even when
      // empty. Both vectors are locals of this case, so the two pointers hold only during the
      // call.
      CreateActorWithName(scope, &node, e, create.actor(), &aliases, create.host_site(), operations.empty() ? nullptr : &operations);
      break;
    }
    case ActorAction::kDestroy: {
      // The two forms differ in timing. Without a name the running node is destroyed at once and
      // its remaining actions are dropped. With a name only an event is queued, so the named node
      // still exists for the actions that follow, even when the name is this node's own.
      const std::string& actor = action.destroy().actor();
      if (actor.empty()) {
        Destroy(scope, node);
        // `node` is a dangling reference from here on; returning false would let RunActions run
        // the next action on it.
        return true;
      }
      ActorEvent destroy;
      destroy.Type = Type::ActorDestroy;
      SendMessageToActorScope(scope, actor, destroy);
      break;
    }
    case ActorAction::kLog:
      if (Platform::Build::OutputDebugLog) Log::Info("Actor " + ActorName + ": " + action.log().message());
      break;
    case ActorAction::kCreateTimer:
      // Counted over all the actions that share `context`, before the timer is made, so the first
      // timer passes quietly and the second of an OnTimer event logs. If each OnTimer starts two
      // timers that fire once, one timer becomes 2, then 4, then 8.
      ++context.NewTimerCount;
      if (context.NewTimerCount >= 2 && e.Type == Type::OnTimer) {
        Log::Warning("One OnTimer event on " + node.Name + " has created " + std::to_string(context.NewTimerCount) +
                     " new timers! This may lead to exponentially increasing number of timers in the system.");
      }
      // The warning refuses nothing: the timer is created either way.
      CreateTimer(scope, node, action.create_timer());
      break;
    case ActorAction::kRemoveTimer:
      RemoveTimer(node, action.remove_timer());
      break;
    case ActorAction::kSetSiteOperations:
      SetSiteOperations(scope, node, e, action.set_site_operations());
      break;
    case ActorAction::kCreateAliases:
      CreateAliases(scope, node, action.create_aliases());
      break;
    case ActorAction::kSetVariable:
      SetVariable(scope, node, action.set_variable());
      break;
    case ActorAction::kSendCustomEvent:
      SendCustomEvent(scope, node, e, action.send_custom_event());
      break;
    case ActorAction::kSetTintColor:
      SetTintColor(scope, node, e, action.set_tint_color());
      break;
    case ActorAction::kSetMeshEffect:
      SetMeshEffect(scope, node, e, action.set_mesh_effect());
      break;
    case ActorAction::kPlayMusic:
      PlayMusic(scope, node, e, action.play_music());
      break;
    case ActorAction::kStopMusic:
      StopMusic(scope, node, e, action.stop_music());
      break;
    case ActorAction::kShakeCamera:
      ShakeCamera(scope, node, e, action.shake_camera());
      break;
    case ActorAction::kSetVisibility:
      SetVisibility(scope, node, e, action.set_visibility());
      break;
    case ActorAction::kSetModelScale:
      SetModelScale(scope, node, e, action.set_model_scale());
      break;
    case ActorAction::kBroadcastCustomEvent:
      BroadcastCustomEvent(scope, node, e, action.broadcast_custom_event());
      break;
    case ActorAction::kApplyMeshEffect:
      ApplyMeshEffect(scope, node, e, action.apply_mesh_effect());
      break;
    case ActorAction::kRemoveMeshEffect:
      RemoveMeshEffect(scope, node, e, action.remove_mesh_effect());
      break;
    case ActorAction::kSetTeamColor:
      SetTeamColor(scope, node, e, action.set_team_color());
      break;
    case ActorAction::kSetShadowHeight:
      SetShadowHeight(scope, node, e, action.set_shadow_height());
      break;
    case ActorAction::kPlayAnimationWithDuration: {
      const auto& play = action.play_animation_with_duration();
      PlayAnimation(scope, node, play.clip_id(), m_lastMatchedAnimationClipKey, playSpeed(play.speed_additive_factor()),
                    FP(play.clip_duration()), play.use_real_timer());
      break;
    }
    case ActorAction::kPauseAnimation:
      PauseAnimation(scope, node, action.pause_animation().clip_id(), m_lastMatchedAnimationClipKey);
      break;
    case ActorAction::kResumeAnimation:
      ResumeAnimation(scope, node, action.resume_animation().clip_id(), m_lastMatchedAnimationClipKey);
      break;
    case ActorAction::kPlaySound:
      PlaySound(scope, node, e, action.play_sound());
      break;
    case ActorAction::kSetScaleMultiplier:
      SetScaleMultiplier(scope, node, e, action.set_scale_multiplier());
      break;
    case ActorAction::kSetShadow:
      SetShadow(scope, node, e, action.set_shadow());
      break;
    case ActorAction::kClearTintColor:
      ClearTintColor(scope, node, e, action.clear_tint_color());
      break;
    case ActorAction::kSetOutline:
      SetOutlineDisplay(scope, node, e, action.set_outline());
      break;
    case ActorAction::kSetSpriteFlip:
      break;  // a sprite's flip is fixed when its model is spawned
    case ActorAction::kClearOutline:
      ClearOutlineDisplay(scope, node, e, action.clear_outline());
      break;
    case ActorAction::kSetWalkAnimation:
      SetWalkAnimation(node, action.set_walk_animation().clip_id());
      break;
    case ActorAction::kSetIdleAnimation:
      SetIdleAnimation(node, action.set_idle_animation().clip_id());
      break;
    default:
      break;  // no action, or a case this build does not know
  }
  return false;
}

// --- Targets, creation and messages

ActorNode* BaseActorController::FindTargetNode(ActorScope& scope, ActorNode& node, const std::string& actor) const {
  // Resolves the `actor` field that many actions carry. An empty name means the node whose term
  // fired; other names are looked up in the whole scope, so an action can reach a node outside its
  // own subtree. The site index found along the way is dropped, because these actions apply to the
  // node as a whole. Null means no such name, and the callers then do nothing and log nothing.
  if (actor.empty()) return &node;
  ActorNode* target = nullptr;
  std::int32_t siteIndex = 0;
  return scope.FindHostSite(actor, target, siteIndex) ? target : nullptr;
}

void BaseActorController::CreateActorWithName(ActorScope& scope, ActorNode* current, const ActorEvent& actorEvent, const std::string& name,
                                              const std::vector<std::string>* aliases, std::string_view site,
                                              const std::vector<std::string>* siteOperations) {
  // The new actor is made by the controller of its own definition, which is usually not this one.
  // An entry holding a null controller is treated like a missing name: one error in the log,
  // nothing created, and the actions after it still run.
  const auto found = Dispatch->m_actorControllersByName.find(name);
  if (found == Dispatch->m_actorControllersByName.end() || found->second == nullptr) {
    Log::Error(ActorName + ": Cannot find actor type " + name + " when trying to create it.");
    return;
  }
  found->second->CreateActor(scope, current, actorEvent, aliases, site, siteOperations, false);
}

// Delivers to one node at most: the root's tree is searched first, then the orphans in their
// order, and the first match ends the search. With two nodes of the same name only the one reached
// first gets the event. BroadcastCustomEvent is the way to reach them all.
void BaseActorController::SendMessageToActorScope(ActorScope& scope, const std::string& target, const ActorEvent& actorEvent) {
  if (scope.Root && SendMessageToActorTree(*scope.Root, target, actorEvent)) return;
  for (const auto& orphan : scope.Orphans) {
    if (orphan && SendMessageToActorTree(*orphan, target, actorEvent)) return;
  }
}

// Searches depth first, a node before its children, and compares Name alone; aliases and host
// sites are not consulted here, unlike in FindTargetNode. The result tells the caller whether to
// go on with the next tree.
bool BaseActorController::SendMessageToActorTree(ActorNode& current, const std::string& target, const ActorEvent& actorEvent) {
  if (current.Name == target) {
    // The event is only queued, not handled here, so no node is destroyed while the recursion
    // still holds references into the tree.
    current.PendingEvents.push_back(actorEvent);
    return true;
  }
  for (const auto& child : current.Children) {
    if (child && SendMessageToActorTree(*child, target, actorEvent)) return true;
  }
  return false;
}

// --- Timers

void BaseActorController::CreateTimer(ActorScope& scope, ActorNode& node, const ActorAction::CreateTimer& proto) {
  // Timers are addressed by a number that is unique within the node, not by name. With LastTimerId
  // at 3, a new name gets id 4; running the action again for that name starts a second timer under
  // the same id 4.
  auto id = node.TimerNameToIds.find(proto.name());
  if (id == node.TimerNameToIds.end()) {
    // A name keeps its id for the node's whole life; every create_timer starts one more timer.
    node.LastTimerId = node.LastTimerId + 1;
    // Both maps are filled together, so that each id handed out can be turned back into its name.
    // A change that adds to one of them must add to the other.
    id = node.TimerNameToIds.emplace(proto.name(), node.LastTimerId).first;
    node.TimerIdToNames.insert_or_assign(node.LastTimerId, proto.name());
  }
  ActorTimerSystem::CreateTimer(Dispatch->CommandBuffer(), scope.Key, node.Actor, id->second, proto);
}

void BaseActorController::RemoveTimer(ActorNode& node, const ActorAction::RemoveTimer& proto) {
  // The name's entry stays in the maps after the removal, so a later create_timer with this name
  // gets the same id again. Since timers of one name share an id, the request cannot single out
  // one of them.
  const auto id = node.TimerNameToIds.find(proto.name());
  if (id == node.TimerNameToIds.end()) return;  // never started here
  ActorTimerSystem::RemoveTimer(Dispatch->CommandBuffer(), node.Actor, id->second);
}

// --- Site operations, names and variables

void BaseActorController::SetSiteOperations(ActorScope&, ActorNode& node, const ActorEvent& e,
                                            const ActorAction::SetSiteOperations& proto) {
  auto& entities = Dispatch->EntityManager;
  if (!entities.HasComponent<ModelActorComponent>(node.Actor) || !entities.HasComponent<ModelActorStateComponent>(node.Actor) ||
      !entities.HasBuffer<SiteOperationBufferElement>(node.Actor)) {
    return;  // a node without a model entity has nothing to place
  }
  // The model component is a copy, and `operations` below refers into that copy. The list is kept
  // in two places, its elements in the entity's buffer and its own state in the component, so
  // everything from here to the final store has to run through without an early return.
  ModelActorComponent model = entities.GetComponentData<ModelActorComponent>(node.Actor);
  const ModelActorStateComponent state = entities.GetComponentData<ModelActorStateComponent>(node.Actor);
  auto buffer = entities.GetBuffer<SiteOperationBufferElement>(node.Actor);
  SiteOperations& operations = model.HostSiteOperations;

  if (VivideUtil::IsInEditorPlayMode()) {
    // Only a warning for the level maker: nothing is refused.
    const std::int32_t count = operations.SiteOperationList.Count(buffer);
    if (count > MaxSiteOperationsInEditor) {
      Log::Error("Actor " + node.Name + " has too many (" + std::to_string(count) + ") site operations!");
    }
  }
  // A duration is stored as its reciprocal: 0.5 becomes a speed of 2, and 4 becomes 0.25. Zero and
  // negative durations give speed 0, which also keeps the division away from zero.
  operations.WeightSpeed = proto.duration() > 0 ? FP(1.0 / proto.duration()) : FP::Zero;
  // Replacing does not erase the old elements here. A Reset element is put into the list ahead of
  // the new operations, so it has to be added before the loop; with `append` set, the new
  // operations simply follow the existing ones.
  if (!proto.append()) {
    SiteOperationBufferElement reset;
    reset.Reset = true;
    operations.SiteOperationList.AddLast(buffer, reset, System.Random);
  }
  const Data::ActorData* catalog = Dispatch->Actors();
  for (const std::string& name : proto.site_operations()) {
    // IsNameValid first: the catalog's own lookup would log a second error for a missing name.
    const Data::ActorInfo* info = catalog && catalog->IsNameValid(name) ? catalog->GetActorInfo(name) : nullptr;
    // An actor that exists but is no site operation counts as not found too. Only that name is
    // skipped: the others are still added, and a Reset added above stays even if every name fails.
    if (info == nullptr || info->SiteOperation == nullptr) {
      Log::Error("Cannot find actor " + name);
      continue;
    }
    SiteOperationBufferElement element;
    element.SiteOperation = SiteOperation::FromProto(*info->SiteOperation, name);
    // Without an action target the operation keeps the direction and target it got from FromProto;
    // the event's direction is then not looked at either.
    if (!e.ActionTarget.IsNull()) {
      // A zero vector has no direction to look along, so a near-zero one leaves EventDirection as
      // it was instead of producing a meaningless rotation.
      if (!e.Direction.IsNearlyZero()) element.SiteOperation.EventDirection = FQuaternion::LookRotation(e.Direction);
      element.SiteOperation.ActionTarget = e.ActionTarget;
    }
    // Records how far the model's progress had come when the operation was added. `state` was read
    // once before the loop, so all operations of one action start from the same value.
    element.SiteOperation.InitialProgress = state.SiteOperationState.Progress;
    operations.SiteOperationList.AddLast(buffer, element, System.Random);
  }
  // Without this store the buffer would hold the new elements while the entity's list and
  // WeightSpeed stayed as they were.
  entities.SetComponentData(node.Actor, model);
}

void BaseActorController::CreateAliases(ActorScope&, ActorNode& node, const ActorAction::CreateAliases& proto) {
  // The two kinds of alias treat a repeated name differently: a host site entry keeps the first
  // value, an alias for another actor takes the last.
  for (const std::string& alias : proto.aliases()) {
    if (proto.actor().empty()) {
      // The node itself answers to the name; a host site of that name keeps its own index.
      node.HostSites.emplace(alias, 0);
    } else {
      // Only the actor's name is stored. It is not looked up here, so an alias may be created for
      // an actor that does not exist yet.
      node.Aliases.insert_or_assign(alias, proto.actor());  // a later entry for the alias replaces the earlier
    }
  }
}

// The expression is evaluated once, now, and the variable keeps the number; it does not follow
// later changes of what the expression read. The evaluation is finished before the assignment, so
// an expression reading the variable it sets gets the old value. No event context is passed,
// unlike in SetModelScale.
void BaseActorController::SetVariable(ActorScope&, ActorNode& node, const ActorAction::SetVariable& proto) {
  // An absent expression reads as its empty message, whose value is 0.
  node.Variables.insert_or_assign(proto.name(), node.GetValue(proto.value_expression()));
}

// --- Custom events

void BaseActorController::SendCustomEvent(ActorScope& scope, ActorNode& node, const ActorEvent& e,
                                          const ActorAction::SendCustomEvent& proto) {
  ActorNode* target = FindTargetNode(scope, node, proto.actor());
  if (target == nullptr) return;
  // The id must come from the receiving node, hence `*target` and not `node`. The two are the same
  // when the action names no actor, and the event then joins the node's own queue.
  target->PendingEvents.push_back(CustomEvent(*target, e, proto.identifier()));
}

// Goes through the root's tree and every orphan's tree without stopping at a match, unlike
// SendMessageToActorScope. The sender is not left out: it gets the event too if it matches.
void BaseActorController::BroadcastCustomEvent(ActorScope& scope, ActorNode&, const ActorEvent& e,
                                               const ActorAction::BroadcastCustomEvent& proto) {
  if (scope.Root) BroadcastCustomEventInTree(*scope.Root, e, proto);
  for (const auto& orphan : scope.Orphans) {
    if (orphan) BroadcastCustomEventInTree(*orphan, e, proto);
  }
}

void BaseActorController::BroadcastCustomEventInTree(ActorNode& node, const ActorEvent& e, const ActorAction::BroadcastCustomEvent& proto) {
  // An empty actor name matches every node. A node that does not match is still descended into, so
  // a matching child under it is reached.
  if (proto.actor().empty() || node.HasName(proto.actor())) node.PendingEvents.push_back(CustomEvent(node, e, proto.identifier()));
  for (const auto& child : node.Children) {
    if (child) BroadcastCustomEventInTree(*child, e, proto);
  }
}

// --- Colours, tint and outline

void BaseActorController::SetTintColor(ActorScope& scope, ActorNode& node, const ActorEvent&, const ActorAction::SetTintColor& proto) {
  ActorNode* target = FindTargetNode(scope, node, proto.actor());
  if (target == nullptr || !proto.has_color()) return;  // no colour: nothing to tint with
  std::int32_t labelId = 0;
  // Tints are kept apart by label, and each label gets a number on the target node. Tints without
  // a label share id 0. The first label used on a node gets 1, the next 2, and using the first
  // again finds 1.
  if (proto.has_priority_label() && !proto.priority_label().label().empty()) {
    const std::string& label = proto.priority_label().label();
    const auto known = target->LabelIds.find(label);
    if (known != target->LabelIds.end()) {
      labelId = known->second;
    } else {
      // The new id is the map's size plus one, which stays unique only as long as no entry is
      // removed. With labels 1 and 2 present, dropping the first would make the next new label 2
      // again.
      labelId = static_cast<std::int32_t>(target->LabelIds.size()) + 1;
      target->LabelIds.emplace(label, labelId);
    }
  }
  // The priority is taken from the message even if its label is empty; the default applies only
  // when the whole priority_label is absent.
  const std::int32_t priority = proto.has_priority_label() ? proto.priority_label().priority() : DefaultTintColorPriority;
  const ActorColor color = OpaqueColor(proto.color());
  // The component has room for one tint command. If two actions tint the same target before the
  // animation pass reads it, the later one's colour, label and priority replace the earlier one's.
  ChangeComponent<ModelActorMiscCommandComponent>(Dispatch->EntityManager, target->Actor, [&](ModelActorMiscCommandComponent& command) {
    command.SetTintColor = true;
    command.Color = color;
    command.TintColorLabelId = labelId;
    command.TintColorPriority = priority;
  });
}

void BaseActorController::ClearTintColor(ActorScope& scope, ActorNode& node, const ActorEvent&, const ActorAction::ClearTintColor& proto) {
  ActorNode* target = FindTargetNode(scope, node, proto.actor());
  if (target == nullptr) return;
  std::int32_t labelId = -1;  // every layer
  // An empty label means all layers (-1), which is not the same as the layer of the unlabelled
  // tints (0).
  if (!proto.label().empty()) {
    const auto known = target->LabelIds.find(proto.label());
    if (known == target->LabelIds.end()) return;  // a label the node never used has no layer
    labelId = known->second;
  }
  ChangeComponent<ModelActorMiscCommandComponent>(Dispatch->EntityManager, target->Actor, [&](ModelActorMiscCommandComponent& command) {
    command.TintColorLabelId = labelId;
    command.ClearTintColor = true;
  });
}

void BaseActorController::SetTeamColor(ActorScope& scope, ActorNode& node, const ActorEvent&, const ActorAction::SetTeamColor& proto) {
  ActorNode* target = FindTargetNode(scope, node, proto.actor());
  if (target == nullptr) return;
  // Both colours are written each time. A message with only the first colour therefore sets the
  // second to "no team colour" instead of keeping an earlier one.
  ChangeComponent<ModelActorMiscCommandComponent>(Dispatch->EntityManager, target->Actor, [&](ModelActorMiscCommandComponent& command) {
    command.SetTeamColor = true;
    command.TeamColor = TeamColorOf(proto.has_color(), proto.color());
    command.SecondTeamColor = TeamColorOf(proto.has_second_color(), proto.second_color());
  });
}

void BaseActorController::SetShadowHeight(ActorScope& scope, ActorNode& node, const ActorEvent&,
                                          const ActorAction::SetShadowHeight& proto) {
  ActorNode* target = FindTargetNode(scope, node, proto.actor());
  if (target == nullptr) return;
  // The flag tells the animation pass that a height was given, and the value is passed on as it
  // is, so 0 is a real height and not "unchanged".
  ChangeComponent<ModelActorMiscCommandComponent>(Dispatch->EntityManager, target->Actor, [&](ModelActorMiscCommandComponent& command) {
    command.SetShadowHeight = true;
    command.ShadowHeight = static_cast<float>(proto.shadow_height());
  });
}

void BaseActorController::SetOutlineDisplay(ActorScope& scope, ActorNode& node, const ActorEvent&, const ActorAction::SetOutline& proto) {
  ActorNode* target = FindTargetNode(scope, node, proto.actor());
  if (target == nullptr) return;
  // outline_display is not read: this action always switches the outline on, clear_outline off.
  const float width = proto.outline_width() > 0 ? static_cast<float>(proto.outline_width()) : 1.0f;
  const auto& c = proto.outline_color();
  // A missing or all-zero colour gives opaque black; (255, 0, 0) gives (1, 0, 0, 1). The alpha of
  // the message has no influence.
  const ActorColor color =
      proto.has_outline_color() && (c.r() != 0 || c.g() != 0 || c.b() != 0) ? OpaqueColor(c) : ActorColor{0.0f, 0.0f, 0.0f, 1.0f};
  ChangeComponent<ModelActorMiscCommandComponent>(Dispatch->EntityManager, target->Actor, [&](ModelActorMiscCommandComponent& command) {
    command.SetOutlineDisplay = true;
    command.OutlineWidth = width;
    command.OutlineColor = color;
  });
}

void BaseActorController::ClearOutlineDisplay(ActorScope& scope, ActorNode& node, const ActorEvent&,
                                              const ActorAction::ClearOutline& proto) {
  ActorNode* target = FindTargetNode(scope, node, proto.actor());
  if (target == nullptr) return;
  // Clearing has a flag of its own and leaves the stored width and colour alone.
  ChangeComponent<ModelActorMiscCommandComponent>(Dispatch->EntityManager, target->Actor,
                                                  [](ModelActorMiscCommandComponent& command) { command.ClearOutline = true; });
}

// --- Mesh effects and visibility

namespace {

// Mesh effects exist on GPU-animated and prop models only.
bool HasMeshEffects(Platform::Ecs::EntityManager& entities, Platform::Ecs::Entity actor) {
  // The type can be read only if ActorComponent is there, so presence is tested first. For an
  // entity that fails either test, or has another resource type, the mesh effect actions end
  // without a message.
  if (!entities.HasComponent<ActorComponent>(actor) || !entities.HasComponent<ModelActorMiscCommandComponent>(actor)) return false;
  const Data::ActorResourceType type = entities.GetComponentData<ActorComponent>(actor).AnimationType;
  return type == Data::ActorResourceType::GpuAnimation || type == Data::ActorResourceType::PropModel;
}

// The renderer's id of a mesh effect; -1 for a name it does not have (or with no GPU renderer).
std::int32_t MeshEffectId(const ActorRenderers& renderers, const std::string& effect) {
  return renderers.Gpu ? renderers.Gpu->GetMeshEffectId(effect) : -1;
}

}  // namespace

void BaseActorController::SetMeshEffect(ActorScope& scope, ActorNode& node, const ActorEvent&, const ActorAction::SetMeshEffect& proto) {
  ActorNode* target = FindTargetNode(scope, node, proto.actor());
  if (target == nullptr || !HasMeshEffects(Dispatch->EntityManager, target->Actor)) return;
  // An unknown effect name does not stop the action: -1 is stored and the command flag is still
  // set.
  const std::int32_t effectId = MeshEffectId(Dispatch->Renderers, proto.effect());
  ChangeComponent<ModelActorMiscCommandComponent>(Dispatch->EntityManager, target->Actor, [&](ModelActorMiscCommandComponent& command) {
    command.SetMeshEffect = true;
    command.EffectId = effectId;
  });
}

void BaseActorController::ApplyMeshEffect(ActorScope& scope, ActorNode& node, const ActorEvent&,
                                          const ActorAction::ApplyMeshEffect& proto) {
  // Goes through the command slots, so several effects can be applied to one actor in the same
  // frame. SetMeshEffect has a single EffectId, where the last action wins.
  AddMiscCommand(scope, node, proto.actor(), MiscCommandType::ApplyMeshEffect, MeshEffectId(Dispatch->Renderers, proto.effect()));
}

void BaseActorController::RemoveMeshEffect(ActorScope& scope, ActorNode& node, const ActorEvent&,
                                           const ActorAction::RemoveMeshEffect& proto) {
  AddMiscCommand(scope, node, proto.actor(), MiscCommandType::RemoveMeshEffect, MeshEffectId(Dispatch->Renderers, proto.effect()));
}

void BaseActorController::AddMiscCommand(ActorScope& scope, ActorNode& node, const std::string& actorName, MiscCommandType type,
                                         std::int32_t effectId) {
  ActorNode* target = FindTargetNode(scope, node, actorName);
  if (target == nullptr || !HasMeshEffects(Dispatch->EntityManager, target->Actor)) return;
  ChangeComponent<ModelActorMiscCommandComponent>(Dispatch->EntityManager, target->Actor, [&](ModelActorMiscCommandComponent& command) {
    // The animation pass carries out and clears the slots every frame: at most four per frame.
    for (std::int32_t i = 0; i < MaxMiscCommandsPerFrame; ++i) {
      // The first free slot is taken, which keeps the commands in the order of the actions: with
      // two slots in use, the next command goes to index 2. When none is free the command is
      // dropped and logged, and the earlier ones stay.
      if (command.OtherCommands[i].Type == MiscCommandType::None) {
        command.OtherCommands[i] = {type, effectId};
        return;
      }
    }
    Log::Error("Too many ApplyMeshEffect/RemoveMeshEffect actions on the same actor in one frame. Only " +
               std::to_string(MaxMiscCommandsPerFrame) + " are allowed.");
  });
}

void BaseActorController::SetVisibility(ActorScope& scope, ActorNode& node, const ActorEvent& e, const ActorAction::SetVisibility& proto) {
  if (Dispatch->Shared != nullptr && Dispatch->Shared->IsEditorMode) {
    // In the level editor hidden actors stay visible, marked by the stealth effect.
    ActorAction::SetMeshEffect stealth;
    stealth.set_effect("Stealth");
    SetMeshEffect(scope, node, e, stealth);
    return;
  }
  ActorNode* target = FindTargetNode(scope, node, proto.actor());
  if (target == nullptr) return;
  ChangeComponent<ModelActorMiscCommandComponent>(Dispatch->EntityManager, target->Actor, [&](ModelActorMiscCommandComponent& command) {
    // Visibility alone could not tell "hide" from "no command", since both would be false; the
    // separate flag makes the difference.
    command.SetVisibility = true;
    command.Visibility = proto.visibility();
  });
}

// --- Model scale, shadow and scale multiplier

void BaseActorController::SetModelScale(ActorScope& scope, ActorNode& node, const ActorEvent& e, const ActorAction::SetModelScale& proto) {
  ActorNode* target = FindTargetNode(scope, node, proto.actor());
  if (target == nullptr) return;
  // The fixed scale and the expressions are summed, not multiplied: 1.0 with expressions worth
  // 0.25 and 0.5 gives 1.75.
  float scale = static_cast<float>(proto.model_scale());
  // The expressions read the scope's root, not the target; a scope left with orphans only has
  // no root to read, and its expressions add nothing.
  if (scope.Root) {
    for (const auto& expression : proto.model_scale_expression()) scale += scope.Root->GetValue(expression, e.EventContext).AsFloat();
  }
  // Applied to the finished sum, so 0.5 plus an expression worth -0.75 ends at 1 and not at -0.25.
  // A scale of 0 becomes 1 too, so this action cannot shrink a model to nothing.
  if (scale <= 0.0f) scale = 1.0f;
  ChangeComponent<ModelActorComponent>(Dispatch->EntityManager, target->Actor, [&](ModelActorComponent& model) {
    // With a duration ModelScale is left as it is, so the change starts from the present size.
    if (proto.duration() > 0) {
      model.TargetModelScale = scale;  // the animation pass moves ModelScale there
      model.TargetModelScaleDuration = static_cast<float>(proto.duration());
    } else {
      model.ModelScale = scale;
      // The target is set along with the scale and the duration cleared; otherwise the target of
      // an earlier timed change would remain and could pull the model away from its new size.
      model.TargetModelScale = scale;
      model.TargetModelScaleDuration = 0.0f;
    }
  });
}

void BaseActorController::SetShadow(ActorScope& scope, ActorNode& node, const ActorEvent&, const ActorAction::SetShadow& proto) {
  ActorNode* target = FindTargetNode(scope, node, proto.actor());
  if (target == nullptr) return;
  // The component stores the opposite of the message: shadow_display false sets HideShadow to
  // true.
  ChangeComponent<ModelActorComponent>(Dispatch->EntityManager, target->Actor,
                                       [&](ModelActorComponent& model) { model.HideShadow = !proto.shadow_display(); });
}

void BaseActorController::SetScaleMultiplier(ActorScope& scope, ActorNode& node, const ActorEvent&,
                                             const ActorAction::SetScaleMultiplier& proto) {
  ActorNode* target = FindTargetNode(scope, node, proto.actor());
  if (target == nullptr || !proto.has_scale()) return;  // no scale: a zero multiplier would hide the model
  // Only a missing scale is refused above. The three axes are taken as they come, so a message
  // that sets x and leaves out y and z stores zeros for those two; a uniform scale has to give all
  // three.
  const FVector multiplier(FP(proto.scale().x()), FP(proto.scale().y()), FP(proto.scale().z()));
  ChangeComponent<ModelActorComponent>(Dispatch->EntityManager, target->Actor,
                                       [&](ModelActorComponent& model) { model.ScaleMultiplier = multiplier; });
}

// --- Sound, music and camera

void BaseActorController::PlayMusic(ActorScope&, ActorNode&, const ActorEvent&, const ActorAction::PlayMusic& proto) {
  // Without a sound manager the action does nothing. The clip map may be null as well and is
  // handed on unchecked, so the manager has to cope with that.
  if (SoundManager* sound = Dispatch->Renderers.Sound)
    sound->PlayMusic(Dispatch->ActionServices.UsedSoundClips, proto.music_name(), proto.push());
}

void BaseActorController::PlaySound(ActorScope&, ActorNode&, const ActorEvent&, const ActorAction::PlaySound& proto) {
  if (SoundManager* sound = Dispatch->Renderers.Sound) {
    // The scope and the node are not used, so the sound is requested by name and volume alone,
    // with no position.
    sound->TryPlaySoundByNameOrPath(Dispatch->ActionServices.UsedSoundClips, proto.sound_name(), static_cast<float>(proto.volume()));
  }
}

void BaseActorController::StopMusic(ActorScope&, ActorNode&, const ActorEvent&, const ActorAction::StopMusic& proto) {
  if (SoundManager* sound = Dispatch->Renderers.Sound) sound->StopMusic(proto.pop());
}

void BaseActorController::ShakeCamera(ActorScope&, ActorNode&, const ActorEvent&, const ActorAction::ShakeCamera& proto) {
  ICameraShake* camera = Dispatch->ActionServices.Camera;
  if (camera == nullptr) return;
  // The defaults apply as a whole or not at all. If parameters are given with only a strength of
  // 0.3, duration and vibrato come from the message's unset fields and not from DefaultDuration
  // and DefaultVibrato.
  if (!proto.has_parameters()) {
    camera->Shake(ICameraShake::DefaultDuration, ICameraShake::DefaultStrength, ICameraShake::DefaultVibrato);
    return;
  }
  const auto& parameters = proto.parameters();
  camera->Shake(static_cast<float>(parameters.duration()), static_cast<float>(parameters.strength()), parameters.vibrato());
}

}  // namespace VORN::Engine::Presentation
