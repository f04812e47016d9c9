// A recording's spools: chunks compressed on workers are written in order whichever finishes
// first, a chunk failing on a worker fails the spool without stalling it, and only full chunks
// go to the workers; the workers replay work takes are counted from the CPUs it may run on.
// The spool needs only zlib, the logger and the thread pool, so tools/tsan-replay-workers.sh
// also builds this file alone under ThreadSanitizer.
#include <gtest/gtest.h>

#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Engine/Simulation/Replay/DeflateSpool.h"
#include "Engine/Simulation/Replay/ReplayWorkers.h"
#include "platform/threads/ThreadPool.h"

namespace VORN::Engine::Simulation {
namespace {

namespace fs = std::filesystem;

// The compressed bytes of a finished spool.
std::string SpoolBytes(DeflateSpool& spool) {
  EXPECT_TRUE(spool.Rewind());
  std::string out;
  char buffer[4096];
  for (std::int64_t got; (got = spool.Read(buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(got));
  return out;
}

TEST(ReplayStream, ASpoolsWorkersWriteTheirChunksInOrderWhicheverFinishesFirst) {
  // Each worker writes its own chunk once the one before it is written: chunks made slowest
  // first (the first finish last), between appended bytes and whole chunks, must give the file
  // a spool without workers writes, with the same size and CRC-32.
  const fs::path folder = fs::temp_directory_path();
  auto fill = [](DeflateSpool& spool) {
    for (int piece = 0; piece < 12; ++piece) {
      spool.Append(std::string(static_cast<std::size_t>(1000 + piece), static_cast<char>('a' + piece)));
      spool.AppendMade([piece](std::string& room, std::vector<RunOfA>&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2 * (12 - piece)));
        room.assign(DeflateSpool::ChunkBytes / 4, static_cast<char>(piece));
        for (std::size_t i = 0; i < room.size(); i += 97) room[i] = static_cast<char>(i / 97);
        return std::string_view(room);
      });
      if (piece % 5 == 4) spool.Append(std::string(DeflateSpool::ChunkBytes + 3, 'z'));  // one whole chunk and a rest
    }
    spool.Append("a rest that Finish compresses while the slow chunks may still be on their workers");
    spool.Finish();
  };
  DeflateSpool alone(folder, 3);
  fill(alone);
  Platform::ThreadPool pool(4);
  DeflateSpool shared(folder, 3, &pool);
  fill(shared);
  EXPECT_EQ(shared.Error(), "");
  EXPECT_EQ(shared.Size(), alone.Size());
  EXPECT_EQ(shared.Crc(), alone.Crc());
  EXPECT_EQ(shared.CompressedSize(), alone.CompressedSize());
  EXPECT_TRUE(SpoolBytes(shared) == SpoolBytes(alone));
}

TEST(ReplayStream, AChunkThatFailsOnAWorkerFailsTheSpoolWhileTheChunksAfterItAreDone) {
  // The first chunk fails last, after the chunks behind it are done and waiting to be written:
  // the spool must still finish (nothing waits forever for the failed chunk) and report it.
  const fs::path folder = fs::temp_directory_path();
  Platform::ThreadPool pool(4);
  DeflateSpool spool(folder, 3, &pool, 8);
  for (int piece = 0; piece < 4; ++piece) {
    spool.AppendMade([piece](std::string& room, std::vector<RunOfA>&) -> std::string_view {
      if (piece == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        throw std::runtime_error("no room for the text");
      }
      room.assign(1000, static_cast<char>('a' + piece));
      return room;
    });
  }
  spool.Finish();
  EXPECT_NE(spool.Error().find("no room for the text"), std::string::npos);
  EXPECT_FALSE(spool.Rewind());
}

// Counts the chunks handed to the workers, which a pool of its own compresses.
class CountingScheduler final : public Platform::TaskScheduler {
 public:
  void Enqueue(std::shared_ptr<Platform::Detail::TaskStateBase> task) override {
    ++Chunks;
    m_pool.Enqueue(std::move(task));
  }
  std::atomic<int> Chunks{0};

 private:
  Platform::ThreadPool m_pool{2};
};

TEST(ReplayStream, ASpoolHandsItsWorkersOnlyFullChunks) {
  // Finish compresses the last chunk on its own thread: a spool that never fills a chunk (a
  // normal replay's frames and logs) gives its workers nothing, so its recorder starts none.
  const fs::path folder = fs::temp_directory_path();
  constexpr std::size_t Chunk = DeflateSpool::ChunkBytes;
  struct Case {
    std::size_t size;
    int chunks;  // handed to the workers
  };
  for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{Chunk - 1, 0}, Case{Chunk, 1}, Case{2 * Chunk + 5, 2}}) {
    SCOPED_TRACE(c.size);
    std::string bytes(c.size, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 31) % 251);
    DeflateSpool alone(folder, 3);
    alone.Append(bytes);
    alone.Finish();
    CountingScheduler scheduler;
    DeflateSpool shared(folder, 3, &scheduler);
    shared.Append(bytes);
    shared.Finish();
    EXPECT_EQ(scheduler.Chunks.load(), c.chunks);
    EXPECT_EQ(shared.Size(), c.size);
    EXPECT_EQ(shared.Crc(), alone.Crc());
    EXPECT_TRUE(SpoolBytes(shared) == SpoolBytes(alone));
  }
}

#if defined(__linux__)
TEST(ReplayStream, ReplayWorkersLeaveTheGameOneOfTheCpusItMayRunOn) {
  // A process started on a few of the machine's cores (taskset, a container) counts those, not
  // the machine's: more workers than cores only take turns, and take the game's share.
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &all)) cpus.push_back(cpu);
  }
  struct Case {
    std::size_t allowed;
    unsigned workers;
  };
  for (const Case& c : {Case{1, 1}, Case{2, 1}, Case{3, 2}, Case{18, 16}}) {
    if (cpus.size() < c.allowed) continue;
    cpu_set_t some;
    CPU_ZERO(&some);
    for (std::size_t i = 0; i < c.allowed; ++i) CPU_SET(cpus[i], &some);
    ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
    EXPECT_EQ(UsableCpus(), c.allowed);
    EXPECT_EQ(MachineReplayWorkers(), c.workers) << c.allowed << " CPUs";
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(UsableCpus(), cpus.size());
  EXPECT_EQ(MachineReplayWorkers(), std::clamp<unsigned>(static_cast<unsigned>(cpus.size()) - 1, 1, MaxReplayWorkers));
}
#endif

}  // namespace
}  // namespace VORN::Engine::Simulation
