#include "Engine/Simulation/Replay/ReplayArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <google/protobuf/io/zero_copy_stream_impl_lite.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <system_error>

namespace VORN::Engine::Simulation {

namespace {

class FileBytes final : public ReplayBytes {
 public:
  FileBytes(int fd, std::uint64_t size) : m_fd(fd), m_size(size) {}
  ~FileBytes() override { ::close(m_fd); }
  std::uint64_t Size() const override { return m_size; }
  std::int64_t ReadAt(std::uint64_t offset, void* out, std::size_t size) override {
    if (offset >= m_size) return 0;
    size = static_cast<std::size_t>(std::min<std::uint64_t>(size, m_size - offset));
    std::size_t done = 0;
    while (done < size) {
      const ssize_t got = ::pread(m_fd, static_cast<char*>(out) + done, size - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return -1;
      if (got == 0) break;  // the file shrank: the archive reads as cut short
      done += static_cast<std::size_t>(got);
    }
    return static_cast<std::int64_t>(done);
  }

 private:
  int m_fd;
  std::uint64_t m_size;
};

class MemoryBytes final : public ReplayBytes {
 public:
  explicit MemoryBytes(std::string_view bytes) : m_bytes(bytes) {}
  std::uint64_t Size() const override { return m_bytes.size(); }
  std::int64_t ReadAt(std::uint64_t offset, void* out, std::size_t size) override {
    if (offset >= m_bytes.size()) return 0;
    size = static_cast<std::size_t>(std::min<std::uint64_t>(size, m_bytes.size() - offset));
    std::memcpy(out, m_bytes.data() + offset, size);
    return static_cast<std::int64_t>(size);
  }

 private:
  std::string_view m_bytes;
};

// libzip's view of a ReplayBytes: a seekable, read-only source.
struct BytesSource {
  ReplayBytes* bytes;
  std::uint64_t position = 0;
  zip_error_t error{};

  static zip_int64_t Callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto& self = *static_cast<BytesSource*>(state);
    switch (command) {
      case ZIP_SOURCE_OPEN: self.position = 0; return 0;
      case ZIP_SOURCE_READ: {
        const std::int64_t got = self.bytes->ReadAt(self.position, data, static_cast<std::size_t>(length));
        if (got < 0) {
          zip_error_set(&self.error, ZIP_ER_READ, errno);
          return -1;
        }
        self.position += static_cast<std::uint64_t>(got);
        return got;
      }
      case ZIP_SOURCE_CLOSE: return 0;
      case ZIP_SOURCE_STAT: {
        if (length < sizeof(zip_stat_t)) return -1;
        auto* stat = static_cast<zip_stat_t*>(data);
        zip_stat_init(stat);
        stat->valid = ZIP_STAT_SIZE;
        stat->size = self.bytes->Size();
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR: return zip_error_to_data(&self.error, data, length);
      case ZIP_SOURCE_FREE: zip_error_fini(&self.error); delete &self; return 0;
      case ZIP_SOURCE_SEEK: {
        const zip_int64_t offset = zip_source_seek_compute_offset(self.position, self.bytes->Size(), data, length, &self.error);
        if (offset < 0) return -1;
        self.position = static_cast<std::uint64_t>(offset);
        return 0;
      }
      case ZIP_SOURCE_TELL: return static_cast<zip_int64_t>(self.position);
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                              ZIP_SOURCE_SUPPORTS, -1);
      default:
        zip_error_set(&self.error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }
};

std::string ZipMessage(zip_error_t* error) {
  std::string text = zip_error_strerror(error);
  zip_error_fini(error);
  return text;
}

struct EntryCloser {
  void operator()(zip_file_t* entry) const noexcept { zip_fclose(entry); }
};

// The decompressed bytes of the record entries, in archive order. A read that fails or passes
// `limit` bytes in all ends the stream with the reason kept in Error.
class RecordEntriesStream final : public google::protobuf::io::CopyingInputStream {
 public:
  RecordEntriesStream(zip_t* archive, const std::vector<std::uint64_t>& entries, const std::string& name, std::uint64_t limit)
      : m_archive(archive), m_entries(entries), m_name(name), m_limit(limit) {}

