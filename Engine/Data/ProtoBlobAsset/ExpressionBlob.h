/*
 * Defines the records of a formula tree in order from leaves to root, because a record embedded by
 * value must be complete before it is used: unit, ability and constant readings come first, then
 * operand lists, Value, the arithmetic pairs, compare, not, if, and finally Expression. To read a
 * formula, start at an Expression, check HasData, take the member named by its case field and go
 * on in the same way inside it. An operand list leads to further Expressions. The builders follow
 * the same shape and fill the records from the protobuf messages.
 */
#pragma once
// Blob layouts of formulas: one fixed-size record per node kind, each embedding every
// alternative of its oneofs by value (only the member named by the case field is filled), so a
// job reaches any operand at a constant offset. Only operand lists (`Expressions`) go through
// blob arrays, which is where a tree's depth lives. A named formula is stored as its id in the
// expression blob, never copied.
//
// Every layout begins with HasData (true when filled from a present message); numbers stay
// doubles, enums keep the definition's numbers, names become catalog ids at build time.

#include <cstdint>
#include <type_traits>

#include "math/Utilities/Blittable/Bool.h"
#include "platform/ecs/Blob.h"
#include "vorn/engine/expression.pb.h"

namespace VORN::Engine::Data {
// A forward declaration is enough for the reference in Build's signature; a source file that
// defines a Build and uses the shared data has to include the full type.
struct BlobSharedData;
}

// Declares the builder of a layout: fills `blob` (zeroed) from a present `proto`; nested layouts
// receive id 0.
#define VORN_BLOB_BUILD(Layout, Proto)                                                                  \
  static void Build(::VORN::Platform::Ecs::BlobBuilder& builder, const ::VORN::Engine::Data::BlobSharedData& sharedData, \
                    const Proto& proto, Layout& blob, std::int32_t id)

namespace VORN::Engine::ProtoBlobAsset {

using Common::Bool;

// Serves mainly as the scope of the node kinds, so that short names such as Value or Expression do
// not clash with others in the namespace.
struct ValidatorExpressions {
  using ProtoExpressions = vorn::engine::proto::ValidatorExpressions;

  // Declared early because the operand lists below name it as their element type while it is still
  // incomplete. The loop can only be closed through an array: an Expression that held an
  // Expression by value would have no finite size.
  struct Expression;

