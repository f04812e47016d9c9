#pragma once
// Converting an authored JSON data file into the protobuf binary form the game loads, without
// losing the source: the JSON file is deleted only when the schema read every member it holds.
// A member the schema does not know is skipped by the reader; deleting its source would lose it
// for good, so such a file is kept and the members skipped are named.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "proto/support/Fwd.h"

namespace VORN::BrackMoor::Data {

// The members of the JSON text `text` that a read as `type` skips, each by its place:
// member names joined with ".", list items as "[i]" ("units.Ship.colour", "tags[2].weight"),
// each place once, in the order of the text.
// `text` must already have read as `type`; for text that is no JSON the list is empty.
std::vector<std::string> DroppedJsonMembers(std::string_view text, const google::protobuf::Descriptor& type);

struct JsonConversion {
  bool converted = false;               // no JSON file there: false, nothing else happened
  bool jsonDeleted = false;             // the JSON file is gone (nothing was dropped)
  std::vector<std::string> dropped;     // the members the read skipped (the JSON file stays)
};

// Reads the JSON file `json` as `type` (members the schema does not know skipped), writes the
// message's binary form to `bytes` (replacing a file there), then deletes `json` when nothing
// was dropped ("Converted json to bytes: <json>" logged) or keeps it and logs a warning naming
// the dropped members. Throws std::runtime_error for a file that cannot be read or written or
// is no JSON of that schema. `label` names the file in the messages.
JsonConversion ConvertJsonFile(const std::filesystem::path& json, const std::filesystem::path& bytes,
                               const google::protobuf::Descriptor& type, std::string_view label);

}  // namespace VORN::BrackMoor::Data
