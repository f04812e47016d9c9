// The rewarded-ads service over the local ads SDK (recorded): one request at a time, a reward
// only for a watched ad and only once, the web player's external road, the game id per platform,
// the level game controller's requests, and the SDK's calls in the services ledger.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Engine/Host/GameController/LevelGameController.h"
#include "Engine/Host/SceneManager.h"
#include "Engine/Ui/InGame/RtlText.h"
#include "Shell/Services/AdvertisementManager.h"
#include "Shell/Store/RewardedAdOverlay.h"
#include "platform/services/AdsCalls.h"
#include "platform/services/LedgerServices.h"
#include "tests/Shell/ShellTesting.h"
#include "platform/canvas/CanvasXml.h"
#include "tests/Shell/Store/CanvasClick.h"
#include "tests/Shell/Store/ShellLanguage.h"

namespace VORN::BrackMoor {
namespace {

using Platform::AdResult;
using Platform::ServiceCall;

// Adds nothing of its own; the fixture needs some component in the world on which StartRoutine can
// run the service's Initialize coroutine.
struct RoutineHost final : Platform::SceneComponent {};

// The ads service created in a world of its own over the local SDK writing into a recording
// (which also records the analytics SDKs, so an ad view shows as an "attribution" call).
struct AdsFixture {
  // The constructor's order matters: the SDK and the service facades are installed as members
  // first, then the platform is set, and the service is created last, so anything it reads at
  // creation already sees this test's SDK, recording and platform.
  explicit AdsFixture(Platform::AdsCalls::Settings settings = {},
                      std::optional<RuntimePlatform> platform = RuntimePlatform::Android)
      : sdk(&recording, settings), installedSdk(sdk), installed(recording.Facades()) {
    Application::SetPlatformForTests(platform);
    host = &world.AddComponent<RoutineHost>(world.CreateObject("Host"));
    ads = AdvertisementManager::Create(world);
  }
  // This body runs before the members are destroyed, so the world and the service in it go after
  // the platform override has been cleared.
  ~AdsFixture() { Application::SetPlatformForTests(std::nullopt); }

  // The kernel's start-up of the service, then `frames` frames of the world.
  void Start(int frames = 1) {
    // The progress callback is ignored. With frames = 0 the routine runs just to its first
    // suspension, which is already far enough for the SDK's Initialize call to be recorded; the
    // game id test relies on that.
    host->StartRoutine(ads->Initialize([](float) {}));
    Frames(frames);
  }
  void Frames(int frames) {
    for (int i = 0; i < frames; ++i) world.Frame();
  }
  std::vector<ServiceCall> Calls(std::string_view service) const { return recording.CallsTo(service); }
  // Drops the arguments, so a test can compare the order of the SDK calls in one expectation.
  std::vector<std::string> CallNames(std::string_view service) const {
    std::vector<std::string> names;
    for (const ServiceCall& call : recording.CallsTo(service)) names.push_back(call.Call);
    return names;
  }

