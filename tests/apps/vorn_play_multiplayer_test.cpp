// Two people play one game, as a user runs it: `vorn serve`, then two headless
// `vorn play levels/duel --multiplayer` processes, each with its own input timeline, play the
// two-player level to its end through the lobby and the relay; both end on the same tick with
// the same checkpoint and state hash and the same match result, and each one's checkpoint
// recording verifies with `vorn replay --verify` as the two-player game it was. The same holds
// when the relay loses and reorders datagrams.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/apps/RunVorn.h"

extern char** environ;

namespace VORN {
namespace {

namespace fs = std::filesystem;
using Testing::LineFrom;
using Testing::ReadText;

// The program with `args`, its standard output and error into files; its process id.
pid_t Spawn(const std::vector<std::string>& args, const fs::path& out, const fs::path& err) {
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> all = {VORN_PROGRAM};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, VORN_PROGRAM, &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  return failed == 0 ? pid : -1;
}

// The exit code, or -1 when the process did not end within `limit` (it is killed then).
int Wait(pid_t pid, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Scratch {
  fs::path root = fs::temp_directory_path() / ("vorn_play_multiplayer_" + std::to_string(getpid()));
  Scratch() { fs::create_directories(root); }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

TEST(VornPlayMultiplayer, TwoPlayersPlayTheDuelToItsEndOnTheSameHashesAndBothRecordingsVerify) {
  struct Case {
    const char* name;
    std::vector<std::string> serve;  // the relay's network
  };
  const Case cases[] = {{"a good network", {}}, {"loss and reordering", {"--relay-loss", "20", "--relay-reorder"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    const fs::path state = scratch.root / "serve";
    std::vector<std::string> serveArgs = {"serve", "--state", state.string(), "--for", "600"};
    serveArgs.insert(serveArgs.end(), c.serve.begin(), c.serve.end());
    const pid_t serve = Spawn(serveArgs, scratch.root / "serve.out", scratch.root / "serve.err");
    ASSERT_GT(serve, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ReadText(scratch.root / "serve.out").find("serving for") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::string served = ReadText(scratch.root / "serve.out");
    ASSERT_NE(served.find("multiplayer lobby: 127.0.0.1:"), std::string::npos) << served << ReadText(scratch.root / "serve.err");
    if (!c.serve.empty()) EXPECT_NE(served.find("losing 20% of the game traffic, reordering"), std::string::npos) << served;

    // Two players, each with a timeline of its own (one builds early, the other later and more).
    pid_t players[2];
    for (int i = 0; i < 2; ++i) {
      const std::string n = std::to_string(i + 1);
      players[i] = Spawn({"play", VORN_DUEL_LEVEL, "--multiplayer", "--deployment", (state / "deployment.json").string(), "--headless",
                          "--frames", "30000", "--size", "640x360", "--input", std::string(VORN_TIMELINES) + "/duel-" + n + ".json",
                          "--exit-on-end", "--record", (scratch.root / ("player" + n + ".replay")).string(), "--record-checkpoints"},
                         scratch.root / ("player" + n + ".out"), scratch.root / ("player" + n + ".err"));
      ASSERT_GT(players[i], 0);
    }
    std::string out[2];
    for (int i = 0; i < 2; ++i) {
      const int code = Wait(players[i], std::chrono::seconds(400));
      out[i] = ReadText(scratch.root / ("player" + std::to_string(i + 1) + ".out"));
      const std::string err = ReadText(scratch.root / ("player" + std::to_string(i + 1) + ".err"));
      EXPECT_TRUE(code == 0 || code == 3) << "player " << i + 1 << " exit " << code << "\n" << out[i] << err.substr(err.size() > 4000 ? err.size() - 4000 : 0);
    }
    kill(serve, SIGTERM);
    EXPECT_EQ(Wait(serve, std::chrono::seconds(30)), 0);
    const std::string log = ReadText(scratch.root / "serve.out");
    EXPECT_NE(log.find("launched for 2 players"), std::string::npos) << log;

    // The same game on both machines: the same tick, end and hashes; each its own player.
    for (const char* line : {"ticks run: ", "game ended: ", "checkpoint hash: ", "state hash: ", "match result: ", "level result: "}) {
      EXPECT_EQ(LineFrom(out[0], line), LineFrom(out[1], line)) << line;
      EXPECT_FALSE(LineFrom(out[0], line).empty()) << line << "\n" << out[0];
    }
    EXPECT_NE(LineFrom(out[0], "game ended: "), "game ended: no");
    EXPECT_NE(LineFrom(out[0], "multiplayer game: "), LineFrom(out[1], "multiplayer game: "));
    const std::string result = LineFrom(out[0], "match result: ");
    EXPECT_TRUE(result == "match result: player 1 victory, player 2 victory" || result == "match result: player 1 defeat, player 2 defeat")
        << result;

    // Each recording replays the two-player game tick by tick, every checkpoint matching.
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE("player " + std::to_string(i + 1));
      const Testing::RunResult replay = Testing::RunVorn({"replay", (scratch.root / ("player" + std::to_string(i + 1) + ".replay")).string(), "--verify"});
      EXPECT_EQ(replay.exitCode, 0) << replay.out << replay.err;
      EXPECT_NE(replay.out.find("no mismatch"), std::string::npos) << replay.out;
      EXPECT_NE(replay.out.find("script stat Duel - Players: 2\n"), std::string::npos) << replay.out;
      EXPECT_EQ(LineFrom(replay.out, "ticks run: "), LineFrom(out[i], "ticks run: "));
      EXPECT_EQ(LineFrom(replay.out, "state hash: "), LineFrom(out[i], "state hash: "));
    }
    std::error_code ignored;
    fs::remove_all(fs::current_path() / "Frames", ignored);
  }
}

}  // namespace
}  // namespace VORN
