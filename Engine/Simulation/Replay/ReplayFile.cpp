/*
 * Turns replay archives into ReplayFile values and back, with the whole record in memory. Both
 * loaders build a ReplayArchive over their bytes and pass it to ParseWhole, while ToArchive and
 * Save share WholeRecord, which serialises the record and hands the payload to a
 * RecordArchiveWriter. Saving to the replays folder wraps a caller's write function with a stamped
 * path and turns exceptions into log lines.
 */
#include "Engine/Simulation/Replay/ReplayFile.h"

#include <cstdio>
#include <memory>

#include "Engine/Simulation/Replay/RecordArchiveWriter.h"
#include "Engine/Simulation/Replay/ReplayArchive.h"
#include "platform/log/Log.h"
#include "platform/prefs/PersistentData.h"

namespace VORN::Engine::Simulation {

namespace {

std::optional<ReplayFile> ParseWhole(const ReplayArchive& archive) {
  const std::unique_ptr<RecordStream> stream = archive.Open();
  ReplayRecord parsed;
  const bool parsedWhole = parsed.ParseFromZeroCopyStream(stream.get());
  // Checked before the parse result: a stream that stops early looks like a normal end to
  // protobuf, so a record cut between two fields could otherwise parse as whole.
  if (!stream->Error().empty()) throw ReplayFileError(stream->Error());
  if (!parsedWhole) {
    Platform::Log::Exception(ReplayFileError("Replay file " + archive.Name() + ": its record is not a valid replay record."));
    return std::nullopt;
  }
  return ReplayFile(std::move(parsed));
}

}  // namespace

std::optional<ReplayFile> ReplayFile::Load(const std::filesystem::path& path, const ReplayFileLimits& limits) {
  const std::string name = path.generic_string();
  // The temporary archive lives until ParseWhole returns, so it outlasts the stream opened on it.
  return ParseWhole(ReplayArchive(ReplayBytes::OpenFile(path, limits.MaxFileBytes), name, limits));
}

std::optional<ReplayFile> ReplayFile::LoadFromMemory(std::string_view archiveBytes, const std::string& name,
                                                     const ReplayFileLimits& limits) {
  return ParseWhole(ReplayArchive(ReplayBytes::InMemory(archiveBytes), name, limits));
}

namespace {

// The payload is the caller's string, so it is still alive when the returned writer is used.
RecordArchiveWriter WholeRecord(const ReplayRecord& record, std::string& payload) {
  if (!record.SerializeToString(&payload)) {
    throw ReplayFileError("Replay record cannot be serialised: a record held whole is at most 2 GB; a game recorded as it "
                          "runs has no such bound.");
  }
  RecordArchiveWriter writer;
  writer.AddCompressed(payload);
  return writer;
}

}  // namespace

std::string ReplayFile::ToArchive() const {
  std::string payload;
  return WholeRecord(Record, payload).ToArchive();
}

void ReplayFile::Save(const std::filesystem::path& path) const {
  std::string payload;
  WholeRecord(Record, payload).Save(path);
}

void ReplayFile::SaveToReplaysFolder(const ReplayRecord& record) {
  SaveToReplaysFolder([&record](const std::filesystem::path& path) { ReplayFile(record).Save(path); });
}

void ReplayFile::SaveToReplaysFolder(const std::function<void(const std::filesystem::path&)>& write) {
  // The folder is created inside the try as well, so a failure there is logged like a failed write
  // and does not reach the caller.
  try {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::filesystem::path path = ReplayPath(Platform::PersistentData::Folder(), local, false);
    write(path);
    Platform::Log::Info("Replay file saved to " + path.generic_string());
  } catch (const std::exception& error) {
    Platform::Log::Error(std::string("Saving the replay failed: ") + error.what());
  }
}

std::string ReplayFile::Stamp(const std::tm& localTime) {
  char text[32];
  // tm counts years from 1900 and months from 0, so tm_year 124 and tm_mon 0 give "202401". Zero
  // padding keeps names in time order.
  std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d", localTime.tm_year + 1900, localTime.tm_mon + 1,
                localTime.tm_mday, localTime.tm_hour, localTime.tm_min, localTime.tm_sec);
  return text;
}

std::filesystem::path ReplayFile::ReplayPath(const std::filesystem::path& dataFolder, const std::tm& localTime,
                                             bool multiplayer) {
  std::filesystem::path folder = dataFolder / "Replays";
  if (multiplayer) folder /= "Multiplayer";
  // Does nothing when the folder exists; throws when it cannot be created.
  std::filesystem::create_directories(folder);
  return folder / (Stamp(localTime) + ".replay");
}

}  // namespace VORN::Engine::Simulation
