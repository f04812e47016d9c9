#pragma once
// ExpressionContext: the evaluation of formulas (ValidatorExpressions.Expression) over the
// definitions and the live unit state of the simulation world, and its tagged result Value.
//
// A context is created for one evaluation site (an effect hit, a validator check, a formula
// list) and passed by value. Evaluation reads the world and changes nothing in it, except that
// `random` values advance the simulation's random stream. Operands are evaluated in the order
// the definition lists them (left before right, lists front to back), which fixes the order of
// random draws.
//
// Bad data never stops a tick: a node or value kind beyond the schema, an unknown comparison
// operator, a power of a negative base or a random value without a range logs one data error
// (once per distinct text, DataErrors.h) and yields a neutral value; division and remainder by
// zero yield the largest value of their kind; a chain of named formulas is cut at depth 10.
// Main thread only.

#include <cstdint>
#include <string>

#include "Engine/Data/Catalogs/EffectData.h"
#include "Engine/Simulation/Actions/EffectAddressing.h"
#include "Engine/Simulation/Evaluation/EvaluationServices.h"
#include "math/FP.h"
#include "platform/ecs/EntityManager.h"
#include "vorn/engine/expression.pb.h"

namespace VORN::Engine::Simulation {

class ExpressionContext {
 public:
  using Proto = ::vorn::engine::proto::ValidatorExpressions;
  using UnitLocation = Proto::UnitLocation;

  // Named formulas nest at most this deep; the validator evaluation uses the same bound for
  // validators that name validators.
  static constexpr std::int32_t MaxNestingDepth = 10;

  // The tagged result of a formula: Bool, Int32 or Double, the last holding an FP.
  class Value {
   public:
    enum class ValueType : std::int32_t { Bool = 0, Int32 = 1, Double = 2 };

    constexpr Value() noexcept = default;  // Bool false
    constexpr Value(bool value) noexcept : m_type(ValueType::Bool), m_boolValue(value) {}  // NOLINT(google-explicit-constructor)
    constexpr Value(std::int32_t value) noexcept : m_type(ValueType::Int32), m_int32Value(value) {}  // NOLINT
    constexpr Value(FP value) noexcept : m_type(ValueType::Double), m_doubleValue(value) {}  // NOLINT
    Value(double) = delete;  // a double would otherwise become a Bool; convert to FP first

    constexpr ValueType Type() const noexcept { return m_type; }
    // Bool: the bool; Int32: not 0; Double: raw not 0.
    bool ToBool() const noexcept;
    // Bool: 1 or 0; Int32: itself; Double: rounded toward negative infinity.
    std::int32_t ToInt32() const noexcept;
    // Bool: 1 or 0; Int32: scaled; Double: itself.
    FP ToFP() const noexcept;
    explicit operator bool() const noexcept { return ToBool(); }
    explicit operator std::int32_t() const noexcept { return ToInt32(); }
    explicit operator FP() const noexcept { return ToFP(); }

    // Two operands: in FP when either is Double (result Double), otherwise in wrapping int32
    // (a Bool counts 1 or 0; result Int32). A zero divisor of / and % gives FP::MaxValue or
    // 2147483647.
    friend Value operator+(const Value& a, const Value& b) noexcept;
    friend Value operator-(const Value& a, const Value& b) noexcept;
    friend Value operator*(const Value& a, const Value& b) noexcept;
    friend Value operator/(const Value& a, const Value& b) noexcept;
    friend Value operator%(const Value& a, const Value& b) noexcept;
    friend bool operator<(const Value& a, const Value& b) noexcept;
    friend bool operator>(const Value& a, const Value& b) noexcept { return b < a; }
    friend bool operator==(const Value& a, const Value& b) noexcept;
    friend bool operator!=(const Value& a, const Value& b) noexcept { return !(a == b); }

    // base^power in FP (FMath::Pow), Double. A negative base with a non-zero power has no
    // fixed-point power: it logs a data error and gives Double 0.
    Value Pow(const Value& power) const;
    // bool_value: Bool; int32_value: Int32; double_value: Double (truncated to FP); none: Int32 0.
    static Value FromProto(const Proto::ConstantValue& proto);
    // Whether the two records are identical (kind and stored value), unlike == which compares
    // numbers across kinds.
    constexpr bool IsSame(const Value& other) const noexcept {
      return m_type == other.m_type && m_boolValue == other.m_boolValue && m_int32Value == other.m_int32Value &&
             m_doubleValue == other.m_doubleValue;
    }

