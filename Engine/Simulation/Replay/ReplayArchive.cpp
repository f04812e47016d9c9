#include "Engine/Simulation/Replay/ReplayArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "Engine/Simulation/Replay/PieceInflater.h"
#include "Engine/Simulation/Replay/ReplayWorkers.h"
#include "Engine/Simulation/Replay/RunCrc32.h"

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

// The record stream of an archive: the record entries are decompressed on a thread of the
// stream's own and their CRC-32 checked on a second one, a few blocks ahead of the reader, so
// that decompressing, checking and the reader's parsing run at the same time. Blocks of
// BlockBytes pass from stage to stage in order, at most QueuedBlocks waiting before each, so
// memory stays bounded whatever the record's size.
//
// A Deflate entry (what recordings hold) is inflated here from its stored bytes: its pieces on
// the machine's replay workers, which also sum their CRC-32 (see PieceInflater), or, on a machine
// of one core, in one run checked with RunCrc32 on the checker's thread (RunCrc32 takes the long
// runs of a checkpoint recording's snapshot text in big steps). An entry of any other method goes
// through libzip, which decompresses and checks it.
// The reader gets a block only once it is checked, and the end of the stream only once the
// last entry's CRC-32 is.
// A read that fails, a damaged entry or more than `limit` bytes in all end the stream with the
// reason in Error. Every use of the archive is under the archive's lock, as streams of one
// archive may be open at the same time. Destroying the stream stops its thread and joins it,
// also when the reader stops early.
class ArchiveRecordStream final : public RecordStream {
 public:
  static constexpr std::size_t BlockBytes = std::size_t{1} << 20;
  static constexpr std::size_t QueuedBlocks = 6;
  // The blocks that can exist at once: both queues full, and the producer's, the checker's and
  // the reader's own.
  static constexpr std::size_t MaxBlocks = 2 * QueuedBlocks + 3;
  static constexpr std::size_t InputBytes = std::size_t{1} << 18;

  ArchiveRecordStream(zip_t* archive, std::mutex& archiveLock, const std::vector<std::uint64_t>& entries, const std::string& name,
                      std::uint64_t limit)
      : m_archive(archive), m_archiveLock(archiveLock), m_entries(entries), m_name(name), m_limit(limit) {
    m_producer = std::thread([this] { Produce(); });
    try {
      m_checker = std::thread([this] { Check(); });
    } catch (...) {
      Stop();
      throw;
    }
  }
  ~ArchiveRecordStream() override { Stop(); }
  ArchiveRecordStream(const ArchiveRecordStream&) = delete;
  ArchiveRecordStream& operator=(const ArchiveRecordStream&) = delete;

  bool Next(const void** data, int* size) override {
    if (m_backedUp > 0) {
      *data = m_current.bytes.get() + (m_current.size - m_backedUp);
      *size = static_cast<int>(m_backedUp);
      m_count += static_cast<std::int64_t>(m_backedUp);
      m_backedUp = 0;
      return true;
    }
    if (m_ended) return false;
    std::unique_lock lock(m_mutex);
    if (m_current.bytes) {
      // Every block is kept for reuse: at most MaxBlocks exist at once, and a block
      // allocated afresh for each megabyte read would churn the allocator (under the address
      // sanitizer every freed block also waits in its quarantine, growing the process by
      // hundreds of megabytes over a long record).
      if (m_free.size() < MaxBlocks) m_free.push_back(std::move(m_current.bytes));
      m_current = Block{};
    }
    m_changed.wait(lock, [&] { return !m_checked.empty() || m_checkerDone; });
    if (m_checked.empty()) {
      m_ended = true;
      m_error = m_checkerError.empty() ? m_producerError : m_checkerError;
      return false;
    }
    m_current = std::move(m_checked.front());
    m_checked.pop_front();
    lock.unlock();
    m_changed.notify_all();
    *data = m_current.bytes.get();
    *size = static_cast<int>(m_current.size);
    m_count += static_cast<std::int64_t>(m_current.size);
    return true;
  }
  void BackUp(int count) override {
    m_backedUp += static_cast<std::size_t>(count);
    m_count -= count;
  }
  bool Skip(int count) override {
    if (count < 0) return false;
    while (count > 0) {
      const void* data = nullptr;
      int size = 0;
      if (!Next(&data, &size)) return false;
      if (size > count) {
        BackUp(size - count);
        return true;
      }
      count -= size;
    }
    return true;
  }
  std::int64_t ByteCount() const override { return m_count; }
  const std::string& Error() const override { return m_error; }

