#pragma once
// ReplayArchive: an open replay archive, read from its bytes as needed (a file on disk is never
// read whole), and the stream of its record: the decompressed "record.bytes" entries in archive
// order, one byte stream (several entries are joined, and protobuf merges what they hold).
//
// Opening checks the archive against the limits (its size, its entry count, a record entry
// present); the record stream ends with an error past MaxRecordBytes, whatever sizes the
// archive declares. Every stream opened reads the record from its start, so a part of it can be
// read again later (a checkpoint snapshot at a mismatch) without keeping it. A stream
// decompresses on a thread of its own, a few blocks ahead of its reader.

#include <google/protobuf/io/zero_copy_stream.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Simulation/Replay/ReplayFileLimits.h"

struct zip;
struct zip_source;

namespace VORN::Engine::Simulation {

// The bytes of an archive, read at any offset.
class ReplayBytes {
 public:
  virtual ~ReplayBytes() = default;
  virtual std::uint64_t Size() const = 0;
  // Reads up to `size` bytes at `offset`; the count read, -1 on failure.
  virtual std::int64_t ReadAt(std::uint64_t offset, void* out, std::size_t size) = 0;

  // A regular file, its size fixed when opened (a file that grows is read as it was). Raises
  // ReplayFileError when it is missing, not a plain file, unreadable or larger than `maxBytes`.
  static std::unique_ptr<ReplayBytes> OpenFile(const std::filesystem::path& path, std::uint64_t maxBytes);
  // Bytes in memory, which must outlive the reader.
  static std::unique_ptr<ReplayBytes> InMemory(std::string_view bytes);
};

// The record's bytes as a stream; Error() says why it ended early, empty when it did not.
class RecordStream : public google::protobuf::io::ZeroCopyInputStream {
 public:
  virtual const std::string& Error() const = 0;
};

// Where a replay's record comes from: an archive, or bare record bytes in memory.
class RecordSource {
 public:
  virtual ~RecordSource() = default;
  // A new stream of the whole record from its first byte.
  virtual std::unique_ptr<RecordStream> Open() const = 0;
  // The name that messages give the replay (its path).
  virtual const std::string& Name() const = 0;

  // The record bytes themselves (a serialised ReplayRecord of less than 2 GB).
  static std::shared_ptr<RecordSource> Bare(std::string record, std::string name);
};

class ReplayArchive final : public RecordSource {
 public:
  static constexpr std::string_view EntryName = "record.bytes";

  // Raises ReplayFileError when the bytes are not a zip archive, hold more than MaxEntries
  // entries or no "record.bytes" entry.
  ReplayArchive(std::unique_ptr<ReplayBytes> bytes, std::string name, const ReplayFileLimits& limits);
  ~ReplayArchive() override;
  ReplayArchive(const ReplayArchive&) = delete;
  ReplayArchive& operator=(const ReplayArchive&) = delete;

  std::unique_ptr<RecordStream> Open() const override;
  const std::string& Name() const override { return m_name; }

 private:
  std::unique_ptr<ReplayBytes> m_bytes;
  std::string m_name;
  std::uint64_t m_maxRecordBytes;
  zip* m_archive = nullptr;
  // Held around every use of m_archive by a stream: a stream decompresses on a thread of its own.
  mutable std::mutex m_archiveLock;
  std::vector<std::uint64_t> m_entries;  // indexes of the record entries, in archive order
};

}  // namespace VORN::Engine::Simulation
