#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include <lua.hpp>
#include <nlohmann/json.hpp>

#include "Engine/Host/Debug/PerformanceOverlay.h"
#include "Engine/Host/GameController/LevelGameController.h"
#include "Engine/Host/SceneManager.h"
#include "Shell/Services/AndroidPerformanceTunerManager.h"
#include "Shell/Services/DataManager.h"
#include "platform/assets/ObjectTemplate.h"
#include "vorn/brackmoor/card.pb.h"
#include "Shell/Services/FirebaseManager.h"
#include "Shell/Services/NotificationManager.h"
#include "Shell/Services/QuarneManager.h"
#include "Shell/Services/TerrainHost.h"
#include "Shell/Services/UISoundManager.h"
#include "Shell/Services/WeatherHost.h"
#include "platform/scene/SceneLight.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/device/Device.h"
#include "platform/localization/Localization.h"
#include "platform/prefs/Preferences.h"
#include "platform/services/LedgerServices.h"
#include "platform/services/ShellServiceCalls.h"
#include "platform/threads/Task.h"
#include "tests/Shell/ShellTesting.h"
#include "vorn/engine/data.pb.h"

namespace fs = std::filesystem;

namespace VORN::BrackMoor {
namespace {

void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The kernel with its services in a world on the home page, the outside services as `vorn shell`
// installs them (the SQLite ledger), and the Lua host initialised over a one-line "Common.main".
struct WrongCall {
  const char* script;
  const char* message;  // a part of the Lua error
};

class BindTest : public ::testing::Test {
 protected:
  BindTest() : m_facts(Facts()) {
    ledgerFile = shell.folder.Path() / "services_ledger.db";
    const fs::path assets = shell.folder.Path() / "assets";
    Write(assets / "Common/main.lua.txt", "GameMain = {}");
    Write(assets / "Framework/ZENDO/zendo.lua.txt", "return {bind = function() end}");
    std::string json = R"({"assets": [)";
    const char* scripts[] = {"Common/main", "Framework/ZENDO/zendo"};
    for (std::size_t i = 0; i < 2; ++i) {
      json += (i ? "," : "") + std::string(R"({"address": "Assets/Bundles/Lua/)") + scripts[i] +
              R"(.lua.txt", "type": "TextAsset", "labels": ["lua"], "file": ")" + scripts[i] + R"(.lua.txt"})";
    }
    Write(assets / "catalog.json", json + "]}");
    catalog = Platform::AssetCatalog::FromFolder(assets);
    Platform::AssetCatalog::SetCurrent(catalog.get());
  }
  ~BindTest() override {
    world.reset();
    services.reset();
    Platform::AssetCatalog::SetCurrent(nullptr);
    QuarneManager::SetQuitHandler(nullptr);
    QuarneManager::SetClipboardHandler(nullptr);
    Engine::QVBridge::PerformanceStatsOverlay::Reset();
  }

  static Platform::DeviceFacts Facts() {
    Platform::DeviceFacts facts;
    facts.IsDevelopmentBuild = true;
    return facts;
  }

  void Start(Platform::ShellServiceCalls::Settings settings = {}) {
    settings.DependencyCheckDelay = std::chrono::milliseconds(0);
    services = std::make_unique<Platform::LedgerShellServices>(ledgerFile, settings);
    world = std::make_unique<Platform::SceneWorld>();
    world->RegisterScene("Homepage", [](Platform::SceneWorld&) {});
    auto load = world->LoadSceneAsync("Homepage");
    world->Frame();
    GameKernel::Create(*world);
    services->Calls().Facades().Crash->WaitForWorkers();
    Platform::RoutineRunner runner;
    runner.Start(AndroidPerformanceTunerManager::Instance()->Initialize(nullptr));
    QuarneManager& manager = *QuarneManager::Instance();
    bool done = false;
    auto watch = [&done](Platform::Routine routine) -> Platform::Routine {
      co_await routine;
      done = true;
    };
    manager.StartRoutine(watch(manager.Initialize({})));
    for (int i = 0; i < 20 && !done; ++i) Frame();
    ASSERT_TRUE(done);
    ASSERT_NE(manager.LuaEnv(), nullptr);
  }
  void Frame(float seconds = 0.1f) {
    Platform::Device::AdvanceFrame(seconds);
    catalog->Pump();
    world->Frame();
  }
  Lua::LuaEnv& Env() { return *QuarneManager::Instance()->LuaEnv(); }
  std::string Run(const std::string& script) {
    const auto results = Env().DoString(script, "test");
    return results.empty() ? std::string() : results[0].AsString().value_or("(no text)");
  }
  // Runs `routine` a frame at a time (a millisecond apart, so a background pass gets its thread's
  // turn) until it ends; false when it is still running after a minute.
  bool PumpToEnd(Platform::Routine routine) {
    Platform::RoutineRunner runner;
    runner.Start(std::move(routine));
    for (int frame = 0; frame < 60000 && runner.RunningCount() > 0; ++frame) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      Frame();
      runner.Pump();
    }
    return runner.RunningCount() == 0;
  }
  // Each call must raise a Lua error that holds its message.
  template <std::size_t N>
  void ExpectWrongCalls(const WrongCall (&cases)[N]) {
    for (const WrongCall& c : cases) {
      const std::string script = std::string("local ok, e = pcall(function() ") + c.script +
                                 " end) return (ok and 'no error' or tostring(e))";
      const std::string error = Run(script);
      EXPECT_NE(error, "no error") << c.script;
      EXPECT_NE(error.find(c.message), std::string::npos) << c.script << " gave " << error;
    }
  }
  std::vector<Platform::ServiceCall> Ledger(std::string_view service) const {
    std::vector<Platform::ServiceCall> rows;
    for (auto& row : Platform::LedgerServices::Read(ledgerFile)) {
      if (row.Service == service) rows.push_back(std::move(row));
    }
    return rows;
  }

  Testing::ShellFixture shell;
  Platform::ScopedDeviceFacts m_facts;
  fs::path ledgerFile;
  std::unique_ptr<Platform::AssetCatalog> catalog;
  std::unique_ptr<Platform::LedgerShellServices> services;
  std::unique_ptr<Platform::SceneWorld> world;
};

