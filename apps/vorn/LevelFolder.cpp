/*
 * Reads a level folder file by file through the engine's loader and records for each file whether
 * it was found, whether it read and what it holds. ReadLevelFolder builds one loader, runs its
 * routines to their end one at a time, then passes the same loader on for the side files. A file
 * that fails to load becomes a Failed entry and the reading goes on, so one report can show
 * several failures. The packages lookup and the message summary stand apart from that loader.
 */
#include "apps/vorn/LoadLog.h"
#include "apps/vorn/LevelFolder.h"
#include "apps/vorn/LevelPaths.h"

#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <nlohmann/json.hpp>

#include "Engine/Data/Loading/SharedDataLoader.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/log/Log.h"
#include "platform/routines/Routine.h"
#include "proto/support/Json.h"
#include "vorn/engine/terrain.pb.h"
#include "vorn/engine/waypoints.pb.h"

namespace VORN::App {
namespace {

namespace fs = std::filesystem;
using Engine::QVBridge::DataFile;
using Engine::QVBridge::JsonValue;
using Engine::QVBridge::ModuleLocation;
using Engine::QVBridge::SharedDataLoader;
using google::protobuf::Message;

// Runs a loader routine to its end, pumping frames as the host would; its failure, if any.
std::exception_ptr Run(Platform::Routine routine) {
  // The routine writes its failure through this pointer, so the variable must stay in scope until
  // no routine is running.
  std::exception_ptr failure;
  Platform::RoutineRunner runner;
  runner.Start(Catching(std::move(routine), &failure));
  while (runner.RunningCount() > 0) {
    Platform::AssetCatalog::Current().Pump();
    runner.Pump();
  }
  return failure;
}

// Whether the loader takes `path` as a file of the level (a folder of that name is none).
bool Exists(const fs::path& path) { return SharedDataLoader::IsDiskFile(path.string()); }

// The loader's words for a file that did not read, as the listing shows them.
std::string ErrorText(const std::vector<std::string>& lines, const std::string& file) {
  // Each prefix carries the file name, so a line about another file does not match. For
  // Terrain.json, "Input file Terrain.json is not a valid proto json file: bad field" becomes
  // "protobuf parse error: bad field".
  const std::string syntax = "Input file " + file + " is not a valid json file: ";
  const std::string schema = "Input file " + file + " is not a valid proto json file: ";
  const std::string json = "Failed to parse json file " + file + ": ";
  for (const std::string& line : lines) {
    // rfind with position 0 tests only the start of the line, which makes it a prefix check.
    if (line.rfind(syntax, 0) == 0) return "JSON syntax error: " + line.substr(syntax.size());
    if (line.rfind(schema, 0) == 0) return "protobuf parse error: " + line.substr(schema.size());
    if (line.rfind(json, 0) == 0) return "JSON syntax error: " + line.substr(json.size());
  }
  // With no known wording the last logged line is the best reason at hand; an empty log still
  // gives a non-empty error.
  return lines.empty() ? "not read" : lines.back();
}

// The prototype is a message type's default instance, which lives as long as the program; New() on
// it makes an empty message of that type to parse into.
struct SideFile {
  const char* stem;
  const Message& prototype;
};

// The order here is the order of the side files in the report. A stem added here also needs its
// own branch in ReadSideFile, whose last branch loads the terrain.
const std::vector<SideFile>& SideFiles() {
  static const std::vector<SideFile> files = {
      {"Waypoints", vorn::engine::proto::WayPointsData::default_instance()},
      {"GameEntityList", vorn::engine::proto::GameEntityListContainer::default_instance()},
      {"Terrain", vorn::engine::proto::TerrainDataContainer::default_instance()},
  };
  return files;
}

// Reads one side file the way the loader does: the first variant present wins (binary
// message, gzip of its JSON text, JSON text); the report names that variant and its form.
FileReport ReadSideFile(SharedDataLoader& loader, const fs::path& folder, const SideFile& side) {
  FileReport report;
  report.optional = true;
  const std::string stem = side.stem;
  report.name = stem + ".json";
  report.form = "JSON text";
  // The order of these tests must match the loader's own choice. With both Waypoints.bytes and
  // Waypoints.json in the folder, the report names Waypoints.bytes and the JSON file goes
  // unmentioned.
  if (Exists(folder / (stem + ".bytes"))) {
    report.name = stem + ".bytes";
    report.form = "binary";
  } else if (Exists(folder / (stem + ".gz.bytes"))) {
    report.name = stem + ".gz.bytes";
    report.form = "gzip JSON";
  } else if (!Exists(folder / report.name)) {
    report.status = FileStatus::Missing;
    // The form was preset for the JSON variant, and a missing file has none.
    report.form.clear();
    return report;
  }
  std::optional<std::string> text;
  std::exception_ptr failure;
  std::vector<std::string> lines;
  {
    LoadLog log;
    // Turns the parsed value back into text, so that all three side files meet the same message
    // check below. The dismantler is declared first and therefore ends its work on the value only
    // after dump() has made the text.
    auto keep = [&text](JsonValue value) {
      const Engine::QVBridge::JsonDismantler dismantle(value);
      text = value.dump();
    };
    if (stem == "Waypoints") {
      failure = Run(loader.LoadWaypointsData(keep));
    } else if (stem == "GameEntityList") {
      failure = Run(loader.LoadGameEntityListData(keep));
    } else {
      failure = Run(loader.LoadTerrainData([&text](std::string loaded) { text = std::move(loaded); }));
    }
    // Copied out while the log is still alive; the error text below is made after its scope has
    // closed.
    lines = log.Lines();
  }
  // A routine can also end without an exception and without calling its callback. The empty `text`
  // shows that case, and the reason then comes from the log lines.
  if (failure || !text) {
    report.status = FileStatus::Failed;
    report.error = failure ? Platform::Log::Describe(failure) : ErrorText(lines, report.name);
    return report;
  }
  // The text must also fit its message, as the systems that read it expect.
  const std::unique_ptr<Message> message(side.prototype.New());
  if (const Proto::JsonResult result = Proto::ParseJson(*text, *message); !result) {
    report.status = FileStatus::Failed;
    report.error = std::string(result.error == Proto::JsonError::Syntax ? "JSON syntax error: " : "protobuf parse error: ") +
                   result.message;
    return report;
  }
  report.status = FileStatus::Read;
  report.contents = DescribeContents(*message);
  // Guarantees a first element for the next line, which puts the type name before it: a waypoints
  // file with nothing to list reads "WayPointsData: (empty)".
  if (report.contents.empty()) report.contents.push_back("(empty)");
  report.contents.front() = message->GetDescriptor()->name() + ": " + report.contents.front();
  return report;
}

}  // namespace

const std::vector<SectionFile>& SectionFiles() {
  static const std::vector<SectionFile> files = [] {
    std::vector<SectionFile> list;
    for (const std::string& file : SharedDataLoader::DataModuleFiles()) {
      // Only the pointer is kept, so the strings behind DataModuleFiles() must live as long as
      // this static list.
      list.push_back({file.c_str(), SharedDataLoader::IsOptionalDataModuleFile(file)});
    }
    return list;
  }();
  return files;
}

bool LevelReport::ok() const { return FailureCount() == 0; }

// A missing optional file is no failure. One Failed side file, one missing required section and
// one missing optional section count as 2. `loadError` is kept apart and adds nothing.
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
  // The folder is read as a level module of the engine: its name is the module name, mapped
  // to the folder itself.
  const fs::path absolute = AbsoluteLevelFolder(folder);
  std::string name = (absolute.has_filename() ? absolute : absolute.parent_path()).filename().string();
  if (!Engine::QVBridge::SharedDataExtensions::IsSafeName(name)) name = "level";
  SharedDataLoader::Builder builder(name);
  builder.LoadFromDisk(absolute.parent_path().generic_string(),
                       std::map<std::string, std::string>{{name, absolute.generic_string()}});
  const std::unique_ptr<SharedDataLoader> loader = builder.Build();
  // The section files are read one by one from this first location, while the merge is given the
  // whole list.
  const ModuleLocation location = loader->LevelLocations().front();