  int Read(void* buffer, int size) override {
    while (Error.empty()) {
      if (!m_entry) {
        if (m_next == m_entries.size()) return 0;
        m_entry.reset(zip_fopen_index(m_archive, m_entries[m_next++], 0));
        if (!m_entry) {
          Error = "Replay file " + m_name + ": cannot read its record: " + zip_strerror(m_archive);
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
  const std::vector<std::uint64_t>& m_entries;
  std::size_t m_next = 0;
  std::unique_ptr<zip_file_t, EntryCloser> m_entry;
  const std::string& m_name;
  std::uint64_t m_limit;
  std::uint64_t m_read = 0;
};

class ArchiveRecordStream final : public RecordStream {
 public:
  static constexpr int BlockBytes = 1 << 16;
  ArchiveRecordStream(zip_t* archive, const std::vector<std::uint64_t>& entries, const std::string& name, std::uint64_t limit)
      : m_entries(archive, entries, name, limit), m_adaptor(&m_entries, BlockBytes) {}
  bool Next(const void** data, int* size) override { return m_adaptor.Next(data, size); }
  void BackUp(int count) override { m_adaptor.BackUp(count); }
  bool Skip(int count) override { return m_adaptor.Skip(count); }
  std::int64_t ByteCount() const override { return m_adaptor.ByteCount(); }
  const std::string& Error() const override { return m_entries.Error; }

 private:
  RecordEntriesStream m_entries;
  google::protobuf::io::CopyingInputStreamAdaptor m_adaptor;
};

class BareRecordStream final : public RecordStream {
 public:
  explicit BareRecordStream(std::string_view record)
      : m_array(record.data(), static_cast<int>(std::min<std::size_t>(record.size(), std::numeric_limits<int>::max()))) {}
  bool Next(const void** data, int* size) override { return m_array.Next(data, size); }
  void BackUp(int count) override { m_array.BackUp(count); }
  bool Skip(int count) override { return m_array.Skip(count); }
  std::int64_t ByteCount() const override { return m_array.ByteCount(); }
  const std::string& Error() const override { return m_error; }

 private:
  google::protobuf::io::ArrayInputStream m_array;
  std::string m_error;
};

class BareSource final : public RecordSource {
 public:
  BareSource(std::string record, std::string name) : m_record(std::move(record)), m_name(std::move(name)) {}
  std::unique_ptr<RecordStream> Open() const override { return std::make_unique<BareRecordStream>(m_record); }
  const std::string& Name() const override { return m_name; }

 private:
  std::string m_record;
  std::string m_name;
};

}  // namespace

std::unique_ptr<ReplayBytes> ReplayBytes::OpenFile(const std::filesystem::path& path, std::uint64_t maxBytes) {
  const std::string name = path.generic_string();
  // Opened without blocking so that a named pipe or a device in the file's place is refused
  // below instead of waiting for a writer; what is checked is the file that was opened.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) throw ReplayFileError("Replay file " + name + " is not a file.");
    throw ReplayFileError("Replay file " + name + " cannot be read: " + std::generic_category().message(errno));
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0) {
    ::close(fd);
    throw ReplayFileError("Replay file " + name + " is not a file.");
  }
  if (static_cast<std::uint64_t>(status.st_size) > maxBytes) {
    ::close(fd);
    throw ReplayFileError("Replay file " + name + " is larger than " + std::to_string(maxBytes) + " bytes.");
  }
  return std::make_unique<FileBytes>(fd, static_cast<std::uint64_t>(status.st_size));
}

std::unique_ptr<ReplayBytes> ReplayBytes::InMemory(std::string_view bytes) { return std::make_unique<MemoryBytes>(bytes); }

std::shared_ptr<RecordSource> RecordSource::Bare(std::string record, std::string name) {
  return std::make_shared<BareSource>(std::move(record), std::move(name));
}

ReplayArchive::ReplayArchive(std::unique_ptr<ReplayBytes> bytes, std::string name, const ReplayFileLimits& limits)
    : m_bytes(std::move(bytes)), m_name(std::move(name)), m_maxRecordBytes(limits.MaxRecordBytes) {
  if (m_bytes->Size() > limits.MaxFileBytes) {
    throw ReplayFileError("Replay file " + m_name + " is larger than " + std::to_string(limits.MaxFileBytes) + " bytes.");
  }
  zip_error_t error;
  zip_error_init(&error);
  auto* state = new BytesSource{m_bytes.get()};
  zip_error_init(&state->error);
  zip_source_t* source = zip_source_function_create(&BytesSource::Callback, state, &error);
  if (!source) {
    zip_error_fini(&state->error);
    delete state;
    throw ReplayFileError("Replay file " + m_name + ": " + ZipMessage(&error));
  }
  m_archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (!m_archive) {
    zip_source_free(source);  // frees the state too
    throw ReplayFileError("Replay file " + m_name + " is not a zip archive: " + ZipMessage(&error));
  }
  zip_error_fini(&error);

  const zip_int64_t count = zip_get_num_entries(m_archive, 0);
  if (count < 0 || count > limits.MaxEntries) {
    zip_discard(m_archive);
    throw ReplayFileError("Replay file " + m_name + " has " + std::to_string(count) + " entries; at most " +
                          std::to_string(limits.MaxEntries) + " are read.");
  }
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* entryName = zip_get_name(m_archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (entryName && std::string_view(entryName) == EntryName) m_entries.push_back(static_cast<std::uint64_t>(i));
  }
  if (m_entries.empty()) {
    zip_discard(m_archive);
    throw ReplayFileError("Replay file " + m_name + " has no \"record.bytes\" entry.");
  }
}

ReplayArchive::~ReplayArchive() { zip_discard(m_archive); }

std::unique_ptr<RecordStream> ReplayArchive::Open() const {
  return std::make_unique<ArchiveRecordStream>(m_archive, m_entries, m_name, m_maxRecordBytes);
}

}  // namespace VORN::Engine::Simulation
