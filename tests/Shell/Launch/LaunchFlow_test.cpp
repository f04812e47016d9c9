// The launch flow from the launch scene to the hand-over, against the real loopback stand-ins
// (game server, content host) and the bundled shell content: the hot update with its popups, a
// cut download retried with the remaining size, an unreachable server with and without offline
// mode, the language choice, the cache clearing by version, the progress states, the taps and
// the configuration's switches.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "Shell/Launch/GameLaunchDiagnoser.h"
#include "Shell/Launch/LaunchHost.h"
#include "Shell/Launch/ResReply.h"
#include "Shell/Launch/RestartManager.h"
#include "platform/analytics/EventLogger.h"
#include "platform/assets/RemoteContent.h"
#include "platform/device/Device.h"
#include "platform/http/HttpRemoteFetch.h"
#include "platform/http/WebClient.h"
#include "platform/prefs/Preferences.h"
#include "platform/prefs/PersistentData.h"
#include "platform/servers/LocalServices.h"
#include "platform/services/RecordingServices.h"
#include "tests/Shell/ShellTesting.h"
#include "tests/platform/servers/ServersTesting.h"
#include "vorn/brackmoor/patch_data.pb.h"

namespace VORN::BrackMoor {
namespace {

using Platform::LocalizationManager;
using Platform::Preferences;
using Platform::Servers::GameServerMode;
using Platform::Servers::LocalServices;

// With the 5 bytes of small.txt the "default" group comes to 600005 bytes. Divided by 1048576 that
// is 0.57, which the popups show as "[0.6 MB]". It also leaves room to cut a download at 200000
// bytes.
constexpr std::size_t kBigFileSize = 600 * 1000;

TEST(LaunchTexts, LanguagesSizesProgressAndTheResReply) {
  // The names are matched exactly, case included: "korean" falls back to English just as the
  // unlisted "Greek" does. Plain "Chinese" counts as simplified.
  for (const auto& [system, language] : std::vector<std::pair<std::string, std::string>>{
           {"Korean", "Korean"}, {"Greek", "English"}, {"Arabic", "Arabic"}, {"Chinese", "Chinese (Simplified)"},
           {"ChineseSimplified", "Chinese (Simplified)"}, {"ChineseTraditional", "Chinese (Traditional)"},
           {"Thai", "Thai"}, {"", "English"}, {"korean", "English"}}) {
    EXPECT_EQ(GameLaunch::LanguageForSystemLanguage(system), language) << system;
  }
  // A megabyte here is 1048576 bytes: 3500000 divided by it is 3.34, shown with one decimal as
  // 3.3. Dividing by a million would give 3.5.
  EXPECT_EQ(GameLaunch::DownloadSizeText("Get it?", 3500000.0), "Get it?\n\n[3.3 MB]");
  EXPECT_EQ(GameLaunch::DownloadSizeText("x", 1.0), "x\n\n[0.0 MB]");
  EXPECT_EQ(GameLaunch::PercentText("Loading", 20.0), "Loading 20.0%");
  // Rounded up from the single-precision product: 0.2f × 100 is exactly 20 in floats.
  EXPECT_EQ(GameLaunch::LoadingState(0.0f), "Loading 0%");
  EXPECT_EQ(GameLaunch::LoadingState(0.2f), "Loading 20%");
  EXPECT_EQ(GameLaunch::LoadingState(0.8f), "Loading 80%");
  EXPECT_EQ(GameLaunch::LoadingState(1.0f), "Loading 100%");
  // 0.2 + 0.6 × 0.01 is 0.206, so 20.6% is rounded up to 21. In the same way 0.0001, a hundredth
  // of a percent, already shows as 1%.
  EXPECT_EQ(GameLaunch::LoadingState(0.2f + 0.6f * 0.01f), "Loading 21%");
  EXPECT_EQ(GameLaunch::LoadingState(0.0001f), "Loading 1%");

  vorn::brackmoor::proto::FetchLatestResUrlResponse reply;
  reply.set_download_url("https://127.0.0.1:1/content");
  EXPECT_EQ(ReadResDownloadUrl(reply.SerializeAsString()), "https://127.0.0.1:1/content");
  // A body that cannot be read gives an empty address and no exception, so the caller has a single
  // case to test for: no content location.
  for (const std::string& bad : {std::string("\x0a\x7f\xff\xff", 4), std::string("\xff"), std::string(),
                                 std::string("\x0a\x02\xc3\x28", 4) /* not UTF-8 */}) {
    EXPECT_EQ(ReadResDownloadUrl(bad), "");
  }
  vorn::brackmoor::proto::FetchLatestResUrlRequest request;
  ASSERT_TRUE(request.ParseFromString(ResRequestBody("1.4.2", "Android")));
  EXPECT_EQ(request.client_version(), "1.4.2");
  EXPECT_EQ(request.platform(), "Android");

  // A missing key means that offline mode is off. A body that is not an object, or a value of
  // another type such as 1, throws instead of quietly taking the default.
  EXPECT_FALSE(ReadHotUpdateConfig("{}").AllowOfflineMode);
  EXPECT_TRUE(ReadHotUpdateConfig(R"({"AllowOfflineMode": true})").AllowOfflineMode);
  for (const char* bad : {"", "[]", R"({"AllowOfflineMode": 1})", "{\"AllowOfflineMode\": \xff}"}) {
    EXPECT_THROW(ReadHotUpdateConfig(bad), std::runtime_error) << bad;
  }
}

TEST(LaunchTexts, TheTapTextsAlphaLoopsBackAndForth) {
  // The loop adds up the time it is given, so one long step can pass a turning point: 0.25 + 1.0
  // leaves it a quarter of the way back. It keeps running until something else stops it.
  AlphaTween loop{0.0f, 1.0f, 1.0f, 0.0f, true, true};
  EXPECT_NEAR(loop.Advance(0.25f), 0.25f, 1e-5f);
  EXPECT_NEAR(loop.Advance(1.0f), 0.75f, 1e-5f);  // 1.25 s: on the way back
  EXPECT_NEAR(loop.Advance(1.0f), 0.25f, 1e-5f);  // 2.25 s: rising again
  EXPECT_TRUE(loop.Running);
  // From 0.6 to 0 in one second: after half a second 0.3 is left. The next step reaches 1.1 s,
  // past the end, so the value stops at exactly 0 and the tween ends by itself.
  AlphaTween fade{0.6f, 0.0f, 1.0f, 0.0f, false, true};
  EXPECT_NEAR(fade.Advance(0.5f), 0.3f, 1e-5f);
  EXPECT_EQ(fade.Advance(0.6f), 0.0f);
  EXPECT_FALSE(fade.Running);
}

// The fixture runs a whole launch against local servers. A test calls Launch with an environment,
// drives frames with the RunUntil helpers, clicks the popups, and then reads what was recorded in
// `states`, `events`, `loadingTexts` and `handOvers`. Frames run only when a test asks for them.
class LaunchFlowTest : public ::testing::Test {
 protected:
  LaunchFlowTest() {
    // The top folders are the group names that DownloadSize takes: "default" holds these two
    // files, "language" only the 18 bytes below.
    content.Write("default/big.bin", VORN::Testing::PatternBytes(kBigFileSize, 3));
    content.Write("default/small.txt", "hello");
    content.Write("language/de.json", "{\"hello\": \"hallo\"}");
    // The order matters from here: the client needs the certificate authority of the running
    // services, the fetch needs the client, and the content needs the fetch and the services'
    // address.
    services = std::make_unique<LocalServices>(VORN::Testing::ServicesIn(serverState.Root(), content.Root()));
    client = std::make_unique<Platform::Http::WebClient>(
        Platform::Http::WebClientOptions{services->Certificates().caCertificate.string()});
    fetch = std::make_unique<Platform::Http::HttpRemoteFetch>(*client);
    remote = MakeContent();
    catalog = Platform::AssetCatalog::FromFolder(VORN_SHELL_CONTENT);
    // The address is static state that some tests reset or point elsewhere, so each test sets it
    // again before its first launch.
    GameKernel::DefaultServerAddress() = services->Game().BaseUrl();
    GameLaunchDiagnoser::ResetForTests();
    GameLaunchDiagnoser::Configure({}, LaunchFacts{"vorn.test", "LinuxPlayer", "0.9.0", "Bench", "TestOS"});
    // Reports of other kinds are dropped here, so `events.back()` is the last named event.
    Platform::EventLogger::SetSink([this](const Platform::AnalyticsReport& report) {
      if (report.Type == Platform::AnalyticsReport::Kind::Event || report.Type == Platform::AnalyticsReport::Kind::EventJson)
        events.push_back(report);
    });
    Platform::Scene::ClearKeptObjects();
    LocalizationManager::UpdateSources();
  }
  ~LaunchFlowTest() override {
    // The host goes first. Its environment holds pointers to the client and the content and
    // callbacks that write to this fixture, and members declared after `host`, such as `states`,
    // would otherwise be destroyed before it.
    host.reset();
    // The sink captures `this`, so it has to be taken away before the fixture ends.
    Platform::EventLogger::SetSink(nullptr);
    GameLaunchDiagnoser::ResetForTests();
    Platform::Scene::ClearKeptObjects();
    LocalizationManager::UpdateSources();
  }

