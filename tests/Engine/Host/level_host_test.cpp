// The level host on the bundled sample: where the level comes from, and the start-up.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "Engine/Host/Debug/HostJson.h"
#include "Engine/Data/Loading/SharedDataLoader.h"
#include "Engine/Simulation/Flow/EndGameSystem.h"
#include "platform/build/Build.h"
#include "platform/log/Log.h"
#include "platform/prefs/Preferences.h"
#include "tests/Engine/Host/HostTesting.h"
#include "tests/Engine/Host/LevelHostTesting.h"

namespace VORN::Engine::QVBridge {
namespace {

using ::testing::HasSubstr;
using Testing::CapturedLog;
using Testing::FramePlay;
using Testing::LevelHost;
using Testing::PumpLoad;
using Testing::SampleSource;

// ---- The level source

TEST_F(LevelHost, WithoutAnOverridingSourceEveryAccessorGivesItsDefault) {
  EXPECT_FALSE(VORNPlayer::NoBrackMoor());
  EXPECT_FALSE(VORNPlayer::SimulateAds());
  EXPECT_FALSE(VORNPlayer::ThrowTriggerErrorAsException());
  EXPECT_FALSE(VORNPlayer::SimulateGems().has_value());
  EXPECT_EQ(VORNPlayer::SimulateUserId(), "");
  EXPECT_EQ(VORNPlayer::SimulateLeaderBoardGroup(), 0);
  EXPECT_EQ(VORNPlayer::TriggerContext(), nullptr);
  // With no source set the level counts as untrusted, while the default-constructed source below
  // counts as trusted.
  EXPECT_FALSE(VORNPlayer::IsTrustedLevel());
  LevelSource source;
  source.SimulateGems = 0;
  source.ThrowTriggerErrorAsException = true;
  VORNPlayer::OverridingLevelSource = source;
  // Not cached: a new source shows at once; an unset user id is "", a gem count of 0 a value.
  EXPECT_EQ(VORNPlayer::SimulateUserId(), "");
  EXPECT_EQ(VORNPlayer::SimulateGems(), 0);
  EXPECT_TRUE(VORNPlayer::ThrowTriggerErrorAsException());
  EXPECT_TRUE(VORNPlayer::IsTrustedLevel());
  // The stored source is edited in place, and the next call already follows its new origin.
  VORNPlayer::OverridingLevelSource->Origin = LevelOrigin::Downloaded;
  EXPECT_FALSE(VORNPlayer::IsTrustedLevel());
}

TEST_F(LevelHost, CheatsFollowTheirPreferenceOnlyForATrustedLevel) {
  // ApplyGameControllerPreferences writes these process-wide flags, so their values are kept here
  // and put back at the end. The checks between are EXPECTs, which do not return early, so a
  // failed one still reaches the restore.
  const bool cheat = Platform::Build::EnableCheat, debugLog = Platform::Build::OutputDebugLog;
  Platform::Preferences::Shared().SetInt("GameController.EnableCheat", 1);
  Platform::Preferences::Shared().SetInt("GameController.EnableDebugLog", 0);
  VORNPlayer host;
  // One host goes through the three origins, with Downloaded last: by then the flag is true from
  // the Trusted pass, so the call has to turn it off, not merely leave it alone.
  for (const auto& [origin, expected] : {std::pair{LevelOrigin::Bundled, true}, {LevelOrigin::Trusted, true}, {LevelOrigin::Downloaded, false}}) {
    LevelSource source;
    source.Origin = origin;
    VORNPlayer::OverridingLevelSource = source;
    host.ApplyGameControllerPreferences();
    EXPECT_EQ(Platform::Build::EnableCheat, expected) << static_cast<int>(origin);
    EXPECT_FALSE(Platform::Build::OutputDebugLog);
  }
  // The other half of the rule: trust alone does not turn cheats on when the preference is 0.
  Platform::Preferences::Shared().SetInt("GameController.EnableCheat", 0);
  VORNPlayer::OverridingLevelSource->Origin = LevelOrigin::Trusted;
  host.ApplyGameControllerPreferences();
  EXPECT_FALSE(Platform::Build::EnableCheat);
  Platform::Build::EnableCheat = cheat;
  Platform::Build::OutputDebugLog = debugLog;
}

TEST_F(LevelHost, LevelPathsStayInsideTheirRoot) {
  for (const char* good : {"sample", "Campaign/World02/Level01", "a.b/c"}) EXPECT_TRUE(IsSafeLevelPath(good)) << good;
  // In order: empty, absolute, an empty segment, a trailing slash, "." and ".." as segments, a
  // backslash and a colon. A dot within a longer name, as in "a.b/c" above, is allowed.
  for (const char* bad : {"", "/abs", "a//b", "a/", "./a", "a/..", "../x", "a\\b", "c:x"})
    EXPECT_FALSE(IsSafeLevelPath(bad)) << bad;
  // The length is given because a view made from the bare literal would end at the NUL and hold
  // just "a", a good path.
  EXPECT_FALSE(IsSafeLevelPath(std::string_view("a\0b", 3)));
  EXPECT_EQ(JoinUnderRoot("/data", "a/b"), std::filesystem::path("/data/a/b"));
  // From /data/a the two ".." steps lead to / and so to /etc, outside the root; the result is then
  // empty instead of a path.
  EXPECT_FALSE(JoinUnderRoot("/data", "a/../../etc"));
}

TEST_F(LevelHost, DeveloperModeNeedsTheDeveloperSwitchAndATrueIsDev) {
  // "IsDev" that level content carries in the data context alone never turns developer mode on.
  struct Case {
    bool devSwitch;
    std::optional<nlohmann::ordered_json> isDev;  // none: no data context at all
    bool expected;
  };
  // Only the switch together with the JSON boolean true gives developer mode; the string "true"
  // and the number 1 are not converted.
  for (const Case& c : {Case{false, std::nullopt, false}, Case{false, true, false}, Case{true, std::nullopt, false},
                        Case{true, true, true}, Case{true, false, false}, Case{true, "true", false}, Case{true, 1, false}}) {
    LevelSource source;
    source.DevSwitch = c.devSwitch;
    if (c.isDev) source.DataContext = DataContextMap{{"IsDev", *c.isDev}};
    EXPECT_EQ(IsDeveloperMode(source), c.expected) << c.devSwitch << " " << (c.isDev ? c.isDev->dump() : "none");
  }
  LevelSource source;
  // IsDev starts as false, so EnableDeveloperMode has to overwrite an existing entry and still
  // keep the other entries of the context.
  source.DataContext = DataContextMap{{"PlayLevelData", "x"}, {"IsDev", false}};
  EnableDeveloperMode(source);
  EXPECT_TRUE(IsDeveloperMode(source));
  EXPECT_EQ(source.DataContext->at("PlayLevelData"), "x");
  EXPECT_EQ(source.DataContext->at("IsDev"), true);
}

TEST_F(LevelHost, HostJsonIsBoundedAndMapSaveTextThatIsNoObjectGivesAnEmptyMap) {
  EXPECT_FALSE(ParseHostJsonObject("[1, 2]").has_value());
  // A repeated key is no error: the later value wins.
  EXPECT_EQ(ParseHostJsonObject(R"({"a": 1, "a": 2})")->at("a"), 2);
  // One byte over the limit. Blank text would fail to parse anyway, so the exception type is what
  // shows that the size was the reason.
  EXPECT_THROW(ParseHostJson(std::string(MaxHostJsonBytes + 1, ' ')), std::length_error);
  // The brackets balance, so this text is refused for its nesting depth, not for its syntax.
  EXPECT_ANY_THROW(ParseHostJson(std::string(600, '[') + std::string(600, ']')));
  EXPECT_ANY_THROW(ParseHostJson("{\"a\": "));

  VORNPlayer::OverridingLevelSource = SampleSource();
  std::vector<std::string> commits;
  VORNPlayer host;
  host.RandomSeed = 0;
  // The saved text is valid JSON but an array; the load goes on with an empty map instead of
  // failing.
  host.OnGetMapSaveData = [](const std::string&) { return std::string("[1, 2, 3]"); };
  host.OnSetMapSaveData = [&commits](const std::string& key, const std::string& text) { commits.push_back(key + "=" + text); };
  host.Start();
  PumpLoad(host);
  ASSERT_TRUE(host.IsRunning()) << host.LoadError;
  EXPECT_TRUE(host.LevelData()->MapSaveData.empty());
  host.LevelData()->CommitMapSaveData();
  EXPECT_EQ(commits, std::vector<std::string>{"={}"});
  // Changing the map alone reaches no callback; the text is written out at the next commit.
  host.LevelData()->MapSaveData["best"] = 3;
  host.LevelData()->CommitMapSaveData();
  EXPECT_EQ(commits.back(), R"(={"best":3})");
}

// ---- Start-up

TEST_F(LevelHost, OneHostAtATimeAndOnlyWhenAskedToLoad) {
  VORNPlayer first;
  // Start still registers the host as the instance but begins no load.
  first.CreateWorldOnStart = false;
  first.Start();
  EXPECT_EQ(VORNPlayer::Instance, &first);
  EXPECT_FALSE(first.IsLoading());
  {
    VORNPlayer second;
    // Caught by hand so that the message can be compared as well as the type.
    try {
      second.Start();
      FAIL() << "a second host started";
    } catch (const std::logic_error& error) {
      EXPECT_STREQ(error.what(), "Multiple VORNPlayer instances are not supported.");
    }
    EXPECT_EQ(VORNPlayer::Instance, &first);
  }
  // The refused host has been destroyed by now, and its destruction must not clear an instance
  // that belongs to the first.
  EXPECT_EQ(VORNPlayer::Instance, &first);
}

// A host that draws needs its camera rig to take the player's input: without one the start-up
// stops after logging why, no world is made, and the host says why it did not load.
TEST_F(LevelHost, ADrawnHostWithoutACameraRigStopsItsStartUp) {
  CapturedLog log;
  VORNPlayer::OverridingLevelSource = SampleSource();
  FramePlay play(60);
  HostScene scene;
  // The scene gets a clock and a platform but no camera rig. Both are borrowed from play, whose
  // own host is never started here and so does not take the single instance.
  scene.Time = &play.loop.Time();
  scene.Platform = &play.platform;
  VORNPlayer host(scene);
  host.Start();
  const std::string why = "Cannot find CameraController. It's required for VORNPlayer to take user inputs.";
  EXPECT_TRUE(log.Has("Error: " + why));
  EXPECT_EQ(host.LoadError, why);
  EXPECT_FALSE(host.IsLoading());
  play.RunUntilTicks(1, 20);
  EXPECT_EQ(host.Game(), nullptr);
  EXPECT_FALSE(host.IsRunning());
}

TEST_F(LevelHost, TheComponentsReplayWinsOverTheSourcesAndAnUnreadableReplayStopsTheLoad) {
  CapturedLog log;
  LevelSource source = SampleSource();
  // Neither zip file is ever written, so each load must fail, and the name in LoadError tells
  // which path was chosen. Each host has its own block because it must be gone before the next one
  // starts.
  source.ReplayFilePath = (m_folder.Path() / "source.zip").string();
  VORNPlayer::OverridingLevelSource = source;
  {
    VORNPlayer host;
    host.ReplayFilePath = (m_folder.Path() / "component.zip").string();
    host.Start();
    PumpLoad(host);
    EXPECT_TRUE(host.LoadFailed());
    EXPECT_THAT(host.LoadError, HasSubstr("component.zip"));
    EXPECT_EQ(host.Game(), nullptr);
  }
  {
    VORNPlayer host;
    host.Start();
    PumpLoad(host);
    EXPECT_THAT(host.LoadError, HasSubstr("source.zip"));
    EXPECT_FALSE(host.IsRunning());
  }
  // With both replay paths empty the same source loads as an ordinary game.
  VORNPlayer::OverridingLevelSource->ReplayFilePath.clear();
  VORNPlayer host;
  host.RandomSeed = 0;
  host.Start();
  PumpLoad(host);
  EXPECT_TRUE(host.IsRunning()) << host.LoadError;
}

TEST_F(LevelHost, TheSeedComesFromTheClockUnlessGiven) {
  VORNPlayer host;
  const LevelSource source = SampleSource();
  const std::int32_t first = host.NewSharedDataLoaderBuilder(source).Build()->RandomSeed();
  // Lets the clock move on between the two builds; taken at the same clock reading, the two seeds
  // could be equal.
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const std::int32_t second = host.NewSharedDataLoaderBuilder(source).Build()->RandomSeed();
  EXPECT_NE(first, second);
  // A given seed replaces the clock and reaches the loader unchanged.
  host.RandomSeed = 77;
  EXPECT_EQ(host.NewSharedDataLoaderBuilder(source).Build()->RandomSeed(), 77);
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
