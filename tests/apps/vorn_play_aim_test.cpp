// Aiming with the mouse in a drawn game: `vorn play --input` clicks the HUD's aimed ability
// buttons, then the ground, and right-clicks the ground with the knight selected. The recording
// holds the aimed casts and the move as player commands, and `vorn replay --verify` plays it
// back with every checkpoint equal.
//
// The sample's own aimed ability is the flagship's spell, played in the sample itself. The
// knight's skill is instant, so her aimed cast and her move are played in a copy of the sample
// whose skill aims at a location (its area search centred on the target point, any range, no
// cooldown at the start).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "tests/apps/RunVorn.h"

namespace VORN::Testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

class VornPlayAims : public ::testing::Test {
 protected:
  void TearDown() override { fs::remove_all(m_dir); }
  void SetUp() override {
    fs::create_directories(m_dir);
    // The replay names its level's package, which `vorn replay` finds beside the working folder.
    fs::create_directory_symlink(VORN_PACKAGES, m_dir / "Packages");
  }
  fs::path File(const std::string& name) { return m_dir / name; }

  // Plays `level` headless with `timeline`, recording with checkpoints, checks that the
  // recording verifies, and returns its listing of player commands.
  std::string PlayRecordAndVerify(const fs::path& level, const std::string& timeline, std::vector<std::string> options) {
    const fs::path input = File("input.json");
    std::ofstream(input) << "{\"events\": [\n" << timeline << "]}\n";
    const fs::path replay = File("game.replay");
    std::vector<std::string> args = {"play", level.string(), "--assets", VORN_ASSETS, "--headless", "--input", input.string(),
                                     "--record", replay.string(), "--record-checkpoints"};
    args.insert(args.end(), options.begin(), options.end());
    const RunResult play = RunVorn(args);
    EXPECT_EQ(play.exitCode, 0) << play.err;

    const RunResult inputs = RunVorn({"replay", "--inputs", replay.string()});
    EXPECT_EQ(inputs.exitCode, 0) << inputs.err;

    const fs::path before = fs::current_path();
    fs::current_path(m_dir);
    const RunResult verify = RunVorn({"replay", replay.string(), "--verify"});
    fs::current_path(before);
    EXPECT_EQ(verify.exitCode, 0) << verify.out << verify.err;
    EXPECT_NE(verify.out.find("no mismatch"), std::string::npos) << verify.out;
    EXPECT_EQ(verify.out.find("checkpoints compared: 0,"), std::string::npos) << verify.out;
    return inputs.out;
  }
  fs::path m_dir = fs::temp_directory_path() / ("vorn_play_aim_test_" + std::to_string(::getpid()));
};

Json ReadJson(const fs::path& file) { return Json::parse(ReadText(file)); }
void WriteJson(const fs::path& file, const Json& json) { std::ofstream(file) << json.dump(2); }

// The sample copied under `root` with the knight's skill aimed at a location.
fs::path AimingKnightSample(const fs::path& root) {
  const fs::path level = root / "aiming";
  fs::copy(VORN_SAMPLE_LEVEL, level, fs::copy_options::recursive);

  Json abilities = ReadJson(level / "Ability.json");
  Json& skill = abilities["abilities"]["KnightShockwave"];
  skill["abilityType"] = "TARGET";
  skill["stats"]["range"] = 200;
  skill["stats"]["useInitialCooldown"] = false;
  WriteJson(level / "Ability.json", abilities);
  Json effects = ReadJson(level / "Effect.json");
  effects["effects"]["KnightShockwaveSearch"]["areaSearch"]["location"] = "TARGET_LOCATION";
  WriteJson(level / "Effect.json", effects);
  return level;
}

// A click of `button` at (x, y) in frame `frame`: a move there and a press, released two frames
// later.
std::string Click(int frame, int button, int x, int y) {
  const std::string at = ", \"x\": " + std::to_string(x) + ", \"y\": " + std::to_string(y) + "}";
  const std::string b = ", \"button\": " + std::to_string(button);
  return "{\"frame\": " + std::to_string(frame) + ", \"type\": \"mouseMove\"" + at + ",\n" +
         "{\"frame\": " + std::to_string(frame) + ", \"type\": \"mouseDown\"" + b + at + ",\n" +
         "{\"frame\": " + std::to_string(frame + 2) + ", \"type\": \"mouseUp\"" + b + at;
}

// The command names of `vorn replay --inputs`, in order ("frame 71 player 0: select_unit {...}"
// gives "select_unit").
std::vector<std::string> CommandNames(const std::string& listing) {
  std::vector<std::string> names;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    const auto colon = line.find(": ");
    if (colon == std::string::npos) continue;
    names.push_back(line.substr(colon + 2, line.find(' ', colon + 2) - colon - 2));
  }
  return names;
}

// The flagship's spell, aimed in the sample as it is: once its first cooldown is over (the waves
// called at once, the game at four times its pace), a click on the spell bar's button starts
// the aiming, which costs nothing in the game yet; the click on the ground casts it there. The
// aiming looks ahead at the spell's validator every frame, which must leave the game as it was:
// the verified replay, which has no aiming, would part from the recording otherwise.
TEST_F(VornPlayAims, TheFlagshipsSpellAimedInTheSampleIsRecordedAndReplays) {
  const std::string listing = PlayRecordAndVerify(VORN_SAMPLE_LEVEL,
                                                  Click(600, 0, 61, 658) + ",\n" +   // the spell (bottom-left): aiming starts
                                                      Click(620, 0, 760, 300),        // the ground: the spell is cast there
                                                  {"--frames", "700", "--seed", "2", "--call-waves", "--speed", "4"});
  EXPECT_EQ(CommandNames(listing), (std::vector<std::string>{"start_waves", "start_waves", "activate_ability",
                                                             "start_ability_with_location", "deactivate_ability"}))
      << listing;
}

TEST_F(VornPlayAims, TheKnightsAimedSkillAndAMoveClickedWithTheMouseAreRecordedAndReplay) {
  const fs::path level = AimingKnightSample(m_dir);
  // The default 1280 x 720 picture: the hero slot's portrait and skill button in the
  // bottom-right corner, grass and road in the middle.
  const std::string listing = PlayRecordAndVerify(level,
                                                  Click(300, 0, 1126, 640) + ",\n" +    // the knight's portrait: selects her
                                                      Click(320, 0, 1218, 644) + ",\n" +  // her skill: aiming starts
                                                      Click(340, 0, 640, 560) + ",\n" +   // the ground: the skill is cast there
                                                      Click(380, 0, 1126, 640) + ",\n" +  // the knight again
                                                      Click(400, 1, 820, 560),            // a right click: she walks there
                                                  {"--frames", "460", "--seed", "2"});
  EXPECT_EQ(CommandNames(listing),
            (std::vector<std::string>{"select_unit", "activate_ability", "deselect_unit", "start_ability_with_location",
                                      "deactivate_ability", "select_unit", "command_move_to_location"}))
      << listing;
}

}  // namespace
}  // namespace VORN::Testing