 private:
  // Stops both threads, wherever they wait, and joins them.
  void Stop() noexcept {
    {
      const std::lock_guard lock(m_mutex);
      m_stop = true;
    }
    m_changed.notify_all();
    if (m_producer.joinable()) m_producer.join();
    if (m_checker.joinable()) m_checker.join();
  }

  // The stream was stopped while the producer did not look.
  struct Stopped {};
  // Decompressed bytes: `size` of BlockBytes at `bytes` (left uninitialised until written); or,
  // with `entryEnd`, the end of an entry, whose CRC-32 `crc` the checker compares (with `check`).
  // With `summed`, the producer has the CRC-32 already: the checker passes the block on as it is,
  // and compares the entry's `sum` at its end.
  struct Block {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
    bool entryEnd = false;
    bool check = false;
    bool summed = false;
    std::uint32_t crc = 0;
    std::uint32_t sum = 0;
  };

  // ---- the producer's thread
  void Produce() noexcept {
    std::string error;
    try {
      for (const std::uint64_t entry : m_entries) {
        error = Entry(entry);
        if (!error.empty()) break;
      }
      if (error.empty() && m_block.size > 0) Push();
    } catch (const Stopped&) {
    } catch (const std::exception& failure) {
      error = "Replay file " + m_name + ": cannot read its record: " + failure.what();
    }
    {
      const std::lock_guard lock(m_mutex);
      m_producerError = std::move(error);
      m_producerDone = true;
    }
    m_changed.notify_all();
  }

