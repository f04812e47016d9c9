#pragma once
// Internal helpers shared by the binary parser, the JSON reader, the merge and the comparison:
// map keys, repeated-key resolution, complete map entries, and the canonical order of unknown
// fields.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include <google/protobuf/message.h>
#include <google/protobuf/unknown_field_set.h>

#include "proto/support/TypeInfo.h"

namespace VORN::Proto::Detail {

// The key of one map entry. String keys view the entry's own string, so a key stays valid while
// the entry lives; integral and bool keys are held as their 64-bit two's-complement value.
struct MapKey {
  std::string_view text;
  std::uint64_t bits = 0;

  bool operator==(const MapKey& other) const { return bits == other.bits && text == other.text; }
};

struct MapKeyHash {
  std::size_t operator()(const MapKey& key) const;
};

// The key of `entry`, an entry of the map field `map` (a default key when the entry has none).
MapKey ReadMapKey(const google::protobuf::Message& entry, const FieldInfo& map);

// Leaves one entry per key in the map field `map` of `message`: the first key's place, holding
// the value of the last entry with that key. Other entries keep their order.
void ResolveMapKeys(google::protobuf::Message& message, const FieldInfo& map);

// Makes `entry` hold exactly a key and a value: sets an unset key or value to its default (an
// unset message value to an empty message) and drops anything else the entry holds.
void CompleteMapEntry(google::protobuf::Message& entry, const FieldInfo& map);

// Orders `fields` canonically: grouped by number in the order each number was first met, within
// a number by wire type (varint, fixed32, fixed64, length-delimited, group), each group in the
// order held. Groups are ordered inside too.
void CanonicalizeUnknown(google::protobuf::UnknownFieldSet& fields);

// Canonical form of `message` and everything inside it (see Binary.h, Canonicalize).
void CanonicalizeTree(google::protobuf::Message& message, const TypeInfo& info);

// Bit pattern of a double or float, for comparison and hashing.
inline std::uint64_t Bits(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}
inline std::uint32_t Bits(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

}  // namespace VORN::Proto::Detail
