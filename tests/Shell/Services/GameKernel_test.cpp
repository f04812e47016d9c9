/*
 * Tests the kernel that creates the game's fourteen services, runs their loading one after another
 * and reports weighted progress, together with the class-wide settings and addresses it serves.
 * Where a routine is tested, the test starts it, pumps assets and steps frames until nothing runs,
 * then reads the outcome from the log, the preferences, the scene graph and the reported values.
 * Settings, server addresses and content paths are static, so most of those tests need no kernel,
 * but they do depend on preferences and addresses being unset at the start.
 */
#include <gtest/gtest.h>

#include <regex>

#include "Shell/Launch/LaunchPagePopup.h"
#include "Shell/Launch/LaunchProgress.h"
#include "Shell/Services/DataManager.h"
#include "Shell/Services/NotificationManager.h"
#include "platform/analytics/EventLogger.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/device/Device.h"
#include "platform/prefs/Preferences.h"
#include "tests/Shell/ShellTesting.h"

namespace VORN::BrackMoor {
namespace {

using Platform::LogLevel;
using Platform::Preferences;

// The order matters: this list is compared with the kernel's own service list, with the child
// objects in the scene and with the finish lines in the log. The progress test also relies on
// positions, with QuarneManager at index 3 and DataManager at index 4.
const std::vector<std::string> ServiceTable = {
    "AndroidPerformanceTunerManager", "PlatformManager", "FirebaseManager", "QuarneManager",
    "DataManager", "SimulationManager", "UISoundManager", "NetworkManager", "SMSManager", "NPCManager",
    "AdvertisementManager", "FacebookManager", "InAppPurchaseManager", "NotificationManager"};

class KernelTest : public ::testing::Test {
 protected:
  // Declared before the world, so it is built first and destroyed last, and its log and folder are
  // still there while the world's components are torn down.
  Testing::ShellFixture m_shell;
  Platform::SceneWorld m_world;
};

TEST_F(KernelTest, CreatesTheFourteenServicesInTheTablesOrderUnderItsObject) {
  GameKernel* kernel = GameKernel::Create(m_world);
  ASSERT_NE(kernel, nullptr);
  EXPECT_EQ(GameKernel::Instance(), kernel);
  EXPECT_EQ(m_world.Graph().Get(kernel->Object())->Name, "GameKernel");
  EXPECT_TRUE(m_world.Graph().Parent(kernel->Object()).IsNone());
  EXPECT_TRUE(m_world.SurvivesSceneLoads(kernel->Object()));

  std::vector<std::string> listed, children;
  float total = 0.0f;
  for (const BaseTamsoSingleton* service : kernel->Services()) {
    listed.emplace_back(service->ClassName());
    total += service->LoadingWeight();
    EXPECT_EQ(m_world.Graph().Parent(service->Object()), kernel->Object());
  }
  for (const Platform::SceneObjectId child : m_world.Graph().Children(kernel->Object())) {
    children.push_back(m_world.Graph().Get(child)->Name);
  }
  EXPECT_EQ(listed, ServiceTable);
  EXPECT_EQ(children, ServiceTable);
  // QuarneManager and DataManager count 35 each, and the other twelve add 12 between them. An
  // exact comparison works because small whole numbers add up in a float without rounding.
  EXPECT_EQ(total, 82.0f);
  EXPECT_EQ(QuarneManager::Instance()->LoadingWeight(), 35.0f);
  EXPECT_EQ(DataManager::Instance()->LoadingWeight(), 35.0f);
  EXPECT_EQ(kernel->Services()[3], QuarneManager::Instance());
  EXPECT_TRUE(m_shell.Errors().empty());
}

TEST_F(KernelTest, InitialisesTheServicesOneAfterAnotherWithWeightedProgress) {
  // The timing lines are the call log of the initialisation.
  VivideUtil::Logging::EnableDebugLog().SetValue(true);
  VivideUtil::Logging::EnableTimingLog().SetValue(true);
  GameKernel* kernel = GameKernel::Create(m_world);
  std::vector<float> reported;
  std::vector<std::int64_t> frames;
  // The callback notes the frame beside each value, so the two vectors stay parallel and one index
  // serves both. They are captured by reference and must outlive the routine.
  kernel->StartRoutine(kernel->Initialize([&](float progress) {
    reported.push_back(progress);
    frames.push_back(m_world.FrameCount());
  }));
  int frameCount = 0;
  while (kernel->RunningRoutines() > 0 && frameCount < 200) {
    Platform::AssetCatalog::Current().Pump();  // the Lua host and the static data service load assets
    m_world.Frame();
    ++frameCount;
  }
  ASSERT_EQ(kernel->RunningRoutines(), 0u);
  // The Lua host reports once more, 0.5 after its preload: (3 + 0.5 * 35) / 82.
  ASSERT_GT(reported.size(), 6u);
  // Indexes 0 to 5 hold two reports from each of the first three services, so index 6 is the Lua
  // host's first one: 3 + 17.5 = 20.5 of 82.
  EXPECT_FLOAT_EQ(reported[6], 20.5f / 82.0f);
  // Dropped from both vectors so that a service's reports can be found by arithmetic: 14 services
  // with two reports each make 28, and the 22 steps bring the total to 50.
  reported.erase(reported.begin() + 6);
  frames.erase(frames.begin() + 6);
  // Each service reports 1 last (its own callback), then the kernel reports the loaded weight;
  // the static data service (the fifth) reports its 22 loading steps before its 1.
  constexpr std::size_t dataSteps = 22;
  ASSERT_EQ(reported.size(), 28u + dataSteps);
  float loaded = 0.0f;
  for (std::size_t i = 0; i < 14; ++i) {
    loaded += kernel->Services()[i]->LoadingWeight();
    // Index of the service's own final report. For i = 3 it is 6; for i = 4 it is 8 + 22 = 30,
    // because the loading steps come before it; for i = 5 it is 32. The kernel's report follows at
    // last + 1.
    const std::size_t last = 2 * i + (i >= 4 ? dataSteps : 0);
    EXPECT_FLOAT_EQ(reported[last], loaded / 82.0f) << ServiceTable[i];
    EXPECT_FLOAT_EQ(reported[last + 1], loaded / 82.0f) << ServiceTable[i];
    // At least one frame passes between two services.
    const std::size_t first = 2 * i + (i > 4 ? dataSteps : 0);
    // Here first is the service's earliest report. DataManager starts at 8, ahead of its own
    // steps, so the shift applies from i = 5 (10 + 22 = 32), unlike in last. The entry before
    // first is the kernel's report for the previous service.
    if (i > 0) {
      EXPECT_GT(frames[first], frames[first - 1]) << ServiceTable[i];
    }
  }
  EXPECT_FLOAT_EQ(reported[9 + dataSteps], 73.0f / 82.0f);  // after DataManager
  EXPECT_EQ(reported.back(), 1.0f);

  std::vector<std::string> finished;
  // Captures the service name at the end of a timing line. Collected in log order, the names prove
  // the sequence and also that no service finished twice.
  const std::regex timing(R"(\[TIMING\].* Finished loading (\w+)$)");
  for (const std::string& line : m_shell.log.Messages(LogLevel::Info)) {
    std::smatch match;
    if (std::regex_search(line, match, timing)) finished.push_back(match[1]);
  }
  EXPECT_EQ(finished, ServiceTable);
}

TEST_F(KernelTest, AServiceDestroyedOnItsOwnIsSkippedNotReached) {
  GameKernel* kernel = GameKernel::Create(m_world);
  std::vector<float> reported;
  kernel->StartRoutine(kernel->Initialize([&](float progress) { reported.push_back(progress); }));
  // No frame has run yet, and the kernel lets at least one pass between two services, so
  // DataManager, the fifth, has not been reached when it goes.
  m_world.Destroy(DataManager::Instance()->Object());
  for (int frame = 0; frame < 100 && kernel->RunningRoutines() > 0; ++frame) {
    Platform::AssetCatalog::Current().Pump();  // the Lua host loads its scripts from the assets
    m_world.Frame();
  }
  EXPECT_EQ(kernel->RunningRoutines(), 0u);
  ASSERT_EQ(reported.size(), 27u);  // 26, and the Lua host's half-way report
  // The total stays 82 while a weight of 35 is never loaded: 82 - 35 = 47, so progress ends near
  // 0.57. A caller has to wait for the routine to end and not for a progress of 1.
  EXPECT_FLOAT_EQ(reported.back(), 47.0f / 82.0f);  // the total keeps the weight it started with
}

TEST_F(KernelTest, WeightedProgressOfAHalfLoadedLuaHostShowsAsPoint35) {
  // Three services of weight 1 done, QuarneManager (35) at one half.
  const float kernelProgress = GameKernel::WeightedProgress(3.0f, 35.0f, 0.5f, 82.0f);
  // The formula is (loaded + weight * progress) / total, here (3 + 35 * 0.5) / 82 = 0.25, which
  // KernelLaunchProgress then turns into 0.35.
  EXPECT_FLOAT_EQ(kernelProgress, 0.25f);
  EXPECT_FLOAT_EQ(KernelLaunchProgress(kernelProgress), 0.35f);
  // Progress beyond 0..1 passes through unchanged.
  EXPECT_FLOAT_EQ(GameKernel::WeightedProgress(3.0f, 35.0f, 2.0f, 82.0f), 73.0f / 82.0f);
  // 3 - 35 = -32 here, and 3 + 70 = 73 above. A clamp inside the formula would give 3 and 38
  // instead.
  EXPECT_FLOAT_EQ(GameKernel::WeightedProgress(3.0f, 35.0f, -1.0f, 82.0f), -32.0f / 82.0f);
}

TEST_F(KernelTest, ASecondCreateLogsHasAlreadyExistedOnceAndReturnsTheFirst) {
  GameKernel* first = GameKernel::Create(m_world);
  const std::size_t objects = m_world.Graph().Count();
  EXPECT_EQ(GameKernel::Create(m_world), first);
  EXPECT_EQ(m_world.Graph().Count(), objects);
  // The single entry also shows that the services were not created a second time, or they would
  // have logged errors of their own, as QuarneManager does below.
  EXPECT_EQ(m_shell.Errors(), std::vector<std::string>{"GameKernel has already existed!"});

  // A service found in the scene while its slot is empty is taken, with the same error.
  m_shell.log.Clear();
  // Fetched before the reset, because the slot is empty afterwards while the component stays in
  // the world. Create has to find it there instead of adding another.
  QuarneManager* lua = QuarneManager::Instance();
  QuarneManager::ResetInstanceForTests();
  EXPECT_EQ(QuarneManager::Create(m_world), lua);
  EXPECT_EQ(m_shell.Errors(), std::vector<std::string>{"QuarneManager has already existed!"});
}

TEST_F(KernelTest, DestroyingTheKernelEmptiesEverySlotAndAnotherInstanceLeavesItAlone) {
  GameKernel* kernel = GameKernel::Create(m_world);
  QuarneManager* lua = QuarneManager::Instance();
  // A stray second component of the class: destroying it leaves the slot alone.
  const Platform::SceneObjectId stray = m_world.CreateObject("Stray");
  // Adding the component directly goes around Create, so two instances exist while the slot still
  // holds the first. Clearing the slot on destruction must therefore depend on which instance is
  // being destroyed.
  m_world.AddComponent<QuarneManager>(stray);
  m_world.Destroy(stray);
  EXPECT_EQ(QuarneManager::Instance(), lua);

  m_world.Destroy(kernel->Object());
  EXPECT_EQ(GameKernel::Instance(), nullptr);
  EXPECT_EQ(QuarneManager::Instance(), nullptr);
  EXPECT_EQ(NotificationManager::Instance(), nullptr);
  EXPECT_EQ(m_world.Graph().Count(), 0u);
  m_world.Frame();
  // A new kernel comes without the error.
  EXPECT_NE(GameKernel::Create(m_world), nullptr);
  EXPECT_TRUE(m_shell.Errors().empty());
}

TEST_F(KernelTest, SettingsDefaultsAndWhatTheSettersStore) {
  struct Switch {
    const char* key;
    bool (*get)();
    void (*set)(bool);
    bool byDefault;
  };
  const Switch switches[] = {
      {"PlayMusic", &GameKernel::IsPlayMusic, &GameKernel::SetIsPlayMusic, true},
      {"PlaySound", &GameKernel::IsPlaySound, &GameKernel::SetIsPlaySound, true},
      {"settings_dynamic_shadow", &GameKernel::IsUsingDynamicShadow, &GameKernel::SetIsUsingDynamicShadow, true},
      {"settings_spot_light", &GameKernel::IsUsingSpotlight, &GameKernel::SetIsUsingSpotlight, false},
      {"settings_max_fps_30", &GameKernel::IsFps30, &GameKernel::SetIsFps30, false},
  };
  Preferences& preferences = Preferences::Shared();
  for (const Switch& s : switches) {
    SCOPED_TRACE(s.key);
    EXPECT_EQ(s.get(), s.byDefault);
    // Writes the opposite of the default first, so the stored value proves that the setter wrote
    // it. The fallback of -5 tells a missing key from a stored 0.
    s.set(!s.byDefault);
    EXPECT_EQ(preferences.GetInt(s.key, -5), s.byDefault ? 0 : 1);
    EXPECT_EQ(s.get(), !s.byDefault);
    s.set(s.byDefault);
    EXPECT_EQ(preferences.GetInt(s.key, -5), s.byDefault ? 1 : 0);
    // Only a stored 1 is on.
    preferences.SetInt(s.key, 2);
    // The getter compares with 1 and does not test for non-zero, so 2 reads as off even for
    // switches that are on by default.
    EXPECT_FALSE(s.get());
  }
}

TEST_F(KernelTest, ResolutionLevelIsClampedToTheDevicesMaximum) {
  Platform::DeviceFacts facts;
  facts.SystemMemorySizeMb = 4096;
  {
    Platform::ScopedDeviceFacts device(facts);
    EXPECT_EQ(GameKernel::MaximumResolutionLevel(), 2);
    EXPECT_EQ(GameKernel::ResolutionLevel(), 2);
    GameKernel::SetResolutionLevel(5);
    EXPECT_EQ(Preferences::Shared().GetInt("settings_resolution_level"), 2);
    GameKernel::SetResolutionLevel(-3);  // no lower bound
    EXPECT_EQ(GameKernel::ResolutionLevel(), -3);
  }
  // Removes the stored -3, which would otherwise be read back below in place of the device's
  // maximum.
  Preferences::Shared().DeleteKey("settings_resolution_level");
  facts.SystemMemorySizeMb = 1024;  // a low-memory machine
  {
    Platform::ScopedDeviceFacts device(facts);
    EXPECT_EQ(GameKernel::ResolutionLevel(), 1);
    GameKernel::SetResolutionLevel(2);
    EXPECT_EQ(Preferences::Shared().GetInt("settings_resolution_level"), 1);
  }
  facts.SystemMemorySizeMb = 4096;
  facts.SupportsInstancing = false;
  {
    Platform::ScopedDeviceFacts device(facts);
    EXPECT_EQ(GameKernel::MaximumResolutionLevel(), 1);
  }
}

TEST_F(KernelTest, DynamicShadowNeedsInstancingMemoryAndOnHandheldsAShaderLevelAbove40) {
  struct Case {
    bool instancing;
    int memoryMb;
    bool handheld;
    int shaderLevel;
    bool able;
  };
  // Shader level 35 is enough off handhelds and too low on them. On a handheld 40 still fails and
  // 45 passes, so the limit is strict. The last two rows have a high shader level and fail on
  // instancing alone and on memory alone.
  const Case cases[] = {
      {true, 4096, false, 35, true},  {true, 4096, true, 35, false}, {true, 4096, true, 45, true},
      {true, 4096, true, 40, false},  {false, 4096, false, 50, false}, {true, 1024, false, 50, false},
  };
  for (const Case& c : cases) {
    Platform::DeviceFacts facts;
    facts.SupportsInstancing = c.instancing;
    facts.SystemMemorySizeMb = c.memoryMb;
    facts.IsHandheld = c.handheld;
    facts.GraphicsShaderLevel = c.shaderLevel;
    Platform::ScopedDeviceFacts device(facts);
    EXPECT_EQ(GameKernel::AbleUseDynamicShadow(), c.able)
        << c.instancing << " " << c.memoryMb << " " << c.handheld << " " << c.shaderLevel;
  }
}

TEST_F(KernelTest, The30FrameCapAndEachPlatformsOwnRate) {
  const std::pair<RuntimePlatform, int> table[] = {
      {RuntimePlatform::WebGLPlayer, -1}, {RuntimePlatform::WindowsPlayer, -1}, {RuntimePlatform::WindowsEditor, -1},
      {RuntimePlatform::LinuxPlayer, 60}, {RuntimePlatform::Android, 60},       {RuntimePlatform::IPhonePlayer, 60},
      {RuntimePlatform::OSXPlayer, 60},   {RuntimePlatform::OSXEditor, 60},     {RuntimePlatform::LinuxEditor, 60},
  };
  for (const auto& [platform, rate] : table) {
    SCOPED_TRACE(std::string(RuntimePlatformName(platform)));
    Application::SetPlatformForTests(platform);
    // The cap goes on first, so the rate checked after switching it off has to come from that
    // second call and cannot be left over from an earlier platform.
    GameKernel::SetIsFps30(true);
    EXPECT_EQ(Application::TargetFrameRate(), 30);
    GameKernel::SetIsFps30(false);
    EXPECT_EQ(Application::TargetFrameRate(), rate);
  }
  // This build on its own runs as the Linux player, or the web player when the device says so.
  Application::SetPlatformForTests(std::nullopt);
  EXPECT_EQ(Application::Platform(), RuntimePlatform::LinuxPlayer);
  Platform::DeviceFacts web;
  web.IsWebPlayer = true;
  Platform::ScopedDeviceFacts device(web);
  EXPECT_EQ(Application::Platform(), RuntimePlatform::WebGLPlayer);
}

TEST_F(KernelTest, CombineUrlJoinsWithExactlyOneSlash) {
  // Slashes at the end of the server and at the start of the path are dropped, then one slash
  // joins the two. Slashes at the end of the path stay, as in "//v1/res/". An empty path still
  // gets the joining slash, and an empty server leaves a path that starts with one.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"https://game.example//", "/rpc", "https://game.example/rpc"},
      {"https://game.example", "rpc", "https://game.example/rpc"},
      {"https://game.example/", "res", "https://game.example/res"},
      {"https://game.example/api", "//v1/res/", "https://game.example/api/v1/res/"},
      {"", "/res", "/res"},
      {"https://game.example", "", "https://game.example/"},
  };
  for (const auto& [server, path, expected] : cases) {
    EXPECT_EQ(GameKernel::CombineUrl(server, path), expected) << server << " + " << path;
  }
}

// The sources are added from weakest to strongest: the deployment's default, then the
// configuration, then the preference. The earlier ones stay in place, so the answer shows which
// source wins.
TEST_F(KernelTest, ServerAddressFromConfigurationDeploymentAndPreference) {
  // Nothing at all (a release build without a deployment file): no address.
  EXPECT_EQ(GameKernel::GetServerAddress("res"), "");
  GameKernel::DefaultServerAddress() = "https://deployed.example/";
  EXPECT_EQ(GameKernel::GetServerAddress(), "https://deployed.example/");  // unchanged without a path
  EXPECT_EQ(GameKernel::GetServerAddress("/res"), "https://deployed.example/res");

  auto app = std::make_shared<Platform::App>();
  app->Configuration.emplace();
  Platform::App::Instance() = app;
  // A configuration without a web block keeps the deployment's address.
  EXPECT_EQ(GameKernel::GetServerAddress("res"), "https://deployed.example/res");
  app->Configuration->mutable_web()->set_https_server_address("https://configured.example");
  EXPECT_EQ(GameKernel::GetServerAddress("res"), "https://configured.example/res");

  Preferences::Shared().SetString(GameKernel::ServerAddressKey, "https://override.example//");
  // An empty path returns the address untouched, with both slashes. With "rpc" it goes through the
  // joining, and one slash remains.
  EXPECT_EQ(GameKernel::GetServerAddress(""), "https://override.example//");
  EXPECT_EQ(GameKernel::GetServerAddress("rpc"), "https://override.example/rpc");
}

TEST_F(KernelTest, ClassWideAddressesStartAtThePlaceholder) {
  EXPECT_EQ(GameKernel::ResPath(), GameKernel::PlaceholderResPath);
  EXPECT_EQ(GameKernel::ExpandResPath(), GameKernel::PlaceholderResPath);
  EXPECT_FALSE(GameKernel::ResVersion());
  GameKernel::ResPath() = "https://127.0.0.1:9/content";
  // They survive the kernel.
  GameKernel* kernel = GameKernel::Create(m_world);
  m_world.Destroy(kernel->Object());
  EXPECT_EQ(GameKernel::ResPath(), "https://127.0.0.1:9/content");
}

TEST_F(KernelTest, TheDeploymentGivesTheDefaultServerAndTheFirstContentAddress) {
  Platform::DeploymentSettings settings;
  GameKernel::ApplyDeployment(settings);  // nothing set: nothing changes
  EXPECT_EQ(GameKernel::ResPath(), GameKernel::PlaceholderResPath);
  EXPECT_EQ(GameKernel::GetServerAddress("res"), "");
  settings.GameServerUrl = "https://127.0.0.1:4431";
  settings.ContentUrl = "https://127.0.0.1:4432/content";
  GameKernel::ApplyDeployment(settings);
  EXPECT_EQ(GameKernel::GetServerAddress("res"), "https://127.0.0.1:4431/res");
  EXPECT_EQ(GameKernel::ResPath(), "https://127.0.0.1:4432/content");
  EXPECT_EQ(GameKernel::ExpandResPath(), "https://127.0.0.1:4432/content");
}

TEST_F(KernelTest, SafeParseFromGivesAnEmptyMessageForGarbage) {
  Platform::App::ConfigurationMessage message;
  message.set_name("Brack Moor");
  message.add_loading_tips("tip");
  const auto parsed = GameKernel::SafeParseFrom<Platform::App::ConfigurationMessage>(message.SerializeAsString());
  EXPECT_EQ(parsed.name(), "Brack Moor");
  // The second literal is split after \x7f because a hex escape takes in every hex digit that
  // follows, and the letters a and b would count as such.
  for (const std::string& garbage : {std::string("\xff\xff\xff\xff"), std::string("\x0a\x7f" "ab", 4),
                                    std::string(1, '\x08')}) {
    const auto empty = GameKernel::SafeParseFrom<Platform::App::ConfigurationMessage>(garbage);
    EXPECT_FALSE(empty.has_name());
    // A size of zero means that no field read before the failure is kept, so the caller gets a
    // default message and not a half-filled one.
    EXPECT_EQ(empty.ByteSizeLong(), 0u);
  }
}

TEST_F(KernelTest, AFailedAssetAsksForACacheClearAndShowsTheHintWithOnlyOk) {
  GameKernel* kernel = GameKernel::Create(m_world);
  kernel->OnFailedLoadAssetbundle();  // no popup yet: only the preference
  EXPECT_EQ(Preferences::Shared().GetInt(GameKernel::NeedToClearCacheKey), 1);

  LaunchPagePopup& popup = LaunchPagePopup::Create(m_world);
  kernel->SetPopupObject(&popup);
  // Leaves a left button over from an earlier use, to show that the hint removes it and offers OK
  // alone.
  popup.Open().SetLeftButtion("stale", [] {});
  kernel->OnFailedLoadAssetbundle();
  EXPECT_TRUE(popup.IsOpen());
  EXPECT_EQ(popup.Content.text, "ui/application/bundle_error_hint");  // no language data: the term
  EXPECT_EQ(popup.RightButtonText.text, "ui/general/ok");
  EXPECT_TRUE(m_world.IsActiveInHierarchy(popup.RightButton));
  EXPECT_FALSE(m_world.IsActiveInHierarchy(popup.LeftButton));
  EXPECT_TRUE(popup.ClickRight());
  EXPECT_FALSE(popup.IsOpen());
}

TEST_F(KernelTest, LanguageDataThatCannotLoadReportsShowsThePopupAndCallsTheCaller) {
  Platform::AssetCatalog catalog(m_shell.folder.Path());  // holds no language source
  Platform::ScopedAssetCatalog current(catalog);
  std::vector<Platform::AnalyticsReport> reports;
  Platform::EventLogger::SetSink([&reports](const Platform::AnalyticsReport& report) { reports.push_back(report); });

  GameKernel* kernel = GameKernel::Create(m_world);
  LaunchPagePopup& popup = LaunchPagePopup::Create(m_world);
  kernel->SetPopupObject(&popup);
  int failures = 0;
  kernel->StartRoutine(kernel->LoadLanguage([&failures] { ++failures; }));
  for (int frame = 0; frame < 20 && kernel->RunningRoutines() > 0; ++frame) {
    catalog.Pump();
    m_world.Frame();
  }
  // Cleared before the ASSERT below, which may leave the test early. A sink left behind would
  // write into a vector that no longer exists.
  Platform::EventLogger::SetSink(nullptr);
  EXPECT_EQ(kernel->RunningRoutines(), 0u);
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(kernel->LoadedLanguageSource, nullptr);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].Name, "Application Error");
  EXPECT_EQ(reports[0].Parameters.at("type"), Platform::AnalyticsValue(std::string("FailedToLoadAssetBundle")));
  EXPECT_EQ(reports[0].Parameters.at("stringValue"), Platform::AnalyticsValue(std::string("LanguageSource")));
  EXPECT_EQ(Preferences::Shared().GetInt(GameKernel::NeedToClearCacheKey), 1);
  EXPECT_TRUE(popup.IsOpen());
}

