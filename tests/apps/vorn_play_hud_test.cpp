// `vorn play` with the built-in HUD: a catalogue whose HUD asset does not parse stops the
// command with exit code 1 and a message naming the file and the line, before anything plays.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "tests/apps/RunVorn.h"

namespace VORN::Testing {
namespace {

namespace fs = std::filesystem;

TEST(VornPlayHud, ABrokenHudAssetStopsTheCommandNamingFileAndLine) {
  const fs::path dir = fs::temp_directory_path() / ("vorn_play_hud_test_" + std::to_string(::getpid()));
  fs::create_directories(dir / "Hud");
  std::ofstream(dir / "catalog.json")
      << R"({"assets": [{"address": "Assets/UI/Hud/Hud.xml", "type": "HudAsset", "labels": ["hud"], "file": "Hud/Hud.xml"}]})";
  std::ofstream(dir / "Hud" / "Hud.xml") << "<Hud>\n  <Node name=\"HudCanvas\">\n    <Node name=\"InGamePage\">\n  </Node>\n</Hud>\n";
  const RunResult run = RunVorn({"play", VORN_SAMPLE_LEVEL, "--assets", dir.string(), "--headless", "--frames", "2"});
  fs::remove_all(dir);
  EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
  EXPECT_NE(run.err.find("vorn play: the HUD cannot be loaded: Hud.xml:5: "), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find("frames run"), std::string::npos) << "nothing played";
}

}  // namespace
}  // namespace VORN::Testing
