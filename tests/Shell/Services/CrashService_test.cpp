// The crash-reporting service's dependency check, which completes on a worker thread while the
// main thread keeps using the service. The service is created on its own (as the kernel creates
// it, without the kernel) over the local crash-reporting implementation and a recording, so that
// this program links only the service and its facades: tools/tsan-shell-services.sh builds and
// runs it under ThreadSanitizer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>

#include "Shell/Services/FirebaseManager.h"
#include "platform/log/Log.h"
#include "platform/scene/SceneWorld.h"
#include "platform/services/LedgerServices.h"
#include "platform/services/RecordingServices.h"
#include "platform/services/ShellServiceCalls.h"
#include "platform/services/ShellServiceFacades.h"

namespace VORN::BrackMoor {
namespace {

// The local outside services over a recording, installed; the crash metadata cleared around.
struct CrashFixture {
  explicit CrashFixture(std::chrono::milliseconds delay,
                        Platform::DependencyStatus result = Platform::DependencyStatus::Available)
      : calls(&recording, Settings(delay, result)), installed(calls.Facades()) {
    FirebaseManager::ClearCrashReportMetadataForTests();
  }
  ~CrashFixture() { FirebaseManager::ClearCrashReportMetadataForTests(); }

  static Platform::ShellServiceCalls::Settings Settings(std::chrono::milliseconds delay, Platform::DependencyStatus result) {
    Platform::ShellServiceCalls::Settings settings;
    settings.DependencyCheckDelay = delay;
    settings.DependencyResult = result;
    return settings;
  }

  bool RecordedInitTime() const {
    for (const auto& call : recording.CallsTo("crashreport")) {
      if (call.Call == "SetCustomKey" && call.Arguments[0] == FirebaseManager::InitTimeKey) return true;
    }
    return false;
  }

  Platform::CapturingLogSink log;
  Platform::RecordingServices recording;
  Platform::ShellServiceCalls calls;
  Platform::ScopedShellServiceFacades installed;
  // Last, so that the service goes before the facades it started its check on.
  Platform::SceneWorld world;
};

TEST(CrashServiceWorkerTest, TheDependencyCheckRacesTheMainThreadSafely) {
  // The worker completes while the main thread keeps writing keys and reading readiness; under
  // ThreadSanitizer this shows any unsynchronised access.
  for (int round = 0; round < 20; ++round) {
    CrashFixture s(std::chrono::milliseconds(round % 3));
    FirebaseManager& crash = *FirebaseManager::Create(s.world);
    bool sawReady = false;
    for (int i = 0; i < 2000 && !sawReady; ++i) {
      crash.SetCustomKey("k", std::to_string(i));
      (void)FirebaseManager::CrashReportMetadata();
      sawReady = crash.IsReady();
      if (i % 50 == 0) s.calls.Pump();
      std::this_thread::yield();
    }
    s.calls.Facades().Crash->WaitForWorkers();
    EXPECT_TRUE(crash.IsReady());
    // Once ready, a key reaches the service as well as the metadata.
    crash.SetCustomKey("after", "ready");
    s.calls.Pump();
    // Every call of the worker reached the recording, on the main thread.
    EXPECT_TRUE(s.RecordedInitTime());
    EXPECT_EQ(s.recording.CallsTo("crashreport").back().Arguments, (std::vector<std::string>{"after", "ready"}));
    EXPECT_EQ(FirebaseManager::CrashReportMetadata().at("after"), "ready");
  }
}

TEST(CrashServiceWorkerTest, OverTheLedgerTheWorkersCallsAreWrittenWhileTheMainThreadGoesOn) {
  // The ledger a real game installs: the worker's calls are queued and written into SQLite by the
  // main thread's pump, while the main thread writes its own.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("vorn_crash_ledger_" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / "services_ledger.db";
  FirebaseManager::ClearCrashReportMetadataForTests();
  {
    Platform::ShellServiceCalls::Settings settings;
    settings.DependencyCheckDelay = std::chrono::milliseconds(1);
    Platform::LedgerShellServices services(file, settings);
    Platform::SceneWorld world;
    FirebaseManager& crash = *FirebaseManager::Create(world);
    for (int i = 0; i < 500 && !crash.IsReady(); ++i) {
      crash.SetCustomKey("k", std::to_string(i));
      services.Calls().Pump();
      std::this_thread::yield();
    }
    services.Calls().Facades().Crash->WaitForWorkers();
    crash.SetCustomKey("after", "ready");
    services.Calls().Pump();
  }
  const auto rows = Platform::LedgerServices::Read(file);
  std::vector<std::string> keys;
  for (const auto& row : rows) {
    if (row.Service == "crashreport" && row.Call == "SetCustomKey") keys.push_back(row.Arguments.at(0));
  }
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front().Call, "CheckAndFixDependencies");
  EXPECT_NE(std::find(keys.begin(), keys.end(), FirebaseManager::InitTimeKey), keys.end());
  EXPECT_NE(std::find(keys.begin(), keys.end(), "after"), keys.end());
  FirebaseManager::ClearCrashReportMetadataForTests();
  std::filesystem::remove_all(folder);
}

TEST(CrashServiceWorkerTest, ACheckCompletingAfterTheServiceIsGoneTouchesOnlyTheMetadata) {
  CrashFixture s(std::chrono::milliseconds(50));
  FirebaseManager::Create(s.world);
  s.world.Destroy(FirebaseManager::Instance()->Object());
  s.world.Frame();
  EXPECT_EQ(FirebaseManager::Instance(), nullptr);
  s.calls.Facades().Crash->WaitForWorkers();
  EXPECT_TRUE(FirebaseManager::CrashReportMetadata().contains(std::string(FirebaseManager::InitTimeKey)));
}

TEST(CrashServiceWorkerTest, AFailedCheckNeverMakesTheServiceReady) {
  CrashFixture s(std::chrono::milliseconds(0), Platform::DependencyStatus::UnavailableMissing);
  FirebaseManager& crash = *FirebaseManager::Create(s.world);
  s.calls.Facades().Crash->WaitForWorkers();
  s.calls.Pump();
  EXPECT_FALSE(crash.IsReady());
  crash.SetUserId("user-1");
  s.calls.Pump();
  EXPECT_EQ(s.recording.CallsTo("crashreport").size(), 1u);  // only the check itself
  EXPECT_EQ(FirebaseManager::CrashReportMetadata().at("uuid"), "user-1");
  EXPECT_EQ(s.log.Messages(Platform::LogLevel::Error),
            std::vector<std::string>{"Could not resolve all Firebase dependencies: UnavailableMissing"});
}

}  // namespace
}  // namespace VORN::BrackMoor
