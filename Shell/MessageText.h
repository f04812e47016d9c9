#pragma once
// The diagnostic text of the card, ship-upgrade and save messages (logs, debug dumps).
//
// The text is the message's JSON form (members in field-number order, present fields even at
// their default, empty lists left out, enums by name or as a bare number the enum does not
// name, non-finite numbers as "NaN", "Infinity", "-Infinity", unknown fields never) on one line,
// spaced as these messages have always printed: "{ " and " }" around members, ", " between
// them, ": " after a name, "[ " and " ]" around list elements; a message without present
// fields is "{ }".
//
// Credentials never reach the text: wherever it sits in the message, every present value of a
// credential field of the schemas (account passwords, access tokens, session keys, the API and
// service keys of the configuration) prints as "***".

#include <string>
#include <string_view>

#include "proto/support/Fwd.h"

namespace VORN::BrackMoor::Proto {

std::string ToString(const google::protobuf::Message& message);

// Spaces compact JSON text (no whitespace outside strings, as the support layer writes it) the
// way ToString prints it. Strings are copied unchanged.
std::string SpaceJson(std::string_view compact);

}  // namespace VORN::BrackMoor::Proto
