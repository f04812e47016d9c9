#pragma once
// A player's save given to a debug start as protobuf JSON text.
//
// The debug starter reads the text into a SaveFile and hands the save's wire form to the script
// layer's data manager ("LoadDebugSave"). Members that the schema does not declare are skipped,
// so a save written by a newer or older build still loads; everything else follows the JSON
// reading rules of the support layer (members by JSON name or schema name, present defaults,
// one member per oneof, enums by name or number).

#include <string>
#include <string_view>

#include "proto/support/Json.h"

namespace vorn::brackmoor::proto {
class SaveFile;
}

namespace VORN::BrackMoor::Proto {

// Reads `json` into `save` (cleared first). On failure `save` is left cleared.
VORN::Proto::JsonResult ReadDebugSave(std::string_view json, vorn::brackmoor::proto::SaveFile& save);

// The wire form of the save in `json`, for the script layer. On failure `wire` is left empty and
// the result says what was wrong. Errors never quote the value of a string field, so a password
// in the text stays out of whatever logs them.
VORN::Proto::JsonResult DebugSaveToWire(std::string_view json, std::string& wire);

}  // namespace VORN::BrackMoor::Proto
