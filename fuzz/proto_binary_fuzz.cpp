// The binary parser of the protobuf layer on arbitrary bytes. Whatever it accepts is canonical:
// written back and read again it gives the same message and the same bytes, and its JSON form
// reads back to the same JSON.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/ProtoFuzzTypes.h"
#include "proto/support/Binary.h"
#include "proto/support/Json.h"
#include "proto/support/Message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace VORN::Proto;
  std::unique_ptr<Message> message = Fuzz::NewOf(data, size);
  if (!message) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (!ParseBinary(bytes, *message)) {
    if (ToBinary(*message) != "") __builtin_trap();
    return 0;
  }
  const std::string written = ToBinary(*message);
  std::unique_ptr<Message> again(message->New());
  if (!ParseBinary(written, *again) || !Equals(*message, *again) || ToBinary(*again) != written) __builtin_trap();
  if (Hash(*message) != Hash(*again)) __builtin_trap();
  const std::string json = ToJson(*message);
  std::unique_ptr<Message> fromJson(message->New());
  if (!ParseJson(json, *fromJson).ok() || ToJson(*fromJson) != json) __builtin_trap();
  // Merging a message into its copy, and bytes into a message, keep the canonical form.
  Merge(*again, *message);
  if (!MergeBinary(bytes, *again)) __builtin_trap();
  std::unique_ptr<Message> merged(message->New());
  if (!ParseBinary(ToBinary(*again), *merged) || ToBinary(*merged) != ToBinary(*again)) __builtin_trap();
  return 0;
}