  // data.bytes takes the place of all section files: when it is present they are not even looked
  // for, and their absence is not reported.
  if (Exists(folder / "data.bytes")) {
    level.fromBinary = true;
    FileReport& report = level.dataFiles.emplace_back();
    report.name = "data.bytes";
    report.form = "binary";
    LoadLog log;
    std::optional<DataFile> data;
    const std::exception_ptr failure =
        Run(loader->LoadDataOnly(name, loader->LevelLocations(), [&data](DataFile loaded) { data = std::move(loaded); }));
    if (failure || !data) {
      report.status = FileStatus::Failed;
      report.error = failure ? Platform::Log::Describe(failure) : ErrorText(log.Lines(), report.name);
    } else {
      report.status = FileStatus::Read;
      // Described before the move on the next line, which leaves `data` without its contents.
      report.contents = DescribeContents(*data);
      level.merged = std::move(*data);
      level.mergedFiles = 1;
    }
  } else {
    for (const SectionFile& file : SectionFiles()) {
      // This reference holds only until the next emplace_back, which may move the elements, so it
      // must not be kept past this pass.
      FileReport& report = level.dataFiles.emplace_back();
      report.name = file.name;
      report.optional = file.optional;
      // The entry keeps its initial status, Missing, which counts as a failure unless the section
      // is optional.
      if (!Exists(folder / file.name)) continue;
      report.form = "JSON text";
      std::optional<DataFile> section;
      std::exception_ptr failure;
      std::vector<std::string> lines;
      {
        LoadLog log;
        // Each section is parsed alone here, so that an error can be tied to its file; the parsed
        // section is described and then dropped.
        failure = Run(loader->LoadDataFile(location, report.name, [&section](DataFile parsed) { section = std::move(parsed); }));
        lines = log.Lines();
      }
      if (failure || !section) {
        report.status = FileStatus::Failed;
        report.error = failure ? Platform::Log::Describe(failure) : ErrorText(lines, report.name);
        continue;
      }
      report.status = FileStatus::Read;
      report.contents = DescribeContents(*section);
      ++level.mergedFiles;
    }
    // The merged module is the loader's own: every section in load order, later ones winning.
    LoadLog log;
    // Reads the folder again as a whole, even when a section above has failed.
    const std::exception_ptr failure =
        Run(loader->LoadDataOnly(name, loader->LevelLocations(), [&level](DataFile loaded) { level.merged = std::move(loaded); }));
    if (failure) level.loadError = Platform::Log::Describe(failure);
  }
  // Side files are read whatever became of the data files.
  for (const SideFile& side : SideFiles()) level.sideFiles.push_back(ReadSideFile(*loader, folder, side));
  return level;
}

