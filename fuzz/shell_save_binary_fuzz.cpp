// The shell's reader of card, ship-upgrade and save messages on arbitrary bytes. It accepts
// whatever the support layer accepts, with the same result, and also strings that are not
// UTF-8; what it accepts is valid UTF-8 throughout, so the layer reads the written bytes back
// to the same message. The diagnostic text of any accepted message can be made.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <google/protobuf/stubs/logging.h>

#include "Shell/MessageBinary.h"
#include "Shell/MessageText.h"
#include "proto/support/Binary.h"
#include "proto/support/Message.h"
#include "proto/support/MessageTypes.h"

namespace {

const std::vector<const google::protobuf::Descriptor*>& Types() {
  static const std::vector<const google::protobuf::Descriptor*> types = [] {
    google::protobuf::SetLogHandler(nullptr);  // the layer's refusals of bad UTF-8 are expected
    std::vector<const google::protobuf::Descriptor*> found;
    for (const char* name : {"vorn.brackmoor.proto.SaveFile", "vorn.brackmoor.proto.BackUpData", "vorn.brackmoor.proto.CardDefinitions",
                             "vorn.brackmoor.proto.CardSkinDefinitions", "vorn.brackmoor.proto.ShipUpgradeDefinitions"}) {
      if (const auto* type = VORN::Proto::FindMessageType(name)) found.push_back(type);
    }
    return found;
  }();
  return types;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto& types = Types();
  if (size == 0 || types.empty()) return 0;
  std::unique_ptr<google::protobuf::Message> ours = VORN::Proto::NewMessage(types[data[0] % types.size()]);
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  std::unique_ptr<google::protobuf::Message> layers(ours->New());
  const bool layerRead = VORN::Proto::ParseBinary(bytes, *layers);
  if (!VORN::BrackMoor::Proto::ParseBinary(bytes, *ours)) {
    if (layerRead || VORN::Proto::ToBinary(*ours) != "") __builtin_trap();
    return 0;
  }
  if (layerRead && !VORN::Proto::Equals(*ours, *layers)) __builtin_trap();
  const std::string written = VORN::Proto::ToBinary(*ours);
  std::unique_ptr<google::protobuf::Message> again(ours->New());
  if (!VORN::Proto::ParseBinary(written, *again) || !VORN::Proto::Equals(*again, *ours)) __builtin_trap();
  if (VORN::BrackMoor::Proto::ToString(*ours).empty()) __builtin_trap();
  return 0;
}
