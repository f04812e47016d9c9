// The kernel's services that wrap the outside services: notifications, social login, crash
// reporting, the performance tuner and the UI sounds, each as the kernel creates it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "Shell/Services/AndroidPerformanceTunerManager.h"
#include "Shell/Services/FacebookManager.h"
#include "Shell/Services/GameKernel.h"
#include "Shell/Services/NotificationManager.h"
#include "Shell/Services/UISoundManager.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/host/WavWriter.h"
#include "platform/prefs/Preferences.h"
#include "platform/services/LedgerServices.h"
#include "platform/services/ServiceFacades.h"
#include "tests/Shell/Services/ShellServicesTesting.h"

namespace VORN::BrackMoor {
namespace {

using Testing::ShellServicesFixture;

// The local time zone fixed for one test.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    // Copied into a string before setenv runs, because the pointer from getenv may refer to
    // storage that setenv replaces.
    if (const char* old = std::getenv("TZ")) m_old = old;
    setenv("TZ", zone, 1);
    // The C library keeps its own reading of TZ, so tzset has to follow each change for later
    // local-time conversions to use the new zone.
    tzset();
  }
  ~ScopedTimeZone() {
    // A variable that was not set is removed again and not set to "", since an empty TZ has a
    // meaning of its own.
    if (m_old) setenv("TZ", m_old->c_str(), 1); else unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> m_old;
};

// ---- Notifications ----

TEST(NotificationServiceTest, ModesParseByNameCombineAndFallBackToNoQueue) {
  ShellServicesFixture s;
  GameKernel::Create(s.world);
  NotificationManager& notifications = *NotificationManager::Instance();
  EXPECT_EQ(notifications.GetCurrentMode(), "QueueAndClear");  // set at creation
  // The text is split at commas, and spaces around a name are ignored. One unknown name spoils the
  // whole text, so "Queue,Sometimes" gives NoQueue and not Queue. Numbers are accepted too: 7 has
  // a name, 8 has none and comes back as digits, and 99999999999 does not fit into 32 bits. Queue
  // with RescheduleAfterClearing has no joint name, so its parts are listed.
  struct Case {
    const char* text;
    const char* mode;
  } cases[] = {
      {"Queue,ClearOnForegrounding", "QueueAndClear"},
      {"Queue", "Queue"},
      {" RescheduleAfterClearing , Queue", "Queue, RescheduleAfterClearing"},
      {"7", "QueueClearAndReschedule"},
      {"Queue,Sometimes", "NoQueue"},
      {"queue", "NoQueue"},  // names match case-sensitively
      {"8", "8"},
      {"", "NoQueue"},
      {"99999999999", "NoQueue"},
  };
  for (const Case& c : cases) {
    notifications.SetMode(c.text);
    EXPECT_EQ(notifications.GetCurrentMode(), c.mode) << c.text;
  }
  // The first two calls come from creating the kernel, ahead of those made by the loop. The mode
  // is set before the package is initialised, and 3 is the number behind QueueAndClear.
  const auto calls = s.recording.CallsTo("notifications");
  EXPECT_EQ(calls[0].Call, "SetMode");
  EXPECT_EQ(calls[0].Arguments[0], "3");
  EXPECT_EQ(calls[1].Call, "Initialize");
  EXPECT_EQ(calls[1].Arguments, (std::vector<std::string>{"default_notifications", "Default Notifications",
                                                          "Default Notifications"}));
}

TEST(NotificationServiceTest, ThePendingListIsSortedByDeliveryAndIdsCancelTheirNotification) {
  // The status text shows local time, so the zone must be fixed. Declared before the fixture, it
  // is put back after the fixture has gone.
  const ScopedTimeZone zone("UTC0");
  ShellServicesFixture s;
  GameKernel::Create(s.world);
  NotificationManager& notifications = *NotificationManager::Instance();
  EXPECT_EQ(notifications.GetPendingNotificationStatusString(), "No Pending Notifications");
  const auto later = notifications.SendNotification("Title", "Later", 90.5);
  const auto sooner = notifications.SendNotificationWithoutTitle("Sooner", 10.0);
  // Due after 5 seconds, this one would head the list if the cancellation had no effect.
  const auto cancelled = notifications.SendNotification("T", "Gone", 5.0);
  ASSERT_TRUE(later && sooner && cancelled);
  EXPECT_NE(*later, *sooner);
  notifications.CancelNotification(cancelled);
  notifications.CancelNotification(std::nullopt);  // nothing
  // The delays count from the fixture's clock, which stands at 2024/03/05 00:00:00. So 10 seconds
  // give 00:00:10, and 90.5 give 00:01:30 with the half second dropped. Sooner comes first
  // although it was sent second.
  EXPECT_EQ(notifications.GetPendingNotificationStatusString(),
            "ID: <color=#2C87C9>" + std::to_string(*sooner) +
                "</color> is scheduled at <color=#2C87C9>2024/03/05 00:00:10</color>. Remaining Seconds: "
                "<color=#2C87C9>10</color>\n        Content: <color=#D69D85>Sooner</color>\n"
                "ID: <color=#2C87C9>" + std::to_string(*later) +
                "</color> is scheduled at <color=#2C87C9>2024/03/05 00:01:30</color>. Remaining Seconds: "
                "<color=#2C87C9>90</color>\n        Content: <color=#D69D85>Later</color>\n");  // 90.5: to the even 90
  const auto pending = s.calls.Facades().Notifications->Pending();
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[1].Title, "ui/notification/title");  // no language data: the term
  EXPECT_EQ(pending[0].Group, "default_notifications");
  EXPECT_EQ(pending[0].SmallIcon, "icon_small");
  EXPECT_EQ(pending[0].LargeIcon, "icon_large");
  EXPECT_FALSE(pending[0].Reschedule);
}

