// Two people play one game from the app's home page, as users run it: `vorn serve`, then two
// headless `vorn shell` processes, each through the launch to the home page, the bar's "Play"
// and the play page's duel for two. The first finds no room of the duel and makes one for two;
// the second joins it; the first, the room's host, starts the game once both seats are taken, and
// each one's level scene loads when the launched game's relay is joined. Both play the duel to its
// end on the same tick with the same checkpoint and state hash and the same match result, each
// as its own player of the two.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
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

// The launch page's "Download" clicked, a touch that hands over and is lifted on the home page,
// the bar's "Play" (top left), then the play page's duel button, under the sample's (window
// pixels of the 540 x 960 screen).
constexpr const char* kToDuel = R"({"events": [
  {"frame": 180, "type": "mouseMove", "x": 375, "y": 582},
  {"frame": 180, "type": "mouseDown", "button": 0, "x": 375, "y": 582},
  {"frame": 181, "type": "mouseUp", "button": 0, "x": 375, "y": 582},
  {"frame": 190, "type": "fingerDown", "finger": 0, "x": 270, "y": 700},
  {"frame": 450, "type": "fingerUp", "finger": 0, "x": 270, "y": 700},
  {"frame": 600, "type": "mouseMove", "x": 57, "y": 50},
  {"frame": 600, "type": "mouseDown", "button": 0, "x": 57, "y": 50},
  {"frame": 601, "type": "mouseUp", "button": 0, "x": 57, "y": 50},
  {"frame": 640, "type": "mouseMove", "x": 270, "y": 522},
  {"frame": 640, "type": "mouseDown", "button": 0, "x": 270, "y": 522},
  {"frame": 641, "type": "mouseUp", "button": 0, "x": 270, "y": 522}]})";

std::string Tail(const std::string& text) { return text.substr(text.size() > 4000 ? text.size() - 4000 : 0); }

struct Processes {
  fs::path root = fs::temp_directory_path() / ("vorn_shell_multiplayer_" + std::to_string(getpid()));
  pid_t serve = -1;
  pid_t shells[2] = {-1, -1};
  Processes() { fs::create_directories(root); }
  ~Processes() {
    for (pid_t& shell : shells) {
      if (shell > 0) Testing::WaitForExit(shell, std::chrono::seconds(0));
    }
    if (serve > 0) {
      kill(serve, SIGTERM);
      Testing::WaitForExit(serve, std::chrono::seconds(30));
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  fs::path File(const std::string& name) const { return root / name; }
  fs::path Out(int i) const { return File("shell" + std::to_string(i + 1) + ".out"); }
  fs::path Err(int i) const { return File("shell" + std::to_string(i + 1) + ".err"); }
};

TEST(VornShellMultiplayer, TwoShellsPlayTheDuelFromThePlayPageInOneRoomToItsEndOnTheSameHashes) {
  Processes run;
  run.serve = Testing::SpawnVorn({"serve", "--state", run.File("serve").string(), "--for", "1800"}, run.File("serve.out"),
                                 run.File("serve.err"));
  ASSERT_GT(run.serve, 0);
  ASSERT_TRUE(WaitForText(run.File("serve.out"), "serving for")) << ReadText(run.File("serve.err"));
  {
    std::ofstream timeline(run.File("duel.json"));
    timeline << kToDuel;
  }
  for (int i = 0; i < 2; ++i) {
    // Each player has a data folder of its own; the frames bound the run (the game itself is
    // over well before, and the shells are stopped once both have printed its end).
    run.shells[i] = Testing::SpawnVorn({"shell", "--deployment", run.File("serve/deployment.json").string(), "--headless",
                                        "--frames", "30000", "--input", run.File("duel.json").string()},
                                       run.Out(i), run.Err(i), {"VORN_DATA_DIR=" + run.File("data" + std::to_string(i + 1)).string()});
    ASSERT_GT(run.shells[i], 0);
    // The second looks for a room once the first has made one: the first's line that it makes
    // one comes before its request reaches the lobby, the room's news after the lobby made it.
    if (i == 0) {
      ASSERT_TRUE(WaitForText(run.Err(0), "Multiplayer: no room to join, create a new one")) << Tail(ReadText(run.Err(0)));
      ASSERT_TRUE(WaitForText(run.Err(0), "Multiplayer: got room info update")) << Tail(ReadText(run.Err(0)));
    }
  }
  ASSERT_TRUE(WaitForText(run.Err(1), "Multiplayer: join room ")) << Tail(ReadText(run.Err(1)));
  EXPECT_TRUE(WaitForText(run.Err(0), "Multiplayer: host starting game")) << Tail(ReadText(run.Err(0)));
  // The game keeps the relay's clock (about 140 s of it): the bounds only catch a hang, far
  // above a game on a machine loaded to twice its cores.
  std::string out[2];
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(WaitForText(run.Out(i), "match result: ", std::chrono::seconds(1500)))
        << "shell " << i + 1 << ":\n" << ReadText(run.Out(i)) << Tail(ReadText(run.Err(i)));
    out[i] = ReadText(run.Out(i));
  }
  // Its result page follows the end of the game.
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(WaitForText(run.Err(i), "ResultPage: ", std::chrono::seconds(120))) << Tail(ReadText(run.Err(i)));
  const std::string serve = ReadText(run.File("serve.out"));
  EXPECT_NE(serve.find("launched for 2 players"), std::string::npos) << serve;

  for (const char* line : {"ticks run: ", "game ended: ", "checkpoint hash: ", "state hash: ", "match result: "}) {
    EXPECT_EQ(LineFrom(out[0], line), LineFrom(out[1], line)) << line;
    EXPECT_FALSE(LineFrom(out[0], line).empty()) << line << "\n" << out[0];
  }
  EXPECT_NE(LineFrom(out[0], "game ended: "), "game ended: no");
  EXPECT_EQ(LineFrom(out[0], "multiplayer game: "), "multiplayer game: player 1 of 2");
  EXPECT_EQ(LineFrom(out[1], "multiplayer game: "), "multiplayer game: player 2 of 2");
  EXPECT_NE(ReadText(run.Err(0)).find("LevelPlay: player 1 of the match"), std::string::npos);
  EXPECT_NE(ReadText(run.Err(1)).find("LevelPlay: player 2 of the match"), std::string::npos);
}

}  // namespace
}  // namespace VORN