TEST_F(KernelTest, TheLuaHostsEntryCallsEndAtOnceWithOneLine) {
  GameKernel::Create(m_world);
  QuarneManager* lua = QuarneManager::Instance();
  m_shell.log.Clear();
  Platform::Routine init = lua->InitLua([](float) {});
  Platform::Routine start = lua->LaunchLuaEntry([] {}, [] {});
  Platform::RoutineRunner runner;
  runner.Start(std::move(init));
  runner.Start(std::move(start));
  EXPECT_EQ(runner.RunningCount(), 0u);
  const auto lines = m_shell.log.Messages(LogLevel::Info);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "QuarneManager.InitLua: no app-level scripts in this build");
  EXPECT_EQ(lines[1], "QuarneManager.LaunchLuaEntry: no app-level scripts in this build");
}

TEST_F(KernelTest, DateTimeUtcNowStringIsTheSortableForm) {
  using namespace std::chrono;
  // A whole second as the base: the 999 milliseconds added below must be cut off and not rounded,
  // so 09 does not become 10. Parts with one digit get a leading zero.
  const sys_seconds at = sys_days{year{2024} / March / 5} + hours{7} + minutes{8} + seconds{9};
  EXPECT_EQ(QuarneManager::SortableUtc(at + milliseconds{999}), "2024-03-05T07:08:09");
  EXPECT_EQ(QuarneManager::SortableUtc(sys_days{year{1999} / December / 31} + hours{23} + minutes{59} + seconds{59}),
            "1999-12-31T23:59:59");
  // The current time cannot be predicted, so its shape alone is checked. regex_match has to cover
  // the entire string, which rules out a fraction or a zone suffix.
  EXPECT_TRUE(std::regex_match(QuarneManager::DateTimeUtcNowString(),
                               std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2})")));
}

}  // namespace
}  // namespace VORN::BrackMoor
