#pragma once
// Merge, equality and hashing of schema messages, with maps handled as maps.

#include <cstddef>

#include "proto/support/Fwd.h"

namespace VORN::Proto {

// Merges `from` into `into` (same type). For every field that `from` holds:
// - scalar, string, bytes and enum fields are copied (defaults included) and become present;
// - message fields merge recursively (an absent destination starts empty);
// - a choice oneof: the same message member merges, another member replaces the selection;
// - lists append; maps put each entry by key: an equal key has its value replaced whole and
//   keeps its place, a new key is appended;
// - unknown fields are appended (and kept in canonical order).
// Fields absent in `from` leave `into` unchanged.
void Merge(Message& into, const Message& from);

// Equal when every field reads equal with the same presence and oneof cases, lists are equal in
// order, maps hold the same keys with equal values (in any order), and the unknown fields are
// equal (per field number, in order). Doubles and floats compare by bit pattern: a NaN equals a
// NaN with the same bits, 0.0 and -0.0 differ. Messages of different types are never equal.
bool Equals(const Message& a, const Message& b);

// A hash consistent with Equals, the same on every platform.
std::size_t Hash(const Message& message);

// True for a map field: a repeated message field whose type is the nested <CamelCaseName>Entry
// holding exactly `key` = 1 and `value` = 2 (how the schemas' map fields are generated), or a
// field that protobuf itself declares a map.
bool IsMapField(const google::protobuf::FieldDescriptor* field);

}  // namespace VORN::Proto