TEST(NotificationServiceTest, ThePendingListSurvivesARunInTheLedgerFile) {
  ShellServicesFixture s;
  Platform::ShellServiceCalls::Settings settings;
  // This file is what links the two runs. The first service object is gone at the end of its
  // block, before the second one opens the same path.
  settings.NotificationsFile = s.shell.folder.Path() / "services_ledger.db";
  std::int32_t kept = 0;
  {
    Platform::ShellServiceCalls first(nullptr, settings);
    Platform::LocalNotifications& package = *first.Facades().Notifications;
    Platform::PendingNotification entry;
    entry.Body = "Come back";
    entry.DeliveryTime = s.now + std::chrono::hours(1);
    kept = package.Schedule(entry).value();
    // Scheduling the same entry again gives a new id, kept + 1. Cancelling removes the entry but
    // does not free its id, which is why the second run goes on at kept + 2.
    const std::int32_t dropped = package.Schedule(entry).value();
    package.Cancel(dropped);
  }
  Platform::ShellServiceCalls second(nullptr, settings);
  const auto pending = second.Facades().Notifications->Pending();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].Id, kept);
  EXPECT_EQ(pending[0].Body, "Come back");
  EXPECT_EQ(pending[0].DeliveryTime, s.now + std::chrono::hours(1));
  // Ids go on increasing across runs.
  EXPECT_EQ(second.Facades().Notifications->Schedule({}), kept + 2);
}

TEST(NotificationServiceTest, WithoutAWorkingPackageEveryOperationIsQuiet) {
  Platform::ShellServiceCalls::Settings settings;
  settings.NotificationsAvailable = false;
  ShellServicesFixture s(settings);
  GameKernel::Create(s.world);
  NotificationManager& notifications = *NotificationManager::Instance();
  EXPECT_FALSE(notifications.HasPackage());
  EXPECT_EQ(notifications.SendNotification("a", "b", 1.0), std::nullopt);
  // The result is an empty string and not "NoQueue", just as the status below is not "No Pending
  // Notifications", so a caller can tell a missing package from an idle one.
  EXPECT_EQ(notifications.GetCurrentMode(), "");
  EXPECT_EQ(notifications.GetPendingNotificationStatusString(), "");
  notifications.SetMode("Queue");
  EXPECT_TRUE(s.shell.Errors().empty());
}

