// `vorn shell --headless` as a user runs it against the loopback stand-ins started by this test:
// the hot update's popup clicked through the drawn page, the loading, "tap to continue" and the
// hand-over at a touch; the launch page's picture; the app-level scripts taking the launch to
// the home page (their launch states at the diagnostics service, the page's picture, --report);
// the settings menu opened from the bar and from a 3D button, switching sound off into the
// preferences, closed by Escape; an unreachable game server leaving the popup open; an arcade
// configuration skipping the hot update; the arcade entries (--arcade with and without a map
// link, an unusable link quitting); the settings menu's "Restart" taking the app back through the
// launch flow to the home page; and the usage errors.
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Shell/Lua/BindPreferences.h"  // the online tests read and write the stored guest
#include "Shell/Services/QuarneManager.h"
#include "platform/build/Build.h"
#include "platform/codec/Hex.h"
#include "platform/prefs/Preferences.h"
#include "platform/host/Image.h"
#include "platform/servers/LocalServices.h"
#include "platform/services/LedgerServices.h"
#include "platform/services/ShellServiceCalls.h"
#include "tests/apps/PublishSample.h"  // the Community menu tests publish the sample
#include "tests/apps/ScreenshotTesting.h"
#include "tests/platform/servers/ServersTesting.h"
#include "vorn/brackmoor/card.pb.h"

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
// The hot update clicked through as above, the touch lifted once the home page is up, then the
// bar's settings button (window pixels).
const std::string kToSettings = R"(
  {"frame": 180, "type": "mouseMove", "x": 375, "y": 582},
  {"frame": 180, "type": "mouseDown", "button": 0, "x": 375, "y": 582},
  {"frame": 181, "type": "mouseUp", "button": 0, "x": 375, "y": 582},
  {"frame": 190, "type": "fingerDown", "finger": 0, "x": 270, "y": 700},
  {"frame": 450, "type": "fingerUp", "finger": 0, "x": 270, "y": 700},
  {"frame": 600, "type": "mouseMove", "x": 443, "y": 50},
  {"frame": 600, "type": "mouseDown", "button": 0, "x": 443, "y": 50},
  {"frame": 601, "type": "mouseUp", "button": 0, "x": 443, "y": 50},)";
// Then the menu's "Sound" switch and Escape.
const std::string kSettings = R"({"events": [)" + kToSettings + R"(
  {"frame": 640, "type": "mouseMove", "x": 270, "y": 351},
  {"frame": 640, "type": "mouseDown", "button": 0, "x": 270, "y": 351},
  {"frame": 641, "type": "mouseUp", "button": 0, "x": 270, "y": 351},
  {"frame": 680, "type": "keyDown", "key": "Escape"},
  {"frame": 681, "type": "keyUp", "key": "Escape"}]})";
// Or the menu's "Restart"; once the clouds have taken the app back to the launch page and it has
// loaded again, a touch hands over again.
const std::string kRestart = R"({"events": [)" + kToSettings + R"(
  {"frame": 640, "type": "mouseMove", "x": 270, "y": 642},
  {"frame": 640, "type": "mouseDown", "button": 0, "x": 270, "y": 642},
  {"frame": 641, "type": "mouseUp", "button": 0, "x": 270, "y": 642},
  {"frame": 900, "type": "fingerDown", "finger": 0, "x": 270, "y": 700},
  {"frame": 1150, "type": "fingerUp", "finger": 0, "x": 270, "y": 700}]})";
// With the content already downloaded: a touch from the start hands over; a drag across the
// ground, held at frame 260, released at 270; then, once the view has sprung back (0.8 s), a
// tap on the home page's red tower (a world-object button) in the middle of the screen.
constexpr const char* kTower = R"({"events": [
  {"frame": 1, "type": "fingerDown", "finger": 0, "x": 270, "y": 700},
  {"frame": 200, "type": "fingerUp", "finger": 0, "x": 270, "y": 700},
  {"frame": 230, "type": "fingerDown", "finger": 2, "x": 270, "y": 800},
  {"frame": 235, "type": "fingerMove", "finger": 2, "x": 230, "y": 760},
  {"frame": 240, "type": "fingerMove", "finger": 2, "x": 190, "y": 720},
  {"frame": 245, "type": "fingerMove", "finger": 2, "x": 150, "y": 680},
  {"frame": 270, "type": "fingerUp", "finger": 2, "x": 150, "y": 680},
  {"frame": 330, "type": "fingerDown", "finger": 1, "x": 270, "y": 420},
  {"frame": 332, "type": "fingerUp", "finger": 1, "x": 270, "y": 420}]})";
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
    work.Write("settings.json", kSettings);
    work.Write("tower.json", kTower);
    work.Write("restart.json", kRestart);
  }
  ~VornShellTest() override { unsetenv("VORN_DATA_DIR"); }

  // How many pixels of `image` inside [x0, x1) × [y0, y1) pass `test`.
  static int CountPixels(const Engine::QVBridge::Texture2D& image, int x0, int y0, int x1, int y1,
                         const std::function<bool(Testing::Rgb)>& test) {
    int count = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) count += test(Testing::At(image, x, y)) ? 1 : 0;
    return count;
  }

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

