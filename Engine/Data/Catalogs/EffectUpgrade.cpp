/*
 * Turns one modification of an effect definition into a reusable change to a single scalar field.
 * Build walks the path against the effect schema, refuses with an EffectUpgradeError whatever
 * cannot be changed, and keeps the path steps together with a modifier function chosen by the
 * field's type. Apply later walks the same path in a concrete message, reads the scalar, passes it
 * through the modifier with the level and writes the result back. Errors in path, value kind or
 * modification type therefore surface in Build, before a definition is touched.
 */
#include "Engine/Data/Catalogs/EffectUpgrade.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>

namespace VORN::Engine::Data {

namespace pb = vorn::engine::proto;
using google::protobuf::FieldDescriptor;
using Proto::ScalarValue;
using Value = pb::Modification::ModificationValue;

std::vector<std::string> PathSpan::ToVector() const {
  std::vector<std::string> elements;
  for (int i = 0; i < Count(); ++i) elements.push_back((*this)[i]);
  return elements;
}

namespace {

std::string CaseName(const Value& value) {
  switch (value.value_type_case()) {
    case Value::kBoolValue: return "BoolValue";
    case Value::kInt32Value: return "Int32Value";
    case Value::kDoubleValue: return "DoubleValue";
    case Value::kStringValue: return "StringValue";
    // Reached when no value was set, so the error text can still say what it got.
    default: return "None";
  }
}

// The schema type names as the upgrade messages spell them.
std::string FieldTypeName(FieldDescriptor::Type type) {
  switch (type) {
    case FieldDescriptor::TYPE_DOUBLE: return "Double";
    case FieldDescriptor::TYPE_FLOAT: return "Float";
    case FieldDescriptor::TYPE_INT64: return "Int64";
    case FieldDescriptor::TYPE_UINT64: return "UInt64";
    case FieldDescriptor::TYPE_INT32: return "Int32";
    case FieldDescriptor::TYPE_FIXED64: return "Fixed64";
    case FieldDescriptor::TYPE_FIXED32: return "Fixed32";
    case FieldDescriptor::TYPE_BOOL: return "Bool";
    case FieldDescriptor::TYPE_STRING: return "String";
    case FieldDescriptor::TYPE_GROUP: return "Group";
    case FieldDescriptor::TYPE_MESSAGE: return "Message";
    case FieldDescriptor::TYPE_BYTES: return "Bytes";
    case FieldDescriptor::TYPE_UINT32: return "UInt32";
    case FieldDescriptor::TYPE_ENUM: return "Enum";
    case FieldDescriptor::TYPE_SFIXED32: return "SFixed32";
    case FieldDescriptor::TYPE_SFIXED64: return "SFixed64";
    case FieldDescriptor::TYPE_SINT32: return "SInt32";
    case FieldDescriptor::TYPE_SINT64: return "SInt64";
  }
  // Only a number outside the enumerators above gets here.
  return std::to_string(static_cast<int>(type));
}

std::string TypeName(pb::Modification::ModificationType type) {
  if (type == pb::Modification::SET) return "Set";
  if (type == pb::Modification::ADD) return "Add";
  return std::to_string(static_cast<int>(type));
}

}  // namespace

// Checks the value's kind first and the modification type second, then returns a closure for the
// field's type. The closures capture their operands by value because they outlive this call and
// its arguments.
EffectUpgrade::FieldModifier EffectUpgrade::BuildFieldModifier(const FieldDescriptor& field,
                                                               pb::Modification::ModificationType type,
                                                               const Value& value) {
  const std::string& name = field.full_name();
  // The kind must match exactly, with no conversion: an Int32Value of 5 for a double field throws.
  auto expect = [&](Value::ValueTypeCase wanted, const char* what) {
    if (value.value_type_case() != wanted) {
      throw EffectUpgradeError(std::string("Expected upgrade value to be ") + what + " for field " + name + " but got " +
                               CaseName(value) + ".");
    }
  };
  auto unsupportedType = [&] {
    return EffectUpgradeError("Unsupported upgrade type " + TypeName(type) + " for field " + name + ".");
  };
  // For a type that is neither, both flags are false and each branch below throws.
  const bool set = type == pb::Modification::SET;
  const bool add = type == pb::Modification::ADD;
  switch (field.type()) {
    case FieldDescriptor::TYPE_DOUBLE: {
      expect(Value::kDoubleValue, "double");
      if (!set && !add) throw unsupportedType();
      const double operand = value.double_value();
      return [set, operand](std::int32_t level, const ScalarValue& current) {
        ScalarValue next = current;
        next.type = ScalarValue::Type::Double;
        // Set ignores the level. Add scales with it: adding 2.5 to 10 at level 3 gives 17.5.
        next.doubleValue = set ? operand : current.doubleValue + operand * level;
        return next;
      };
    }
    case FieldDescriptor::TYPE_INT32: {
      expect(Value::kInt32Value, "int");
      if (!set && !add) throw unsupportedType();
      const std::int32_t operand = value.int32_value();
      return [set, operand](std::int32_t level, const ScalarValue& current) {
        ScalarValue next = current;
        next.type = ScalarValue::Type::Int;
        // 32-bit arithmetic that wraps.
        const auto product = static_cast<std::uint32_t>(operand) * static_cast<std::uint32_t>(level);
        // Unsigned arithmetic avoids the undefined behavior of signed overflow and still handles
        // negatives: operand -2 at level 3 on 10 wraps round to 4.
        next.intValue = set ? operand
                            : static_cast<std::int32_t>(static_cast<std::uint32_t>(current.intValue) + product);
        return next;
      };
    }
    case FieldDescriptor::TYPE_BOOL: {
      expect(Value::kBoolValue, "boolean");
      // Flags, like strings below, can only be set, so their closures ignore the level.
      if (!set) throw unsupportedType();
      const bool operand = value.bool_value();
      return [operand](std::int32_t, const ScalarValue& current) {
        ScalarValue next = current;
        next.boolValue = operand;
        return next;
      };
    }
    case FieldDescriptor::TYPE_STRING: {
      expect(Value::kStringValue, "string");
      if (!set) throw unsupportedType();
      // Copies of the modifier share this one string, so the text they hand out stays valid while
      // one of them lives.
      auto operand = std::make_shared<const std::string>(value.string_value());
      return [operand](std::int32_t, const ScalarValue& current) {
        ScalarValue next = current;
        next.text = *operand;  // views the modifier's own copy
        return next;
      };
    }
    // Enum, float and 64-bit fields end here, as do sint32 and sfixed32, since the switch goes by
    // the declared type.
    default:
      throw EffectUpgradeError("Unsupported upgrade field type " + FieldTypeName(field.type()) + " in field " + name + ".");
  }
}

EffectUpgrade EffectUpgrade::Build(PathSpan path, pb::Modification::ModificationType type, const Value& value) {
  std::vector<std::string> steps = path.ToVector();
  const Proto::SchemaPathResult walked = Proto::WalkSchemaPath(*pb::Effect::descriptor(), steps, Proto::FieldNames::Schema);
  if (!walked.ok()) {
    const std::string& step = steps[static_cast<size_t>(walked.failedStep)];
    // The kind tells where the walk stood when the step failed, and so whether the message or the
    // field can be named.
    switch (walked.kind) {
      case Proto::PathTargetKind::Object:
        throw EffectUpgradeError("Cannot find the target field \"" + step + "\" in " + walked.message->full_name());
      case Proto::PathTargetKind::List:
        throw EffectUpgradeError("Invalid index \"" + step + "\" of the list " + walked.field->full_name() + ".");
      default:
        throw EffectUpgradeError("The path goes on past the value " + walked.field->full_name() + ".");
    }
  }
  if (walked.kind == Proto::PathTargetKind::Object) {
    throw EffectUpgradeError("The path ends on the message " + walked.message->full_name() + ", not on a value.");
  }
  // Objects were refused above, so what is left besides a value is a list or a map.
  if (walked.kind != Proto::PathTargetKind::Value) {
    throw EffectUpgradeError("The path ends on the " + std::string(walked.kind == Proto::PathTargetKind::List ? "list " : "map ") +
                             walked.field->full_name() + ", not on a value.");
  }
  // Protobuf models a map as entry messages with a key and a value field. A scalar found directly
  // in such an entry is a map's plain value, which is refused.
  if (walked.field->containing_type()->options().map_entry()) {
    throw EffectUpgradeError("The values of the map " + walked.field->containing_type()->full_name() +
                             " are not messages.");
  }
  return EffectUpgrade(std::move(steps), BuildFieldModifier(*walked.field, type, value));
}

void EffectUpgrade::Apply(std::int32_t level, pb::Effect& proto) const {
  const Proto::MutableFieldPathResult walked = Proto::WalkFieldPathForChange(proto, m_path, Proto::FieldNames::Schema);
  // Unlike Build, a failed walk ends quietly: no value is written and the caller is not told.
  if (!walked.ok()) return;
  // The change starts from the value now in the message, so Add accumulates: 5 at level 2 turns
  // 100 into 110, and a second call gives 120.
  Proto::WriteScalar(walked.target, m_modifier(level, Proto::ReadScalar(walked.target)));
}

}  // namespace VORN::Engine::Data
