/*
 * Follows a path of text steps, such as field name, list index or map key, from a message or a
 * bare schema type to the place it names, and reads or writes the scalar found there. The public
 * walks are thin wrappers over one template, Walk, which keeps its state in a Position and moves
 * it one step at a time. The walks over messages turn that Position into a target, which
 * ReadScalar or WriteScalar then takes. A target points into the walked message, so that message
 * must outlive it and keep its shape in between.
 */
#include "proto/support/FieldPath.h"

#include <charconv>
#include <type_traits>

#include <google/protobuf/message.h>

#include "proto/support/Canonical.h"
#include "proto/support/TypeInfo.h"

namespace VORN::Proto {

namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Reflection;
using namespace Detail;

// The digit check comes first because from_chars accepts a minus sign for an int: "-1" would parse
// and then pass Walk's upper bound test. Leading zeros are accepted, so "007" is 7, while
// "2147483648" overflows a 32-bit int and is refused by the error code. On false, `index` may be
// unset.
bool ParseIndex(std::string_view step, int& index) {
  if (step.empty()) return false;
  for (char c : step) {
    if (c < '0' || c > '9') return false;
  }
  auto [ptr, ec] = std::from_chars(step.data(), step.data() + step.size(), index);
  return ec == std::errc() && ptr == step.data() + step.size();
}

// The key of a map entry as a path step names it.
bool KeyMatches(const Message& entry, const FieldInfo& map, std::string_view step) {
  const MapKey key = ReadMapKey(entry, map);
  switch (map.keyKind) {
    case ValueKind::String: return key.text == step;
    case ValueKind::Bool: return (step == "true" && key.bits == 1) || (step == "false" && key.bits == 0);
    // Signed keys are parsed as 64-bit and compared by bit pattern, since ReadMapKey holds them in
    // two's complement: step "-1" becomes all ones and equals the key -1. The end pointer test
    // refuses trailing text such as "12x", and an empty step fails to parse, so it matches no
    // number. `v` is read only after a successful parse.
    case ValueKind::Int32:
    case ValueKind::Int64: {
      std::int64_t v;
      auto [ptr, ec] = std::from_chars(step.data(), step.data() + step.size(), v);
      return ec == std::errc() && ptr == step.data() + step.size() && static_cast<std::uint64_t>(v) == key.bits;
    }
    // Parsed separately from the signed kinds so that keys above the signed 64-bit maximum can be
    // named; a minus sign is refused here.
    case ValueKind::UInt32:
    case ValueKind::UInt64: {
      std::uint64_t v;
      auto [ptr, ec] = std::from_chars(step.data(), step.data() + step.size(), v);
      return ec == std::errc() && ptr == step.data() + step.size() && v == key.bits;
    }
    default: return false;
  }
}

// The one walk behind every path operation. `M` is the message access it walks with:
// - const Message: reading; an absent message field is entered as its default instance;
// - Message: changing; an absent message field cannot be entered (nothing is ever created);
// - SchemaOnly: no message at all, only the types: any index and any map key are accepted.
struct SchemaOnly {};

template <class M>
struct Position {
  PathTargetKind kind = PathTargetKind::Object;
  // Stays null throughout a schema walk.
  M* message = nullptr;                 // the object reached, or the holder of `field`
  const TypeInfo* info = nullptr;       // Object: its type; else the holder's type
  // Must be null again once an object is reached, because ReachedField reports it for any kind but
  // Value.
  const FieldInfo* field = nullptr;     // List, Map, Value: the field at hand
  const FieldDescriptor* valueField = nullptr;  // Value: the field holding the value
  int index = -1;                       // Value: the element's index in a list
  // Zero-based index of the step that could not be taken, -1 while all have succeeded.
  int failedStep = -1;
};

// Each step is read according to the kind of place reached so far: a field name in an object, an
// index in a list, a key in a map. A scalar accepts no further step. Each failure is found before
// the position is changed, so a failed walk still describes the place before the failing step.
// With steps "a", "b", "c" and "b" unknown, failedStep is 1 and the position is that of "a". No
// steps at all gives the root as an object.
template <class M, class Steps>
Position<M> Walk(M* root, const TypeInfo& rootInfo, const Steps& steps, FieldNames names) {
  // These choose branches through `if constexpr`, not a plain `if`, because SchemaOnly has no
  // reflection to call and a const Message cannot be passed to the Mutable calls; the unused
  // branches must not be instantiated.
  constexpr bool kSchema = std::is_same_v<M, SchemaOnly>;
  constexpr bool kChange = std::is_same_v<M, Message>;
  Position<M> at;
  at.message = root;
  at.info = &rootInfo;
  int stepIndex = 0;
  for (const auto& item : steps) {
    const std::string_view step(item);
    auto fail = [&] {
      at.failedStep = stepIndex;
      return at;
    };
    switch (at.kind) {
      case PathTargetKind::Object: {
        const FieldInfo* f = nullptr;
        if (names == FieldNames::Schema) {
          f = at.info->FindSchemaName(step);
        } else {
          const int k = at.info->names.Find(step);
          if (k >= 0) f = &at.info->fields[static_cast<std::size_t>(k)];
        }
        if (f == nullptr) return fail();
        // Naming a list or map reaches the container itself and leaves `message` at its holder.
        // The next step, if there is one, picks the element, so "items", "2" takes two turns of
        // the loop.
        if (f->map || f->repeated) {
          at.kind = f->map ? PathTargetKind::Map : PathTargetKind::List;
          at.field = f;
        } else if (f->kind == ValueKind::Message) {
          if constexpr (kChange) {
            // MutableMessage would create an absent field, and clear another set member of the
            // same oneof, so presence is tested first.
            if (!at.message->GetReflection()->HasField(*at.message, f->field)) return fail();
            at.message = at.message->GetReflection()->MutableMessage(at.message, f->field);
          } else if constexpr (!kSchema) {
            // An absent field yields the default instance: a scalar below it reads as its default,
            // while an index or key below it fails because its lists and maps are empty.
            at.message = &at.message->GetReflection()->GetMessage(*at.message, f->field);
          }
          at.info = f->message;
        } else {
          at.kind = PathTargetKind::Value;
          at.field = f;
          at.valueField = f->field;
        }
        break;
      }
      case PathTargetKind::List: {
        int index;
        if (!ParseIndex(step, index)) return fail();
        // A schema has no sizes to check against, yet the step must still parse as an index there.
        if constexpr (!kSchema) {
          if (index >= at.message->GetReflection()->FieldSize(*at.message, at.field->field)) return fail();
        }
        if (at.field->kind == ValueKind::Message) {
          if constexpr (kChange) {
            at.message = at.message->GetReflection()->MutableRepeatedMessage(at.message, at.field->field, index);
          } else if constexpr (!kSchema) {
            at.message = &at.message->GetReflection()->GetRepeatedMessage(*at.message, at.field->field, index);
          }
          at.kind = PathTargetKind::Object;
          at.info = at.field->message;
          at.field = nullptr;
        } else {
          at.kind = PathTargetKind::Value;
          at.valueField = at.field->field;
          at.index = index;
        }
        break;
      }
      case PathTargetKind::Map: {
        if constexpr (!kSchema) {
          // The last entry with the key is the map's value for it.
          M* found = nullptr;
          const Reflection* r = at.message->GetReflection();
          // Searching from the back finds the last of several equal keys: with entries a=1, b=2,
          // a=3, step "a" stops at position 2. Entries are compared through const access, and
          // mutable access is taken for the match alone.
          for (int i = r->FieldSize(*at.message, at.field->field) - 1; i >= 0 && found == nullptr; --i) {
            const Message& entry = r->GetRepeatedMessage(*at.message, at.field->field, i);
            if (!KeyMatches(entry, *at.field, step)) continue;
            if constexpr (kChange) {
              found = r->MutableRepeatedMessage(at.message, at.field->field, i);
            } else {
              found = &entry;
            }
          }
          if (found == nullptr) return fail();
          at.message = found;
        }
        // Kept in a local because `at.field` is cleared below while the map's value type is still
        // needed.
        const FieldInfo* map = at.field;
        if (map->valueKind == ValueKind::Message) {
          if constexpr (kChange) {
            at.message = at.message->GetReflection()->MutableMessage(at.message, map->mapValue);
          } else if constexpr (!kSchema) {
            at.message = &at.message->GetReflection()->GetMessage(*at.message, map->mapValue);
          }
          at.kind = PathTargetKind::Object;
          at.info = map->mapValueMessage;
          at.field = nullptr;
        } else {
          at.kind = PathTargetKind::Value;
          at.valueField = map->mapValue;  // the holder is the entry (null in a schema walk)
        }
        break;
      }
      case PathTargetKind::Value: return fail();
    }
    ++stepIndex;
  }
  return at;
}

// The field a walk reached: the value's field, or the list or map itself; null for an object.
template <class M>
const FieldDescriptor* ReachedField(const Position<M>& at) {
  // For a map value this is the value field of the entry type, matching the entry held as
  // `message`, and not the map field. For a list element it is the list field, to be used with the
  // index.
  return at.kind == PathTargetKind::Value ? at.valueField : (at.field ? at.field->field : nullptr);
}

// A walk of a message, as a result of Result (holding a Target).
template <class Result, class M, class Steps>
Result MessageWalk(M& root, const Steps& steps, FieldNames names) {
  const Position<M> at = Walk<M>(&root, GetTypeInfo(root.GetDescriptor()), steps, names);
  Result result;
  result.failedStep = at.failedStep;
  // The target is filled in only when every step succeeded; otherwise it keeps its initial state
  // and failedStep tells where the walk stopped.
  if (at.failedStep < 0) result.target = {at.kind, at.message, ReachedField(at), at.index};
  return result;
}

template <class Steps>
FieldPathResult ReadWalk(const Message& root, const Steps& steps, FieldNames names) {
  return MessageWalk<FieldPathResult, const Message>(root, steps, names);
}

}  // namespace

