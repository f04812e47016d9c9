#pragma once
// Walking a message along a field path, read-only.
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

}  // namespace VORN::Proto
