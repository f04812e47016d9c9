// Baking module JSON into binary files, in place on the local file system.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#include "Engine/Data/CultureCompare.h"
#include "Engine/Data/Loading/LoaderSteps.h"
#include "Engine/Data/Loading/SharedDataLoader.h"
#include "platform/log/Log.h"
#include "proto/support/Binary.h"
#include "proto/support/Json.h"
#include "proto/support/Message.h"
#include "vorn/engine/terrain.pb.h"
#include "vorn/engine/waypoints.pb.h"

namespace VORN::Engine::QVBridge {

namespace fs = std::filesystem;

namespace {

// An error that wraps the error that caused it; its description names both.
class NestedError : public std::runtime_error {
 public:
  // The inner text is copied into the message, so the caught exception need not outlive this one.
  NestedError(const std::string& message, const std::exception& inner)
      : std::runtime_error(message + " ---> " + inner.what()) {}
};

bool IsFile(const std::string& path) {
  // With an error code the query does not throw: a missing path or a failed lookup reads as false.
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// The level file `file` of `folder`.
std::string ReadText(const std::string& folder, const std::string& file) {
  std::string bytes;
  if (!Detail::ReadDiskFile(folder, file, bytes)) throw LevelLoadError("Cannot read " + folder + "/" + file + ": no such file");
  return DecodeUtf8(std::move(bytes));
}

// Writes `bytes` to `path` through a temporary file beside it, so that a failed write never
// leaves a cut-short file under the final name.
void WriteFileAtomically(const std::string& path, std::string_view bytes) {
  // The temporary sits in the target's own folder, so the rename below stays within one directory.
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffered bytes, so a write that fails only then still shows in the
    // stream state. The one test below therefore covers opening, writing and closing.
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      throw std::runtime_error("Cannot write " + path);
    }
  }
  std::error_code error;
  // Replaces a file already at `path`, so baking again overwrites the earlier result.
  fs::rename(temporary, path, error);
  if (error) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    throw std::runtime_error("Cannot write " + path + ": " + error.message());
  }
}

void Remove(const std::string& path) {
  std::error_code error;
  // Removing a file that does not exist sets no error, so only real failures throw.
  fs::remove(path, error);
  if (error) throw std::runtime_error("Cannot delete " + path + ": " + error.message());
}

// Bakes one optional side file. JSON that parses becomes stem.bytes; JSON that does not is logged
// and kept compressed as stem.gz.bytes, without failing the level. Read and write errors still
// throw.
void GenerateSideBytesFile(const std::string& folder, const std::string& stem, const google::protobuf::Message& prototype) {
  const std::string jsonPath = folder + "/" + stem + ".json";
  if (!IsFile(jsonPath)) return;
  const std::string text = ReadText(folder, stem + ".json");
  // New() makes an empty message of the prototype's concrete type, which lets one function serve
  // all side files.
  std::unique_ptr<google::protobuf::Message> message(prototype.New());
  const Proto::JsonResult result = Proto::ParseJson(text, *message);
  if (result) {
    WriteFileAtomically(folder + "/" + stem + ".bytes", Proto::ToBinary(*message));
    // Deleted only once the binary is in place; a failed write throws first and leaves the JSON.
    Remove(jsonPath);
    return;
  }
  Platform::Log::Exception(std::runtime_error(result.message));
  Platform::Log::Error("Cannot parse: " + jsonPath);
  std::string bytes;
  // Read again as raw bytes, because `text` has been through DecodeUtf8 and the archive should
  // hold the file as it was.
  Detail::ReadDiskFile(folder, stem + ".json", bytes);
  WriteFileAtomically(folder + "/" + stem + ".gz.bytes", GzipCompress(bytes));
  Remove(jsonPath);
}

}  // namespace

void SharedDataLoader::CollectLevelDirectoriesRecursively(const std::string& folder, std::vector<std::string>& collection) {
  // Both files must be present for a folder to count as a level. Its subfolders are searched
  // either way, so levels may nest.
  if (IsFile(folder + "/Settings.json") && IsFile(folder + "/Unit.json")) collection.push_back(folder);
  std::vector<std::string> subfolders;
  std::error_code error;
  // An error ends the listing without throwing; the subfolders found so far are still searched.
  for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator(); it.increment(error)) {
    std::error_code statusError;
    // Links are not followed: a link back up the tree would never end.
    if (it->is_directory(statusError) && !it->is_symlink(statusError)) subfolders.push_back(it->path().generic_string());
  }
  std::sort(subfolders.begin(), subfolders.end());
  for (const std::string& subfolder : subfolders) CollectLevelDirectoriesRecursively(subfolder, collection);
}

