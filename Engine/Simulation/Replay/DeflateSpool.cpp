#include "Engine/Simulation/Replay/DeflateSpool.h"

#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>

#include "Engine/Simulation/Replay/ReplayFileLimits.h"
#include "Engine/Simulation/Replay/RunCrc32.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Simulation {

DeflateSpool::DeflateSpool(const std::filesystem::path& folder, int level, Platform::TaskScheduler* scheduler,
                           std::size_t maxInFlight)
    : m_level(level), m_scheduler(scheduler), m_maxInFlight(std::max<std::size_t>(maxInFlight, 1)) {
  std::string pattern = (folder / ".vorn-recording-XXXXXX").string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    throw ReplayFileError("Cannot make a temporary file for the recording in " + folder.generic_string() + ": " +
                          std::generic_category().message(errno));
  }
  ::unlink(pattern.c_str());
  m_file = ::fdopen(fd, "w+b");
  if (!m_file) {
    ::close(fd);
    throw ReplayFileError("Cannot open a temporary file for the recording in " + folder.generic_string() + ".");
  }
  // Chunks are written a few KB at a time and read back in the archive's pieces: a larger
  // buffer than stdio's 4 KB spares most of the system calls.
  // Left uninitialised: stdio writes it before it reads it, and a small spool touches few of
  // its pages.
  m_fileBuffer = std::make_unique_for_overwrite<char[]>(FileBufferBytes);
  std::setvbuf(m_file, m_fileBuffer.get(), _IOFBF, FileBufferBytes);
}

DeflateSpool::~DeflateSpool() {
  // The workers write their chunks themselves: each is waited for before the file closes.
  for (const auto& task : m_pending) task.Wait();
  if (m_file) std::fclose(m_file);
}