TEST(NotificationServiceTest, FocusChangesReachTheRegisteredCallbackUntilItIsCleared) {
  ShellServicesFixture s;
  GameKernel::Create(s.world);
  NotificationManager& notifications = *NotificationManager::Instance();
  std::vector<bool> seen;
  notifications.RegisterFocusChangeCallback([&](bool focus) { seen.push_back(focus); });
  s.calls.SetFocus(false);
  s.calls.SetFocus(true);
  notifications.DeregisterFocusChangeCallback();
  s.calls.SetFocus(false);
  EXPECT_EQ(seen, (std::vector<bool>{false, true}));
  // A destroyed service is no longer called.
  s.world.Destroy(GameKernel::Instance()->Object());
  // No expectation follows. Had the service stayed subscribed, this call would run into a
  // destroyed object.
  s.calls.SetFocus(true);
}

// ---- Crash reporting ----

TEST(CrashServiceTest, BeforeReadinessOnlyTheMetadataIsWrittenAndLongValuesAreCut) {
  Platform::ShellServiceCalls::Settings settings;
  // The delay keeps the check open while the first calls are made. Without it the worker might
  // finish before the assertion that the service is not ready yet.
  settings.DependencyCheckDelay = std::chrono::milliseconds(200);
  ShellServicesFixture s(settings);
  GameKernel::Create(s.world);
  FirebaseManager& crash = *FirebaseManager::Instance();
  ASSERT_FALSE(crash.IsReady());
  crash.SetUserId("user-1");
  crash.SetCustomKey("Long", std::string(2000, 'x'));
  EXPECT_EQ(FirebaseManager::CrashReportMetadata().at("uuid"), "user-1");
  EXPECT_EQ(FirebaseManager::CrashReportMetadata().at("Long"), std::string(1024, 'x'));
  // The metadata is written at once, but nothing is held back for sending later: user-1 and the x
  // value do not turn up among the five calls examined below.
  EXPECT_TRUE(s.recording.CallsTo("crashreport").size() == 1);  // only the dependency check

  // Waiting for the worker is enough to make the service ready, with no Pump in between. The Pump
  // further down is there for the calls that the worker queued.
  s.calls.Facades().Crash->WaitForWorkers();
  ASSERT_TRUE(crash.IsReady());
  crash.SetCustomKey("Long", std::string(2000, 'y'));
  crash.SetUserId("user-2");
  crash.LogApplicationError("broken");
  s.calls.Pump();
  const auto calls = s.recording.CallsTo("crashreport");
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[1].Call, "SetCustomKey");
  EXPECT_EQ(calls[1].Arguments[0], "Firebase Init Time");
  EXPECT_EQ(calls[2].Arguments, (std::vector<std::string>{"Long", std::string(1024, 'y')}));
  EXPECT_EQ(calls[3].Arguments, std::vector<std::string>{"user-2"});  // not Android: no plug-in call
  EXPECT_EQ(calls[4].Call, "RecordException");
  EXPECT_EQ(calls[4].Arguments, std::vector<std::string>{"broken"});
  EXPECT_TRUE(FirebaseManager::CrashReportMetadata().contains("Firebase Init Time"));
  // Characters are never cut in the middle.
  EXPECT_EQ(FirebaseManager::CutCustomKeyValue(std::string(2000, 'a') ).size(), 1024u);
  std::string wide;
  for (int i = 0; i < 1500; ++i) wide += "\xE4\xB8\xAD";
  // The limit counts characters and not bytes: 1500 three-byte characters are cut to 1024, which
  // is 3072 bytes. A cut at 1024 bytes would split one, since 1024 is not a multiple of 3.
  EXPECT_EQ(FirebaseManager::CutCustomKeyValue(wide).size(), 3u * 1024u);
}

