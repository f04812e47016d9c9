#pragma once
// Reading the card, ship-upgrade and save messages from their wire form.
//
// These messages come from the script layer's own protobuf codec and from stored saves, which
// have never checked their text: a string field whose bytes are not valid UTF-8 is read with
// each ill-formed sequence (each maximal subpart, as Unicode recommends) replaced by U+FFFD
// instead of failing the whole record. Everything else is as VORN::Proto::ParseBinary and
// MergeBinary read it: malformed input fails and nothing of it is used.

#include <string_view>

#include "proto/support/Fwd.h"

namespace VORN::BrackMoor::Proto {

// Clears `message`, then reads `bytes` into it. False on malformed input; `message` is then
// left cleared.
bool ParseBinary(std::string_view bytes, google::protobuf::Message& message);

// Reads `bytes` into `message` as if they followed its own bytes. False on malformed input;
// `message` is then left as it was.
bool MergeBinary(std::string_view bytes, google::protobuf::Message& message);

}  // namespace VORN::BrackMoor::Proto