  std::unique_ptr<Platform::RemoteContent> MakeContent() {
    return std::make_unique<Platform::RemoteContent>(
        *fetch, Platform::RemoteContentSettings{services->Content().BaseUrl(), services->Content().PublicKeyHex(),
                                                cache.Root()});
  }

  // The pointers are read when this is called. A test that replaces `remote` must do so first, or
  // the launch would be given the old one.
  LaunchEnvironment Environment() {
    LaunchEnvironment environment;
    environment.Web = client.get();
    environment.Content = remote.get();
    environment.AppVersion = "0.9.0";  // older than the served 1.0.0: the server names the content
    // The flag is read through `this` at each call, so a test can set `tap` while a launch is
    // running.
    environment.TapThisFrame = [this] { return tap; };
    // Only the number of hand-overs is kept, and the two callbacks are dropped. A test that needs
    // them installs its own HandOver.
    environment.HandOver = [this](auto, auto) { ++handOvers; };
    environment.OnState = [this](std::string_view state) { states.emplace_back(state); };
    return environment;
  }

  // The old host ends before the records are cleared, and they are cleared before the new host is
  // made, because creating a host already runs the first steps of the launch. `tap`, `handOvers`
  // and `loadingTexts` are kept from one launch to the next.
  void Launch(LaunchEnvironment environment) {
    host.reset();
    states.clear();
    events.clear();
    host = std::make_unique<LaunchHost>(std::move(environment), catalog.get());
  }