void SharedDataLoader::GenerateBytesFileRecursively(const std::string& root, const BakeProgress& progress) {
  GenerateBytesFileRecursively(std::set<std::string>{root}, progress);
}

void SharedDataLoader::GenerateBytesFileRecursively(const std::set<std::string>& roots, const BakeProgress& progress) {
  std::vector<std::string> folders;
  for (const std::string& root : roots) CollectLevelDirectoriesRecursively(root, folders);
  // Overlapping roots collect a level twice, as "maps" and "maps/a" both do for maps/a. unique
  // drops only adjacent duplicates, so the sort must come first.
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  Data::SortCultureAware(folders);  // the platform's culture-aware order, the same everywhere
  std::vector<std::string> failed;
  for (std::size_t n = 1; n <= folders.size(); ++n) {
    const std::string& folder = folders[n - 1];
    // Reported before the folder is baked: with four folders the values are 0.25, 0.5, 0.75 and
    // 1.0, the last while work remains.
    if (progress) progress(static_cast<float>(n) / static_cast<float>(folders.size()), folder);
    try {
      GenerateBytesFile(folder);
    } catch (const std::exception& e) {
      // One bad level does not stop the others; its folder is remembered for the summary thrown
      // after the loop.
      Platform::Log::Exception(NestedError("Failed to convert map data to bytes: " + folder, e));
      failed.push_back(folder);
    }
  }
  if (!failed.empty()) {
    std::string message = "Failed to convert map data of some maps to bytes:\n";
    for (std::size_t i = 0; i < failed.size(); ++i) {
      if (i > 0) message += "\n";
      message += failed[i];
    }
    throw std::runtime_error(message);
  }
  // Reached only when no level failed, and also when no level was found.
  if (progress) progress(1.0f, "Done");
}

// Merges the module files of one level into data.bytes, bakes the side files, then deletes the
// module JSON. Any failure throws to the caller.
void SharedDataLoader::GenerateBytesFile(const std::string& folder) {
  DataFile data;
  for (const std::string& file : DataModuleFiles()) {
    const std::string path = folder + "/" + file;
    if (!IsFile(path)) continue;
    DataFile section;
    const Proto::JsonResult result = Proto::ParseJson(ReadText(folder, file), section);
    // Nothing has been written or deleted yet, so a module that does not parse leaves the folder
    // untouched.
    if (!result) throw std::runtime_error("Cannot parse " + path + ": " + result.message);
    Proto::Merge(data, section);
  }
  // A true result is only logged; the bake carries on with `data`.
  if (LoaderHooks::Normalize(data)) {
    Platform::Log::Error("Level " + folder + " is using deprecated data fields. Please fix it by loading and saving it using the data editor.");
  }
  WriteFileAtomically(folder + "/data.bytes", Proto::ToBinary(data));
  Platform::Log::Info("Generated " + folder + "/data.bytes");
  GenerateTerrainBytesFile(folder);
  GenerateWaypointsBytesFile(folder);
  GenerateGameEntityListBytesFile(folder);
  // The sources go last, so a throw in any step above leaves them for another run. Side files
  // already converted are then skipped, since their JSON is gone.
  for (const std::string& file : DataModuleFiles()) {
    const std::string path = folder + "/" + file;
    if (IsFile(path)) Remove(path);
  }
}

void SharedDataLoader::GenerateTerrainBytesFile(const std::string& folder) {
  // The default instance serves only to select the message type; Terrain.json becomes
  // Terrain.bytes, or Terrain.gz.bytes when it does not parse.
  GenerateSideBytesFile(folder, "Terrain", vorn::engine::proto::TerrainDataContainer::default_instance());
}

void SharedDataLoader::GenerateWaypointsBytesFile(const std::string& folder) {
  GenerateSideBytesFile(folder, "Waypoints", vorn::engine::proto::WayPointsData::default_instance());
}

void SharedDataLoader::GenerateGameEntityListBytesFile(const std::string& folder) {
  GenerateSideBytesFile(folder, "GameEntityList", vorn::engine::proto::GameEntityListContainer::default_instance());
}

}  // namespace VORN::Engine::QVBridge