   private:
    ValueType m_type = ValueType::Bool;
    bool m_boolValue = false;
    std::int32_t m_int32Value = 0;
    FP m_doubleValue;
  };

  // Copies the three records and finds the world's services from `manager`
  // (EvaluationServices::Of). `effect` may be null; `manager` must outlive the context.
  ExpressionContext(const Simulation::EffectCaster& caster, const Simulation::EffectSource& source, const Target& target,
                    Platform::Ecs::EntityManager& manager, const Data::EffectBase* effect, FP damageAmount);
  // The same with the services given.
  ExpressionContext(const Simulation::EffectCaster& caster, const Simulation::EffectSource& source, const Target& target,
                    Platform::Ecs::EntityManager& manager, const Data::EffectBase* effect, FP damageAmount,
                    const EvaluationServices& services);

  // The value of the formula `proto` (GetValue of an Expression). An Expression with no kind is
  // Bool true.
  Value Evaluate(const Proto::Expression& proto) { return GetValue(proto); }

  // --- Node evaluators
  Value GetValue(const Proto::Expression& proto);
  Value GetValue(const Proto::Value& proto);
  Value GetValue(const Proto::DivideExpression& proto);
  Value GetValue(const Proto::MultiplyExpression& proto);
  Value GetValue(const Proto::SubtractExpression& proto);
  Value GetValue(const Proto::AddExpression& proto);
  Value GetValue(const Proto::CompareExpression& proto);
  Value GetValue(const Proto::LogicNotExpression& proto);
  Value GetValue(const Proto::LogicAndExpression& proto);
  Value GetValue(const Proto::LogicOrExpression& proto);
  Value GetValue(const Proto::NamedExpression& proto);
  Value GetValue(const Proto::ExponentExpression& proto);
  Value GetValue(const Proto::ModuloExpression& proto);
  Value GetValue(const Proto::IfExpression& proto);
  Value GetValue(const Proto::SubtractExpression::ChildExpression& proto);
  Value GetValue(const Proto::CompareExpression::ChildExpression& proto);
  Value GetValue(const Proto::LogicNotExpression::ChildExpression& proto);

  // The unit a value kind reads: the caster, the source or the target while it is a unit, and
  // only when that entity still exists.
  bool SelectUnit(UnitLocation location, Platform::Ecs::Entity& e) const;

  // --- The evaluation site
  Simulation::EffectCaster EffectCaster;
  Simulation::EffectSource EffectSource;
  Target EffectTarget;
  const Data::EffectBase* Effect = nullptr;
  FP DamageAmount;
  Platform::Ecs::EntityManager* EntityManager = nullptr;
  const EvaluationServices* Services = nullptr;

  // How many validators naming validators are being checked inside one another (the validator
  // evaluation raises it in the copies it hands down).
  std::int32_t m_validatorDepth = 0;
  // Nested validator checks still allowed within the current top-level verdict; set by the
  // validator evaluation for the duration of one verdict, null outside.
  std::int64_t* m_validatorBudget = nullptr;

 private:
  Value GetRandomValue(const Proto::RandomValue& proto);
  Value GetHealAmount(const Proto::HealAmountValue& proto) const;
  Value GetTagCount(const Proto::TagCount& proto) const;
  Value GetUnitLevel(const Proto::UnitLevel& proto) const;
  Value GetAbilityLevel(const Proto::AbilityLevel& proto) const;
  Value GetDataUpgradeLevel(const Proto::DataUpgradeLevel& proto) const;
  Value GetRemainingDistance(const Proto::RemainingPathDistanceValue& proto) const;
  Value GetAbilityCooldown(const Proto::UnitAbilityCooldown& proto) const;
  template <class Component, class Read>
  Value ReadUnit(UnitLocation location, Read read) const;
  template <class Message>
  Value GetBehaviorValue(const Message& proto, int field) const;

  std::int32_t m_namedExpressionDepth = 0;
};

}  // namespace VORN::Engine::Simulation