TEST_F(BindTest, TheServicesTablesReachTheServicesAndTheLedger) {
  Platform::ShellServiceCalls::Settings settings;
  settings.Phrases = {{"Hallo", "Hello"}};
  settings.AccountId = "id-7";
  ASSERT_NO_FATAL_FAILURE(Start(settings));
  EXPECT_EQ(Run(R"(
    local n = NotificationManager
    Id = n.SendNotification('Title', 'Body', 3600)
    Other = n.SendNotificationWithoutTitle('Later', 60.5)
    n.CancelNotification(Other)
    n.CancelNotification(nil)
    n.SetMode('Queue,ClearOnForegrounding')
    local mode = n.GetCurrentMode()
    n.SetMode('Sometimes')
    return table.concat({mode, n.GetCurrentMode(), tostring(math.type(Id)), n.ChannelId,
                         tostring(n.GetLastNotificationId()), tostring(n.LoadingWeight())}, ',')
  )"),
            "QueueAndClear,NoQueue,integer,default_notifications,nil,1.0");
  EXPECT_NE(Run("return NotificationManager.GetPendingNotificationStatusString()").find("Body"), std::string::npos);

  // Crash reporting: the metadata always, the service once ready.
  EXPECT_EQ(Run(R"(
    local f = FirebaseManager
    f.SetUserId('uuid-1')
    f.SetCustomKey('Long', string.rep('x', 2000))
    f.LogApplicationError('broken')
    f.LogApplicationException({})
    return tostring(f.IsReady())
  )"),
            "true");
  EXPECT_EQ(FirebaseManager::CrashReportMetadata().at("uuid"), "uuid-1");

  // Social login: the callback after the answer, then the id.
  EXPECT_EQ(Run(R"(
    LoggedIn = 0
    FacebookManager.Login({'public_profile', 'email'}, function() LoggedIn = LoggedIn + 1 end)
    return tostring(FacebookManager.IsLoggedIn())
  )"),
            "true");
  EXPECT_EQ(Run("return tostring(LoggedIn) .. ',' .. FacebookManager.FacebookId()"), "1,local-social-user");

  // The tuner: names, metadata, handles; recordings on the home page carry scene 3.
  EXPECT_EQ(Run(R"(
    local t = AndroidPerformanceTunerManager
    local a = t.StartRecordingLoadingTime('coldstart')
    local b = t.StartRecordingLoadingTime({state = 4, source = 2})
    local c = t.StartRecordingLoadingTime()
    t.StopRecordingLoadingTime(a)
    return table.concat({tostring(t.IsInitialized()), tostring(b > a), tostring(c > b)}, ',')
  )"),
            "true,true,true");
  EXPECT_EQ(AndroidPerformanceTunerManager::Instance()->Annotation().scene(),
            ::vorn::brackmoor::proto::Annotation::AssetsScenesHomepageHomepage);
  EXPECT_EQ(AndroidPerformanceTunerManager::Instance()->FidelityParams().level(), 0);

  // The shell API: sign-in and translation as routine handles the script waits for.
  EXPECT_EQ(Run(R"(
    Answers = {}
    SignIn = QuarneManager.AccountAuthenticate(function(ok, reason) Answers[#Answers + 1] = tostring(ok) end)
    Translation = QuarneManager.Translate('Hallo', function(text) Answers[#Answers + 1] = text end,
                                          function(e) Answers[#Answers + 1] = 'failed ' .. e end)
    Waiter = Routine.Start(function() coroutine.yield(SignIn) coroutine.yield(Translation) Waited = true end)
    Missing = 'unset'
    QuarneManager.Instantiate('Assets/Nowhere.prefab', function(copy) Missing = copy end)
    return tostring(Routine.IsDone(SignIn))
  )"),
            "false");
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(Run("return table.concat(Answers, ',') .. ',' .. tostring(Waited) .. ',' .. tostring(Missing)"),
            "true,Hello,true,nil");
  EXPECT_EQ(Run("return QuarneManager.GetAccountId() .. ',' .. tostring(QuarneManager.AccountAuthenticated())"),
            "id-7,true");

  // Identity, time, settings and app control.
  int quits = 0;
  QuarneManager::SetQuitHandler([&quits] { ++quits; });
  std::string clipboard;
  QuarneManager::SetClipboardHandler([&clipboard](const std::string& text) { clipboard = text; });
  QuarneManager::Instance()->MemoryWarningFlag = true;
  EXPECT_EQ(Run(R"(
    local q = QuarneManager
    local uuid = q.NewUuid()
    q.CopyToClipboard('caf\xC3\xA9 \xFF')
    q.SetIsPlaySound(false)
    q.SetResolutionLevel(1)
    q.SetAsyncUploadTimeSlice(5)
    Unload = q.UnloadResources()
    q.ShowPerformanceStatsOverlay()
    q.QuitApplication()
    q.RequestAppStoreReview()
    local t = q.GetLocalTime(0)
    return table.concat({#uuid, uuid:sub(15, 15), q.GetNameStringLength('abc'), tostring(q.IsPlaySound()),
                         q.ResolutionLevel(), q.AsyncUploadTimeSlice(), tostring(q.GetMemoryWarningFlag()),
                         tostring(q.Is64BitProcess()), tostring(t.year == 1970 or t.year == 1969),
                         q.UnixTimeBase(), tostring(q.LoadingWeight())}, ',')
  )"),
            "36,4,3,false,1,5,false,true,true,0,35.0");
  EXPECT_EQ(clipboard, "caf\xC3\xA9 \xFF");
  EXPECT_EQ(QuarneManager::ClipboardText(), clipboard);
  EXPECT_EQ(quits, 1);
  EXPECT_FALSE(GameKernel::IsPlaySound());
  EXPECT_EQ(Platform::Preferences::Shared().GetInt(Engine::QVBridge::PerformanceStatsOverlay::PlayerPrefsKey), 1);
  ASSERT_NE(Engine::QVBridge::PerformanceStatsOverlay::Existing(), nullptr);
  EXPECT_TRUE(Engine::QVBridge::PerformanceStatsOverlay::Existing()->Shown());
  Frame();
  EXPECT_EQ(Run("return tostring(Routine.IsDone(Unload))"), "true");

  // The ledger, read back as `vorn serve --ledger` would.
  const auto notifications = Ledger("notifications");
  const auto has = [](const std::vector<Platform::ServiceCall>& rows, std::string_view call,
                      std::vector<std::string> arguments = {}) {
    return std::any_of(rows.begin(), rows.end(), [&](const Platform::ServiceCall& row) {
      return row.Call == call && (arguments.empty() || row.Arguments == arguments);
    });
  };
  EXPECT_TRUE(has(notifications, "Schedule"));
  EXPECT_TRUE(has(notifications, "SetMode", {"3"}));
  EXPECT_TRUE(has(notifications, "SetMode", {"0"}));
  EXPECT_EQ(std::count_if(notifications.begin(), notifications.end(), [](const auto& row) { return row.Call == "Cancel"; }),
            1);
  const auto crash = Ledger("crashreport");
  EXPECT_TRUE(has(crash, "SetUserId", {"uuid-1"}));
  EXPECT_TRUE(has(crash, "SetCustomKey", {"Long", std::string(1024, 'x')}));
  EXPECT_TRUE(has(crash, "RecordException", {"broken"}));
  EXPECT_TRUE(has(crash, "RecordException", {"table"}));
  EXPECT_TRUE(has(Ledger("login"), "LogInWithReadPermissions"));
  const auto tuner = Ledger("tuner");
  std::vector<std::vector<std::string>> recordings;
  for (const auto& row : tuner) {
    if (row.Call == "StartRecordingLoadingTime") recordings.push_back({row.Arguments[0], row.Arguments[1], row.Arguments[2]});
  }
  EXPECT_EQ(recordings, (std::vector<std::vector<std::string>>{{"2", "0", "3"}, {"4", "2", "3"}, {"0", "0", "3"}}));
  EXPECT_TRUE(has(tuner, "StopRecordingLoadingTime"));
  EXPECT_TRUE(has(Ledger("games"), "Authenticate"));
  EXPECT_TRUE(has(Ledger("translation"), "Translate"));
}

TEST_F(BindTest, TheRemainingMembersAnswerFromAScript) {
  ASSERT_NO_FATAL_FAILURE(Start());
  QuarneManager::SetClockForTests([] {
    return std::chrono::sys_days{std::chrono::year{2024} / 3 / 5} + std::chrono::hours(7) + std::chrono::minutes(8) +
           std::chrono::seconds(9) + std::chrono::milliseconds(900);
  });
  EXPECT_EQ(Run(R"(
    local q = QuarneManager
    q.SetIsFps30(true) q.SetIsUsingSpotlight(true) q.SetIsUsingDynamicShadow(false) q.SetIsPlayMusic(false)
    q.SetAsyncUploadBufferSize(16) q.SetArcadeMode(true) q.SetArcadeProjectToken('tok') q.SetLogLuaFilesInEditor(true)
    q.UpdateLaunchState('Home') q.SetLaunchProperty('k', 'v') q.FinishLaunch() q.DestroyGpuAnimationManager()
    return table.concat({tostring(q.IsFps30()), tostring(q.IsUsingSpotlight()), tostring(q.IsUsingDynamicShadow()),
                         tostring(q.IsPlayMusic()), q.AsyncUploadBufferSize(), tostring(q.GetArcadeMode()),
                         q.GetArcadeProjectToken(), tostring(q.GetLogLuaFilesInEditor()), q.GetUnixTime(),
                         q.DateTimeUtcNowString(), #q.NewPassword(), tostring(q.GetAccountName()),
                         type(q.AbleUseDynamicShadow()), math.type(q.MaximumResolutionLevel()),
                         tostring(q.IsIPhonePlayer()), tostring(q.IsAndroidPlayer()), type(q.GetLuaUiBinder())}, ',')
  )"),
            "true,true,false,false,16,true,tok,true,1709622489,2024-03-05T07:08:09,36,nil,boolean,integer,false,false,"
            "function");
  QuarneManager::SetClockForTests(nullptr);
  // Assets by address: a text asset is an asset, not a sprite; a missing sound loads nothing.
  Run(R"(
    Loaded = {}
    QuarneManager.LoadAsset('Assets/Bundles/Lua/Common/main.lua.txt', function(a) Loaded.asset = a end)
    QuarneManager.LoadSprite('Assets/Bundles/Lua/Common/main.lua.txt', function(a) Loaded.sprite = tostring(a) end)
    UISoundManager.PlaySound('Assets/Sounds/tap.wav')
    UISoundManager.LoadSound('Assets/Sounds/open.wav')
    Progress = {}
    Npcs = NPCManager.Initialize(function(p) Progress[#Progress + 1] = p end)
    NPCManager.PlayAnimation(1, 'idle') NPCManager.LoadSound('a') NPCManager.PlaySound('a')
    Npc = NPCManager.AddNpc('Guard')
    Removed = NPCManager.RemoveNpc(3)
    FacebookManager.Login({'public_profile'}, nil)
    NotificationManager.RegisterFocusChangeCallback(function() Focused = true end)
    NotificationManager.DeregisterFocusChangeCallback()
  )");
  services->Calls().SetFocus(true);
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(Run(R"(
    return table.concat({Loaded.asset, Loaded.sprite, table.concat(Progress, ' '), tostring(Routine.IsDone(Npcs)),
                         Npc.AnimatorId, tostring(Removed), #FacebookManager.FacebookAccessToken(), tostring(Focused),
                         FirebaseManager.LoadingWeight(), UISoundManager.LoadingWeight(),
                         AndroidPerformanceTunerManager.LoadingWeight(), NPCManager.LoadingWeight(),
                         FacebookManager.LoadingWeight()}, ',')
  )"),
            "Assets/Bundles/Lua/Common/main.lua.txt,nil,1.0,true,0,true,64,nil,1.0,1.0,1.0,1.0,1.0");
  const auto& keys = catalog->RequestedKeys();
  EXPECT_NE(std::find(keys.begin(), keys.end(), "Assets/Sounds/tap.wav"), keys.end());
  EXPECT_NE(std::find(keys.begin(), keys.end(), "Assets/Sounds/open.wav"), keys.end());
  EXPECT_EQ(UISoundManager::Instance()->SourceCount(), 0u);
}

TEST_F(BindTest, WrongArgumentsAreLuaErrorsThatNameTheFunction) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const WrongCall cases[] = {
      {"NotificationManager.SendNotification(1, 'b', 3)", "NotificationManager.SendNotification: argument 1 must be a string"},
      {"NotificationManager.SendNotification('a', 'b')", "argument 3 must be a number"},
      {"NotificationManager.CancelNotification(1.5)", "argument 1 must be a 32-bit whole number"},
      {"NotificationManager.CancelNotification(2^40)", "32-bit whole number"},
      {"NotificationManager.RegisterFocusChangeCallback(7)", "must be a function or nil"},
      {"FacebookManager.Login('public_profile')", "FacebookManager.Login: argument 1 must be a list of strings"},
      {"FacebookManager.Login({'a', 2})", "entry 2 of argument 1 must be a string"},
      {"FacebookManager.Login({}, {})", "argument 2 must be a function or nil"},
      {"FacebookManager.FacebookId()", ""},
      {"FirebaseManager.SetCustomKey('k')", "FirebaseManager.SetCustomKey: argument 2 must be a string"},
      {"FirebaseManager.LogApplicationException()", "argument 1 is missing"},
      {"AndroidPerformanceTunerManager.StartRecordingLoadingTime(true)", "a loading state name, a metadata table or nil"},
      {"AndroidPerformanceTunerManager.StartRecordingLoadingTime({state = 'cold'})", "the metadata's state"},
      {"AndroidPerformanceTunerManager.StopRecordingLoadingTime('1')", "must be a handle"},
      {"UISoundManager.PlaySound()", "UISoundManager.PlaySound: argument 1 must be a string"},
      {"NPCManager.PlayAnimation(0/0, 'idle')", "NPCManager.PlayAnimation: argument 1 must be a 32-bit whole number"},
      {"NPCManager.PlayAnimation(1, nil)", "argument 2 must be a string"},
      {"QuarneManager.GetLocalTime(nil)", "QuarneManager.GetLocalTime: argument 1 must be a number"},
      {"QuarneManager.SetResolutionLevel(math.huge)", "32-bit whole number"},
      {"GameKernel.SetResolutionLevel(0/0)", "GameKernel.SetResolutionLevel: argument 1 must be a 32-bit whole number"},
      {"GameKernel.SetResolutionLevel(-2^31 - 1)", "32-bit whole number"},
      {"TutorialButton.OnPointerDown(nil, {pointerId = 1e300})", "TutorialButton.OnPointerDown: argument 2's pointerId must be a 32-bit integer"},
      {"TutorialButton.OnPointerUp(nil, {pointerId = -math.huge})", "argument 2's pointerId must be a 32-bit integer"},
      {"TutorialButton.OnPointerUp(nil, {pointerId = 0/0})", "argument 2's pointerId must be a 32-bit integer"},
      {"TutorialButton.OnPointerUp(nil, {pointerId = 2.5})", "TutorialButton.OnPointerUp: argument 1 is no object with that component"},
      {"QuarneManager.Translate('x', 'not a function')", "argument 2 must be a function or nil"},
      {"QuarneManager.Instantiate('k', nil, 123456789)", "argument 3 must be a live object or nil"},
      {"QuarneManager.CopyToClipboard({})", "QuarneManager.CopyToClipboard: argument 1 must be a string"},
  };
  ExpectWrongCalls(cases);
  // A list with a raising length metamethod is read raw; text that is not UTF-8 passes as bytes.
  EXPECT_EQ(Run(R"(
    FacebookManager.Login(setmetatable({}, {__len = function() error('boom') end}), nil)
    FirebaseManager.SetCustomKey('\xFF\xFE', '\xC3')
    return tostring(QuarneManager.GetNameStringLength('\xFF\xFF'))
  )"),
            "4");  // each byte that is not UTF-8 weighs as a replacement character
  EXPECT_EQ(Run("return 'still working'"), "still working");
}

TEST_F(BindTest, CallbacksOutlivingTheirEnvironmentAndCallsToAGoneServiceAreSafe) {
  Platform::ShellServiceCalls::Settings settings;
  settings.SignInAfterFrames = 3;
  ASSERT_NO_FATAL_FAILURE(Start(settings));
  Run(R"(
    Focus = {}
    NotificationManager.RegisterFocusChangeCallback(function(f) Focus[#Focus + 1] = tostring(f) end)
  )");
  services->Calls().SetFocus(false);
  EXPECT_EQ(Run("return table.concat(Focus, ',')"), "false");
  // A service that is gone is an error in the script, not a crash.
  world->Destroy(NotificationManager::Instance()->Object());
  EXPECT_EQ(Run("local ok, e = pcall(NotificationManager.SetMode, 'Queue') return tostring(e)"),
            "NotificationManager does not exist");
  // The sign-in answers after the environment (the Lua host) is gone: the held callback does
  // nothing.
  Run("QuarneManager.AccountAuthenticate(function() error('must not run') end)");
  world->Destroy(QuarneManager::Instance()->Object());
  ASSERT_EQ(QuarneManager::Instance(), nullptr);
  for (int i = 0; i < 5; ++i) Frame();
  const auto games = Ledger("games");
  EXPECT_TRUE(std::any_of(games.begin(), games.end(), [](const auto& row) { return row.Call == "Answer"; }));
  EXPECT_TRUE(shell.Errors().empty()) << shell.Errors().front();
}

// ---- the language and the kind of build ----
// Scripts choose among the kept language data's languages; the choice is the stored preference
// and the terms answer in it. Bad names raise a Lua error and change nothing.
TEST_F(BindTest, ScriptsChooseALanguageOfTheLanguageDataAndTellADevelopmentBuild) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Platform::Scene::ClearKeptObjects();
  Platform::Scene::KeepAcrossSceneChanges(std::dynamic_pointer_cast<Platform::ObjectTemplate>(Platform::ObjectTemplate::FromFile(
      R"({"name": "LanguageSource", "components": {"LanguageSource": {"languages": ["English", "German", "Arabic"],
          "terms": {"ui/settings/on": ["On", "An", "تشغيل"]}}}})")));
  Platform::LocalizationManager::UpdateSources();
  Platform::LocalizationManager::SetCurrentLanguage("");
  EXPECT_EQ(Run(R"(
    local q = QuarneManager
    local before = q.GetCurrentLanguage()
    q.SetCurrentLanguage('German')
    return table.concat({table.concat(q.GetAllLanguages(), ' '), before, q.GetCurrentLanguage(),
                         q.GetTranslation('ui/settings/on'), tostring(q.GetTranslation('ui/settings/none')),
                         tostring(q.IsDevelopmentBuild())}, ',')
  )"),
            "English German Arabic,English,German,An,nil,true");
  EXPECT_EQ(Platform::Preferences::Shared().GetString(Platform::LocalizationManager::LanguagePreferenceKey), "German");

  const WrongCall cases[] = {
      {"QuarneManager.SetCurrentLanguage('Klingon')", "QuarneManager.SetCurrentLanguage: unknown language \"Klingon\""},
      {"QuarneManager.SetCurrentLanguage('german')", "unknown language"},
      {"QuarneManager.SetCurrentLanguage('English\\0')", "unknown language"},
      {"QuarneManager.SetCurrentLanguage('')", "unknown language"},
      {"QuarneManager.SetCurrentLanguage(string.rep('E', 10000))", "unknown language"},
      {"QuarneManager.SetCurrentLanguage('Engl\\xFFish')", "QuarneManager.SetCurrentLanguage: the language name is not UTF-8"},
      {"QuarneManager.SetCurrentLanguage('\\xC3')", "not UTF-8"},
      {"QuarneManager.SetCurrentLanguage()", "QuarneManager.SetCurrentLanguage: argument 1"},
      {"QuarneManager.SetCurrentLanguage({})", "must be a string"},
      {"QuarneManager.GetTranslation(nil)", "QuarneManager.GetTranslation: argument 1"},
  };
  for (const WrongCall& c : cases) {
    const std::string error = Run(std::string("local ok, e = pcall(function() ") + c.script +
                                  " end) return (ok and 'no error' or tostring(e))");
    EXPECT_NE(error.find(c.message), std::string::npos) << c.script << " gave " << error;
  }
  EXPECT_EQ(Run("return QuarneManager.GetCurrentLanguage()"), "German") << "a refused name changes nothing";

  // Without language data no name is a language; a release build says so.
  Platform::Scene::ClearKeptObjects();
  Platform::LocalizationManager::UpdateSources();
  Platform::DeviceFacts release;
  release.IsDevelopmentBuild = false;
  Platform::ScopedDeviceFacts releaseFacts(release);
  EXPECT_EQ(Run(R"(
    local ok = pcall(QuarneManager.SetCurrentLanguage, 'English')
    return table.concat({#QuarneManager.GetAllLanguages(), tostring(ok), tostring(QuarneManager.IsDevelopmentBuild())}, ',')
  )"),
            "0,false,false");
  Platform::LocalizationManager::SetCurrentLanguage("");
}
// ---- end of the language and the kind of build ----

// ---- The preferences table and the static data's hand-over ----

TEST_F(BindTest, EncryptedPreferencesReadBackSealedAndAnythingElseReadsAsNil) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Platform::Preferences& preferences = Platform::Preferences::Shared();
  EXPECT_EQ(Run(R"(
    local stored = Preferences.SetEncrypted('guest', 'secret\0token')
    return table.concat({tostring(stored), tostring(Preferences.HasKey('guest')),
                         tostring(Preferences.GetEncrypted('guest') == 'secret\0token'),
                         tostring(Preferences.GetEncrypted('absent'))}, ',')
  )"),
            "true,true,true,nil");
  const std::string sealed = preferences.GetString("guest");
  std::ifstream in(preferences.File(), std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(file.find("secret"), std::string::npos) << file;
  EXPECT_NE(file.find(sealed), std::string::npos) << "kept as text: " << file;

  // What this build did not seal reads as nil, never as the stored text.
  std::string flipped = sealed;
  flipped[0] = flipped[0] == '0' ? '1' : '0';
  for (const std::string& stored : {flipped, std::string("secret"), sealed.substr(0, sealed.size() - 2), std::string()}) {
    preferences.SetString("guest", stored);
    EXPECT_EQ(Run("return tostring(Preferences.GetEncrypted('guest'))"), "nil") << stored;
  }
  EXPECT_EQ(Run("Preferences.DeleteKey('guest') return tostring(Preferences.HasKey('guest'))"), "false");

  // A build without a file key keeps nothing rather than the value in the clear.
  const auto key = QuarneManager::EncodeParameters();
  QuarneManager::EncodeParameters() = {};
  EXPECT_EQ(Run("return tostring(Preferences.SetEncrypted('guest', 'secret'))"), "false");
  EXPECT_FALSE(preferences.HasKey("guest"));
  QuarneManager::EncodeParameters() = key;
}

TEST_F(BindTest, TheStaticDataReachLoadGameDataOfTheLiveEnvironment) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Run(R"(
    DataManager = { Instance = {} }
    function DataManager.Instance:LoadGameData(data)
      received = tostring(self == DataManager.Instance) .. ',' .. data.card_definition .. ',' .. #data.map_data
    end
  )");
  ASSERT_TRUE(DataManager::ScriptHandOver());
  DataManager::ScriptHandOver()({{"card_definition", {'c', 0, 'd'}}, {"map_data", {}}});
  EXPECT_EQ(Run("return received"), std::string("true,c\0d,0", 10));
  // Once the host is gone the data go nowhere, with no call into a closed state.
  world.reset();
  EXPECT_NO_THROW(DataManager::ScriptHandOver()({{"map_data", {}}}));
}
// ---- end of the preferences table and the hand-over ----

}  // namespace
}  // namespace VORN::BrackMoor

namespace VORN::BrackMoor {
namespace {

// The sample level's terrain text and the project's tile sets, copied below the test's catalogue
// folder (a catalogue reads files inside its own folder only).
void AddTerrainAssets(Platform::AssetCatalog& catalog, const fs::path& folder) {
  const fs::path source = fs::path(VORN_SOURCE_DIR) / "assets";
  fs::copy(source, folder / "project", fs::copy_options::recursive);
  fs::create_directories(folder / "levels");
  fs::copy_file(fs::path(VORN_SOURCE_DIR) / "levels/sample/Terrain.json", folder / "levels/Terrain.json");
  std::ifstream in(source / "catalog.json");
  nlohmann::json entries = nlohmann::json::parse(in);
  for (auto& entry : entries["assets"]) {
    entry["file"] = "project/" + entry.value("file", entry["address"].get<std::string>());
  }
  entries["assets"].push_back({{"address", "Levels/sample/Terrain"}, {"type", "TextAsset"}, {"file", "levels/Terrain.json"}});
  catalog.AddFromJson(entries.dump());
}

TEST_F(BindTest, ScriptsLoadAndDestroyTheTerrainAndFindTheLight) {
  Start();
  ASSERT_NO_FATAL_FAILURE(AddTerrainAssets(*catalog, shell.folder.Path() / "assets"));
  // The light: the first enabled one on an active object.
  EXPECT_EQ(Run("return tostring(QuarneManager.GetLight())"), "nil");
  const auto off = world->CreateObject("Off Light");
  world->AddComponent<Platform::SceneLight>(off).Enabled = false;
  const auto hidden = world->CreateObject("Hidden Light");
  world->AddComponent<Platform::SceneLight>(hidden);
  world->SetActive(hidden, false);
  const auto sun = world->CreateObject("Sun");
  world->AddComponent<Platform::SceneLight>(sun);
  EXPECT_EQ(Run("return Scene.Name(QuarneManager.GetLight())"), "Sun");

  // A load makes the "Terrain" object, builds the tile map and ends the handle; a second load
  // reuses the loader; a missing text ends its handle with the failure logged.
  auto load = [this](const std::string& path) {
    lua_State* L = Env().State();
    Lua::PushString(L, path);
    lua_setglobal(L, "Path");
    Env().DoString("Loading = QuarneManager.LoadTerrain(Path)", "test");
    const Lua::RoutineHandle handle = Env().Global("Loading").AsRoutine();
    for (int i = 0; i < 200 && handle && !handle->done; ++i) Frame();
    return handle && handle->done;
  };
  ASSERT_TRUE(load("Levels/sample/Terrain"));
  const auto object = world->Find(TerrainHost::ObjectName);
  ASSERT_TRUE(world->IsAlive(object));
  const TerrainHost* host = world->GetComponent<TerrainHost>(object);
  ASSERT_NE(host, nullptr);
  EXPECT_TRUE(host->Io().Loaded());
  ASSERT_NE(host->Io().TileMapGenerator(), nullptr);
  EXPECT_FALSE(host->Io().LastLoadedJsonFile().empty());
  const std::size_t errors = shell.Errors().size();
  ASSERT_TRUE(load("Levels/none"));
  EXPECT_EQ(world->Find(TerrainHost::ObjectName), object);
  EXPECT_FALSE(host->Io().Loaded());
  ASSERT_GT(shell.Errors().size(), errors);
  EXPECT_NE(shell.Errors().back().find("Levels/none"), std::string::npos) << shell.Errors().back();

  // Destroying the terrain mid-load ends the waiting handle; destroying none does nothing.
  Env().DoString("Loading = QuarneManager.LoadTerrain('Levels/sample/Terrain') QuarneManager.DestroyTerrain()", "test");
  EXPECT_FALSE(world->IsAlive(object));
  const Lua::RoutineHandle dropped = Env().Global("Loading").AsRoutine();
  for (int i = 0; i < 3 && !dropped->done; ++i) Frame();
  EXPECT_TRUE(dropped->done);
  Run("QuarneManager.DestroyTerrain()");
  EXPECT_THROW(Run("QuarneManager.LoadTerrain({})"), Lua::LuaError);
}

TEST_F(BindTest, ScriptsLoadTheWeatherOnAWeatherObject) {
  Start();
  ASSERT_NO_FATAL_FAILURE(AddTerrainAssets(*catalog, shell.folder.Path() / "assets"));
  auto load = [this](const std::string& call) {
    Env().DoString("Loading = " + call, "test");
    const Lua::RoutineHandle handle = Env().Global("Loading").AsRoutine();
    for (int i = 0; i < 100 && handle && !handle->done; ++i) Frame();
    return handle && handle->done;
  };
  // Night at once, no effects; then rainy noon with the rain effect from its template, reusing
  // the manager, its colours fading over the frames.
  ASSERT_TRUE(load("QuarneManager.LoadWeather(1, 0, false, false, false)"));
  const auto object = world->Find(WeatherHost::ObjectName);
  WeatherHost* host = world->GetComponent<WeatherHost>(object);
  ASSERT_NE(host, nullptr);
  using ZQ_WeatherSystem::WeatherManager;
  EXPECT_EQ(host->Manager().GetCurrentTimeOfTheDay(), 1);
  EXPECT_EQ(host->Scene().AmbientColor().r, WeatherManager::AmbientNight.r);
  EXPECT_EQ(host->Manager().RainController(), nullptr);
  ASSERT_TRUE(load("QuarneManager.LoadWeather(0, 1, true, false, false)"));
  EXPECT_EQ(world->Find(WeatherHost::ObjectName), object);
  EXPECT_EQ(host->Manager().GetCurrentTimeOfTheDay(), 0);
  EXPECT_EQ(host->Manager().GetCurrentWeather(), 1);
  EXPECT_NE(host->Manager().RainController(), nullptr);
  for (int i = 0; i < 40; ++i) Frame();  // 4 s of frames: the rain preset's fade has ended
  EXPECT_NEAR(host->Scene().AmbientColor().r, WeatherManager::AmbientRain.r, 1e-4);
  EXPECT_TRUE(shell.Errors().empty()) << shell.Errors().front();

  // Destroying the weather object mid-load ends the handle; wrong arguments are Lua errors.
  Env().DoString("Loading = QuarneManager.LoadWeather(2, 0, false, true, true)", "test");
  world->Destroy(object);
  const Lua::RoutineHandle dropped = Env().Global("Loading").AsRoutine();
  for (int i = 0; i < 3 && !dropped->done; ++i) Frame();
  EXPECT_TRUE(dropped->done);
  EXPECT_THROW(Run("QuarneManager.LoadWeather(0.5, 0, false, false, false)"), Lua::LuaError);
  EXPECT_THROW(Run("QuarneManager.LoadWeather(0)"), Lua::LuaError);
}

}  // namespace
}  // namespace VORN::BrackMoor

// ---- The data service's upgrades and readers (DataService) ----
namespace VORN::BrackMoor {
namespace {

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A level's data with one unit, an upgrade "hp" at level 3 that raises its health by 0.5 a level
// and one "regen" at level 2 that scales its regeneration by 0.1 a level, built by the scripts'
// own encoder.
constexpr const char* ShipData = R"(
  local pb = require 'pb'
  local health = {'units', 'Ship', 'components', 'health'}
  local function at(last) local p = {table.unpack(health)} p[#p + 1] = last return p end
  shipBytes = pb.encode('vorn.engine.proto.DataFile', {
    units = {Ship = {components = {health = {maxHealth = 10, regeneration = 100}}}},
    dataUpgrades = {
      hp = {level = 3, upgrades = {{valueType = 'ADDITIVE', valueGainsPerLevel = 0.5, path = at('max_health')}}},
      regen = {level = 2, upgrades = {{valueType = 'SCALED', valueGainsPerLevel = 0.1, path = at('regeneration')}}},
    },
  })
  function Health(data)
    return DataService.GetFromDictionary(data.units, 'Ship').components.health
  end
)";

// A level's game controller over the app's Lua environment (no scene of the scripts current), and
// the ship's data for its loading hooks.
struct LevelHooks {
  explicit LevelHooks(Lua::LuaEnv& env) : controller(scenes, Shell(env)) {
    parsed = file.ParseFromString(*env.DoString("return shipBytes", "test")[0].AsString());
  }
  static VORN::Scenes::LevelPlayer::AppShell Shell(Lua::LuaEnv& env) {
    VORN::Scenes::LevelPlayer::AppShell app;
    app.LuaEnv = env.State();
    return app;
  }
  Engine::QVBridge::SceneManager scenes;
  VORN::Scenes::LevelPlayer::GameController controller;
  vorn::engine::proto::DataFile file;
  bool parsed = false;
};

TEST_F(BindTest, ScriptsUpgradeTheCardFileInPlaceAndReadItsListsThroughTheirViews) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const std::string cardBytes = ReadFile(fs::path(VORN_SOURCE_DIR) / "content/shell/Data/Card/CardDefinitions.bytes");
  ASSERT_FALSE(cardBytes.empty());
  lua_State* L = Env().State();
  lua_pushlstring(L, cardBytes.data(), cardBytes.size());
  lua_setglobal(L, "cardBytes");
  EXPECT_EQ(Run(R"(
    cards = DataService.Decode('vorn.brackmoor.proto.CardDefinitions', cardBytes)
    local list = DataService.ToList(cards.card_definitions)
    local first, second = list[1], list[2]
    local before = table.concat({#list, first.name, first.base_power_index, second.display_name,
                                 table.concat(DataService.ToList(first.tower.tower_units), '+')}, ',')
    local up = {valueType = 'ADDITIVE', valueGainsPerLevel = 0.5, path = {'card_definitions', ' 0 ', 'base_power_index'}}
    DataService.ApplyOneDataFieldUpgradeToMessage(3, up, cards)
    DataService.ApplyOneDataFieldUpgradeToMessage(0, up, cards)
    DataService.ApplyOneDataFieldUpgradeToMessage(-2, up, cards)
    DataService.ApplyOneDataFieldUpgradeToMessage(1, {valueType = 'SET', stringValue = 'Great Cannon',
                                                      path = {'card_definitions', '1', 'display_name'}}, cards)
    -- The views read before the upgrades follow their way again and see the new values.
    return before .. ' -> ' .. first.base_power_index .. ',' .. second.display_name .. ',' .. tostring(cards)
  )"),
            "8,archer_tower,100,Cannon,archer_tower_1 -> 101,Great Cannon,DataService message "
            "vorn.brackmoor.proto.CardDefinitions");
  // The encoded message is the card file with exactly those two changes.
  vorn::brackmoor::proto::CardDefinitions expected;
  ASSERT_TRUE(expected.ParseFromString(cardBytes));
  expected.mutable_card_definitions(0)->set_base_power_index(101);
  expected.mutable_card_definitions(1)->set_display_name("Great Cannon");
  vorn::brackmoor::proto::CardDefinitions upgraded;
  ASSERT_TRUE(upgraded.ParseFromString(*Env().DoString("return DataService.Encode(cards)", "test")[0].AsString()));
  EXPECT_EQ(upgraded.SerializeAsString(), expected.SerializeAsString());
  EXPECT_EQ(Run("return tostring(DataService.LoadingWeight())"), "35.0");
}

TEST_F(BindTest, ScriptsApplyADataFilesUpgradesAndWalkItsDictionaryOfUpgrades) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Run(ShipData);
  EXPECT_EQ(Run(R"(
    local data = DataService.Decode('vorn.engine.proto.DataFile', shipBytes)
    local health = Health(data)
    local hp = DataService.GetFromDictionary(data.data_upgrades, 'hp')
    local out = {health.max_health, tostring(DataService.GetFromDictionary(data.data_upgrades, 'missing')),
                 tostring(DataService.GetFromDictionary(data.units, '')), hp.level}
    DataService.ApplyAllDataUpgrades(data)
    out[#out + 1] = health.max_health
    out[#out + 1] = string.format('%.17g', health.regeneration)
    -- The same upgrade once more, through the readers: 11 + 1.5 floored.
    local upgrades = DataService.ToList(hp.upgrades)
    out[#out + 1] = #upgrades .. ':' .. table.concat(DataService.ToList(upgrades[1].path), '.')
    DataService.ApplyOneDataFieldUpgradeToMessage(hp.level, upgrades[1], data)
    out[#out + 1] = health.max_health
    local again = require('pb').decode('vorn.engine.proto.DataFile', DataService.Encode(data))
    out[#out + 1] = again.units.Ship.components.health.maxHealth
    return table.concat(out, ',')
  )"),
            "10,nil,nil,3,11,120.00000476837158,1:units.Ship.components.health.max_health,12,12");
}

// The passes' tasks run when the test says so: until then the messages refuse every use.
TEST_F(BindTest, TheBackgroundUpgradeHoldsItsMessageUntilItsHandleEnds) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Platform::ManualTaskScheduler tasks;
  Platform::ScopedTaskScheduler scoped(tasks);
  Run(ShipData);
  Run(R"(
    data = DataService.Decode('vorn.engine.proto.DataFile', shipBytes)
    health = Health(data)
    pass = DataService.ApplyAllDataUpgradesInBackground(data)
    -- A second pass whose message the script lets go at once, and whose last upgrade raises.
    local bad = require('pb').encode('vorn.engine.proto.DataFile', {dataUpgrades = {x = {level = 1, upgrades = {{}}}}})
    dropped = DataService.ApplyAllDataUpgradesInBackground(DataService.Decode('vorn.engine.proto.DataFile', bad))
    collectgarbage('collect')
  )");
  Frame();
  Frame();
  EXPECT_EQ(Run(R"(
    local _, read = pcall(function() return health.max_health end)
    local _, again = pcall(DataService.ApplyAllDataUpgradesInBackground, data)
    return table.concat({read, again, tostring(data), tostring(Routine.IsDone(pass))}, '|')
  )"),
            "DataService message field: the message is being upgraded in the background|"
            "DataService.ApplyAllDataUpgradesInBackground: the message is being upgraded in the background|"
            "DataService message (being upgraded)|false");
  ASSERT_EQ(tasks.RunPending(), 2);
  const Lua::RoutineHandle pass = Env().Global("pass").AsRoutine();
  const Lua::RoutineHandle dropped = Env().Global("dropped").AsRoutine();
  ASSERT_TRUE(pass && dropped);
  for (int frame = 0; frame < 10 && !(pass->done && dropped->done); ++frame) Frame();
  ASSERT_TRUE(pass->done && dropped->done);
  EXPECT_TRUE(pass->error.empty() && dropped->error.empty());
  EXPECT_EQ(Run("collectgarbage('collect') return health.max_health .. ',' .. tostring(Routine.IsDone(pass))"), "11,true");
  const std::vector<std::string> exceptions = shell.log.Messages(Platform::LogLevel::Exception);
  ASSERT_EQ(exceptions.size(), 1u);
  EXPECT_THAT(exceptions[0], ::testing::HasSubstr("Invalid path  pointing at a vorn.engine.proto.DataFile"));
}

TEST_F(BindTest, WrongDataServiceArgumentsAreLuaErrors) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Run(ShipData);
  Run(R"(
    data = DataService.Decode('vorn.engine.proto.DataFile', shipBytes)
    cards = DataService.Decode('vorn.brackmoor.proto.CardDefinitions', '')
    upgrades = DataService.ToList(DataService.GetFromDictionary(data.data_upgrades, 'hp').upgrades)
    maxHealth = {'units', 'Ship', 'components', 'health', 'max_health'}
  )");
  const WrongCall cases[] = {
      {"DataService.ApplyAllDataUpgrades()", "DataService.ApplyAllDataUpgrades: argument 1 must be a message of DataService (got a no value)"},
      {"DataService.ApplyAllDataUpgrades(shipBytes)", "must be a message of DataService (got a string)"},
      {"DataService.ApplyAllDataUpgrades(data.units)", "must be a message of DataService (got a dictionary)"},
      {"DataService.ApplyAllDataUpgrades(cards)", "must be a vorn.engine.proto.DataFile (got a vorn.brackmoor.proto.CardDefinitions)"},
      {"DataService.ApplyAllDataUpgradesInBackground(Health(data))", "must be a vorn.engine.proto.DataFile (got a vorn.engine.proto.HealthComponent)"},
      {"DataService.ApplyAllDataUpgradesInBackground({})", "DataService.ApplyAllDataUpgradesInBackground: argument 1 must be a message"},
      {"DataService.ApplyOneDataFieldUpgradeToMessage(1.5, upgrades[1], data)", "argument 1 must be a 32-bit whole number"},
      {"DataService.ApplyOneDataFieldUpgradeToMessage(1, 'add', data)", "argument 2 must be a vorn.engine.proto.DataFieldUpgrade message or a table (got a string)"},
      {"DataService.ApplyOneDataFieldUpgradeToMessage(1, cards, data)", "argument 2 must be a vorn.engine.proto.DataFieldUpgrade (got a vorn.brackmoor.proto.CardDefinitions)"},
      {"DataService.ApplyOneDataFieldUpgradeToMessage(1, {valueType = 'DOUBLED'}, data)", "DataService.ApplyOneDataFieldUpgradeToMessage: argument 2:"},
      {"DataService.ApplyOneDataFieldUpgradeToMessage(1, upgrades[1], upgrades)", "argument 3 must be a message of DataService (got a table)"},
      {"DataService.ApplyOneDataFieldUpgradeToMessage(0, upgrades[1], nil)", "argument 3 must be a message"},
      {"DataService.ApplyOneDataFieldUpgradeToMessage(1, {}, data)", "Invalid path  pointing at a vorn.engine.proto.DataFile"},
      {"DataService.ApplyOneDataFieldUpgradeToMessage(1, {valueType = 'SET', stringValue = 'x', path = maxHealth}, data)", "DataService.ApplyOneDataFieldUpgradeToMessage: "},
      {"DataService.ApplyOneDataFieldUpgradeToMessage(1, {valueType = 'SET', path = maxHealth}, data)", "DataService.ApplyOneDataFieldUpgradeToMessage: "},
      {"DataService.ApplyOneDataFieldUpgradeToMessage(1, {path = {'units', 'Gone'}}, data)", "DataService.ApplyOneDataFieldUpgradeToMessage: "},
      {"DataService.GetFromDictionary(data.units, 5)", "DataService.GetFromDictionary: argument 2 must be a string"},
      {"DataService.GetFromDictionary(data.units)", "argument 2 must be a string"},
      {"DataService.GetFromDictionary(Health(data), 'x')", "argument 1 must be a dictionary of DataService (got a message)"},
      {"DataService.ToList(data.units)", "DataService.ToList: argument 1 must be a list of DataService (got a dictionary)"},
      {"DataService.ToList(upgrades)", "must be a list of DataService (got a table)"},
      {"DataService.Decode('vorn.engine.proto.NoSuchThing', '')", "DataService.Decode: no message type vorn.engine.proto.NoSuchThing"},
      {"DataService.Decode('vorn.engine.proto.DataFile', '\\255\\255\\255')", "DataService.Decode: the bytes are no vorn.engine.proto.DataFile"},
      {"DataService.Encode(data.data_upgrades)", "DataService.Encode: argument 1 must be a message of DataService (got a dictionary)"},
      {"return data.no_such_field", "vorn.engine.proto.DataFile has no field no_such_field"},
      {"return data[1]", "must be a string"},
      {"return data.units.Ship", "a dictionary is read through DataService.GetFromDictionary"},
      {"return upgrades[1].path[1]", "a list is read through DataService.ToList"},
      {"data.units = 1", "a message changes only through the upgrade functions"},
      {"getmetatable(data).__gc(data)", "attempt to index a boolean value"},
  };
  ExpectWrongCalls(cases);
  // Nothing was changed by the refused calls, and the environment goes on.
  EXPECT_EQ(Run("return Health(data).max_health .. ',' .. tostring(Health(data).regeneration)"), "10,100.0");
}

// The level's loading hooks lend the loaded data to the scripts: changed in place during the call
// (in preload, during the routine, in the background too), refused once the loan has ended, and
// a preload dropped half-way ends its loan only after its pass's task.
TEST_F(BindTest, TheLevelsLoadingHooksLendItsDataToDataServiceUntilTheirEnd) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Run(ShipData);
  Run(R"(
    SimulationManager = {instance = {}}
    function SimulationManager:GetInstance() return self.instance end
    local sim = SimulationManager.instance
    function sim:ApplyUpgradeToHost(data)
      kept = data
      DataService.ApplyAllDataUpgrades(data)
    end
    function sim:ApplyUpgradeInPreload(data)
      return coroutine.create(function()
        local pass = DataService.ApplyAllDataUpgradesInBackground(data)
        while not Routine.IsDone(pass) do coroutine.yield() end
        preloaded = Health(data).max_health
      end)
    end
  )");
  LevelHooks hooks(Env());
  ASSERT_TRUE(hooks.parsed);
  auto& controller = hooks.controller;
  auto& file = hooks.file;
  const auto maxHealth = [&file] { return file.units(0).value().components().health().max_health(); };

  controller.OnDataFileLoaded(file);
  EXPECT_EQ(maxHealth(), 11);
  EXPECT_EQ(Run("local ok, e = pcall(function() return kept.units end) return tostring(e) .. '|' .. tostring(kept)"),
            "DataService message field: the level's data was lent to its loading hook only, which has ended|"
            "DataService message (its loan has ended)");

  std::optional<Platform::Routine> preload = controller.OnDataFilePreloaded(file);
  ASSERT_TRUE(preload);
  ASSERT_TRUE(PumpToEnd(std::move(*preload)));
  EXPECT_EQ(maxHealth(), 12);
  EXPECT_EQ(Run("return tostring(preloaded)"), "12");

  // The pass's task runs only 50 ms after the preload has been dropped; the drop waits for it.
  Platform::ManualTaskScheduler later;
  Platform::RoutineRunner runner;
  {
    Platform::ScopedTaskScheduler scoped(later);
    preload = controller.OnDataFilePreloaded(file);
    runner.Start(std::move(*preload));
  }
  ASSERT_EQ(runner.RunningCount(), 1u);
  ASSERT_EQ(later.PendingCount(), 1);
  std::thread worker([&later] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    later.RunPending();
  });
  runner.StopAll();
  EXPECT_EQ(maxHealth(), 13);
  worker.join();
  EXPECT_TRUE(shell.log.Messages(Platform::LogLevel::Exception).empty());
}

// The scripts' own simulation manager applies the level's data upgrades in both loading hooks.
TEST_F(BindTest, TheScriptsSimulationManagerAppliesTheLevelsDataUpgradesWhenItLoadsAndPreloads) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Run(ShipData);
  Env().DoString(ReadFile(fs::path(VORN_SOURCE_DIR) / "content/shell/Lua/Manager/SimulationManager.lua.txt"),
                 "@Manager/SimulationManager");
  LevelHooks hooks(Env());
  ASSERT_TRUE(hooks.parsed);
  auto& controller = hooks.controller;
  auto& file = hooks.file;
  const auto& health = file.units(0).value().components().health();

  controller.OnDataFileLoaded(file);
  EXPECT_EQ(health.max_health(), 11);
  EXPECT_DOUBLE_EQ(health.regeneration(), 120.00000476837158);
  std::optional<Platform::Routine> preload = controller.OnDataFilePreloaded(file);
  ASSERT_TRUE(preload);
  ASSERT_TRUE(PumpToEnd(std::move(*preload)));
  EXPECT_EQ(health.max_health(), 12);
  EXPECT_TRUE(shell.log.Messages(Platform::LogLevel::Exception).empty());
}


// ---- The data-file visits, the JSON conversion and OperateAsDouble from the scripts ----

// Runs frames until the routine handle of the global `name` has ended; the handle.
Lua::RoutineHandle RunToEnd(Lua::LuaEnv& env, const char* name, const std::function<void()>& frame) {
  const Lua::RoutineHandle handle = env.Global(name).AsRoutine();
  for (int i = 0; i < 100 && handle && !handle->done; ++i) frame();
  return handle;
}

TEST_F(BindTest, AScriptsVisitorSeesTheRowsInOrderAndEachReturnedRoutineEndsBeforeTheNextRow) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // A visitor object whose class lends it Visit; the campaign's visit returns a routine of three
  // frames, the others nothing.
  Run(R"(
    local Visitor = {}
    Visitor.__index = Visitor
    function Visitor:Visit(file, key, getType)
      self.seen[#self.seen + 1] = key .. '=' .. file
      self.types[getType()] = true
      if key == 'campaign' then
        return Routine.Start(function()
          for _ = 1, 3 do coroutine.yield() end
          self.seen[#self.seen + 1] = 'campaign routine ended'
        end)
      end
    end
    visitor = setmetatable({seen = {}, types = {}}, Visitor)
    -- Started from a script's routine, which waits for the visits.
    waiter = Routine.Start(function()
      visits = DataService.VisitDataFiles(visitor)
      firstStep = #visitor.seen
      coroutine.yield(visits)
      waiterSaw = #visitor.seen
    end)
    -- The getter's type decodes with DataService.
    local getType = nil
    for name in pairs(visitor.types) do getType = name end
    decodedType = tostring(DataService.Decode(getType, ''))
  )");
  EXPECT_EQ(Run("return tostring(firstStep) .. ',' .. tostring(Routine.IsDone(visits))"), "1,false");
  const Lua::RoutineHandle waiter = RunToEnd(Env(), "waiter", [this] { Frame(); });
  const Lua::RoutineHandle visits = RunToEnd(Env(), "visits", [this] { Frame(); });
  ASSERT_TRUE(visits && visits->done);
  EXPECT_EQ(visits->error, "");

  std::vector<std::string> expected;
  for (const DataManager::DataFileRow& row : DataManager::DataFiles()) {
    expected.push_back(std::string(row.key) + "=" + std::string(row.file));
    if (row.key == "campaign") expected.emplace_back("campaign routine ended");
  }
  ASSERT_EQ(expected.size(), 22u);
  std::vector<std::string> seen;
  const int count = std::stoi(Run("return tostring(#visitor.seen)"));
  for (int i = 1; i <= count; ++i) seen.push_back(Run("return visitor.seen[" + std::to_string(i) + "]"));
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(Run("local n = 0 for name in pairs(visitor.types) do n = n + 1 end return n .. ':' .. decodedType"),
            "1:DataService message vorn.engine.proto.DataFile");
  EXPECT_EQ(Run("return tostring(waiterSaw)"), "22");
  EXPECT_TRUE(waiter && waiter->done && waiter->error.empty());
  EXPECT_EQ(Env().RunningRoutines(), 0u);
  EXPECT_TRUE(shell.log.Messages(Platform::LogLevel::Exception).empty());
}

TEST_F(BindTest, AFailingVisitEndsTheVisitsWithAnErrorNamingTheFunctionAndTheRow) {
  ASSERT_NO_FATAL_FAILURE(Start());
  struct Case {
    const char* name;
    const char* visit;  // the body of Visit(self, file, key, getType), after the row is noted
    const char* lastRow;
    const char* error;
  };
  const Case cases[] = {
      {"raises", "if key == 'dungeon' then error('no dungeon') end", "dungeon",
       "DataService.VisitDataFiles: the visit of \"dungeon\" failed: "},
      {"raises on the first row", "error('at once')", "card_definition",
       "DataService.VisitDataFiles: the visit of \"card_definition\" failed: "},
      {"returns a number", "if key == 'scaling_setting' then return 42 end", "scaling_setting",
       "DataService.VisitDataFiles: the visit of \"scaling_setting\" returned a number instead of a routine or nothing"},
      {"its routine fails", "if key == 'dungeon' then return Routine.Start(function() coroutine.yield() error('late') end) end",
       "dungeon", "DataService.VisitDataFiles: the routine that the visit of \"dungeon\" returned failed: "},
  };
  const char* messages[] = {"no dungeon", "at once", "", "late"};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    shell.log.Clear();
    Run(std::string("seen = {} visits = DataService.VisitDataFiles({Visit = function(self, file, key, getType) "
                    "seen[#seen + 1] = key ") + c.visit + " end})");
    const Lua::RoutineHandle visits = RunToEnd(Env(), "visits", [this] { Frame(); });
    ASSERT_TRUE(visits && visits->done) << c.name;
    EXPECT_THAT(visits->error, ::testing::HasSubstr(c.error)) << c.name;
    EXPECT_THAT(visits->error, ::testing::HasSubstr(messages[i])) << c.name;
    // The visits stopped at the failing row, and nothing is left running.
    EXPECT_EQ(Run("return seen[#seen]"), c.lastRow) << c.name;
    for (int frame = 0; frame < 3; ++frame) Frame();
    EXPECT_EQ(Run("return seen[#seen]"), c.lastRow) << c.name;
    EXPECT_EQ(Env().RunningRoutines(), 0u) << c.name;
    const std::vector<std::string> exceptions = shell.log.Messages(Platform::LogLevel::Exception);
    ASSERT_EQ(exceptions.size(), 1u) << c.name;
    EXPECT_THAT(exceptions[0], ::testing::HasSubstr(c.error)) << c.name;
  }
}

TEST_F(BindTest, ScriptsConvertTheJsonDataFilesOfTheCurrentFolder) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const fs::path root = shell.folder.Path() / "project";
  const fs::path data = root / "Assets/Bundles/Data";
  Write(data / "Map.json", R"({"units": {"Ship": {"components": {"health": {"maxHealth": 5}}}}})");
  Write(data / "Mines.json", R"({"units": {}, "colour": "red"})");
  struct CurrentFolder {
    fs::path before = fs::current_path();
    explicit CurrentFolder(const fs::path& to) { fs::current_path(to); }
    ~CurrentFolder() { fs::current_path(before); }
  } inProject(root);
  EXPECT_EQ(Run("return table.concat(DataService.ConvertJsonToBytes(), ',')"), "Assets/Bundles/Data/Mines.json");
  EXPECT_FALSE(fs::exists(data / "Map.json"));
  EXPECT_TRUE(fs::exists(data / "Mines.json") && fs::exists(data / "Mines.bytes"));
  vorn::engine::proto::DataFile map;
  ASSERT_TRUE(map.ParseFromString(ReadFile(data / "Map.bytes")));
  ASSERT_EQ(map.units_size(), 1);
  EXPECT_EQ(map.units(0).value().components().health().max_health(), 5);

  Write(data / "Dungeons.json", "{\"units\": ");
  const WrongCall cases[] = {
      {"DataService.ConvertJsonToBytes()", "DataService.ConvertJsonToBytes: Failed to parse Assets/Bundles/Data/Dungeons.json"},
  };
  ExpectWrongCalls(cases);
  EXPECT_TRUE(fs::exists(data / "Dungeons.json"));
}

TEST_F(BindTest, OperateAsDoubleKeepsTheKindOfItsValue) {
  ASSERT_NO_FATAL_FAILURE(Start());
  struct Case {
    const char* call;
    const char* result;  // math.type and value
  };
  const Case cases[] = {
      {"7, function(x) return x * 1.5 end", "integer 10"},
      {"-7, function(x) return x * 1.5 end", "integer -11"},  // the floor
      {"7.0, function(x) return x * 1.5 end", "float 10.5"},
      {"2, function(x) return x + 0.7 end", "integer 2"},
      {"-2, function(x) return x - 0.7 end", "integer -3"},
      {"3.0, function(x) return x / 2 end", "float 1.5"},
      {"2147483647, function(x) return x end", "integer 2147483647"},
      {"-2147483648, function(x) return x end", "integer -2147483648"},
      {"1.25, function() return 4 end", "float 4"},                 // an integer result takes the value's kind
      {"1, function() return 1e100 end", "integer 2147483647"},     // saturated
      {"0.1, function(x) return x end", "float 0.099999999860301614"},  // truncated to 2^-32
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(std::string("local r = DataService.OperateAsDouble(") + c.call +
                  ") return math.type(r) .. ' ' .. string.format('%.17g', r)"),
              c.result)
        << c.call;
  }
  const WrongCall wrong[] = {
      {"DataService.OperateAsDouble(nil, function(x) return x end)", "DataService.OperateAsDouble: argument 1 must be a number (got a nil)"},
      {"DataService.OperateAsDouble('5', function(x) return x end)", "argument 1 must be a number (got a string)"},
      {"DataService.OperateAsDouble(1 << 40, function(x) return x end)", "argument 1 must be a 32-bit integer or a float"},
      {"DataService.OperateAsDouble(5, 5)", "DataService.OperateAsDouble: argument 2 must be a function (got a number)"},
      {"DataService.OperateAsDouble(5)", "argument 2 must be a function (got a no value)"},
      {"DataService.OperateAsDouble(5, function() return '6' end)", "the function must return a number (got a string)"},
      {"DataService.OperateAsDouble(5, function() error('inner') end)", "DataService.OperateAsDouble: the function failed: "},
      {"DataService.VisitDataFiles()", "DataService.VisitDataFiles: argument 1 must be a visitor table with a Visit function (got a no value)"},
      {"DataService.VisitDataFiles(function() end)", "must be a visitor table with a Visit function (got a function)"},
      {"DataService.VisitDataFiles({visit = function() end})", "DataService.VisitDataFiles: argument 1 must be a visitor table"},
  };
  ExpectWrongCalls(wrong);
  EXPECT_EQ(Env().RunningRoutines(), 0u);
}

}  // namespace
}  // namespace VORN::BrackMoor
