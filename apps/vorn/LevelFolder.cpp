#include "apps/vorn/LevelFolder.h"

#include <cstdint>
#include <memory>
#include <system_error>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include "platform/files/FileRead.h"
#include "proto/support/Binary.h"
#include "proto/support/Json.h"
#include "proto/support/Message.h"
#include "vorn/engine/terrain.pb.h"
#include "vorn/engine/waypoints.pb.h"

namespace VORN::App {
namespace {

namespace fs = std::filesystem;
using google::protobuf::Message;

// Level files are outside input: refuse to load anything larger than this into memory.
constexpr std::uintmax_t kMaxFileBytes = 64u * 1024u * 1024u;

// Reads a whole file. False with `error` set when it cannot be read.
bool ReadFile(const fs::path& path, std::string& bytes, std::string& error) {
  const Platform::FileReadResult read = Platform::ReadWholeFile(path, kMaxFileBytes, bytes);
  switch (read.error) {
    case Platform::FileReadError::None: return true;
    case Platform::FileReadError::NotARegularFile: error = "read error: not a regular file"; break;
    case Platform::FileReadError::SizeUnknown: error = "read error: " + read.detail; break;
    case Platform::FileReadError::TooLarge:
      error = "read error: larger than " + std::to_string(kMaxFileBytes / (1024 * 1024)) + " MiB";
      break;
    case Platform::FileReadError::CannotOpen: error = "read error: cannot open the file"; break;
    case Platform::FileReadError::ReadFailed: error = "read error: reading failed"; break;
  }
  return false;
}

bool Exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

const char* JsonErrorText(Proto::JsonError error) {
  switch (error) {
    case Proto::JsonError::Syntax: return "JSON syntax error";
    case Proto::JsonError::Schema: return "protobuf parse error";
    case Proto::JsonError::None: break;
  }
  return "no error";
}

// Parses one file of the folder into `message`; fills the report's status, error and contents.
void ReadInto(const fs::path& path, bool binary, Message& message, FileReport& report) {
  std::string bytes;
  if (!ReadFile(path, bytes, report.error)) {
    report.status = FileStatus::Failed;
    return;
  }
  if (binary) {
    if (!Proto::ParseBinary(bytes, message)) {
      report.status = FileStatus::Failed;
      report.error = "binary parse error: not a valid " + message.GetDescriptor()->name() + " message";
      return;
    }
  } else if (const Proto::JsonResult result = Proto::ParseJson(bytes, message); !result) {
    report.status = FileStatus::Failed;
    report.error = std::string(JsonErrorText(result.error)) + ": " + result.message;
    return;
  }
  report.status = FileStatus::Read;
  report.contents = DescribeContents(message);
}

struct SideFile {
  const char* stem;
  const Message& prototype;
};

// The side files of a level and the message of their binary and JSON forms.
const std::vector<SideFile>& SideFiles() {
  static const std::vector<SideFile> files = {
      {"Waypoints", vorn::engine::proto::WayPointsData::default_instance()},
      {"GameEntityList", vorn::engine::proto::GameEntityListContainer::default_instance()},
      {"Terrain", vorn::engine::proto::TerrainDataContainer::default_instance()},
  };
  return files;
}

// The first variant that exists wins: the binary message, the gzip of its JSON text, the
// JSON text.
FileReport ReadSideFile(const fs::path& folder, const SideFile& side) {
  FileReport report;
  report.optional = true;
  const std::string stem = side.stem;
  const std::unique_ptr<Message> message(side.prototype.New());
  if (Exists(folder / (stem + ".bytes"))) {
    report.name = stem + ".bytes";
    ReadInto(folder / report.name, true, *message, report);
  } else if (Exists(folder / (stem + ".gz.bytes"))) {
    report.name = stem + ".gz.bytes";
    report.status = FileStatus::Skipped;
    report.error = "not read: this build has no gzip reader";
  } else if (Exists(folder / (stem + ".json"))) {
    report.name = stem + ".json";
    ReadInto(folder / report.name, false, *message, report);
  } else {
    report.name = stem + ".json";
    report.status = FileStatus::Missing;
  }
  if (report.status == FileStatus::Read) {
    if (report.contents.empty()) report.contents.push_back("(empty)");
    report.contents.front() = message->GetDescriptor()->name() + ": " + report.contents.front();
  }
  return report;
}

}  // namespace

const std::vector<SectionFile>& SectionFiles() {
  static const std::vector<SectionFile> files = {
      {"Unit.json", false},      {"Actor.json", false},         {"Weapon.json", false},
      {"Effect.json", false},    {"Behavior.json", false},      {"Upgrade.json", false},
      {"SpawnPatterns.json", false}, {"Ability.json", false},   {"Mover.json", false},
      {"Validator.json", false}, {"Settings.json", false},      {"SpawnWaves.json", true},
      {"Localization.json", true}, {"UserData.json", true},
  };
  return files;
}

bool LevelReport::ok() const { return FailureCount() == 0; }

int LevelReport::FailureCount() const {
  int failures = 0;
  for (const std::vector<FileReport>* files : {&dataFiles, &sideFiles}) {
    for (const FileReport& file : *files) {
      if (file.status == FileStatus::Failed || (file.status == FileStatus::Missing && !file.optional)) ++failures;
    }
  }
  return failures;
}

LevelReport ReadLevelFolder(const fs::path& folder) {
  LevelReport level;
  // A baked module: one binary message, and the section files are not looked at.
  if (Exists(folder / "data.bytes")) {
    level.fromBinary = true;
    FileReport& report = level.dataFiles.emplace_back();
    report.name = "data.bytes";
    ReadInto(folder / report.name, true, level.merged, report);
    if (report.status == FileStatus::Read) level.mergedFiles = 1;
  } else {
    vorn::engine::proto::DataFile section;
    for (const SectionFile& file : SectionFiles()) {
      FileReport& report = level.dataFiles.emplace_back();
      report.name = file.name;
      report.optional = file.optional;
      if (!Exists(folder / file.name)) continue;
      ReadInto(folder / file.name, false, section, report);
      if (report.status != FileStatus::Read) continue;
      Proto::Merge(level.merged, section);
      ++level.mergedFiles;
    }
  }
  for (const SideFile& side : SideFiles()) level.sideFiles.push_back(ReadSideFile(folder, side));
  return level;
}

std::vector<std::string> DescribeContents(const Message& message) {
  const google::protobuf::Descriptor* type = message.GetDescriptor();
  const google::protobuf::Reflection* reflection = message.GetReflection();
  std::vector<std::string> counts;
  std::vector<std::string> blocks;
  for (int i = 0; i < type->field_count(); ++i) {
    const google::protobuf::FieldDescriptor* field = type->field(i);
    if (field->is_repeated()) {
      const int size = reflection->FieldSize(message, field);
      if (size > 0) counts.push_back(field->name() + " " + std::to_string(size));
    } else if (field->cpp_type() == google::protobuf::FieldDescriptor::CPPTYPE_MESSAGE && reflection->HasField(message, field)) {
      blocks.push_back((blocks.empty() ? "blocks: " : "") + field->name());
    }
  }
  counts.insert(counts.end(), blocks.begin(), blocks.end());
  return counts;
}

}  // namespace VORN::App
