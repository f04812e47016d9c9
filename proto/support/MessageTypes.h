#pragma once
// Message types chosen at run time: every schema under proto/vorn/ is registered in protobuf's
// generated descriptor pool, so a type can be found by its full name ("vorn.engine.proto.
// DataFile") and a message of it created, then read with ParseJson or ParseBinary.

#include <memory>
#include <string_view>

#include <google/protobuf/message.h>

#include "proto/support/Fwd.h"

namespace VORN::Proto {

// The message type of that full name, or null when no schema declares it. Thread-safe.
const google::protobuf::Descriptor* FindMessageType(std::string_view fullName);

// A new, empty message of `type` (from the generated pool); null for a type of another pool.
std::unique_ptr<Message> NewMessage(const google::protobuf::Descriptor* type);

// A new, empty message of the type of that full name; null when no schema declares it.
std::unique_ptr<Message> NewMessage(std::string_view fullName);

}  // namespace VORN::Proto