// For /games/levels/sample the candidates are /games/levels/Packages, then /games/packages. A
// given folder is made absolute against the working directory and returned without a check that it
// exists.
std::optional<std::string> PackagesFolder(const fs::path& levelFolder, const std::string& packages) {
  if (!packages.empty()) return fs::absolute(packages).lexically_normal().generic_string();
  // With an error code is_directory does not throw; a path that cannot be examined counts as no
  // folder and the search moves on.
  std::error_code ec;
  const fs::path levels = levelFolder.parent_path();
  if (fs::is_directory(levels / "Packages", ec)) return (levels / "Packages").generic_string();
  const fs::path beside = (levels.parent_path() / "packages").lexically_normal();
  if (fs::is_directory(beside, ec)) return beside.generic_string();
  return std::nullopt;
}

// Walks the fields by reflection, so it works for any message type. Singular fields that are not
// messages add nothing. Lists and blocks are gathered apart to put the counts first: block A, list
// B of 3, block C give "B 3", "blocks: A", "C".
std::vector<std::string> DescribeContents(const Message& message) {
  const google::protobuf::Descriptor* type = message.GetDescriptor();
  const google::protobuf::Reflection* reflection = message.GetReflection();
  std::vector<std::string> counts;
  std::vector<std::string> blocks;
  for (int i = 0; i < type->field_count(); ++i) {
    const google::protobuf::FieldDescriptor* field = type->field(i);
    // Map fields count as repeated in protobuf reflection, so they take this branch too.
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
