// Two people play one game, as a user runs it: `vorn serve`, then two headless
// `vorn play levels/duel --multiplayer` processes, each with its own input timeline, play the
// two-player level to its end through the lobby and the relay; both end on the same tick with
// the same checkpoint and state hash and the same match result, and each one's checkpoint
// recording verifies with `vorn replay --verify` as the two-player game it was. The same holds
// when the relay loses and reorders datagrams; and when one player's process dies mid-game, the
// other one's game goes on to its end.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/apps/RunVorn.h"
#include "tests/apps/SpawnVorn.h"

namespace VORN {
namespace {

namespace fs = std::filesystem;
using Testing::LineFrom;
using Testing::ReadText;
using Testing::WaitForText;

struct Scratch {
  fs::path root = fs::temp_directory_path() / ("vorn_play_multiplayer_" + std::to_string(getpid()));
  Scratch() { fs::create_directories(root); }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

// `vorn serve` with `serveArgs`, then the two players: player 1 files its ticket first, so that
// the lobby makes it player 1 of the match and each timeline builds on its own player's slots.
struct Match {
  Scratch scratch;
  fs::path state = scratch.root / "serve";
  pid_t serve = -1;
  pid_t players[2] = {-1, -1};

  fs::path File(const std::string& name) const { return scratch.root / name; }
  fs::path Out(int i) const { return File("player" + std::to_string(i + 1) + ".out"); }
  fs::path Err(int i) const { return File("player" + std::to_string(i + 1) + ".err"); }
  fs::path Recording(int i) const { return File("player" + std::to_string(i + 1) + ".replay"); }

