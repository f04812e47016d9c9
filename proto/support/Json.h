#pragma once
// The JSON form of schema messages (protobuf's proto3 JSON mapping with the system's rules).
//
// Reading:
// - members are named by JSON name or by schema field name; members that name no field are
//   skipped whatever their value, and leave no trace;
// - two members of one oneof in one object fail (a singular field sits alone in its presence
//   oneof, so naming it twice, by one name or by both, fails too);
// - `null` leaves any field absent (it clears a field already held when merging); a `null` map
//   value or list element fails;
// - enums by name (an unknown name fails) or by any number; numbers may be JSON strings;
//   doubles also "NaN", "Infinity", "-Infinity"; 64-bit integers as numbers or strings; bytes as
//   base64 (standard or URL-safe alphabet, padding optional);
// - map members are objects keyed by the map key; a repeated key keeps one entry, at the first
//   key's place, with the last value, also where one object names the map more than once (its
//   entries accumulate, as a list named twice does);
// - a message inside more than 100 JSON objects fails: the top-level message and 100 nested
//   ones read, as in the binary form (a map's object counts, as its entry does in binary).
// Text that is not JSON fails with JsonError::Syntax, wherever the problem sits; JSON that does
// not fit the schema fails with JsonError::Schema.
//
// Writing: members in field-number order, keyed by JSON name; a present field is written
// whatever its value; empty lists and maps are left out; enums by name (numbers for values the
// enum does not name); 64-bit integers as strings; bytes as base64; non-finite doubles as
// "NaN", "Infinity", "-Infinity"; unknown fields are not written. The text is compact (no
// whitespace).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "proto/support/Fwd.h"

namespace VORN::Proto {

enum class JsonError {
  None,
  Syntax,  // malformed JSON text: "JSON syntax error"
  Schema,  // JSON that does not fit the schema: "protobuf parse error"
};

struct JsonResult {
  JsonError error = JsonError::None;
  std::string message;  // what failed and where (line and column), empty on success

  bool ok() const { return error == JsonError::None; }
  explicit operator bool() const { return ok(); }
};

struct JsonWriteOptions {
  bool enumsAsIntegers = false;  // write enum values as their numbers
  // Leave out singular fields that have no presence of their own (fields outside any oneof)
  // while they hold their default value. Fields with presence are written whenever present and
  // empty lists and maps never, whatever this says; schemas that keep every singular field in a
  // presence oneof write the same text either way.
  bool omitDefaults = false;
  // Fields whose values are never to be shown (credentials in diagnostic text): for a string or
  // bytes field for which this answers true, each value is written as the string "***" (list
  // elements one by one; a map's values, its keys stay). Presence and list lengths still show.
  bool (*masked)(const google::protobuf::FieldDescriptor* field) = nullptr;
};

// Clears `message`, then reads `text` into it. On failure `message` is left cleared.
JsonResult ParseJson(std::string_view text, Message& message);

// Reads `text` into `message` as a JSON merge does: present members replace or merge into what
// `message` holds, lists append, map members replace the values of equal keys. On failure
// `message` is left as it was.
JsonResult MergeJson(std::string_view text, Message& message);

// How many members the objects of the map fields numbered `numbers` hold in the root object of
// `text` (the JSON form of a `type` message; a map named twice counts both times), counted
// without building anything: `counts[i]` for `numbers[i]`. False when the text is not such an
// object (the counts are then those met before); ParseJson tells what is wrong.
bool CountJsonMapMembers(std::string_view text, const google::protobuf::Descriptor* type, const std::vector<int>& numbers,
                         std::vector<std::size_t>& counts);

// How many messages the root object of `text` (the JSON form of a `type` message) holds below it,
// as ParseJson would build them: each object of a message field or list, each map entry and
// each object value of a map once (members that name no field are skipped, as the reader skips
// them). Counted without building anything, and only until the count passes `limit`: then
// false, with `count` at `limit` + 1. False as well when the text is not such an object, with
// `count` at those met before the fault (the reader, which stops at the same fault or earlier,
// builds no more than that); ParseJson tells what is wrong.
bool CountJsonMessages(std::string_view text, const google::protobuf::Descriptor* type, std::size_t limit, std::size_t& count);

std::string ToJson(const Message& message, const JsonWriteOptions& options = {});

// Appends the JSON form of `message` to `out`.
void AppendJson(const Message& message, std::string& out, const JsonWriteOptions& options = {});

// The text form of a message (logs, debug dumps): its JSON form with default options, omitting
// defaults of fields without presence.
std::string ToString(const Message& message);

}  // namespace VORN::Proto