  struct RangeInt {
    bool HasData;
    std::int32_t Min, Max;
    VORN_BLOB_BUILD(RangeInt, ProtoExpressions::RangeInt);
  };
  struct RangeDouble {
    bool HasData;
    double Min, Max;
    VORN_BLOB_BUILD(RangeDouble, ProtoExpressions::RangeDouble);
  };
  // A value read from one unit of the evaluation (ValidatorExpressions.UnitLocation).
  struct UnitValue {
    bool HasData;
    std::int32_t Unit;
  };
  // The derived layouts add no data, only their Build. A data field in one of them, beside those
  // of the base, would stop it from being a standard-layout type and so fail the IsBlobRecord
  // checks at the end.
  struct UnitLevel : UnitValue { VORN_BLOB_BUILD(UnitLevel, ProtoExpressions::UnitLevel); };
  struct RemainingPathDistanceValue : UnitValue {
    VORN_BLOB_BUILD(RemainingPathDistanceValue, ProtoExpressions::RemainingPathDistanceValue);
  };
  struct HealthValue : UnitValue { VORN_BLOB_BUILD(HealthValue, ProtoExpressions::HealthValue); };
  struct MaxHealthValue : UnitValue { VORN_BLOB_BUILD(MaxHealthValue, ProtoExpressions::MaxHealthValue); };
  struct HealthFraction : UnitValue { VORN_BLOB_BUILD(HealthFraction, ProtoExpressions::HealthFraction); };
  struct ManaValue : UnitValue { VORN_BLOB_BUILD(ManaValue, ProtoExpressions::ManaValue); };
  struct MaxManaValue : UnitValue { VORN_BLOB_BUILD(MaxManaValue, ProtoExpressions::MaxManaValue); };
  struct ManaFraction : UnitValue { VORN_BLOB_BUILD(ManaFraction, ProtoExpressions::ManaFraction); };
  struct ShieldValue : UnitValue { VORN_BLOB_BUILD(ShieldValue, ProtoExpressions::ShieldValue); };
  struct MaxShieldValue : UnitValue { VORN_BLOB_BUILD(MaxShieldValue, ProtoExpressions::MaxShieldValue); };
  struct ShieldFraction : UnitValue { VORN_BLOB_BUILD(ShieldFraction, ProtoExpressions::ShieldFraction); };
  // A unit and a behaviour id.
  struct BehaviorValue {
    bool HasData;
    std::int32_t Unit;
    std::int32_t Behavior;  // behaviour id
  };
  // The same rule as for the unit readings: data belongs in BehaviorValue, and only the builder is
  // added here.
  struct BehaviorStackCountValue : BehaviorValue {
    VORN_BLOB_BUILD(BehaviorStackCountValue, ProtoExpressions::BehaviorStackCountValue);
  };
  struct BehaviorElapsedTimeValue : BehaviorValue {
    VORN_BLOB_BUILD(BehaviorElapsedTimeValue, ProtoExpressions::BehaviorElapsedTimeValue);
  };
  struct BehaviorDurationValue : BehaviorValue {
    VORN_BLOB_BUILD(BehaviorDurationValue, ProtoExpressions::BehaviorDurationValue);
  };
  struct TagCount {
    bool HasData;
    std::int32_t Unit;
    std::int32_t TagName;  // tag id; -1 for a tag the level does not use
    VORN_BLOB_BUILD(TagCount, ProtoExpressions::TagCount);
  };
  struct UnitAbilityCooldown {
    bool HasData;
    std::int32_t Unit;
    std::int32_t Ability;  // ability id
    Bool UseCooldownPeriod;
    VORN_BLOB_BUILD(UnitAbilityCooldown, ProtoExpressions::UnitAbilityCooldown);
  };
  struct AbilityLevel {
    bool HasData;
    std::int32_t Ability;  // ability id
    // Stored beside the id, so a reader can have this level without another lookup.
    std::int32_t Level;    // the ability definition's level at load
    VORN_BLOB_BUILD(AbilityLevel, ProtoExpressions::AbilityLevel);
  };
  struct DataUpgradeLevel {
    bool HasData;
    std::int32_t DataUpgrade;  // data upgrade id
    std::int32_t Level;        // the data upgrade's level at load
    VORN_BLOB_BUILD(DataUpgradeLevel, ProtoExpressions::DataUpgradeLevel);
  };
  struct ConstantValue {
    // Numbers must equal the protobuf field numbers, as the builder casts the message's case
    // straight to this enum.
    enum class OneofValueType : std::int32_t { None = 0, BoolValue = 1, Int32Value = 2, DoubleValue = 3 };
    bool HasData;
    OneofValueType OneofValueTypeCase;
    Bool BoolValue;
    // Kept apart from DoubleValue, so an integer constant is not changed into a double while the
    // blob is built.
    std::int32_t Int32Value;
    double DoubleValue;
    VORN_BLOB_BUILD(ConstantValue, ProtoExpressions::ConstantValue);
  };
  struct DamageAmountValue {
    bool HasData;
    double Multiplier;
    VORN_BLOB_BUILD(DamageAmountValue, ProtoExpressions::DamageAmountValue);
  };
  struct HealAmountValue {
    bool HasData;
    double Multiplier;
    VORN_BLOB_BUILD(HealAmountValue, ProtoExpressions::HealAmountValue);
  };
  struct RandomValue {
    // Not interchangeable with the enum of ConstantValue: 1 means an int32 range here but a bool
    // there.
    enum class OneofValueType : std::int32_t { None = 0, Int32Value = 1, DoubleValue = 2 };
    bool HasData;
    OneofValueType OneofValueTypeCase;
    RangeInt Int32Value;
    RangeDouble DoubleValue;
    VORN_BLOB_BUILD(RandomValue, ProtoExpressions::RandomValue);
  };
  struct EffectCriticalHitValue {
    bool HasData;
    VORN_BLOB_BUILD(EffectCriticalHitValue, ProtoExpressions::EffectCriticalHitValue);
  };
  // Operand lists: the only way down to an arbitrary sub-formula.
  struct AddExpression {
    bool HasData;
    // The array refers to its elements by an offset from itself, so this record and whatever
    // embeds it must be used by reference; in a copy the offset would start from the wrong place.
    Platform::Ecs::BlobArray<Expression> Expressions;
    VORN_BLOB_BUILD(AddExpression, ProtoExpressions::AddExpression);
  };
  struct MultiplyExpression {
    bool HasData;
    Platform::Ecs::BlobArray<Expression> Expressions;
    VORN_BLOB_BUILD(MultiplyExpression, ProtoExpressions::MultiplyExpression);
  };
  struct LogicAndExpression {
    bool HasData;
    Platform::Ecs::BlobArray<Expression> Expressions;
    VORN_BLOB_BUILD(LogicAndExpression, ProtoExpressions::LogicAndExpression);
  };
  struct LogicOrExpression {
    bool HasData;
    Platform::Ecs::BlobArray<Expression> Expressions;
    VORN_BLOB_BUILD(LogicOrExpression, ProtoExpressions::LogicOrExpression);
  };
  struct Value {
    // The jumps from 19 to 21 and from 23 to 31 have to stay. Closing them would make the cast in
    // Value::Build name the wrong member.
    enum class OneofValueType : std::int32_t {
      None = 0, Constant = 1, Random = 2, DamageAmount = 3, HealAmount = 4, TagCount = 5, UnitLevel = 6,
      AbilityLevel = 7, UpgradeLevel = 8, RemainingPathDistance = 9, UnitAbilityCooldown = 10, Health = 11,
      MaxHealth = 12, HealthFraction = 13, Mana = 14, MaxMana = 15, ManaFraction = 16, Shield = 17, MaxShield = 18,
      ShieldFraction = 19, BehaviorStackCount = 21, BehaviorElapsedTime = 22, BehaviorDuration = 23,
      AddExpressions = 31, EffectCriticalHit = 32,
    };
    bool HasData;
    OneofValueType OneofValueTypeCase;
    ConstantValue Constant;
    RandomValue Random;
    DamageAmountValue DamageAmount;
    HealAmountValue HealAmount;
    // The type carries its scope because the member has the same name, which the language does not
    // allow for an unqualified use. Members whose name differs from their type, such as Health,
    // need no scope.
    ValidatorExpressions::TagCount TagCount;
    ValidatorExpressions::UnitLevel UnitLevel;
    ValidatorExpressions::AbilityLevel AbilityLevel;
    DataUpgradeLevel UpgradeLevel;
    RemainingPathDistanceValue RemainingPathDistance;
    ValidatorExpressions::UnitAbilityCooldown UnitAbilityCooldown;
    HealthValue Health;
    MaxHealthValue MaxHealth;
    ValidatorExpressions::HealthFraction HealthFraction;
    ManaValue Mana;
    MaxManaValue MaxMana;
    ValidatorExpressions::ManaFraction ManaFraction;
    ShieldValue Shield;
    MaxShieldValue MaxShield;
    ValidatorExpressions::ShieldFraction ShieldFraction;
    BehaviorStackCountValue BehaviorStackCount;
    BehaviorElapsedTimeValue BehaviorElapsedTime;
    BehaviorDurationValue BehaviorDuration;
    // Lets a value hold a list of whole formulas, so places that accept only a Value can still
    // take any sub-formula.
    AddExpression AddExpressions;
    EffectCriticalHitValue EffectCriticalHit;
    VORN_BLOB_BUILD(Value, ProtoExpressions::Value);
  };
  // Each side is a Value. For (2 + 3) / 4, Left has case AddExpressions (31) with two Expressions
  // for 2 and 3, and Right has case Constant (1) with 4.
  struct DivideExpression {
    bool HasData;
    Value Left, Right;
    VORN_BLOB_BUILD(DivideExpression, ProtoExpressions::DivideExpression);
  };
  struct ExponentExpression {
    bool HasData;
    Value Base, Power;
    VORN_BLOB_BUILD(ExponentExpression, ProtoExpressions::ExponentExpression);
  };
  struct ModuloExpression {
    bool HasData;
    Value Left, Right;
    VORN_BLOB_BUILD(ModuloExpression, ProtoExpressions::ModuloExpression);
  };
  struct SubtractExpression {
    // Holds fewer kinds than the children of a compare: a subtract or add directly inside would
    // need the list in Value. Leaving out subtract also keeps the type from embedding itself.
    struct ChildExpression {
      enum class OneofType : std::int32_t { None = 0, Value = 1, Divide = 2, Multiply = 3 };
      bool HasData;
      OneofType OneofTypeCase;
      ValidatorExpressions::Value Value;
      DivideExpression Divide;
      MultiplyExpression Multiply;
      VORN_BLOB_BUILD(ChildExpression, ProtoExpressions::SubtractExpression::ChildExpression);
    };
    bool HasData;
    ChildExpression Left, Right;
    VORN_BLOB_BUILD(SubtractExpression, ProtoExpressions::SubtractExpression);
  };
  struct CompareExpression {
    struct ChildExpression {
      // Starts with the same three numbers as the children of a subtract and goes on with 4 and 5.
      enum class OneofType : std::int32_t { None = 0, Value = 1, Divide = 2, Multiply = 3, Subtract = 4, Add = 5 };
      bool HasData;
      OneofType OneofTypeCase;
      ValidatorExpressions::Value Value;
      DivideExpression Divide;
      MultiplyExpression Multiply;
      SubtractExpression Subtract;
      AddExpression Add;
      VORN_BLOB_BUILD(ChildExpression, ProtoExpressions::CompareExpression::ChildExpression);
    };
    bool HasData;
    ChildExpression Left;
    // Applies with Left as its first operand and Right as its second, so swapping the sides
    // changes the meaning of an order comparison.
    std::int32_t Op;  // CompareExpression.Operator
    ChildExpression Right;
    VORN_BLOB_BUILD(CompareExpression, ProtoExpressions::CompareExpression);
  };
  struct LogicNotExpression {
    struct ChildExpression {
      // The widest of the child kinds. Logic lists are not among them, so negating one means going
      // through an operand list.
      enum class OneofType : std::int32_t { None = 0, Value = 1, Divide = 2, Multiply = 3, Subtract = 4, Add = 5, Compare = 6 };
      bool HasData;
      OneofType OneofTypeCase;
      ValidatorExpressions::Value Value;
      DivideExpression Divide;
      MultiplyExpression Multiply;
      SubtractExpression Subtract;
      AddExpression Add;
      CompareExpression Compare;
      VORN_BLOB_BUILD(ChildExpression, ProtoExpressions::LogicNotExpression::ChildExpression);
    };
    bool HasData;
    ChildExpression Expression;
    VORN_BLOB_BUILD(LogicNotExpression, ProtoExpressions::LogicNotExpression);
  };
  struct NamedExpression {
    bool HasData;
    std::int32_t Name;  // id of the named formula in the expression blob
    VORN_BLOB_BUILD(NamedExpression, ProtoExpressions::NamedExpression);
  };
  struct IfExpression {
    // The oneof of a condition has one member, so it has no case field.
    struct Condition {
      bool HasData;
      // By value this brings in two compare children with nine Value records each, 18 in all: one
      // direct, two in Divide and six in Subtract per child.
      CompareExpression Compare;
      VORN_BLOB_BUILD(Condition, ProtoExpressions::IfExpression::Condition);
    };
    bool HasData;
    IfExpression::Condition Condition;
    // Both branches use the list layout of an add, so a branch can hold several formulas and not
    // just one.
    AddExpression Values;
    AddExpression ElseValues;
    VORN_BLOB_BUILD(IfExpression, ProtoExpressions::IfExpression);
  };
  struct Expression {
    // Numbers 1 to 6 agree with those of the not children. There is no 10, and the gap has to
    // remain for the cast from the protobuf case to be right.
    enum class OneofType : std::int32_t {
      None = 0, Value = 1, Divide = 2, Multiply = 3, Subtract = 4, Add = 5, Compare = 6, LogicNot = 7, LogicAnd = 8,
      LogicOr = 9, NamedExpression = 11, Exponent = 12, Modulo = 13, If = 14,
    };
    bool HasData;
    OneofType OneofTypeCase;
    // Embedding adds up: counting Value records, there is 1 here, 2 in Divide, 6 in Subtract, 18
    // in Compare, 27 in LogicNot, 2 each in Exponent and Modulo and 18 in If, together 76. A field
    // added to Value therefore grows each Expression 76 times over.
    ValidatorExpressions::Value Value;
    DivideExpression Divide;
    MultiplyExpression Multiply;
    SubtractExpression Subtract;
    AddExpression Add;
    CompareExpression Compare;
    LogicNotExpression LogicNot;
    LogicAndExpression LogicAnd;
    LogicOrExpression LogicOr;
    ValidatorExpressions::NamedExpression NamedExpression;
    ExponentExpression Exponent;
    ModuloExpression Modulo;
    IfExpression If;
    // Text of the message, not an operand; it does not take part in the case field.
    Platform::Ecs::BlobString Comment;
    VORN_BLOB_BUILD(Expression, ProtoExpressions::Expression);
  };

  bool HasData;
  VORN_BLOB_BUILD(ValidatorExpressions, ProtoExpressions);
};

// Records are read in place (their arrays are offsets from themselves), never copied.
template <class T>
inline constexpr bool IsBlobRecord = std::is_standard_layout_v<T> && std::is_trivially_destructible_v<T>;
// Fails to compile if a virtual function, a destructor with work to do or data split between base
// and derived class gets into any record embedded here.
static_assert(IsBlobRecord<ValidatorExpressions::Expression>);
// This and the next two are members of Expression and so already covered, but a failure here names
// the record that broke.
static_assert(IsBlobRecord<ValidatorExpressions::Value>);
static_assert(IsBlobRecord<ValidatorExpressions::CompareExpression>);
static_assert(IsBlobRecord<ValidatorExpressions::LogicNotExpression>);
// These two contain no blob arrays or texts, so unlike the larger records they can be copied out
// of the blob by value.
static_assert(std::is_trivially_copyable_v<ValidatorExpressions::RangeDouble>);
static_assert(std::is_trivially_copyable_v<ValidatorExpressions::ConstantValue>);

}  // namespace VORN::Engine::ProtoBlobAsset
