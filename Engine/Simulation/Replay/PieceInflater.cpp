#include "Engine/Simulation/Replay/PieceInflater.h"

#include <string.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Engine/Simulation/Replay/RunCrc32.h"

namespace VORN::Engine::Simulation {

namespace {

// The output buffer a piece is inflated into at a time.
constexpr std::size_t OutputBytes = std::size_t{1} << 20;
// Pieces shorter than this (compressed) are joined with the next: one worker inflates both.
constexpr std::size_t MinJobBytes = std::size_t{4} << 10;
// Compressed bytes without a marker after which the data is cut anyway; the run inflates such
// a part itself, as nothing says it starts on a block boundary.
constexpr std::size_t MaxJobBytes = std::size_t{8} << 20;
// Output one piece holds before its turn; its worker waits beyond it (a piece can expand a
// thousandfold).
constexpr std::size_t JobOutputBytes = std::size_t{4} << 20;
// Output all waiting pieces hold before the workers start no new piece but the run's current one.
constexpr std::size_t BufferedBytes = std::size_t{16} << 20;
// Compressed bytes and pieces read ahead of the run.
constexpr std::size_t AheadBytes = std::size_t{32} << 20;
constexpr std::size_t AheadJobs = 512;
// Deflate's window: the most a back-reference reaches.
constexpr std::size_t WindowBytes = std::size_t{32} << 10;
constexpr std::size_t KeptBuffers = 64;

constexpr unsigned char Marker[4] = {0x00, 0x00, 0xff, 0xff};

struct StreamEnd {
  void operator()(z_stream* stream) const noexcept {
    inflateEnd(stream);
    delete stream;
  }
};
using Stream = std::unique_ptr<z_stream, StreamEnd>;

Stream NewStream() {
  auto* stream = new z_stream{};
  if (inflateInit2(stream, -15) != Z_OK) {
    delete stream;
    return nullptr;
  }
  return Stream(stream);
}

// Whether the stream stands between two blocks, at a byte boundary with no bit held and not after
// the final block: where a fresh stream would decode the rest the same, but for its window.
bool AtBlockBoundary(const z_stream& stream) {
  return (stream.data_type & 128) != 0 && (stream.data_type & 64) == 0 && (stream.data_type & 63) == 0;
}

enum class Status {
  Clean,     // all input used, ending on a block boundary
  MidBlock,  // all input used, standing inside a block (or not yet at its first)
  End,       // the final block ended
  Failed,    // zlib refused the data
  Skipped,   // not inflated: the piece does not start after a marker, or no stream could start
  Stopped,   // the output's taker stopped it
};

struct Output {
  std::unique_ptr<char[]> bytes;
  std::size_t size = 0;
  std::uint32_t crc = 0;  // a worker's output: the CRC-32 of its bytes
};

// Inflates `size` bytes at `data` with `stream`, a block at a time; every full output buffer and
// the last one go to `hand` (false: stop), fresh ones come from `fresh`.
template <class Fresh, class Hand>
Status InflateInput(z_stream& stream, const std::uint8_t* data, std::size_t size, Fresh&& fresh, Hand&& hand, std::string& why) {
  stream.next_in = const_cast<Bytef*>(data);
  stream.avail_in = static_cast<uInt>(size);
  Output out = fresh();
  bool finalEnded = false;
  for (;;) {
    stream.next_out = reinterpret_cast<Bytef*>(out.bytes.get() + out.size);
    stream.avail_out = static_cast<uInt>(OutputBytes - out.size);
    const int result = inflate(&stream, Z_BLOCK);
    out.size = OutputBytes - stream.avail_out;
    Status status = Status::Clean;
    if (result == Z_STREAM_END) {
      status = Status::End;
    } else if (result != Z_OK && result != Z_BUF_ERROR) {
      status = Status::Failed;
      why = stream.msg ? stream.msg : "its compressed data is invalid";
    } else if (out.size == OutputBytes) {
      if (!hand(std::move(out))) return Status::Stopped;
      out = fresh();
      continue;
    } else if (stream.avail_in == 0 && (stream.data_type & 192) == 192 && !finalEnded) {
      finalEnded = true;  // the final block ended: one more call ends the stream, needing no input
      continue;
    } else if (stream.avail_in == 0) {
      status = AtBlockBoundary(stream) ? Status::Clean : Status::MidBlock;
    } else if (result == Z_BUF_ERROR) {
      status = Status::Failed;  // no progress with input and room left: not what zlib does
      why = "its compressed data is invalid";
    } else {
      continue;  // a block ended
    }
    if (out.size > 0 && !hand(std::move(out))) return Status::Stopped;
    return status;
  }
}

// A run of compressed bytes, cut after a marker (or at the data's start), and what its worker
// made of it.
struct Job {
  std::uint64_t index = 0;
  std::vector<std::uint8_t> input;
  bool speculate = true;  // starts after a marker: worth inflating with an empty window
  bool last = false;      // the data ends after it
  std::string readError;  // with `last`: the read that ended the data failed so

