/*
 * Evaluates a formula tree held in protobuf messages for one caster, source and target, and
 * returns a Value that is a bool, an int32 or a fixed-point number. GetValue is overloaded by node
 * type: a switch on the oneof picks the child, the child is evaluated recursively, and the Value
 * operators combine the results. Leaves read constants, the effect, unit components and buffers,
 * or the catalogs and queries in Services. Absent data yields a default instead of stopping the
 * evaluation. Random leaves advance a shared stream, so which nodes are evaluated, and in what
 * order, affects later results.
 */
#include "Engine/Simulation/Evaluation/ExpressionContext.h"

#include <algorithm>
#include <limits>
#include <string>

#include "Engine/Data/Catalogs/EffectRecords.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Evaluation/DataErrors.h"
#include "math/FMath.h"

namespace VORN::Engine::Simulation {

using Value = ExpressionContext::Value;
using ValueType = Value::ValueType;
using Common::FixedPointMath::FMath;
using Proto = ExpressionContext::Proto;

namespace {

constexpr std::int32_t Int32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t Int32Min = std::numeric_limits<std::int32_t>::min();

// One Double operand moves the whole operation to fixed point; otherwise Bool and Int32 are both
// handled as int32. So 7 / 2 is 3 but 7 / 2.0 is 3.5, and true + true is 2.
bool EitherDouble(const Value& a, const Value& b) noexcept {
  return a.Type() == ValueType::Double || b.Type() == ValueType::Double;
}

// Signed overflow is undefined in C++, so the sum is formed in uint32, where it wraps, and then
// cast back: Int32Max + 1 gives Int32Min. WrapSub and WrapMul use the same route.
std::int32_t WrapAdd(std::int32_t a, std::int32_t b) noexcept {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t WrapSub(std::int32_t a, std::int32_t b) noexcept {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
// Keeps the low 32 bits of the product: 65536 * 65536 gives 0.
std::int32_t WrapMul(std::int32_t a, std::int32_t b) noexcept {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

}  // namespace

// --- Value

bool Value::ToBool() const noexcept {
  switch (m_type) {
    case ValueType::Bool: return m_boolValue;
    case ValueType::Int32: return m_int32Value != 0;
    // Tests the raw bits, so a small fraction still counts as true: 0.25 is true here although
    // ToInt32 turns it into 0.
    case ValueType::Double: return m_doubleValue.RawValue() != 0;
  }
  return false;
}

std::int32_t Value::ToInt32() const noexcept {
  switch (m_type) {
    case ValueType::Bool: return m_boolValue ? 1 : 0;
    case ValueType::Int32: return m_int32Value;
    // The low 32 bits of the raw value are the fraction, and the shift drops them: 2.5 becomes 2,
    // while -0.5 becomes -1 and not 0.
    case ValueType::Double: return static_cast<std::int32_t>(m_doubleValue.RawValue() >> 32);  // floor, wraps to int32
  }
  return 0;
}

FP Value::ToFP() const noexcept {
  switch (m_type) {
    case ValueType::Bool: return m_boolValue ? FP::One : FP::Zero;
    case ValueType::Int32: return FP(m_int32Value);
    case ValueType::Double: return m_doubleValue;
  }
  return FP::Zero;
}

Value operator+(const Value& a, const Value& b) noexcept {
  if (EitherDouble(a, b)) return Value(a.ToFP() + b.ToFP());
  return Value(WrapAdd(a.ToInt32(), b.ToInt32()));
}

Value operator-(const Value& a, const Value& b) noexcept {
  if (EitherDouble(a, b)) return Value(a.ToFP() - b.ToFP());
  return Value(WrapSub(a.ToInt32(), b.ToInt32()));
}

Value operator*(const Value& a, const Value& b) noexcept {
  if (EitherDouble(a, b)) return Value(a.ToFP() * b.ToFP());
  return Value(WrapMul(a.ToInt32(), b.ToInt32()));
}

Value operator/(const Value& a, const Value& b) noexcept {
  if (EitherDouble(a, b)) {
    const FP divisor = b.ToFP();
    // A zero divisor has a defined result in both number types, the largest value, whatever the
    // dividend: in int32, -5 / 0 and 0 / 0 are both Int32Max.
    if (divisor == FP::Zero) return Value(FP::MaxValue);
    return Value(a.ToFP() / divisor);
  }
  const std::int32_t x = a.ToInt32(), y = b.ToInt32();
  if (y == 0) return Value(Int32Max);
  // The exact quotient, 2147483648, does not fit in int32 and the C++ division would be undefined,
  // so the wrapped result is returned without dividing.
  if (x == Int32Min && y == -1) return Value(Int32Min);
  // Truncates toward zero, unlike ToInt32: -7 / 2 is -3 here, while the fixed-point quotient -3.5
  // converts to -4.
  return Value(x / y);
}

Value operator%(const Value& a, const Value& b) noexcept {
  if (EitherDouble(a, b)) {
    const FP divisor = b.ToFP();
    if (divisor == FP::Zero) return Value(FP::MaxValue);
    return Value(a.ToFP() % divisor);  // truncated remainder of the raws; % raw -1 gives 0
  }
  const std::int32_t x = a.ToInt32(), y = b.ToInt32();
  if (y == 0) return Value(Int32Max);
  // A remainder by -1 is 0 for every int32. Answering here keeps Int32Min % -1, which is undefined
  // in C++, away from the operator below.
  if (y == -1) return Value(0);
  return Value(x % y);
}

bool operator<(const Value& a, const Value& b) noexcept {
  if (EitherDouble(a, b)) return a.ToFP() < b.ToFP();
  return a.ToInt32() < b.ToInt32();
}

// Compares numbers, not types: true equals Int32 1 and Double 1.0, but Int32 2 does not equal
// true, although its ToBool is true.
bool operator==(const Value& a, const Value& b) noexcept {
  if (EitherDouble(a, b)) return a.ToFP() == b.ToFP();
  return a.ToInt32() == b.ToInt32();
}

// Both operands are converted to fixed point, so the result is a Double even when base and
// exponent are Int32. A negative base is refused for whole exponents too: -2 to the power 3
// reports an error and gives 0. Exponent 0 passes the check and goes on to FMath::Pow.
Value Value::Pow(const Value& power) const {
  const FP base = ToFP(), exponent = power.ToFP();
  if (base < FP::Zero && exponent != FP::Zero && base != FP::One) {
    ReportDataError("Invalid expression: exponent of a negative base has no value; the result is 0.");
    return Value(FP::Zero);
  }
  return Value(FMath::Pow(base, exponent));
}

Value Value::FromProto(const Proto::ConstantValue& proto) {
  switch (proto.oneof_value_type_case()) {
    case Proto::ConstantValue::kBoolValue: return Value(proto.bool_value());
    case Proto::ConstantValue::kInt32Value: return Value(proto.int32_value());
    // The proto's double becomes fixed point right here, so the arithmetic that follows does not
    // run in floating point.
    case Proto::ConstantValue::kDoubleValue: return Value(FP(proto.double_value()));
    case Proto::ConstantValue::ONEOF_VALUE_TYPE_NOT_SET: return Value(0);
  }
  ReportDataError("Unhandled value type: " + std::to_string(static_cast<int>(proto.oneof_value_type_case())));
  return Value(0);
}

// --- Context

ExpressionContext::ExpressionContext(const Simulation::EffectCaster& caster, const Simulation::EffectSource& source,
                                     const Target& target, Platform::Ecs::EntityManager& manager,
                                     const Data::EffectBase* effect, FP damageAmount)
    : ExpressionContext(caster, source, target, manager, effect, damageAmount, EvaluationServices::Of(manager)) {}

// Services is kept by address, so the set must outlive the context. The shorter constructor takes
// it from the registry, which hands out an empty set when nothing is attached; Services itself is
// therefore never null, and the code below tests only its members. `effect` may be null.
ExpressionContext::ExpressionContext(const Simulation::EffectCaster& caster, const Simulation::EffectSource& source,
                                     const Target& target, Platform::Ecs::EntityManager& manager,
                                     const Data::EffectBase* effect, FP damageAmount, const EvaluationServices& services)
    : EffectCaster(caster),
      EffectSource(source),
      EffectTarget(target),
      Effect(effect),
      DamageAmount(damageAmount),
      EntityManager(&manager),
      Services(&services) {}

// Resolves a location to a live entity. `e` may already be overwritten when this returns false,
// because the existence test comes last, so callers must drop it on failure.
bool ExpressionContext::SelectUnit(UnitLocation location, Platform::Ecs::Entity& e) const {
  switch (location) {
    case Proto::CASTER_UNIT: e = EffectCaster.Entity; break;
    case Proto::SOURCE_UNIT:
      if (EffectSource.Type != EffectSourceType::Unit) return false;
      e = EffectSource.Entity;
      break;
    case Proto::TARGET_UNIT:
      if (EffectTarget.Type != TargetType::Unit) return false;
      e = EffectTarget.Entity;
      break;
    default: return false;
  }
  return EntityManager->Exists(e);
}

// --- Nodes

Value ExpressionContext::GetValue(const Proto::Expression& proto) {
  switch (proto.oneof_type_case()) {
    // An expression with nothing set counts as true, so an empty condition passes; used as a
    // number it is 1. Protobuf reads an absent message field as an empty message, so a missing
    // expression ends here as well. The ChildExpression overloads differ: their empty case is 0.
    case Proto::Expression::ONEOF_TYPE_NOT_SET: return Value(true);
    case Proto::Expression::kValue: return GetValue(proto.value());
    case Proto::Expression::kDivide: return GetValue(proto.divide());
    case Proto::Expression::kMultiply: return GetValue(proto.multiply());
    case Proto::Expression::kSubtract: return GetValue(proto.subtract());
    case Proto::Expression::kAdd: return GetValue(proto.add());
    case Proto::Expression::kCompare: return GetValue(proto.compare());
    case Proto::Expression::kLogicNot: return GetValue(proto.logic_not());
    case Proto::Expression::kLogicAnd: return GetValue(proto.logic_and());
    case Proto::Expression::kLogicOr: return GetValue(proto.logic_or());
    case Proto::Expression::kNamedExpression: return GetValue(proto.named_expression());
    case Proto::Expression::kExponent: return GetValue(proto.exponent());
    case Proto::Expression::kModulo: return GetValue(proto.modulo());
    case Proto::Expression::kIf: return GetValue(proto.if_());
  }
  // Reached only by a oneof case that the switch does not list. A new node kind in the schema
  // needs a case above, or it evaluates to 0 with this report.
  ReportDataError("Unhandled validator expression type " + std::to_string(static_cast<int>(proto.oneof_type_case())));
  return Value(0);
}

Value ExpressionContext::GetValue(const Proto::DivideExpression& proto) {
  // The operands are evaluated in separate statements on purpose of order: C++ does not fix which
  // side of `left / right` would run first if both calls stood in one expression, and random
  // values on both sides would then swap their draws. The other two-sided nodes follow the same
  // pattern.
  const Value left = GetValue(proto.left());
  const Value right = GetValue(proto.right());
  return left / right;
}

Value ExpressionContext::GetValue(const Proto::MultiplyExpression& proto) {
  // An empty product is 1, the neutral element. Otherwise the fold starts from the first factor
  // itself, so a single factor keeps its type: a lone Bool stays a Bool.
  if (proto.expressions_size() == 0) return Value(1);
  Value result = GetValue(proto.expressions(0));
  for (int i = 1; i < proto.expressions_size(); ++i) {
    const Value next = GetValue(proto.expressions(i));
    result = result * next;
  }
  return result;
}

Value ExpressionContext::GetValue(const Proto::SubtractExpression& proto) {
  const Value left = GetValue(proto.left());
  const Value right = GetValue(proto.right());
  return left - right;
}

Value ExpressionContext::GetValue(const Proto::AddExpression& proto) {
  if (proto.expressions_size() == 0) return Value(0);
  Value result = GetValue(proto.expressions(0));
  // Adds strictly from left to right, and the type can change on the way: Int32 terms are summed
  // with wrapping until the first Double appears, and from there on the sum is fixed point.
  for (int i = 1; i < proto.expressions_size(); ++i) {
    const Value next = GetValue(proto.expressions(i));
    result = result + next;
  }
  return result;
}

Value ExpressionContext::GetValue(const Proto::CompareExpression& proto) {
  const Value left = GetValue(proto.left());
  const Value right = GetValue(proto.right());
  // All six comparisons are built from < and ==, so mixed types convert in the same way for each.
  // The negated forms are exact because the numbers are totally ordered: "not less" means "greater
  // or equal".
  switch (proto.op()) {
    case Proto::CompareExpression::EQUAL: return Value(left == right);
    case Proto::CompareExpression::NOT_EQUAL: return Value(!(left == right));
    case Proto::CompareExpression::GREATER_THAN: return Value(right < left);
    case Proto::CompareExpression::LESS_THAN: return Value(left < right);
    case Proto::CompareExpression::GREATER_OR_EQUAL: return Value(!(left < right));
    case Proto::CompareExpression::LESS_OR_EQUAL: return Value(!(right < left));
    default: break;
  }
  ReportDataError("Unknown op " + std::to_string(static_cast<int>(proto.op())));
  return Value(false);
}

Value ExpressionContext::GetValue(const Proto::LogicNotExpression& proto) { return Value(!GetValue(proto.expression()).ToBool()); }

// Stops at the first false element, so random values in later elements are not drawn. Without
// elements the result is true. It is always a Bool, not the value of the last element.
Value ExpressionContext::GetValue(const Proto::LogicAndExpression& proto) {
  for (const auto& element : proto.expressions()) {
    if (!GetValue(element).ToBool()) return Value(false);
  }
  return Value(true);
}

// The mirror of the AND node: it stops at the first true element, and without elements the result
// is false.
Value ExpressionContext::GetValue(const Proto::LogicOrExpression& proto) {
  for (const auto& element : proto.expressions()) {
    if (GetValue(element).ToBool()) return Value(true);
  }
  return Value(false);
}

Value ExpressionContext::GetValue(const Proto::NamedExpression& proto) {
  const Data::ExpressionData* catalog = Services->Expressions;
  // A missing catalog or an unknown name gives 0 without a report, and this is tested before the
  // depth, so an unknown name never triggers the nesting error.
  if (catalog == nullptr || !catalog->Exists(proto.name())) return Value(0);
  // Guards against formulas that refer back to themselves. For two formulas that name each other,
  // the counter grows with each step until it meets the limit; the innermost reference then yields
  // 0 and the outer ones finish with that value.
  if (m_namedExpressionDepth >= MaxNestingDepth) {
    ReportDataError("Named expression " + proto.name() +
                    " is evaulated at the depth of more than 10 (a chain of more than 10 named expressions). You probably "
                    "have an infinite loop.");
    return Value(0);
  }
  const Data::ExpressionInfo* record = catalog->Get(proto.name());
  // The counter lives in the context because the nested call comes back through this same
  // overload. The decrement must match it, so that formulas standing side by side do not add up
  // and only a chain counts as depth.
  ++m_namedExpressionDepth;
  const Value result = GetValue(*record->Proto);
  --m_namedExpressionDepth;
  return result;
}

Value ExpressionContext::GetValue(const Proto::ExponentExpression& proto) {
  const Value base = GetValue(proto.base());
  const Value power = GetValue(proto.power());
  return base.Pow(power);
}

Value ExpressionContext::GetValue(const Proto::ModuloExpression& proto) {
  const Value left = GetValue(proto.left());
  const Value right = GetValue(proto.right());
  return left % right;
}

Value ExpressionContext::GetValue(const Proto::IfExpression& proto) {
  // Only a comparison is accepted as the condition. With any other kind, or none, the node is 0
  // and neither branch is evaluated.
  if (!proto.has_condition() || !proto.condition().has_compare()) return Value(0);
  // Only the chosen branch is evaluated, so random values in the other one leave the stream alone.
  if (GetValue(proto.condition().compare()).ToBool()) return GetValue(proto.values());
  return GetValue(proto.else_values());
}

// An operand of a subtraction can be a value, a quotient or a product. An empty operand is 0, so
// with only the right side set to 5 the node gives -5.
Value ExpressionContext::GetValue(const Proto::SubtractExpression::ChildExpression& proto) {
  using Child = Proto::SubtractExpression::ChildExpression;
  switch (proto.oneof_type_case()) {
    case Child::kValue: return GetValue(proto.value());
    case Child::kDivide: return GetValue(proto.divide());
    case Child::kMultiply: return GetValue(proto.multiply());
    case Child::ONEOF_TYPE_NOT_SET: return Value(0);
  }
  ReportDataError("Unknown expression type " + std::to_string(static_cast<int>(proto.oneof_type_case())));
  return Value(0);
}

// Accepts sums and differences besides the kinds allowed in a subtraction. An empty side is 0, so
// a comparison without a right side tests the left one against zero.
Value ExpressionContext::GetValue(const Proto::CompareExpression::ChildExpression& proto) {
  using Child = Proto::CompareExpression::ChildExpression;
  switch (proto.oneof_type_case()) {
    case Child::kValue: return GetValue(proto.value());
    case Child::kDivide: return GetValue(proto.divide());
    case Child::kMultiply: return GetValue(proto.multiply());
    case Child::kSubtract: return GetValue(proto.subtract());
    case Child::kAdd: return GetValue(proto.add());
    case Child::ONEOF_TYPE_NOT_SET: return Value(0);
  }
  ReportDataError("Unknown expression type " + std::to_string(static_cast<int>(proto.oneof_type_case())));
  return Value(0);
}

// The only child kind of the three that may hold a comparison. An empty child is 0, which is
// false, so a NOT node around it is true.
Value ExpressionContext::GetValue(const Proto::LogicNotExpression::ChildExpression& proto) {
  using Child = Proto::LogicNotExpression::ChildExpression;
  switch (proto.oneof_type_case()) {
    case Child::kValue: return GetValue(proto.value());
    case Child::kDivide: return GetValue(proto.divide());
    case Child::kMultiply: return GetValue(proto.multiply());
    case Child::kSubtract: return GetValue(proto.subtract());
    case Child::kAdd: return GetValue(proto.add());
    case Child::kCompare: return GetValue(proto.compare());
    case Child::ONEOF_TYPE_NOT_SET: return Value(0);
  }
  ReportDataError("Unknown expression type " + std::to_string(static_cast<int>(proto.oneof_type_case())));
  return Value(0);
}

// --- Value kinds

template <class Component, class Read>
Value ExpressionContext::ReadUnit(UnitLocation location, Read read) const {
  // Common path of the health, mana and shield leaves: resolve the unit, check the component, then
  // let `read` pick the number. A failure gives a fixed-point 0, so a formula that divides by the
  // maximum health of a missing unit gets FP::MaxValue.
  Platform::Ecs::Entity e;
  if (!SelectUnit(location, e) || !EntityManager->HasComponent<Component>(e)) return Value(FP::Zero);
  return Value(read(EntityManager->GetComponentData<Component>(e)));
}

Value ExpressionContext::GetValue(const Proto::Value& proto) {
  using Health = Components::UnitHealthComponent;
  using Mana = Components::UnitManaComponent;
  using Shield = Components::UnitShieldComponent;
  switch (proto.oneof_value_type_case()) {
    case Proto::Value::ONEOF_VALUE_TYPE_NOT_SET: return Value(0);
    case Proto::Value::kConstant: return Value::FromProto(proto.constant());
    case Proto::Value::kRandom: return GetRandomValue(proto.random());
    // Uses the amount the context was created with: damage 40 with multiplier 0.5 gives 20.
    case Proto::Value::kDamageAmount: return Value(DamageAmount * FP(proto.damage_amount().multiplier()));
    case Proto::Value::kHealAmount: return GetHealAmount(proto.heal_amount());
    case Proto::Value::kTagCount: return GetTagCount(proto.tag_count());
    case Proto::Value::kUnitLevel: return GetUnitLevel(proto.unit_level());
    case Proto::Value::kAbilityLevel: return GetAbilityLevel(proto.ability_level());
    case Proto::Value::kUpgradeLevel: return GetDataUpgradeLevel(proto.upgrade_level());
    case Proto::Value::kRemainingPathDistance: return GetRemainingDistance(proto.remaining_path_distance());
    case Proto::Value::kUnitAbilityCooldown: return GetAbilityCooldown(proto.unit_ability_cooldown());
    case Proto::Value::kHealth: return ReadUnit<Health>(proto.health().unit(), [](const Health& c) { return c.CurHealth(); });
    case Proto::Value::kMaxHealth: return ReadUnit<Health>(proto.max_health().unit(), [](const Health& c) { return c.MaxHealth; });
    case Proto::Value::kHealthFraction:
      return ReadUnit<Health>(proto.health_fraction().unit(), [](const Health& c) { return c.Fraction(); });
    case Proto::Value::kMana: return ReadUnit<Mana>(proto.mana().unit(), [](const Mana& c) { return c.CurMana(); });
    case Proto::Value::kMaxMana: return ReadUnit<Mana>(proto.max_mana().unit(), [](const Mana& c) { return c.MaxMana; });
    case Proto::Value::kManaFraction: return ReadUnit<Mana>(proto.mana_fraction().unit(), [](const Mana& c) { return c.Fraction(); });
    case Proto::Value::kShield: return ReadUnit<Shield>(proto.shield().unit(), [](const Shield& c) { return c.CurShield(); });
    case Proto::Value::kMaxShield: return ReadUnit<Shield>(proto.max_shield().unit(), [](const Shield& c) { return c.MaxShield; });
    case Proto::Value::kShieldFraction:
      return ReadUnit<Shield>(proto.shield_fraction().unit(), [](const Shield& c) { return c.Fraction(); });
    case Proto::Value::kBehaviorStackCount: return GetBehaviorValue(proto.behavior_stack_count(), 0);
    case Proto::Value::kBehaviorElapsedTime: return GetBehaviorValue(proto.behavior_elapsed_time(), 1);
    case Proto::Value::kBehaviorDuration: return GetBehaviorValue(proto.behavior_duration(), 2);
    // A sum may stand where a value is expected; this goes back into the node overloads and so
    // allows further nesting.
    case Proto::Value::kAddExpressions: return GetValue(proto.add_expressions());
    case Proto::Value::kEffectCriticalHit: return Value(EffectCaster.IsCriticalHit ? 1 : 0);
  }
  ReportDataError("Unhandled value type " + std::to_string(static_cast<int>(proto.oneof_value_type_case())));
  return Value(0);
}

Value ExpressionContext::GetRandomValue(const Proto::RandomValue& proto) {
  Common::FixedPointMath::FRandom* random = Services->Random;
  switch (proto.oneof_value_type_case()) {
    case Proto::RandomValue::kInt32Value: {
      const std::int32_t min = proto.int32_value().min(), max = proto.int32_value().max();
      // Without a stream the result is the smaller bound, since the two may come in either order:
      // bounds 5 and 2 give 2.
      if (random == nullptr) return Value(std::min(min, max));
      return Value(random->Next(min, max));  // both bounds included, either order, no draw when equal
    }
    case Proto::RandomValue::kDoubleValue: {
      const FP min(proto.double_value().min()), max(proto.double_value().max());
      if (random == nullptr) return Value(min);
      return Value(random->Next(min, max));
    }
    case Proto::RandomValue::ONEOF_VALUE_TYPE_NOT_SET:
      // Unlike an empty constant or value node, which quietly gives 0, a random node without a
      // range is reported.
      ReportDataError("Invalid expression: Value random expression type is <None>");
      return Value(0);
  }
  ReportDataError("Unhandled random value type " + std::to_string(static_cast<int>(proto.oneof_value_type_case())));
  return Value(0);
}

Value ExpressionContext::GetHealAmount(const Proto::HealAmountValue& proto) const {
  // The type test must stay ahead of the static_cast, which checks nothing itself. A context
  // without an effect, or with one of another type, yields 0.
  if (Effect == nullptr || Effect->GetEffectType() != Data::EffectType::Heal) return Value(FP::Zero);
  return Value(static_cast<const Data::EffectHeal*>(Effect)->HealAmount * FP(proto.multiplier()));
}

Value ExpressionContext::GetTagCount(const Proto::TagCount& proto) const {
  Platform::Ecs::Entity e;
  if (!SelectUnit(proto.unit(), e) || Services->Tags == nullptr) return Value(0);
  // The result is the unit's global count plus the count local to the caster's effect tree: 2
  // global and 1 local give 3.
  const std::int32_t global = Services->Tags->GetGlobalTagCount(e, proto.tag_name());
  const std::int32_t local = Services->Tags->GetLocalTagCount(e, EffectCaster.EffectTreeId, proto.tag_name());
  return Value(WrapAdd(global, local));
}

Value ExpressionContext::GetUnitLevel(const Proto::UnitLevel& proto) const {
  Platform::Ecs::Entity e;
  // A missing unit or component gives a fixed-point 0, but a type id without a catalog record
  // gives an Int32 0. The difference shows in a later division, which runs in fixed point for the
  // first and in int32 for the second.
  if (!SelectUnit(proto.unit(), e) || !EntityManager->HasComponent<Components::UnitComponent>(e)) return Value(FP::Zero);
  const std::int32_t typeId = EntityManager->GetComponentData<Components::UnitComponent>(e).TypeId();
  const Data::UnitTypeData* units = Services->UnitTypes;
  const Data::UnitInfo* record = units == nullptr ? nullptr : units->Find(typeId);
  return record == nullptr ? Value(0) : Value(record->Proto->level());
}

Value ExpressionContext::GetAbilityLevel(const Proto::AbilityLevel& proto) const {
  if (Services->Abilities == nullptr) return Value(0);
  const Data::AbilityInfo* ability = Services->Abilities->GetAbility(proto.ability());
  return Value(ability == nullptr ? 0 : ability->Proto.level());
}

Value ExpressionContext::GetDataUpgradeLevel(const Proto::DataUpgradeLevel& proto) const {
  if (Services->DataUpgrades == nullptr) return Value(FP::Zero);
  const Data::DataUpgradeInfo* upgrade = Services->DataUpgrades->GetDataUpgrade(proto.data_upgrade());
  // Converted to fixed point, so an upgrade of level 3 divided by 2 gives 1.5 and not 1.
  return Value(upgrade == nullptr ? FP::Zero : FP(upgrade->Proto->level()));
}

Value ExpressionContext::GetRemainingDistance(const Proto::RemainingPathDistanceValue& proto) const {
  Platform::Ecs::Entity e;
  FP distance;
  // The tests run in order, and each relies on the ones before it: the query needs a live unit and
  // a movement system. A result of 0 can mean no remaining distance or none known; a formula
  // cannot tell them apart.
  if (!SelectUnit(proto.unit(), e) || Services->Movement == nullptr ||
      !Services->Movement->TryGetRemainingDistance(e, distance)) {
    return Value(FP::Zero);
  }
  return Value(distance);
}

Value ExpressionContext::GetAbilityCooldown(const Proto::UnitAbilityCooldown& proto) const {
  Platform::Ecs::Entity e;
  if (!SelectUnit(proto.unit(), e)) return Value(FP::Zero);
  // The catalog turns the ability named in the formula into the Id that the unit's buffer entries
  // are matched by. Without a record there is nothing to search for.
  const Data::AbilityInfo* ability = Services->Abilities == nullptr ? nullptr : Services->Abilities->Find(proto.ability());
  if (ability == nullptr ||
      !EntityManager->HasBuffer<AbilityBufferElement>(e)) {
    return Value(FP::Zero);
  }
  const auto abilities = EntityManager->GetBuffer<AbilityBufferElement>(e, true);
  for (std::int32_t i = 0; i < abilities.Length(); ++i) {
    const AbilityBufferElement& entry = abilities[i];
    // The first entry with this Id decides. The flag chooses the modified full period instead of
    // the current cooldown. A unit without the ability falls through to 0, the same answer as a
    // cooldown of 0.
    if (entry.Id == ability->Id) return Value(proto.use_cooldown_period() ? entry.PeriodModified() : entry.Cooldown);
  }
  return Value(FP::Zero);
}

// `field`: 0 stack count, 1 elapsed time, 2 duration.
template <class Message>
Value ExpressionContext::GetBehaviorValue(const Message& proto, int field) const {
  // A template because three message types share the `unit` and `behavior` fields it reads, and
  // `field` tells which number the caller wants. A missing unit, catalog, record, buffer or entry
  // gives an Int32 0.
  Platform::Ecs::Entity e;
  if (!SelectUnit(proto.unit(), e) || Services->Behaviors == nullptr) return Value(0);
  const Data::BehaviorInfo* behavior = Services->Behaviors->GetBehavior(proto.behavior());
  if (behavior == nullptr || !EntityManager->HasBuffer<PassiveBehaviorBufferElement>(e)) return Value(0);
  const auto behaviors = EntityManager->GetBuffer<PassiveBehaviorBufferElement>(e, true);
  for (std::int32_t i = 0; i < behaviors.Length(); ++i) {
    const PassiveBehaviorBufferElement& entry = behaviors[i];
    // Only the first entry of this behavior is read; stacks or times of further entries with the
    // same id are not added up.
    if (entry.BehaviorId != behavior->Id) continue;
    if (field == 0) return Value(entry.StackCount);
    // Any `field` other than 0 and 1 ends up as the duration, so a fourth kind needs its own
    // branch here.
    return Value(field == 1 ? entry.Progress : entry.Duration);
  }
  return Value(0);
}

}  // namespace VORN::Engine::Simulation