FieldPathResult WalkFieldPath(const Message& root, std::span<const std::string_view> steps, FieldNames names) {
  return ReadWalk(root, steps, names);
}

FieldPathResult WalkFieldPath(const Message& root, std::span<const std::string> steps, FieldNames names) {
  return ReadWalk(root, steps, names);
}

FieldPathResult WalkFieldPath(const Message& root, std::initializer_list<std::string_view> steps, FieldNames names) {
  return ReadWalk(root, steps, names);
}

MutableFieldPathResult WalkFieldPathForChange(Message& root, std::span<const std::string> steps, FieldNames names) {
  return MessageWalk<MutableFieldPathResult, Message>(root, steps, names);
}

// Unlike the message walks, this fills in kind, type and field after a failure too, describing the
// place before the failing step. For a list, map or scalar, `message` is the type that declares
// the field; for a map value, that is the type declaring the map, not the entry type.
SchemaPathResult WalkSchemaPath(const google::protobuf::Descriptor& type, std::span<const std::string> steps,
                                FieldNames names) {
  const Position<SchemaOnly> at = Walk<SchemaOnly>(nullptr, GetTypeInfo(&type), steps, names);
  SchemaPathResult result;
  result.failedStep = at.failedStep;
  result.kind = at.kind;
  result.message = at.info ? at.info->descriptor : nullptr;
  result.field = ReachedField(at);
  return result;
}