// How often `text` occurs in `out`.
std::size_t Occurrences(const std::string& out, const std::string& text) {
  std::size_t count = 0;
  for (std::size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++count;
  return count;
}

TEST_F(VornShellTest, TheHotUpdateIsClickedThroughAndATouchHandsOver) {
  const auto run = RunVorn({"shell", "--deployment", deployment, "--headless", "--frames", "900", "--input",
                            (work.Root() / "taps.json").string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ExpectInOrder(run.out, {"state: Awake.uuid", "state: AfterAwake", "state: Start", "state: FetchResDownloadUrl",
                          "state: DoStartLoading", "state: Loading 0%", "state: LoadLanguage", "state: Loading 20%",
                          "state: Loading 80%", "state: Loading 100%", "event: Launch Scene Loaded",
                          "state: LoadingCompleted", "event: Tap To Continue", "state: TapToContinue", "hand-over"});
  EXPECT_EQ(run.out.find("Application Error"), std::string::npos) << run.out;
  // Past the hand-over the app-level scripts run to the home page (the run no longer ends at the
  // hand-over: it goes on until the frames run out).
  ExpectInOrder(run.out, {"hand-over", "home page"});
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
  EXPECT_GT(CountPixels(*image, 100, 320, 440, 410, [](Testing::Rgb p) { return p.r > 200 && p.g > 150 && p.b < 120; }), 500);
  EXPECT_GT(CountPixels(*image, 5, 900, 150, 955, [](Testing::Rgb p) { return p.r > 120 && p.g > 120 && p.b > 130; }), 20);
}

// Pixel tests of the home page's pictures.
bool Ground(Testing::Rgb p) { return p.g > p.r + 20 && p.g > p.b + 30; }
// The red tower, its lit top and its darker sides.
bool Tower(Testing::Rgb p) { return p.r > 100 && p.r > p.g + 40 && p.r > p.b + 40; }
// The soft restart's pale clouds.
bool Cloud(Testing::Rgb p) { return p.r > 220 && p.g > 225 && p.b > 235; }
bool MenuPanel(Testing::Rgb p) { return std::abs(p.r - 0x2E) < 6 && std::abs(p.g - 0x3A) < 6 && std::abs(p.b - 0x55) < 6; }

TEST_F(VornShellTest, TheScriptsTakeTheLaunchToTheHomePage) {
  // Frames enough for the diagnostics sender to deliver the last records on a loaded machine.
  const fs::path picture = work.Root() / "home.png";
  const auto run = RunVorn({"shell", "--deployment", deployment, "--headless", "--frames", "720", "--input",
                            (work.Root() / "taps.json").string(), "--screenshot", picture.string(), "--report"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ExpectInOrder(run.out, {"state: LoadingCompleted", "state: TapToContinue", "hand-over", "home page"});
  EXPECT_EQ(run.err.find("[Error]"), std::string::npos) << run.err;
  // --report: the stand-ins' calls as `vorn serve --ledger` prints them.
  const std::size_t report = run.out.find("services ledger ");
  ASSERT_NE(report, std::string::npos) << run.out;
  EXPECT_GT(report, run.out.find("home page\n"));
  EXPECT_NE(run.out.find(" ads Initialize "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(" analytics LogEvent \"Tap To Continue\""), std::string::npos) << run.out;
  // The scripts time the home page's set-up: the tuner's recording carries the home page's scene, 3.
  EXPECT_NE(run.out.find(" tuner StartRecordingLoadingTime \"0\" \"0\" \"3\" "), std::string::npos) << run.out;

  // The scripts' own launch states reach the diagnostics service after the launch's, in order,
  // and the launch ends there with "Finish".
  std::string bodies;
  for (const auto& record : services->Diagnostics().Records()) bodies += record.body;
  std::size_t at = 0;
  for (const char* step : {"TapToContinue", "LuaStart", "LoadHomepage", "HomepageShown", "Finish"}) {
    // Each record is JSON text inside the batch's JSON list, so its quotes arrive escaped.
    const std::size_t found = bodies.find(R"(state\":\")" + std::string(step) + R"(\")", at);
    ASSERT_NE(found, std::string::npos) << step << " missing or out of order in:\n" << bodies;
    at = found;
  }
  // The diagnoser's properties name the app's own version.
  EXPECT_NE(bodies.find(R"(\"key\":\"version\",\"value\":\")" VORN_VERSION R"(\")"), std::string::npos) << bodies;

  // The first-day play-time tracker runs from the end of loading: the play time is kept in the
  // preferences and reported as the first session's and the first day's.
  EXPECT_NE(run.out.find(" analytics SetUserPropertyNumber \"First Session Time\" "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(" analytics SetUserPropertyNumber \"First Day Time\" "), std::string::npos) << run.out;
  const std::string preferences = Testing::ReadText(data.Root() / "data" / "preferences.json");
  EXPECT_NE(preferences.find("\"GameTime\""), std::string::npos) << preferences;
  EXPECT_NE(preferences.find("\"PlayerFirstOpenUtcTime\""), std::string::npos) << preferences;

  // The home page: the bar across the top with its green settings button, the ground, the red
  // tower in the middle, and no menu.
  const auto image = Testing::Screenshot(picture);
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->Width, 540);
  const Testing::Rgb bar = Testing::At(*image, 60, 20);
  EXPECT_LT(bar.r, 60);
  EXPECT_LT(bar.g, 70);
  EXPECT_GT(CountPixels(*image, 380, 30, 500, 70, [](Testing::Rgb p) { return p.g > 120 && p.r < 90; }), 500);
  EXPECT_TRUE(Ground(Testing::At(*image, 270, 850)));
  EXPECT_TRUE(Ground(Testing::At(*image, 50, 200)));
  EXPECT_GT(CountPixels(*image, 220, 300, 320, 400, Tower), 9000);
  EXPECT_GT(CountPixels(*image, 280, 400, 380, 540, Tower), 5000);
  EXPECT_EQ(CountPixels(*image, 40, 800, 500, 850, MenuPanel), 0);
}

TEST_F(VornShellTest, TheSettingsMenuSwitchesSoundOffAndEscapeClosesItAndTheViewDrags) {
  const fs::path preferences = data.Root() / "data" / "preferences.json";
  const fs::path closed = work.Root() / "closed.png";
  const auto run = RunVorn({"shell", "--deployment", deployment, "--headless", "--frames", "720", "--input",
                            (work.Root() / "settings.json").string(), "--screenshot", closed.string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ExpectInOrder(run.out, {"hand-over", "home page"});
  EXPECT_EQ(run.err.find("[Error]"), std::string::npos) << run.err;
  // The switch wrote the setting; the other settings stay unwritten.
  const std::string written = Testing::ReadText(preferences);
  EXPECT_NE(written.find("\"PlaySound\": 0"), std::string::npos) << written;
  EXPECT_EQ(written.find("PlayMusic"), std::string::npos) << written;
  // Escape closed the menu: the ground shows where its panel was.
  const auto home = Testing::Screenshot(closed);
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(CountPixels(*home, 40, 700, 500, 850, MenuPanel), 0);
  EXPECT_TRUE(Ground(Testing::At(*home, 50, 800)));

  // A drag moves the view: held, the tower has left the middle of the screen.
  const fs::path dragged = work.Root() / "dragged.png";
  const auto drag = RunVorn({"shell", "--deployment", deployment, "--headless", "--frames", "260", "--input",
                             (work.Root() / "tower.json").string(), "--screenshot", dragged.string()});
  ASSERT_EQ(drag.exitCode, 0) << drag.err;
  const auto moved = Testing::Screenshot(dragged);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(CountPixels(*moved, 280, 400, 380, 540, Tower), 0) << "the tower's lower right, where the ground is now";

  // The next start reads the setting back; released, the view springs back and the red tower
  // opens the same menu.
  const fs::path open = work.Root() / "open.png";
  const auto tower = RunVorn({"shell", "--deployment", deployment, "--headless", "--frames", "370", "--input",
                              (work.Root() / "tower.json").string(), "--screenshot", open.string()});
  ASSERT_EQ(tower.exitCode, 0) << tower.err;
  // The first-day play-time tracker adds to "GameTime" on every start; the settings stay as written.
  const auto settings = [](const std::string& text) {
    nlohmann::json json = nlohmann::json::parse(text);
    json.erase("GameTime");
    return json;
  };
  EXPECT_EQ(settings(Testing::ReadText(preferences)), settings(written));
  const auto menu = Testing::Screenshot(open);
  ASSERT_NE(menu, nullptr);
  EXPECT_GT(CountPixels(*menu, 40, 200, 66, 850, MenuPanel), 10000) << "the menu panel's left margin";
  EXPECT_GT(CountPixels(*menu, 40, 120, 500, 200, [](Testing::Rgb p) { return p.r > 200 && p.g > 150 && p.b < 120; }), 200)
      << "the menu's yellow title";
}

TEST_F(VornShellTest, RestartRunsTheCloudsAndTheLaunchFlowAgainToTheHomePage) {
  const fs::path picture = work.Root() / "again.png";
  const auto run = RunVorn({"shell", "--deployment", deployment, "--headless", "--frames", "1400", "--input",
                            (work.Root() / "restart.json").string(), "--screenshot", picture.string(), "--report"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err.find("[Error]"), std::string::npos) << run.err;
  // The launch runs twice, the second time from its first state again, and the scripts take
  // each to the home page. The second launch has no popup to click: the content is current, so
  // nothing asks for a second download (an open popup would have stopped it before the tap).
  const std::vector<std::string> launch = {"state: Awake.uuid", "state: Start", "state: FetchResDownloadUrl",
                                           "state: DoStartLoading", "state: Loading 100%", "state: LoadingCompleted",
                                           "state: TapToContinue", "hand-over"};
  std::vector<std::string> twice = launch;
  twice.insert(twice.end(), launch.begin(), launch.end());
  twice.push_back("home page");
  ExpectInOrder(run.out, twice);
  // The soft restart's steps in order.
  ExpectInOrder(run.err, {"[Info] Load loading scene", "[Info] Disabling GameKernel", "[Info] Destroying GameKernel",
                          "[Info] Load launch scene"});
  EXPECT_EQ(run.err.find("has already existed"), std::string::npos) << run.err;
  // The restart is recorded, and the second launch says so.
  const std::size_t restarted = run.out.find(" crashreport SetCustomKey \"Restart Time\" ");
  ASSERT_NE(restarted, std::string::npos) << run.out;
  EXPECT_GT(run.out.find(" analytics LogEvent \"App Launch\" \"{\\\"Restart\\\":true}\""), restarted) << run.out;
  // The restarted kernel runs the play-time tracker again: the same first day, no first session.
  EXPECT_NE(run.out.find(" analytics SetUserPropertyNumber \"First Day Time\" ", restarted), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find(" analytics SetUserPropertyNumber \"First Session Time\" ", restarted), std::string::npos) << run.out;

  // Back on the home page: the ground and the red tower, no menu left open.
  const auto image = Testing::Screenshot(picture);
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(Ground(Testing::At(*image, 270, 850)));
  EXPECT_GT(CountPixels(*image, 220, 300, 320, 400, Tower), 9000);
  EXPECT_EQ(CountPixels(*image, 40, 800, 500, 850, MenuPanel), 0);

  // Nearly a second after the tap on "Restart" (the content now current, so no popup to click):
  // the clouds cover the screen.
  const fs::path clouds = work.Root() / "clouds.png";
  const auto covered = RunVorn({"shell", "--deployment", deployment, "--headless", "--frames", "700", "--input",
                                (work.Root() / "restart.json").string(), "--screenshot", clouds.string()});
  ASSERT_EQ(covered.exitCode, 0) << covered.err;
  const auto cloudy = Testing::Screenshot(clouds);
  ASSERT_NE(cloudy, nullptr);
  EXPECT_GT(CountPixels(*cloudy, 0, 0, 540, 960, Cloud), 540 * 960 * 9 / 10);
}

TEST_F(VornShellTest, ANotificationDueWhileTheAppWasClosedShowsAtItsStartAndALaunchFromOneIsCounted) {
  // Two notifications an earlier run scheduled (the local package keeps its pending list in the
  // services ledger's file): one due a minute ago, one due tomorrow.
  {
    Platform::ShellServiceCalls::Settings settings;
    settings.NotificationsFile = data.Root() / "data" / std::string(Platform::LedgerServices::FileName);
    Platform::ShellServiceCalls earlier(nullptr, settings);
    Platform::PendingNotification due;
    due.Title = "Brack Moor";
    due.Body = "Your towers\nare waiting";
    due.DeliveryTime = std::chrono::system_clock::now() - std::chrono::minutes(1);
    ASSERT_EQ(earlier.Facades().Notifications->Schedule(due), 0);
    Platform::PendingNotification tomorrow = due;
    tomorrow.Body = "Tomorrow";
    tomorrow.DeliveryTime = std::chrono::system_clock::now() + std::chrono::hours(24);
    ASSERT_EQ(earlier.Facades().Notifications->Schedule(tomorrow), 1);
  }
  // Started as opened from the first one.
  const auto run = RunVorn({"shell", "--deployment", deployment, "--headless", "--frames", "720", "--input",
                            (work.Root() / "taps.json").string(), "--notification", "0", "--report"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Shown once, its text on one line; the other stays pending.
  EXPECT_EQ(Occurrences(run.out, "notification: Brack Moor: Your towers\\nare waiting\n"), 1u) << run.out;
  EXPECT_EQ(Occurrences(run.out, " notifications Show \"0\" "), 1u) << run.out;
  EXPECT_EQ(run.out.find(" notifications Show \"1\" "), std::string::npos) << run.out;
  // The scripts count the launch from the notification.
  ExpectInOrder(run.out, {"hand-over", "event: Opened From Notification"});
  EXPECT_NE(run.out.find(" analytics LogEvent \"Opened From Notification\" \"{\\\"id\\\":0}\""), std::string::npos) << run.out;

  // A launch of its own shows nothing more and counts no notification.
  const auto next = RunVorn({"shell", "--deployment", deployment, "--headless", "--frames", "300"});
  EXPECT_EQ(next.out.find("notification: "), std::string::npos) << next.out;
  EXPECT_EQ(next.out.find("Opened From Notification"), std::string::npos) << next.out;
  EXPECT_EQ(RunVorn({"shell", "--notification", "-1"}).exitCode, 2);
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
    if (ads.size() >= 2) { EXPECT_EQ(std::vector<std::string>(ads.begin(), ads.begin() + 2), (std::vector<std::string>{"AddListener", "Initialize"})); }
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

// ---- The shell's own scene: the terrain and weather that the scripts load through
// QuarneManager, drawn in the window through the home page's camera.

// An install beside the test (its own content/shell, the levels and art found from the program's
// folder as usual) whose home page has no ground of its own, and whose home page script, with
// `loads`, loads the sample's terrain and the noon weather into the shell's scene when it starts.
// Runs it to the home page from that folder and returns the picture.
std::shared_ptr<Engine::QVBridge::Texture2D> HomeOfInstall(const ScratchFolder& work, const std::string& deployment, bool loads,
                                                           const std::string& name) {
  const fs::path shell = work.Root() / name / "content" / "shell";
  fs::create_directories(shell.parent_path());
  fs::copy(VORN_SHELL_CONTENT, shell, fs::copy_options::recursive);
  nlohmann::json scene = nlohmann::json::parse(Testing::ReadText(shell / "scenes" / "Homepage.json"));
  auto& models = scene["models"];
  models.erase(std::remove_if(models.begin(), models.end(), [](const nlohmann::json& m) { return m["name"] == "Ground"; }),
               models.end());
  std::ofstream(shell / "scenes" / "Homepage.json") << scene.dump(1);
  if (loads) {
    fs::create_directories(shell / "Terrain");
    fs::copy_file(fs::path(VORN_SHELL_CONTENT).parent_path().parent_path() / "levels" / "sample" / "Terrain.json", shell / "Terrain" / "Home.json");
    nlohmann::json catalog = nlohmann::json::parse(Testing::ReadText(shell / "catalog.json"));
    catalog["assets"].push_back({{"address", "Assets/Bundles/Terrain/Home.json"}, {"type", "TextAsset"}, {"file", "Terrain/Home.json"}});
    std::ofstream(shell / "catalog.json") << catalog.dump(1);
    const fs::path script = shell / "Lua" / "Home" / "HomePage.lua.txt";
    std::string text = Testing::ReadText(script);
    const std::size_t end = text.rfind("return HomePage");
    text.insert(end, "local startHome = HomePage.Start\n"
                     "function HomePage:Start()\n"
                     "  startHome(self)\n"
                     "  QuarneManager.LoadTerrain('Assets/Bundles/Terrain/Home.json')\n"
                     "  QuarneManager.LoadWeather(0, 0, false, false, false)\n"
                     "end\n");
    std::ofstream(script) << text;
  }
  const fs::path picture = work.Root() / (name + ".png");
  const fs::path before = fs::current_path();
  fs::current_path(work.Root() / name);
  const auto run = RunVorn({"shell", "--deployment", deployment, "--headless", "--frames", "720", "--input",
                            (work.Root() / "taps.json").string(), "--screenshot", picture.string()});
  fs::current_path(before);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("home page\n"), std::string::npos) << run.out;
  // The sample's terrain names its tile set from the levels' art, which the shell's catalogue
  // does not hold: that one error, and no other.
  const std::string tileSet = "[Error] Terrain: TileSetSetting.TileSetPaths[0]: the tile set \"TileSets/Meadow\" does not resolve";
  EXPECT_EQ(Occurrences(run.err, "[Error]"), loads ? Occurrences(run.err, tileSet) : 0) << run.err;
  return Testing::Screenshot(picture);
}

TEST_F(VornShellTest, TheTerrainAndWeatherTheScriptsLoadAreDrawnInTheShellsScene) {
  const auto bare = HomeOfInstall(work, deployment, false, "bare");
  const auto loaded = HomeOfInstall(work, deployment, true, "loaded");
  ASSERT_TRUE(bare && loaded);
  // Without a ground of its own the home page's buildings stand on the clear colour; the loaded
  // terrain's flat tiles lie under them, and the weather's noon sky is the background beyond it.
  const auto Black = [](Testing::Rgb p) { return p.r < 10 && p.g < 10 && p.b < 10; };
  const auto Sky = [](Testing::Rgb p) { return p.b > 220 && p.g > 140 && p.r < 80; };
  const int area = 540 * 220;
  EXPECT_GT(CountPixels(*bare, 0, 620, 540, 840, Black), area * 9 / 10);
  EXPECT_GT(CountPixels(*loaded, 0, 620, 540, 840, Ground), area * 9 / 10);
  EXPECT_EQ(CountPixels(*bare, 0, 110, 60, 190, Sky), 0);
  EXPECT_GT(CountPixels(*loaded, 0, 110, 60, 190, Sky), 60 * 80 / 2);
  // The noon light is the models' ambient: the tower's lit top is darker than in the bare scene.
  EXPECT_LT(Testing::At(*loaded, 270, 350).r + 15, Testing::At(*bare, 270, 350).r);
}
// ---- end of the shell's own scene

// ---- The play page: the sample from the home page's "Play" to its end, the result page's
// "Defeat" and "Continue" back to the home page.

// The hot update clicked through and handed over as for the settings; then the bar's "Play"
// button (top left) and the play page's sample level (timeline events, the list left open).
const std::string kToSample = R"({"events": [
  {"frame": 180, "type": "mouseMove", "x": 375, "y": 582},
  {"frame": 180, "type": "mouseDown", "button": 0, "x": 375, "y": 582},
  {"frame": 181, "type": "mouseUp", "button": 0, "x": 375, "y": 582},
  {"frame": 190, "type": "fingerDown", "finger": 0, "x": 270, "y": 700},
  {"frame": 450, "type": "fingerUp", "finger": 0, "x": 270, "y": 700},
  {"frame": 600, "type": "mouseMove", "x": 57, "y": 50},
  {"frame": 600, "type": "mouseDown", "button": 0, "x": 57, "y": 50},
  {"frame": 601, "type": "mouseUp", "button": 0, "x": 57, "y": 50},
  {"frame": 640, "type": "mouseMove", "x": 270, "y": 455},
  {"frame": 640, "type": "mouseDown", "button": 0, "x": 270, "y": 455},
  {"frame": 641, "type": "mouseUp", "button": 0, "x": 270, "y": 455})";
// How the scripts log the end of the sample played headless: seeded as `vorn simulate` seeds it,
// it is the same game, lost at tick 4,222 (16 ticks a second), whenever and however fast it runs.
constexpr const char* kSampleLost = "[Info] LevelPlay: defeat after 263875 ms\n";
TEST_F(VornShellTest, PlayStartsTheSampleAndItsDefeatShowsTheResultPageUntilContinue) {
  // The hot update clicked through and handed over as for the settings; then the bar's "Play"
  // button (top left), the play page's sample level; the level runs 8 ticks a frame, so the
  // sample is lost (4,222 ticks) well before frame 1400, when "Continue" is clicked.
  const std::string& toLevel = kToSample;
  work.Write("level.json", toLevel + "]}");
  work.Write("continue.json", toLevel + R"(,
  {"frame": 1400, "type": "mouseMove", "x": 270, "y": 595},
  {"frame": 1400, "type": "mouseDown", "button": 0, "x": 270, "y": 595},
  {"frame": 1401, "type": "mouseUp", "button": 0, "x": 270, "y": 595}]})");
  const auto Defeat = [](Testing::Rgb p) { return p.r > 180 && p.g < 120 && p.b < 110; };
  const auto Victory = [](Testing::Rgb p) { return p.r > 200 && p.g > 160 && p.b < 120; };

  // While the level plays at its own pace (frame 800), it is drawn in the window as `vorn play`
  // draws it: the sample's grass over a good part of the picture (the HUD and the level's panels
  // cover much of a portrait screen), the home page's tower gone, and the HUD over the ground.
  const fs::path during = work.Root() / "playing.png";
  const auto playing = RunVorn({"shell", "--deployment", deployment, "--headless", "--frames", "800",
                                "--input", (work.Root() / "level.json").string(), "--screenshot", during.string()});
  ASSERT_EQ(playing.exitCode, 0) << playing.err;
  EXPECT_EQ(playing.err.find("[Error]"), std::string::npos) << playing.err;
  EXPECT_EQ(playing.err.find("LevelPlay: defeat"), std::string::npos) << "still playing: " << playing.err;
  EXPECT_EQ(playing.out.find("home page"), std::string::npos) << playing.out;
  const auto level = Testing::Screenshot(during);
  ASSERT_NE(level, nullptr);
  const auto Grass = [](Testing::Rgb p) { return p.g > p.r + 15 && p.g > p.b + 30; };
  EXPECT_GT(CountPixels(*level, 0, 0, 540, 960, Grass), 540 * 960 / 5) << "the level's ground";
  EXPECT_LT(CountPixels(*level, 220, 300, 320, 400, Tower), 2000) << "no home page tower under the level";

  // Ended on the result page: its red "Defeat" title, no gold "Victory".
  const fs::path shown = work.Root() / "result.png";
  const auto result = RunVorn({"shell", "--deployment", deployment, "--headless", "--frames", "1390", "--level-steps", "8",
                               "--input", (work.Root() / "level.json").string(), "--screenshot", shown.string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err.find("[Error]"), std::string::npos) << result.err;
  const std::size_t defeat = result.err.find(kSampleLost);
  ASSERT_NE(defeat, std::string::npos) << result.err;
  EXPECT_NE(result.err.find("ResultPage: Defeat", defeat), std::string::npos) << result.err;
  ExpectInOrder(result.out, {"hand-over", "home page"});
  const auto page = Testing::Screenshot(shown);
  ASSERT_NE(page, nullptr);
  EXPECT_GT(CountPixels(*page, 110, 380, 430, 450, Defeat), 800);
  EXPECT_EQ(CountPixels(*page, 110, 380, 430, 450, Victory), 0);

  // "Continue": the result page closes over the home page.
  const fs::path home = work.Root() / "home.png";
  const auto back = RunVorn({"shell", "--deployment", deployment, "--headless", "--frames", "1460", "--level-steps", "8",
                             "--input", (work.Root() / "continue.json").string(), "--screenshot", home.string()});
  ASSERT_EQ(back.exitCode, 0) << back.err;
  ExpectInOrder(back.out, {"hand-over", "home page"});
  EXPECT_NE(back.err.find("ResultPage: home"), std::string::npos) << back.err;
  const auto after = Testing::Screenshot(home);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(CountPixels(*after, 110, 350, 430, 610, MenuPanel), 0);
  EXPECT_GT(CountPixels(*after, 220, 300, 320, 400, Tower), 9000);

  // The option is for headless runs, one to 64 steps.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"shell", "--level-steps", "8"}, {"shell", "--headless", "--frames", "5", "--level-steps", "0"}}) {
    EXPECT_EQ(RunVorn(args).exitCode, 2) << ::testing::PrintToString(args);
  }
}
// `--dev`: the level played from the scripts is in developer mode, so its HUD has the debug panel
// and the panel's switches act; with the kept "ShowPropLayerInfo" switch on, the level scene's
// prop-layer overlay lists the terrain's loaded layers in yellow over the level's top-left corner.
// The same run with the switch off is the picture without it.
TEST_F(VornShellTest, DeveloperModeGivesThePlayedLevelTheDebugSwitchesAndThePropLayerOverlayShows) {
  work.Write("level.json", kToSample + "]}");
  const fs::path preferences = data.Root() / "data" / Platform::Preferences::FileName;
  fs::create_directories(preferences.parent_path());
  const auto play = [&](bool switchOn, const std::string& name) {
    Platform::Preferences(preferences).SetInt("DebugToggle/ShowPropLayerInfo", switchOn ? 1 : 0);
    const fs::path picture = work.Root() / name;
    const auto run = RunVorn({"shell", "--deployment", deployment, "--headless", "--frames", "800", "--dev", "--input",
                              (work.Root() / "level.json").string(), "--screenshot", picture.string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.find("[Error]"), std::string::npos) << run.err;
    return Testing::Screenshot(picture);
  };
  const auto shown = play(true, "layers.png");
  const auto hidden = play(false, "plain.png");
  ASSERT_TRUE(shown && hidden);
  // The overlay's pale yellow (red and green alike, blue at 0.4 of them), antialiased over the sky.
  const auto Overlay = [](Testing::Rgb p) { return p.r > 150 && std::abs(p.r - p.g) < 8 && p.b * 2 < p.r && p.b * 10 > p.r * 3; };
  const int with = CountPixels(*shown, 0, 110, 260, 160, Overlay);
  const int without = CountPixels(*hidden, 0, 110, 260, 160, Overlay);
  EXPECT_GT(with, without + 300) << with << " " << without;
  EXPECT_TRUE(RunVorn({"shell", "--help"}).out.find("--dev") != std::string::npos);
}
// ---- end of the play page

// ---- the settings menu's language row and debug command line ----
// Settings opened from the bar; with `tapLanguage`, the menu's language row (below "Close") is
// tapped once. The run ends with the menu open.
std::string LanguageTimeline(bool tapLanguage) {
  std::string events = R"({"events": [)" + kToSettings;
  if (tapLanguage) {
    events += R"(
  {"frame": 640, "type": "mouseMove", "x": 270, "y": 829},
  {"frame": 640, "type": "mouseDown", "button": 0, "x": 270, "y": 829},
  {"frame": 641, "type": "mouseUp", "button": 0, "x": 270, "y": 829},)";
  }
  events.pop_back();  // the last comma
  return events + "]}";
}

// The menu's yellow title, its white row labels, and the debug command line's field.
bool Yellow(Testing::Rgb p) { return p.r > 200 && p.g > 150 && p.b < 120; }
bool White(Testing::Rgb p) { return p.r > 200 && p.g > 200 && p.b > 200; }
bool DebugField(Testing::Rgb p) { return std::abs(p.r - 0x1C) < 6 && std::abs(p.g - 0x24) < 6 && std::abs(p.b - 0x36) < 6; }

TEST_F(VornShellTest, TheSettingsMenusLanguageRowSwitchesTheTextsAtOnceAndTheNextStartKeepsIt) {
  work.Write("open.json", LanguageTimeline(false));
  work.Write("language.json", LanguageTimeline(true));
  const fs::path preferences = data.Root() / "data" / "preferences.json";
  struct Shot {
    int title = 0;   // yellow pixels of the title
    int labels = 0;  // white pixels of the row labels
    int field = 0;   // pixels of the debug command line's field
  };
  const auto shoot = [&](const char* timeline, const char* picture) {
    const fs::path file = work.Root() / picture;
    const auto run = RunVorn({"shell", "--deployment", deployment, "--headless", "--frames", "720", "--input",
                              (work.Root() / timeline).string(), "--screenshot", file.string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.find("[Error]"), std::string::npos) << run.err;
    Shot shot;
    const auto image = Testing::Screenshot(file);
    if (image == nullptr) {
      ADD_FAILURE() << "no screenshot " << picture;
      return shot;
    }
    shot.title = CountPixels(*image, 40, 120, 500, 200, Yellow);
    shot.labels = CountPixels(*image, 60, 200, 300, 720, White);
    shot.field = CountPixels(*image, 60, 870, 290, 930, DebugField);
    return shot;
  };
  const Shot english = shoot("open.json", "english.png");
  EXPECT_EQ(Testing::ReadText(preferences).find("\"Localization.Language\": \"German\""), std::string::npos);
  // The tap on the language row chooses the next language, stored at once; the open menu's
  // title and labels show it in the same run.
  const Shot german = shoot("language.json", "german.png");
  const std::string written = Testing::ReadText(preferences);
  EXPECT_NE(written.find("\"Localization.Language\": \"German\""), std::string::npos) << written;
  EXPECT_GT(english.title, 200);
  EXPECT_NE(german.title, english.title) << "\"Einstellungen\" is not \"Settings\"";
  EXPECT_NE(german.labels, english.labels);
  // The next start opens the menu in German.
  const Shot again = shoot("open.json", "again.png");
  EXPECT_EQ(again.title, german.title);
  EXPECT_EQ(again.labels, german.labels);
  EXPECT_NE(Testing::ReadText(preferences).find("\"Localization.Language\": \"German\""), std::string::npos);
  // The debug command line is there in development builds only.
  if (Platform::Build::IsDevelopmentBuild) EXPECT_GT(english.field, 5000);
  else EXPECT_EQ(english.field, 0);
}

// The debug command line: a tap on its field gives it the keyboard, so Escape ends the edit
// instead of closing the menu; "Run" with nothing typed shows that the command is unknown.
TEST_F(VornShellTest, TheDebugCommandLineKeepsEscapeWhileEditingAndRunsItsCommand) {
  if (!Platform::Build::IsDevelopmentBuild) GTEST_SKIP() << "the debug command line is in development builds only";
  work.Write("debug.json", R"({"events": [)" + kToSettings + R"(
  {"frame": 640, "type": "mouseMove", "x": 176, "y": 901},
  {"frame": 640, "type": "mouseDown", "button": 0, "x": 176, "y": 901},
  {"frame": 641, "type": "mouseUp", "button": 0, "x": 176, "y": 901},
  {"frame": 660, "type": "keyDown", "key": "Escape"},
  {"frame": 661, "type": "keyUp", "key": "Escape"},
  {"frame": 680, "type": "mouseMove", "x": 335, "y": 901},
  {"frame": 680, "type": "mouseDown", "button": 0, "x": 335, "y": 901},
  {"frame": 681, "type": "mouseUp", "button": 0, "x": 335, "y": 901}]})");
  const fs::path file = work.Root() / "debug.png";
  const auto run = RunVorn({"shell", "--deployment", deployment, "--headless", "--frames", "720", "--input",
                            (work.Root() / "debug.json").string(), "--screenshot", file.string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err.find("[Error]"), std::string::npos) << run.err;
  const auto image = Testing::Screenshot(file);
  ASSERT_NE(image, nullptr);
  EXPECT_GT(CountPixels(*image, 40, 200, 66, 850, MenuPanel), 10000) << "the menu is still open";
  EXPECT_GT(CountPixels(*image, 385, 870, 472, 930, Yellow), 50) << "the command's result beside \"Run\"";
}
// ---- end of the settings menu's language row and debug command line ----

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

// ---- The "Community levels" menu: the published sample listed, then downloaded and played.

// The hot update clicked through and the touch lifted once the home page is up, as above.
const std::string kToHome = R"(
  {"frame": 180, "type": "mouseMove", "x": 375, "y": 582},
  {"frame": 180, "type": "mouseDown", "button": 0, "x": 375, "y": 582},
  {"frame": 181, "type": "mouseUp", "button": 0, "x": 375, "y": 582},
  {"frame": 190, "type": "fingerDown", "finger": 0, "x": 270, "y": 700},
  {"frame": 450, "type": "fingerUp", "finger": 0, "x": 270, "y": 700})";

// A mouse click at window pixel (x, y) in frame `frame`, as timeline events.
std::string ClickAt(int frame, int x, int y) {
  const std::string at = R"(, "x": )" + std::to_string(x) + R"(, "y": )" + std::to_string(y) + "}";
  const std::string f = R"({"frame": )" + std::to_string(frame);
  return ",\n  " + f + R"(, "type": "mouseMove")" + at + ",\n  " + f + R"(, "type": "mouseDown", "button": 0)" + at + ",\n  " +
         R"({"frame": )" + std::to_string(frame + 1) + R"(, "type": "mouseUp", "button": 0)" + at;
}

// The play page's "Preview the sample" (under the duel): the level scene's preview mode, whose
// host the scripts give the sample's simple world in place of the home page, until Escape (the
// back key: a simple world binds no HUD) takes the scripts home again.
TEST_F(VornShellTest, ThePreviewShowsTheSamplesSimpleWorldUntilEscapeGoesHome) {
  work.Write("preview.json", R"({"events": [)" + kToHome + ClickAt(600, 57, 50) + ClickAt(640, 270, 577) + R"(,
  {"frame": 760, "type": "keyDown", "key": "Escape"},
  {"frame": 761, "type": "keyUp", "key": "Escape"}]})");
  const fs::path home = work.Root() / "home.png";
  const auto run = RunVorn({"shell", "--deployment", deployment, "--headless", "--frames", "800", "--input",
                            (work.Root() / "preview.json").string(), "--screenshot", home.string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err.find("[Error]"), std::string::npos) << run.err;
  ExpectInOrder(run.err, {"[Info] LevelPlay: previewing sample", "[Info] LevelPlay: the preview of sample closed"});
  const auto after = Testing::Screenshot(home);
  ASSERT_NE(after, nullptr);
  EXPECT_GT(CountPixels(*after, 220, 300, 320, 400, Tower), 9000) << "the home page again";
  // While it shows, the level scene's HUD keeps its top bar (gold, waves, help and fast-forward
  // buttons, the objective banner under it) folded, since a simple world binds no HUD, while the
  // sample's own script-built panel is drawn.
  work.Write("previewing.json", R"({"events": [)" + kToHome + ClickAt(600, 57, 50) + ClickAt(640, 270, 577) + "]}");
  const fs::path shown = work.Root() / "preview.png";
  const auto showing = RunVorn({"shell", "--deployment", deployment, "--headless", "--frames", "740", "--input",
                                (work.Root() / "previewing.json").string(), "--screenshot", shown.string()});
  ASSERT_EQ(showing.exitCode, 0) << showing.err;
  const auto preview = Testing::Screenshot(shown);
  ASSERT_NE(preview, nullptr);
  const auto Lit = [](Testing::Rgb p) { return p.r + p.g + p.b > 90; };
  EXPECT_EQ(CountPixels(*preview, 0, 0, 540, 64, Lit), 0) << "no top bar";
  EXPECT_GT(CountPixels(*preview, 230, 466, 310, 494, [](Testing::Rgb p) { return p.b > 150 && p.r < 120; }), 500)
      << "the script's panel";
}

// The result page's reward: the sample's defeat gives 10 gems, added when "Continue" leaves the
// page and saved with the profile (the game server's "profile/save" follows). "Watch an ad to double it" (shown while an ad is ready) plays
// the local ad: watched to the end (5 s of countdown) it doubles the reward; skipped (after 1 s
// headless, the deployment's "ads_result") it does not.
TEST_F(VornShellTest, TheResultPagesRewardIsDoubledByAWatchedAdAndAddedOnce) {
  const std::string toResult = R"({"events": [)" + kToHome + ClickAt(600, 57, 50) + ClickAt(640, 270, 455);
  work.Write("result.json", toResult + "]}");
  work.Write("ad.json", toResult + ClickAt(1400, 270, 516) + ClickAt(1760, 270, 595) + "]}");
  const auto Purple = [](Testing::Rgb p) { return std::abs(p.r - 0x7A) < 8 && std::abs(p.g - 0x4E) < 8 && std::abs(p.b - 0x9E) < 8; };

  // The page offers the ad while one is ready.
  const fs::path shown = work.Root() / "reward.png";
  const auto page = RunVorn({"shell", "--deployment", deployment, "--headless", "--frames", "1390", "--level-steps", "8",
                             "--input", (work.Root() / "result.json").string(), "--screenshot", shown.string()});
  ASSERT_EQ(page.exitCode, 0) << page.err;
  EXPECT_NE(page.err.find(kSampleLost), std::string::npos) << page.err;
  EXPECT_NE(page.err.find("[Info] ResultPage: Defeat, reward 10\n"), std::string::npos) << page.err;
  const auto image = Testing::Screenshot(shown);
  ASSERT_NE(image, nullptr);
  EXPECT_GT(CountPixels(*image, 80, 490, 460, 540, Purple), 8000) << "the ad button";

  struct Case {
    const char* adsResult;
    std::vector<std::string> lines;  // in this order
  };
  const Case cases[] = {
      {"finished", {"[Info] ResultPage: ad requested", "[Info] ResultPage: ad watched, reward doubled to 20",
                    "[Info] DataManager: 20 gems added, 20 in all", "[Info] ResultPage: 20 gems granted"}},
      {"skipped", {"[Info] ResultPage: ad requested", "[Info] ResultPage: ad not watched, reward stays 10",
                   "[Info] DataManager: 10 gems added, 10 in all", "[Info] ResultPage: 10 gems granted"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.adsResult);
    // The same stand-ins, a fresh install whose deployment scripts the local ads' result.
    nlohmann::json settings = nlohmann::json::parse(Testing::ReadText(deployment));
    settings["services"]["ads_result"] = c.adsResult;
    // Beside the original: its paths are relative to its folder.
    const fs::path adsDeployment = fs::path(deployment).parent_path() / (std::string("ads-") + c.adsResult + ".json");
    std::ofstream(adsDeployment, std::ios::binary) << settings.dump();
    setenv("VORN_DATA_DIR", (data.Root() / c.adsResult).c_str(), 1);
    const auto run = RunVorn({"shell", "--deployment", adsDeployment.string(), "--headless", "--frames",
                              "1800", "--level-steps", "8", "--input", (work.Root() / "ad.json").string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.find("[Error]"), std::string::npos) << run.err;
    const std::size_t requested = run.err.find(c.lines[0]);
    ASSERT_NE(requested, std::string::npos) << run.err;
    ExpectInOrder(run.err.substr(requested), c.lines);
    EXPECT_EQ(run.err.find("gems added", run.err.find("gems added") + 1), std::string::npos) << "added once";
    EXPECT_NE(run.err.find("NetworkManager: profile saved", run.err.find("gems added")), std::string::npos) << run.err;
  }
  setenv("VORN_DATA_DIR", (data.Root() / "data").c_str(), 1);
}
// From the home page: the bottom-left "Community levels" button at frame 600 and, once the list
// is in, its first row at frame 660.
const std::string kCommunity = R"({"events": [)" + kToHome + ClickAt(600, 130, 905) + ClickAt(660, 270, 300) + "]}";

using Testing::PublishSample;

TEST_F(VornShellTest, TheCommunityMenuListsThePublishedSampleAndPlaysItAfterItsDownload) {
  PublishSample(*services);
  work.Write("community.json", kCommunity);

  // Stopped with the list on the screen: the sample's row under the menu's title.
  const fs::path listed = work.Root() / "community.png";
  const auto list = RunVorn({"shell", "--deployment", deployment, "--headless", "--frames", "650", "--input",
                             (work.Root() / "community.json").string(), "--screenshot", listed.string()});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  EXPECT_NE(list.err.find("[Info] Community levels: 1 listed: sample\n"), std::string::npos) << list.err;
  const auto image = Testing::Screenshot(listed);
  ASSERT_NE(image, nullptr);
  EXPECT_GT(CountPixels(*image, 60, 250, 480, 350, [](Testing::Rgb p) { return std::abs(p.r - 0x3E) < 6 && std::abs(p.b - 0x8E) < 6; }), 10000)
      << "the first row's blue";
  EXPECT_EQ(CountPixels(*image, 60, 400, 480, 500, [](Testing::Rgb p) { return std::abs(p.r - 0x3E) < 6 && std::abs(p.b - 0x8E) < 6; }), 0)
      << "no second row";

  // Chosen: downloaded into the cache, checked, and played as the level scene (8 ticks a frame)
  // to its end, after which the home page is back with the result page.
  const auto play = RunVorn({"shell", "--deployment", deployment, "--headless", "--frames", "1500", "--level-steps", "8",
                             "--input", (work.Root() / "community.json").string()});
  ASSERT_EQ(play.exitCode, 0) << play.err;
  EXPECT_EQ(play.err.find("[Error]"), std::string::npos) << play.err;
  const std::size_t playing = play.err.find("[Info] Community levels: playing sample\n");
  ASSERT_NE(playing, std::string::npos) << play.err;
  EXPECT_LT(play.err.find("[Info] Downloading sample returns 0 and "), playing);
  EXPECT_TRUE(fs::exists(data.Root() / "data" / "map_cache" / "1" / "bundle.data"));
  // The published sample plays the bundled sample's game.
  const std::size_t defeat = play.err.find(kSampleLost, playing);
  ASSERT_NE(defeat, std::string::npos) << play.err;
  EXPECT_NE(play.err.find("ResultPage: Defeat", defeat), std::string::npos) << play.err;
  ExpectInOrder(play.out, {"hand-over", "home page"});
}
// The sample's level data asks for a landscape screen: the portrait shell turns to 960 x 540 for
// it, draws the level and its HUD over the whole of that, and stays turned on the way back, where
// the home page's buttons and menus are where the wide screen shows them.
TEST_F(VornShellTest, APublishedLandscapeLevelTurnsTheScreenAndTheHomePageFollows) {
  PublishSample(*services);
  work.Write("community.json", kCommunity);

  // Playing at its own pace: the picture is landscape; the camera at rest frames the whole map,
  // whose ground reaches into the right part the portrait screen did not have, and once the top
  // bar has slid in (3.3 s after the level starts, which follows the clicks at frames 600 and 660
  // and the download; the bar takes a second) the HUD's minimap under it sits in the wide
  // screen's top-right corner (its frame is a dark, see-through panel, over the sky there).
  const fs::path during = work.Root() / "landscape.png";
  const auto playing = RunVorn({"shell", "--deployment", deployment, "--headless", "--frames", "1140", "--input",
                                (work.Root() / "community.json").string(), "--screenshot", during.string()});
  ASSERT_EQ(playing.exitCode, 0) << playing.err;
  EXPECT_EQ(playing.err.find("[Error]"), std::string::npos) << playing.err;
  ASSERT_NE(playing.err.find("[Info] Community levels: playing sample\n"), std::string::npos) << playing.err;
  const auto level = Testing::Screenshot(during);
  ASSERT_NE(level, nullptr);
  ASSERT_EQ(level->Width, 960);
  ASSERT_EQ(level->Height, 540);
  const auto Grass = [](Testing::Rgb p) { return p.g > p.r + 15 && p.g > p.b + 30; };
  EXPECT_GT(CountPixels(*level, 0, 0, 960, 540, Grass), 960 * 540 / 4) << "the level's ground";
  EXPECT_GT(CountPixels(*level, 540, 0, 960, 540, Grass), 420 * 540 / 4) << "the ground right of the portrait width";
  const auto MinimapFrame = [](Testing::Rgb p) { return p.r < 40 && p.g < 80 && p.b < 100; };
  EXPECT_GT(CountPixels(*level, 795, 72, 945, 158, MinimapFrame), 300) << "the minimap in the top-right corner";

  // Played to its end (8 ticks a frame); the result page's "Continue" and then the bar's
  // "Community levels" clicked where the wide screen shows them: the menu opens whole within
  // the screen and lists the sample again.
  work.Write("again.json", R"({"events": [)" + kToHome + ClickAt(600, 130, 905) + ClickAt(660, 270, 300) +
                               ClickAt(1400, 480, 335) + ClickAt(1460, 70, 510) + "]}");
  const fs::path home = work.Root() / "home.png";
  const auto back = RunVorn({"shell", "--deployment", deployment, "--headless", "--frames", "1520", "--level-steps", "8",
                             "--input", (work.Root() / "again.json").string(), "--screenshot", home.string()});
  ASSERT_EQ(back.exitCode, 0) << back.err;
  EXPECT_EQ(back.err.find("[Error]"), std::string::npos) << back.err;
  ExpectInOrder(back.out, {"hand-over", "home page"});
  const std::size_t returned = back.err.find("[Info] ResultPage: home\n", back.err.find(kSampleLost));
  ASSERT_NE(returned, std::string::npos) << back.err;
  EXPECT_NE(back.err.find("[Info] Community levels: 1 listed: sample\n", returned), std::string::npos) << back.err;
  const auto page = Testing::Screenshot(home);
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->Width, 960);
  ASSERT_EQ(page->Height, 540);
  const auto Row = [](Testing::Rgb p) { return std::abs(p.r - 0x3E) < 6 && std::abs(p.b - 0x8E) < 6; };
  const auto CloseButton = [](Testing::Rgb p) { return std::abs(p.r - 0x5C) < 6 && std::abs(p.g - 0x67) < 6 && std::abs(p.b - 0x7D) < 6; };
  EXPECT_GT(CountPixels(*page, 360, 140, 600, 200, Row), 6000) << "the sample's row";
  EXPECT_GT(CountPixels(*page, 360, 60, 600, 100, Yellow), 300) << "the menu's title";
  EXPECT_GT(CountPixels(*page, 370, 440, 590, 478, CloseButton), 5000) << "the menu's Close button";
  EXPECT_GT(CountPixels(*page, 350, 47, 610, 493, MenuPanel), 60000) << "the menu's panel";
}

// The picture the stand-in serves for a project, as `vorn serve` makes them: 96 x 64 pixels, red
// rising from left to right, blue fixed.
std::string ProjectPicture() {
  Platform::Host::Image image;
  image.Width = 96;
  image.Height = 64;
  image.Pixels.resize(static_cast<std::size_t>(image.Width) * image.Height * 4);
  for (int y = 0; y < image.Height; ++y) {
    for (int x = 0; x < image.Width; ++x) {
      std::uint8_t* pixel = &image.Pixels[(static_cast<std::size_t>(y) * image.Width + x) * 4];
      pixel[0] = static_cast<std::uint8_t>(40 + x * 2);
      pixel[1] = static_cast<std::uint8_t>(60 + y * 2);
      pixel[2] = 70;
      pixel[3] = 255;
    }
  }
  return Platform::Host::EncodePng(Platform::Host::View(image));
}

TEST_F(VornShellTest, TheCommunityRowsShowEachProjectsPictureOrThePlaceholder) {
  // Project 1 with a picture, project 2 with bytes that are no image.
  Platform::Servers::ContentPlatform& platform = services->Publishing();
  platform.Publish({1, "pictured", Platform::Servers::PublishedUser{"vorn", "", "VORN"}, "", ProjectPicture()});
  platform.Publish({2, "plain", Platform::Servers::PublishedUser{"vorn", "", "VORN"}, "", "not a picture"});
  work.Write("menu.json", R"({"events": [)" + kToHome + ClickAt(600, 130, 905) + "]}");
  const fs::path shot = work.Root() / "pictures.png";
  const auto run = RunVorn({"shell", "--deployment", deployment, "--headless", "--frames", "720", "--input",
                            (work.Root() / "menu.json").string(), "--screenshot", shot.string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("[Info] Community levels: picture of pictured shown\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("[Info] Community levels: no picture for plain (-1)\n"), std::string::npos) << run.err;
  const auto image = Testing::Screenshot(shot);
  ASSERT_NE(image, nullptr);
  // The rows' picture squares (window pixels, inside the 69 x 46 the picture covers).
  const auto Picture = [](Testing::Rgb p) { return std::abs(p.b - 70) < 10 && p.g > 50; };
  const auto Placeholder = [](Testing::Rgb p) { return std::abs(p.r - 0x56) < 8 && std::abs(p.g - 0x61) < 8 && std::abs(p.b - 0x7A) < 8; };
  EXPECT_GT(CountPixels(*image, 88, 283, 147, 319, Picture), 1800) << "the first row's picture";
  EXPECT_EQ(CountPixels(*image, 88, 283, 147, 319, Placeholder), 0);
  // Drawn the right way round: red grows from left to right.
  EXPECT_LT(Testing::At(*image, 90, 300).r + 40, Testing::At(*image, 145, 300).r);
  EXPECT_GT(CountPixels(*image, 88, 369, 147, 405, Placeholder), 1800) << "the second row's placeholder";
  EXPECT_EQ(CountPixels(*image, 88, 369, 147, 405, Picture), 0);
}
// ---- end of the "Community levels" menu

// ---- The store menu: the catalogue's products offered; "Buy" through the dialog to the scripts.

// From the home page: the bottom-right "Store" button at frame 600, then the first product's row
// at frame 660.
const std::string kStore = R"({"events": [)" + kToHome + ClickAt(600, 440, 905) + ClickAt(660, 270, 300) + "]}";

TEST_F(VornShellTest, TheStoreMenuOffersTheCatalogueAndBuysThroughTheDialog) {
  work.Write("store.json", kStore);
  const std::string input = (work.Root() / "store.json").string();
  // Answered "buy": the store hands the purchase to the scripts' BuyProduct once.
  const auto bought = RunVorn({"shell", "--deployment", deployment, "--headless", "--frames", "760", "--input", input,
                               "--store-answer", "buy", "--report"});
  ASSERT_EQ(bought.exitCode, 0) << bought.err;
  EXPECT_EQ(bought.err.find("[Error]"), std::string::npos) << bought.err;
  EXPECT_NE(bought.err.find("[Info] Store: 4 offered: gems.small, gems.medium, gems.large, starter.bundle\n"), std::string::npos)
      << bought.err;
  const std::size_t handed = bought.err.find("[Info] Store: bought gems.small\n");
  ASSERT_NE(handed, std::string::npos) << bought.err;
  EXPECT_EQ(bought.err.find("[Info] Store: bought", handed + 1), std::string::npos) << "handed over once";
  EXPECT_NE(bought.out.find(" store Purchased \"gems.small\" "), std::string::npos) << bought.out;

  // Cancelled in the dialog, on a fresh install: nothing reaches the scripts.
  setenv("VORN_DATA_DIR", (data.Root() / "cancelled").c_str(), 1);
  const auto cancelled = RunVorn({"shell", "--deployment", deployment, "--headless", "--frames", "760", "--input", input,
                                  "--store-answer", "cancel", "--report"});
  ASSERT_EQ(cancelled.exitCode, 0) << cancelled.err;
  EXPECT_NE(cancelled.err.find("[Info] Going to buy product: gems.small\n"), std::string::npos) << cancelled.err;
  EXPECT_EQ(cancelled.err.find("Store: bought"), std::string::npos) << cancelled.err;
  EXPECT_EQ(cancelled.out.find(" store Purchased "), std::string::npos) << cancelled.out;
}
// The store page from its button, a first "Buy" at frame 660 and a second at 800.
const std::string kStoreOnly = R"({"events": [)" + kToHome + ClickAt(600, 440, 905) + "]}";
const std::string kBuyTwice = R"({"events": [)" + kToHome + ClickAt(600, 440, 905) + ClickAt(660, 270, 300) +
                              ClickAt(800, 270, 300) + "]}";


TEST_F(VornShellTest, TheServerGrantsABoughtGemPackOnceAndTheStoreSellsTheNextOne) {
  work.Write("twice.json", kBuyTwice);
  const auto run = RunVorn({"shell", "--deployment", deployment, "--headless", "--frames", "950", "--input",
                            (work.Root() / "twice.json").string(), "--store-answer", "buy", "--report"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err.find("[Error]"), std::string::npos) << run.err;
  // The server's catalogue offered; each purchase granted its 80 gems once, then confirmed, so
  // the second "Buy" is not kept waiting.
  EXPECT_NE(run.err.find("[Info] Store: 4 offered: gems.small, gems.medium, gems.large, starter.bundle\n"), std::string::npos)
      << run.err;
  ExpectInOrder(run.err, {"[Info] DataManager: gems.small granted 80 gems (0 -> 80)",
                          "[Info] DataManager: gems.small granted 80 gems (80 -> 160)"});
  EXPECT_EQ(Occurrences(run.err, " granted 80 gems "), 2u) << run.err;
  EXPECT_EQ(run.err.find("Please wait, purchase in progress"), std::string::npos) << run.err;
  EXPECT_EQ(Occurrences(run.out, " store Purchased \"gems.small\" "), 2u) << run.out;
  EXPECT_EQ(Occurrences(run.out, " store ConfirmPendingPurchase \"gems.small\" "), 2u) << run.out;
  EXPECT_EQ(Occurrences(run.out, "\"closed\""), 2u) << run.out;
  // The gems are saved with the profile.
  ExpectInOrder(run.err, {"(80 -> 160)", "[Info] NetworkManager: profile saved"});
}

TEST_F(VornShellTest, APurchaseMadeWhileTheServerCannotGrantItIsGrantedOnceAtTheNextLaunch) {
  work.Write("store.json", kStore);
  work.Write("open.json", kStoreOnly);
  // Bought while the server's check is down: not granted, not confirmed, still open in the
  // store's ledger.
  services->Game().SetOperationDown("store/verify");
  const auto bought = RunVorn({"shell", "--deployment", deployment, "--headless", "--frames", "760", "--input",
                               (work.Root() / "store.json").string(), "--store-answer", "buy", "--report"});
  ASSERT_EQ(bought.exitCode, 0) << bought.err;
  EXPECT_NE(bought.err.find("[Info] DataManager: gems.small not checked yet (10503: "), std::string::npos) << bought.err;
  EXPECT_EQ(bought.err.find(" granted "), std::string::npos) << bought.err;
  EXPECT_EQ(bought.out.find(" store ConfirmPendingPurchase "), std::string::npos) << bought.out;

  // The next launch delivers it again when the store starts; the server grants it once.
  services->Game().SetOperationDown("");
  const auto next = RunVorn({"shell", "--deployment", deployment, "--headless", "--frames", "760", "--input",
                             (work.Root() / "open.json").string(), "--report"});
  ASSERT_EQ(next.exitCode, 0) << next.err;
  EXPECT_NE(next.out.find(" store DeliverOpen \"gems.small\" "), std::string::npos) << next.out;
  EXPECT_EQ(Occurrences(next.err, "[Info] DataManager: gems.small granted 80 gems (0 -> 80)"), 1u) << next.err;
  EXPECT_NE(next.out.find(" store ConfirmPendingPurchase \"gems.small\" "), std::string::npos) << next.out;

  // Closed: the launch after that delivers nothing and grants nothing.
  const auto after = RunVorn({"shell", "--deployment", deployment, "--headless", "--frames", "760", "--input",
                              (work.Root() / "open.json").string(), "--report"});
  ASSERT_EQ(after.exitCode, 0) << after.err;
  // (The services ledger holds every launch's calls: still the one delivery and confirmation.)
  EXPECT_EQ(Occurrences(after.out, " store DeliverOpen "), 1u) << after.out;
  EXPECT_EQ(Occurrences(after.out, " store ConfirmPendingPurchase "), 1u) << after.out;
  EXPECT_EQ(after.err.find(" granted "), std::string::npos) << after.err;
}

TEST_F(VornShellTest, AGrantTheAppNeverHandledBecauseItWasKilledReachesThePlayerOnceAtTheNextLaunch) {
  work.Write("store.json", kStore);
  work.Write("open.json", kStoreOnly);
  // The app is killed the moment the server has kept the grant, before its answer leaves.
  std::atomic<pid_t> app{0};
  std::atomic<int> grants{0};
  services->Game().SetAfterGrant([&](const std::string&) {
    ++grants;
    if (const pid_t pid = app.load(); pid > 0) kill(pid, SIGKILL);
  });
  const Testing::StartedVorn started = Testing::StartVorn({"shell", "--deployment", deployment, "--headless", "--frames", "760",
                                                           "--input", (work.Root() / "store.json").string(), "--store-answer",
                                                           "buy"});
  app = started.pid;
  const auto killed = Testing::FinishVorn(started);
  ASSERT_EQ(grants.load(), 1) << killed.err;
  EXPECT_EQ(killed.exitCode, -1) << "killed";
  EXPECT_EQ(killed.err.find(" granted "), std::string::npos) << killed.err;
  services->Game().SetAfterGrant(nullptr);

  // The next launch: the store delivers the open purchase, the server grants it to the same
  // player again, its gems join the profile once and the store confirms it once that is saved.
  const auto next = RunVorn({"shell", "--deployment", deployment, "--headless", "--frames", "760", "--input",
                             (work.Root() / "open.json").string(), "--report"});
  ASSERT_EQ(next.exitCode, 0) << next.err;
  EXPECT_NE(next.out.find(" store DeliverOpen \"gems.small\" "), std::string::npos) << next.out;
  EXPECT_EQ(Occurrences(next.err, "[Info] DataManager: gems.small granted 80 gems (0 -> 80)"), 1u) << next.err;
  ExpectInOrder(next.err, {"(0 -> 80)", "[Info] NetworkManager: profile saved"});
  EXPECT_EQ(Occurrences(next.out, " store ConfirmPendingPurchase \"gems.small\" "), 1u) << next.out;

  // The launch after that: the profile holds the 80 gems, and nothing more is granted.
  const auto after = RunVorn({"shell", "--deployment", deployment, "--headless", "--frames", "760", "--input",
                              (work.Root() / "open.json").string()});
  ASSERT_EQ(after.exitCode, 0) << after.err;
  EXPECT_NE(after.err.find("[Info] NetworkManager: gems: 80\n"), std::string::npos) << after.err;
  EXPECT_EQ(after.err.find(" granted "), std::string::npos) << after.err;
}

TEST_F(VornShellTest, OfflineTheStorePageSaysSoAndOffersNothing) {
  std::string text = Testing::ReadText(deployment);
  const std::string url = services->Game().BaseUrl();
  ASSERT_NE(text.find(url), std::string::npos);
  text.replace(text.find(url), url.size(), "https://127.0.0.1:1/");
  // Beside the deployment, whose relative file names it keeps.
  const fs::path dead = fs::path(deployment).parent_path() / "dead.json";
  {
    std::ofstream out(dead, std::ios::binary);
    out << text;
  }
  work.Write("open.json", kStoreOnly);
  // An arcade configuration launches without the hot update, which needs the game server.
  work.Write("arcade.json", R"({"entryPoint": "[ARCADE]"})");
  const auto run = RunVorn({"shell", "--deployment", dead.string(), "--config",
                            (work.Root() / "arcade.json").string(), "--headless", "--frames", "760", "--input",
                            (work.Root() / "open.json").string(), "--report"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("[Info] Store: offline ("), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find(" offered: "), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find(" store Initialize "), std::string::npos) << run.out;
}
// ---- end of the store menu

// ---- Online: the scripts' guest login, profile, pushed banner and card list, against the
// stand-ins this test starts (the push server sends what the test pushes; "patch" serves a
// folder the test writes).

// With the content current: a touch hands over, then a tap on the home page's yellow workshop
// (left of the tower) opens the card list.
constexpr const char* kCards = R"({"events": [
  {"frame": 1, "type": "fingerDown", "finger": 0, "x": 270, "y": 700},
  {"frame": 200, "type": "fingerUp", "finger": 0, "x": 270, "y": 700},
  {"frame": 330, "type": "fingerDown", "finger": 1, "x": 50, "y": 500},
  {"frame": 332, "type": "fingerUp", "finger": 1, "x": 50, "y": 500}]})";

// The banner's crimson below the bar, and white text on a panel.
bool Banner(Testing::Rgb p) { return p.r > 150 && p.g < 90 && p.b < 110; }
bool WhiteText(Testing::Rgb p) { return p.r > 200 && p.g > 200 && p.b > 200; }

// Once a client has logged in, pushes `first` once, then `message` every half second to every
// logged-in client while it lives, so the banner is up whenever the run ends (each message keeps
// it up for its own few seconds).
class RepeatedPush {
 public:
  RepeatedPush(Platform::Servers::PushServer& server, std::string first, std::string message)
      : thread_([this, &server, first = std::move(first), message = std::move(message)] {
          bool firstSent = false;
          while (!stop_.load()) {
            if (server.LoggedInConnections() > 0) {
              if (!std::exchange(firstSent, true)) server.PushToAll(first);
              pushed_ += server.PushToAll(message);
            }
            for (int i = 0; i < 50 && !stop_.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
        }) {}
  ~RepeatedPush() {
    stop_.store(true);
    thread_.join();
  }
  std::size_t Pushed() const { return pushed_.load(); }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> pushed_{0};
  std::thread thread_;
};

// The file key these tests give the shell in its deployment, and the same pair as raw bytes for
// reading what it stored.
constexpr const char* kFileKey = "a2tra2tra2tra2tra2tra2tra2tra2tra2tra2tra2s=:dnZ2dnZ2dnZ2dnZ2dnZ2dg==";
constexpr const char* kGuestKey = "NetworkManager.Guest";

// The deployment at `path` with the test's file key, written beside it; its path.
std::string WithFileKey(const std::string& path) {
  nlohmann::ordered_json settings = nlohmann::ordered_json::parse(Testing::ReadText(path));
  settings["file_key"] = kFileKey;
  const std::string text = settings.dump(2);
  const std::string keyed = path + ".keyed.json";
  std::ofstream(keyed, std::ios::binary) << text;
  return keyed;
}

// Seals and opens preference values as the shell does under the test's file key.
class TestFileKey {
 public:
  TestFileKey() : saved_(BrackMoor::QuarneManager::EncodeParameters()) {
    BrackMoor::QuarneManager::EncodeParameters() = {std::string(32, 'k'), std::string(16, 'v')};
  }
  ~TestFileKey() { BrackMoor::QuarneManager::EncodeParameters() = saved_; }

 private:
  std::array<std::string, 2> saved_;
};

// The lines of the sample's card catalogue (content/shell/Data/Card) as the card list shows them
// to a new player, who holds one of each starter card; the hidden card is left out.
const std::vector<std::string> kSampleCardLines = {
    "[Info] CardsMenu: 7 cards, 4 owned",
    "[Info] CardsMenu: 1. Archer Tower (tower, 70 gold) x1",
    "[Info] CardsMenu: 2. Cannon (tower, 90 gold) x1",
    "[Info] CardsMenu: 3. Frost Spire (tower, 80 gold) x1",
    "[Info] CardsMenu: 4. Harbour Guard (tower, 110 gold) x1",
    "[Info] CardsMenu: 5. Captain Mara (hero)",
    "[Info] CardsMenu: 6. Storm Call (spell, 3 mana)",
    "[Info] CardsMenu: 7. Tide Ward (spell, 2 mana)"};

TEST_F(VornShellTest, TheScriptsLogInAsAGuestShowAPushedMessageAndTheNextLaunchIsTheSameGuest) {
  const std::string keyed = WithFileKey(deployment);
  work.Write("cards.json", kCards);
  const fs::path picture = work.Root() / "banner.png";
  Testing::RunResult run;
  std::size_t pushed = 0;
  {
    // First a message that is not UTF-8 text: logged, never shown.
    RepeatedPush push(services->Push(), "\xff\xfe bad", "Sale ends tonight");
    run = RunVorn({"shell", "--deployment", keyed, "--headless", "--frames", "900", "--input",
                   (work.Root() / "taps.json").string(), "--screenshot", picture.string(), "--report"});
    pushed = push.Pushed();
  }
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_GT(pushed, 0u) << "the scripts never logged in to the push channel:\n" << run.err;
  EXPECT_EQ(run.err.find("[Error]"), std::string::npos) << run.err;
  // A new guest has an empty profile: it starts with the starter cards and is saved; then the
  // push login carries the guest's id, and the pushed line shows as the banner.
  ExpectInOrder(run.err, {"[Info] DataManager: static data: 21 files", "[Info] NetworkManager: profile loaded: 4 cards",
                          "[Info] NetworkManager: profile saved"});
  const std::string login = Testing::LineFrom(run.err, "[Info] NetworkManager: logged in as guest ");
  ASSERT_FALSE(login.empty()) << run.err;
  const std::string player = login.substr(login.rfind(' ') + 1);
  const std::vector<std::string> logins = services->Push().Logins();
  ASSERT_FALSE(logins.empty());
  EXPECT_EQ(logins.front(), "login " + player);
  EXPECT_NE(run.err.find("[Info] NetworkManager: banner: Sale ends tonight\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("[Info] NetworkManager: a pushed message that is not UTF-8 text (6 bytes) was not shown\n"),
            std::string::npos)
      << run.err;
  // The login reaches the analytics ledger.
  EXPECT_NE(run.out.find(" analytics LogEvent \"Guest Login\" \"{\\\"player\\\":\\\"" + player + "\\\"}\""), std::string::npos)
      << run.out;
  // The banner below the bar, its white text, and the home page under it.
  const auto image = Testing::Screenshot(picture);
  ASSERT_NE(image, nullptr);
  EXPECT_GT(CountPixels(*image, 20, 120, 520, 190, Banner), 25000);
  EXPECT_GT(CountPixels(*image, 100, 130, 440, 180, WhiteText), 300);
  EXPECT_GT(CountPixels(*image, 220, 300, 320, 400, Tower), 9000);

  // The guest is kept for this server, sealed: the token shows neither in the preferences file
  // nor in the log.
  const fs::path preferencesFile = data.Root() / "data" / Platform::Preferences::FileName;
  const std::string stored = Platform::Preferences(preferencesFile).GetString(kGuestKey);
  ASSERT_FALSE(stored.empty()) << Testing::ReadText(preferencesFile);
  std::optional<std::string> opened;
  {
    TestFileKey key;
    opened = BrackMoor::Lua::OpenPreference(stored);
  }
  ASSERT_TRUE(opened.has_value());
  const std::string prefix = services->Game().BaseUrl() + "\n" + player + "\n";
  ASSERT_EQ(opened->substr(0, prefix.size()), prefix);
  const std::string token = opened->substr(prefix.size());
  ASSERT_EQ(token.size(), 64u) << "the token in hex";
  const auto inClear = [&token](const std::string& text) {
    std::string upper = token;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text.find(token) != std::string::npos || text.find(upper) != std::string::npos ||
           text.find(*Platform::FromLowercaseHex(token)) != std::string::npos;
  };
  EXPECT_FALSE(inClear(Testing::ReadText(preferencesFile)));
  EXPECT_FALSE(inClear(run.err + run.out));

  // The next launch signs in as the same guest (no new login, its saved profile), and the
  // workshop lists the static data's cards with the profile's counts.
  const fs::path cards = work.Root() / "cards.png";
  const auto listed = RunVorn({"shell", "--deployment", keyed, "--headless", "--frames", "420", "--input",
                               (work.Root() / "cards.json").string(), "--screenshot", cards.string()});
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_EQ(listed.err.find("logged in as guest"), std::string::npos) << listed.err;
  EXPECT_EQ(listed.err.find("profile saved"), std::string::npos) << "the stored profile is used as it is";
  std::vector<std::string> expected = {"[Info] NetworkManager: signed in again as guest " + player,
                                       "[Info] NetworkManager: profile loaded: 4 cards"};
  expected.insert(expected.end(), kSampleCardLines.begin(), kSampleCardLines.end());
  ExpectInOrder(listed.err, expected);
  EXPECT_EQ(listed.err.find("Dark Lantern"), std::string::npos) << "a hidden card";
  EXPECT_EQ(services->Push().Logins().back(), "login " + player);
  EXPECT_FALSE(inClear(listed.err + listed.out));
  const auto menu = Testing::Screenshot(cards);
  ASSERT_NE(menu, nullptr);
  EXPECT_GT(CountPixels(*menu, 40, 600, 500, 700, MenuPanel), 20000);
  // Seven lines of white text in the list's top part, none further down.
  EXPECT_GT(CountPixels(*menu, 60, 210, 480, 420, WhiteText), 1000);
  EXPECT_EQ(CountPixels(*menu, 60, 480, 480, 700, WhiteText), 0);
  EXPECT_EQ(CountPixels(*menu, 20, 120, 520, 190, Banner), 0) << "nothing was pushed";
}

TEST_F(VornShellTest, AStoredGuestThatDoesNotServeLeadsToOneNewGuestLogin) {
  const std::string keyed = WithFileKey(deployment);
  const fs::path preferencesFile = data.Root() / "data" / Platform::Preferences::FileName;
  const std::string server = services->Game().BaseUrl();
  std::string sealed;
  std::string notDecrypting;
  {
    TestFileKey key;
    // A token this server never issued, for a player it does not have.
    sealed = BrackMoor::Lua::SealPreference(server + "\n999\n" + std::string(64, 'a'));
    // Sealed bytes with their first byte flipped.
    notDecrypting = BrackMoor::Lua::SealPreference(server + "\n7\n" + std::string(64, 'b'));
    notDecrypting[0] = notDecrypting[0] == '0' ? '1' : '0';
  }
  struct Case {
    std::string stored;
    std::vector<std::string> lines;  // before the one new login
  };
  const std::vector<Case> cases = {
      {sealed,
       {"[Info] NetworkManager: signed in again as guest 999",
        "[Info] NetworkManager: the server refused the stored guest; logging in as a new guest"}},
      {notDecrypting, {"[Info] NetworkManager: the stored guest is unreadable; logging in as a new guest"}},
      {"not a sealed value", {"[Info] NetworkManager: the stored guest is unreadable; logging in as a new guest"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // A fresh install each time, holding only the stored guest.
    fs::remove_all(data.Root() / "data");
    fs::create_directories(data.Root() / "data");
    Platform::Preferences(preferencesFile).SetString(kGuestKey, c.stored);
    const auto run = RunVorn({"shell", "--deployment", keyed, "--headless", "--frames", "700", "--input",
                              (work.Root() / "taps.json").string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> expected = c.lines;
    expected.insert(expected.end(), {"[Info] NetworkManager: profile loaded: 4 cards", "[Info] NetworkManager: profile saved"});
    ExpectInOrder(run.err, expected);
    const std::string login = Testing::LineFrom(run.err, "[Info] NetworkManager: logged in as guest ");
    ASSERT_FALSE(login.empty()) << run.err;
    EXPECT_EQ(run.err.find("logged in as guest", run.err.find("logged in as guest") + 1), std::string::npos) << "one login";
    // The new guest replaced the stored one.
    const std::string player = login.substr(login.rfind(' ') + 1);
    std::optional<std::string> opened;
    {
      TestFileKey key;
      opened = BrackMoor::Lua::OpenPreference(Platform::Preferences(preferencesFile).GetString(kGuestKey));
    }
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->substr(0, server.size() + player.size() + 2), server + "\n" + player + "\n");
  }
}

TEST_F(VornShellTest, APatchedCardFileAndScriptGiveTheCardListAtTheNextLaunch) {
  // The game server serves a patch of the card catalogue and of the starter-card script for this
  // build's version.
  ScratchFolder patchState;
  ScratchFolder patch;
  vorn::brackmoor::proto::CardDefinitions catalogue;
  const auto tower = [&catalogue](const std::string& name, const std::string& shown, double price) {
    vorn::brackmoor::proto::CardDefinition& card = *catalogue.add_card_definitions();
    card.set_name(name);
    card.set_display_name(shown);
    card.mutable_tower();
    card.mutable_card_info()->mutable_tower_card_stats()->set_price(price);
  };
  tower("archer_tower", "Archer Tower", 75);
  tower("lighthouse", "Lighthouse", 120);
  patch.Write("Assets/Bundles/Data/Card/CardDefinitions.bytes", catalogue.SerializeAsString());
  patch.Write("Assets/Bundles/Lua/Home/CardData.lua.txt", R"(return { Starter = { "lighthouse", "lighthouse" } })");
  Platform::Servers::LocalServicesOptions options =
      Testing::ServicesIn(patchState.Root(), fs::path(VORN_SHELL_CONTENT) / "remote");
  options.patchFolder = patch.Root();
  options.patchAppVersion = VORN_VERSION;
  services.reset();
  services = std::make_unique<Platform::Servers::LocalServices>(options);
  const std::string patched = services->WriteDeployment().string();
  work.Write("cards.json", kCards);

  const auto first = RunVorn({"shell", "--deployment", patched, "--headless", "--frames", "600", "--input",
                              (work.Root() / "taps.json").string()});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_NE(first.err.find("[Info] Save patch file. Patched files: 2. Patch version: 1."), std::string::npos) << first.err;
  EXPECT_TRUE(fs::exists(data.Root() / "data" / "patch.dat"));

  // The next launch, for a new player on this device, takes both from the stored patch: the
  // card list is the patched catalogue's, and the new profile holds the patched starter cards.
  Platform::Preferences(data.Root() / "data" / Platform::Preferences::FileName).DeleteKey(kGuestKey);
  const fs::path picture = work.Root() / "patched.png";
  const auto next = RunVorn({"shell", "--deployment", patched, "--headless", "--frames", "420", "--input",
                             (work.Root() / "cards.json").string(), "--screenshot", picture.string()});
  ASSERT_EQ(next.exitCode, 0) << next.err;
  EXPECT_EQ(next.err.find("Save patch file"), std::string::npos) << "the patch is current: nothing downloaded";
  ExpectInOrder(next.err, {"[Info] Lua file Assets/Bundles/Lua/Home/CardData.lua.txt overridden from patch",
                           "[Info] Static data file Assets/Bundles/Data/Card/CardDefinitions.json overridden from patch",
                           "[Info] NetworkManager: profile loaded: 2 cards", "[Info] CardsMenu: 2 cards, 1 owned",
                           "[Info] CardsMenu: 1. Archer Tower (tower, 75 gold)",
                           "[Info] CardsMenu: 2. Lighthouse (tower, 120 gold) x2"});
  const auto image = Testing::Screenshot(picture);
  ASSERT_NE(image, nullptr);
  EXPECT_GT(CountPixels(*image, 60, 210, 480, 280, WhiteText), 300);
  EXPECT_EQ(CountPixels(*image, 60, 290, 480, 700, WhiteText), 0) << "two lines only";
  services.reset();  // before the folders it serves from go
}

TEST_F(VornShellTest, WithoutTheGameServerTheHomePageShowsTheFailureAndAnEmptyCardList) {
  // An arcade configuration launches without the hot update, so the home page comes up with no
  // game server listening where the deployment says.
  std::string text = Testing::ReadText(deployment);
  const std::string url = services->Game().BaseUrl();
  ASSERT_NE(text.find(url), std::string::npos);
  text.replace(text.find(url), url.size(), "https://127.0.0.1:1/");
  // Beside the deployment, whose files (the CA, the store's receipt key) it names by relative path.
  const std::string dead = (fs::path(deployment).parent_path() / "dead.json").string();
  {
    std::ofstream out(dead, std::ios::binary);
    out << text;
  }
  work.Write("arcade.json", R"({"entryPoint": "[ARCADE]"})");
  work.Write("cards.json", kCards);
  const fs::path picture = work.Root() / "offline.png";
  const fs::path early = work.Root() / "early.png";
  const auto run = RunVorn({"shell", "--deployment", dead, "--config", (work.Root() / "arcade.json").string(),
                            "--headless", "--frames", "420", "--input", (work.Root() / "cards.json").string(),
                            "--screenshot", picture.string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ExpectInOrder(run.out, {"hand-over", "home page"});
  // The failure with the RPC client's code and reason, on the banner, then the tap's empty list.
  EXPECT_NE(run.err.find("[Info] NetworkManager: guest login failed (11002): "), std::string::npos) << run.err;
  ExpectInOrder(run.err, {"[Info] NetworkManager: banner: Offline: guest login failed", "[Info] CardsMenu: 0 cards, 0 owned"});
  EXPECT_EQ(run.err.find("logged in as guest"), std::string::npos) << run.err;
  EXPECT_EQ(services->Push().Logins().size(), 0u);
  // The card list opened and says why it is empty; the banner has gone after its few seconds.
  const auto image = Testing::Screenshot(picture);
  ASSERT_NE(image, nullptr);
  EXPECT_GT(CountPixels(*image, 40, 600, 500, 700, MenuPanel), 20000);
  EXPECT_GT(CountPixels(*image, 60, 210, 480, 250, WhiteText), 200);
  EXPECT_EQ(CountPixels(*image, 20, 120, 520, 190, Banner), 0);
  // Earlier, before the tap, the failure shows on the banner over the home page.
  const auto shown = RunVorn({"shell", "--deployment", dead, "--config", (work.Root() / "arcade.json").string(),
                              "--headless", "--frames", "150", "--input", (work.Root() / "cards.json").string(),
                              "--screenshot", early.string()});
  ASSERT_EQ(shown.exitCode, 0) << shown.err;
  const auto banner = Testing::Screenshot(early);
  ASSERT_NE(banner, nullptr);
  EXPECT_GT(CountPixels(*banner, 20, 120, 520, 190, Banner), 25000);
}
// ---- end of online

}  // namespace
}  // namespace VORN
