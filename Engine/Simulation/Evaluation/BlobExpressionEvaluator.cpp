/*
 * Computes the value of a formula tree by recursion: each overload evaluates its child records and
 * combines their results, down to constants, random draws and values read from the world. Unit
 * values go through SelectUnit, which maps a unit location to an entity of the job's context, and
 * then through a reader of the job's world. The evaluator holds no state beyond a reference to the
 * job, but random draws advance the job's random state and named expressions move its depth
 * counter. The order in which operands are evaluated therefore affects the result.
 */
#include "Engine/Simulation/Evaluation/BlobExpressionEvaluator.h"

#include <bit>

#include <fmt/format.h>

#include "Engine/Simulation/Evaluation/DataErrors.h"
#include "Engine/Simulation/Evaluation/UnitFilter.h"

namespace VORN::Engine::Data {

namespace {

using Common::FixedPointMath::FP;
using Platform::Ecs::Entity;
using Expressions = ProtoBlobAsset::ValidatorExpressions;
using ExpressionCase = Expressions::Expression::OneofType;
using ValueCase = Expressions::Value::OneofValueType;

// This numbering belongs to formula records. The validator records count differently (target 1,
// source 2, caster 3), so a number of one kind must not be passed to the selector of the other.
constexpr std::int32_t kCasterUnit = 0, kSourceUnit = 1, kTargetUnit = 2;

// A record kind beyond the schema: reported once, and the node gives a neutral value.
BlobValue Neutral(const std::string& message, BlobValue neutral = 0) {
  // Reporting does not end the evaluation: the surrounding formula goes on with the neutral value.
  Simulation::ReportDataError(message);
  return neutral;
}

template <class Enum>
std::int32_t Number(Enum value) {
  return static_cast<std::int32_t>(value);
}

}  // namespace

BlobValue BlobExpressionEvaluator::GetValue(const Expressions::Expression& e) {
  switch (e.OneofTypeCase) {
    // An empty formula is true, so an expression validator without content passes unless it is
    // negated.
    case ExpressionCase::None: return true;
    case ExpressionCase::Value: return GetValue(e.Value);
    case ExpressionCase::Divide: return GetValue(e.Divide);
    case ExpressionCase::Multiply: return GetValue(e.Multiply);
    case ExpressionCase::Subtract: return GetValue(e.Subtract);
    case ExpressionCase::Add: return GetValue(e.Add);
    case ExpressionCase::Compare: return GetValue(e.Compare);
    case ExpressionCase::LogicNot: return GetValue(e.LogicNot);
    case ExpressionCase::LogicAnd: return GetValue(e.LogicAnd);
    case ExpressionCase::LogicOr: return GetValue(e.LogicOr);
    case ExpressionCase::NamedExpression: return GetValue(e.NamedExpression);
    case ExpressionCase::Exponent: return BlobValue::Pow(GetValue(e.Exponent.Base), GetValue(e.Exponent.Power));
    case ExpressionCase::Modulo: {
      // The left side gets its own statement because C++ does not fix the order in which operands
      // of % are evaluated. With random values on both sides, the left one must take the first
      // draw to keep results repeatable.
      const BlobValue left = GetValue(e.Modulo.Left);
      return left % GetValue(e.Modulo.Right);
    }
    case ExpressionCase::If: return GetValue(e.If);
  }
  return Neutral(fmt::format("Unhandled validator expression type {0}", Number(e.OneofTypeCase)));
}

BlobValue BlobExpressionEvaluator::GetValue(const Expressions::AddExpression& add) {
  // The guard also protects the access to the first element and the span that starts one past it.
  if (add.Expressions.Length() == 0) return 0;
  // The sum starts from the first member instead of from 0, so a sum with one member returns that
  // member's value unchanged, type included.
  BlobValue sum = GetValue(add.Expressions.begin()[0]);
  for (const auto& member : std::span(add.Expressions.begin() + 1, add.Expressions.end())) sum = sum + GetValue(member);
  return sum;
}

BlobValue BlobExpressionEvaluator::GetValue(const Expressions::MultiplyExpression& multiply) {
  // An empty product is 1, the neutral factor, where an empty sum is 0.
  if (multiply.Expressions.Length() == 0) return 1;
  BlobValue product = GetValue(multiply.Expressions.begin()[0]);
  for (const auto& member : std::span(multiply.Expressions.begin() + 1, multiply.Expressions.end())) {
    product = product * GetValue(member);
  }
  return product;
}

BlobValue BlobExpressionEvaluator::GetValue(const Expressions::DivideExpression& divide) {
  // Left before right, for the same draw order as in modulo.
  const BlobValue left = GetValue(divide.Left);
  return left / GetValue(divide.Right);
}

BlobValue BlobExpressionEvaluator::GetValue(const Expressions::SubtractExpression::ChildExpression& child) {
  using Case = Expressions::SubtractExpression::ChildExpression::OneofType;
  switch (child.OneofTypeCase) {
    // A missing side counts as 0, so a subtraction with no left side and 5 on the right gives 0 -
    // 5 = -5.
    case Case::None: return 0;
    case Case::Value: return GetValue(child.Value);
    case Case::Divide: return GetValue(child.Divide);
    case Case::Multiply: return GetValue(child.Multiply);
  }
  return Neutral(fmt::format("Unknown expression type {0}", Number(child.OneofTypeCase)));
}

BlobValue BlobExpressionEvaluator::GetValue(const Expressions::SubtractExpression& subtract) {
  // Evaluated first so that random draws on the left come before those on the right.
  const BlobValue left = GetValue(subtract.Left);
  return left - GetValue(subtract.Right);
}

BlobValue BlobExpressionEvaluator::GetValue(const Expressions::CompareExpression::ChildExpression& child) {
  using Case = Expressions::CompareExpression::ChildExpression::OneofType;
  switch (child.OneofTypeCase) {
    case Case::None: return 0;
    case Case::Value: return GetValue(child.Value);
    case Case::Divide: return GetValue(child.Divide);
    case Case::Multiply: return GetValue(child.Multiply);
    case Case::Subtract: return GetValue(child.Subtract);
    case Case::Add: return GetValue(child.Add);
  }
  return Neutral(fmt::format("Unknown expression type {0}", Number(child.OneofTypeCase)));
}

BlobValue BlobExpressionEvaluator::GetValue(const Expressions::CompareExpression& compare) {
  // Both sides are evaluated before the operator is looked at, so even an unknown operator uses up
  // their random draws.
  const BlobValue left = GetValue(compare.Left);
  const BlobValue right = GetValue(compare.Right);
  switch (compare.Op) {
    // All six operators are built from Equal and Less. For 3 against 5, GREATER_OR_EQUAL is
    // !Less(3, 5) = false and LESS_OR_EQUAL is !Less(5, 3) = true.
    case vorn::engine::proto::ValidatorExpressions::CompareExpression::EQUAL: return BlobValue::Equal(left, right);
    case vorn::engine::proto::ValidatorExpressions::CompareExpression::NOT_EQUAL: return !BlobValue::Equal(left, right);
    case vorn::engine::proto::ValidatorExpressions::CompareExpression::GREATER_THAN: return BlobValue::Less(right, left);
    case vorn::engine::proto::ValidatorExpressions::CompareExpression::LESS_THAN: return BlobValue::Less(left, right);
    case vorn::engine::proto::ValidatorExpressions::CompareExpression::GREATER_OR_EQUAL: return !BlobValue::Less(left, right);
    case vorn::engine::proto::ValidatorExpressions::CompareExpression::LESS_OR_EQUAL: return !BlobValue::Less(right, left);
    default: break;
  }
  return Neutral(fmt::format("Unknown op {0}", compare.Op), false);
}

BlobValue BlobExpressionEvaluator::GetValue(const Expressions::LogicNotExpression& logicNot) {
  using Case = Expressions::LogicNotExpression::ChildExpression::OneofType;
  const auto& child = logicNot.Expression;
  BlobValue value;
  switch (child.OneofTypeCase) {
    // A missing child counts as 0, which the negation below turns into true.
    case Case::None: value = 0; break;
    case Case::Value: value = GetValue(child.Value); break;
    case Case::Divide: value = GetValue(child.Divide); break;
    case Case::Multiply: value = GetValue(child.Multiply); break;
    case Case::Subtract: value = GetValue(child.Subtract); break;
    case Case::Add: value = GetValue(child.Add); break;
    case Case::Compare: value = GetValue(child.Compare); break;
    // Returns past the negation, so an unknown child gives 0 and not true.
    default: return Neutral(fmt::format("Unknown expression type {0}", Number(child.OneofTypeCase)));
  }
  return !value.ToBool();
}

BlobValue BlobExpressionEvaluator::GetValue(const Expressions::LogicAndExpression& logicAnd) {
  // Stops at the first false member; later members are not evaluated and take no random draws. An
  // empty list is true.
  for (const auto& member : logicAnd.Expressions) {
    if (!GetValue(member).ToBool()) return false;
  }
  return true;
}

BlobValue BlobExpressionEvaluator::GetValue(const Expressions::LogicOrExpression& logicOr) {
  // Stops at the first true member, with the same effect on random draws. An empty list is false.
  for (const auto& member : logicOr.Expressions) {
    if (GetValue(member).ToBool()) return true;
  }
  return false;
}

BlobValue BlobExpressionEvaluator::GetValue(const Expressions::NamedExpression& named) {
  const auto* record = DataView::Item<Expressions::Expression>(m_job.m_data.ExpressionBlobAssetReference, named.Name);
  // An index below 1 or without a record gives 0 and reports nothing, unlike a chain that is too
  // deep.
  if (named.Name < 1 || record == nullptr) return 0;
  // Tested before the counter rises. With a maximum of 10, ten named expressions may be open
  // inside one another, and the eleventh is reported and gives 0. This is what ends a named
  // expression that refers to itself.
  if (m_job.m_namedExpressionDepth >= ValidateValidatorJob::MaxNamedExpressionDepth) {
    Simulation::ReportDataError(
        fmt::format("Named expression {0} is evaluated at the depth of more than 10 (a chain of more than 10 named "
                    "expressions). You probably have an infinite loop.",
                    named.Name));
    return 0;
  }
  ++m_job.m_namedExpressionDepth;
  // Lowers the counter on return and also when the evaluation throws. The counter thus measures
  // nesting and not the number of uses: two named expressions side by side in a sum both run at
  // the same depth.
  struct Lower {
    std::int32_t& depth;
    ~Lower() { --depth; }
  } lower{m_job.m_namedExpressionDepth};
  return GetValue(*record);
}

BlobValue BlobExpressionEvaluator::GetValue(const Expressions::IfExpression& ifExpression) {
  // Without a comparison neither branch is taken, not even the else values.
  if (!ifExpression.Condition.Compare.HasData) return 0;
  // Just the chosen branch is evaluated, so random values in the other branch do not advance the
  // job's state.
  if (GetValue(ifExpression.Condition.Compare).ToBool()) return GetValue(ifExpression.Values);
  return GetValue(ifExpression.ElseValues);
}

BlobValue BlobExpressionEvaluator::FromProto(const Expressions::ConstantValue& constant) {
  using Case = Expressions::ConstantValue::OneofValueType;
  switch (constant.OneofValueTypeCase) {
    case Case::None: return 0;
    case Case::BoolValue: return static_cast<bool>(constant.BoolValue);
    case Case::Int32Value: return constant.Int32Value;
    case Case::DoubleValue: return FP(constant.DoubleValue);
  }
  return Neutral(fmt::format("Unhandled value type: {0}", Number(constant.OneofValueTypeCase)));
}

BlobValue BlobExpressionEvaluator::GetRandomValue(const Expressions::RandomValue& random) {
  using Case = Expressions::RandomValue::OneofValueType;
  // A reference into the job: each draw uses the present state and leaves an advanced one for the
  // next formula or validator of the same job.
  std::uint32_t& s = m_job.m_random;
  switch (random.OneofValueTypeCase) {
    case Case::Int32Value: {
      // [low, high): a range written high to low is read low to high, so the draw stays inside it.
      std::int32_t low = random.Int32Value.Min, high = random.Int32Value.Max;
      if (high < low) std::swap(low, high);
      // The difference is taken in 64 bits because it can exceed the Int32 range. From -2147483648
      // to 2147483647 it is 4294967295, which still fits the unsigned type.
      const auto span = static_cast<std::uint32_t>(static_cast<std::int64_t>(high) - low);
      // Scales the 32-bit state to the span by multiplying and keeping the upper half. For low 10,
      // high 20 and state 2147483648 the offset is (2147483648 * 10) >> 32 = 5, which gives 15.
      // The offset stays below the span; with equal bounds the span is 0 and the result is that
      // bound.
      const auto offset = static_cast<std::int64_t>((static_cast<std::uint64_t>(s) * span) >> 32);
      s = UnitFilterExtensions::NextXorShift(s);
      return static_cast<std::int32_t>(low + offset);
    }
    case Case::DoubleValue: {
      const std::uint32_t s1 = UnitFilterExtensions::NextXorShift(s);
      // Builds a double in [1, 2): the fixed upper bits are the exponent of 1.0, the state fills
      // the upper 32 of the 52 fraction bits, and the next state is mixed into the lower 32.
      // Subtracting 1 below gives u in [0, 1). State 2147483648 sets the highest fraction bit, so
      // u is 0.5 plus less than 2^-20.
      const std::uint64_t bits = 0x3FF0000000000000ULL | ((static_cast<std::uint64_t>(s) << 20) ^ s1);
      const double u = std::bit_cast<double>(bits) - 1.0;
      // A double draw advances the state by two steps and an Int32 draw by one. Changing either
      // count shifts every later draw of the job.
      s = UnitFilterExtensions::NextXorShift(s1);
      const double min = random.DoubleValue.Min, max = random.DoubleValue.Max;
      // Bounds written high to low need no swap here: from 5 to 1 with u = 0.25 gives 5 + (1 - 5)
      // * 0.25 = 4.
      return FP(min + (max - min) * u);
    }
    case Case::None:
      Simulation::ReportDataError("Invalid expression: Value random expression type is <None>");
      return 0;
  }
  return Neutral(fmt::format("Unhandled random value type {0}", Number(random.OneofValueTypeCase)));
}

bool BlobExpressionEvaluator::SelectUnit(std::int32_t unitLocation, Entity& entity) const {
  const auto& context = m_job.m_context;
  switch (unitLocation) {
    // The caster is handed out without a type test. Whether it still has the component asked for
    // is decided by the world reader that follows.
    case kCasterUnit: entity = context.EffectCaster.Entity; return true;
    case kSourceUnit:
      if (context.EffectSource.Type != Simulation::EffectSourceType::Unit) return false;
      entity = context.EffectSource.Entity;
      return true;
    case kTargetUnit:
      if (context.EffectTarget.Type != Simulation::TargetType::Unit) return false;
      entity = context.EffectTarget.Entity;
      return true;
    // On false, `entity` is left as it was, so callers return their fallback without using it.
    default: return false;
  }
}

// `get` is a pointer to a member of BlobJobWorld, called through the job's world so that the
// implementation's override runs. A missing component and a real value of zero look the same to
// the formula.
template <class Get, class Read>
BlobValue BlobExpressionEvaluator::ReadUnit(std::int32_t unitLocation, Get get, Read read) const {
  Entity unit;
  if (!SelectUnit(unitLocation, unit)) return FP();
  const auto* component = (m_job.m_world->*get)(unit);
  return component == nullptr ? BlobValue(FP()) : BlobValue(read(*component));
}

// The kinds do not share one fallback type: unit state such as health gives a Double 0, while tags
// and passive behaviours give an Int32 0. Keep the type when changing a case, since it enters the
// arithmetic around it.
BlobValue BlobExpressionEvaluator::GetValue(const Expressions::Value& v) {
  const BlobJobWorld& world = *m_job.m_world;
  const auto& context = m_job.m_context;
  const BlobValue noUnit = FP();  // the fallback of the unit-state kinds: a Double 0
  Entity unit;
  switch (v.OneofValueTypeCase) {
    case ValueCase::None: return 0;
    case ValueCase::Constant: return FromProto(v.Constant);
    case ValueCase::Random: return GetRandomValue(v.Random);
    case ValueCase::DamageAmount:
      // The amount counts only for its own kind of effect. A damage effect of 50 with multiplier
      // 0.5 gives 25 here and 0 for HealAmount.
      if (context.Effect.EffectType != EffectType::Damage) return FP();
      return context.Effect.Amount * FP(v.DamageAmount.Multiplier);
    case ValueCase::HealAmount:
      if (context.Effect.EffectType != EffectType::Heal) return FP();
      return context.Effect.Amount * FP(v.HealAmount.Multiplier);
    case ValueCase::TagCount: {
      if (!SelectUnit(v.TagCount.Unit, unit)) return 0;
      const std::int32_t tree = context.EffectCaster.EffectTreeId;
      const auto local = world.TagCount(unit, v.TagCount.TagName, tree);
      // Tests for a missing tag buffer, not for a count of 0. A unit with no tags of the caster's
      // tree still goes on to the entries without a tree.
      if (!local) return 0;
      // The entries that belong to no effect tree (-1) are counted once, also when the caster's
      // own tree is -1.
      if (tree == -1) return *local;
      // Adds both counts: 2 tags of the caster's tree 7 and 3 of tree -1 give 5. The addition is
      // unsigned because signed overflow is undefined in C++, whereas unsigned overflow wraps.
      return static_cast<std::int32_t>(static_cast<std::uint32_t>(*local) +
                                       static_cast<std::uint32_t>(world.TagCount(unit, v.TagCount.TagName, -1).value_or(0)));
    }
    case ValueCase::UnitLevel: {
      if (!SelectUnit(v.UnitLevel.Unit, unit)) return noUnit;
      const auto* component = world.Unit(unit);
      if (component == nullptr) return noUnit;
      // The level belongs to the unit's type record, not to the running unit. A type without a
      // record gives Int32 0, whereas a missing unit gave the Double 0 above.
      const auto* info = DataView::Item<UnitInfoBlob>(m_job.m_data.UnitInfoBlobAssetReference, component->TypeId());
      return info ? info->Level : 0;
    }
    // Ability and upgrade levels are taken from the formula record itself; neither the context nor
    // the world is asked.
    case ValueCase::AbilityLevel: return v.AbilityLevel.Level;
    case ValueCase::UpgradeLevel: return v.UpgradeLevel.Level;
    case ValueCase::RemainingPathDistance: {
      if (!SelectUnit(v.RemainingPathDistance.Unit, unit)) return noUnit;
      const auto distance = world.RemainingDistance(unit);
      return distance ? BlobValue(*distance) : noUnit;
    }
    case ValueCase::UnitAbilityCooldown: {
      if (!SelectUnit(v.UnitAbilityCooldown.Unit, unit)) return noUnit;
      const auto ability = world.Ability(unit, v.UnitAbilityCooldown.Ability);
      if (!ability) return noUnit;
      return v.UnitAbilityCooldown.UseCooldownPeriod ? ability->PeriodModified : ability->Cooldown;
    }
    case ValueCase::Health: return ReadUnit(v.Health.Unit, &BlobJobWorld::Health, [](const auto& c) { return c.CurHealth(); });
    case ValueCase::MaxHealth: return ReadUnit(v.MaxHealth.Unit, &BlobJobWorld::Health, [](const auto& c) { return c.MaxHealth; });
    case ValueCase::HealthFraction:
      return ReadUnit(v.HealthFraction.Unit, &BlobJobWorld::Health, [](const auto& c) { return c.Fraction(); });
    case ValueCase::Mana: return ReadUnit(v.Mana.Unit, &BlobJobWorld::Mana, [](const auto& c) { return c.CurMana(); });
    case ValueCase::MaxMana: return ReadUnit(v.MaxMana.Unit, &BlobJobWorld::Mana, [](const auto& c) { return c.MaxMana; });
    case ValueCase::ManaFraction:
      return ReadUnit(v.ManaFraction.Unit, &BlobJobWorld::Mana, [](const auto& c) { return c.Fraction(); });
    case ValueCase::Shield: return ReadUnit(v.Shield.Unit, &BlobJobWorld::Shield, [](const auto& c) { return c.CurShield(); });
    case ValueCase::MaxShield: return ReadUnit(v.MaxShield.Unit, &BlobJobWorld::Shield, [](const auto& c) { return c.MaxShield; });
    case ValueCase::ShieldFraction:
      return ReadUnit(v.ShieldFraction.Unit, &BlobJobWorld::Shield, [](const auto& c) { return c.Fraction(); });
    case ValueCase::BehaviorStackCount:
    case ValueCase::BehaviorElapsedTime:
    case ValueCase::BehaviorDuration: {
      // The three kinds share one record layout, so the unit and the behaviour are looked up once
      // for all of them. The casts give the branches of the conditional one common reference type,
      // and the member read is the one the case tag names.
      const Expressions::BehaviorValue& record = v.OneofValueTypeCase == ValueCase::BehaviorStackCount
                                                     ? static_cast<const Expressions::BehaviorValue&>(v.BehaviorStackCount)
                                                 : v.OneofValueTypeCase == ValueCase::BehaviorElapsedTime
                                                     ? static_cast<const Expressions::BehaviorValue&>(v.BehaviorElapsedTime)
                                                     : static_cast<const Expressions::BehaviorValue&>(v.BehaviorDuration);
      if (!SelectUnit(record.Unit, unit)) return 0;
      const auto behavior = world.PassiveBehavior(unit, record.Behavior);
      if (!behavior) return 0;
      if (v.OneofValueTypeCase == ValueCase::BehaviorStackCount) return behavior->StackCount;
      if (v.OneofValueTypeCase == ValueCase::BehaviorElapsedTime) return behavior->Progress;
      return behavior->Duration;
    }
    case ValueCase::AddExpressions: return GetValue(v.AddExpressions);
    case ValueCase::EffectCriticalHit: return context.EffectCaster.IsCriticalHit ? 1 : 0;
  }
  return Neutral(fmt::format("Unhandled value type {0}", Number(v.OneofValueTypeCase)));
}

}  // namespace VORN::Engine::Data