TEST(CrashServiceTest, AnAndroidBuildPassesTheIdToTheActivityPlugIn) {
  Platform::ShellServiceCalls::Settings settings;
  settings.DependencyCheckDelay = std::chrono::milliseconds(0);
  ShellServicesFixture s(settings);
  Application::SetPlatformForTests(RuntimePlatform::Android);
  GameKernel::Create(s.world);
  s.calls.Facades().Crash->WaitForWorkers();
  FirebaseManager::Instance()->SetUserId("droid");
  EXPECT_EQ(s.recording.CallsTo("crashreport").back().Call, "ActivitySetUserId");
  // The platform override is class-wide and would otherwise carry over into the tests that run
  // next. The check above is an EXPECT, which does not leave the test when it fails, so this line
  // is still reached.
  Application::SetPlatformForTests(std::nullopt);
}

TEST(CrashServiceTest, AFailedDependencyCheckLogsAndKeepsToTheMetadata) {
  Platform::ShellServiceCalls::Settings settings;
  settings.DependencyCheckDelay = std::chrono::milliseconds(0);
  settings.DependencyResult = Platform::DependencyStatus::UnavailableMissing;
  ShellServicesFixture s(settings);
  GameKernel::Create(s.world);
  s.calls.Facades().Crash->WaitForWorkers();
  EXPECT_FALSE(FirebaseManager::Instance()->IsReady());
  // Exactly one error is expected, ending in the name of the status. It can be read without a Pump
  // once the worker is done.
  EXPECT_EQ(s.shell.Errors(), std::vector<std::string>{"Could not resolve all Firebase dependencies: UnavailableMissing"});
}

// The dependency check's worker thread against the main thread: CrashService_test.cpp.

// ---- Social login ----

TEST(SocialLoginServiceTest, LoginGivesARandomTokenThatNoLineOrLedgerShows) {
  ShellServicesFixture s;
  GameKernel::Create(s.world);
  FacebookManager& social = *FacebookManager::Instance();
  EXPECT_FALSE(social.IsLoggedIn());
  // Reading the token while logged out throws instead of giving an empty string, so a caller has
  // to ask IsLoggedIn first. The cast to void marks the result as unused on purpose.
  EXPECT_THROW((void)social.FacebookAccessToken(), std::logic_error);
  int called = 0;
  social.Login({"public_profile", "email"}, [&] { ++called; });
  EXPECT_EQ(called, 1);
  ASSERT_TRUE(social.IsLoggedIn());
  const std::string token = social.FacebookAccessToken();
  EXPECT_EQ(token.size(), 64u);
  EXPECT_EQ(social.FacebookId(), "local-social-user");
  const auto lines = s.shell.log.Messages(Platform::LogLevel::Info);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Facebook Login: True, token present"), lines.end());
  // Both searches look for the token as part of a longer text, so it would be found inside a
  // message as well. The log line and the recorded login carry the word "present" in its place.
  for (const auto& line : lines) EXPECT_EQ(line.find(token), std::string::npos);
  for (const auto& call : s.recording.Calls()) {
    for (const auto& argument : call.Arguments) EXPECT_EQ(argument.find(token), std::string::npos);
  }
  EXPECT_EQ(s.recording.CallsTo("login")[0].Arguments,
            (std::vector<std::string>{"public_profile,email", "present"}));
  // The social service was initialised first; a resume reports an activation.
  Platform::RecordingServices facades;
  // A fresh recorder takes over here, so its count starts from zero. With the social service
  // marked as initialised, the pause adds nothing and the resume adds the one ActivateApp.
  const Platform::ScopedServiceFacades scoped(facades.Facades());
  facades.SetSocialInitialized(true);
  social.OnApplicationPause(true);
  social.OnApplicationPause(false);
  EXPECT_EQ(facades.CallsTo("social").size(), 1u);
  EXPECT_EQ(facades.CallsTo("social")[0].Call, "ActivateApp");
  // Two logins give different tokens.
  Platform::ShellServiceCalls other(nullptr);
  other.Facades().Login->LogInWithReadPermissions({}, nullptr);
  EXPECT_NE(other.Facades().Login->CurrentAccessToken()->TokenString, token);
}

