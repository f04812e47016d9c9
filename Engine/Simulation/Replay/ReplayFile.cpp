#include "Engine/Simulation/Replay/ReplayFile.h"

#include <zip.h>

#include <google/protobuf/io/zero_copy_stream_impl_lite.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <system_error>
#include <vector>

#include "platform/files/FileRead.h"
#include "platform/log/Log.h"
#include "platform/prefs/PersistentData.h"

namespace VORN::Engine::Simulation {

namespace {

struct ArchiveCloser {
  void operator()(zip_t* archive) const noexcept { zip_discard(archive); }
};
struct EntryCloser {
  void operator()(zip_file_t* entry) const noexcept { zip_fclose(entry); }
};
struct SourceCloser {
  void operator()(zip_source_t* source) const noexcept { zip_source_free(source); }
};

std::string ZipMessage(zip_error_t* error) {
  std::string text = zip_error_strerror(error);
  zip_error_fini(error);
  return text;
}

std::string ArchiveMessage(zip_t* archive) { return zip_strerror(archive); }

// The decompressed bytes of the record entries, in archive order, as one stream the record is
// parsed from: the record is never held twice (a recording with checkpoints runs to gigabytes).
// A read that fails or passes `limit` bytes in all ends the stream with the reason kept in Error.
class RecordEntriesStream final : public google::protobuf::io::CopyingInputStream {
 public:
  RecordEntriesStream(zip_t* archive, std::vector<zip_uint64_t> entries, const std::string& name, std::uint64_t limit)
      : m_archive(archive), m_entries(std::move(entries)), m_name(name), m_limit(limit) {}

  int Read(void* buffer, int size) override {
    while (Error.empty()) {
      if (!m_entry) {
        if (m_next == m_entries.size()) return 0;
        m_entry.reset(zip_fopen_index(m_archive, m_entries[m_next++], 0));
        if (!m_entry) {
          Error = "Replay file " + m_name + ": cannot read its record: " + ArchiveMessage(m_archive);
          break;
        }
      }
      const zip_int64_t got = zip_fread(m_entry.get(), buffer, static_cast<zip_uint64_t>(size));
      if (got < 0) {
        Error = "Replay file " + m_name + ": its record is damaged: " + zip_file_strerror(m_entry.get());
        break;
      }
      if (got == 0) {
        m_entry.reset();
        continue;
      }
      if (static_cast<std::uint64_t>(got) > m_limit - m_read) {
        Error = "Replay file " + m_name + ": its record is larger than " + std::to_string(m_limit) + " bytes.";
        break;
      }
      m_read += static_cast<std::uint64_t>(got);
      return static_cast<int>(got);
    }
    return -1;
  }

  std::string Error;

 private:
  zip_t* m_archive;
  std::vector<zip_uint64_t> m_entries;
  std::size_t m_next = 0;
  std::unique_ptr<zip_file_t, EntryCloser> m_entry;
  std::string m_name;
  std::uint64_t m_limit;
  std::uint64_t m_read = 0;
};

}  // namespace

std::optional<ReplayFile> ReplayFile::Load(const std::filesystem::path& path, const ReplayFileLimits& limits) {
  std::string bytes;
  const Platform::FileReadResult read = Platform::ReadWholeFile(path, limits.MaxFileBytes, bytes);
  const std::string name = path.generic_string();
  switch (read.error) {
    case Platform::FileReadError::None: break;
    case Platform::FileReadError::TooLarge:
      throw ReplayFileError("Replay file " + name + " is larger than " + std::to_string(limits.MaxFileBytes) + " bytes.");
    case Platform::FileReadError::NotARegularFile: throw ReplayFileError("Replay file " + name + " is not a file.");
    default:
      throw ReplayFileError("Replay file " + name + " cannot be read: " + read.detail);
  }
  return LoadFromMemory(bytes, name, limits);
}

std::optional<ReplayFile> ReplayFile::LoadFromMemory(std::string_view archiveBytes, const std::string& name,
                                                     const ReplayFileLimits& limits) {
  zip_error_t error;
  zip_error_init(&error);
  std::unique_ptr<zip_source_t, SourceCloser> source(
      zip_source_buffer_create(archiveBytes.empty() ? "" : archiveBytes.data(), archiveBytes.size(), 0, &error));
  if (!source) throw ReplayFileError("Replay file " + name + ": " + ZipMessage(&error));
  std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open_from_source(source.get(), ZIP_RDONLY, &error));
  if (!archive) throw ReplayFileError("Replay file " + name + " is not a zip archive: " + ZipMessage(&error));
  source.release();  // the archive owns it now
  zip_error_fini(&error);

  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  if (count < 0 || count > limits.MaxEntries) {
    throw ReplayFileError("Replay file " + name + " has " + std::to_string(count) + " entries; at most " +
                          std::to_string(limits.MaxEntries) + " are read.");
  }
  std::vector<zip_uint64_t> entries;
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* entryName = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (entryName && std::string_view(entryName) == EntryName) entries.push_back(static_cast<zip_uint64_t>(i));
  }
  if (entries.empty()) throw ReplayFileError("Replay file " + name + " has no \"record.bytes\" entry.");

  // The entries read as one record, the later merged over the earlier as their bytes joined.
  RecordEntriesStream stream(archive.get(), std::move(entries), name, limits.MaxRecordBytes);
  ReplayRecord parsed;
  bool parsedWhole = false;
  {
    google::protobuf::io::CopyingInputStreamAdaptor input(&stream);
    parsedWhole = parsed.ParseFromZeroCopyStream(&input);
  }
  if (!stream.Error.empty()) throw ReplayFileError(stream.Error);
  if (!parsedWhole) {
    Platform::Log::Exception(ReplayFileError("Replay file " + name + ": its record is not a valid replay record."));
    return std::nullopt;
  }
  return ReplayFile(std::move(parsed));
}