  void Start(const std::vector<std::string>& serveArgs) {
    // The servers outlive any game the bounds below let run; the test stops them at its end.
    std::vector<std::string> args = {"serve", "--state", state.string(), "--for", "1800"};
    args.insert(args.end(), serveArgs.begin(), serveArgs.end());
    serve = Testing::SpawnVorn(args, File("serve.out"), File("serve.err"));
    ASSERT_GT(serve, 0);
    ASSERT_TRUE(WaitForText(File("serve.out"), "serving for")) << ReadText(File("serve.out")) << ReadText(File("serve.err"));
    ASSERT_NE(ReadText(File("serve.out")).find("multiplayer lobby: 127.0.0.1:"), std::string::npos) << ReadText(File("serve.out"));
    for (int i = 0; i < 2; ++i) {
      const std::string n = std::to_string(i + 1);
      players[i] = Testing::SpawnVorn({"play", VORN_DUEL_LEVEL, "--multiplayer", "--deployment", (state / "deployment.json").string(), "--headless",
                          "--frames", "30000", "--call-waves", "--size", "640x360", "--input",
                          std::string(VORN_TIMELINES) + "/duel-" + n + ".json", "--exit-on-end", "--record", Recording(i).string(),
                          "--record-checkpoints"},
                         Out(i), Err(i));
      ASSERT_GT(players[i], 0);
      if (i == 0) ASSERT_TRUE(WaitForText(File("serve.out"), "lobby: 1 of 2 players wait")) << ReadText(File("serve.out"));
    }
  }
  // The player's exit code (0 after a victory, 3 after a defeat); -1 when it ran past the bound.
  // The game keeps the relay's clock (about 140 s of it) and ends by its frames: the bound only
  // catches a hang, far above a game on a machine loaded to twice its cores.
  int WaitForPlayer(int i) {
    const int code = Testing::WaitForExit(players[i], std::chrono::seconds(1500));
    players[i] = -1;
    return code;
  }
  ~Match() {
    for (pid_t& player : players) {
      if (player > 0) Testing::WaitForExit(player, std::chrono::seconds(0));
    }
    if (serve > 0) {
      kill(serve, SIGTERM);
      Testing::WaitForExit(serve, std::chrono::seconds(30));
    }
    std::error_code ignored;
    fs::remove_all(fs::current_path() / "Frames", ignored);
  }
};

// The recording of player `i` replays tick by tick as the two-player game it was, to the end
// the player printed.
void ExpectRecordingVerifies(const Match& match, int i, const std::string& out) {
  SCOPED_TRACE("player " + std::to_string(i + 1) + "'s recording");
  const Testing::RunResult replay = Testing::RunVorn({"replay", match.Recording(i).string(), "--verify"});
  EXPECT_EQ(replay.exitCode, 0) << replay.out << replay.err;
  EXPECT_NE(replay.out.find("no mismatch"), std::string::npos) << replay.out;
  EXPECT_NE(replay.out.find("script stat Duel - Players: 2\n"), std::string::npos) << replay.out;
  EXPECT_EQ(LineFrom(replay.out, "ticks run: "), LineFrom(out, "ticks run: "));
  EXPECT_EQ(LineFrom(replay.out, "state hash: "), LineFrom(out, "state hash: "));
}

std::string Tail(const std::string& text) { return text.substr(text.size() > 4000 ? text.size() - 4000 : 0); }

// The relay's network of a duel: each plays on the relay's clock (about 140 s of it), so the two
// run as two tests, side by side.
struct Network {
  const char* name;
  std::vector<std::string> serve;  // the relay's options
};
void PrintTo(const Network& network, std::ostream* os) { *os << network.name; }

class VornPlayMultiplayerDuel : public ::testing::TestWithParam<Network> {};

TEST_P(VornPlayMultiplayerDuel, TwoPlayersPlayTheDuelToItsEndOnTheSameHashesAndBothRecordingsVerify) {
  const Network& c = GetParam();
  Match match;
  match.Start(c.serve);
  if (HasFatalFailure()) return;
  if (!c.serve.empty()) EXPECT_NE(ReadText(match.File("serve.out")).find("losing 20% of the game traffic, reordering"), std::string::npos);
  std::string out[2];
  for (int i = 0; i < 2; ++i) {
    const int code = match.WaitForPlayer(i);
    out[i] = ReadText(match.Out(i));
    EXPECT_TRUE(code == 0 || code == 3) << "player " << i + 1 << " exit " << code << "\n" << out[i] << Tail(ReadText(match.Err(i)));
  }
  EXPECT_NE(ReadText(match.File("serve.out")).find("launched for 2 players"), std::string::npos);

  // The same game on both machines: the same tick, end and hashes; each its own player.
  for (const char* line : {"ticks run: ", "game ended: ", "checkpoint hash: ", "state hash: ", "match result: ", "level result: "}) {
    EXPECT_EQ(LineFrom(out[0], line), LineFrom(out[1], line)) << line;
    EXPECT_FALSE(LineFrom(out[0], line).empty()) << line << "\n" << out[0];
  }
  EXPECT_NE(LineFrom(out[0], "game ended: "), "game ended: no");
  EXPECT_EQ(LineFrom(out[0], "multiplayer game: "), "multiplayer game: player 1 of 2");
  EXPECT_EQ(LineFrom(out[1], "multiplayer game: "), "multiplayer game: player 2 of 2");
  const std::string result = LineFrom(out[0], "match result: ");
  EXPECT_TRUE(result == "match result: player 1 victory, player 2 victory" || result == "match result: player 1 defeat, player 2 defeat")
      << result;
  for (int i = 0; i < 2; ++i) ExpectRecordingVerifies(match, i, out[i]);
}

INSTANTIATE_TEST_SUITE_P(Networks, VornPlayMultiplayerDuel,
                         ::testing::Values(Network{"AGoodNetwork", {}}, Network{"LossAndReordering", {"--relay-loss", "20", "--relay-reorder"}}),
                         [](const ::testing::TestParamInfo<Network>& info) { return std::string(info.param.name); });

TEST(VornPlayMultiplayer, WhenOnePlayersProcessDiesMidGameTheOthersGameGoesOnToItsEnd) {
  Match match;
  match.Start({});
  if (HasFatalFailure()) return;
  // Player 2 dies once its level has loaded and the relay runs the game: no goodbye reaches the
  // lobby or the relay.
  ASSERT_TRUE(WaitForText(match.File("serve.out"), "relay: game "));
  ASSERT_TRUE(WaitForText(match.Err(1), "(100%)")) << Tail(ReadText(match.Err(1)));
  kill(match.players[1], SIGKILL);
  EXPECT_EQ(match.WaitForPlayer(1), -1);

  const int code = match.WaitForPlayer(0);
  const std::string out = ReadText(match.Out(0));
  ASSERT_TRUE(code == 0 || code == 3) << "exit " << code << "\n" << out << Tail(ReadText(match.Err(0)));
  EXPECT_NE(LineFrom(out, "game ended: "), "game ended: no") << out;
  EXPECT_EQ(LineFrom(out, "multiplayer game: "), "multiplayer game: player 1 of 2");
  ExpectRecordingVerifies(match, 0, out);
}

}  // namespace
}  // namespace VORN