  // The worker's, under the shared lock.
  std::deque<Output> output;
  std::size_t outputBytes = 0;
  bool done = false;
  bool cancelled = false;
  Status status = Status::Skipped;
  std::string why;  // Failed: zlib's reason
  Stream stream;    // MidBlock: the worker's stream, standing at the end of the input
  std::condition_variable changed;  // its worker and the run wait on each other here
};

class Inflation {
 public:
  Inflation(const PieceInflater::Io& io, unsigned workers) : m_io(io), m_workerCount(std::max(workers, 1u)) {}
  ~Inflation() { StopAll(); }
  Inflation(const Inflation&) = delete;
  Inflation& operator=(const Inflation&) = delete;

  std::string Run() {
    m_threads.emplace_back([this] { Split(); });
    m_running.resize(m_workerCount);
    for (std::size_t i = 0; i < m_workerCount; ++i) m_threads.emplace_back([this, i] { Work(i); });
    return Head();
  }

 private:
  // Stops every thread wherever it waits and joins it.
  void StopAll() noexcept {
    {
      const std::lock_guard lock(m_mutex);
      m_stop = true;
      for (const auto& job : m_running) {
        if (job) job->changed.notify_all();
      }
    }
    m_room.notify_all();
    m_queued.notify_all();
    m_takeable.notify_all();
    for (std::thread& thread : m_threads) {
      if (thread.joinable()) thread.join();
    }
  }

  Output Fresh() {
    {
      const std::lock_guard lock(m_mutex);
      if (!m_free.empty()) {
        Output out{std::move(m_free.back()), 0};
        m_free.pop_back();
        return out;
      }
    }
    return Output{std::unique_ptr<char[]>(new char[OutputBytes]), 0};
  }
  // Under the lock.
  void Recycle(Output& out) {
    if (out.bytes && m_free.size() < KeptBuffers) m_free.push_back(std::move(out.bytes));
    out = Output{};
  }
  // Drops what a job holds and tells its worker to stop; under the lock.
  void Cancel(Job& job) {
    job.cancelled = true;
    for (Output& out : job.output) Recycle(out);
    Release(job.outputBytes);
    job.output.clear();
    job.outputBytes = 0;
    job.changed.notify_all();
  }
  // Counts output bytes the run took or dropped; under the lock. Once below the ceiling again,
  // every waiting worker may take a job.
  void Release(std::size_t size) {
    const bool full = m_buffered >= BufferedBytes;
    m_buffered -= size;
    if (full && m_buffered < BufferedBytes) m_takeable.notify_all();
  }

  // ---- the reading thread: the compressed bytes cut into jobs.
  void Split() noexcept {
    try {
      std::vector<std::uint8_t> chunk(PieceInflater::ReadBytes);
      std::vector<std::uint8_t> pending;
      bool speculate = true;
      for (;;) {
        {
          const std::lock_guard lock(m_mutex);
          if (m_stop) break;
        }
        std::string error;
        const std::int64_t got = m_io.Read(chunk.data(), chunk.size(), error);
        if (got <= 0) {
          auto job = MakeJob(pending, pending.size(), speculate);
          job->last = true;
          if (got < 0) job->readError = error.empty() ? std::string("the read failed") : error;
          Queue(std::move(job));
          break;
        }
        const std::size_t old = pending.size();
        pending.insert(pending.end(), chunk.data(), chunk.data() + got);
        std::vector<std::shared_ptr<Job>> made;
        std::size_t begin = 0;
        std::size_t from = old >= 3 ? old - 3 : 0;
        while (from < pending.size()) {
          const void* at = ::memmem(pending.data() + from, pending.size() - from, Marker, sizeof Marker);
          if (!at) break;
          const std::size_t end = static_cast<std::size_t>(static_cast<const std::uint8_t*>(at) - pending.data()) + sizeof Marker;
          from = end;
          if (end - begin < MinJobBytes) continue;
          made.push_back(MakeJob(pending, begin, end, speculate));
          speculate = true;
          begin = end;
        }
        if (pending.size() - begin > MaxJobBytes) {
          made.push_back(MakeJob(pending, begin, pending.size(), speculate));
          speculate = false;
          begin = pending.size();
        }
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(begin));
        for (auto& job : made) {
          if (!Queue(std::move(job))) return;
        }
      }
    } catch (const std::exception& failure) {
      // Out of memory: the run ends with the reason where the data would have gone on.
      auto job = std::make_shared<Job>();
      job->last = true;
      job->speculate = false;
      job->readError = m_io.Damaged(failure.what());
      Queue(std::move(job));
    }
  }

