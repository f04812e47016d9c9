#pragma once
// ReplayFile: a recorded game on disk. The file is a zip archive holding one entry,
// "record.bytes", with the ReplayRecord in binary protobuf form (Deflate when written; any
// standard method when read).
//
// Replays are shared between players, so a file is read as hostile input: the file size, the
// number of archive entries and the uncompressed size of the record are bounded, the record is
// decompressed in chunks that stop at the bound whatever sizes the archive declares, and an
// archive without its record is refused rather than read as an empty game.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "vorn/engine/multiplayer.pb.h"

namespace VORN::Engine::Simulation {

using ReplayRecord = ::vorn::engine::proto::ReplayRecord;

// A replay that cannot be read or written: not a file, not a zip archive, over a bound, no
// record entry. The message names the file and the reason.
class ReplayFileError : public std::runtime_error {
 public:
  explicit ReplayFileError(const std::string& message) : std::runtime_error(message) {}
};

struct ReplayFileLimits {
  std::uintmax_t MaxFileBytes = std::uintmax_t{256} << 20;   // the archive itself
  std::int64_t MaxEntries = 64;                               // entries of any name
  // "record.bytes", uncompressed: the most a record can be (the largest message the binary form
  // holds), since a recording with checkpoints of every tick runs to gigabytes.
  std::uint64_t MaxRecordBytes = std::numeric_limits<std::int32_t>::max();
};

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

  // "yyyyMMddTHHmmss" of a local date and time, e.g. 20240131T235959.
  static std::string Stamp(const std::tm& localTime);
  // `dataFolder` + "/Replays/<stamp>.replay", or "/Replays/Multiplayer/<stamp>.replay"; creates
  // the folder.
  static std::filesystem::path ReplayPath(const std::filesystem::path& dataFolder, const std::tm& localTime,
                                          bool multiplayer);
};

}  // namespace VORN::Engine::Simulation