  // ---- the checker's thread: the CRC-32 of each Deflate entry, the blocks passed on in order.
  void Check() noexcept {
    std::uint32_t crc = 0;
    std::string error;
    for (;;) {
      Block block;
      {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_stop || !m_made.empty() || m_producerDone; });
        if (m_stop || m_made.empty()) break;
        block = std::move(m_made.front());
        m_made.pop_front();
      }
      m_changed.notify_all();
      if (block.entryEnd) {
        if (block.summed) crc = block.sum;
        if (block.check && crc != block.crc) {
          error = Damaged("CRC error");
          break;
        }
        crc = 0;
        continue;
      }
      if (!block.summed) crc = RunCrc32(crc, reinterpret_cast<const std::uint8_t*>(block.bytes.get()), block.size);
      {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_stop || m_checked.size() < QueuedBlocks; });
        if (m_stop) break;
        m_checked.push_back(std::move(block));
      }
      m_changed.notify_all();
    }
    {
      const std::lock_guard lock(m_mutex);
      m_checkerError = std::move(error);
      m_checkerDone = true;
      m_stop = m_stop || !m_checkerError.empty();  // the producer need go no further
    }
    m_changed.notify_all();
  }

  // Hands the filled block on to the checker, waiting for room; raises Stopped when the stream
  // goes or the checker failed.
  void Push() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_stop || m_made.size() < QueuedBlocks; });
    if (m_stop) throw Stopped{};
    m_made.push_back(std::move(m_block));
    m_block = Block{};
    if (!m_free.empty()) {
      m_block.bytes = std::move(m_free.back());
      m_free.pop_back();
    }
    lock.unlock();
    m_changed.notify_all();
  }

  // Where the block being filled takes its next bytes.
  char* Room() {
    if (!m_block.bytes) m_block.bytes.reset(new char[BlockBytes]);
    return m_block.bytes.get() + m_block.size;
  }

  bool StopAsked() {
    const std::lock_guard lock(m_mutex);
    return m_stop;
  }

  // Counts `count` more bytes of record against the limit; the error when they pass it.
  std::string Count(std::uint64_t count) {
    if (count > m_limit - m_read) return "Replay file " + m_name + ": its record is larger than " + std::to_string(m_limit) + " bytes.";
    m_read += count;
    return {};
  }

  std::string Damaged(const std::string& why) const { return "Replay file " + m_name + ": its record is damaged: " + why; }

  // Appends one entry's bytes to the blocks; the error that ended it, empty when it did not.
  std::string Entry(std::uint64_t index) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    std::unique_ptr<zip_file_t, EntryCloser> file;
    bool inflateHere = false;
    {
      const std::lock_guard lock(m_archiveLock);
      constexpr zip_uint64_t needed = ZIP_STAT_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
      inflateHere = zip_stat_index(m_archive, index, 0, &stat) == 0 && (stat.valid & needed) == needed &&
                    stat.comp_method == ZIP_CM_DEFLATE && stat.encryption_method == ZIP_EM_NONE;
      file.reset(zip_fopen_index(m_archive, index, inflateHere ? ZIP_FL_COMPRESSED : 0));
      if (!file) return "Replay file " + m_name + ": cannot read its record: " + zip_strerror(m_archive);
    }
    std::string error;
    try {
      error = inflateHere ? Inflate(file.get(), stat) : ReadDecompressed(file.get());
    } catch (...) {
      // A stop asked while reading unwinds through here: the entry is closed under the archive's
      // lock like any other, since closing it releases the archive's shared source, whose count
      // the other streams' threads change too.
      const std::lock_guard lock(m_archiveLock);
      file.reset();
      throw;
    }
    const std::lock_guard lock(m_archiveLock);
    file.reset();
    return error;
  }

  // Reads a stored chunk of the entry; its size, -1 with `error` set on failure.
  zip_int64_t ReadStored(zip_file_t* file, void* out, std::size_t size, std::string& error) {
    const std::lock_guard lock(m_archiveLock);
    const zip_int64_t got = zip_fread(file, out, static_cast<zip_uint64_t>(size));
    if (got < 0) error = Damaged(zip_file_strerror(file));
    return got;
  }

  std::string ReadDecompressed(zip_file_t* file) {
    for (;;) {
      if (StopAsked()) throw Stopped{};
      char* room = Room();
      std::string error;
      const zip_int64_t got = ReadStored(file, room, BlockBytes - m_block.size, error);
      if (got < 0) return error;
      if (got == 0) return {};
      if (std::string limit = Count(static_cast<std::uint64_t>(got)); !limit.empty()) return limit;
      m_block.size += static_cast<std::size_t>(got);
      if (m_block.size == BlockBytes) Push();
    }
  }

  // Inflates the entry's pieces on the machine's replay workers (see PieceInflater), which sum
  // their CRC-32 too, the output cut into blocks exactly as the inflate below cuts it. On a
  // machine of one core, or for an archive of several record entries, the inflate below does.
  std::string Inflate(zip_file_t* file, const zip_stat_t& stat) {
    const unsigned workers = MachineReplayWorkers();
    if (workers < 2 || m_entries.size() != 1) return InflateHere(file, stat);
    std::uint64_t size = 0;
    std::uint32_t sum = 0;
    PieceInflater::Io io;
    io.Read = [&](void* out, std::size_t count, std::string& error) { return ReadStored(file, out, count, error); };
    io.Emit = [&](const char* data, std::size_t count, std::uint32_t crc) -> std::string {
      sum = static_cast<std::uint32_t>(crc32_combine64(sum, crc, static_cast<z_off64_t>(count)));
      while (count > 0) {
        char* room = Room();
        m_block.summed = true;
        const std::size_t taken = std::min(count, BlockBytes - m_block.size);
        if (std::string limit = Count(taken); !limit.empty()) return limit;
        std::memcpy(room, data, taken);
        m_block.size += taken;
        size += taken;
        data += taken;
        count -= taken;
        if (m_block.size == BlockBytes) Push();
      }
      return {};
    };
    io.Damaged = [&](const std::string& why) { return Damaged(why); };
    if (std::string error = PieceInflater::Run(io, workers); !error.empty()) return error;
    return EndEntry(size, stat, sum);
  }

  std::string InflateHere(zip_file_t* file, const zip_stat_t& stat) {
    z_stream stream{};
    if (inflateInit2(&stream, -15) != Z_OK) return Damaged("the decompressor cannot start");
    struct End {
      z_stream& stream;
      ~End() { inflateEnd(&stream); }
    } end{stream};
    std::vector<std::uint8_t> input(InputBytes);
    std::uint64_t size = 0;
    bool inputEnded = false;
    for (;;) {
      if (stream.avail_in == 0 && !inputEnded) {
        if (StopAsked()) throw Stopped{};
        std::string error;
        const zip_int64_t got = ReadStored(file, input.data(), input.size(), error);
        if (got < 0) return error;
        inputEnded = got == 0;
        stream.next_in = input.data();
        stream.avail_in = static_cast<uInt>(got);
      }
      char* room = Room();
      stream.next_out = reinterpret_cast<Bytef*>(room);
      stream.avail_out = static_cast<uInt>(BlockBytes - m_block.size);
      const int result = inflate(&stream, Z_NO_FLUSH);
      if (result == Z_BUF_ERROR && inputEnded) return Damaged("its compressed data ends early");
      if (result != Z_OK && result != Z_BUF_ERROR && result != Z_STREAM_END) {
        return Damaged(stream.msg ? stream.msg : "its compressed data is invalid");
      }
      const std::size_t made = BlockBytes - m_block.size - stream.avail_out;
      size += made;
      if (std::string limit = Count(made); !limit.empty()) return limit;
      m_block.size += made;
      if (m_block.size == BlockBytes) Push();
      if (result == Z_STREAM_END) break;
    }
    return EndEntry(size, stat, std::nullopt);
  }

  // Ends an inflated entry of `size` bytes: the size checked against the archive's, the last
  // bytes and the entry's end handed to the checker, which compares its CRC-32 (the producer's
  // `sum` when it has one, its own otherwise).
  std::string EndEntry(std::uint64_t size, const zip_stat_t& stat, std::optional<std::uint32_t> sum) {
    if (size != stat.size) return Damaged("its size is not the one the archive gives");
    if (m_block.size > 0) Push();
    m_block.entryEnd = true;
    m_block.check = true;
    m_block.crc = stat.crc;
    if (sum) {
      m_block.summed = true;
      m_block.sum = *sum;
    }
    Push();
    return {};
  }

  zip_t* m_archive;
  std::mutex& m_archiveLock;
  const std::vector<std::uint64_t>& m_entries;
  const std::string& m_name;
  std::uint64_t m_limit;
  std::uint64_t m_read = 0;  // the producer's count of record bytes
  Block m_block;             // the producer's block being filled

  std::mutex m_mutex;  // guards what follows, to the reader's own fields
  std::condition_variable m_changed;
  std::deque<Block> m_made;     // decompressed, for the checker
  std::deque<Block> m_checked;  // checked, for the reader
  std::vector<std::unique_ptr<char[]>> m_free;  // blocks the reader is done with, for reuse
  bool m_stop = false;
  bool m_producerDone = false;
  bool m_checkerDone = false;
  std::string m_producerError;
  std::string m_checkerError;

  // The reader's own.
  Block m_current;
  std::size_t m_backedUp = 0;
  std::int64_t m_count = 0;
  bool m_ended = false;
  std::string m_error;

  std::thread m_producer;
  std::thread m_checker;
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
  return std::make_unique<ArchiveRecordStream>(m_archive, m_archiveLock, m_entries, m_name, m_maxRecordBytes);
}

}  // namespace VORN::Engine::Simulation