  std::shared_ptr<Job> MakeJob(const std::vector<std::uint8_t>& bytes, std::size_t begin, std::size_t end, bool speculate) {
    auto job = std::make_shared<Job>();
    job->input.assign(bytes.begin() + static_cast<std::ptrdiff_t>(begin), bytes.begin() + static_cast<std::ptrdiff_t>(end));
    job->speculate = speculate;
    return job;
  }
  std::shared_ptr<Job> MakeJob(const std::vector<std::uint8_t>& bytes, std::size_t end, bool speculate) {
    return MakeJob(bytes, 0, end, speculate);
  }

  // Hands a job on to the workers and the run, waiting for room; false when stopped.
  bool Queue(std::shared_ptr<Job> job) {
    {
      std::unique_lock lock(m_mutex);
      m_room.wait(lock, [&] { return m_stop || (m_jobs.size() < AheadJobs && m_aheadBytes < AheadBytes); });
      if (m_stop) return false;
      job->index = m_nextIndex++;
      m_aheadBytes += job->input.size();
      m_todo.push_back(job);
      m_jobs.push_back(std::move(job));
    }
    m_queued.notify_one();
    m_takeable.notify_one();
    return true;
  }

  // ---- a worker's thread: jobs inflated with an empty window, in order.
  void Work(std::size_t slot) noexcept {
    for (;;) {
      std::shared_ptr<Job> job;
      {
        std::unique_lock lock(m_mutex);
        m_running[slot].reset();
        m_takeable.wait(lock, [&] {
          // Past the ceiling only the run's current job (or one it is done with) is taken, so
          // that the jobs left behind never hold up the one it waits for.
          return m_stop || (!m_todo.empty() && (m_buffered < BufferedBytes || m_todo.front()->index <= m_headIndex));
        });
        if (m_stop) return;
        job = std::move(m_todo.front());
        m_todo.pop_front();
        if (job->cancelled) continue;
        m_running[slot] = job;
      }
      Status status = Status::Skipped;
      std::string why;
      Stream stream;
      try {
        if (job->speculate) stream = NewStream();
        if (stream) {
          auto fresh = [this] { return Fresh(); };
          auto hand = [&](Output out) {
            std::unique_lock lock(m_mutex, std::defer_lock);
            out.crc = RunCrc32(0, reinterpret_cast<const std::uint8_t*>(out.bytes.get()), out.size);
            lock.lock();
            job->changed.wait(lock, [&] { return m_stop || job->cancelled || job->outputBytes < JobOutputBytes; });
            if (m_stop || job->cancelled) {
              Recycle(out);
              return false;
            }
            job->outputBytes += out.size;
            m_buffered += out.size;
            job->output.push_back(std::move(out));
            lock.unlock();
            job->changed.notify_all();
            return true;
          };
          status = InflateInput(*stream, job->input.data(), job->input.size(), fresh, hand, why);
        }
      } catch (const std::exception&) {
        status = Status::Skipped;  // out of memory: the run inflates the job itself
      }
      {
        const std::lock_guard lock(m_mutex);
        job->status = status;
        job->why = std::move(why);
        if (status == Status::MidBlock) job->stream = std::move(stream);
        job->done = true;
      }
      job->changed.notify_all();
    }
  }

  // ---- the calling thread: the output in order, checked piece by piece.
  std::shared_ptr<Job> NextJob() {
    std::shared_ptr<Job> job;
    {
      std::unique_lock lock(m_mutex);
      m_queued.wait(lock, [&] { return !m_jobs.empty(); });
      job = std::move(m_jobs.front());
      m_jobs.pop_front();
      m_headIndex = job->index;
    }
    m_room.notify_one();
    m_takeable.notify_one();
    return job;
  }

  void Done(Job& job) {
    {
      const std::lock_guard lock(m_mutex);
      Cancel(job);
      m_aheadBytes -= job.input.size();
    }
    m_room.notify_one();
  }

  // Passes bytes on and keeps the last window of them.
  bool Emit(const char* data, std::size_t size, std::uint32_t crc) {
    m_error = m_io.Emit(data, size, crc);
    if (!m_error.empty()) return false;
    if (size >= WindowBytes) {
      m_window.assign(data + size - WindowBytes, WindowBytes);
    } else {
      m_window.append(data, size);
      if (m_window.size() > 2 * WindowBytes) m_window.erase(0, m_window.size() - WindowBytes);
    }
    return true;
  }

