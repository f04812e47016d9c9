/*
 * Drives the kernel's services from Lua text and checks them from up to three sides: what the
 * script gets back, what the C++ objects hold and what the ledger recorded. Each test starts the
 * fixture, runs scripts in its environment and steps frames where an answer comes later, as with
 * sign-in, translation, terrain and weather. Scripts usually join their answers with commas, so
 * the expected text depends on the order of the values. Several tests change state that the whole
 * process shares, such as the clock, the file key and the kept scene objects, and undo it in their
 * own body.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>


#include "tests/Shell/Lua/BindServicesTesting.h"

namespace fs = std::filesystem;

namespace VORN::BrackMoor {
namespace {

using Testing::BindTest;
using Testing::WrongCall;

// One long scenario over a single environment: names set without `local` live on as globals and
// are read by later Run calls. The ledger is checked at the end, against the calls made by all the
// scripts above it.
TEST_F(BindTest, TheServicesTablesReachTheServicesAndTheLedger) {
  Platform::ShellServiceCalls::Settings settings;
  // The translation service answers from this list, so 'Hallo' comes back as 'Hello' without a
  // network. The account id is likewise what the sign-in reports later.
  settings.Phrases = {{"Hallo", "Hello"}};
  settings.AccountId = "id-7";
  ASSERT_NO_FATAL_FAILURE(Start(settings));
  // The two flags in one string combine into QueueAndClear, and a name that is no mode falls back
  // to NoQueue without an error. A fractional delay and cancelling nil are accepted as well.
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
  // The metadata are read through a static function, apart from the rows that the crash service
  // writes to the ledger.
  EXPECT_EQ(FirebaseManager::CrashReportMetadata().at("uuid"), "uuid-1");

  // Social login: the callback after the answer, then the id.
  EXPECT_EQ(Run(R"(
    LoggedIn = 0
    FacebookManager.Login({'public_profile', 'email'}, function() LoggedIn = LoggedIn + 1 end)
    return tostring(FacebookManager.IsLoggedIn())
  )"),
            "true");
  // No frame runs between the two scripts, so the login callback has already been called, and
  // exactly once, by the time Login's script is over.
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
  // The sign-in handle was not done within the call, so the answers need frames. The waiter yields
  // on both handles in turn and sets Waited last. Missing began as 'unset', which makes the nil
  // below proof that the callback ran and was given no object.
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(Run("return table.concat(Answers, ',') .. ',' .. tostring(Waited) .. ',' .. tostring(Missing)"),
            "true,Hello,true,nil");
  EXPECT_EQ(Run("return QuarneManager.GetAccountId() .. ',' .. tostring(QuarneManager.AccountAuthenticated())"),
            "id-7,true");

  // Identity, time, settings and app control.
  int quits = 0;
  // Both handlers write to locals of this test, so they may be called only while it runs; the
  // fixture's destructor takes them away.
  QuarneManager::SetQuitHandler([&quits] { ++quits; });
  std::string clipboard;
  QuarneManager::SetClipboardHandler([&clipboard](const std::string& text) { clipboard = text; });
  // Raised from C++ so that the false in the script's answer means something: by the time the
  // script reads the flag, its earlier calls have lowered it.
  QuarneManager::Instance()->MemoryWarningFlag = true;
  // A UUID in text form has 36 characters, and the 15th is its version digit, here 4. Time 0 falls
  // in 1970 or, in zones west of UTC, on the last day of 1969, so both years pass.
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
  // The last byte is not valid UTF-8. It has to arrive unchanged, so the text is handed over as
  // bytes with no decoding or replacement.
  EXPECT_EQ(clipboard, "caf\xC3\xA9 \xFF");
  EXPECT_EQ(QuarneManager::ClipboardText(), clipboard);
  EXPECT_EQ(quits, 1);
  EXPECT_FALSE(GameKernel::IsPlaySound());
  // Showing the overlay also stores the choice, so it is checked in the preferences as well as on
  // the live object.
  EXPECT_EQ(Platform::Preferences::Shared().GetInt(Engine::QVBridge::PerformanceStatsOverlay::PlayerPrefsKey), 1);
  // Fatal, because the next line dereferences the pointer.
  ASSERT_NE(Engine::QVBridge::PerformanceStatsOverlay::Existing(), nullptr);
  EXPECT_TRUE(Engine::QVBridge::PerformanceStatsOverlay::Existing()->Shown());
  // The unload handle is checked after one more frame instead of in the script that began it.
  Frame();
  EXPECT_EQ(Run("return tostring(Routine.IsDone(Unload))"), "true");

  // The ledger, read back as `vorn serve --ledger` would.
  const auto notifications = Ledger("notifications");
  // Empty `arguments` stand for any arguments, so this helper cannot be used to demand a row that
  // has none.
  const auto has = [](const std::vector<Platform::ServiceCall>& rows, std::string_view call,
                      std::vector<std::string> arguments = {}) {
    return std::any_of(rows.begin(), rows.end(), [&](const Platform::ServiceCall& row) {
      return row.Call == call && (arguments.empty() || row.Arguments == arguments);
    });
  };
  EXPECT_TRUE(has(notifications, "Schedule"));
  // The combined mode is recorded as the number 3, and the unknown name as 0, the value of
  // NoQueue.
  EXPECT_TRUE(has(notifications, "SetMode", {"3"}));
  EXPECT_TRUE(has(notifications, "SetMode", {"0"}));
  // The script cancelled twice, but cancelling nil reaches no service and leaves no row.
  EXPECT_EQ(std::count_if(notifications.begin(), notifications.end(), [](const auto& row) { return row.Call == "Cancel"; }),
            1);
  const auto crash = Ledger("crashreport");
  EXPECT_TRUE(has(crash, "SetUserId", {"uuid-1"}));
  // The script passed 2000 characters; the recorded value is cut to 1024.
  EXPECT_TRUE(has(crash, "SetCustomKey", {"Long", std::string(1024, 'x')}));
  EXPECT_TRUE(has(crash, "RecordException", {"broken"}));
  // The exception was an empty Lua table, which has no message, so the name of its type is
  // recorded.
  EXPECT_TRUE(has(crash, "RecordException", {"table"}));
  EXPECT_TRUE(has(Ledger("login"), "LogInWithReadPermissions"));
  const auto tuner = Ledger("tuner");
  std::vector<std::vector<std::string>> recordings;
  for (const auto& row : tuner) {
    if (row.Call == "StartRecordingLoadingTime") recordings.push_back({row.Arguments[0], row.Arguments[1], row.Arguments[2]});
  }
  // Each row holds state, source and scene. The name 'coldstart' is recorded as state 2, the table
  // gives its own 4 and 2, and a call without an argument gives zeros. The order is that of the
  // calls.
  EXPECT_EQ(recordings, (std::vector<std::vector<std::string>>{{"2", "0", "3"}, {"4", "2", "3"}, {"0", "0", "3"}}));
  EXPECT_TRUE(has(tuner, "StopRecordingLoadingTime"));
  EXPECT_TRUE(has(Ledger("games"), "Authenticate"));
  EXPECT_TRUE(has(Ledger("translation"), "Translate"));
}

// Sweeps over the members the scenario above does not touch: the settings that read back what was
// set, the time and identity calls, then loading, NPCs and the focus callback.
TEST_F(BindTest, TheRemainingMembersAnswerFromAScript) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // Pins the clock to 07:08:09.9 UTC on 5 March 2024. The 900 milliseconds are there to show that
  // fractions are dropped: the answers below are 1709622489 and 07:08:09, not the next second.
  QuarneManager::SetClockForTests([] {
    return std::chrono::sys_days{std::chrono::year{2024} / 3 / 5} + std::chrono::hours(7) + std::chrono::minutes(8) +
           std::chrono::seconds(9) + std::chrono::milliseconds(900);
  });
  // Values that depend on the device, such as AbleUseDynamicShadow and MaximumResolutionLevel, are
  // checked by type alone. The account name is nil because nobody has signed in during this test.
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
  // The clock is static, so without this the fixed time would last into later tests.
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
  // The focus callback was registered and then removed before this change, so Focused must still
  // be nil in the answer below.
  services->Calls().SetFocus(true);
  for (int i = 0; i < 3; ++i) Frame();
  // The sprite callback stores tostring(a), so the text "nil" shows that it ran and got no sprite.
  // Had it not run, the list would hold a real nil and table.concat would raise an error. Progress
  // holds a single 1.0, so the NPC start reported once.
  EXPECT_EQ(Run(R"(
    return table.concat({Loaded.asset, Loaded.sprite, table.concat(Progress, ' '), tostring(Routine.IsDone(Npcs)),
                         Npc.AnimatorId, tostring(Removed), #FacebookManager.FacebookAccessToken(), tostring(Focused),
                         FirebaseManager.LoadingWeight(), UISoundManager.LoadingWeight(),
                         AndroidPerformanceTunerManager.LoadingWeight(), NPCManager.LoadingWeight(),
                         FacebookManager.LoadingWeight()}, ',')
  )"),
            "Assets/Bundles/Lua/Common/main.lua.txt,nil,1.0,true,0,true,64,nil,1.0,1.0,1.0,1.0,1.0");
  // The sounds are not in the catalogue, so their loads cannot succeed; the requested keys still
  // show that both paths got as far as the catalogue, and no source is made for either.
  const auto& keys = catalog->RequestedKeys();
  EXPECT_NE(std::find(keys.begin(), keys.end(), "Assets/Sounds/tap.wav"), keys.end());
  EXPECT_NE(std::find(keys.begin(), keys.end(), "Assets/Sounds/open.wav"), keys.end());
  EXPECT_EQ(UISoundManager::Instance()->SourceCount(), 0u);
}

// Each binding checks its arguments itself and reports a bad one as a Lua error, so a script can
// catch it with pcall and nothing reaches the service half converted.
TEST_F(BindTest, WrongArgumentsAreLuaErrorsThatNameTheFunction) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // The numbers are picked around the 32-bit range: 1.5 has a fraction, 2^40 is too large, -2^31 -
  // 1 lies one below the lowest value, and 0/0 is not a number at all. The pointerId cases also
  // fix an order: its range is checked before argument 1, which is nil throughout, whereas 2.5
  // passes that check and the complaint is then about argument 1. Entries of a list are counted
  // from 1.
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
  // After all the refused calls the same environment must still run an ordinary script.
  EXPECT_EQ(Run("return 'still working'"), "still working");
}

// Scripts hold functions of services, and services hold functions of scripts; this test destroys
// one side at a time and then uses the other.
TEST_F(BindTest, CallbacksOutlivingTheirEnvironmentAndCallsToAGoneServiceAreSafe) {
  Platform::ShellServiceCalls::Settings settings;
  // The delay leaves room to destroy the Lua host between the request and its answer.
  settings.SignInAfterFrames = 3;
  ASSERT_NO_FATAL_FAILURE(Start(settings));
  Run(R"(
    Focus = {}
    NotificationManager.RegisterFocusChangeCallback(function(f) Focus[#Focus + 1] = tostring(f) end)
  )");
  // The callback runs inside SetFocus, so the script sees the change with no frame in between.
  services->Calls().SetFocus(false);
  EXPECT_EQ(Run("return table.concat(Focus, ',')"), "false");
  // A service that is gone is an error in the script, not a crash.
  world->Destroy(NotificationManager::Instance()->Object());
  // The script's table and its functions outlive the service. The call finds out that the object
  // is gone and raises an error naming it.
  EXPECT_EQ(Run("local ok, e = pcall(NotificationManager.SetMode, 'Queue') return tostring(e)"),
            "NotificationManager does not exist");
  // The sign-in answers after the environment (the Lua host) is gone: the held callback does
  // nothing.
  Run("QuarneManager.AccountAuthenticate(function() error('must not run') end)");
  // This takes the Lua environment with it, so Env and Run must not be used in the rest of the
  // test.
  world->Destroy(QuarneManager::Instance()->Object());
  ASSERT_EQ(QuarneManager::Instance(), nullptr);
  // Five frames go past the three-frame delay, so the answer falls due after the host is gone.
  for (int i = 0; i < 5; ++i) Frame();
  const auto games = Ledger("games");
  // Without this row the test would prove nothing: it shows that the sign-in did answer, and the
  // empty error list then shows that the held callback, which raises when run, did not run.
  EXPECT_TRUE(std::any_of(games.begin(), games.end(), [](const auto& row) { return row.Call == "Answer"; }));
  // The streamed text is evaluated only when the expectation fails, and then the list has a first
  // element.
  EXPECT_TRUE(shell.Errors().empty()) << shell.Errors().front();
}

// ---- the language and the kind of build ----
// Scripts choose among the kept language data's languages; the choice is the stored preference
// and the terms answer in it. Bad names raise a Lua error and change nothing.
TEST_F(BindTest, ScriptsChooseALanguageOfTheLanguageDataAndTellADevelopmentBuild) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // Kept objects outlive a scene change and belong to the whole process, so any left from before
  // are cleared before this test adds its own source.
  Platform::Scene::ClearKeptObjects();
  Platform::Scene::KeepAcrossSceneChanges(std::dynamic_pointer_cast<Platform::ObjectTemplate>(Platform::ObjectTemplate::FromFile(
      R"({"name": "LanguageSource", "components": {"LanguageSource": {"languages": ["English", "German", "Arabic"],
          "terms": {"ui/settings/on": ["On", "An", "تشغيل"]}}}})")));
  // The manager has to collect its sources again after the object is kept, otherwise the terms
  // below are not found.
  Platform::LocalizationManager::UpdateSources();
  Platform::LocalizationManager::SetCurrentLanguage("");
  // A term's texts stand in the same order as the languages: German is the second language, so
  // 'ui/settings/on' gives the second text, "An". An unknown term gives nil and not its own key.
  // Before the choice the answer is English, the first in the list.
  EXPECT_EQ(Run(R"(
    local q = QuarneManager
    local before = q.GetCurrentLanguage()
    q.SetCurrentLanguage('German')
    return table.concat({table.concat(q.GetAllLanguages(), ' '), before, q.GetCurrentLanguage(),
                         q.GetTranslation('ui/settings/on'), tostring(q.GetTranslation('ui/settings/none')),
                         tostring(q.IsDevelopmentBuild())}, ',')
  )"),
            "English German Arabic,English,German,An,nil,true");
  // The choice is also written to the preferences, under the manager's own key.
  EXPECT_EQ(Platform::Preferences::Shared().GetString(Platform::LocalizationManager::LanguagePreferenceKey), "German");

  // Names must match exactly: 'german' fails on its case, and 'English' with a zero byte behind it
  // fails because the whole length is compared. The doubled backslashes let Lua, not C++, read the
  // escapes. A name that is not UTF-8 gets a message of its own, before any question of whether it
  // is known.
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
  // None of the messages is empty and none occurs in "no error", so a call that wrongly succeeds
  // fails here too.
  for (const WrongCall& c : cases) {
    const std::string error = Run(std::string("local ok, e = pcall(function() ") + c.script +
                                  " end) return (ok and 'no error' or tostring(e))");
    EXPECT_NE(error.find(c.message), std::string::npos) << c.script << " gave " << error;
  }
  EXPECT_EQ(Run("return QuarneManager.GetCurrentLanguage()"), "German") << "a refused name changes nothing";

  // Without language data no name is a language; a release build says so.
  Platform::Scene::ClearKeptObjects();
  // Clearing the kept objects is not enough by itself; the sources are collected again so that the
  // list of languages becomes empty.
  Platform::LocalizationManager::UpdateSources();
  Platform::DeviceFacts release;
  release.IsDevelopmentBuild = false;
  // Lies over the fixture's development facts until the end of this test's body, where the scope
  // ends.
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
  // The value has a zero byte in the middle and is compared inside Lua, so a text cut at that byte
  // would show up as false. A key that was never set reads as nil.
  EXPECT_EQ(Run(R"(
    local stored = Preferences.SetEncrypted('guest', 'secret\0token')
    return table.concat({tostring(stored), tostring(Preferences.HasKey('guest')),
                         tostring(Preferences.GetEncrypted('guest') == 'secret\0token'),
                         tostring(Preferences.GetEncrypted('absent'))}, ',')
  )"),
            "true,true,true,nil");
  // The plain preference call returns the sealed text itself, which is used below to search the
  // file and to build damaged variants.
  const std::string sealed = preferences.GetString("guest");
  std::ifstream in(preferences.File(), std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(file.find("secret"), std::string::npos) << file;
  // The file must hold the sealed text as it stands. Together with the check above, this shows
  // that the value was written, and only in its sealed form.
  EXPECT_NE(file.find(sealed), std::string::npos) << "kept as text: " << file;

  // What this build did not seal reads as nil, never as the stored text.
  std::string flipped = sealed;
  // Swaps the first character for another digit, so the variant differs from the stored text in
  // exactly one place.
  flipped[0] = flipped[0] == '0' ? '1' : '0';
  // Four texts that must not open: one changed character, a plain text that was never sealed, a
  // sealed text short of its last two characters, and an empty one. Each is written past
  // SetEncrypted with the ordinary setter.
  for (const std::string& stored : {flipped, std::string("secret"), sealed.substr(0, sealed.size() - 2), std::string()}) {
    preferences.SetString("guest", stored);
    EXPECT_EQ(Run("return tostring(Preferences.GetEncrypted('guest'))"), "nil") << stored;
  }
  EXPECT_EQ(Run("Preferences.DeleteKey('guest') return tostring(Preferences.HasKey('guest'))"), "false");

  // A build without a file key keeps nothing rather than the value in the clear.
  const auto key = QuarneManager::EncodeParameters();
  QuarneManager::EncodeParameters() = {};
  EXPECT_EQ(Run("return tostring(Preferences.SetEncrypted('guest', 'secret'))"), "false");
  // The key was deleted just above, so finding it here would mean that the refused call had stored
  // something after all.
  EXPECT_FALSE(preferences.HasKey("guest"));
  QuarneManager::EncodeParameters() = key;
}

// The C++ side hands the loaded data to the script's DataManager.Instance as a method call; the
// script checks that `self` is that same instance.
TEST_F(BindTest, TheStaticDataReachLoadGameDataOfTheLiveEnvironment) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Run(R"(
    DataManager = { Instance = {} }
    function DataManager.Instance:LoadGameData(data)
      received = tostring(self == DataManager.Instance) .. ',' .. data.card_definition .. ',' .. #data.map_data
    end
  )");
  // Fatal, since calling an empty function object would throw.
  ASSERT_TRUE(DataManager::ScriptHandOver());
  // One entry has a zero byte inside and the other is empty, the two kinds of content that text
  // handling tends to lose.
  DataManager::ScriptHandOver()({{"card_definition", {'c', 0, 'd'}}, {"map_data", {}}});
  // The length is given because a plain literal would end at the zero byte: 5 characters for
  // "true,", 3 for the first entry and 2 for ",0" make 10. The empty entry arrives as an empty
  // string and not as nil, or taking its length would raise an error.
  EXPECT_EQ(Run("return received"), std::string("true,c\0d,0", 10));
  // Once the host is gone the data go nowhere, with no call into a closed state.
  world.reset();
  // The hand-over function is still set after the world is gone, so it has to notice by itself
  // that there is no environment left. The fixture's own reset of the world later finds it empty
  // and does nothing.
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
  // The copies throw when a source is absent, so a missing asset shows up here and not as a failed
  // load later on.
  const fs::path source = fs::path(VORN_SOURCE_DIR) / "assets";
  fs::copy(source, folder / "project", fs::copy_options::recursive);
  fs::create_directories(folder / "levels");
  fs::copy_file(fs::path(VORN_SOURCE_DIR) / "levels/sample/Terrain.json", folder / "levels/Terrain.json");
  std::ifstream in(source / "catalog.json");
  nlohmann::json entries = nlohmann::json::parse(in);
  for (auto& entry : entries["assets"]) {
    // An entry without a file uses its address as the path, so every entry needs an address.
    // Either way the path gains the prefix of the copied folder: a/b.txt becomes project/a/b.txt.
    entry["file"] = "project/" + entry.value("file", entry["address"].get<std::string>());
  }
  // The level's text is not among the project's assets, so it gets an entry of its own under the
  // address that the terrain test loads.
  entries["assets"].push_back({{"address", "Levels/sample/Terrain"}, {"type", "TextAsset"}, {"file", "levels/Terrain.json"}});
  catalog.AddFromJson(entries.dump());
}

TEST_F(BindTest, ScriptsLoadAndDestroyTheTerrainAndFindTheLight) {
  Start();
  ASSERT_NO_FATAL_FAILURE(AddTerrainAssets(*catalog, shell.folder.Path() / "assets"));
  // The light: the first enabled one on an active object.
  EXPECT_EQ(Run("return tostring(QuarneManager.GetLight())"), "nil");
  // The disabled light and the one on an inactive object are made before the sun, so a search that
  // ignored either condition could meet the wrong one first.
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
    // The path goes in as a global and is not pasted into the script, so it needs no quoting.
    // lua_setglobal pops the pushed value, which leaves the stack as it was.
    lua_State* L = Env().State();
    Lua::PushString(L, path);
    lua_setglobal(L, "Path");
    Env().DoString("Loading = QuarneManager.LoadTerrain(Path)", "test");
    const Lua::RoutineHandle handle = Env().Global("Loading").AsRoutine();
    for (int i = 0; i < 200 && handle && !handle->done; ++i) Frame();
    // True means only that the handle ended. A failed load ends its handle too, so callers look at
    // Loaded or at the errors to tell the two apart.
    return handle && handle->done;
  };
  ASSERT_TRUE(load("Levels/sample/Terrain"));
  const auto object = world->Find(TerrainHost::ObjectName);
  ASSERT_TRUE(world->IsAlive(object));
  // Belongs to the world. It stays valid over the second load because the same object is used
  // again, but not past DestroyTerrain.
  const TerrainHost* host = world->GetComponent<TerrainHost>(object);
  ASSERT_NE(host, nullptr);
  EXPECT_TRUE(host->Io().Loaded());
  ASSERT_NE(host->Io().TileMapGenerator(), nullptr);
  EXPECT_FALSE(host->Io().LastLoadedJsonFile().empty());
  // Counted before the failing load, so the check below asks for a new error and cannot be met by
  // an older one.
  const std::size_t errors = shell.Errors().size();
  ASSERT_TRUE(load("Levels/none"));
  EXPECT_EQ(world->Find(TerrainHost::ObjectName), object);
  // A failed load does not leave the previous terrain marked as loaded.
  EXPECT_FALSE(host->Io().Loaded());
  ASSERT_GT(shell.Errors().size(), errors);
  EXPECT_NE(shell.Errors().back().find("Levels/none"), std::string::npos) << shell.Errors().back();

  // Destroying the terrain mid-load ends the waiting handle; destroying none does nothing.
  Env().DoString("Loading = QuarneManager.LoadTerrain('Levels/sample/Terrain') QuarneManager.DestroyTerrain()", "test");
  // Both calls stood in one script, so no frame ran between them and the load was still under way
  // when its object went.
  EXPECT_FALSE(world->IsAlive(object));
  const Lua::RoutineHandle dropped = Env().Global("Loading").AsRoutine();
  // Nobody is left to finish the load, yet a script waiting on the handle must not wait for ever;
  // it has to end within a few frames.
  for (int i = 0; i < 3 && !dropped->done; ++i) Frame();
  EXPECT_TRUE(dropped->done);
  Run("QuarneManager.DestroyTerrain()");
  // There is no pcall in this script, so the error leaves Run as a C++ exception.
  EXPECT_THROW(Run("QuarneManager.LoadTerrain({})"), Lua::LuaError);
}

TEST_F(BindTest, ScriptsLoadTheWeatherOnAWeatherObject) {
  Start();
  ASSERT_NO_FATAL_FAILURE(AddTerrainAssets(*catalog, shell.folder.Path() / "assets"));
  // Takes the whole call as text, since only its arguments differ between the cases. As with the
  // terrain, true says that the handle ended, not that the load succeeded.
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
  // The pointer is used again after the second load, which is sound only because that load keeps
  // the same object, as checked below.
  WeatherHost* host = world->GetComponent<WeatherHost>(object);
  ASSERT_NE(host, nullptr);
  using ZQ_WeatherSystem::WeatherManager;
  EXPECT_EQ(host->Manager().GetCurrentTimeOfTheDay(), 1);
  // Compared exactly and without running further frames, because this first load sets the night
  // colour directly and does not fade towards it.
  EXPECT_EQ(host->Scene().AmbientColor().r, WeatherManager::AmbientNight.r);
  EXPECT_EQ(host->Manager().RainController(), nullptr);
  ASSERT_TRUE(load("QuarneManager.LoadWeather(0, 1, true, false, false)"));
  EXPECT_EQ(world->Find(WeatherHost::ObjectName), object);
  EXPECT_EQ(host->Manager().GetCurrentTimeOfTheDay(), 0);
  EXPECT_EQ(host->Manager().GetCurrentWeather(), 1);
  // The first load left this null, so the controller must have been made by the second one.
  EXPECT_NE(host->Manager().RainController(), nullptr);
  for (int i = 0; i < 40; ++i) Frame();  // 4 s of frames: the rain preset's fade has ended
  // A fade ends on a computed value, so a small tolerance is allowed here, unlike the exact
  // comparison for the night colour.
  EXPECT_NEAR(host->Scene().AmbientColor().r, WeatherManager::AmbientRain.r, 1e-4);
  EXPECT_TRUE(shell.Errors().empty()) << shell.Errors().front();

  // Destroying the weather object mid-load ends the handle; wrong arguments are Lua errors.
  Env().DoString("Loading = QuarneManager.LoadWeather(2, 0, false, true, true)", "test");
  // No frame has run since the load began, so it is still under way. `host` and everything reached
  // through it die here as well.
  world->Destroy(object);
  const Lua::RoutineHandle dropped = Env().Global("Loading").AsRoutine();
  for (int i = 0; i < 3 && !dropped->done; ++i) Frame();
  EXPECT_TRUE(dropped->done);
  // A time of day with a fraction is refused and not rounded, and the next call shows that
  // left-out arguments get no defaults.
  EXPECT_THROW(Run("QuarneManager.LoadWeather(0.5, 0, false, false, false)"), Lua::LuaError);
  EXPECT_THROW(Run("QuarneManager.LoadWeather(0)"), Lua::LuaError);
}

}  // namespace
}  // namespace VORN::BrackMoor
