#pragma once
// DeflateSpool: an anonymous temporary file that takes bytes as they come and keeps them as raw
// Deflate data (no header, no final block), with the count and the CRC-32 of what went in: one
// piece of a zip entry that is streamed to disk while a game runs.
//
// The bytes are cut into chunks of ChunkBytes, each compressed on its own and ended at a byte
// boundary with a sync flush, so that chunks, spools and stored blocks can follow one another
// and together make one Deflate stream (an empty final block closes it). Given a scheduler the
// chunks are compressed on its workers, several at a time, and written in order by the worker
// that finishes the oldest one, so that the file's writes leave the appending thread; the bytes
// depend only on what was appended and the level, never on the workers or their timing. The
// file is unlinked as soon as it is made, so nothing is left behind whichever way the program
// ends.
//
// A failure to write (a full disk) does not stop the game: it is kept in Error(), logged once,
// and every later Append is dropped; whoever assembles the spool reports it.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Simulation/Replay/QuickDeflate.h"
#include "platform/threads/Task.h"

namespace VORN::Engine::Simulation {

class DeflateSpool {
 public:
  static constexpr std::size_t ChunkBytes = std::size_t{1} << 20;
  // Chunks of one spool compressed at the same time, at most, unless told otherwise.
  static constexpr std::size_t MaxInFlight = 4;
  // The temporary file's buffer.
  static constexpr std::size_t FileBufferBytes = std::size_t{256} << 10;

  // The temporary file goes in `folder`; raises ReplayFileError when it cannot be made there.
  // Without a scheduler every chunk is compressed on the appending thread. `maxInFlight` chunks
  // are compressed at a time (the appending thread waits for the oldest beyond that): as many
  // as the scheduler has workers keeps them all busy on one spool.
  DeflateSpool(const std::filesystem::path& folder, int level, Platform::TaskScheduler* scheduler = nullptr,
               std::size_t maxInFlight = MaxInFlight);
  ~DeflateSpool();
  DeflateSpool(const DeflateSpool&) = delete;
  DeflateSpool& operator=(const DeflateSpool&) = delete;

  void Append(std::string_view bytes);
  // Appends the bytes that `make` returns, made on a worker (with a scheduler) after what was
  // appended before: the work of turning a game's data into bytes leaves the game's thread. The
  // bytes are compressed as a chunk of their own, with QuickDeflate (made bytes are a recording's
  // snapshot text, gigabytes of it). `make` may write them in `room`, a buffer the
  // worker keeps from chunk to chunk (its contents are left from earlier chunks): the view it
  // returns is read before `make` runs again on that worker.
  // `make` may note in `runs` (empty when it is called) stretches of 'A' in its bytes and leave
  // them unwritten: the compressor takes them without reading them (see QuickDeflate).
  void AppendMade(std::function<std::string_view(std::string& room, std::vector<RunOfA>& runs)> make);
  // Ends the data at a byte boundary; nothing can be appended afterwards. The last chunk, not
  // yet full, is compressed on the calling thread.
  void Finish();

  // Bytes appended and their CRC-32, valid after Finish.
  std::uint64_t Size() const noexcept { return m_size; }
  std::uint32_t Crc() const noexcept { return m_crc; }
  std::uint64_t CompressedSize() const noexcept { return m_compressedSize; }
  const std::string& Error() const noexcept { return m_error; }

  // Reading the compressed bytes back, in order, after Finish: Rewind, then Read until it
  // answers 0. Read answers -1 when the file cannot be read.
  bool Rewind();
  std::int64_t Read(void* out, std::size_t size);

  // One chunk compressed: its Deflate bytes and the CRC-32 of its input.
  struct Chunk {
    std::vector<std::uint8_t> Compressed;
    std::uint32_t Crc = 0;
    std::size_t Size = 0;
  };
  static Chunk Compress(const std::uint8_t* data, std::size_t size, int level);
  // The same with QuickDeflate, told the runs of 'A' in the bytes.
  static Chunk CompressQuick(const std::uint8_t* data, std::size_t size, std::span<const RunOfA> runs = {});

 private:
  // Compresses the bytes appended so far as a chunk: on a worker, or with `here` (or without a
  // scheduler) on the calling thread.
  void SubmitChunk(bool here = false);
  // Forgets the chunks at the front that are written; with `all`, waits for every one.
  void WriteDone(bool all);
  // Chunk `number` (in the order of submission) done, or failed with `error`: written now when
  // every chunk before it is, else kept until then. Any thread.
  void Deliver(std::uint64_t number, Chunk chunk, const char* error);
  void Write(const Chunk& chunk);  // with m_writeMutex held
  void Fail(const std::string& reason);  // with m_writeMutex held

  std::FILE* m_file = nullptr;
  std::unique_ptr<char[]> m_fileBuffer;  // outlives m_file (closed first)
  int m_level;
  Platform::TaskScheduler* m_scheduler;
  std::size_t m_maxInFlight;
  bool m_finished = false;
  std::vector<std::uint8_t> m_input;  // appended bytes of the chunk being filled
  std::deque<Platform::Task<bool>> m_pending;  // chunks being compressed and written, in order
  std::uint64_t m_submitted = 0;               // chunks numbered so far (the appending thread's)
  std::atomic<bool> m_failed = false;          // m_error is set
  // Guards the file's writes and what follows.
  std::mutex m_writeMutex;
  std::uint64_t m_written = 0;                 // chunks written (or dropped after a failure)
  std::map<std::uint64_t, Chunk> m_waiting;    // done, behind one that is not
  std::uint64_t m_size = 0;
  std::uint64_t m_compressedSize = 0;
  std::uint32_t m_crc = 0;
  std::string m_error;
};

}  // namespace VORN::Engine::Simulation
