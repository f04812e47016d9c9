// `vorn ui`: a named XML UI of a level built on a host of the command's own and printed as a
// frame tree, its refusals (a level without UI.xml, a document that does not parse, an unknown
// name, a build that raises, a bad size) and the headless picture; the sample's status panel.
// Each case plays on a copy of the sample level whose UI.xml the case writes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/apps/RunVorn.h"
#include "tests/apps/ScreenshotTesting.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using VORN::Testing::RunResult;
using VORN::Testing::RunVorn;

const std::string Packages = (fs::path(VORN_SAMPLE_LEVEL).parent_path().parent_path() / "packages").string();

// A copy of the sample level in a folder of its own, removed at the end.
class LevelCopy {
 public:
  LevelCopy() {
    std::random_device random;
    m_root = fs::temp_directory_path() / ("vorn_ui_" + std::to_string(random()));
    fs::create_directories(m_root);
    fs::copy(VORN_SAMPLE_LEVEL, Folder(), fs::copy_options::recursive);
  }
  ~LevelCopy() { fs::remove_all(m_root); }
  LevelCopy(const LevelCopy&) = delete;
  LevelCopy& operator=(const LevelCopy&) = delete;

  fs::path Folder() const { return m_root / "sample"; }
  fs::path File(const std::string& name) const { return m_root / name; }
  void WriteUiXml(const std::string& text) const { std::ofstream(Folder() / "UI.xml", std::ios::binary) << text; }
  void RemoveUiXml() const { fs::remove(Folder() / "UI.xml"); }
  RunResult Ui(std::vector<std::string> args) const {
    args.insert(args.begin(), {"ui", Folder().string()});
    args.insert(args.end(), {"--packages", Packages});
    return RunVorn(args);
  }

 private:
  fs::path m_root;
};

// The lines of the printed tree after its heading, each cut after its type and id.
std::vector<std::string> TreeShape(const std::string& out) {
  std::vector<std::string> shape;
  std::istringstream lines(out);
  std::string line;
  std::getline(lines, line);  // the heading
  while (std::getline(lines, line)) {
    const std::size_t indent = line.find_first_not_of(' ');
    std::size_t end = line.find(' ', indent);
    if (end != std::string::npos && line.compare(end + 1, 1, "#") == 0) end = line.find(' ', end + 1);
    shape.push_back(line.substr(0, end));
  }
  return shape;
}

constexpr const char* Menu = R"(<UI>
  <VStack name="Menu">
    <Text id="title"/>
    <HStack>
      <Button id="ok"><Text id="okLabel"/></Button>
      <Frame id="gap" active="false"/>
    </HStack>
  </VStack>
  <Frame name="Empty"/>
</UI>)";