// The value's type must fit the field exactly, with no conversion: an Int for a double field is
// refused. Field types without a case here, such as 64-bit, unsigned, float, enum and bytes, are
// refused as well. Whenever the result is false, the message is unchanged.
bool WriteScalar(const MutablePathTarget& target, const ScalarValue& value) {
  if (target.kind != PathTargetKind::Value || target.message == nullptr || target.field == nullptr) return false;
  Message& m = *target.message;
  const Reflection* r = m.GetReflection();
  const FieldDescriptor* f = target.field;
  const int i = target.index;
  // An index of 0 or more marks a list element, which needs the repeated accessors; a singular
  // field or map value has -1. The repeated setters overwrite an existing element and do not
  // append, so the list must not have shrunk since the walk checked the index.
  const bool element = i >= 0;
  switch (f->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
      if (value.type != ScalarValue::Type::Int) return false;
      element ? r->SetRepeatedInt32(&m, f, i, static_cast<std::int32_t>(value.intValue))
              : r->SetInt32(&m, f, static_cast<std::int32_t>(value.intValue));
      return true;
    case FieldDescriptor::CPPTYPE_DOUBLE:
      if (value.type != ScalarValue::Type::Double) return false;
      element ? r->SetRepeatedDouble(&m, f, i, value.doubleValue) : r->SetDouble(&m, f, value.doubleValue);
      return true;
    case FieldDescriptor::CPPTYPE_BOOL:
      if (value.type != ScalarValue::Type::Bool) return false;
      element ? r->SetRepeatedBool(&m, f, i, value.boolValue) : r->SetBool(&m, f, value.boolValue);
      return true;
    case FieldDescriptor::CPPTYPE_STRING:
      if (value.type != ScalarValue::Type::String || f->type() == FieldDescriptor::TYPE_BYTES) return false;
      element ? r->SetRepeatedString(&m, f, i, std::string(value.text)) : r->SetString(&m, f, std::string(value.text));
      return true;
    default: return false;
  }
}