  // Inflates the job's input here, with the run's own stream, passing on the output after the
  // first `skip` bytes (those already passed on).
  Status InflateHere(z_stream& stream, const Job& job, std::size_t skip, std::string& why) {
    if (!m_scratch) m_scratch.reset(new char[OutputBytes]);
    auto fresh = [this] { return Output{std::move(m_scratch), 0}; };
    auto hand = [&](Output out) {
      const std::size_t passed = std::min(skip, out.size);
      skip -= passed;
      const char* bytes = out.bytes.get() + passed;
      const std::size_t size = out.size - passed;
      const bool going = size == 0 || Emit(bytes, size, RunCrc32(0, reinterpret_cast<const std::uint8_t*>(bytes), size));
      m_scratch = std::move(out.bytes);
      return going;
    };
    return InflateInput(stream, job.input.data(), job.input.size(), fresh, hand, why);
  }

  std::string Head() {
    Stream stream;  // the run's own, while it stands where no job's output counts
    for (;;) {
      const std::shared_ptr<Job> job = NextJob();
      Status status = Status::Skipped;
      std::string why;
      if (!stream) {
        // The run stands on a block boundary at the job's start: the worker's output counts.
        const std::string window = m_window.size() > WindowBytes ? m_window.substr(m_window.size() - WindowBytes) : m_window;
        std::size_t passed = 0;
        for (;;) {
          Output out;
          {
            std::unique_lock lock(m_mutex);
            job->changed.wait(lock, [&] { return !job->output.empty() || job->done; });
            if (!job->output.empty()) {
              out = std::move(job->output.front());
              job->output.pop_front();
              job->outputBytes -= out.size;
              Release(out.size);
            } else {
              status = job->status;
              why = job->why;
              stream = std::move(job->stream);
            }
          }
          if (!out.bytes) break;
          job->changed.notify_all();
          const bool going = Emit(out.bytes.get(), out.size, out.crc);
          passed += out.size;
          {
            const std::lock_guard lock(m_mutex);
            Recycle(out);
          }
          if (!going) {
            Done(*job);
            return m_error;
          }
        }
        // A stream left inside a block goes on only with a full window: one that has made less
        // lacks the bytes before the job, which a later back-reference may need.
        if (status == Status::MidBlock && stream->total_out < WindowBytes) status = Status::Skipped;
        if (status == Status::Stopped) status = Status::Skipped;
        if (status == Status::Failed || status == Status::Skipped) {
          // A back-reference before the job's start, a false marker or damage: inflated again
          // here from the job's start with the window the run has there, as one inflate would.
          stream = NewStream();
          if (!stream) {
            Done(*job);
            return m_io.Damaged("the decompressor cannot start");
          }
          if (!window.empty() &&
              inflateSetDictionary(stream.get(), reinterpret_cast<const Bytef*>(window.data()), static_cast<uInt>(window.size())) != Z_OK) {
            Done(*job);
            return m_io.Damaged("the decompressor cannot start");
          }
          status = InflateHere(*stream, *job, passed, why);
        }
      } else {
        {
          const std::lock_guard lock(m_mutex);
          Cancel(*job);
        }
        status = InflateHere(*stream, *job, 0, why);
      }
      Done(*job);
      switch (status) {
        case Status::End: return {};
        case Status::Failed: return m_io.Damaged(why);
        case Status::Stopped: return m_error;
        case Status::Clean: stream.reset(); break;
        case Status::MidBlock:
        case Status::Skipped: break;
      }
      if (job->last) return job->readError.empty() ? m_io.Damaged("its compressed data ends early") : job->readError;
    }
  }

  const PieceInflater::Io& m_io;
  const unsigned m_workerCount;

  std::mutex m_mutex;  // guards what follows, to the run's own
  std::condition_variable m_room;      // the reading thread waits for room ahead
  std::condition_variable m_queued;    // the run waits for its next job
  std::condition_variable m_takeable;  // the workers wait for a job they may take
  std::vector<std::shared_ptr<Job>> m_running;  // each worker's job
  std::deque<std::shared_ptr<Job>> m_jobs;  // for the run, in order
  std::deque<std::shared_ptr<Job>> m_todo;  // for the workers, in order
  std::vector<std::unique_ptr<char[]>> m_free;
  std::uint64_t m_nextIndex = 0;
  std::uint64_t m_headIndex = 0;
  std::size_t m_aheadBytes = 0;
  std::size_t m_buffered = 0;
  bool m_stop = false;

  // The run's own.
  std::string m_window;
  std::string m_error;
  std::unique_ptr<char[]> m_scratch;

  std::vector<std::thread> m_threads;  // joined by the destructor before any member goes
};

}  // namespace

std::string PieceInflater::Run(const Io& io, unsigned workers) {
  Inflation inflation(io, workers);
  return inflation.Run();
}

}  // namespace VORN::Engine::Simulation
