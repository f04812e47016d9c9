// The arcade entry scenes: arcade mode, the project and token from the first usable map link,
// the launch scene loaded next, the Windows player's window, and quitting without a usable link.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "Shell/Launch/ArcadeEntry.h"
#include "Shell/Levels/PlatformManager.h"
#include "Shell/Services/QuarneManager.h"
#include "tests/Shell/ShellTesting.h"

namespace VORN::BrackMoor {
namespace {

// A world with the two entry scenes and a launch scene that leaves a marker object.
struct EntryWorld {
  // The hooks, the command line and the platform are static state that outlives this object, so
  // each EntryWorld sets them again. Two hooks capture `this`, so an EntryWorld has to stay where
  // it was built.
  explicit EntryWorld(std::vector<std::string> commandLine = {}, RuntimePlatform platform = RuntimePlatform::LinuxPlayer) {
    // The clear comes before the assignments below, so that it cannot undo them.
    ArcadeEntryHost::Clear();
    Application::SetPlatformForTests(platform);
    ArcadeEntryHost::CommandLine = std::move(commandLine);
    ArcadeEntryHost::SetResolution = [this](int width, int height, bool fullScreen) {
      resolutions.emplace_back(width, height, fullScreen);
    };
    ArcadeEntryHost::Quit = [this] { ++quits; };
    world.RegisterScene("ArcadeEntry", [](Platform::SceneWorld& w) { w.AddComponent<ArcadeEntry>(w.CreateObject("Entry")); });
    world.RegisterScene("ArcadeMapEntry",
                        [](Platform::SceneWorld& w) { w.AddComponent<ArcadeMapEntry>(w.CreateObject("Entry")); });
    // "LaunchPage" is created by this builder alone. Finding it shows that the scene was really
    // built, not just that the active name changed.
    world.RegisterScene("Launch", [](Platform::SceneWorld& w) { w.CreateObject("LaunchPage"); });
  }
  // The hooks write to `resolutions` and `quits`, so they go before those members do. An empty
  // platform lifts the override for the next test.
  ~EntryWorld() {
    ArcadeEntryHost::Clear();
    Application::SetPlatformForTests(std::nullopt);
  }
  // Enters `scene` and runs two more frames (the launch scene's load finishes in the next one).
  void Enter(const std::string& scene) {
    world.LoadSceneAsync(scene);
    for (int i = 0; i < 3; ++i) world.Frame();
  }

  Testing::ShellFixture shell;
  Platform::SceneWorld world;
  std::vector<std::tuple<int, int, bool>> resolutions;
  int quits = 0;
};

TEST(ArcadeEntryTest, MarksArcadeModeAndLoadsTheLaunchScene) {
  for (const RuntimePlatform platform : {RuntimePlatform::LinuxPlayer, RuntimePlatform::WindowsPlayer}) {
    EntryWorld w({}, platform);
    w.Enter("ArcadeEntry");
    EXPECT_TRUE(QuarneManager::ArcadeMode);
    EXPECT_EQ(w.world.ActiveSceneName(), "Launch");
    EXPECT_FALSE(w.world.Find("LaunchPage").IsNone());
    EXPECT_EQ(QuarneManager::ArcadeProject, nullptr) << "the plain entry names no project";
    // The whole list is compared, so a second call would fail too: Windows expects one windowed
    // 1600 by 900 request, Linux none.
    const std::vector<std::tuple<int, int, bool>> expected =
        platform == RuntimePlatform::WindowsPlayer ? std::vector<std::tuple<int, int, bool>>{{1600, 900, false}}
                                                   : std::vector<std::tuple<int, int, bool>>{};
    EXPECT_EQ(w.resolutions, expected);
  }
}

TEST(ArcadeEntryTest, TheMapEntryTakesTheFirstUsableLink) {
  struct Case {
    std::vector<std::string> commandLine;
    std::int32_t id;
    std::optional<std::string> name, token;
    std::vector<std::string> errors;
  };
  // In the third case "--verbose" is passed over silently, `id=x` logs one error with its token
  // masked, and the search goes on to `id=-7`. The fourth shows that a link without an id is an
  // error as well, while spaces around the 9 are dropped.
  const Case cases[] = {
      {{"vorn://play?ID=12&Name=Moor%20Run&TOKEN=t1"}, 12, "Moor Run", "t1", {}},
      {{"vorn://play?id=5&id=6&name=a&name=b"}, 5, "a", std::nullopt, {}},
      {{"--verbose", "vorn://play?id=x&token=secret", "vorn://play?id=-7&token=ok"},
       -7, std::nullopt, "ok", {"Cannot parse id in vorn://play?id=x&token=***"}},
      {{"vorn://play", "vorn://play?id= 9 "}, 9, std::nullopt, std::nullopt, {"Cannot parse id in vorn://play"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commandLine.back());
    EntryWorld w(c.commandLine);
    w.Enter("ArcadeMapEntry");
    EXPECT_EQ(w.quits, 0);
    EXPECT_TRUE(QuarneManager::ArcadeMode);
    EXPECT_EQ(w.world.ActiveSceneName(), "Launch");
    // An assertion that ends the test, because the next lines read through the pointer.
    ASSERT_NE(QuarneManager::ArcadeProject, nullptr);
    EXPECT_EQ(QuarneManager::ArcadeProject->Id, c.id);
    EXPECT_EQ(QuarneManager::ArcadeProject->Name, c.name);
    EXPECT_EQ(QuarneManager::ArcadeProject->Bundle, nullptr);
    EXPECT_EQ(QuarneManager::ArcadeProject->User, PlatformManager::User::UnknownUser());
    EXPECT_EQ(QuarneManager::ArcadeProjectToken, c.token);
    EXPECT_EQ(w.shell.Errors(), c.errors);
  }
}

TEST(ArcadeEntryTest, TheMapEntryQuitsWithoutAUsableLink) {
  // No arguments, then two without the scheme: capitals do not match it, although the query's keys
  // ignore case. The last id, 99999999999, is above the 32-bit maximum of 2147483647.
  for (const std::vector<std::string>& commandLine :
       {std::vector<std::string>{}, std::vector<std::string>{"play?id=3", "VORN://x?id=3"},
        std::vector<std::string>{"vorn://x?id=99999999999&token=abc"}}) {
    EntryWorld w(commandLine, RuntimePlatform::WindowsPlayer);
    w.Enter("ArcadeMapEntry");
    EXPECT_EQ(w.quits, 1);
    EXPECT_FALSE(QuarneManager::ArcadeMode);
    EXPECT_EQ(QuarneManager::ArcadeProject, nullptr);
    // Quitting loads nothing further: the entry scene stays active and arcade mode stays off.
    EXPECT_EQ(w.world.ActiveSceneName(), "ArcadeMapEntry");
    // The window request does not depend on a link, so it is made even when the entry quits.
    EXPECT_EQ(w.resolutions.size(), 1u);
    for (const std::string& error : w.shell.Errors()) EXPECT_EQ(error.find("abc"), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace VORN::BrackMoor