TEST(SocialLoginServiceTest, AFailedLoginStillCallsBack) {
  Platform::ShellServiceCalls::Settings settings;
  settings.SocialLoginSucceeds = false;
  ShellServicesFixture s(settings);
  GameKernel::Create(s.world);
  int called = 0;
  // The callback carries no result, so a caller has to ask IsLoggedIn to learn how the login went.
  // It has already run when Login returns here.
  FacebookManager::Instance()->Login({}, [&] { ++called; });
  EXPECT_EQ(called, 1);
  EXPECT_FALSE(FacebookManager::Instance()->IsLoggedIn());
  const auto lines = s.shell.log.Messages(Platform::LogLevel::Info);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Facebook Login: False, no token"), lines.end());
}

// ---- Performance tuner ----

TEST(TunerServiceTest, LoadingStatesByNameAndTheSceneAnnotation) {
  ShellServicesFixture s;
  s.world.RegisterScene("Homepage", [](Platform::SceneWorld&) {});
  // The scene is loaded before a kernel exists, so that Homepage is the current scene when the
  // tuner annotates a loading time.
  auto load = s.world.LoadSceneAsync("Homepage");
  s.world.Frame();
  GameKernel::Create(s.world);
  AndroidPerformanceTunerManager& tuner = *AndroidPerformanceTunerManager::Instance();
  EXPECT_FALSE(tuner.IsInitialized());
  Platform::RoutineRunner runner;
  runner.Start(tuner.Initialize(nullptr));
  EXPECT_TRUE(tuner.IsInitialized());
  struct Case {
    const char* name;
    std::int32_t state;
  } cases[] = {{"coldstart", 2}, {"Cold Start", 0}, {"FirstRun", 1}, {"warmStart", 3}, {"HOTSTART", 4},
               {"interlevel", 5}, {"", 0}};
  std::uint64_t last = 0;
  // Names match whatever their case, but a space counts: "coldstart" gives 2, while "Cold Start"
  // is unknown and gives 0, as the empty text does.
  for (const Case& c : cases) {
    const std::uint64_t handle = tuner.StartRecordingLoadingTime(std::optional<std::string_view>(c.name));
    EXPECT_GT(handle, last);
    last = handle;
    const auto call = s.recording.CallsTo("tuner").back();
    EXPECT_EQ(call.Arguments[0], std::to_string(c.state)) << c.name;
    EXPECT_EQ(call.Arguments[2], "3");  // the home page
  }
  // The type is written out because the method has two overloads that take an optional. An absent
  // name throws, whereas absent metadata is accepted and recorded as state 0.
  EXPECT_THROW(tuner.StartRecordingLoadingTime(std::optional<std::string_view>()), std::invalid_argument);
  tuner.StartRecordingLoadingTime(std::optional<Platform::LoadingTimeMetadata>());
  EXPECT_EQ(s.recording.CallsTo("tuner").back().Arguments[0], "0");
  // Leaves just the lines of the stop and the upload to count. The handle in last belongs to the
  // final case of the loop, not to the recording started after it.
  s.shell.log.Clear();
  tuner.StopRecordingLoadingTime(last);
  s.calls.UploadTelemetry("upload-1");
  const auto lines = s.shell.log.Messages(Platform::LogLevel::Info);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Android Performance Tuner StopRecordingLoadingTime (Handle: " + std::to_string(last) + ")");
  EXPECT_EQ(lines[1], "Android Performance Tuner StopRecordingLoadingTime finished with code: OK");
  EXPECT_EQ(lines[2], "Telemetry uploaded with request name: upload-1");
}

TEST(TunerServiceTest, AFailedStartStillCountsAsInitialised) {
  Platform::ShellServiceCalls::Settings settings;
  settings.TunerStartResult = Platform::TunerResult::Error;
  ShellServicesFixture s(settings);
  GameKernel::Create(s.world);
  Platform::RoutineRunner runner;
  runner.Start(AndroidPerformanceTunerManager::Instance()->Initialize(nullptr));
  // IsInitialized tells that a start was attempted, not that it succeeded. The result code is
  // found in the log line alone.
  EXPECT_TRUE(AndroidPerformanceTunerManager::Instance()->IsInitialized());
  const auto lines = s.shell.log.Messages(Platform::LogLevel::Info);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Android Performance Tuner started with code: ERROR"), lines.end());
}