std::string ReplayFile::ToArchive() const {
  std::string payload;
  if (!Record.SerializeToString(&payload)) {
    if (Record.ByteSizeLong() > ReplayFileLimits{}.MaxRecordBytes) {
      throw ReplayFileError("Replay record cannot be serialised: it is larger than " +
                            std::to_string(ReplayFileLimits{}.MaxRecordBytes) + " bytes, the most a replay holds.");
    }
    throw ReplayFileError("Replay record cannot be serialised.");
  }
  zip_error_t error;
  zip_error_init(&error);
  std::unique_ptr<zip_source_t, SourceCloser> target(zip_source_buffer_create(nullptr, 0, 0, &error));
  if (!target) throw ReplayFileError("Replay archive: " + ZipMessage(&error));
  // The archive frees its source on close; the extra reference keeps the written bytes.
  zip_source_keep(target.get());
  std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open_from_source(target.get(), ZIP_TRUNCATE, &error));
  if (!archive) {
    zip_source_free(target.get());
    throw ReplayFileError("Replay archive: " + ZipMessage(&error));
  }
  zip_error_fini(&error);
  zip_source_t* entry = zip_source_buffer(archive.get(), payload.data(), payload.size(), 0);
  if (!entry) throw ReplayFileError("Replay archive: " + ArchiveMessage(archive.get()));
  if (zip_file_add(archive.get(), std::string(EntryName).c_str(), entry, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
    zip_source_free(entry);
    throw ReplayFileError("Replay archive: " + ArchiveMessage(archive.get()));
  }
  if (zip_close(archive.get()) < 0) throw ReplayFileError("Replay archive: " + ArchiveMessage(archive.get()));
  archive.release();

  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_source_stat(target.get(), &stat) < 0 || !(stat.valid & ZIP_STAT_SIZE) || zip_source_open(target.get()) < 0) {
    throw ReplayFileError("Replay archive cannot be read back.");
  }
  std::string out(static_cast<std::size_t>(stat.size), '\0');
  const zip_int64_t got = zip_source_read(target.get(), out.data(), out.size());
  zip_source_close(target.get());
  if (got < 0 || static_cast<zip_uint64_t>(got) != stat.size) throw ReplayFileError("Replay archive cannot be read back.");
  return out;
}

void ReplayFile::Save(const std::filesystem::path& path) const {
  const std::string archive = ToArchive();
  // Written beside the target and renamed over it, so that a failed write leaves no torn file.
  std::filesystem::path temporary = path;
  temporary += ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(archive.data(), static_cast<std::streamsize>(archive.size()));
    out.close();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      throw ReplayFileError("Replay file " + path.generic_string() + " cannot be written.");
    }
  }
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    throw ReplayFileError("Replay file " + path.generic_string() + " cannot be written: " + ec.message());
  }
}

void ReplayFile::SaveToReplaysFolder(const ReplayRecord& record) {
  try {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::filesystem::path path = ReplayPath(Platform::PersistentData::Folder(), local, false);
    ReplayFile(record).Save(path);
    Platform::Log::Info("Replay file saved to " + path.generic_string());
  } catch (const std::exception& error) {
    Platform::Log::Error(std::string("Saving the replay failed: ") + error.what());
  }
}

std::string ReplayFile::Stamp(const std::tm& localTime) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d", localTime.tm_year + 1900, localTime.tm_mon + 1,
                localTime.tm_mday, localTime.tm_hour, localTime.tm_min, localTime.tm_sec);
  return text;
}

std::filesystem::path ReplayFile::ReplayPath(const std::filesystem::path& dataFolder, const std::tm& localTime,
                                             bool multiplayer) {
  std::filesystem::path folder = dataFolder / "Replays";
  if (multiplayer) folder /= "Multiplayer";
  std::filesystem::create_directories(folder);
  return folder / (Stamp(localTime) + ".replay");
}

}  // namespace VORN::Engine::Simulation