TEST(VornUi, PrintsTheBuiltTreeWithTypesIdsSizesAndPositions) {
  const LevelCopy level;
  level.WriteUiXml(Menu);
  const RunResult run = level.Ui({"Menu"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_THAT(run.out, HasSubstr("XML UI \"Menu\" of sample on a 1280x720 screen (canvas 1334x750.38)\n"));
  // One line per frame in child order, indented by depth; the button's text is a frame of its
  // own, the inactive frame is shown as such.
  EXPECT_EQ(TreeShape(run.out), (std::vector<std::string>{"VStack", "  Text #title", "  HStack", "    Button #ok",
                                                           "      Text #okLabel", "    Frame #gap"}));
  EXPECT_THAT(VORN::Testing::LineFrom(run.out, "    Frame #gap"), HasSubstr("(inactive)"));
  // Each line carries a size and both positions; a text frame its text.
  const std::string title = VORN::Testing::LineFrom(run.out, "  Text #title");
  EXPECT_THAT(title, ::testing::MatchesRegex(R"(  Text #title -?[0-9.]+x-?[0-9.]+ at \(-?[0-9.]+, -?[0-9.]+\) screen \(-?[0-9.]+, -?[0-9.]+\) ".*")"));
  // The top frame is centred in the root: its centre is the screen's.
  EXPECT_THAT(VORN::Testing::LineFrom(run.out, "VStack"), HasSubstr(" at (0, 0) screen (640, 360)"));
  // The loading progress goes to standard error, nothing else.
  EXPECT_THAT(run.err, HasSubstr("loading sample: 100%"));
  EXPECT_THAT(run.err, Not(HasSubstr("vorn ui:")));
}

TEST(VornUi, TheScreenSizeSetsTheCanvas) {
  const LevelCopy level;
  level.WriteUiXml(Menu);
  // The canvas keeps the reference width: half the width doubles its height.
  const RunResult run = level.Ui({"Empty", "--size", "667x750"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("on a 667x750 screen (canvas 1334x1500)\n"));
  EXPECT_THAT(run.out, HasSubstr("\nFrame "));
}

TEST(VornUi, RefusalsSayWhyAndExitNonZero) {
  const struct {
    const char* name;
    const char* xml;  // null: no UI.xml at all
    std::vector<std::string> args;
    int exitCode;
    const char* reason;  // on standard error
  } cases[] = {
      {"no UI.xml", nullptr, {"Menu"}, 1, "vorn ui: sample has no UI.xml\n"},
      {"unknown name", Menu, {"Nope"}, 1, "vorn ui: sample has no XML UI named \"Nope\" (its names: Empty (Frame), Menu (VStack))\n"},
      {"not well-formed", "<UI>\n  <VStack name=\"Menu\">\n</UI>\n", {"Menu"}, 1, "(line 3)\n"},
      {"undeclared prefix", "<UI>\n  <Frame name=\"Menu\" bind:alpha=\"1\"/>\n</UI>\n", {"Menu"}, 1, "(line 2)\n"},
      {"state without a name", "<UI><Frame name=\"Menu\"><State numberValue=\"1\"/></Frame></UI>", {"Menu"}, 1,
       "vorn ui: building \"Menu\" failed: XML UI state must have a name.\n"},
      {"unknown include", "<UI><Frame name=\"Menu\"><include name=\"Gone\"/></Frame></UI>", {"Menu"}, 1,
       "vorn ui: Unknown XML UI \"Gone\".\n"},
      {"bad size", Menu, {"Menu", "--size", "640by480"}, 2, "vorn ui: --size 640by480 is not WIDTHxHEIGHT"},
      {"size too small", Menu, {"Menu", "--size", "8x8"}, 2, "vorn ui: --size 8x8 is not WIDTHxHEIGHT"},
  };
  for (const auto& c : cases) {
    const LevelCopy level;
    if (c.xml != nullptr) level.WriteUiXml(c.xml);
    else level.RemoveUiXml();
    const RunResult run = level.Ui(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name << "\n" << run.out << run.err;
    EXPECT_THAT(run.err, HasSubstr(c.reason)) << c.name;
  }
  // A parse error names the document and its line.
  const LevelCopy level;
  level.WriteUiXml("<UI>\n<Frame name=\"Menu\">\n");
  EXPECT_THAT(level.Ui({"Menu"}).err, HasSubstr("vorn ui: the UI.xml of sample does not parse: "));
  // A folder that is not there.
  const RunResult missing = RunVorn({"ui", (level.File("none")).string(), "Menu"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_THAT(missing.err, HasSubstr("is not a folder"));
}

TEST(VornUi, TheScreenshotIsAPictureOfTheScreenSize) {
  const LevelCopy level;
  level.WriteUiXml(Menu);
  const fs::path png = level.File("menu.png");
  const RunResult run = level.Ui({"Menu", "--size", "320x200", "--screenshot", png.string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto picture = VORN::Testing::Screenshot(png);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->Width, 320);
  EXPECT_EQ(picture->Height, 200);
  // A corner far from the centred menu shows the background.
  const VORN::Testing::Rgb corner = VORN::Testing::At(*picture, 2, 2);
  EXPECT_LT(corner.r, 60);
  EXPECT_LT(corner.g, 60);
  EXPECT_LT(corner.b, 70);
  // A file that cannot be written fails the command.
  const RunResult blocked = level.Ui({"Menu", "--screenshot", (level.File("no-folder") / "menu.png").string()});
  EXPECT_EQ(blocked.exitCode, 1);
  EXPECT_THAT(blocked.err, HasSubstr("cannot be written"));
}

// The four numbers of a tree line: its size and its centre on the screen (from the bottom-left).
struct Placed {
  float width = 0, height = 0, x = 0, y = 0;
};
// A line without them (none printed, another shape) fails the test and reads as nothing.
std::optional<Placed> PlacedOf(const std::string& line) {
  Placed placed;
  const std::size_t type = line.find(' ', line.find_first_not_of(' '));
  const std::size_t size = type == std::string::npos ? type : line.find_first_of("0123456789", type);
  const std::size_t screen = line.find(" screen (");
  if (size == std::string::npos || screen == std::string::npos ||
      std::sscanf(line.c_str() + size, "%fx%f", &placed.width, &placed.height) != 2 ||
      std::sscanf(line.c_str() + screen + 9, "%f, %f", &placed.x, &placed.y) != 2) {
    ADD_FAILURE() << "no size and screen position in \"" << line << "\"";
    return std::nullopt;
  }
  return placed;
}

// The sample's status panel: `vorn ui` prints it, and `vorn play` draws it as a row in the
// middle of the HUD's top bar, between the gold and wave counters (which end 441 pixels from the
// left at 1280 x 720) and the help button (1042 pixels from the left), a dark box with light
// text over the scene.
TEST(VornUi, TheSamplesStatusPanelIsPrintedAndPlayed) {
  const RunResult ui = RunVorn({"ui", VORN_SAMPLE_LEVEL, "StatusPanel", "--data", "hud"});
  ASSERT_EQ(ui.exitCode, 0) << ui.out << ui.err;
  EXPECT_EQ(TreeShape(ui.out), (std::vector<std::string>{"HStack", "  Text #gold", "  Text #wave", "  Text #ship"}));
  // No level script runs: the values are empty, the literal parts stand.
  EXPECT_THAT(VORN::Testing::LineFrom(ui.out, "  Text #gold"), HasSubstr("\"Gold: \""));
  const std::optional<Placed> panel = PlacedOf(VORN::Testing::LineFrom(ui.out, "HStack"));
  ASSERT_TRUE(panel.has_value()) << ui.out;
  // Canvas units to pixels: the canvas keeps the reference width of 1334 units.
  const float scale = 1280.0f / 1334.0f;
  const int left = static_cast<int>(panel->x - panel->width * scale / 2);
  const int right = static_cast<int>(panel->x + panel->width * scale / 2);
  const int top = static_cast<int>(720 - (panel->y + panel->height * scale / 2));
  EXPECT_GT(left, 441);
  EXPECT_LT(right, 1042);
  EXPECT_GE(top, 0);
  EXPECT_LT(top, 20);

  const LevelCopy scratch;
  const fs::path png = scratch.File("play.png");
  const RunResult play = RunVorn({"play", VORN_SAMPLE_LEVEL, "--headless", "--frames", "600", "--call-waves", "--screenshot", png.string()});
  ASSERT_EQ(play.exitCode, 0) << play.err;
  const auto picture = VORN::Testing::Screenshot(png);
  ASSERT_NE(picture, nullptr);
  // Inside the panel's padding: its dark background, four fifths opaque, whatever the scene
  // behind it (at most a fifth of white shows through).
  const VORN::Testing::Rgb inside = VORN::Testing::At(*picture, left + 4, top + 4);
  EXPECT_LT(inside.r, 66) << inside.r << " " << inside.g << " " << inside.b;
  EXPECT_LT(inside.g, 71);
  EXPECT_LT(inside.b, 80);
  // Its first line has light text in it.
  int light = 0;
  for (int y = top + 8; y < top + 30; ++y)
    for (int x = left + 8; x < left + 120; ++x) {
      const VORN::Testing::Rgb pixel = VORN::Testing::At(*picture, x, y);
      if (pixel.r > 180 && pixel.g > 180 && pixel.b > 180) ++light;
    }
  EXPECT_GT(light, 20);
}

}  // namespace