// ---- UI sounds ----

// The mixer and the catalogue outlive the world, whose sources play through the one and whose
// loads read the other.
struct SoundDevices {
  Platform::Host::Mixer mixer;
  // Optional because the catalogue needs the folder, which belongs to a fixture class built after
  // this one. Members are destroyed in reverse order, so current is gone before the catalogue it
  // was made from.
  std::optional<Platform::AssetCatalog> catalog;
  std::optional<Platform::ScopedAssetCatalog> current;
};

// Base classes are built in the order listed and destroyed in reverse, so SoundDevices has to stay
// first for the mixer and the catalogue to outlive the world.
struct SoundFixture : SoundDevices, ShellServicesFixture {
  SoundFixture() {
    Engine::QVBridge::RegisterMediaAssetTypes();
    // One second of mono sound at 48000 samples per second. The playing times in the tests below
    // are reckoned from this length.
    Platform::Host::WavWriter(shell.folder.Path() / "click.wav", 48000, 1).Write(std::vector<float>(48000, 0.25f));
    catalog.emplace(shell.folder.Path());
    catalog->AddFromJson(R"({"assets": [
        {"address": "Sounds/click.wav", "type": "AudioClip", "file": "click.wav"},
        {"address": "Sounds/broken.wav", "type": "AudioClip", "file": "missing.wav"}]})");
    current.emplace(*catalog);
    UISoundManager::SetMixer(&mixer);
  }
  // SetMixer is class-wide and was given the address of a member, so it has to be reset before
  // that member goes.
  ~SoundFixture() { UISoundManager::SetMixer(nullptr); }
  void Run(int count) {
    for (int i = 0; i < count; ++i) {
      catalog->Pump();
      Frame(0.02f);
    }
  }
};

TEST(UiSoundServiceTest, OneSourcePerPathAndASecondPlayRestartsIt) {
  SoundFixture s;
  GameKernel::Create(s.world);
  UISoundManager& sounds = *UISoundManager::Instance();
  sounds.PlaySound(std::string("Sounds/click.wav"));
  s.Run(5);
  AudioSource* source = sounds.FindSource("Sounds/click.wav");
  ASSERT_NE(source, nullptr);
  EXPECT_TRUE(source->IsPlaying());
  EXPECT_EQ(s.world.Graph().Get(s.world.FindChild(sounds.Object(), "Sounds/click.wav"))->Name, "Sounds/click.wav");
  std::vector<float> block(2 * 4800);
  s.mixer.Mix(block);  // 0.1 s into the clip
  sounds.PlaySound(std::string("Sounds/click.wav"));
  EXPECT_EQ(sounds.SourceCount(), 1u);
  EXPECT_EQ(s.mixer.ActiveVoices(), 1);  // restarted, not overlapping
  // A full second from the restart still plays: the play began again at the start.
  std::vector<float> almost(2 * 47000);
  // Two channels of 47000 frames, about 0.98 s. After a restart this stays within the clip's 48000
  // frames. Without one, 4800 + 47000 = 51800 would have passed the end, and the source would have
  // stopped.
  s.mixer.Mix(almost);
  EXPECT_TRUE(source->IsPlaying());
  sounds.LoadSound("Sounds/click.wav");  // already there: nothing loads
  sounds.PlaySound(std::string("Sounds/broken.wav"));
  s.Run(5);
  // The broken clip leaves no source behind, and the routine that tried to load it has ended.
  EXPECT_EQ(sounds.SourceCount(), 1u);
  EXPECT_EQ(sounds.RunningRoutines(), 0u);
}

