#pragma once
// ActorNode: one live actor, a node of an actor scope's tree, created by the controller of one
// actor definition and bound to one model entity of the presentation world. It carries the names
// by which actions and other nodes find it, its variables, the ids of its timers, custom events
// and tint labels, and the queue of actor events waiting for it; and it evaluates actor
// expressions (ActorExpressions in actor.proto) to fixed-point numbers.
//
// Ownership: a node is held by shared pointers: its scope's Root or Orphans, or its parent's
// Children, and by whoever is walking the tree while a node may destroy itself. Parent, Scope and
// Controller are plain pointers: a parent clears Parent in each child before it goes (the child
// becomes an orphan), the scope map keeps a scope while it has a root or orphans, and
// controllers live as long as the actor system. The constructor does not add the node to its parent's Children; its
// creator does.
//
// Every container only grows: variables are overwritten, while names, aliases and the ids of
// timers, custom events and labels are added and never removed. The maps are ordered by name, so
// nothing depends on hash order. Main thread only.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Presentation/Actors/AnimationClipKey.h"
#include "Engine/Simulation/Actors/ActorSystem.h"
#include "math/FP.h"
#include "platform/ecs/Entity.h"
#include "vorn/engine/actor.pb.h"

namespace VORN::Engine::Presentation {

class ActorScope;
class BaseActorController;

// The first-in first-out queue of a node's events. It keeps its storage: a node takes a few
// events every frame and drains them, so once the queue has grown to a frame's worth, queueing
// allocates nothing. Pushing may move the queued events (as in a vector): hold copies, not
// references, across a push_back.
class ActorEventQueue {
 public:
  using ActorEvent = Simulation::ActorSystem::ActorEvent;
  using const_iterator = std::vector<ActorEvent>::const_iterator;

  ActorEventQueue() = default;
  ActorEventQueue(std::initializer_list<ActorEvent> events) : m_items(events) {}
  ActorEventQueue& operator=(std::initializer_list<ActorEvent> events) {
    m_items.assign(events);
    m_head = 0;
    return *this;
  }

  bool empty() const noexcept { return m_head == m_items.size(); }
  std::size_t size() const noexcept { return m_items.size() - m_head; }
  const ActorEvent& front() const { return m_items[m_head]; }
  const ActorEvent& back() const { return m_items.back(); }
  const_iterator begin() const noexcept { return m_items.begin() + static_cast<std::ptrdiff_t>(m_head); }
  const_iterator end() const noexcept { return m_items.end(); }

  void push_back(const ActorEvent& e) {
    // Full, with handled events at the front: their room is reused before the storage grows.
    if (m_head != 0 && m_items.size() == m_items.capacity()) {
      m_items.erase(m_items.begin(), m_items.begin() + static_cast<std::ptrdiff_t>(m_head));
      m_head = 0;
    }
    m_items.push_back(e);
  }
  void pop_front() {
    if (++m_head == m_items.size()) clear();
  }
  void clear() noexcept {
    m_items.clear();
    m_head = 0;
  }

 private:
  std::vector<ActorEvent> m_items;  // the queue is [m_head, end)
  std::size_t m_head = 0;
};

class ActorNode {
 public:
  using FP = Common::FixedPointMath::FP;
  using ActorEvent = Simulation::ActorSystem::ActorEvent;
  using ActorEventContext = ActorEvent::ActorEventContext;
  using Expressions = ::vorn::engine::proto::ActorExpressions;
  template <class Value>
  using NameMap = std::map<std::string, Value, std::less<>>;

  ActorNode(BaseActorController* controller, Platform::Ecs::Entity actor, ActorNode* parent, std::string name, ActorScope* scope);
  ActorNode(const ActorNode&) = delete;
  ActorNode& operator=(const ActorNode&) = delete;

  // --- Fields
  ActorNode* Parent;  // none for a scope's root and for orphans
  std::vector<std::shared_ptr<ActorNode>> Children;  // in creation order
  std::string Name;  // the actor definition's name
  BaseActorController* Controller;  // the controller that created the node
  Platform::Ecs::Entity Actor;  // the node's model entity in the presentation world
  ActorScope* Scope;  // the scope the node belongs to
  // Every name the node answers to, with a host-site index: the definition's name and aliases
  // with 0, the model's host sites with their indices.
  NameMap<std::int32_t> HostSites;
  NameMap<std::string> Aliases;  // alias -> the name it stands for
  ActorEventQueue PendingEvents;  // events waiting to be handled here, oldest first
  AnimationClipKey RunningClipKey;  // the clip the model controller last started
  AnimationClipValue RunningClipValue;
  std::int32_t LastTimerId = 0;  // the last timer id handed out here
  NameMap<std::int32_t> TimerNameToIds;
  std::map<std::int32_t, std::string> TimerIdToNames;
  NameMap<FP> Variables;
  NameMap<std::int32_t> EventIds;  // custom-event identifier -> id on this node
  NameMap<std::int32_t> LabelIds;  // tint-colour label -> id on this node

  // --- Names
  // Whether the node answers to `name`, after one step of alias mapping.
  bool HasName(std::string_view name) const;
  // The first node of this node's tree, depth first with children in order, whose host sites
  // hold the name; each node first maps the name through its own aliases and hands the mapped
  // name on to its children. False with a null node and index 0 when none does.
  bool FindHostSiteInTree(std::string_view name, ActorNode*& node, std::int32_t& siteIndex);
  // The id of a custom-event identifier on this node: ids start at 1 and count the identifiers
  // seen, and an identifier keeps its id.
  std::int32_t AllocateEventId(std::string_view name);

  // --- Expressions
  // The value of an expression at this node. Truth is any non-zero value; comparisons and the
  // logic kinds give exactly 1 or 0. Only this expression itself sees `eventContext`: whatever
  // is nested inside it is evaluated with the empty context (radius 0, not a critical hit). An
  // operand message the data leaves out reads as its empty message, whose value is 0.
  //
  // random_int draws from the actor system's generator through the controller (no controller:
  // no draw, the lower bound). The unit kinds read the unit of the node's scope through the
  // controller's unit facts, and give 0 when the scope is not a unit's, the unit no longer
  // exists or there is nothing to read. A viewer_has_alliance_type outside the four types logs "Unhandled alliance type: <value>"
  // for an existing unit and reads 0.
  FP GetValue(const Expressions::Expression& expression, const ActorEventContext& eventContext = {}) const;
  FP GetValue(const Expressions::Value& value) const;
  FP GetValue(const Expressions::IfExpression::Condition& condition) const;
  FP GetValue(const Expressions::SubtractExpression::ChildExpression& child) const;
  FP GetValue(const Expressions::LogicNotExpression::ChildExpression& child) const;

 private:
  FP GetValue(const Expressions::CompareExpression& compare) const;
  FP GetValue(const Expressions::AddExpression& add) const;
  FP GetValue(const Expressions::MultiplyExpression& multiply) const;
  FP GetValue(const Expressions::DivideExpression& divide) const;
  FP GetValue(const Expressions::SubtractExpression& subtract) const;
  FP GetValue(const Expressions::IfExpression& ifExpression) const;
  FP GetValue(const Expressions::LogicNotExpression& logicNot) const;
  FP GetValue(const Expressions::LogicAndExpression& logicAnd) const;
  FP GetValue(const Expressions::LogicOrExpression& logicOr) const;
  FP GetValue(const Expressions::VariableValue& variable) const;
  FP GetValue(const Expressions::RandomIntValue& randomInt) const;
};

}  // namespace VORN::Engine::Presentation