namespace {

// A compressor each thread keeps and resets for every chunk: a reset stream compresses exactly
// as a new one does, without allocating and clearing its tables again.
class ThreadCompressor {
 public:
  ~ThreadCompressor() {
    if (m_level >= 0) deflateEnd(&m_stream);
  }
  z_stream& Start(int level) {
    if (m_level != level) {
      if (m_level >= 0) deflateEnd(&m_stream);
      m_level = -1;
      m_stream = z_stream{};
      // Raw Deflate: no zlib header or trailer, as a zip entry holds it.
      if (deflateInit2(&m_stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw ReplayFileError("Cannot start the compressor.");
      }
      m_level = level;
    } else if (deflateReset(&m_stream) != Z_OK) {
      throw ReplayFileError("Cannot start the compressor.");
    }
    return m_stream;
  }

 private:
  z_stream m_stream{};
  int m_level = -1;
};

// Marks the worker thread that compresses a chunk, once, as batch work (Linux's SCHED_BATCH,
// which any user may choose): a batch thread woken for a new chunk does not preempt the thread
// that woke it, so the game's thread, which hands a chunk over every few ticks, keeps its core
// instead of waiting behind the worker it woke. The workers still get their fair share.
void CompressAsBatchWork() noexcept {
#if defined(__linux__)
  thread_local const bool marked = [] {
    sched_param param{};
    param.sched_priority = 0;
    return pthread_setschedparam(pthread_self(), SCHED_BATCH, &param) == 0;
  }();
  (void)marked;
#endif
}

}  // namespace

DeflateSpool::Chunk DeflateSpool::Compress(const std::uint8_t* data, std::size_t size, int level) {
  if (size > 0xffffffffu) throw ReplayFileError("A piece of the replay is too large to compress at once.");
  Chunk chunk;
  chunk.Size = size;
  chunk.Crc = RunCrc32(0, data, size);
  thread_local ThreadCompressor compressor;
  z_stream& stream = compressor.Start(level);
  // Room for the worst case and the sync flush's empty stored block, in a buffer each thread
  // keeps: the output is a small part of it, and only that part is copied out.
  // Uninitialised: the compressor writes what is read of it.
  thread_local std::unique_ptr<std::uint8_t[]> room;
  thread_local std::size_t roomSize = 0;
  const std::size_t needed = static_cast<std::size_t>(deflateBound(&stream, static_cast<uLong>(size))) + 16;
  if (roomSize < needed) {
    room = std::make_unique_for_overwrite<std::uint8_t[]>(needed);
    roomSize = needed;
  }
  stream.next_in = const_cast<Bytef*>(data);
  stream.avail_in = static_cast<uInt>(size);
  stream.next_out = room.get();
  stream.avail_out = static_cast<uInt>(std::min<std::size_t>(roomSize, 0xffffffffu));
  const int result = deflate(&stream, Z_SYNC_FLUSH);
  const bool whole = result == Z_OK && stream.avail_in == 0 && stream.avail_out > 0;
  chunk.Compressed.assign(room.get(), room.get() + stream.total_out);
  if (!whole) throw ReplayFileError("The compressor failed.");
  return chunk;
}

DeflateSpool::Chunk DeflateSpool::CompressQuick(const std::uint8_t* data, std::size_t size, std::span<const RunOfA> runs) {
  if (size > 0xffffffffu) throw ReplayFileError("A piece of the replay is too large to compress at once.");
  Chunk chunk;
  chunk.Size = size;
  chunk.Crc = QuickDeflate(data, size, chunk.Compressed, runs);
  return chunk;
}

void DeflateSpool::Fail(const std::string& reason) {
  if (!m_error.empty()) return;
  m_error = reason;
  m_failed = true;
  Platform::Log::Error("Recording the replay failed: " + reason);
}

void DeflateSpool::Write(const Chunk& chunk) {
  if (!m_error.empty()) return;
  if (!chunk.Compressed.empty() && std::fwrite(chunk.Compressed.data(), 1, chunk.Compressed.size(), m_file) != chunk.Compressed.size()) {
    Fail(std::string("cannot write its temporary file: ") + std::strerror(errno));
    return;
  }
  m_compressedSize += chunk.Compressed.size();
  m_size += chunk.Size;
  m_crc = static_cast<std::uint32_t>(crc32_combine64(m_crc, chunk.Crc, static_cast<z_off64_t>(chunk.Size)));
}

void DeflateSpool::WriteDone(bool all) {
  while (!m_pending.empty() && (all || m_pending.front().IsCompleted() || m_pending.size() > m_maxInFlight)) {
    m_pending.front().Wait();
    m_pending.pop_front();
  }
}

void DeflateSpool::Deliver(std::uint64_t number, Chunk chunk, const char* error) {
  const std::lock_guard lock(m_writeMutex);
  if (error) Fail(error);
  if (number != m_written) {
    m_waiting.emplace(number, std::move(chunk));
    return;
  }
  Write(chunk);
  ++m_written;
  for (auto it = m_waiting.begin(); it != m_waiting.end() && it->first == m_written; it = m_waiting.erase(it)) {
    Write(it->second);
    ++m_written;
  }
}

namespace {

// Runs `work`, the making of chunk `number`, and hands over its result or its failure.
template <class Work, class Deliver>
void MakeChunk(std::uint64_t number, Work& work, const Deliver& deliver) {
  DeflateSpool::Chunk chunk;
  try {
    chunk = work();
  } catch (const std::exception& error) {
    deliver(number, {}, error.what());
    return;
  } catch (...) {
    deliver(number, {}, "the compressor failed");
    return;
  }
  deliver(number, std::move(chunk), nullptr);
}

}  // namespace

void DeflateSpool::SubmitChunk(bool here) {
  if (m_input.empty()) return;
  const std::uint64_t number = m_submitted++;
  const auto deliver = [this](std::uint64_t n, Chunk c, const char* e) { Deliver(n, std::move(c), e); };
  if (!m_scheduler || here) {
    auto work = [this] { return Compress(m_input.data(), m_input.size(), m_level); };
    MakeChunk(number, work, deliver);
    m_input.clear();
    return;
  }
  auto input = std::make_shared<std::vector<std::uint8_t>>(std::move(m_input));
  m_input = {};
  m_input.reserve(ChunkBytes);
  const int level = m_level;
  m_pending.push_back(Platform::Task<bool>::Run(
      [number, input, level, deliver] {
        CompressAsBatchWork();
        auto work = [&] { return Compress(input->data(), input->size(), level); };
        MakeChunk(number, work, deliver);
        return true;
      },
      *m_scheduler));
  WriteDone(false);
}

void DeflateSpool::AppendMade(std::function<std::string_view(std::string& room, std::vector<RunOfA>& runs)> make) {
  if (m_finished || m_failed) return;
  SubmitChunk();  // what was appended before goes first
  const std::uint64_t number = m_submitted++;
  auto work = [make = std::move(make), here = !m_scheduler] {
    if (!here) CompressAsBatchWork();
    thread_local std::string room;
    thread_local std::vector<RunOfA> runs;
    runs.clear();
    const std::string_view bytes = make(room, runs);
    return CompressQuick(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), runs);
  };
  const auto deliver = [this](std::uint64_t n, Chunk c, const char* e) { Deliver(n, std::move(c), e); };
  if (!m_scheduler) {
    MakeChunk(number, work, deliver);
    return;
  }
  m_pending.push_back(Platform::Task<bool>::Run(
      [number, work = std::move(work), deliver]() mutable {
        MakeChunk(number, work, deliver);
        return true;
      },
      *m_scheduler));
  WriteDone(false);
}

void DeflateSpool::Append(std::string_view bytes) {
  if (m_finished || m_failed) return;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  while (!bytes.empty()) {
    if (m_input.capacity() < ChunkBytes) m_input.reserve(ChunkBytes);
    const std::size_t n = std::min(bytes.size(), ChunkBytes - m_input.size());
    m_input.insert(m_input.end(), data, data + n);
    data += n;
    bytes.remove_prefix(n);
    if (m_input.size() == ChunkBytes) SubmitChunk();
  }
}

void DeflateSpool::Finish() {
  if (m_finished) return;
  m_finished = true;
  WriteDone(true);
  // The last chunk is compressed here: the caller waits for it anyway, and a spool that never
  // filled a chunk (a normal replay's) then starts no worker.
  SubmitChunk(true);
  m_input = {};
  if (m_error.empty() && std::fflush(m_file) != 0) Fail(std::string("cannot write its temporary file: ") + std::strerror(errno));
}

bool DeflateSpool::Rewind() { return m_error.empty() && std::fseek(m_file, 0, SEEK_SET) == 0; }

std::int64_t DeflateSpool::Read(void* out, std::size_t size) {
  const std::size_t got = std::fread(out, 1, size, m_file);
  if (got < size && std::ferror(m_file)) return -1;
  return static_cast<std::int64_t>(got);
}

}  // namespace VORN::Engine::Simulation
