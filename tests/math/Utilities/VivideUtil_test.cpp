/*
 * Checks the class-wide helpers of VivideUtil: device rules, debug flags, timing lines, background
 * tasks and the debug pause. Flags and preferences are rebuilt from the current data folder after
 * Reinitialize, so tests first write markers or preferences, then reinitialize, then query.
 * Background tests replace the thread pool with a manual scheduler: a job runs only when the test
 * says so, and its routine notices on the next Pump. One test keeps the real pool to prove that
 * work leaves the calling thread.
 */
#include "math/Utilities/VivideUtil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "platform/device/Device.h"
#include "platform/prefs/PersistentData.h"
#include "platform/prefs/Preferences.h"

namespace VORN {
namespace {

using Platform::CapturingLogSink;
using Platform::DeviceFacts;
using Platform::FrameClock;
using Platform::Log;
using Platform::LogLevel;
using Platform::Preferences;
using Platform::Routine;
using Platform::RoutineRunner;
using Platform::ScopedDataFolder;
using Platform::ScopedDeviceFacts;

// The defaults describe a development build outside the web player. The argument order differs
// from that of DeviceFacts, where the GPU name comes second.
DeviceFacts Facts(std::int32_t memoryMb, bool webPlayer = false, bool developmentBuild = true, std::string gpu = {}) {
  return DeviceFacts{memoryMb, std::move(gpu), webPlayer, developmentBuild};
}

// Every test starts from fresh class-wide state in an empty data folder.
class VivideUtilTest : public ::testing::Test {
 protected:
  // The body runs after the members are built, so the state is reset with the empty folder and the
  // 4096 MB device already in place.
  VivideUtilTest() { VivideUtil::Reinitialize(); }
  ~VivideUtilTest() override {
    VivideUtil::Reinitialize();
    // Some tests switch the engine logger off through the log flag, and that would otherwise carry
    // over to later tests.
    Log::SetEnabled(true);
  }