  // Runs frames until `done` holds (at most about 20 s); false when it never did.
  template <class Done>
  bool RunUntil(Done done) {
    for (int frame = 0; frame < 4000; ++frame) {
      // The condition is tested before a frame is run, so one that already holds returns at once.
      // Waiting for a second popup therefore makes sense only after the first was closed by a
      // click.
      if (done()) return true;
      host->Frame();
      NoteLoadingText();
      // The servers and downloads need real time. Without the pause the 4000 frames could be used
      // up before an answer arrives.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  }
  // Keeps the launch's progress text when it changed. A click can set one (the download's first
  // progress) that a fast download replaces within the next frame, so it is noted after clicks too.
  void NoteLoadingText() {
    // There may be no launch to read: once the scripts have replaced its page, Launch() returns
    // null.
    if (const GameLaunch* launch = host->Launch();
        launch != nullptr && (loadingTexts.empty() || loadingTexts.back() != launch->LoadingText.text))
      loadingTexts.push_back(launch->LoadingText.text);
  }
  bool RunUntilPopup() { return RunUntil([this] { return host->Popup().IsOpen(); }); }
  bool RunUntilLoaded() { return RunUntil([this] { return host->Launch() != nullptr && host->Launch()->Loaded(); }); }
  bool Seen(std::string_view state) const { return std::find(states.begin(), states.end(), state) != states.end(); }
  std::vector<std::string> EventNames() const {
    std::vector<std::string> names;
    for (const auto& event : events) names.push_back(event.Name);
    return names;
  }
  // Callers first assert that `events` is not empty, because `size() - 1` would wrap round to a
  // huge index. A missing parameter or one that is no string throws, which fails the test.
  std::string ErrorType(std::size_t index) const {
    return std::get<std::string>(events.at(index).Parameters.at("type"));
  }

  // Members are destroyed in reverse order, so this order is part of the set-up: `recorded`
  // outlives the facades installed from it, the scratch folders outlive the services that use
  // them, and the client outlives the fetch and the content built on it.
  Testing::ShellFixture shell;
  Platform::RecordingServices recorded;
  Platform::ScopedServiceFacades installed{recorded.Facades()};
  VORN::Testing::ScratchFolder serverState;
  VORN::Testing::ScratchFolder content;
  VORN::Testing::ScratchFolder cache;
  std::unique_ptr<LocalServices> services;
  std::unique_ptr<Platform::Http::WebClient> client;
  std::unique_ptr<Platform::Http::HttpRemoteFetch> fetch;
  std::unique_ptr<Platform::RemoteContent> remote;
  std::unique_ptr<Platform::AssetCatalog> catalog;
  std::unique_ptr<LaunchHost> host;
  std::vector<std::string> states;
  std::vector<std::string> loadingTexts;  // the progress texts shown, each change once
  std::vector<Platform::AnalyticsReport> events;
  bool tap = false;
  int handOvers = 0;
};

TEST_F(LaunchFlowTest, TheHotUpdateDownloadsThenLoadsAndHandsOverAtTheFirstTapOnly) {
  tap = true;  // held from the start: taps before loading is complete do nothing
  Launch(Environment());
  ASSERT_TRUE(RunUntilPopup());
  EXPECT_EQ(handOvers, 0);
  LaunchPagePopup& popup = host->Popup();
  EXPECT_EQ(popup.Content.text, "New content is available.\n\n[0.6 MB]");
  EXPECT_EQ(popup.RightButtonText.text, "Download");
  EXPECT_EQ(popup.LeftButtonText.text, "Later");
  EXPECT_EQ(GameKernel::ResPath(), services->Content().BaseUrl());
  // The address the server named is also stored, so that a later launch can fall back on it when
  // the server does not answer.
  EXPECT_EQ(Preferences::Shared().GetString(GameLaunch::CachedRemotePathKey), services->Content().BaseUrl());
  EXPECT_EQ(host->Launch()->LoadingText.text, "Checking for updates...");
  ASSERT_TRUE(popup.ClickRight());
  NoteLoadingText();

  ASSERT_TRUE(RunUntil([this] { return handOvers > 0; }));
  // DownloadSize counts what is still to be fetched, so zero means that the whole group is in the
  // cache.
  EXPECT_EQ(remote->DownloadSize("default"), 0u);
  EXPECT_EQ(remote->ReadContentFile("default/small.txt"), "hello");
  const std::string hash = remote->LocalHash(Platform::RemoteContent::MainCatalogLocator);
  ASSERT_EQ(hash.size(), 64u);
  // The second line of the version text is the first 8 of the 64 characters of the catalogue's
  // hash, so it follows the content as well as the app version.
  EXPECT_EQ(host->Launch()->VersionText.text, "0.9.0\n" + hash.substr(0, 8));
  EXPECT_FALSE(host->World().IsActiveInHierarchy(host->Launch()->LoadingBar));
  EXPECT_TRUE(host->World().IsActiveInHierarchy(host->Launch()->TapToContinueParent));
  EXPECT_EQ(host->Launch()->LoadingBarFill, 1.0f);
  EXPECT_EQ(host->Launch()->LoadingText.text, "Loading 100.0%");
  // The download's progress text ("{0} {1:F1}%") was shown on the way.
  const auto downloading = std::find_if(loadingTexts.begin(), loadingTexts.end(), [](const std::string& text) {
    return text.rfind("Downloading ", 0) == 0 && text.back() == '%';
  });
  ASSERT_NE(downloading, loadingTexts.end()) << ::testing::PrintToString(loadingTexts);

  // `tap` is still true during these frames, so a launch that did not remember its hand-over would
  // count up again.
  for (int frame = 0; frame < 10; ++frame) host->Frame();
  EXPECT_EQ(handOvers, 1);  // the tap held on does not start a second hand-over

  // The states in their order, with the progress states from 0% to 100%.
  const std::vector<std::string> expected{"Awake.uuid", "AfterAwake", "Start", "EventLogger.Init",
                                          "FetchResDownloadUrl", "DoStartLoading", "Loading 0%", "LoadLanguage",
                                          "Loading 20%", "Loading 80%", "Loading 100%", "LoadingCompleted",
                                          "TapToContinue"};
  auto at = states.begin();
  // Each search starts at the previous match. Other states may come in between, but one that is
  // reported too early is not found.
  for (const std::string& state : expected) {
    at = std::find(at, states.end(), state);
    ASSERT_NE(at, states.end()) << state << " missing or out of order";
  }
  const auto names = EventNames();
  // At least two are needed, or `names.size() - 2` would wrap round.
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[names.size() - 2], "Launch Scene Loaded");
  EXPECT_EQ(names.back(), "Tap To Continue");
  EXPECT_TRUE(shell.Errors().empty());
}

TEST_F(LaunchFlowTest, ASoftRestartLoadsTheLaunchSceneAgainAndItHandsOverWithoutASecondDownload) {
  tap = true;
  Launch(Environment());
  ASSERT_TRUE(RunUntilPopup());
  ASSERT_TRUE(host->Popup().ClickRight());
  ASSERT_TRUE(RunUntil([this] { return handOvers == 1; }));
  // Kept only to compare addresses later. The restart ends this launch, so the pointer must not be
  // read through after that.
  const GameLaunch* first = host->Launch();
  const std::string key = GameLaunchDiagnoser::Get()->Key();
  // A restart does not go through Launch(), so the states are cleared by hand. The first one seen
  // below then belongs to the new launch.
  states.clear();

  RestartManager::Restart(host->World());
  RestartManager::Restart(host->World());  // the same frame: one restart
  bool popupSeen = false;
  ASSERT_TRUE(RunUntil([&] {
    // Looked at before each frame and remembered, because a popup that opened on the way need not
    // be open at the end.
    popupSeen = popupSeen || host->Popup().IsOpen();
    return handOvers == 2;
  }));
  // A new page and launch, which ran from its first state; the content being current, no popup.
  EXPECT_TRUE(host->HandedOver());
  ASSERT_NE(host->Launch(), nullptr);
  EXPECT_NE(host->Launch(), first);
  EXPECT_FALSE(popupSeen);
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.front(), "Awake.uuid");
  EXPECT_TRUE(Seen("TapToContinue"));
  EXPECT_EQ(host->World().ActiveSceneName(), RestartManager::LaunchScene);
  // The object that carries out the restart must be gone as well, or it would be left behind in
  // the new launch scene.
  EXPECT_TRUE(host->World().FindActiveByName(RestartManager::ObjectName).IsNone());
  // The diagnoser's key stays the same, so reports from before and after a soft restart can be
  // matched.
  EXPECT_EQ(GameLaunchDiagnoser::Get()->Key(), key);
  // Neither scene missing, no second kernel beside the first.
  EXPECT_TRUE(shell.Errors().empty()) << ::testing::PrintToString(shell.Errors());
}

TEST_F(LaunchFlowTest, TheScriptsTakeTheLaunchPageAndReplaceItWithTheirLoadingPage) {
  std::function<Platform::SceneObjectId()> startLoadingPage;
  std::function<void(Platform::SceneObjectId)> afterLoadingPage;
  LaunchEnvironment environment = Environment();
  environment.AppConfiguration = std::make_shared<Platform::App>();
  // The environment holds the app as const, so the cast is needed to fill it in. Even an empty
  // configuration counts as one: the launch then skips the hot update and loads without a popup.
  std::const_pointer_cast<Platform::App>(environment.AppConfiguration)->Configuration.emplace();
  // The first callback gives the scripts the launch page, the second takes the loading page that
  // replaces it. Both are kept here so that the test can call them when it chooses, even after the
  // launch has ended.
  environment.HandOver = [&](auto start, auto after) {
    ++handOvers;
    startLoadingPage = std::move(start);
    afterLoadingPage = std::move(after);
  };
  Launch(std::move(environment));
  ASSERT_TRUE(RunUntilLoaded());
  Platform::SceneWorld& world = host->World();
  const Platform::SceneObjectId page = host->Launch()->StartPage;
  // The page has to survive scene loads, since the scripts may still be showing it while they load
  // their own scene.
  EXPECT_TRUE(world.SurvivesSceneLoads(page));
  EXPECT_EQ(host->Launch()->StartLoadingPage(), Platform::SceneObjectId{});  // not before the tap
  tap = true;
  ASSERT_TRUE(RunUntil([this] { return handOvers > 0; }));
  ASSERT_TRUE(startLoadingPage);
  EXPECT_EQ(startLoadingPage(), page);

  const Platform::SceneObjectId loading = world.CreateObject("LoadingPage");
  afterLoadingPage(loading);
  EXPECT_TRUE(Seen("AfterLoadingPage"));
  // The old page is gone only after another frame, so the checks below cannot come directly after
  // the callback.
  host->Frame();
  EXPECT_EQ(host->Launch(), nullptr);
  EXPECT_FALSE(world.IsAlive(page));
  ASSERT_TRUE(world.IsAlive(loading));
  // The new page was created without a parent. The launch has moved it under the loading layer,
  // where the old one is no longer needed.
  EXPECT_EQ(world.Find("UIRoot/LoadingLayer/LoadingPage"), loading);
  // Callbacks kept past the component's end do nothing.
  EXPECT_EQ(startLoadingPage(), Platform::SceneObjectId{});
  afterLoadingPage(loading);
  EXPECT_TRUE(world.IsAlive(loading));
}

TEST_F(LaunchFlowTest, ACutDownloadIsRetriedWithTheRemainingSize) {
  tap = true;
  Launch(Environment());
  ASSERT_TRUE(RunUntilPopup());
  // Set after the popup has opened and before the click. By then the catalogue has been fetched,
  // so the cut hits the content download and not the check before it.
  services->Content().CutNextDownloadAfter(200 * 1000);
  ASSERT_TRUE(host->Popup().ClickRight());
  ASSERT_TRUE(RunUntilPopup());
  LaunchPagePopup& popup = host->Popup();
  EXPECT_EQ(popup.Content.text, "The download failed.");
  EXPECT_EQ(popup.RightButtonText.text, "OK");
  // A failed download offers no way past it: "Later" is hidden and OK is the only answer.
  EXPECT_FALSE(host->World().IsActiveInHierarchy(popup.LeftButton));
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().Name, "Application Error");
  EXPECT_EQ(ErrorType(events.size() - 1), "DownloadResFailed");
  EXPECT_EQ(shell.Errors(), std::vector<std::string>{"Download res failed!"});
  // What remains must lie strictly between nothing and the full 600005 bytes, which shows that the
  // part received before the cut was kept.
  const std::uint64_t left = remote->DownloadSize("default");
  EXPECT_GT(left, 0u);
  EXPECT_LT(left, kBigFileSize + 5);

