// `vorn info [level-folder]`: prints what this build of the engine can do and, given a level
// folder, what its data files hold.
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>

#include "apps/vorn/Commands.h"
#include "apps/vorn/LevelFolder.h"
#include "math/FP.h"
#include "math/FRandom.h"
#include "proto/support/Binary.h"
#include "proto/support/Message.h"
#include "proto/support/MessageTypes.h"

namespace VORN::App {
namespace {

using Engine::Common::FixedPointMath::FP;
using Engine::Common::FixedPointMath::FRandom;

// The schema files of this build, as protoc names them ("vorn/engine/data.proto"); written by
// apps/vorn/CMakeLists.txt from the files under proto/vorn/.
const char* const kSchemaFiles[] = {
#include "SchemaFiles.inc"
};

// Fixed so that the printed draws are the same on every run and can be compared between builds.
constexpr int kRandomSeed = 42;

// The raw integer shows the exact bits behind the decimal text: with 32 fraction bits, 2 has the
// raw value 2 * 4294967296 = 8589934592.
std::string Describe(FP value) {
  return value.ToString() + " (raw " + std::to_string(value.RawValue()) + ")";
}

// Messages a schema declares: its own and nested ones, without the entry messages of maps.
int CountMessages(const google::protobuf::Descriptor* type) {
  // Starts at 1 for the type itself and recurses into the nested ones. A message with one plain
  // nested message and one map field has two nested types, but the map's entry is left out, so it
  // counts as 2.
  int count = 1;
  for (int i = 0; i < type->nested_type_count(); ++i) {
    const google::protobuf::Descriptor* nested = type->nested_type(i);
    // An entry type is recognised by its option or, failing that, by a map field of the parent
    // that uses it; the loop ends as soon as one matches.
    bool mapEntry = nested->options().map_entry();
    for (int f = 0; f < type->field_count() && !mapEntry; ++f) {
      mapEntry = type->field(f)->message_type() == nested && Proto::IsMapField(type->field(f));
    }
    if (!mapEntry) count += CountMessages(nested);
  }
  return count;
}

void PrintCapabilities() {
  std::printf("This build can:\n");
  const FP two = FP(static_cast<int32_t>(2));
  std::printf("  compute in fixed point (FP, Q31.32 in a 64-bit integer; integer arithmetic only):\n");
  std::printf("    Sqrt(2) = %s, Sin(Pi / 2) = %s\n", Describe(FP::Sqrt(two)).c_str(), Describe(FP::Sin(FP::PiOver2)).c_str());
  FRandom random(kRandomSeed);
  // The two draws are separate statements because they advance the same generator: as arguments of
  // one printf call their order would be unspecified, and the printed numbers could change.
  const int32_t first = random.Next();
  const FP second = random.NextFP();
  std::printf("    FRandom seeded with %d: first draw %" PRId32 ", then NextFP %s\n", kRandomSeed, first, Describe(second).c_str());

  // Looking a type up links the schema registry, which puts every schema in the generated pool.
  Proto::FindMessageType("vorn.engine.proto.DataFile");
  const google::protobuf::DescriptorPool* pool = google::protobuf::DescriptorPool::generated_pool();
  int messages = 0;
  std::vector<std::pair<std::string, int>> files;
  for (const char* name : kSchemaFiles) {
    const google::protobuf::FileDescriptor* file = pool->FindFileByName(name);
    // -1 marks a schema that the pool does not know, as opposed to 0 for a file without messages.
    // It is listed as not registered and adds nothing to the message total, though it still counts
    // as a file.
    int count = -1;
    if (file != nullptr) {
      count = 0;
      for (int i = 0; i < file->message_type_count(); ++i) count += CountMessages(file->message_type(i));
      messages += count;
    }
    files.emplace_back(name, count);
  }
  std::printf("  carry the schemas, compiled in (%zu files, %d messages):\n", files.size(), messages);
  for (const auto& [name, count] : files) {
    if (count < 0) {
      std::printf("    %-36s not registered\n", name.c_str());
    } else {
      std::printf("    %-36s %3d messages\n", name.c_str(), count);
    }
  }
  std::printf("  read and write every schema message as binary protobuf and protobuf JSON, and merge,\n"
              "    compare and hash it (maps keep their order, unknown fields are kept)\n");
  std::printf("  read a level folder's data through the level loader: data.bytes, or the JSON section\n"
              "    files merged in load order, and the side files Waypoints, GameEntityList and Terrain\n"
              "    (.bytes, .gz.bytes or .json, the first present wins)\n");
  std::printf("  load a level through the whole load pipeline (vorn check), compile its triggers and user\n"
              "    data to Lua (vorn compile), play it headless and record and verify replays (vorn simulate,\n"
              "    vorn replay)\n");
  std::printf("Levels are read as data files only here (JSON sections normalised as the loader reads them):\n"
              "template parents, defaults and the catalogs come with the whole load pipeline of vorn check.\n");
}

const char* StatusText(const FileReport& file) {
  switch (file.status) {
    case FileStatus::Read: return "ok";
    case FileStatus::Failed: return "FAILED";
    // A missing file is a problem only when it is required, hence the lower-case "absent" for an
    // optional one.
    case FileStatus::Missing: return file.optional ? "absent" : "MISSING";
  }
  return "?";
}

// Prints `prefix`, then the items joined by ", ", breaking lines before an item that would pass
// the right margin; continuation lines are indented to the end of the prefix.
void PrintWrapped(const std::string& prefix, const std::vector<std::string>& items) {
  constexpr std::size_t kWidth = 100;
  std::string line = prefix;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The comma belongs to the piece, so it is counted against the width and stays at the end of a
    // line rather than starting the next.
    const std::string piece = items[i] + (i + 1 < items.size() ? "," : "");
    // A line of 90 characters takes a piece of 9, since 90 + 1 + 9 = 100, but breaks before one of
    // 10. The first test lets a line that holds only the prefix take any piece, so an item wider
    // than the margin is printed whole and no empty line comes before it.
    if (line.size() > prefix.size() && line.size() + 1 + piece.size() > kWidth) {
      std::printf("%s\n", line.c_str());
      line = std::string(prefix.size(), ' ');
    } else if (line.size() > prefix.size()) {
      line += ' ';
    }
    line += piece;
  }
  std::printf("%s\n", line.c_str());
}

void PrintFile(const FileReport& file) {
  // Name, the form the file was read in (binary, gzip JSON, JSON text), status.
  char prefix[96];
  // The padding makes the prefix 44 characters long when every column fits, which is then the
  // indent of wrapped contents. Longer names push the later columns right, and snprintf cuts the
  // text at 95 characters to leave room for the terminator.
  std::snprintf(prefix, sizeof prefix, "  %-23s %-9s %-7s ", file.name.c_str(), file.form.c_str(), StatusText(file));
  switch (file.status) {
    case FileStatus::Read:
      PrintWrapped(prefix, file.contents.empty() ? std::vector<std::string>{"(empty)"} : file.contents);
      break;
    case FileStatus::Failed:
      std::printf("%s%s\n", prefix, file.error.c_str());
      break;
    case FileStatus::Missing:
      std::printf("%s%s\n", prefix, file.optional ? "(optional)" : "(required)");
      break;
  }
}

void PrintLevel(const std::string& folder, const LevelReport& level) {
  std::printf("\nLevel folder %s\n", folder.c_str());
  if (level.fromBinary) {
    std::printf("data file (baked; the JSON section files are not read):\n");
  } else {
    std::printf("data files (protobuf JSON sections, in load order):\n");
  }
  for (const FileReport& file : level.dataFiles) PrintFile(file);
  std::printf("side files:\n");
  for (const FileReport& file : level.sideFiles) PrintFile(file);

  std::printf("merged module (%d of %zu data files):\n", level.mergedFiles, level.dataFiles.size());
  // A merge error does not end the report: what level.merged holds is still described, sized and
  // hashed below.
  if (!level.loadError.empty()) std::printf("  not merged: %s\n", level.loadError.c_str());
  const std::vector<std::string> contents = DescribeContents(level.merged);
  PrintWrapped("  ", contents.empty() ? std::vector<std::string>{"(empty)"} : contents);
  if (level.merged.has_settings()) {
    const auto& settings = level.merged.settings();
    std::printf("  module %s, version %s, %s\n", settings.has_identifier() ? settings.identifier().c_str() : "(no identifier)",
                settings.has_version() ? settings.version().c_str() : "(none)",
                vorn::engine::proto::MapSettings::Type_Name(settings.type()).c_str());
  }
  // Serialised only for its size; the hash is taken from the message itself.
  const std::string bytes = Proto::ToBinary(level.merged);
  std::printf("  binary form %zu bytes, hash %016" PRIx64 "\n", bytes.size(),
              static_cast<uint64_t>(Proto::Hash(level.merged)));
}

// Takes no argument or one folder. The folder is checked before anything is printed, so exit
// status 2 leaves standard output empty; a file that fails to read gives 1, but only after the
// full report.
int RunInfo(const std::vector<std::string>& args) {
  if (!args.empty()) {
    std::error_code ec;
    // The error_code form returns false on a failed lookup instead of throwing, so such a path
    // also ends in the message below.
    if (!std::filesystem::is_directory(args[0], ec)) {
      std::fprintf(stderr, "vorn info: %s is not a level folder (%s)\n", args[0].c_str(),
                   std::filesystem::exists(args[0], ec) ? "not a folder" : "no such folder");
      return 2;
    }
  }
  std::printf("VORN %s\n", VORN_VERSION);
  PrintCapabilities();
  if (args.empty()) return 0;

  const LevelReport level = ReadLevelFolder(args[0]);
  PrintLevel(args[0], level);
  // Puts the buffered report out before the reason goes to standard error.
  std::fflush(stdout);
  if (!level.ok()) {
    std::fprintf(stderr, "vorn info: %d file%s of %s could not be read\n", level.FailureCount(),
                 level.FailureCount() == 1 ? "" : "s", args[0].c_str());
    return 1;
  }
  return 0;
}

}  // namespace

Command AddInfoCommand(CLI::App& program) {
  CLI::App* parser = program.add_subcommand("info", "Print what this build of the engine can do, and what a level folder holds");
  parser->footer(
      "Prints the engine version and the capabilities of this build. Given a level folder, reads\n"
      "its data files (data.bytes, or the protobuf JSON section files in load order) and its side\n"
      "files, says for each whether it parsed and what it holds, then merges the data files and\n"
      "prints the totals and a hash of the merged module.\n\n"
      "Exit status: 0 when every file reads, 1 when a file fails to read or a required section\n"
      "file is missing, 2 when the folder does not exist.");
  // A vector rather than a string, so that an absent folder is an empty list and cannot be
  // confused with an empty argument. The expected(1) below limits the otherwise open-ended list to
  // one value. The shared pointer keeps the list alive from parsing until the callback runs.
  auto folder = std::make_shared<std::vector<std::string>>();
  parser->add_option("level-folder", *folder, "The level folder to read")->expected(1);
  return {parser, [folder] { return RunInfo(*folder); }};
}

}  // namespace VORN::App
