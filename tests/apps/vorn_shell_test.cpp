// `vorn shell --headless` as a user runs it against the loopback stand-ins started by this test:
// the hot update's popup clicked through the drawn page, the loading, "tap to continue" and the
// hand-over at a touch; the launch page's picture; an unreachable game server leaving the popup
// open; an arcade configuration skipping the hot update; the arcade entries (--arcade with and
// without a map link, an unusable link quitting); and the usage errors.
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/servers/LocalServices.h"
#include "platform/services/LedgerServices.h"
#include "tests/apps/ScreenshotTesting.h"
#include "tests/platform/servers/ServersTesting.h"

namespace VORN {
namespace {

namespace fs = std::filesystem;
using Testing::RunVorn;
using Testing::ScratchFolder;

// The launch page's popup button "Download" (window pixels from the top-left, 540 × 960), three
// seconds in: the popup is up well before.
constexpr const char* kTimeline = R"({"events": [
  {"frame": 180, "type": "mouseMove", "x": 375, "y": 582},
  {"frame": 180, "type": "mouseDown", "button": 0, "x": 375, "y": 582},
  {"frame": 181, "type": "mouseUp", "button": 0, "x": 375, "y": 582},
  {"frame": 190, "type": "fingerDown", "finger": 0, "x": 270, "y": 700}]})";
// A touch from the start: it counts only once loading is complete.
constexpr const char* kTouch = R"({"events": [{"frame": 1, "type": "fingerDown", "finger": 0, "x": 270, "y": 700}]})";

class VornShellTest : public ::testing::Test {
 protected:
  VornShellTest() {
    services = std::make_unique<Platform::Servers::LocalServices>(
        Testing::ServicesIn(state.Root(), fs::path(VORN_SHELL_CONTENT) / "remote"));
    deployment = services->WriteDeployment().string();
    setenv("VORN_DATA_DIR", (data.Root() / "data").c_str(), 1);
    work.Write("taps.json", kTimeline);
    work.Write("touch.json", kTouch);
  }
  ~VornShellTest() override { unsetenv("VORN_DATA_DIR"); }

  // Each of `lines` in `out`, in this order.
  static void ExpectInOrder(const std::string& out, const std::vector<std::string>& lines) {
    std::size_t at = 0;
    for (const std::string& line : lines) {
      const std::size_t found = out.find(line + "\n", at);
      ASSERT_NE(found, std::string::npos) << "\"" << line << "\" missing or out of order in:\n" << out;
      at = found + line.size();
    }
  }

  ScratchFolder state;
  ScratchFolder data;
  ScratchFolder work;
  std::unique_ptr<Platform::Servers::LocalServices> services;
  std::string deployment;
};

TEST_F(VornShellTest, TheHotUpdateIsClickedThroughAndATouchHandsOver) {
  const auto run = RunVorn({"shell", "--deployment", deployment, "--headless", "--frames", "900", "--input",
                            (work.Root() / "taps.json").string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ExpectInOrder(run.out, {"state: Awake.uuid", "state: AfterAwake", "state: Start", "state: FetchResDownloadUrl",
                          "state: DoStartLoading", "state: Loading 0%", "state: LoadLanguage", "state: Loading 20%",
                          "state: Loading 80%", "state: Loading 100%", "event: Launch Scene Loaded",
                          "state: LoadingCompleted", "event: Tap To Continue", "state: TapToContinue", "hand-over"});
  EXPECT_EQ(run.out.find("Application Error"), std::string::npos) << run.out;
  // The hand-over reached the Lua host's entry, which this build does not have yet.
  EXPECT_NE(run.err.find("QuarneManager.LaunchLuaEntry: no app-level scripts in this build"), std::string::npos)
      << run.err;
  // The content was downloaded into the data folder's cache.
  EXPECT_TRUE(fs::exists(data.Root() / "data" / "fetchables" / "catalog_brack_moor.hash"));

  // The next launch of the same version has nothing to download: the page, its version text and
  // the looping tap text, and no hand-over without a tap.
  const fs::path picture = work.Root() / "page.png";
  const auto shown = RunVorn({"shell", "--deployment", deployment, "--headless", "--frames", "150", "--screenshot",
                              picture.string()});
  EXPECT_EQ(shown.exitCode, 1);
  EXPECT_NE(shown.err.find("the launch did not reach the hand-over"), std::string::npos) << shown.err;
  ExpectInOrder(shown.out, {"state: FetchResDownloadUrl", "state: LoadingCompleted"});
  const auto image = Testing::Screenshot(picture);
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->Width, 540);
  ASSERT_EQ(image->Height, 960);
  // The background, the yellow logo across the middle and light version text in the bottom-left.
  const Testing::Rgb background = Testing::At(*image, 270, 80);
  EXPECT_NEAR(background.r, 0x1B, 3);
  EXPECT_NEAR(background.g, 0x2A, 3);
  EXPECT_NEAR(background.b, 0x41, 3);
  const auto countPixels = [&image](int x0, int y0, int x1, int y1, auto test) {
    int count = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) count += test(Testing::At(*image, x, y)) ? 1 : 0;
    return count;
  };
  EXPECT_GT(countPixels(100, 320, 440, 410, [](Testing::Rgb p) { return p.r > 200 && p.g > 150 && p.b < 120; }), 500);
  EXPECT_GT(countPixels(5, 900, 150, 955, [](Testing::Rgb p) { return p.r > 120 && p.g > 120 && p.b > 130; }), 20);
}