TEST(UiSoundServiceTest, WithSoundOffNothingLoadsOrPlaysAndWithoutAKernelItPlays) {
  SoundFixture s;
  {
    Platform::SceneWorld bare;
    UISoundManager* alone = UISoundManager::Create(bare);
    alone->PlaySound(std::string("Sounds/click.wav"));
    for (int i = 0; i < 5; ++i) {
      s.catalog->Pump();
      bare.Frame();
    }
    ASSERT_NE(alone->FindSource("Sounds/click.wav"), nullptr);
    EXPECT_TRUE(alone->FindSource("Sounds/click.wav")->IsPlaying());
  }
  // Makes sure the slot is empty, so that the kernel's service is a new one in the fixture's
  // world.
  UISoundManager::ResetInstanceForTests();
  GameKernel::Create(s.world);
  GameKernel::SetIsPlaySound(false);
  UISoundManager& sounds = *UISoundManager::Instance();
  const std::size_t loads = s.catalog->StartedLoads().size();
  sounds.PlaySound(std::string("Sounds/click.wav"));
  UISoundPlayer& player = s.world.AddComponent<UISoundPlayer>(s.world.CreateObject("Button"));
  player.SoundClip = std::make_shared<AudioClip>();
  player.Play();
  s.Run(5);
  EXPECT_EQ(s.catalog->StartedLoads().size(), loads);
  EXPECT_EQ(sounds.SourceCount(), 0u);
  EXPECT_EQ(s.mixer.ActiveVoices(), 0);
  // Sound back on: the player's clip gets its own source under its name.
  GameKernel::SetIsPlaySound(true);
  player.SoundClip->Name = "Tap";
  player.Play();
  // Found right after Play with no frame in between, because the clip is already in hand and
  // nothing has to load. Its name is set before playing, since that is the key the source is found
  // under.
  EXPECT_NE(sounds.FindSource("Tap"), nullptr);
}

}  // namespace
}  // namespace VORN::BrackMoor

namespace VORN::BrackMoor {
namespace {

// ---- The ledger a real game installs ----

TEST(LedgerShellServicesTest, TheKernelsServicesWriteTheLedgerAndPendingNotificationsOutliveARun) {
  Testing::ShellFixture shell;
  const std::filesystem::path file = shell.folder.Path() / "services_ledger.db";
  Platform::ShellServiceCalls::Settings settings;
  settings.DependencyCheckDelay = std::chrono::milliseconds(0);
  settings.AccountId = "id-7";
  std::int32_t scheduled = -1;
  {
    // Declared before the world, so the services are still there while the world and its kernel
    // are torn down. Both are gone at the end of the block, before the file is read.
    Platform::LedgerShellServices services(file, settings);
    Platform::SceneWorld world;
    GameKernel::Create(world);
    // Without the wait the service might not be ready yet, and the key would then go to the
    // metadata alone and not to the ledger.
    services.Calls().Facades().Crash->WaitForWorkers();
    FirebaseManager::Instance()->SetCustomKey("Patch Version", "12");
    FacebookManager::Instance()->Login({"public_profile"}, nullptr);
    scheduled = NotificationManager::Instance()->SendNotification("Title", "Body", 3600.0).value();
    world.Frame();  // the platform manager pumps; the queued worker calls are written
  }
  const auto rows = Platform::LedgerServices::Read(file);
  const auto has = [&rows](std::string_view service, std::string_view call) {
    return std::any_of(rows.begin(), rows.end(), [&](const auto& row) { return row.Service == service && row.Call == call; });
  };
  EXPECT_TRUE(has("crashreport", "CheckAndFixDependencies"));
  EXPECT_TRUE(has("crashreport", "SetCustomKey"));
  EXPECT_TRUE(has("notifications", "Schedule"));
  EXPECT_TRUE(has("login", "LogInWithReadPermissions"));
  EXPECT_TRUE(has("social", "Init"));  // the login initialised the social service first
  for (const auto& row : rows) {
    // The token is 64 characters long, as the login test shows, so a login row with an argument of
    // that length would be holding the token itself.
    for (const auto& argument : row.Arguments) EXPECT_EQ(argument.size() == 64 && row.Service == "login", false);
  }
  // The next run sees the notification still pending.
  Platform::LedgerShellServices again(file, settings);
  // Current now gives the services of the object created just above, which knows the first run
  // through the file alone.
  const auto pending = Platform::ShellServiceFacades::Current().Notifications->Pending();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].Id, scheduled);
  EXPECT_EQ(pending[0].Body, "Body");
}

}  // namespace
}  // namespace VORN::BrackMoor

