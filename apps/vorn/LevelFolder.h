#pragma once
// Reading a level module folder as data, through the engine's level loader: its data file
// (data.bytes, or the protobuf JSON section files merged in load order) and the side files
// Waypoints, GameEntityList and Terrain in whichever form the loader picks. Nothing here
// resolves template parents, fills defaults or builds catalogs; it reports what each file
// holds and whether it reads.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "apps/vorn/LevelPackages.h"
#include "vorn/engine/data.pb.h"

namespace VORN::App {

enum class FileStatus {
  Read,     // parsed; `contents` says what it holds
  Failed,   // present but unreadable; `error` says why
  Missing,  // not in the folder
};

struct FileReport {
  std::string name;  // file name inside the level folder
  FileStatus status = FileStatus::Missing;
  bool optional = false;
  std::string form;                   // present files: "binary", "gzip JSON" or "JSON text"
  std::string error;                  // Failed: "<kind>: <message>"
  std::vector<std::string> contents;  // Read: what it holds (see DescribeContents)
};

struct LevelReport {
  bool fromBinary = false;           // data.bytes was found; the section files were not read
  std::vector<FileReport> dataFiles;  // data.bytes, or the section files in load order
  std::vector<FileReport> sideFiles;  // one line per side file: the variant that was found
  vorn::engine::proto::DataFile merged;
  int mergedFiles = 0;    // data files that went into `merged`
  std::string loadError;  // the loader could not produce `merged` (then it is empty)

  // False when a file failed to read or a required section file is missing.
  bool ok() const;
  int FailureCount() const;
};

// The section files of a module in the order in which they are read and merged.
struct SectionFile {
  const char* name;
  bool optional;
};
const std::vector<SectionFile>& SectionFiles();

// The file names are fixed; only `folder` comes from the caller, and it must be a folder.
LevelReport ReadLevelFolder(const std::filesystem::path& folder);

// What a message holds, in field declaration order: "name count" for each non-empty list or
// map, then the names of the message fields that are present, the first of them written
// "blocks: name". Empty for an empty message.
std::vector<std::string> DescribeContents(const google::protobuf::Message& message);

}  // namespace VORN::App