  // Members are destroyed from the bottom up: the world with the service goes first, while the
  // facades, the installed SDK and the recording it may still call are alive. Keep world below
  // them.
  Testing::ShellFixture shell;
  Platform::RecordingServices recording;
  Platform::AdsCalls sdk;
  Platform::ScopedRewardedAds installedSdk;
  Platform::ScopedServiceFacades installed;
  Platform::SceneWorld world;
  RoutineHost* host = nullptr;
  AdvertisementManager* ads = nullptr;
};

// Each result gets a fixture of its own, so the counters, the log and the recorded calls start
// empty and the expected numbers are absolute rather than running totals.
TEST(AdvertisementManagerTest, EachResultAnswersOnceAndLogsAsItShould) {
  struct Case {
    AdResult result;
    bool watched;
    std::size_t adViews;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {AdResult::Finished, true, 1, {}},
      {AdResult::Skipped, false, 0, {}},
      {AdResult::Failed, false, 0, {"The ad did not finish due to an error."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(Platform::AdResultName(c.result)));
    Platform::AdsCalls::Settings settings;
    // The result is fixed before the SDK is built, as the SDK takes its settings in the
    // constructor.
    settings.Result = c.result;
    AdsFixture f(settings);
    EXPECT_FALSE(f.ads->IsRewardedVideoReady()) << "the placement loads first";
    // One frame is enough for the placement to load with the default settings. Without it the
    // service is not ready and a request would be answered with false.
    f.Start(1);
    ASSERT_TRUE(f.ads->IsRewardedVideoReady());
    EXPECT_TRUE(f.shell.log.Messages(Platform::LogLevel::Info).size() >= 1);
    std::vector<bool> answers;
    f.ads->PlayRewardedVideo([&answers](bool watched) { answers.push_back(watched); });
    EXPECT_TRUE(answers.empty()) << "the ad plays before it answers";
    EXPECT_TRUE(f.ads->IsShowing());
    // This one frame carries the ad from its start to its end and delivers the answer; a caller
    // must not expect a result when PlayRewardedVideo returns.
    f.Frames(1);
    EXPECT_EQ(answers, std::vector<bool>{c.watched});
    EXPECT_FALSE(f.ads->IsShowing());
    // The two counters move apart when a show has no end or an end comes twice; here one request
    // gives 1 and 1, whatever the result was.
    EXPECT_EQ(f.ads->ShowCount(), 1);
    EXPECT_EQ(f.ads->FinishCount(), 1);
    // A finished ad gives one attribution call, a skipped or failed one none, so the ad view
    // follows the result and not the show.
    const auto views = f.Calls("attribution");
    ASSERT_EQ(views.size(), c.adViews);
    if (!views.empty()) {
      EXPECT_EQ(views[0].Arguments, (std::vector<std::string>{"Ad View", "Ad View", "adNetworkName=VivideAds",
                                                              "adType=Rewarded Video", "adPlacement=rewardedVideo"}));
    }
    EXPECT_EQ(f.shell.log.Messages(Platform::LogLevel::Warning), c.warnings);
    EXPECT_TRUE(f.shell.Errors().empty());
    // AddListener comes before Initialize, so no early SDK event is lost. The first Ready belongs
    // to the start frame, Show to the request, and Start, Finish and the second Ready all to the
    // single frame after it.
    EXPECT_EQ(f.CallNames("ads"), (std::vector<std::string>{"AddListener", "Initialize", "Ready", "Show", "Start",
                                                            "Finish", "Ready"}))
        << "the next ad loads once one has ended";
  }
}

// Covers a request that gets no end from the SDK: it stays open, and while it does, later requests
// are refused and not queued.
TEST(AdvertisementManagerTest, OneRequestAtATimeAndAnSdkErrorLeavesTheRequestWaiting) {
  Platform::AdsCalls::Settings settings;
  // With this set the SDK reports an error for the show and sends no end by itself, which is why
  // the test calls OnAdsFinish by hand further down.
  settings.ShowError = "the network is down";
  AdsFixture f(settings);
  f.Start(1);
  std::vector<std::string> answers;
  // The answers carry a name, so the final list shows which request was answered as well as with
  // what.
  f.ads->PlayRewardedVideo([&answers](bool watched) { answers.push_back(watched ? "first:true" : "first:false"); });
  f.ads->PlayRewardedVideo([&answers](bool watched) { answers.push_back(watched ? "second:true" : "second:false"); });
  EXPECT_EQ(answers, std::vector<std::string>{"second:false"}) << "busy: the second hears false at once";
  f.ads->PlayRewardedVideo({});  // an empty callback is ignored, not counted
  // Still 1: the refused second request and the empty callback did not raise the counter, just the
  // first request did.
  EXPECT_EQ(f.ads->ShowCount(), 1);
  // Three frames instead of one, to show that the error is logged once and not again in every
  // frame.
  f.Frames(3);
  EXPECT_EQ(f.shell.log.Messages(Platform::LogLevel::Warning),
            std::vector<std::string>{"Play ads failed: the network is down"});
  EXPECT_TRUE(f.ads->IsShowing()) << "an error report does not end the request";
  // Three frames after the error the first request still holds the place, so this one hears false
  // before the call returns.
  f.ads->PlayRewardedVideo([&answers](bool watched) { answers.push_back(watched ? "third:true" : "third:false"); });
  EXPECT_EQ(answers, (std::vector<std::string>{"second:false", "third:false"}));
  // The ad's end, when it comes, answers the waiting request.
  f.ads->OnAdsFinish("rewardedVideo", AdResult::Finished);
  // The first request is answered last, with the result of the end that finally came; the two
  // refused callbacks are not called again.
  EXPECT_EQ(answers, (std::vector<std::string>{"second:false", "third:false", "first:true"}));
}

TEST(AdvertisementManagerTest, AnEndReportedTwiceRewardsOnceAndLogsBothCounters) {
  Platform::AdsCalls::Settings settings;
  // The SDK will report the same ad's end twice. The first report uses up the callback, so the
  // second finds none to call.
  settings.FinishReports = 2;
  AdsFixture f(settings);
  f.Start(1);
  int rewards = 0;
  f.ads->PlayRewardedVideo([&rewards](bool watched) { rewards += watched ? 1 : 0; });
  f.Frames(2);
  EXPECT_EQ(rewards, 1);
  // The message gives shows against ends: one request was made and two ends arrived, hence 1 vs.
  // 2. The second end is an error in the log, not a second reward.
  EXPECT_EQ(f.shell.Errors(), std::vector<std::string>{"AdsDidFinish called with a null callback: 1 vs. 2"});
  EXPECT_EQ(f.Calls("attribution").size(), 2u) << "the SDK's every finished report is an ad view";
  // The next ad loads after the last one ended and can be watched again.
  ASSERT_TRUE(f.ads->IsRewardedVideoReady());
  // A surplus end must not block the service: a new request is accepted and pays its own reward,
  // which takes the total from 1 to 2.
  f.ads->PlayRewardedVideo([&rewards](bool watched) { rewards += watched ? 1 : 0; });
  f.Frames(1);
  EXPECT_EQ(rewards, 2);
}

TEST(AdvertisementManagerTest, ACallbackMayAskForTheNextAd) {
  AdsFixture f;
  f.Start(1);
  std::vector<bool> answers;
  // The outer lambda captures the fixture by reference to call back into the service while it is
  // still delivering an answer. This guards against the service touching its request state wrongly
  // when it is re-entered.
  f.ads->PlayRewardedVideo([&](bool watched) {
    answers.push_back(watched);
    // Not ready yet (the next ad is loading): false at once, from inside the first answer.
    f.ads->PlayRewardedVideo([&answers](bool again) { answers.push_back(again); });
  });
  f.Frames(1);
  // The inner false lands after the outer true because the outer callback pushes its own value
  // before it asks again.
  EXPECT_EQ(answers, (std::vector<bool>{true, false}));
  EXPECT_FALSE(f.ads->IsShowing());
}

// On this platform the service does not go through the SDK's Show: the answer comes back to it as
// a message to a named object and method, the same kind that ShowAds sends.
TEST(AdvertisementManagerTest, TheWebPlayerAnswersTrueAtOnceWithOneAdView) {
  AdsFixture f({}, RuntimePlatform::WebGLPlayer);
  EXPECT_TRUE(f.ads->UsesExternalAds());
  // No frame is run, and the service is ready all the same, since there is no placement to wait
  // for on this road.
  f.Start(0);
  EXPECT_TRUE(f.ads->IsRewardedVideoReady());
  std::vector<bool> answers;
  f.ads->PlayRewardedVideo([&answers](bool watched) { answers.push_back(watched); });
  // Not refused as busy: the first request was answered inside its own call, so nothing is open
  // when the second arrives. On the SDK road the same two calls would give one false.
  f.ads->PlayRewardedVideo([&answers](bool watched) { answers.push_back(watched); });
  EXPECT_EQ(answers, (std::vector<bool>{true, true}));
  EXPECT_EQ(f.Calls("attribution").size(), 2u);
  EXPECT_EQ(f.Calls("attribution")[0].Arguments[1], "Ad View");
  // The SDK may still be set up here; what must not happen is that it is asked to show an ad.
  for (const std::string& call : f.CallNames("ads")) EXPECT_NE(call, "Show");
  // A message to an object without the service, or another method, reaches nothing.
  AdvertisementManager::ShowAds(f.world, "Host", "OnExternalAdsResult");
  AdvertisementManager::ShowAds(f.world, "AdvertisementManager", "Other");
  // Two requests gave two ends. Had either of the two stray messages above reached the service,
  // the count would be 3 or more.
  EXPECT_EQ(f.ads->FinishCount(), 2);
  EXPECT_EQ(f.shell.log.Messages(Platform::LogLevel::Warning).size(), 2u);
}

TEST(AdvertisementManagerTest, TheGameIdFollowsThePlatformAndTheConfiguration) {
  struct Case {
    RuntimePlatform platform;
    int configuration;  // 0 none, 1 without the block, 2 with it
    std::string id;
  };
  // With no configuration the built-in ids apply, and the editors take the Android one. A
  // configuration without the block gives an empty id and does not fall back to the built-in one.
  // A platform that is neither Android, iOS nor an editor gets an empty id even when the block is
  // there.
  const Case cases[] = {
      {RuntimePlatform::Android, 0, "vorn-android-rewarded"},
      {RuntimePlatform::WindowsEditor, 0, "vorn-android-rewarded"},
      {RuntimePlatform::OSXEditor, 2, "play-42"},
      {RuntimePlatform::IPhonePlayer, 0, "vorn-ios-rewarded"},
      {RuntimePlatform::IPhonePlayer, 2, "apple-7"},
      {RuntimePlatform::Android, 1, ""},
      {RuntimePlatform::IPhonePlayer, 1, ""},
      {RuntimePlatform::LinuxPlayer, 2, ""},
      {RuntimePlatform::WindowsPlayer, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(RuntimePlatformName(c.platform)) + " " + std::to_string(c.configuration));
    AdsFixture f({}, c.platform);
    // Configuration 0 installs no App. The case after the OSXEditor one expects a built-in id
    // again, so an App must not survive from one case into the next.
    if (c.configuration > 0) {
      auto app = std::make_shared<Platform::App>();
      // Creates a configuration message with nothing in it. In protobuf the vivide block comes
      // into being with the first mutable_vivide call, so cases 1 and 2 differ just by the lines
      // under the next condition.
      app->Configuration.emplace();
      if (c.configuration == 2) {
        app->Configuration->mutable_vivide()->set_google_play_store_game_id("play-42");
        app->Configuration->mutable_vivide()->set_apple_app_store_game_id("apple-7");
      }
      Platform::App::Instance() = app;
    }
    // Must come after the App is in place, since the id is chosen while the service starts.
    f.Start(0);
    const auto calls = f.Calls("ads");
    // Guards the index below: entry 0 is AddListener and entry 1 is Initialize with the id.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[1], (ServiceCall{"ads", "Initialize", {c.id, "false"}}));
  }
}

// The controller reaches the service through the pointer in AppShell, so readiness and the answer
// must pass through it unchanged, with the same one-frame delay as a direct request.
TEST(AdvertisementManagerTest, TheLevelControllerAsksTheServiceAndADestroyedServiceStopsListening) {
  AdsFixture f;
  f.Start(1);
  Engine::QVBridge::SceneManager scenes;
  Scenes::LevelPlayer::AppShell app;
  app.Ads = f.ads;
  Scenes::LevelPlayer::GameController controller(scenes, app);
  EXPECT_TRUE(controller.OnIsAdsReady());
  std::optional<bool> watched;
  controller.OnShowAds([&watched](bool value) { watched = value; }, false);
  EXPECT_FALSE(watched.has_value());
  f.Frames(1);
  EXPECT_EQ(watched, std::optional<bool>(true));

  // A request still showing when the service goes never hears from the SDK again.
  f.Frames(1);
  int answers = 0;
  f.ads->PlayRewardedVideo([&answers](bool) { ++answers; });
  // The object is destroyed with a request open. The listener and the singleton must be gone when
  // Destroy returns, as the checks that follow run no frame in between.
  f.world.Destroy(f.world.FindActiveByName("AdvertisementManager"));
  EXPECT_TRUE(f.sdk.Listeners().empty());
  EXPECT_EQ(AdvertisementManager::Instance(), nullptr);
  // Pumps the SDK directly, since the world no longer holds a service. The ad still runs to its
  // end, but with no listener the waiting callback stays uncalled.
  f.sdk.Pump();
  EXPECT_EQ(answers, 0);
  const std::vector<std::string> names = f.CallNames("ads");
  // Twelve calls are recorded by now: seven up to the first ad's end and the next Ready, then
  // these five. RemoveListener standing before Start proves that the service left before the
  // second ad began.
  EXPECT_EQ(std::vector<std::string>(names.end() - 5, names.end()),
            (std::vector<std::string>{"Show", "RemoveListener", "Start", "Finish", "Ready"}));
}

TEST(AdsLedgerTest, TheLocalSdkWritesEveryCallIntoTheServicesLedger) {
  Testing::ShellFixture shell;
  const std::filesystem::path file = Platform::PersistentData::Folder() / "ledger.db";
  {
    // The inner block closes the ledger before the file is opened again for reading. The SDK is
    // declared after it and so is destroyed first, while its ledger still exists.
    Platform::LedgerServices ledger(file);
    // Here the SDK is set up from text settings, and the word skipped must come out again in the
    // Finish row.
    Platform::AdsCalls sdk(&ledger, Platform::AdsCalls::FromServiceSettings({{"ads_result", "skipped"}}));
    sdk.Initialize("game", false);
    sdk.Pump();
    sdk.Show("rewardedVideo");
    sdk.Pump();
  }
  std::vector<std::string> rows;
  for (const ServiceCall& call : Platform::LedgerServices::Read(file)) {
    std::string row = call.Service + "." + call.Call;
    for (const std::string& argument : call.Arguments) row += " " + argument;
    rows.push_back(row);
  }
  // A row is service, call and arguments joined with spaces, so Initialize("game", false) is read
  // back as ads.Initialize game false.
  EXPECT_EQ(rows, (std::vector<std::string>{"ads.Initialize game false", "ads.Ready rewardedVideo",
                                            "ads.Show rewardedVideo", "ads.Start rewardedVideo",
                                            "ads.Finish rewardedVideo skipped", "ads.Ready rewardedVideo"}));
  // An odd value is neither refused nor an error: the settings end up with Finished.
  EXPECT_EQ(Platform::AdsCalls::FromServiceSettings({{"ads_result", "FINISHED?"}}).Result, AdResult::Finished);
}

// ---- The ad on the canvas: a countdown that rewards at its end, a skip button that does not

// The canvas goes first: the SDK is made with the overlay's player.
struct OverlayCanvas {
  // The event system and the overlay are both built on this canvas, so it must stay declared
  // first. The overlay's second argument is the ad's length, 3 seconds.
  Platform::Canvas::Canvas canvas{Platform::Vector2{540.0f, 960.0f}};
  Platform::Canvas::EventSystem events{canvas};
  RewardedAdOverlay overlay{canvas.Root(), 3.0f};
};

// Base classes are built left to right, so the overlay exists when its player is put into the SDK
// settings, and they are destroyed right to left, so the SDK goes before the overlay. Swapping the
// bases would hand out a player from an overlay not yet built.
struct OverlayFixture : OverlayCanvas, AdsFixture {
  explicit OverlayFixture(Platform::AdsCalls::Settings settings = {}) : AdsFixture(WithOverlay(settings, overlay)) {}
  // Static because it runs while the AdsFixture base is still waiting for its argument; it works
  // on its own copy of the settings.
  static Platform::AdsCalls::Settings WithOverlay(Platform::AdsCalls::Settings settings, RewardedAdOverlay& overlay) {
    settings.PlayAd = overlay.Player();
    return settings;
  }
  // One rendered frame: the overlay's countdown, then the world (which pumps the SDK).
  void Frame() {
    overlay.Update(1.0f / 60.0f);
    Frames(1);
  }
};

TEST(AdvertisementOverlayTest, TheCountdownsEndRewardsOnceAndASkipGivesNothing) {
  struct Case {
    const char* name;
    std::optional<float> skipAfter;  // headless skip
    bool click;                      // the player clicks "Skip" after a second
    bool watched;
    bool pageAfter = false;          // a full-screen page with a button, added after the overlay
  };
  // The ad lasts 3 s, so a skip due at 1.5 s ends it early, while one due at 10 s comes too late
  // and the ad counts as watched.
  const Case cases[] = {
      {"watched to the end", std::nullopt, false, true},
      {"skipped headless", 1.5f, false, false},
      {"skip clicked", std::nullopt, true, false},
      {"skip due after the end", 10.0f, false, true},
      {"skip clicked over a page the scripts added later", std::nullopt, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OverlayFixture f;
    int pageClicks = 0;
    // The page is added to the same root after the overlay and covers the whole canvas, so by
    // plain sibling order it would lie on top and take the click. The ad has to stay in front of
    // it.
    if (c.pageAfter) {
      Platform::Canvas::Node& page = Platform::Canvas::ReadNodeTree(
          R"(<Node name="Page"><RectTransform anchorMin="0 0" anchorMax="1 1" sizeDelta="0 0"/><Image/><Button/></Node>)",
          f.canvas.Root());
      page.ButtonComponent->AddListener([&pageClicks] { ++pageClicks; });
    }
    f.overlay.SkipAfterSeconds = c.skipAfter;
    f.Start(1);
    std::vector<bool> answers;
    f.ads->PlayRewardedVideo([&answers](bool watched) { answers.push_back(watched); });
    ASSERT_TRUE(f.overlay.IsShowing());
    EXPECT_TRUE(f.overlay.Root().ActiveSelf());
    EXPECT_EQ(f.overlay.CountdownText(), "Reward in 3");
    // 70 frames of 1/60 s are about 1.17 s. That leaves 1.83 s, shown rounded up as 2, and is
    // still short of the 1.5 s skip, so the ad is showing in every case.
    for (int frame = 0; frame < 70; ++frame) f.Frame();
    if (c.skipAfter || c.click) { EXPECT_EQ(f.overlay.CountdownText(), "Reward in 2"); }
    // Goes through the event system and its hit test, unlike the direct Click further down, so it
    // can tell which of two overlapping buttons is in front.
    if (c.click) Testing::Click(f.canvas, f.events, f.overlay.SkipButton());
    // At most 4 s more, ample for the remaining 1.83 s; the limit keeps an ad that never ends from
    // hanging the test. The five extra frames after it would expose a late second answer.
    for (int frame = 0; frame < 240 && f.ads->IsShowing(); ++frame) f.Frame();
    for (int frame = 0; frame < 5; ++frame) f.Frame();
    EXPECT_FALSE(f.overlay.IsShowing());
    EXPECT_FALSE(f.overlay.Root().ActiveSelf());
    EXPECT_EQ(answers, std::vector<bool>{c.watched});
    EXPECT_EQ(f.Calls("attribution").size(), c.watched ? 1u : 0u) << "an ad view only for a watched ad";
    const std::vector<ServiceCall> calls = f.Calls("ads");
    std::vector<std::string> finishes;
    // A Finish call carries the placement first and the result's name second, hence index 1.
    for (const ServiceCall& call : calls)
      if (call.Call == "Finish") finishes.push_back(call.Arguments.at(1));
    EXPECT_EQ(finishes, std::vector<std::string>{c.watched ? "finished" : "skipped"});
    // The skip button after the end does nothing more.
    f.overlay.SkipButton().ButtonComponent->Click();
    f.Frame();
    EXPECT_EQ(answers.size(), 1u);
    EXPECT_EQ(pageClicks, 0) << "the click went to the page under the ad";
  }
}

// The countdown and "Skip" come from the shell's language source in the language of the moment
// the ad starts, English when the source lacks them, Arabic shaped to read from the right.
TEST(AdvertisementOverlayTest, TheTextsSpeakTheCurrentLanguageWithEnglishAsTheFallback) {
  using Engine::Ui::VivideUiExtensions;
  struct Case {
    const char* language;
    bool source;  // the shell's language source is loaded
    std::string countdown, skip;
  };
  const Case cases[] = {
      {"German", true, "Belohnung in 3", "Überspringen"},
      {"German", false, "Reward in 3", "Skip"},
      {"Arabic", true, VivideUiExtensions::FixRightToLeft("المكافأة خلال 3", false), VivideUiExtensions::FixRightToLeft("تخطي", false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + (c.source ? "" : " without a source"));
    // Set before the ad starts, because the texts are taken at that moment, and kept alive to the
    // end of the pass.
    const Testing::ShellLanguage language(c.language, c.source);
    // The canvas alone is enough: the overlay is played directly with a callback, with no service
    // or SDK between.
    OverlayCanvas f;
    std::vector<AdResult> results;
    f.overlay.Play("rewardedVideo", [&results](AdResult result) { results.push_back(result); });
    EXPECT_EQ(f.overlay.CountdownText(), c.countdown);
    EXPECT_EQ(f.overlay.SkipButton().Find("Label")->TextComponent->Value, c.skip);
    for (int frame = 0; frame < 70; ++frame) f.overlay.Update(1.0f / 60.0f);
    // Swaps the digit in place, so the check also holds for the shaped Arabic text, where the 3
    // need not stand at the end. For English it gives "Reward in " plus 2 plus nothing.
    const std::string two = c.countdown.substr(0, c.countdown.find('3')) + "2" + c.countdown.substr(c.countdown.find('3') + 1);
    EXPECT_EQ(f.overlay.CountdownText(), two) << "the countdown keeps its language";
    f.overlay.SkipButton().ButtonComponent->Click();
    // The result is there without a further Update: a skip reports its end from inside the click.
    EXPECT_EQ(results, std::vector<AdResult>{AdResult::Skipped});
  }
}

TEST(AdvertisementOverlayTest, ASecondRequestWhileTheAdShowsIsRefusedAndAGoneSdkHearsNoEnd) {
  OverlayFixture f;
  f.Start(1);
  std::vector<bool> answers;
  f.ads->PlayRewardedVideo([&answers](bool watched) { answers.push_back(watched); });
  f.ads->PlayRewardedVideo([&answers](bool watched) { answers.push_back(watched); });
  EXPECT_EQ(answers, std::vector<bool>{false}) << "one request at a time";
  // 3 s are 180 frames; the five on top absorb rounding in the summed 1/60 steps.
  for (int frame = 0; frame < 3 * 60 + 5; ++frame) f.Frame();
  EXPECT_EQ(answers, (std::vector<bool>{false, true}));

  // An SDK gone while its ad shows: the overlay's end reaches nothing.
  RewardedAdOverlay alone(f.canvas.Root(), 1.0f);
  {
    Platform::AdsCalls::Settings settings;
    // Makes the placement ready at the first pump, so Show can follow directly. The null first
    // argument means this SDK records nothing.
    settings.ReadyAfterFrames = 0;
    settings.PlayAd = alone.Player();
    Platform::AdsCalls sdk(nullptr, settings);
    sdk.Initialize("game", false);
    sdk.Pump();
    sdk.Show("rewardedVideo");
    EXPECT_TRUE(alone.IsShowing());
  }
  // The SDK was destroyed at the brace above while its ad was showing. 61 frames pass the 1 s
  // length, so the overlay now runs its end and must do so without calling into the destroyed SDK.
  for (int frame = 0; frame < 61; ++frame) alone.Update(1.0f / 60.0f);
  EXPECT_FALSE(alone.IsShowing());
}

}  // namespace
}  // namespace VORN::BrackMoor