#include "Shell/Services/NPCManager.h"
#include "platform/host/recording/RecordingBackend.h"

namespace VORN::BrackMoor {
namespace {

// ---- The home page's characters ----

struct NpcFixture : ShellServicesFixture {
  NpcFixture() {
    renderer.SetShaders({std::string(ZQ_AnimationSystem::GpuShaders::StaticShader),
                         std::string(ZQ_AnimationSystem::GpuShaders::AnimatedShader),
                         std::string(ZQ_AnimationSystem::GpuShaders::StaticShadow),
                         std::string(ZQ_AnimationSystem::GpuShaders::SimpleShadow),
                         std::string(ZQ_AnimationSystem::GpuShaders::AnimatedShadow),
                         std::string(ZQ_AnimationSystem::GpuShaders::AnimatedOutline),
                         std::string(ZQ_AnimationSystem::GpuShaders::StaticOutline)});
    // The factory is class-wide and captures this fixture, so the destructor has to take it out
    // again. The counter made tells how often a renderer was really built.
    NPCManager::SetRendererFactory([this] {
      ++made;
      return std::make_unique<ZQ_AnimationSystem::GpuAnimationManager>(renderer, nullptr);
    });
  }
  ~NpcFixture() { NPCManager::SetRendererFactory(nullptr); }
  void Initialise(NPCManager& npcs) {
    Platform::RoutineRunner runner;
    // The runner ends with this method, so the routine has to run through inside Start.
    runner.Start(npcs.Initialize(nullptr));
  }
  Platform::Host::RecordingRenderer renderer;
  int made = 0;
};

TEST(NpcServiceTest, TheRendererIsMadeOnceKeptAcrossScenesAndFoundAgainByANewService) {
  NpcFixture s;
  GameKernel::Create(s.world);
  s.Initialise(*NPCManager::Instance());
  ASSERT_NE(NPCManager::Instance()->Renderer(), nullptr);
  const Platform::SceneObjectId player = s.world.Find("VORN Player");
  ASSERT_FALSE(player.IsNone());
  EXPECT_TRUE(s.world.SurvivesSceneLoads(player));
  s.Initialise(*NPCManager::Instance());
  // A soft restart makes a new kernel; its NPC service takes the renderer that is there.
  s.world.Destroy(GameKernel::Instance()->Object());
  s.world.Frame();
  GameKernel::Create(s.world);
  s.Initialise(*NPCManager::Instance());
  // Three Initialise calls on two different services have made one renderer. It lives on the scene
  // object found above, which outlives the first kernel.
  EXPECT_EQ(s.made, 1);
  EXPECT_EQ(NPCManager::Instance()->Renderer(), s.world.GetComponent<GpuAnimationHost>(player)->Manager.get());
  EXPECT_TRUE(NPCManager::Instance()->RemoveNpc(4));
  EXPECT_EQ(NPCManager::Instance()->AddNpc("x").AnimatorId, 0);
}

TEST(NpcServiceTest, AnimationsPlayOnlyWhileSoundIsAllowed) {
  NpcFixture s;
  GameKernel::Create(s.world);
  NPCManager& npcs = *NPCManager::Instance();
  s.Initialise(npcs);
  // Unit 77 does not exist: reaching the renderer is seen as its "no such unit" failure.
  GameKernel::SetIsPlaySound(false);
  // With sound off the call returns before it reaches the renderer. With sound on, the exception
  // proves that the renderer was reached.
  EXPECT_NO_THROW(npcs.PlayAnimation(77, "idle"));
  GameKernel::SetIsPlaySound(true);
  EXPECT_THROW(npcs.PlayAnimation(77, "idle"), std::exception);
  // The scripts may destroy the renderer; the service then plays nothing instead of using it.
  QuarneManager::Instance()->DestroyGpuAnimationManager();
  EXPECT_TRUE(s.world.Find("VORN Player").IsNone());
  // Sound is still on here, so the quiet return comes from the missing renderer and not from the
  // setting.
  EXPECT_NO_THROW(npcs.PlayAnimation(77, "idle"));
}

}  // namespace
}  // namespace VORN::BrackMoor
