// A replay archive being written lives as FILE.part until it is whole; a signal that ends the
// process meanwhile must not leave that part behind. Each signal is raised in a child process
// while a guard watches a part; and the recorder itself is ended inside its write by the file
// size limit (SIGXFSZ, which the kernel sends from within write()).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Engine/Simulation/Replay/PartFileGuard.h"
#include "Engine/Simulation/Replay/RecordArchiveWriter.h"

namespace VORN::Engine::Simulation {
namespace {

namespace fs = std::filesystem;

class ReplayPartFile : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { fs::create_directories(m_dir); }
  void TearDown() override { fs::remove_all(m_dir); }
  fs::path m_dir = fs::temp_directory_path() / ("vorn_replay_part_" + std::to_string(::getpid()));
};

// The signal that ended `child`, or 0 when it exited.
int EndingSignal(pid_t child) {
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

TEST_P(ReplayPartFile, ASignalWhileThePartIsWatchedRemovesIt) {
  const int signal = GetParam();
  const fs::path part = m_dir / "game.replay.part";
  { std::FILE* file = std::fopen(part.c_str(), "wb"); std::fclose(file); }
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // The guard leaves alone a signal its process was started ignoring (as `nohup` or a
    // background job starts it), so the child restores the default the test means to try.
    std::signal(signal, SIG_DFL);
    PartFileGuard guard;
    if (!guard.Arm(part)) _exit(4);
    raise(signal);
    _exit(3);  // the signal must end the child
  }
  EXPECT_EQ(EndingSignal(child), signal);
  EXPECT_FALSE(fs::exists(part));
}

// AddressSanitizer keeps SIGSEGV for its own report (which ends the process by exit, not by the
// signal), so a sanitized build tries the others only.
#if defined(__SANITIZE_ADDRESS__)
#define VORN_SEGV_IS_THE_SANITIZERS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORN_SEGV_IS_THE_SANITIZERS 1
#endif
#endif
#if defined(VORN_SEGV_IS_THE_SANITIZERS)
INSTANTIATE_TEST_SUITE_P(Signals, ReplayPartFile,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGABRT));
#else
INSTANTIATE_TEST_SUITE_P(Signals, ReplayPartFile,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGSEGV, SIGABRT));
#endif

TEST_F(ReplayPartFile, TheRecorderEndedInsideItsWriteLeavesNoPart) {
  const fs::path path = m_dir / "game.replay";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // More than the file size limit lets the part hold, and hard to compress.
    std::string bytes(1 << 20, '\0');
    unsigned state = 12345;
    for (char& c : bytes) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
    RecordArchiveWriter writer;
    writer.AddCompressed(bytes);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    const rlimit small{64 << 10, 64 << 10};
    setrlimit(RLIMIT_FSIZE, &small);
    try {
      writer.Save(path);
    } catch (...) {
    }
    _exit(3);
  }
  EXPECT_EQ(EndingSignal(child), SIGXFSZ);
  EXPECT_FALSE(fs::exists(fs::path(path) += ".part"));
  EXPECT_FALSE(fs::exists(path));
}

TEST(ReplayPartFileGuard, OneFileAtATimeAndNothingAfterDisarm) {
  const fs::path dir = fs::temp_directory_path() / ("vorn_replay_guard_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  PartFileGuard first;
  PartFileGuard second;
  EXPECT_TRUE(first.Arm(dir / "a.part"));
  EXPECT_FALSE(second.Arm(dir / "b.part"));
  first.Disarm();
  EXPECT_TRUE(second.Arm(dir / "b.part"));
  second.Disarm();
  // Disarmed, a signal takes its usual course and the file stays.
  const fs::path kept = dir / "kept.part";
  { std::FILE* file = std::fopen(kept.c_str(), "wb"); std::fclose(file); }
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    PartFileGuard guard;
    guard.Arm(kept);
    guard.Disarm();
    raise(SIGTERM);
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(fs::exists(kept));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace VORN::Engine::Simulation
