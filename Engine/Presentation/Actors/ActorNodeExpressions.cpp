// The actor expression evaluator of ActorNode: every expression is an FP number, true when it is
// not zero. Operands are evaluated in the order the data lists them (left before right, lists
// front to back), which fixes the order of random draws.

#include "Engine/Presentation/Actors/ActorNode.h"
#include "Engine/Presentation/Actors/ActorScope.h"
#include "Engine/Presentation/Actors/ActorUnitFacts.h"
#include "Engine/Presentation/Actors/BaseActorController.h"

namespace VORN::Engine::Presentation {

namespace {

using FP = Common::FixedPointMath::FP;
using Expressions = ActorNode::Expressions;

using Platform::Ecs::Entity;

// Comparisons and logic give exactly 0 or 1, so their results can be used in arithmetic: adding
// the compares 5 > 3 and 2 > 4 gives 1, the number that hold.
constexpr FP Truth(bool value) noexcept { return value ? FP::One : FP::Zero; }

// `read(facts, unit)` for the unit of the node's scope; 0 when the scope is not a unit's or the
// controller has no unit facts. The facts give 0 for a unit that no longer exists.
template <class Read>
FP ReadUnit(const ActorNode& node, Read read) {
  // The type check comes before the entity is used because scopes of the other source types hold
  // either no entity or a presentation entity, which must not be looked up among the simulation's
  // units.
  const ActorScope* scope = node.Scope;
  if (scope == nullptr || scope->Source.Type != ActorScopeSourceType::Unit || node.Controller == nullptr) return FP::Zero;
  const ActorUnitFacts* facts = node.Controller->UnitFacts();
  // `read` runs only once scope, controller and facts are all known to be there, so the callbacks
  // below use the facts without checks of their own.
  return facts == nullptr ? FP::Zero : read(*facts, scope->Source.Entity);
}

// Expression and Value both come through here, so a weapon range reads the same in either message.
// The name is passed on even when empty, which asks for the largest range among the enabled
// weapons.
FP WeaponRange(const ActorNode& node, const Expressions::UnitWeaponRange& range) {
  return ReadUnit(node, [&](const ActorUnitFacts& facts, Entity unit) { return facts.WeaponRange(unit, range.weapon()); });
}

FP AbilityRange(const ActorNode& node, const Expressions::UnitAbilityRange& range) {
  return ReadUnit(node, [&](const ActorUnitFacts& facts, Entity unit) { return facts.AbilityRange(unit, range.ability()); });
}

}  // namespace

// --- The expression and the choice messages

FP ActorNode::GetValue(const Expressions::Expression& expression, const ActorEventContext& eventContext) const {
  using E = Expressions::Expression;
  // This is the one overload with access to the event context, and just the area search radius and
  // the critical hit use it. Placed directly in the evaluated expression they see the event's
  // values; nested one level down, for example inside an add, they see the empty context instead.
  switch (expression.oneof_type_case()) {
    case E::kCompare: return GetValue(expression.compare());
    case E::kConstant: return FP(expression.constant().value());
    case E::kVariable: return GetValue(expression.variable());
    case E::kAdd: return GetValue(expression.add());
    case E::kIf: return GetValue(expression.if_());
    case E::kRandomInt: return GetValue(expression.random_int());
    case E::kDivide: return GetValue(expression.divide());
    case E::kMultiply: return GetValue(expression.multiply());
    case E::kSubtract: return GetValue(expression.subtract());
    case E::kLogicNot: return GetValue(expression.logic_not());
    case E::kLogicAnd: return GetValue(expression.logic_and());
    case E::kLogicOr: return GetValue(expression.logic_or());
    case E::kAreaSearchRadius: return eventContext.AreaSearchRadius;
    case E::kUnitWeaponRange: return WeaponRange(*this, expression.unit_weapon_range());
    case E::kUnitAbilityRange: return AbilityRange(*this, expression.unit_ability_range());
    // An entity that is not a unit also reads as team 0, so a compare with 0 cannot tell it from a
    // unit of team 0.
    case E::kUnitTeamId: return ReadUnit(*this, [](const ActorUnitFacts& facts, Entity unit) { return FP(facts.TeamId(unit)); });
    case E::kBehaviorStackCount:
      return ReadUnit(*this, [&](const ActorUnitFacts& facts, Entity unit) {
        return FP(facts.BehaviorStackCount(unit, expression.behavior_stack_count().behavior()));
      });
    case E::kUnitRadius: return ReadUnit(*this, [](const ActorUnitFacts& facts, Entity unit) { return facts.Radius(unit); });
    // The inequality works as an exclusive-or that flips the flag on request: a critical hit gives
    // 1 plain and 0 negated, an ordinary hit gives 0 plain and 1 negated.
    case E::kIsCriticalHit: return Truth(eventContext.IsCriticalHit != expression.is_critical_hit().negate());
    case E::kViewerHasAllianceType:
      // With no unit to ask, ReadUnit gives 0, the same as a relation that does not hold; a
      // logic-not around this term is therefore true for a missing unit.
      return ReadUnit(*this, [&](const ActorUnitFacts& facts, Entity unit) {
        return Truth(facts.HasAllianceType(unit, expression.viewer_has_alliance_type().alliance_type()));
      });
    case E::kViewerHasPlayerId:
      return ReadUnit(*this, [&](const ActorUnitFacts& facts, Entity unit) {
        return Truth(facts.HasPlayerId(unit, expression.viewer_has_player_id().player_id()));
      });
    case E::ONEOF_TYPE_NOT_SET: break;
  }
  return FP::Zero;
}

FP ActorNode::GetValue(const Expressions::Value& value) const {
  using V = Expressions::Value;
  // Value is a narrower operand than Expression and receives no event context, so terms that
  // depend on the event cannot appear here.
  switch (value.value_type_case()) {
    case V::kConstant: return FP(value.constant().value());
    case V::kVariable: return GetValue(value.variable());
    case V::kRandomInt: return GetValue(value.random_int());
    case V::kUnitWeaponRange: return WeaponRange(*this, value.unit_weapon_range());
    case V::kUnitAbilityRange: return AbilityRange(*this, value.unit_ability_range());
    // add_expressions is left unevaluated, as actor data has always read it: 0 like an unset
    // value (the validator expressions of the simulation do evaluate theirs).
    case V::kAddExpressions:
    case V::VALUE_TYPE_NOT_SET: break;
  }
  return FP::Zero;
}

FP ActorNode::GetValue(const Expressions::IfExpression::Condition& condition) const {
  using C = Expressions::IfExpression::Condition;
  // The raw number is returned and IfExpression does the test against zero, so an add of 2 and -2
  // counts as a false condition while a constant of -1 counts as true.
  switch (condition.oneof_condition_case()) {
    case C::kCompare: return GetValue(condition.compare());
    case C::kConstant: return FP(condition.constant().value());
    case C::kVariable: return GetValue(condition.variable());
    case C::kAdd: return GetValue(condition.add());
    case C::ONEOF_CONDITION_NOT_SET: break;
  }
  return FP::Zero;
}

FP ActorNode::GetValue(const Expressions::SubtractExpression::ChildExpression& child) const {
  using C = Expressions::SubtractExpression::ChildExpression;
  switch (child.oneof_type_case()) {
    case C::kValue: return GetValue(child.value());
    case C::kDivide: return GetValue(child.divide());
    case C::kMultiply: return GetValue(child.multiply());
    case C::ONEOF_TYPE_NOT_SET: break;
  }
  return FP::Zero;
}

FP ActorNode::GetValue(const Expressions::LogicNotExpression::ChildExpression& child) const {
  using C = Expressions::LogicNotExpression::ChildExpression;
  // A child's number is passed up unchanged, not reduced to 0 or 1; the LogicNotExpression
  // overload does that.
  switch (child.oneof_type_case()) {
    case C::kValue: return GetValue(child.value());
    case C::kDivide: return GetValue(child.divide());
    case C::kMultiply: return GetValue(child.multiply());
    case C::kSubtract: return GetValue(child.subtract());
    case C::kAdd: return GetValue(child.add());
    case C::kCompare: return GetValue(child.compare());
    case C::ONEOF_TYPE_NOT_SET: break;
  }
  return FP::Zero;
}

// --- Arithmetic and logic. Every nested Expression is evaluated with the empty context.

FP ActorNode::GetValue(const Expressions::CompareExpression& compare) const {
  using Op = Expressions::CompareExpression;
  // Each side gets its own statement because C++ does not fix the order in which the operands of
  // one comparison are evaluated, and two random operands could then swap their draws. Both sides
  // are evaluated whatever the operator is.
  const FP left = GetValue(compare.left());
  const FP right = GetValue(compare.right());
  switch (compare.op()) {
    case Op::EQUAL: return Truth(left == right);
    case Op::NOT_EQUAL: return Truth(left != right);
    case Op::GREATER_THAN: return Truth(left > right);
    case Op::LESS_THAN: return Truth(left < right);
    case Op::GREATER_OR_EQUAL: return Truth(!(left < right));
    case Op::LESS_OR_EQUAL: return Truth(!(left > right));
    default: break;  // a number outside the enum never holds
  }
  return FP::Zero;
}

FP ActorNode::GetValue(const Expressions::AddExpression& add) const {
  // An empty list sums to 0 and so reads as false.
  FP sum = FP::Zero;
  for (const Expressions::Expression& e : add.expressions()) sum += GetValue(e);
  return sum;
}

FP ActorNode::GetValue(const Expressions::MultiplyExpression& multiply) const {
  // An empty list gives 1 and so reads as true, unlike an empty add. The loop does not stop at a
  // factor of 0: the remaining operands are still evaluated and still take their random draws.
  FP product = FP::One;
  for (const Expressions::Expression& e : multiply.expressions()) product *= GetValue(e);
  return product;
}

FP ActorNode::GetValue(const Expressions::DivideExpression& divide) const {
  // Stored first to keep the left operand's draws ahead of the right's; within a single division
  // the order would be open.
  const FP left = GetValue(divide.left());
  return left / GetValue(divide.right());  // a divisor of 0 gives -1
}

FP ActorNode::GetValue(const Expressions::SubtractExpression& subtract) const {
  // Evaluated ahead of the right side for the same reason as in the division.
  const FP left = GetValue(subtract.left());
  return left - GetValue(subtract.right());
}

// A result of 0 is ambiguous to the caller: either the condition was false, or it held and the
// values themselves came to 0.
FP ActorNode::GetValue(const Expressions::IfExpression& ifExpression) const {
  // There is no else branch: a false condition leaves the values unevaluated.
  return GetValue(ifExpression.condition()) != FP::Zero ? GetValue(ifExpression.values()) : FP::Zero;
}

FP ActorNode::GetValue(const Expressions::LogicNotExpression& logicNot) const {
  return Truth(GetValue(logicNot.expression()) == FP::Zero);
}

FP ActorNode::GetValue(const Expressions::LogicAndExpression& logicAnd) const {
  // Stops at the first zero, so later operands are not evaluated and take no random draws;
  // reordering the list in the data can change the draws that follow. Operands 3 and 2 give 1, not
  // their product, and an empty list is true.
  for (const Expressions::Expression& e : logicAnd.expressions()) {
    if (GetValue(e) == FP::Zero) return FP::Zero;
  }
  return FP::One;
}

FP ActorNode::GetValue(const Expressions::LogicOrExpression& logicOr) const {
  // The mirror of the logic-and: the first non-zero operand ends the walk with 1, and an empty
  // list is false.
  for (const Expressions::Expression& e : logicOr.expressions()) {
    if (GetValue(e) != FP::Zero) return FP::One;
  }
  return FP::Zero;
}

// --- Values of the node

FP ActorNode::GetValue(const Expressions::VariableValue& variable) const {
  // A name that was never set reads as 0. The lookup uses find so that reading does not add an
  // entry, which this const method could not do anyway.
  const auto it = Variables.find(variable.name());
  return it == Variables.end() ? FP::Zero : it->second;
}

FP ActorNode::GetValue(const Expressions::RandomIntValue& randomInt) const {
  const std::int32_t minValue = randomInt.min_value();
  const std::int32_t maxValue = randomInt.max_value();
  // A range without room for choice gives its minimum and takes no draw, so the controller's
  // random sequence does not advance: 5 to 5 gives 5, and 7 to 3 gives 7.
  if (minValue >= maxValue || Controller == nullptr) return FP(minValue);
  return FP(Controller->RandomInt(minValue, maxValue));
}

}  // namespace VORN::Engine::Presentation
