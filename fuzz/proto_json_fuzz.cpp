// The JSON reader of the protobuf layer on arbitrary text. Whatever it accepts must write back
// as JSON that reads to an equal message, and as bytes that parse to an equal message.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/ProtoFuzzTypes.h"
#include "proto/support/Binary.h"
#include "proto/support/Json.h"
#include "proto/support/Message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace VORN::Proto;
  std::unique_ptr<Message> message = Fuzz::NewOf(data, size);
  if (!message) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const JsonResult result = ParseJson(text, *message);
  if (!result.ok()) {
    if (result.message.empty() || ToBinary(*message) != "") __builtin_trap();
    return 0;
  }
  const std::string json = ToJson(*message);
  std::unique_ptr<Message> again(message->New());
  if (!ParseJson(json, *again).ok() || !Equals(*message, *again) || Hash(*message) != Hash(*again)) __builtin_trap();
  if (ToJson(*again) != json) __builtin_trap();
  std::unique_ptr<Message> fromBytes(message->New());
  if (!ParseBinary(ToBinary(*message), *fromBytes) || !Equals(*message, *fromBytes)) __builtin_trap();
  // Merging the text into what it read must succeed too.
  if (!MergeJson(text, *again).ok()) __builtin_trap();
  return 0;
}