  // DownloadedBytes is a running total over both attempts, so the retry is measured as a
  // difference. It has to equal the remaining size exactly: a download that started over would
  // fetch more.
  const std::uint64_t before = remote->DownloadedBytes();
  ASSERT_TRUE(popup.ClickRight());
  ASSERT_TRUE(RunUntil([this] { return handOvers > 0; }));
  EXPECT_EQ(remote->DownloadedBytes() - before, left);
  EXPECT_EQ(remote->DownloadSize("default"), 0u);
}

TEST_F(LaunchFlowTest, LaterSkipsTheDownloadAndAnUnreadableReplySkipsTheHotUpdate) {
  Launch(Environment());
  ASSERT_TRUE(RunUntilPopup());
  ASSERT_TRUE(host->Popup().ClickLeft());
  ASSERT_TRUE(RunUntilLoaded());
  // Loading finished although the content is still missing, so "Later" puts the download off
  // without stopping the launch.
  EXPECT_GT(remote->DownloadSize("default"), 0u);
  // The first launch ends before the server changes its behaviour, so that it cannot send a
  // request in the new mode.
  host.reset();

  // A reply that is no message names no content location: loading starts at once, no popup.
  services->Game().SetMode(GameServerMode::Garbage);
  Launch(Environment());
  ASSERT_TRUE(RunUntilLoaded());
  EXPECT_FALSE(host->Popup().IsOpen());
  EXPECT_TRUE(Seen("FetchResDownloadUrl"));
  EXPECT_TRUE(shell.Errors().empty());
}

TEST_F(LaunchFlowTest, AnUnreachableServerOffersRetryAndLaterOrStartsOfflineWhenAllowed) {
  services->Game().SetMode(GameServerMode::Fail);
  // The failed request leaves the launch without an address, and this stored one is what ResPath()
  // then returns. It only has to be recognisable, as nothing is fetched from it before the retry.
  Preferences::Shared().SetString(GameLaunch::CachedRemotePathKey, "https://cached.invalid/content");
  Launch(Environment());
  ASSERT_TRUE(RunUntilPopup());
  LaunchPagePopup& popup = host->Popup();
  EXPECT_EQ(popup.Content.text, "Could not check for updates.");
  EXPECT_EQ(popup.RightButtonText.text, "Retry");
  EXPECT_EQ(popup.LeftButtonText.text, "Later");
  EXPECT_EQ(GameKernel::ResPath(), "https://cached.invalid/content");
  ASSERT_FALSE(events.empty()) << ::testing::PrintToString(EventNames());
  EXPECT_EQ(events.back().Name, "Application Error");
  EXPECT_EQ(ErrorType(events.size() - 1), "FetchBundleDownloadUrlFail");
  // The HTTP status travels in the event, while the log line stays general.
  EXPECT_EQ(std::get<std::string>(events.back().Parameters.at("stringValue")), "HTTP 500");
  EXPECT_EQ(shell.Errors(), std::vector<std::string>{"Fetch BundleDownloadUrlFail error!"});

  // Retry once the server answers again: the hot update goes on to its size prompt.
  services->Game().SetMode(GameServerMode::Answer);
  ASSERT_TRUE(popup.ClickRight());
  // One popup object serves both prompts, so being open is not enough: the wait also asks for the
  // size text, which the "Retry" prompt does not have.
  ASSERT_TRUE(RunUntil([&popup] { return popup.IsOpen() && popup.Content.text.find("MB]") != std::string::npos; }));
  host.reset();

  // Offline mode: straight to loading, no popup.
  services->Game().SetMode(GameServerMode::Fail);
  LaunchEnvironment offline = Environment();
  // The server fails just as before. The switch alone turns the question into a direct start.
  offline.HotUpdate.AllowOfflineMode = true;
  Launch(std::move(offline));
  ASSERT_TRUE(RunUntilLoaded());
  EXPECT_FALSE(host->Popup().IsOpen());
}

TEST_F(LaunchFlowTest, TheContentComesFromTheLocationTheGameServerNames) {
  // The asset system made with a location that serves nothing (the deployment's, say): the one
  // the "res" reply names is used.
  remote = std::make_unique<Platform::RemoteContent>(
      *fetch, Platform::RemoteContentSettings{"https://127.0.0.1:1/content", services->Content().PublicKeyHex(), cache.Root()});
  Launch(Environment());
  ASSERT_TRUE(RunUntilPopup());
  EXPECT_EQ(host->Popup().Content.text, "New content is available.\n\n[0.6 MB]");
  // The content keeps its address without slashes at the end, so they are taken off here as well
  // before the two are compared.
  std::string served = services->Content().BaseUrl();
  while (!served.empty() && served.back() == '/') served.pop_back();
  EXPECT_EQ(remote->BaseUrl(), served);
  ASSERT_TRUE(host->Popup().ClickRight());
  ASSERT_TRUE(RunUntilLoaded());
  EXPECT_EQ(remote->ReadContentFile("default/small.txt"), "hello");
  EXPECT_TRUE(shell.Errors().empty()) << ::testing::PrintToString(shell.Errors());
}

TEST_F(LaunchFlowTest, WithoutDeploymentSettingsTheLaunchSaysItIsOfflineAndLoadsWithoutAsking) {
  // A release build without a deployment file: no server address, no content host.
  GameKernel::DefaultServerAddress().reset();
  LaunchEnvironment environment = Environment();
  environment.Offline = true;
  environment.Content = nullptr;
  Launch(std::move(environment));
  ASSERT_TRUE(RunUntilLoaded());
  EXPECT_FALSE(host->Popup().IsOpen());
  // No request is even tried, so there is no failure to report: the log has the offline notice as
  // a warning, and no error event is sent.
  EXPECT_FALSE(Seen("FetchResDownloadUrl"));
  EXPECT_TRUE(Seen("DoStartLoading"));
  const std::vector<std::string> warnings = shell.log.Messages(Platform::LogLevel::Warning);
  ASSERT_FALSE(warnings.empty());
  EXPECT_EQ(warnings.front(), GameLaunch::OfflineNotice);
  const std::vector<std::string> names = EventNames();
  EXPECT_EQ(std::count(names.begin(), names.end(), "Application Error"), 0);
  EXPECT_TRUE(shell.Errors().empty());
}

// A server whose "res" reply never ends: the request stops at its cap, not at its time-out, and
// the launch offers retry and later as for any failed request.
TEST_F(LaunchFlowTest, AResReplyLargerThanItsCapFailsAtTheCapAndTheLaunchGoesOn) {
  httplib::Server endless;
  endless.Post("/res", [](const httplib::Request&, httplib::Response& response) {
    // The provider never says that it is done, so the body grows by 64 KiB a call until the client
    // closes the connection and the write fails. Only the cap can end the request early.
    response.set_chunked_content_provider("application/x-protobuf", [](std::size_t, httplib::DataSink& sink) {
      static const std::string chunk(64 << 10, 'x');
      return sink.write(chunk.data(), chunk.size());
    });
  });
  // The port is bound before the thread starts, so the address is known and the launch can connect
  // even if the thread is slow to begin.
  const int port = endless.bind_to_any_port("127.0.0.1");
  std::thread serving([&endless] { endless.listen_after_bind(); });
  GameKernel::DefaultServerAddress() = "http://127.0.0.1:" + std::to_string(port) + "/";
  Launch(Environment());
  // The result is stored and asserted only after the join. An assertion here would return with the
  // thread still running, and destroying a joinable thread ends the whole program.
  const bool popup = RunUntilPopup();
  endless.stop();
  serving.join();
  ASSERT_TRUE(popup);
  EXPECT_EQ(host->Popup().Content.text, "Could not check for updates.");
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(ErrorType(events.size() - 1), "FetchBundleDownloadUrlFail");
  // The expected text is built from the constant, so it follows a change of the cap. It also tells
  // this failure from a time-out.
  EXPECT_EQ(std::get<std::string>(events.back().Parameters.at("stringValue")),
            "the answer is longer than " + std::to_string(MaxResReplyBytes) + " bytes");
  // "Later" goes on to loading.
  ASSERT_TRUE(host->Popup().ClickLeft());
  ASSERT_TRUE(RunUntilLoaded());
}

TEST_F(LaunchFlowTest, AContentLocationThatIsNoUsableAddressIsRefusedAndLoggedEscaped) {
  services->Game().SetContentUrl("https://content.example/\n[Error] FORGED\x1b[2J");
  Launch(Environment());
  ASSERT_TRUE(RunUntilLoaded());
  EXPECT_FALSE(host->Popup().IsOpen());
  // The line break and the control character appear in escaped form, so the text from the server
  // stays within one log line and cannot pass for an entry of its own.
  EXPECT_EQ(shell.Errors(), std::vector<std::string>{
                                "The game server named an unusable content location: https://content.example/\\n[Error] "
                                "FORGED\\x1b[2J"});
  // The refused address is not taken over as the content location either. Loading goes on as if
  // the server had named none.
  EXPECT_NE(GameKernel::ResPath(), "https://content.example/\n[Error] FORGED\x1b[2J");
}

TEST_F(LaunchFlowTest, ALanguageOtherThanEnglishAsksForTheLanguageDownloadFirst) {
  Preferences::Shared().SetString(LocalizationManager::LanguagePreferenceKey, "German");
  Launch(Environment());
  ASSERT_TRUE(RunUntilPopup());
  LaunchPagePopup& popup = host->Popup();
  // The language file has 18 bytes, which round to 0.0 MB. The prompt still appears, because the
  // question depends on there being something to fetch, not on the rounded size.
  EXPECT_EQ(popup.Content.text, "Sprachpaket herunterladen?\n\n[0.0 MB]");
  EXPECT_EQ(popup.LeftButtonText.text, "Später");
  // Later: English from now on, and the "default" size check follows.
  ASSERT_TRUE(popup.ClickLeft());
  // The preference changes within the click, before another frame runs. The next popup is
  // therefore already in English.
  EXPECT_EQ(Preferences::Shared().GetString(LocalizationManager::LanguagePreferenceKey), "English");
  ASSERT_TRUE(RunUntil([&popup] { return popup.IsOpen() && popup.Content.text.find("New content") == 0; }));
  host.reset();

  // Downloading the language pack goes on to the "default" check as well.
  Preferences::Shared().SetString(LocalizationManager::LanguagePreferenceKey, "German");
  Launch(Environment());
  ASSERT_TRUE(RunUntilPopup());
  ASSERT_TRUE(host->Popup().ClickRight());
  // An open popup alone could be any prompt. The size of zero shows that the language pack has
  // arrived, so this is the question about the "default" group.
  ASSERT_TRUE(RunUntil([this] { return host->Popup().IsOpen() && remote->DownloadSize("language") == 0; }));
  // After the download the choice of German stays, and so the next prompt is in German too.
  EXPECT_EQ(host->Popup().Content.text.find("Neue Inhalte sind verfügbar."), 0u);
}

TEST_F(LaunchFlowTest, ArabicTextsAreShapedRightToLeftAndThaiFallsBackWithoutConfiguration) {
  // Without a configuration Arabic and Thai start in English.
  Preferences::Shared().SetString(LocalizationManager::LanguagePreferenceKey, "Thai");
  Launch(Environment());
  // Waiting for the hot update's popup also shows that the change to English did not stop the
  // launch.
  ASSERT_TRUE(RunUntilPopup());
  EXPECT_EQ(Preferences::Shared().GetString(LocalizationManager::LanguagePreferenceKey), "English");
  host.reset();

  // With a configuration that enables localisation the choice stays, and the progress text goes
  // through the right-to-left fix.
  auto app = std::make_shared<Platform::App>();
  app->Configuration.emplace();
  // Localisation has to be switched on in the configuration. This is what lets the stored choice
  // of Arabic stand.
  app->Configuration->mutable_localization()->set_enabled(true);
  Preferences::Shared().SetString(LocalizationManager::LanguagePreferenceKey, "Arabic");
  LaunchEnvironment configured = Environment();
  configured.AppConfiguration = app;
  Launch(std::move(configured));
  ASSERT_TRUE(RunUntilLoaded());
  EXPECT_EQ(Preferences::Shared().GetString(LocalizationManager::LanguagePreferenceKey), "Arabic");
  EXPECT_FALSE(Seen("FetchResDownloadUrl"));  // with a configuration there is no hot update
  // Read after loading, when Arabic is the current language. The check that it is not empty keeps
  // the comparison below from passing on a missing text.
  const std::string loading = LocalizationManager::GetTranslation("ui/general/loading").value_or("");
  ASSERT_FALSE(loading.empty());
  // The percentage is put in first and the whole line is then reordered, so the number takes part
  // in the right-to-left layout. Doing it the other way round could leave the number on the wrong
  // side.
  EXPECT_EQ(host->Launch()->LoadingText.text,
            LocalizationManager::ApplyRTLfix(GameLaunch::PercentText(loading, 100.0)));
}

TEST_F(LaunchFlowTest, TheFirstLaunchChoosesTheSystemLanguageAndLaterLaunchesKeepIt) {
  auto app = std::make_shared<Platform::App>();
  app->Configuration.emplace();
  app->Configuration->mutable_localization()->set_enabled(true);
  // The order of the two rows is the point. The first launch stores Korean; the second reports
  // Greek, which alone would give English, but the stored choice wins.
  for (const auto& [system, expected] : std::vector<std::pair<std::string, std::string>>{
           {"Korean", "Korean"}, {"Greek", "Korean"}}) {
    LaunchEnvironment environment = Environment();
    environment.AppConfiguration = app;
    environment.SystemLanguage = system;
    Launch(std::move(environment));
    // No frame has run yet: the language is chosen while the host is being created, before any
    // text is shown.
    EXPECT_EQ(Preferences::Shared().GetString(LocalizationManager::LanguagePreferenceKey), expected) << system;
    host.reset();
  }
}

TEST_F(LaunchFlowTest, ANewAppVersionClearsTheCacheOnce) {
  Launch(Environment());
  ASSERT_TRUE(RunUntilPopup());
  ASSERT_TRUE(host->Popup().ClickRight());
  ASSERT_TRUE(RunUntilLoaded());
  host.reset();
  // This small file stands for the cached catalogue. That it exists here shows that the later
  // check sees a deletion and not a file that was never written.
  const auto cachedCatalog = cache.Root() / std::string(Platform::RemoteContent::CatalogHashFile);
  ASSERT_TRUE(std::filesystem::exists(cachedCatalog));
  ASSERT_EQ(remote->DownloadSize("default"), 0u);

  // The same version again: nothing is cleared.
  auto sameVersion = Environment();
  sameVersion.Content = nullptr;  // no hot update, so nothing is fetched again
  Launch(std::move(sameVersion));
  host.reset();
  EXPECT_TRUE(std::filesystem::exists(cachedCatalog));
  EXPECT_EQ(remote->DownloadSize("default"), 0u);

  // A new version clears the downloaded content and the cached catalogue.
  auto newVersion = Environment();
  newVersion.AppVersion = "0.9.1";
  Launch(std::move(newVersion));
  // The clearing is done while the launch is created, so no frame is needed, and the old catalogue
  // is gone before the hot update can use it.
  EXPECT_FALSE(std::filesystem::exists(cachedCatalog));
  // The new version is stored at the same time. The next launch finds it equal and keeps its
  // cache.
  EXPECT_EQ(Preferences::Shared().GetString(GameLaunch::CachedBundleVersionKey), "0.9.1");
  host.reset();

  // The asking preference of a failed asset load clears too, and is reset.
  Preferences::Shared().SetInt(GameKernel::NeedToClearCacheKey, 1);
  auto asked = Environment();
  asked.AppVersion = "0.9.1";
  asked.Content = nullptr;
  Launch(std::move(asked));
  EXPECT_EQ(Preferences::Shared().GetInt(GameKernel::NeedToClearCacheKey), 0);
}

TEST_F(LaunchFlowTest, ConfigurationSwitchesArcadeAndTheLowMemoryNotice) {
  // The entry point is compared exactly: in small letters it does not switch arcade mode on.
  for (const auto& [entry, arcade] : std::vector<std::pair<std::string, bool>>{
           {"[ARCADE]", true}, {"[arcade]", false}, {"", false}}) {
    // Arcade mode is static and would carry over from the first row, so it is turned off before
    // each launch.
    QuarneManager::ArcadeMode = false;
    auto app = std::make_shared<Platform::App>();
    app->Configuration.emplace();
    app->Configuration->set_entry_point(entry);
    LaunchEnvironment environment = Environment();
    environment.AppConfiguration = app;
    Launch(std::move(environment));
    for (int frame = 0; frame < 3; ++frame) host->Frame();
    EXPECT_EQ(QuarneManager::ArcadeMode, arcade) << entry;
    EXPECT_EQ(Platform::App::Instance(), app);
    host.reset();
  }

  // A low-memory iPhone with a notice: the notice without buttons, and the launch stops there.
  Platform::DeviceFacts facts = Platform::Device::Facts();
  facts.SystemMemorySizeMb = 1024;
  Platform::ScopedDeviceFacts lowMemory(facts);
  auto app = std::make_shared<Platform::App>();
  app->Configuration.emplace();
  app->Configuration->mutable_ios()->set_low_memory_notice("Not enough memory");
  LaunchEnvironment environment = Environment();
  environment.AppConfiguration = app;
  environment.PlatformName = "IPhonePlayer";
  // The tap is held all the time, so the missing hand-over below comes from the stop and not from
  // a missing tap.
  tap = true;
  Launch(std::move(environment));
  // A fixed number of frames, since there is nothing to wait for: the launch has to stay stopped.
  // The popup stays open because neither of its buttons is shown.
  for (int frame = 0; frame < 30; ++frame) host->Frame();
  EXPECT_TRUE(host->Launch()->Stopped());
  EXPECT_FALSE(host->Launch()->Loaded());
  EXPECT_TRUE(host->Popup().IsOpen());
  EXPECT_EQ(host->Popup().Content.text, "Not enough memory");
  EXPECT_FALSE(host->World().IsActiveInHierarchy(host->Popup().LeftButton));
  EXPECT_FALSE(host->World().IsActiveInHierarchy(host->Popup().RightButton));
  EXPECT_FALSE(Seen("DoStartLoading"));
  EXPECT_EQ(handOvers, 0);
}

TEST_F(LaunchFlowTest, TheOutsideServicesStartAndTheMarkerFileSkipsTheSocialOne) {
  // Stored before the launch, because the id is passed to the crash service as its first call,
  // ahead of the launch time.
  Preferences::Shared().SetString(GameLaunch::UuidKey, "player-7");
  auto app = std::make_shared<Platform::App>();
  app->Configuration.emplace();
  app->Configuration->mutable_apps_flyer()->set_key("dev-key");
  LaunchEnvironment environment = Environment();
  environment.AppConfiguration = app;
  Launch(std::move(environment));
  ASSERT_TRUE(RunUntilLoaded());
  const auto crash = recorded.CallsTo("crash");
  ASSERT_GE(crash.size(), 2u);
  EXPECT_EQ(crash[0].Arguments.at(0), "uuid");
  EXPECT_EQ(crash[0].Arguments.at(1), "player-7");
  EXPECT_EQ(crash[1].Arguments.at(0), "Launch Time");
  std::vector<std::string> social;
  // Logged events reach the social service as well. They are left out, so that only the calls that
  // start the service are compared, in their order.
  for (const auto& call : recorded.CallsTo("social"))
    if (call.Call != "LogAppEvent") social.push_back(call.Call);
  EXPECT_EQ(social, (std::vector<std::string>{"Init", "ActivateApp"}));
  const auto attribution = recorded.CallsTo("attribution");
  ASSERT_EQ(attribution.size(), 1u);
  EXPECT_EQ(attribution[0].Call, "Start");
  EXPECT_EQ(attribution[0].Arguments.at(0), "present");  // the recorder keeps no key
  // The tracker's callbacks need an object in the scene to arrive at, which is created only along
  // with the tracker.
  EXPECT_FALSE(host->World().FindActiveByName("AppsFlyerTrackerCallbacks").IsNone());
  host.reset();

  // The marker file: no social calls at all. Without a key the attribution tracker stays off.
  recorded.Clear();
  const auto marker = Platform::PersistentData::FilePath(GameLaunch::DisableFacebookMarker);
  ASSERT_TRUE(marker);
  // The file stays empty: that it exists is what counts, not its content.
  std::ofstream(*marker) << "";
  LaunchEnvironment plain = Environment();
  plain.AppConfiguration = std::make_shared<Platform::App>();
  std::const_pointer_cast<Platform::App>(plain.AppConfiguration)->Configuration.emplace();
  Launch(std::move(plain));
  ASSERT_TRUE(RunUntilLoaded());
  // Logged events may still arrive with the marker present. What must be missing are the calls
  // that start the service.
  for (const auto& call : recorded.CallsTo("social")) EXPECT_EQ(call.Call, "LogAppEvent");
  EXPECT_TRUE(recorded.CallsTo("attribution").empty());
  EXPECT_TRUE(shell.Errors().empty());
}

TEST_F(LaunchFlowTest, AFailedCatalogueCheckOffersOnlyOk) {
  // The content host's public key does not match: the check refuses the catalogue.
  remote = std::make_unique<Platform::RemoteContent>(
      *fetch, Platform::RemoteContentSettings{services->Content().BaseUrl(), std::string(64, '0'), cache.Root()});
  Launch(Environment());
  ASSERT_TRUE(RunUntilPopup());
  EXPECT_EQ(host->Popup().Content.text, "Could not check for updates.");
  // The text is the same as for an unreachable game server, but here the button only says OK and
  // "Later" is hidden. The event's type tells the two apart.
  EXPECT_EQ(host->Popup().RightButtonText.text, "OK");
  EXPECT_FALSE(host->World().IsActiveInHierarchy(host->Popup().LeftButton));
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(ErrorType(events.size() - 1), "FetchCatalogFail");
  EXPECT_EQ(shell.Errors(), std::vector<std::string>{"Fetch Catalog error!"});
  // OK repeats the check, which fails the same way.
  ASSERT_TRUE(host->Popup().ClickRight());
  ASSERT_TRUE(RunUntilPopup());
  // Each failed check logs its own line, so a second one shows that OK really repeated the check
  // and did not just open the popup again.
  EXPECT_EQ(shell.Errors().size(), 2u);
}

}  // namespace
}  // namespace VORN::BrackMoor