TEST_F(VornShellTest, AnUnreachableServerLeavesThePopupOpen) {
  services->Game().SetMode(Platform::Servers::GameServerMode::Fail);
  const auto run = RunVorn({"shell", "--deployment", deployment, "--headless", "--frames", "60"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("event: Application Error (FetchBundleDownloadUrlFail)\n"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("a popup is still open after the last frame: Could not check for updates."), std::string::npos)
      << run.err;
}

TEST_F(VornShellTest, AnArcadeConfigurationLoadsWithoutTheHotUpdate) {
  work.Write("arcade.json", R"({"entryPoint": "[ARCADE]"})");
  const auto run = RunVorn({"shell", "--deployment", deployment, "--config", (work.Root() / "arcade.json").string(),
                            "--headless", "--frames", "300", "--input", (work.Root() / "touch.json").string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.find("FetchResDownloadUrl"), std::string::npos) << run.out;
  ExpectInOrder(run.out, {"state: DoStartLoading", "state: LoadingCompleted", "state: TapToContinue", "hand-over"});

  work.Write("bad.json", R"({"entryPoint": 5, "nope": true})");
  const auto bad = RunVorn({"shell", "--config", (work.Root() / "bad.json").string(), "--headless", "--frames", "5"});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_NE(bad.err.find("bad.json"), std::string::npos) << bad.err;
}

TEST_F(VornShellTest, TheArcadeEntriesMarkArcadeModeAndTheMapEntryTakesTheLink) {
  const std::string touch = (work.Root() / "touch.json").string();
  for (const std::string& link : {std::string(), std::string("vorn://play?ID=12&Name=Moor&token=s3cret")}) {
    std::vector<std::string> args{"shell", "--deployment", deployment, "--headless", "--frames", "300", "--input", touch, "--arcade"};
    if (!link.empty()) args.push_back(link);
    const auto run = RunVorn(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.find("FetchResDownloadUrl"), std::string::npos) << "arcade mode skips the hot update:\n" << run.out;
    ExpectInOrder(run.out, {"state: DoStartLoading", "state: LoadingCompleted", "hand-over"});
    if (!link.empty()) ExpectInOrder(run.out, {"arcade project: 12 (Moor), token present"});
    // The rewarded-ads SDK the program installs writes into the services ledger.
    std::vector<std::string> ads;
    for (const Platform::ServiceCall& call : Platform::LedgerServices::Read(data.Root() / "data" / "services_ledger.db")) {
      if (call.Service == "ads") ads.push_back(call.Call);
    }
    EXPECT_GE(ads.size(), 2u);
    if (ads.size() >= 2) EXPECT_EQ(std::vector<std::string>(ads.begin(), ads.begin() + 2), (std::vector<std::string>{"AddListener", "Initialize"}));
    EXPECT_EQ((run.out + run.err).find("s3cret"), std::string::npos);
  }
  const auto bad = RunVorn({"shell", "--deployment", deployment, "--headless", "--frames", "5", "--arcade",
                            "vorn://play?id=twelve&token=s3cret"});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_NE(bad.err.find("the arcade map entry found no usable link and quit"), std::string::npos) << bad.err;
  EXPECT_NE(bad.err.find("Cannot parse id in vorn://play?id=twelve&token=***"), std::string::npos) << bad.err;
  EXPECT_EQ((bad.out + bad.err).find("s3cret"), std::string::npos) << bad.out << bad.err;
  EXPECT_EQ(bad.out.find("state:"), std::string::npos) << "nothing launched";
}

TEST_F(VornShellTest, UsageErrors) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"shell", "--headless"},
           {"shell", "--headless", "--frames", "0"},
           {"shell", "--input", "x.json"},
           {"shell", "--headless", "--screenshot", "x.png"},
           {"shell", "--frames", "ten"}}) {
    const auto run = RunVorn(args);
    EXPECT_EQ(run.exitCode, 2) << ::testing::PrintToString(args) << run.err;
  }
  const auto missing = RunVorn({"shell", "--deployment", (work.Root() / "none.json").string(), "--headless", "--frames", "5"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("none.json"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace VORN
