#pragma once
// Walking a message along a field path: to read, to change a scalar value, or over the schema
// alone.
//
// Each step names what to enter next:
// - on a message: a field, by its JSON name or its schema name (FieldNames::JsonOrSchema; the
//   first field in field-number order that matches), or by its schema name only
//   (FieldNames::Schema). An absent message field is entered as its default, empty message;
//   nothing is ever stored into the message walked;
// - on a list: an element, by its index in decimal digits;
// - on a map: an entry, by its key (decimal for integral keys, "true"/"false" for bool keys);
//   the walk enters the entry's value.
// A step on a scalar value cannot be followed.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "proto/support/Fwd.h"

namespace google::protobuf {
class Descriptor;
}

namespace VORN::Proto {

enum class FieldNames { JsonOrSchema, Schema };

enum class PathTargetKind { Object, List, Map, Value };  // Object: a message

// What a walk reached. The pointers stay valid while the walked message is not changed.
struct PathTarget {
  PathTargetKind kind = PathTargetKind::Object;
  // Object: the message reached (the root for an empty path; a default instance when the path
  // runs through an absent field). List, Map and Value: the message that holds `field`.
  const Message* message = nullptr;
  // The field reached (null when an Object was reached): the list or map itself, or the field
  // holding the value (for a map value, the entry's `value` field, `message` being the entry).
  const google::protobuf::FieldDescriptor* field = nullptr;
  int index = -1;  // Value: the element's index when the value is a list element, else -1
};

struct FieldPathResult {
  int failedStep = -1;  // index of the first step that could not be followed; -1 when all were
  PathTarget target;    // what the walk reached (valid when ok())

  bool ok() const { return failedStep < 0; }
};

// Walks `root` along `steps`.
FieldPathResult WalkFieldPath(const Message& root, std::span<const std::string_view> steps,
                              FieldNames names = FieldNames::JsonOrSchema);
FieldPathResult WalkFieldPath(const Message& root, std::span<const std::string> steps,
                              FieldNames names = FieldNames::JsonOrSchema);
FieldPathResult WalkFieldPath(const Message& root, std::initializer_list<std::string_view> steps,
                              FieldNames names = FieldNames::JsonOrSchema);

// The same walk for a change of the message: it reaches mutable targets, and an absent message
// field cannot be entered (the step fails), so a walk never creates a field. Lists and map
// entries are entered only where they exist, as in a read.
struct MutablePathTarget {
  PathTargetKind kind = PathTargetKind::Object;
  Message* message = nullptr;
  const google::protobuf::FieldDescriptor* field = nullptr;
  int index = -1;
};

struct MutableFieldPathResult {
  int failedStep = -1;
  MutablePathTarget target;
  bool ok() const { return failedStep < 0; }
};

MutableFieldPathResult WalkFieldPathForChange(Message& root, std::span<const std::string> steps,
                                              FieldNames names = FieldNames::JsonOrSchema);

// The same walk over the schema of `type` alone, with no message: any decimal index and any map
// key are accepted. On failure, `kind` and `message` tell where it stopped: at an Object step,
// `message` is the type in which the field was looked for.
struct SchemaPathResult {
  int failedStep = -1;
  PathTargetKind kind = PathTargetKind::Object;
  const google::protobuf::Descriptor* message = nullptr;  // Object: the type reached; else the holder's
  const google::protobuf::FieldDescriptor* field = nullptr;  // List, Map, Value: the field reached
  bool ok() const { return failedStep < 0; }
};

SchemaPathResult WalkSchemaPath(const google::protobuf::Descriptor& type, std::span<const std::string> steps,
                                FieldNames names = FieldNames::JsonOrSchema);

// A scalar value reached by a walk.
struct ScalarValue {
  enum class Type { None, Bool, Int, UInt, Double, Enum, String, Bytes };
  Type type = Type::None;  // None: the target is not a scalar value
  bool boolValue = false;
  std::int64_t intValue = 0;    // Int (all signed integer types) and Enum (the value's number)
  std::uint64_t uintValue = 0;  // UInt (all unsigned integer types)
  double doubleValue = 0;       // Double (double and float)
  std::string_view text;        // String and Bytes: views the message's own string
};

// The value at `target` (Type::None unless target.kind is Value).
ScalarValue ReadScalar(const PathTarget& target);
inline ScalarValue ReadScalar(const MutablePathTarget& target) {
  return ReadScalar(PathTarget{target.kind, target.message, target.field, target.index});
}

// Writes `value` at `target` (marking a singular field present). Only int32, double, bool and
// string fields are written, each from a value of its own type (Int, Double, Bool, String);
// false, with nothing written, for anything else.
bool WriteScalar(const MutablePathTarget& target, const ScalarValue& value);

}  // namespace VORN::Proto
