/*
 * Fills the blob records of a formula from its protobuf messages, walking the tree depth first.
 * Expression::Build notes which alternative is set and hands each present child to that child's
 * Build, down to leaves that copy a few fields. Embedded children go through BuildIf,
 * BuildOperands or the switch in Value::Build; operand lists go through BuildEach, which leads
 * back to Expression::Build. Names are looked up in the shared data during the walk, so its lists
 * have to be ready before a build starts. Each Build writes only what is present and relies on the
 * record being zeroed beforehand.
 */
#include "Engine/Data/ProtoBlobAsset/ExpressionBlob.h"

#include <span>

#include "Engine/Data/Blobs/BlobSharedData.h"
#include "Engine/Data/ProtoBlobAsset/BlobBuildHelpers.h"

namespace VORN::Engine::ProtoBlobAsset {

namespace pb = vorn::engine::proto;
using Data::BlobSharedData;
using Platform::Ecs::BlobBuilder;
using Detail::BuildIf;
using VE = ValidatorExpressions;
using PE = pb::ValidatorExpressions;

namespace {

// Shared body of the layouts derived from UnitValue. It is a template because the generated
// message classes have no common base that offers unit(); any message with that getter and any
// layout with HasData and Unit will fit.
template <class Layout, class Proto>
void BuildUnit(const Proto& proto, Layout& blob) {
  blob.HasData = true;
  // The enum value is stored as its plain number, so a reader must use the numbering of the
  // definition.
  blob.Unit = proto.unit();
}

// Same idea as BuildUnit for the layouts derived from BehaviorValue, with the shared data added
// because the behaviour name has to become an id.
template <class Layout, class Proto>
void BuildBehavior(const BlobSharedData& sharedData, const Proto& proto, Layout& blob) {
  blob.HasData = true;
  blob.Unit = proto.unit();
  // The id only has meaning within this named list; a reader must look it up among behaviours, not
  // among abilities or upgrades.
  blob.Behavior = sharedData.GetRecordId("SupportedBehaviorNames", proto.behavior());
}

// The operands a node kind shares with the wider kinds: value, divide and multiply, then
// subtract and add, then compare, as far as the kind has them.
template <class Layout, class Proto>
void BuildOperands(BlobBuilder& builder, const BlobSharedData& s, const Proto& p, Layout& b) {
  // The getters run even for an absent field, because they are call arguments; protobuf then
  // returns a default instance, which BuildIf leaves unread. The fields belong to a oneof, so at
  // most one of the calls in this function does any work and the other members stay zero.
  BuildIf(builder, s, p.has_value(), p.value(), b.Value);
  BuildIf(builder, s, p.has_divide(), p.divide(), b.Divide);
  BuildIf(builder, s, p.has_multiply(), p.multiply(), b.Multiply);
  // Decided at compile time from the message type. SubtractExpression::ChildExpression has no
  // subtract getter, so for it the block is discarded, along with the mention of b.Subtract and
  // b.Add, which its layout lacks as well. A plain if would not compile for that type.
  if constexpr (requires { p.subtract(); }) {
    BuildIf(builder, s, p.has_subtract(), p.subtract(), b.Subtract);
    BuildIf(builder, s, p.has_add(), p.add(), b.Add);
  }
  // True for LogicNotExpression::ChildExpression and Expression. The children of a compare have no
  // compare of their own, which keeps the layouts from embedding themselves.
  if constexpr (requires { p.compare(); }) BuildIf(builder, s, p.has_compare(), p.compare(), b.Compare);
}

}  // namespace

// clang-format off
void VE::RangeInt::Build(BlobBuilder&, const BlobSharedData&, const PE::RangeInt& proto, RangeInt& blob, std::int32_t) {
  // Both bounds are copied as given, without ordering them. Nothing is allocated or looked up, so
  // the builder and shared data parameters stay unnamed, as in the other leaf builders.
  blob.HasData = true; blob.Min = proto.min(); blob.Max = proto.max();
}
void VE::RangeDouble::Build(BlobBuilder&, const BlobSharedData&, const PE::RangeDouble& proto, RangeDouble& blob, std::int32_t) {
  blob.HasData = true; blob.Min = proto.min(); blob.Max = proto.max();
}
// This and the following one-line builders differ only in their types. The separate functions are
// needed because BuildIf and Value::Build call Build on the layout type itself.
void VE::UnitLevel::Build(BlobBuilder&, const BlobSharedData&, const PE::UnitLevel& p, UnitLevel& b, std::int32_t) { BuildUnit(p, b); }
void VE::RemainingPathDistanceValue::Build(BlobBuilder&, const BlobSharedData&, const PE::RemainingPathDistanceValue& p,
                                           RemainingPathDistanceValue& b, std::int32_t) { BuildUnit(p, b); }
void VE::HealthValue::Build(BlobBuilder&, const BlobSharedData&, const PE::HealthValue& p, HealthValue& b, std::int32_t) { BuildUnit(p, b); }
void VE::MaxHealthValue::Build(BlobBuilder&, const BlobSharedData&, const PE::MaxHealthValue& p, MaxHealthValue& b, std::int32_t) { BuildUnit(p, b); }
void VE::HealthFraction::Build(BlobBuilder&, const BlobSharedData&, const PE::HealthFraction& p, HealthFraction& b, std::int32_t) { BuildUnit(p, b); }
void VE::ManaValue::Build(BlobBuilder&, const BlobSharedData&, const PE::ManaValue& p, ManaValue& b, std::int32_t) { BuildUnit(p, b); }
void VE::MaxManaValue::Build(BlobBuilder&, const BlobSharedData&, const PE::MaxManaValue& p, MaxManaValue& b, std::int32_t) { BuildUnit(p, b); }
void VE::ManaFraction::Build(BlobBuilder&, const BlobSharedData&, const PE::ManaFraction& p, ManaFraction& b, std::int32_t) { BuildUnit(p, b); }
void VE::ShieldValue::Build(BlobBuilder&, const BlobSharedData&, const PE::ShieldValue& p, ShieldValue& b, std::int32_t) { BuildUnit(p, b); }
void VE::MaxShieldValue::Build(BlobBuilder&, const BlobSharedData&, const PE::MaxShieldValue& p, MaxShieldValue& b, std::int32_t) { BuildUnit(p, b); }
void VE::ShieldFraction::Build(BlobBuilder&, const BlobSharedData&, const PE::ShieldFraction& p, ShieldFraction& b, std::int32_t) { BuildUnit(p, b); }
// These three keep the shared data parameter named, since BuildBehavior needs it for the name
// lookup.
void VE::BehaviorStackCountValue::Build(BlobBuilder&, const BlobSharedData& s, const PE::BehaviorStackCountValue& p,
                                        BehaviorStackCountValue& b, std::int32_t) { BuildBehavior(s, p, b); }
void VE::BehaviorElapsedTimeValue::Build(BlobBuilder&, const BlobSharedData& s, const PE::BehaviorElapsedTimeValue& p,
                                         BehaviorElapsedTimeValue& b, std::int32_t) { BuildBehavior(s, p, b); }
void VE::BehaviorDurationValue::Build(BlobBuilder&, const BlobSharedData& s, const PE::BehaviorDurationValue& p,
                                      BehaviorDurationValue& b, std::int32_t) { BuildBehavior(s, p, b); }
// The message carries nothing to copy, so HasData is the whole content of the record.
void VE::EffectCriticalHitValue::Build(BlobBuilder&, const BlobSharedData&, const PE::EffectCriticalHitValue&,
                                       EffectCriticalHitValue& b, std::int32_t) { b.HasData = true; }
void VE::DamageAmountValue::Build(BlobBuilder&, const BlobSharedData&, const PE::DamageAmountValue& p, DamageAmountValue& b,
                                  std::int32_t) { b.HasData = true; b.Multiplier = p.multiplier(); }
void VE::HealAmountValue::Build(BlobBuilder&, const BlobSharedData&, const PE::HealAmountValue& p, HealAmountValue& b,
                                std::int32_t) { b.HasData = true; b.Multiplier = p.multiplier(); }
// clang-format on

void VE::TagCount::Build(BlobBuilder&, const BlobSharedData& sharedData, const PE::TagCount& proto, TagCount& blob, std::int32_t) {
  blob.HasData = true;
  blob.Unit = proto.unit();
  // Goes through GetReferenceId, while the other names in these builders use GetRecordId. The
  // result can be -1, as the layout notes, so a reader must test it before using it as an index.
  blob.TagName = sharedData.GetReferenceId("SupportedTagNames", proto.tag_name());
}

void VE::UnitAbilityCooldown::Build(BlobBuilder&, const BlobSharedData& sharedData, const PE::UnitAbilityCooldown& proto,
                                    UnitAbilityCooldown& blob, std::int32_t) {
  blob.HasData = true;
  blob.Unit = proto.unit();
  // The same ability list as in AbilityLevel::Build, so ids from both records can be compared with
  // each other.
  blob.Ability = sharedData.GetRecordId("SupportedAbilityListNames", proto.ability());
  blob.UseCooldownPeriod = proto.use_cooldown_period();
}

void VE::AbilityLevel::Build(BlobBuilder&, const BlobSharedData& sharedData, const PE::AbilityLevel& proto, AbilityLevel& blob,
                             std::int32_t) {
  blob.HasData = true;
  blob.Ability = sharedData.GetRecordId("SupportedAbilityListNames", proto.ability());
  // The level is looked up by name now and stored as a number. This field therefore keeps the
  // value of build time, and a later change in the source shows only after the blob is built
  // again.
  blob.Level = sharedData.GetAbilityLevel(proto.ability());
}

void VE::DataUpgradeLevel::Build(BlobBuilder&, const BlobSharedData& sharedData, const PE::DataUpgradeLevel& proto,
                                 DataUpgradeLevel& blob, std::int32_t) {
  blob.HasData = true;
  blob.DataUpgrade = sharedData.GetRecordId("SupportedDataUpgrades", proto.data_upgrade());
  // Stored at build time in the same way as the ability level, next to the id found under the same
  // name.
  blob.Level = sharedData.GetDataUpgradeLevel(proto.data_upgrade());
}

void VE::ConstantValue::Build(BlobBuilder&, const BlobSharedData&, const PE::ConstantValue& proto, ConstantValue& blob,
                              std::int32_t) {
  blob.HasData = true;
  // The cast carries over the bare number. It is right because protobuf numbers the cases of a
  // oneof by field number, with 0 for not set, and the layout's enum repeats those numbers.
  blob.OneofValueTypeCase = static_cast<OneofValueType>(proto.oneof_value_type_case());
  // Writes one field and leaves the other two zero. An int32_value of 5 gives case 2, Int32Value
  // 5, BoolValue false and DoubleValue 0, so a reader must follow the case and not look for a
  // nonzero field.
  switch (proto.oneof_value_type_case()) {
    case PE::ConstantValue::kBoolValue: blob.BoolValue = proto.bool_value(); break;
    case PE::ConstantValue::kInt32Value: blob.Int32Value = proto.int32_value(); break;
    case PE::ConstantValue::kDoubleValue: blob.DoubleValue = proto.double_value(); break;
    case PE::ConstantValue::ONEOF_VALUE_TYPE_NOT_SET: break;
  }
}

void VE::RandomValue::Build(BlobBuilder& builder, const BlobSharedData& sharedData, const PE::RandomValue& proto,
                            RandomValue& blob, std::int32_t) {
  blob.HasData = true;
  blob.OneofValueTypeCase = static_cast<OneofValueType>(proto.oneof_value_type_case());
  // The two ranges are alternatives of one oneof, so at most one is built. For an int32 range from
  // 1 to 6 the case is 1, Int32Value holds 1 and 6, and DoubleValue.HasData stays false.
  BuildIf(builder, sharedData, proto.has_int32_value(), proto.int32_value(), blob.Int32Value);
  BuildIf(builder, sharedData, proto.has_double_value(), proto.double_value(), blob.DoubleValue);
}

void VE::AddExpression::Build(BlobBuilder& builder, const BlobSharedData& sharedData, const PE::AddExpression& proto,
                              AddExpression& blob, std::int32_t) {
  blob.HasData = true;
  // This is where the walk descends: each operand is built by Expression::Build, which may
  // allocate further lists. BuildEach allocates the whole list first and then fills it element by
  // element, so its span has to stay valid while those nested allocations happen.
  Detail::BuildEach(builder, sharedData, proto.expressions(), blob.Expressions);
}
void VE::MultiplyExpression::Build(BlobBuilder& builder, const BlobSharedData& sharedData, const PE::MultiplyExpression& proto,
                                   MultiplyExpression& blob, std::int32_t) {
  blob.HasData = true;
  // Operand order is kept from the message, here and in the other lists.
  Detail::BuildEach(builder, sharedData, proto.expressions(), blob.Expressions);
}
void VE::LogicAndExpression::Build(BlobBuilder& builder, const BlobSharedData& sharedData, const PE::LogicAndExpression& proto,
                                   LogicAndExpression& blob, std::int32_t) {
  blob.HasData = true;
  // A present message with no operands still sets HasData but leaves the array empty, so a reader
  // has to cope with a length of zero.
  Detail::BuildEach(builder, sharedData, proto.expressions(), blob.Expressions);
}
void VE::LogicOrExpression::Build(BlobBuilder& builder, const BlobSharedData& sharedData, const PE::LogicOrExpression& proto,
                                  LogicOrExpression& blob, std::int32_t) {
  blob.HasData = true;
  Detail::BuildEach(builder, sharedData, proto.expressions(), blob.Expressions);
}

void VE::Value::Build(BlobBuilder& builder, const BlobSharedData& s, const PE::Value& p, Value& b, std::int32_t) {
  b.HasData = true;
  // Set even when no alternative is chosen: such a value has HasData true and case None, which
  // differs from an absent value, where HasData is false.
  b.OneofValueTypeCase = static_cast<OneofValueType>(p.oneof_value_type_case());
  // Exactly one alternative is built, so no presence test is needed inside a case. A health value,
  // for example, gives case 11 and fills Health, while the HasData of every other member stays
  // false. There is no default branch, which lets compiler warnings point out a oneof case that
  // has been added to the definition but not here.
  switch (p.oneof_value_type_case()) {
    case PE::Value::kConstant: ConstantValue::Build(builder, s, p.constant(), b.Constant, 0); break;
    case PE::Value::kRandom: RandomValue::Build(builder, s, p.random(), b.Random, 0); break;
    case PE::Value::kDamageAmount: DamageAmountValue::Build(builder, s, p.damage_amount(), b.DamageAmount, 0); break;
    case PE::Value::kHealAmount: HealAmountValue::Build(builder, s, p.heal_amount(), b.HealAmount, 0); break;
    // TagCount is also a data member of Value, but a name before :: is looked up among types and
    // namespaces only, so this calls the builder of the layout. The same holds for UnitLevel,
    // AbilityLevel and the others whose member and type share a name.
    case PE::Value::kTagCount: TagCount::Build(builder, s, p.tag_count(), b.TagCount, 0); break;
    case PE::Value::kUnitLevel: UnitLevel::Build(builder, s, p.unit_level(), b.UnitLevel, 0); break;
    case PE::Value::kAbilityLevel: AbilityLevel::Build(builder, s, p.ability_level(), b.AbilityLevel, 0); break;
    case PE::Value::kUpgradeLevel: DataUpgradeLevel::Build(builder, s, p.upgrade_level(), b.UpgradeLevel, 0); break;
    case PE::Value::kRemainingPathDistance:
      RemainingPathDistanceValue::Build(builder, s, p.remaining_path_distance(), b.RemainingPathDistance, 0);
      break;
    case PE::Value::kUnitAbilityCooldown:
      UnitAbilityCooldown::Build(builder, s, p.unit_ability_cooldown(), b.UnitAbilityCooldown, 0);
      break;
    case PE::Value::kHealth: HealthValue::Build(builder, s, p.health(), b.Health, 0); break;
    case PE::Value::kMaxHealth: MaxHealthValue::Build(builder, s, p.max_health(), b.MaxHealth, 0); break;
    case PE::Value::kHealthFraction: HealthFraction::Build(builder, s, p.health_fraction(), b.HealthFraction, 0); break;
    case PE::Value::kMana: ManaValue::Build(builder, s, p.mana(), b.Mana, 0); break;
    case PE::Value::kMaxMana: MaxManaValue::Build(builder, s, p.max_mana(), b.MaxMana, 0); break;
    case PE::Value::kManaFraction: ManaFraction::Build(builder, s, p.mana_fraction(), b.ManaFraction, 0); break;
    case PE::Value::kShield: ShieldValue::Build(builder, s, p.shield(), b.Shield, 0); break;
    case PE::Value::kMaxShield: MaxShieldValue::Build(builder, s, p.max_shield(), b.MaxShield, 0); break;
    case PE::Value::kShieldFraction: ShieldFraction::Build(builder, s, p.shield_fraction(), b.ShieldFraction, 0); break;
    case PE::Value::kBehaviorStackCount:
      BehaviorStackCountValue::Build(builder, s, p.behavior_stack_count(), b.BehaviorStackCount, 0);
      break;
    case PE::Value::kBehaviorElapsedTime:
      BehaviorElapsedTimeValue::Build(builder, s, p.behavior_elapsed_time(), b.BehaviorElapsedTime, 0);
      break;
    case PE::Value::kBehaviorDuration: BehaviorDurationValue::Build(builder, s, p.behavior_duration(), b.BehaviorDuration, 0); break;
    // The one alternative of a value that leads back to whole formulas; the recursion ends because
    // the message tree is finite.
    case PE::Value::kAddExpressions: AddExpression::Build(builder, s, p.add_expressions(), b.AddExpressions, 0); break;
    case PE::Value::kEffectCriticalHit: EffectCriticalHitValue::Build(builder, s, p.effect_critical_hit(), b.EffectCriticalHit, 0); break;
    // Nothing to fill: the members stay zero and the case written above already says None.
    case PE::Value::ONEOF_VALUE_TYPE_NOT_SET: break;
  }
}

void VE::DivideExpression::Build(BlobBuilder& builder, const BlobSharedData& s, const PE::DivideExpression& p,
                                 DivideExpression& b, std::int32_t) {
  b.HasData = true;
  // Left and right are separate fields, not a oneof, so both are normally built. A missing side
  // stays zero with HasData false, which tells it apart from a side that holds the constant 0.
  BuildIf(builder, s, p.has_left(), p.left(), b.Left);
  BuildIf(builder, s, p.has_right(), p.right(), b.Right);
}
void VE::ExponentExpression::Build(BlobBuilder& builder, const BlobSharedData& s, const PE::ExponentExpression& p,
                                   ExponentExpression& b, std::int32_t) {
  b.HasData = true;
  // Base and power are stored apart and nothing is computed here, even when both are constants.
  BuildIf(builder, s, p.has_base(), p.base(), b.Base);
  BuildIf(builder, s, p.has_power(), p.power(), b.Power);
}
void VE::ModuloExpression::Build(BlobBuilder& builder, const BlobSharedData& s, const PE::ModuloExpression& p,
                                 ModuloExpression& b, std::int32_t) {
  b.HasData = true;
  BuildIf(builder, s, p.has_left(), p.left(), b.Left);
  BuildIf(builder, s, p.has_right(), p.right(), b.Right);
}

void VE::SubtractExpression::ChildExpression::Build(BlobBuilder& builder, const BlobSharedData& s,
                                                    const PE::SubtractExpression::ChildExpression& p, ChildExpression& b,
                                                    std::int32_t) {
  b.HasData = true;
  // OneofType means the enum nested in this ChildExpression. Each child kind has its own, so a
  // case number must be read with the enum of the record it came from.
  b.OneofTypeCase = static_cast<OneofType>(p.oneof_type_case());
  // Takes the narrow path of BuildOperands: value, divide and multiply only.
  BuildOperands(builder, s, p, b);
}
void VE::SubtractExpression::Build(BlobBuilder& builder, const BlobSharedData& s, const PE::SubtractExpression& p,
                                   SubtractExpression& b, std::int32_t) {
  b.HasData = true;
  // Here BuildIf reaches ChildExpression::Build and not Value::Build, since the layout type is
  // deduced from the member passed in.
  BuildIf(builder, s, p.has_left(), p.left(), b.Left);
  BuildIf(builder, s, p.has_right(), p.right(), b.Right);
}

void VE::CompareExpression::ChildExpression::Build(BlobBuilder& builder, const BlobSharedData& s,
                                                   const PE::CompareExpression::ChildExpression& p, ChildExpression& b,
                                                   std::int32_t) {
  b.HasData = true;
  b.OneofTypeCase = static_cast<OneofType>(p.oneof_type_case());
  // Also brings in subtract and add. The nested SubtractExpression builds its own narrower
  // children, so this depth is bounded by the types until an operand list is met.
  BuildOperands(builder, s, p, b);
}
void VE::CompareExpression::Build(BlobBuilder& builder, const BlobSharedData& s, const PE::CompareExpression& p,
                                  CompareExpression& b, std::int32_t) {
  b.HasData = true;
  BuildIf(builder, s, p.has_left(), p.left(), b.Left);
  // The operator is copied whether or not the sides are present, so it says nothing about their
  // presence.
  b.Op = p.op();
  BuildIf(builder, s, p.has_right(), p.right(), b.Right);
}

void VE::LogicNotExpression::ChildExpression::Build(BlobBuilder& builder, const BlobSharedData& s,
                                                    const PE::LogicNotExpression::ChildExpression& p, ChildExpression& b,
                                                    std::int32_t) {
  b.HasData = true;
  b.OneofTypeCase = static_cast<OneofType>(p.oneof_type_case());
  // The full path of BuildOperands, with compare included.
  BuildOperands(builder, s, p, b);
}
void VE::LogicNotExpression::Build(BlobBuilder& builder, const BlobSharedData& s, const PE::LogicNotExpression& p,
                                   LogicNotExpression& b, std::int32_t) {
  b.HasData = true;
  // A negation without an operand keeps its own HasData true while Expression.HasData stays false.
  BuildIf(builder, s, p.has_expression(), p.expression(), b.Expression);
}

void VE::NamedExpression::Build(BlobBuilder&, const BlobSharedData& s, const PE::NamedExpression& p, NamedExpression& b,
                                std::int32_t) {
  b.HasData = true;
  // Only the name is resolved and the body of the named formula is not visited, so formulas that
  // name one another cannot make the build run without end.
  b.Name = s.GetRecordId("SupportedExpressionNames", p.name());
}

void VE::IfExpression::Condition::Build(BlobBuilder& builder, const BlobSharedData& s, const PE::IfExpression::Condition& p,
                                        Condition& b, std::int32_t) {
  b.HasData = true;
  // With a single possible member, Compare.HasData does the work that a case field does elsewhere.
  BuildIf(builder, s, p.has_compare(), p.compare(), b.Compare);
}
void VE::IfExpression::Build(BlobBuilder& builder, const BlobSharedData& s, const PE::IfExpression& p, IfExpression& b,
                             std::int32_t) {
  b.HasData = true;
  // Condition and both branches are independent fields and all present ones are built; choosing a
  // branch is left to whoever evaluates the record.
  BuildIf(builder, s, p.has_condition(), p.condition(), b.Condition);
  BuildIf(builder, s, p.has_values(), p.values(), b.Values);
  // When the message has no else part, ElseValues.HasData stays false, whereas an else part with
  // an empty list sets it to true.
  BuildIf(builder, s, p.has_else_values(), p.else_values(), b.ElseValues);
}

void VE::Expression::Build(BlobBuilder& builder, const BlobSharedData& s, const PE::Expression& p, Expression& b,
                           std::int32_t) {
  b.HasData = true;
  // Alternatives 1 to 6 are filled by BuildOperands and 7 and up by the calls after it. A new
  // alternative needs its number in OneofType, a member in the layout and a build call here;
  // without the call the case would name a record that is still zero.
  b.OneofTypeCase = static_cast<OneofType>(p.oneof_type_case());
  BuildOperands(builder, s, p, b);
  BuildIf(builder, s, p.has_logic_not(), p.logic_not(), b.LogicNot);
  BuildIf(builder, s, p.has_logic_and(), p.logic_and(), b.LogicAnd);
  BuildIf(builder, s, p.has_logic_or(), p.logic_or(), b.LogicOr);
  BuildIf(builder, s, p.has_named_expression(), p.named_expression(), b.NamedExpression);
  BuildIf(builder, s, p.has_exponent(), p.exponent(), b.Exponent);
  BuildIf(builder, s, p.has_modulo(), p.modulo(), b.Modulo);
  // The trailing underscore keeps the getter clear of the C++ keyword.
  BuildIf(builder, s, p.has_if_(), p.if_(), b.If);
  // Lies outside the oneof, so it is copied whatever the alternative. An empty text allocates
  // nothing and leaves the field zero.
  Detail::CopyText(builder, p.comment(), b.Comment);
}

// The outer struct mainly gives the node kinds a common scope; its own record has only the flag,
// so there is nothing else to fill.
void VE::Build(BlobBuilder&, const BlobSharedData&, const PE&, ValidatorExpressions& blob, std::int32_t) { blob.HasData = true; }

}  // namespace VORN::Engine::ProtoBlobAsset
