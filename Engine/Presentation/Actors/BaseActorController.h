#pragma once
// BaseActorController: the controller of one unit or model actor definition. It runs the
// definition's event terms against the actor events that reach the nodes it created: which
// terms create an actor by themselves, how one term matches one event, how a node's queue is
// drained, what destroying a node does (BaseActorController.cpp), and what each actor action
// does (ActorActions.cpp). Model actors (ModelActorController) create the nodes and their
// entities and turn animation requests into the entity's command component.
//
// A controller lives as long as the actor dispatch and the actor system it belongs to, which
// must outlive it, as must the unit facts. Main thread only.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Data/Catalogs/ActorData.h"
#include "Engine/Presentation/Actors/AnimationClipKey.h"
#include "Engine/Simulation/Actors/ActorSystem.h"
#include "math/FP.h"
#include "vorn/engine/actor.pb.h"

namespace VORN::Engine::Presentation {

class ActorDispatch;
class ActorNode;
class ActorScope;
class ActorUnitFacts;
enum class MiscCommandType : std::int32_t;  // ModelActorComponents.h

class BaseActorController {
 public:
  using FP = Common::FixedPointMath::FP;
  using ActorEvent = Simulation::ActorSystem::ActorEvent;
  using ActorAction = ::vorn::engine::proto::ActorAction;
  using ActorActionTerm = Data::ActorActionTerm;
  using Names = std::span<const std::string>;

  // Made zero for each event ProcessEvent handles and handed to every action run for it.
  struct ActionContext {
    std::int32_t NewTimerCount = 0;
  };

  // `dispatch` may be null only where no action reaches it (tests of matching and expressions);
  // `unitFacts` may be null: the unit kinds of expressions then read 0. Builds CreateItems.
  BaseActorController(Simulation::ActorSystem& system, ActorDispatch* dispatch, const Data::ActorInfo& data,
                      const ActorUnitFacts* unitFacts);
  virtual ~BaseActorController() = default;
  BaseActorController(const BaseActorController&) = delete;
  BaseActorController& operator=(const BaseActorController&) = delete;

  Simulation::ActorSystem& System;
  ActorDispatch* const Dispatch;
  const std::string ActorName;
  std::span<const ActorActionTerm> ActionItems;  // the catalog's terms in catalog order; empty when it has none
  std::vector<const ActorActionTerm*> CreateItems;  // the terms that create an actor of this definition

  // --- Virtual operations, in slot order
  // Creates a node of this definition in `scope` under `parent` (null: the scope's root).
  // `aliases` and `siteOperationNames` may be null (absent) or point at a list.
  virtual ActorNode* CreateActor(ActorScope& scope, ActorNode* parent, const ActorEvent& actorEvent, const std::vector<std::string>* aliases,
                                 std::string_view siteName, const std::vector<std::string>* siteOperationNames, bool detached) = 0;
  // Called for each event a node handles, before the event is matched against the terms.
  // True: the event is consumed and the node is gone; false: matching goes on.
  virtual bool OnEvent(ActorScope& scope, ActorNode& node, const ActorEvent& e);
  virtual void StopAnimation(ActorScope& scope, ActorNode& node, std::int32_t clip, AnimationClipKeyData key) {}
  virtual void PlayAnimation(ActorScope& scope, ActorNode& node, std::int32_t clip, AnimationClipKeyData key, FP speedMultiplier,
                             FP animationDuration, bool useRealTimer) {}
  virtual void PauseAnimation(ActorScope& scope, ActorNode& node, std::int32_t clip, AnimationClipKeyData key) {}
  virtual void ResumeAnimation(ActorScope& scope, ActorNode& node, std::int32_t clip, AnimationClipKeyData key) {}
  virtual void SetWalkAnimation(ActorNode& node, std::int32_t clip) {}
  virtual void SetIdleAnimation(ActorNode& node, std::int32_t clip) {}