  ScopedDataFolder m_folder;
  ScopedDeviceFacts m_facts{Facts(4096)};
  CapturingLogSink m_log;
};

// ---- Device checks ----

TEST_F(VivideUtilTest, LowMemoryRule) {
  struct Case {
    std::int32_t memoryMb;
    std::optional<std::int32_t> preference;
    bool webPlayer;
    bool expected;
  };
  // Without a preference, 1535 MB is low and 1536 is not. Only the exact value 1 forces low memory
  // mode, even at 8192 MB; 2, -1 and 0 leave the memory rule in charge. The web player is never
  // low, whatever the memory or preference.
  const Case cases[] = {
      {1535, std::nullopt, false, true}, {1536, std::nullopt, false, false}, {0, std::nullopt, false, true},
      {1536, 1, false, true},            {8192, 1, false, true},            {1536, 2, false, false},
      {1536, -1, false, false},          {1536, 0, false, false},           {1535, std::nullopt, true, false},
      {8192, 1, true, false},
  };
  for (const Case& c : cases) {
    // A fresh folder keeps one case's preference from reaching the next, and the reset must follow
    // the write so that this case's value is the one read.
    ScopedDataFolder folder;
    if (c.preference) Preferences::Shared().SetInt(VivideUtil::EnableLowMemoryModeKey, *c.preference);
    VivideUtil::Reinitialize();
    ScopedDeviceFacts facts(Facts(c.memoryMb, c.webPlayer));
    EXPECT_EQ(VivideUtil::IsLowMemoryMachine(), c.expected)
        << c.memoryMb << " MB, preference " << c.preference.value_or(-99) << ", web " << c.webPlayer;
  }
}

TEST_F(VivideUtilTest, ForcingLowMemoryModeTakesEffectAtOnceAndPersists) {
  EXPECT_FALSE(VivideUtil::IsLowMemoryMachine());
  VivideUtil::SetEnableLowMemoryMode(true);
  EXPECT_TRUE(VivideUtil::IsLowMemoryMachine());
  EXPECT_EQ(Preferences::Shared().GetInt(VivideUtil::EnableLowMemoryModeKey), 1);
  // After the reset the setting can only come from the stored preference.
  VivideUtil::Reinitialize();
  EXPECT_TRUE(VivideUtil::EnableLowMemoryMode());
  VivideUtil::SetEnableLowMemoryMode(false);
  // The fallback of 7 tells a stored 0 from a missing key.
  EXPECT_EQ(Preferences::Shared().GetInt(VivideUtil::EnableLowMemoryModeKey, 7), 0);
  EXPECT_FALSE(VivideUtil::IsLowMemoryMachine());
}

TEST_F(VivideUtilTest, BuggedGpusMatchExactly) {
  struct Case {
    const char* name;
    bool bugged;
  };
  // The comparison takes the whole name as it is: a different case or a trailing space makes it
  // fail.
  for (const Case& c : {Case{"Adreno (TM) 506", true}, Case{"Adreno (TM) 505", true}, Case{"Adreno (TM) 504", true},
                        Case{"Adreno (TM) 308", true}, Case{"Adreno (TM) 530", false}, Case{"adreno (TM) 506", false},
                        Case{"Adreno (TM) 506 ", false}, Case{"", false}}) {
    ScopedDeviceFacts facts(Facts(4096, false, true, c.name));
    EXPECT_EQ(VivideUtil::IsBuggedGpu(), c.bugged) << c.name;
  }
}

// ---- Debug flags ----

TEST_F(VivideUtilTest, AMarkerFileForcesAFlagOnAtEveryStart) {
  ScopedDeviceFacts release(Facts(4096, false, /*developmentBuild=*/false));
  m_folder.WriteFile("enable_timing.txt");
  // The stored preference says off, so the flag can only be on because the marker file outranks
  // it.
  Preferences::Shared().SetInt("VivideUtil.DebugFlag.timing", 0);
  VivideUtil::Reinitialize();
  EXPECT_TRUE(VivideUtil::Logging::EnableTimingLog());
  EXPECT_FALSE(VivideUtil::Logging::EnableLuaLog());  // release default
  // Setting the flag still works for the current run and is stored, but the marker wins again
  // after the next reset.
  VivideUtil::Logging::EnableTimingLog().SetValue(false);
  EXPECT_FALSE(VivideUtil::Logging::EnableTimingLog());
  EXPECT_EQ(Preferences::Shared().GetInt("VivideUtil.DebugFlag.timing", 7), 0);
  VivideUtil::Reinitialize();
  EXPECT_TRUE(VivideUtil::Logging::EnableTimingLog());
}

TEST_F(VivideUtilTest, TheLogFlagSwitchesTheEngineLoggerAtInitialisation) {
  struct Case {
    bool developmentBuild;
    bool marker;
    bool loggerOn;
  };
  for (const Case& c : {Case{false, true, true}, Case{false, false, false}, Case{true, false, true}}) {
    ScopedDataFolder folder;
    if (c.marker) folder.WriteFile("enable_log.txt");
    ScopedDeviceFacts facts(Facts(4096, false, c.developmentBuild));
    VivideUtil::Reinitialize();
    // The flag is created on first access, not by the reset. Putting the logger in the opposite
    // state first proves that this access is what switches it.
    Log::SetEnabled(!c.loggerOn);
    EXPECT_EQ(VivideUtil::Logging::EnableDebugLog().Value(), c.loggerOn);
    EXPECT_EQ(Log::IsEnabled(), c.loggerOn) << "development " << c.developmentBuild << ", marker " << c.marker;
    Log::SetEnabled(true);
  }
}

TEST_F(VivideUtilTest, FlagsReadThePreferenceAndWriteItOnEverySet) {
  std::vector<bool> calls;
  VivideUtil::DebugFlag flag("custom", false, [&](bool value) { calls.push_back(value); });
  EXPECT_EQ(flag.Key(), "VivideUtil.DebugFlag.custom");
  // The change callback also runs during construction, with the initial value, and later on every
  // set, even when the value stays the same.
  EXPECT_EQ(calls, std::vector<bool>{false});
  EXPECT_FALSE(Preferences::Shared().HasKey(flag.Key()));  // construction never writes
  flag.SetValue(false);
  EXPECT_EQ(calls, (std::vector<bool>{false, false}));
  EXPECT_TRUE(Preferences::Shared().HasKey(flag.Key()));
  flag.SetValue(true);
  EXPECT_EQ(Preferences::Shared().GetInt(flag.Key()), 1);
  EXPECT_TRUE(static_cast<bool>(flag));

  struct Case {
    std::optional<std::int32_t> preference;
    bool defaultValue;
    bool expected;
  };
  // With no preference the default applies. Otherwise 0 means off and any other number, such as 2
  // or -1, means on, whatever the default.
  for (const Case& c : {Case{std::nullopt, true, true}, Case{std::nullopt, false, false}, Case{0, true, false},
                        Case{2, false, true}, Case{-1, false, true}}) {
    if (c.preference) {
      Preferences::Shared().SetInt("VivideUtil.DebugFlag.other", *c.preference);
    } else {
      // The cases share one folder, so a value left by an earlier case has to be removed.
      Preferences::Shared().DeleteKey("VivideUtil.DebugFlag.other");
    }
    EXPECT_EQ(VivideUtil::DebugFlag("other", c.defaultValue).Value(), c.expected);
  }

  // A name that is not a plain file name never finds a marker, wherever the file is.
  std::filesystem::create_directories(m_folder.Path() / "enable_sub");
  // This is exactly where joining the prefix, the name and the extension would lead, so a false
  // flag shows that the name was refused and not that the file was absent.
  std::ofstream(m_folder.Path() / "enable_sub" / "x.txt") << "";
  EXPECT_FALSE(VivideUtil::DebugFlag("sub/x", false).Value());
  EXPECT_FALSE(VivideUtil::DebugToggles::DisableUI());
}

TEST_F(VivideUtilTest, ThePauseMarkerEnablesAssetPauses) {
  EXPECT_FALSE(VivideUtil::EnablePause());
  // Only the presence of the marker counts, not its content. It permits pauses but does not start
  // one.
  m_folder.WriteFile("enable_pause.txt", "ignored content");
  VivideUtil::Reinitialize();
  EXPECT_TRUE(VivideUtil::EnablePause());
  EXPECT_FALSE(VivideUtil::Pause());
  EXPECT_FALSE(VivideUtil::PauseReason().has_value());
}

// ---- Timing log ----

TEST_F(VivideUtilTest, TimingLinesNeedBothFlagsAndCountFromTheLastReset) {
  // The clock values appear in the line as frame 42, time 12.5 and frame length 0.25. Before a
  // reset time counts from zero; after the reset at 12.5, a clock of 15.0 prints as 2.5.
  ScopedDeviceFacts facts(Facts(4096), FrameClock{42, 0.25f, 12.5f});
  VivideUtil::LogTiming("hello");
  VivideUtil::ResetTiming();
  Platform::Device::Clock().RealtimeOverride = 15.0f;
  VivideUtil::LogTiming("loaded {0} of {1}", 3, 4);
  EXPECT_EQ(m_log.Messages(LogLevel::Info),
            (std::vector<std::string>{"[TIMING][42][12.5][+0.25] hello", "[TIMING][42][2.5][+0.25] loaded 3 of 4"}));

  m_log.Clear();
  VivideUtil::Logging::EnableTimingLog().SetValue(false);
  VivideUtil::LogTiming("quiet");
  // Three placeholders with one argument would be a bad format, so this also proves that a
  // disabled call returns before formatting.
  EXPECT_NO_THROW(VivideUtil::LogTiming("{0} {1} {2}", 1));  // not formatted while off
  VivideUtil::Logging::EnableTimingLog().SetValue(true);
  VivideUtil::Logging::EnableDebugLog().SetValue(false);
  VivideUtil::LogTiming("quiet too");
  EXPECT_TRUE(m_log.Entries().empty());
}

// ---- Background tasks and the debug pause ----

class BackgroundTest : public VivideUtilTest {
 protected:
  Platform::ManualTaskScheduler m_scheduler;
  Platform::ScopedTaskScheduler m_scopedScheduler{m_scheduler};
  RoutineRunner m_runner;
};

TEST_F(BackgroundTest, InlineJobsRunBeforeMaybeRunInBackgroundReturns) {
  std::vector<std::string> trace;
  // With false, the job and its result callback both run in the calling thread, and there is no
  // routine left to start.
  auto routine = VivideUtil::MaybeRunInBackground(
      false, [&] { trace.push_back("job"); return 5; }, [&](int v) { trace.push_back("result " + std::to_string(v)); });
  EXPECT_FALSE(routine.has_value());
  EXPECT_EQ(trace, (std::vector<std::string>{"job", "result 5"}));
  EXPECT_FALSE(VivideUtil::MaybeRunInBackground(false, [&] { trace.push_back("action"); }).has_value());
  EXPECT_EQ(trace.back(), "action");
  EXPECT_EQ(m_scheduler.PendingCount(), 0);

  auto background = VivideUtil::MaybeRunInBackground(true, [&] { trace.push_back("later"); });
  ASSERT_TRUE(background.has_value());
  EXPECT_EQ(m_scheduler.PendingCount(), 0);  // not started yet
  // The routine is lazy: its job reaches the scheduler only when Start runs the first step.
  m_runner.Start(std::move(*background));
  EXPECT_EQ(m_scheduler.RunPending(), 1);
  m_runner.Pump();
  EXPECT_EQ(trace.back(), "later");
  EXPECT_EQ(m_runner.RunningCount(), 0u);
}

TEST_F(BackgroundTest, TheResultArrivesInTheFirstStepAfterTheTaskCompletes) {
  std::optional<int> result;
  m_runner.Start(VivideUtil::RunInBackground([] { return 42; }, [&](int v) { result = v; }));
  // The routine checks the task once per step and goes on waiting while it is still queued.
  m_runner.Pump();
  m_runner.Pump();
  EXPECT_FALSE(result.has_value());
  EXPECT_EQ(m_runner.RunningCount(), 1u);
  m_scheduler.RunPending();
  m_runner.Pump();
  EXPECT_EQ(result, 42);
  EXPECT_EQ(m_runner.RunningCount(), 0u);

  Platform::ManualTaskScheduler immediate(/*runOnEnqueue=*/true);
  Platform::ScopedTaskScheduler scoped(immediate);
  result.reset();
  m_runner.Start(VivideUtil::RunInBackground([] { return 7; }, [&](int v) { result = v; }));
  EXPECT_EQ(result, 7);  // completed before the first check: ends in its first step
  EXPECT_EQ(m_runner.RunningCount(), 0u);
}

TEST_F(BackgroundTest, AFailingActionIsLoggedOnceAndTheCallerGoesOn) {
  bool continued = false;
  // The lambda is a named local because a coroutine reaches its captures through the lambda
  // object, which must live until the routine ends.
  auto caller = [&]() -> Routine {
    co_await VivideUtil::RunInBackground([] { throw std::runtime_error("upgrade failed"); });
    continued = true;
  };
  m_runner.Start(caller());
  m_scheduler.RunPending();
  m_runner.Pump();
  m_runner.Pump();
  EXPECT_TRUE(continued);
  // A job without a result has its exception logged and swallowed, so the awaiting routine
  // continues.
  EXPECT_EQ(m_log.Entries(), (std::vector<CapturingLogSink::Entry>{{LogLevel::Exception, "upgrade failed"}}));
}

TEST_F(BackgroundTest, AFailingFunctionRaisesFromTheStepAndSkipsTheCallback) {
  bool called = false;
  std::string caught;
  auto caller = [&]() -> Routine {
    try {
      // A job with a result can't go on without a value, so its failure is raised at the co_await,
      // wrapped in an AggregateException, and nothing is logged.
      co_await VivideUtil::RunInBackground([]() -> std::string { throw std::invalid_argument("bad data"); },
                                           [&](const std::string&) { called = true; });
    } catch (const Platform::AggregateException& e) {
      try {
        // Rethrowing the inner exception recovers its original type, which the wrapper hides.
        std::rethrow_exception(e.InnerExceptions().at(0));
      } catch (const std::invalid_argument& inner) {
        caught = inner.what();
      }
    }
  };
  m_runner.Start(caller());
  m_scheduler.RunPending();
  m_runner.Pump();
  EXPECT_EQ(caught, "bad data");
  EXPECT_FALSE(called);
  EXPECT_TRUE(m_log.Entries().empty());
}

TEST_F(BackgroundTest, ACancelledTaskEndsSilently) {
  m_runner.Start(VivideUtil::RunInBackground([] { ADD_FAILURE() << "ran"; }));
  // Cancelling before the job has run ends the routine on its next step, with neither the job nor
  // a log entry.
  EXPECT_EQ(m_scheduler.CancelPending(), 1);
  m_runner.Pump();
  EXPECT_EQ(m_runner.RunningCount(), 0u);
  EXPECT_TRUE(m_log.Entries().empty());
}

// This test uses no fixture, so the manual scheduler is not installed and the job goes to the
// default one.
TEST(VivideUtilPoolTest, JobsRunOnTheThreadPool) {
  RoutineRunner runner;
  std::optional<std::thread::id> worker;
  std::string result;
  runner.Start(VivideUtil::RunInBackground(
      [&worker] {
        worker = std::this_thread::get_id();
        return std::string("done");
      },
      [&](std::string v) { result = std::move(v); }));
  // The loop is bounded, at about ten seconds or more, so a job that never finishes fails the test
  // instead of hanging it.
  for (int i = 0; i < 10000 && runner.RunningCount() > 0; ++i) {
    runner.Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(result, "done");
  ASSERT_TRUE(worker.has_value());
  EXPECT_NE(*worker, std::this_thread::get_id());
}

TEST_F(BackgroundTest, APauseWaitsAtLeastOneFrameAndOverlappingPausesShareTheSwitch) {
  m_runner.Start(VivideUtil::MaybePause("first"));
  EXPECT_TRUE(VivideUtil::Pause());
  EXPECT_EQ(VivideUtil::PauseReason(), "first");
  m_runner.Pump();
  m_runner.Pump();
  EXPECT_EQ(m_runner.RunningCount(), 1u);
  m_runner.Start(VivideUtil::MaybePause("second"));
  EXPECT_EQ(m_runner.RunningCount(), 2u);
  // There is one switch and one reason: the second pause replaced the text, and a single clear
  // ends both. The reason stays set afterwards.
  VivideUtil::Pause() = false;
  m_runner.Pump();
  EXPECT_EQ(m_runner.RunningCount(), 0u);
  EXPECT_EQ(VivideUtil::PauseReason(), "second");

  // Cleared before its first step: the pause sets it again and still waits one frame.
  VivideUtil::Pause() = false;
  m_runner.Start(VivideUtil::MaybePause("third"));
  EXPECT_EQ(m_runner.RunningCount(), 1u);
  VivideUtil::Pause() = false;
  m_runner.Pump();
  EXPECT_EQ(m_runner.RunningCount(), 0u);
}

TEST_F(BackgroundTest, PassThroughs) {
  EXPECT_FALSE(VivideUtil::IsInEditMode());
  EXPECT_FALSE(VivideUtil::IsInEditor());
  EXPECT_FALSE(VivideUtil::IsInEditorPlayMode());
  int steps = 0;
  auto counting = [&]() -> Routine {
    ++steps;
    co_await Platform::NextFrame{};
    ++steps;
  };
  VivideUtil::StartRoutine(m_runner, counting());
  VivideUtil::StartRoutineMaybeInEditMode(m_runner, counting());
  // Each start runs its routine up to the co_await, giving one step apiece; the pump then runs
  // both second halves, which makes four.
  EXPECT_EQ(steps, 2);
  m_runner.Pump();
  EXPECT_EQ(steps, 4);

  // The list of opened addresses is shared, so entries from elsewhere are cleared first. The file
  // scheme is then refused with a warning and never added to the list.
  Platform::Device::ClearOpenedUrls();
  VivideUtil::OpenUrl("https://example.org/store");
  VivideUtil::OpenUrl("file:///etc/passwd");
  EXPECT_EQ(Platform::Device::OpenedUrls(), std::vector<std::string>{"https://example.org/store"});
  EXPECT_EQ(m_log.Messages(LogLevel::Warning).size(), 1u);
}

}  // namespace
}  // namespace VORN
