// Aiming with the mouse in a drawn game: `vorn play --input` clicks the HUD's aimed ability
// buttons (the knight's skill in her hero slot, the flagship's spell in the spell bar), then the
// ground, and right-clicks the ground with the knight selected. The recording holds the aimed
// casts and the move as player commands, and `vorn replay --verify` plays it back with every
// checkpoint equal.
//
// The sample's skill and spell are instant, so the game plays a copy of the sample whose two
// abilities aim at a location (their area searches centred on the target point, any range, no
// cooldown at the start and no validator), and whose script leaves out its status panel, which
// lies over the hero slot in the top-left corner and would take the clicks meant for it.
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
  fs::path File(const std::string& name) {
    fs::create_directories(m_dir);
    return m_dir / name;
  }
  fs::path m_dir = fs::temp_directory_path() / ("vorn_play_aim_test_" + std::to_string(::getpid()));
};

Json ReadJson(const fs::path& file) { return Json::parse(ReadText(file)); }
void WriteJson(const fs::path& file, const Json& json) { std::ofstream(file) << json.dump(2); }

// The sample copied under `root` with the knight's skill and the flagship's spell aimed at a
// location and no status panel.
fs::path AimingSample(const fs::path& root) {
  const fs::path level = root / "aiming";
  fs::create_directories(root);
  fs::copy(VORN_SAMPLE_LEVEL, level, fs::copy_options::recursive);
  fs::create_directory_symlink(VORN_PACKAGES, root / "Packages");

  Json abilities = ReadJson(level / "Ability.json");
  for (const char* name : {"KnightShockwave", "RallyCry"}) {
    Json& ability = abilities["abilities"][name];
    ability["abilityType"] = "TARGET";
    ability["stats"]["range"] = 200;
    ability["stats"]["useInitialCooldown"] = false;
    ability.erase("Validators");
  }
  WriteJson(level / "Ability.json", abilities);
  Json effects = ReadJson(level / "Effect.json");
  for (const char* name : {"KnightShockwaveSearch", "RallyCrySearch"}) effects["effects"][name]["areaSearch"]["location"] = "TARGET_LOCATION";
  WriteJson(level / "Effect.json", effects);

  std::string script = ReadText(level / "Trigger.lua.txt");
  const std::string panel = "  buildStatusPanel()\n";
  const auto at = script.find(panel);
  EXPECT_NE(at, std::string::npos);
  if (at != std::string::npos) script.erase(at, panel.size());
  std::ofstream(level / "Trigger.lua.txt") << script;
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

TEST_F(VornPlayAims, AimedCastsAndAMoveClickedWithTheMouseAreRecordedAndReplay) {
  const fs::path level = AimingSample(m_dir);
  // The default 1280 x 720 picture: the hero slot's portrait and skill button in the top-left
  // corner, the flagship's spell at the bottom, grass and road in the middle.
  const fs::path timeline = File("aim.json");
  std::ofstream(timeline) << "{\"events\": [\n"
                          << Click(300, 0, 69, 160) << ",\n"    // the knight's portrait: selects her
                          << Click(320, 0, 161, 168) << ",\n"   // her skill: aiming starts
                          << Click(340, 0, 640, 560) << ",\n"   // the ground: the skill is cast there
                          << Click(380, 0, 500, 660) << ",\n"   // the flagship's spell: aiming starts
                          << Click(400, 0, 760, 450) << ",\n"   // the ground: the spell is cast there
                          << Click(440, 0, 69, 160) << ",\n"    // the knight again
                          << Click(460, 1, 820, 560) << "]}\n";  // a right click: she walks there
  const fs::path replay = File("aim.replay");
  const auto play = RunVorn({"play", level.string(), "--assets", VORN_ASSETS, "--headless", "--frames", "520", "--seed", "2",
                             "--input", timeline.string(), "--record", replay.string(), "--record-checkpoints"});
  ASSERT_EQ(play.exitCode, 0) << play.err;

  const RunResult inputs = RunVorn({"replay", "--inputs", replay.string()});
  ASSERT_EQ(inputs.exitCode, 0) << inputs.err;
  EXPECT_EQ(CommandNames(inputs.out),
            (std::vector<std::string>{"select_unit", "activate_ability", "deselect_unit", "start_ability_with_location",
                                      "deactivate_ability", "activate_ability", "start_ability_with_location",
                                      "deactivate_ability", "select_unit", "command_move_to_location"}))
      << inputs.out;

  const fs::path before = fs::current_path();
  fs::current_path(m_dir);
  const RunResult verify = RunVorn({"replay", replay.string(), "--verify"});
  fs::current_path(before);
  EXPECT_EQ(verify.exitCode, 0) << verify.out << verify.err;
  EXPECT_NE(verify.out.find("no mismatch"), std::string::npos) << verify.out;
  EXPECT_EQ(verify.out.find("checkpoints compared: 0,"), std::string::npos) << verify.out;
}

}  // namespace
}  // namespace VORN::Testing
