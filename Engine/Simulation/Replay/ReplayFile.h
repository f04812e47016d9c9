#pragma once
// ReplayFile: a recorded game on disk, held whole. The file is a zip archive holding one entry,
// "record.bytes", with the ReplayRecord in binary protobuf form (Deflate when written; any
// standard method when read).
//
// This whole form is for records that fit in memory (below protobuf's 2 GB ceiling): a replay
// played by `vorn replay` is read field by field instead (ReplayReader), and a game recorded as
// it runs is written by the ReplayRecorder. Archives are read through ReplayArchive, within
// the bounds of ReplayFileLimits.

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Engine/Simulation/Replay/ReplayFileLimits.h"
#include "vorn/engine/multiplayer.pb.h"

namespace VORN::Engine::Simulation {

using ReplayRecord = ::vorn::engine::proto::ReplayRecord;

class ReplayFile {
 public:
  static constexpr std::string_view EntryName = "record.bytes";

  explicit ReplayFile(ReplayRecord record) : Record(std::move(record)) {}

  ReplayRecord Record;

  // Reads the archive at `path`. Raises ReplayFileError when the file is missing, unreadable,
  // not a zip archive, over a bound or without a "record.bytes" entry; a record that does not
  // parse is logged as an exception and answered with none. Several "record.bytes" entries are
  // joined in archive order (protobuf merges them), within the same bound.
  static std::optional<ReplayFile> Load(const std::filesystem::path& path, const ReplayFileLimits& limits = {});
  // The same for an archive already in memory; `name` only labels the messages.
  static std::optional<ReplayFile> LoadFromMemory(std::string_view archive, const std::string& name,
                                                  const ReplayFileLimits& limits = {});

  // Writes the archive to `path` (replacing a file there). Raises ReplayFileError on failure.
  void Save(const std::filesystem::path& path) const;
  // The archive's bytes, as Save writes them.
  std::string ToArchive() const;

  // Saves a single-player game as "Replays/<stamp>.replay" under the persistent data folder,
  // stamped with the local date and time, and logs "Replay file saved to <path>"; a failure is
  // logged. The local input proxy's replay writer.
  static void SaveToReplaysFolder(const ReplayRecord& record);
  // The same for any writer of a replay file at the path it is given.
  static void SaveToReplaysFolder(const std::function<void(const std::filesystem::path&)>& write);

  // "yyyyMMddTHHmmss" of a local date and time, e.g. 20240131T235959.
  static std::string Stamp(const std::tm& localTime);
  // `dataFolder` + "/Replays/<stamp>.replay", or "/Replays/Multiplayer/<stamp>.replay"; creates
  // the folder.
  static std::filesystem::path ReplayPath(const std::filesystem::path& dataFolder, const std::tm& localTime,
                                          bool multiplayer);
};

}  // namespace VORN::Engine::Simulation
