#pragma once
// The message types the protobuf fuzz targets read: the first input byte picks one, the rest is
// the input proper. Types are found by name, so a schema that is not built is simply left out.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <google/protobuf/stubs/logging.h>

#include "proto/support/MessageTypes.h"

namespace VORN::Proto::Fuzz {

inline const std::vector<const google::protobuf::Descriptor*>& Types() {
  static const std::vector<const google::protobuf::Descriptor*> types = [] {
    // protobuf logs each string field that is not UTF-8; the fuzzer meets many.
    google::protobuf::SetLogHandler(nullptr);
    std::vector<const google::protobuf::Descriptor*> found;
    for (const char* name : {"vorn.engine.proto.ValidatorExpressions.Expression", "vorn.engine.proto.DataFile",
                             "vorn.engine.proto.Unit", "vorn.engine.proto.Effect", "vorn.engine.proto.SpawnWave"}) {
      if (const auto* type = FindMessageType(name)) found.push_back(type);
    }
    return found;
  }();
  return types;
}

inline std::unique_ptr<Message> NewOf(const std::uint8_t*& data, std::size_t& size) {
  const auto& types = Types();
  if (size == 0 || types.empty()) return nullptr;
  const auto* type = types[data[0] % types.size()];
  ++data;
  --size;
  return NewMessage(type);
}

}  // namespace VORN::Proto::Fuzz
