/*
 * Turns the JSON text of a debug save into protobuf wire bytes by way of a temporary SaveFile,
 * emptying the output first so that a failed read leaves no earlier bytes in it.
 */
#include "Shell/DebugSave.h"

#include "proto/support/Binary.h"
#include "vorn/brackmoor/save.pb.h"

namespace VORN::BrackMoor::Proto {

VORN::Proto::JsonResult ReadDebugSave(std::string_view json, vorn::brackmoor::proto::SaveFile& save) {
  return VORN::Proto::ParseJson(json, save);  // the layer skips undeclared members
}

VORN::Proto::JsonResult DebugSaveToWire(std::string_view json, std::string& wire) {
  wire.clear();
  vorn::brackmoor::proto::SaveFile save;
  VORN::Proto::JsonResult result = ReadDebugSave(json, save);
  if (result) wire = VORN::Proto::ToBinary(save);
  return result;
}

}  // namespace VORN::BrackMoor::Proto
