#pragma once
// The binary (wire) form of schema messages.
//
// Every message this layer reads holds its unknown fields (field numbers the schema does not
// know) in canonical order: grouped by field number in the order each number was first met,
// within one number by wire type (varint, fixed 32-bit, fixed 64-bit, length-delimited, group),
// each group in the order read. A map entry holds exactly its key and value (both set; anything
// else in an entry is dropped, as protobuf's maps do), and a key occurs once per map: a repeated
// key keeps one entry, at the first key's place, with the last value.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "proto/support/Fwd.h"

namespace VORN::Proto {

// Clears `message`, parses `bytes` into it, then resolves repeated map keys and orders the
// unknown fields. False on malformed input (truncated, bad lengths or wire types, invalid UTF-8
// in a string field, more than 100 nested messages); `message` is then left cleared.
bool ParseBinary(std::string_view bytes, Message& message);

// Parses `bytes` into `message` as if the bytes followed those of `message`: singular fields
// replace, messages merge, lists append, map entries replace the values of equal keys in place,
// unknown fields are appended. False on malformed input; `message` is then left as it was.
bool MergeBinary(std::string_view bytes, Message& message);

// MergeBinary, also telling whether `message` then holds no unknown field anywhere in its tree:
// true only when it was empty and the bytes were already canonical with every field number and
// wire type known to the schema (the scan that ParseBinary runs anyway says so). False says
// nothing either way.
bool MergeBinary(std::string_view bytes, Message& message, bool& noUnknownFields);

// MergeBinary of the bytes without the fields the schema does not know: unknown numbers, known
// numbers in another wire type, and anything in a map entry besides its key and value, at any
// depth. They are passed over before the parse, so none of them is held at any point (protobuf
// keeps every unknown field it meets, at some 40 bytes for a 2-byte one); the message then holds
// no unknown field. Malformed input (as for MergeBinary, unknown fields included) is false,
// with `message` left as it was.
bool MergeKnownBinary(std::string_view bytes, Message& message, bool& noUnknownFields);

// MergeKnownBinary that first counts the messages the known fields hold below the top (each
// nested message, each map entry and each message value of a map once; an entry that leaves its
// message value out is given an empty one, not counted, so at most twice), on the bytes, and
// refuses bytes that hold more than `maxMessages` before anything is built: an empty nested
// message is 2 bytes on the wire and some 200 in memory. `messages`: how many the bytes hold,
// or `maxMessages` + 1 when they hold more (the result is then false, `message` as it was);
// after malformed input, those met before the fault.
bool MergeKnownBinary(std::string_view bytes, Message& message, bool& noUnknownFields, std::size_t maxMessages,
                      std::size_t& messages);

// How often each of the field numbers `numbers` occurs at the top level of `bytes` (each occurrence
// once: a map once per entry, an unpacked list once per element), counted without parsing or keeping anything:
// `counts[i]` for `numbers[i]`. False on malformed input (the counts are then those met before).
bool CountTopLevelFields(std::string_view bytes, const std::vector<int>& numbers, std::vector<std::size_t>& counts);

// The bytes of `message`: known fields in ascending number, present fields even when they hold
// their default, then the unknown fields as held. The same message always gives the same bytes.
std::string ToBinary(const Message& message);

// Puts `message` and every message inside it into the canonical form described above (map keys
// unique, map entries complete, unknown fields ordered). ParseBinary, MergeBinary, the JSON
// reader and Merge leave their results in this form already; call it after building or changing
// messages through the generated accessors when their bytes must be canonical.
void Canonicalize(Message& message);

}  // namespace VORN::Proto