// Returns a default ScalarValue when the target is not a scalar. Integers are widened to 64 bits
// and floats to double, so a float 0.1 reads as about 0.100000001.
ScalarValue ReadScalar(const PathTarget& target) {
  ScalarValue v;
  if (target.kind != PathTargetKind::Value || target.message == nullptr || target.field == nullptr) return v;
  const Message& m = *target.message;
  const Reflection* r = m.GetReflection();
  const FieldDescriptor* f = target.field;
  const int i = target.index;
  const bool element = i >= 0;
  // Reflection may use this buffer when it cannot return a reference to a stored string. It is
  // static so that such a reference outlives the call, and per thread so that concurrent readers
  // do not share it; a later call on the same thread may overwrite it.
  static thread_local std::string scratch;  // generated messages hand out their own strings
  switch (f->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
      v.type = ScalarValue::Type::Int;
      v.intValue = element ? r->GetRepeatedInt32(m, f, i) : r->GetInt32(m, f);
      break;
    case FieldDescriptor::CPPTYPE_INT64:
      v.type = ScalarValue::Type::Int;
      v.intValue = element ? r->GetRepeatedInt64(m, f, i) : r->GetInt64(m, f);
      break;
    case FieldDescriptor::CPPTYPE_UINT32:
      v.type = ScalarValue::Type::UInt;
      v.uintValue = element ? r->GetRepeatedUInt32(m, f, i) : r->GetUInt32(m, f);
      break;
    case FieldDescriptor::CPPTYPE_UINT64:
      v.type = ScalarValue::Type::UInt;
      v.uintValue = element ? r->GetRepeatedUInt64(m, f, i) : r->GetUInt64(m, f);
      break;
    case FieldDescriptor::CPPTYPE_DOUBLE:
      v.type = ScalarValue::Type::Double;
      v.doubleValue = element ? r->GetRepeatedDouble(m, f, i) : r->GetDouble(m, f);
      break;
    case FieldDescriptor::CPPTYPE_FLOAT:
      v.type = ScalarValue::Type::Double;
      v.doubleValue = element ? r->GetRepeatedFloat(m, f, i) : r->GetFloat(m, f);
      break;
    case FieldDescriptor::CPPTYPE_BOOL:
      v.type = ScalarValue::Type::Bool;
      v.boolValue = element ? r->GetRepeatedBool(m, f, i) : r->GetBool(m, f);
      break;
    case FieldDescriptor::CPPTYPE_ENUM:
      v.type = ScalarValue::Type::Enum;
      // Read as a number, not a descriptor, so a value the enum does not name still comes back as
      // held.
      v.intValue = element ? r->GetRepeatedEnumValue(m, f, i) : r->GetEnumValue(m, f);
      break;
    case FieldDescriptor::CPPTYPE_STRING:
      // Strings and bytes share one C++ type in protobuf, so the declared type tells them apart.
      v.type = f->type() == FieldDescriptor::TYPE_BYTES ? ScalarValue::Type::Bytes : ScalarValue::Type::String;
      v.text = element ? r->GetRepeatedStringReference(m, f, i, &scratch) : r->GetStringReference(m, f, &scratch);
      break;
    case FieldDescriptor::CPPTYPE_MESSAGE: break;
  }
  return v;
}

}  // namespace VORN::Proto