  // --- Terms and events
  // Adds this controller under the event type of every creation term.
  void RegisterCreateTerms(std::map<Data::ActorEventType, std::vector<BaseActorController*>>& byType);
  // Runs the creation terms for one event, before the event is queued on the scope's nodes.
  void ProcessCreateEvent(ActorScope& scope, const ActorEvent& e);
  // Whether `term` fires for `e` at `node` (may be null); records the last-matched fields and,
  // with a node, the node's action target.
  bool MatchActionTerm(ActorScope& scope, ActorNode* node, const ActorActionTerm& term, const ActorEvent& e);
  // Drains the node's queue; true when the node was destroyed (remaining events stay queued).
  // An event that raises is logged with its type and entity and the drain goes on with the next
  // one, unless the event destroyed the node first.
  bool ProcessPendingEvents(ActorScope& scope, ActorNode& node);
  // Handles one event at one node; true when the node was destroyed. Raises std::out_of_range
  // for a compiled actor action whose index the actor system does not hold.
  bool ProcessEvent(ActorScope& scope, ActorNode& node, const ActorEvent& e);
  // Removes the node from its scope (its children become orphans, each with an ActorOrphan
  // event), tells beams hanging on it, and marks its entity for removal.
  virtual void Destroy(ActorScope& scope, ActorNode& node);

  // --- Actions (ActorActions.cpp)
  // Runs the actions in order; true when one of them destroyed the node.
  bool RunActions(ActorScope& scope, ActorNode& node, const ActorEvent& e,
                  const google::protobuf::RepeatedPtrField<ActorAction>& actions, ActionContext& context);
  // Runs one action; true only for a destroy of the current node.
  bool RunAction(ActorScope& scope, ActorNode& node, const ActorEvent& e, const ActorAction& action, ActionContext& context);

  // --- The actions' operations (ActorActions.cpp). `node` is the node that runs the action;
  // the appearance operations act on the node their message's `actor` names (empty: `node`)
  // and do nothing when no node of the scope has that name.
  static constexpr std::int32_t MaxMiscCommandsPerFrame = 4;
  static constexpr std::int32_t MaxSiteOperationsInEditor = 15;
  static constexpr std::int32_t DefaultTintColorPriority = 50;
  // The node `actor` names, or `node` when it is empty; null when no node answers to the name.
  ActorNode* FindTargetNode(ActorScope& scope, ActorNode& node, const std::string& actor) const;
  // Creates an actor of the definition `name` as a child of `current`.
  void CreateActorWithName(ActorScope& scope, ActorNode* current, const ActorEvent& actorEvent, const std::string& name,
                           const std::vector<std::string>* aliases, std::string_view site,
                           const std::vector<std::string>* siteOperations);
  // Queues `actorEvent` on the first node named `target`: the root's tree, then each orphan's.
  void SendMessageToActorScope(ActorScope& scope, const std::string& target, const ActorEvent& actorEvent);
  // Queues `actorEvent` on the first node of the tree (depth first) whose own name is `target`.
  static bool SendMessageToActorTree(ActorNode& current, const std::string& target, const ActorEvent& actorEvent);
  void CreateTimer(ActorScope& scope, ActorNode& node, const ActorAction::CreateTimer& proto);
  void RemoveTimer(ActorNode& node, const ActorAction::RemoveTimer& proto);
  void SetSiteOperations(ActorScope& scope, ActorNode& node, const ActorEvent& e, const ActorAction::SetSiteOperations& proto);
  static void CreateAliases(ActorScope& scope, ActorNode& node, const ActorAction::CreateAliases& proto);
  static void SetVariable(ActorScope& scope, ActorNode& node, const ActorAction::SetVariable& proto);
  void SendCustomEvent(ActorScope& scope, ActorNode& node, const ActorEvent& e, const ActorAction::SendCustomEvent& proto);
  static void BroadcastCustomEvent(ActorScope& scope, ActorNode& node, const ActorEvent& e,
                                   const ActorAction::BroadcastCustomEvent& proto);
  static void BroadcastCustomEventInTree(ActorNode& node, const ActorEvent& e, const ActorAction::BroadcastCustomEvent& proto);
  void SetTintColor(ActorScope& scope, ActorNode& node, const ActorEvent& e, const ActorAction::SetTintColor& proto);
  void ClearTintColor(ActorScope& scope, ActorNode& node, const ActorEvent& e, const ActorAction::ClearTintColor& proto);
  void SetTeamColor(ActorScope& scope, ActorNode& node, const ActorEvent& e, const ActorAction::SetTeamColor& proto);
  void SetShadowHeight(ActorScope& scope, ActorNode& node, const ActorEvent& e, const ActorAction::SetShadowHeight& proto);
  void SetMeshEffect(ActorScope& scope, ActorNode& node, const ActorEvent& e, const ActorAction::SetMeshEffect& proto);
  void ApplyMeshEffect(ActorScope& scope, ActorNode& node, const ActorEvent& e, const ActorAction::ApplyMeshEffect& proto);
  void RemoveMeshEffect(ActorScope& scope, ActorNode& node, const ActorEvent& e, const ActorAction::RemoveMeshEffect& proto);
  void SetVisibility(ActorScope& scope, ActorNode& node, const ActorEvent& e, const ActorAction::SetVisibility& proto);
  void SetModelScale(ActorScope& scope, ActorNode& node, const ActorEvent& e, const ActorAction::SetModelScale& proto);
  void SetShadow(ActorScope& scope, ActorNode& node, const ActorEvent& e, const ActorAction::SetShadow& proto);
  void SetScaleMultiplier(ActorScope& scope, ActorNode& node, const ActorEvent& e, const ActorAction::SetScaleMultiplier& proto);
  void SetOutlineDisplay(ActorScope& scope, ActorNode& node, const ActorEvent& e, const ActorAction::SetOutline& proto);
  void ClearOutlineDisplay(ActorScope& scope, ActorNode& node, const ActorEvent& e, const ActorAction::ClearOutline& proto);
  // Puts the command {type, effectId} into the first free slot of the target's one-frame
  // commands; with every slot taken it logs and drops the command.
  void AddMiscCommand(ActorScope& scope, ActorNode& node, const std::string& actorName, MiscCommandType type, std::int32_t effectId);
  void PlayMusic(ActorScope& scope, ActorNode& node, const ActorEvent& e, const ActorAction::PlayMusic& proto);
  void PlaySound(ActorScope& scope, ActorNode& node, const ActorEvent& e, const ActorAction::PlaySound& proto);
  void StopMusic(ActorScope& scope, ActorNode& node, const ActorEvent& e, const ActorAction::StopMusic& proto);
  void ShakeCamera(ActorScope& scope, ActorNode& node, const ActorEvent& e, const ActorAction::ShakeCamera& proto);

  // A whole number from minValue to maxValue, both included, from the actor system's generator.
  std::int32_t RandomInt(std::int32_t minValue, std::int32_t maxValue) { return System.Random.Next(minValue, maxValue); }
  // What the unit kinds of expressions read; null when there is nothing to read.
  const ActorUnitFacts* UnitFacts() const noexcept { return m_unitFacts; }

  // The fields the last matching event left, shared by every node of this controller.
  AnimationClipKeyData LastMatchedAnimationClipKey() const noexcept { return m_lastMatchedAnimationClipKey; }
  FP LastMatchedEventAnimationSpeedMultiplierFactor() const noexcept { return m_lastMatchedEventAnimationSpeedMultiplierFactor; }
  FP LastMatchedEventAnimationDuration() const noexcept { return m_lastMatchedEventAnimationDuration; }

 protected:
  AnimationClipKeyData m_lastMatchedAnimationClipKey;
  FP m_lastMatchedEventAnimationSpeedMultiplierFactor;
  FP m_lastMatchedEventAnimationDuration;

 private:
  const ActorUnitFacts* m_unitFacts;
};

inline bool BaseActorController::OnEvent(ActorScope&, ActorNode&, const ActorEvent&) { return false; }

}  // namespace VORN::Engine::Presentation
