// The members of QuarneManager that the app-level scripts call.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>

#include "Shell/Launch/LaunchPagePopup.h"
#include "Shell/Services/GameKernel.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/assets/ObjectTemplate.h"
#include "platform/prefs/Preferences.h"
#include "tests/Shell/Services/ShellServicesTesting.h"

namespace VORN::BrackMoor {
namespace {

using Testing::ShellServicesFixture;

TEST(ShellApiTest, NameWeightsCountBytesMinusOnePerUserPerceivedCharacter) {
  // The weight is summed per user-perceived character: one that takes a single byte weighs 1, a
  // longer one weighs its UTF-8 bytes minus 1. So "\xC3\xA9t\xC3\xA9" is (2-1) + 1 + (2-1) = 3,
  // and the joined family is one character of 4+3+4+3+4 = 18 bytes, hence 17. A byte that does not
  // decode counts as a replacement character of three bytes, which gives 2.
  struct Case {
    const char* text;
    std::int32_t weight;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"\xC3\xA9t\xC3\xA9", 3},                       // two-byte letters count 1
      {"\xE4\xB8\xAD\xE6\x96\x87", 4},                // two CJK characters
      {"\xF0\x9F\x98\x80", 3},                        // one emoji of four bytes
      {"e\xCC\x81", 2},                               // e and a combining acute: one element of 3 bytes
      {"a\xCC\x81\xCC\xA3" "b", 5},                    // two marks on one letter, then a letter
      {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", 17},  // a joined family
      {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 7},        // thumbs up with a skin tone
      {"\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7\xF0\x9F\x87\xA9", 7 + 3},  // a flag, then a lone indicator
      {"\r\n", 1},
      {"\xFF", 2},                                    // a byte that is not UTF-8: a replacement character
      {"a\xE4\xB8" "b", 1 + 2 + 2 + 1},               // a cut-off sequence: one replacement per byte
      {"\xC0\xAF", 4},                                // an overlong form
      {"\xED\xA0\x80", 6},                            // a surrogate
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QuarneManager::GetNameStringLength(c.text), c.weight) << c.text;
  }
  // A long run of marks stays one element and counts without overflow.
  std::string marks = "a";
  // The string grows to 1 + 10000 * 2 = 20001 bytes that still form one character, so the weight
  // is 20001 - 1 = 20000.
  for (int i = 0; i < 10000; ++i) marks += "\xCC\x81";
  EXPECT_EQ(QuarneManager::GetNameStringLength(marks), 20000);
}

// The fixture's clock is a lambda that reads `s.now` at each call, so assigning to it takes effect
// at once and no frame is needed.
TEST(ShellApiTest, TimeIsTheSortableUtcFormAndWholeSecondsSinceTheEpoch) {
  ShellServicesFixture s;
  using namespace std::chrono;
  // The 750 ms are there to be dropped: both the text and the Unix time must show second 9, not
  // round up to 10.
  s.now = sys_days{year{2024} / March / 5} + hours{7} + minutes{8} + seconds{9} + milliseconds{750};
  EXPECT_EQ(QuarneManager::DateTimeUtcNowString(), "2024-03-05T07:08:09");
  EXPECT_EQ(QuarneManager::GetUnixTime(), 1709622489);
  s.now = system_clock::time_point{} + milliseconds{900};
  EXPECT_EQ(QuarneManager::GetUnixTime(), 0);
  // Here truncation and rounding down differ: -0.9 s truncates to 0, while rounding down would
  // give -1.
  s.now = system_clock::time_point{} - milliseconds{900};
  EXPECT_EQ(QuarneManager::GetUnixTime(), 0);  // truncated toward zero
  EXPECT_EQ(QuarneManager::UnixTimeBase(), system_clock::time_point{});
}

TEST(ShellApiTest, UuidsAreRandomVersionFourInTheirThirtySixCharacterForm) {
  // The third group must begin with the version digit 4, and the fourth with 8, 9, a or b, which
  // marks the variant.
  const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  // Even turns call NewUuid and odd turns NewPassword, so both must give the same form, and the
  // one set shows that no value repeats within or across the two.
  for (int i = 0; i < 200; ++i) {
    const std::string uuid = i % 2 == 0 ? QuarneManager::NewUuid() : QuarneManager::NewPassword();
    // A wrong length ends the test here, because the fixed indexes below reach up to 23.
    ASSERT_EQ(uuid.size(), 36u);
    EXPECT_TRUE(std::regex_match(uuid, form)) << uuid;
    EXPECT_EQ(uuid[8], '-');
    EXPECT_EQ(uuid[13], '-');
    EXPECT_EQ(uuid[18], '-');
    EXPECT_EQ(uuid[23], '-');
    seen.insert(uuid);
  }
  EXPECT_EQ(seen.size(), 200u);
}

TEST(ShellApiTest, SettingsForwardToTheKernelsPreferences) {
  ShellServicesFixture s;
  QuarneManager::SetIsPlaySound(false);
  // The default passed is 1, so a setter that stored nothing would read back as 1 and fail.
  EXPECT_EQ(Platform::Preferences::Shared().GetInt("PlaySound", 1), 0);
  EXPECT_FALSE(QuarneManager::IsPlaySound());
  // A level above the range is lowered to the maximum instead of being refused.
  QuarneManager::SetResolutionLevel(99);
  EXPECT_EQ(QuarneManager::ResolutionLevel(), QuarneManager::MaximumResolutionLevel());
  s.shell.log.Clear();
  // The starting value is read rather than assumed, since the expected log line contains it and
  // the end of the test puts it back.
  const std::int32_t before = QuarneManager::AsyncUploadTimeSlice();
  QuarneManager::SetAsyncUploadTimeSlice(8);
  EXPECT_EQ(QuarneManager::AsyncUploadTimeSlice(), 8);
  const auto lines = s.shell.log.Messages(Platform::LogLevel::Info);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "AsyncUploadTimeSlice: " + std::to_string(before) + " -> 8");
  QuarneManager::SetAsyncUploadTimeSlice(before);
}

TEST(ShellApiTest, SignInAnsweringLateIsReportedWithTheDelayAndStillCallsBack) {
  Platform::ShellServiceCalls::Settings settings;
  // The platform's answer is held back for 1000 frames, far beyond the time limit, so the time-out
  // comes first and the late answer can be placed on an exact frame.
  settings.SignInAfterFrames = 1000;
  ShellServicesFixture s(settings);
  int called = 0;
  bool succeeded = false;
  s.host->StartRoutine(QuarneManager::AccountAuthenticate([&](bool ok, std::string) {
    ++called;
    succeeded = ok;
  }));
  // 10 s at 0.5 s frames: the timer reaches 0 at frame 20 and falls below it at frame 21.
  for (int frame = 1; frame <= 20; ++frame) s.Frame(0.5f);
  EXPECT_TRUE(s.ErrorTypes().empty());
  s.Frame(0.5f);
  EXPECT_EQ(s.ErrorTypes(), std::vector<std::string>{"Game Authentication Timeout"});
  // The time-out ends the routine but does not call the callback. The request stays open at the
  // platform, and its answer alone decides `called`.
  EXPECT_EQ(s.host->RunningRoutines(), 0u);
  EXPECT_EQ(called, 0);
  EXPECT_FALSE(QuarneManager::AccountAuthenticated());
  EXPECT_EQ(QuarneManager::GetAccountId(), std::nullopt);

  // The platform answers 3 s later.
  s.calls.Configure().SignInAfterFrames = 0;
  s.now += std::chrono::seconds(3);
  s.calls.Facades().Games->Authenticate(nullptr);  // a second request does not disturb the first
  // With the 21 frames already run this makes 21 + 979 = 1000, the frame on which the first
  // request is answered. The frames last 0 s, so the clock stays at the 3 s added above.
  for (int frame = 0; frame < 979; ++frame) s.Frame(0.0f);
  ASSERT_EQ(called, 1);
  EXPECT_TRUE(succeeded);
  ASSERT_EQ(s.ErrorTypes().size(), 2u);
  EXPECT_EQ(s.ErrorTypes()[1], "Game Authentication Result After Timeout");
  // The delay counts from the time-out and not from the start of the sign-in: the limit was
  // reported at 10.5 s and the answer came at 13.5 s, which gives 3.0.
  const auto& late = s.events[1].Parameters.at("numberValue");
  EXPECT_NEAR(std::get<double>(late), 3.0, 0.01);
  EXPECT_TRUE(QuarneManager::AccountAuthenticated());
  EXPECT_EQ(QuarneManager::GetAccountId(), "local-player");
  EXPECT_EQ(QuarneManager::GetAccountName(), "Local Player");
}

TEST(ShellApiTest, SignInFailuresAndAMissingCallbackAreReported) {
  Platform::ShellServiceCalls::Settings settings;
  settings.SignInFailure = "cancelled";
  ShellServicesFixture s(settings);
  // Crash reporting belongs to the kernel's services.
  GameKernel::Create(s.world);
  std::string reason;
  s.host->StartRoutine(QuarneManager::AccountAuthenticate([&](bool ok, std::string why) { reason = ok ? "ok" : why; }));
  // A null callback does not stop the sign-in: this request still runs, sends its failure event
  // and ends its routine. The only extra is one logged exception.
  s.host->StartRoutine(QuarneManager::AccountAuthenticate(nullptr));
  s.Frame(0.1f);
  s.Frame(0.1f);
  EXPECT_EQ(reason, "cancelled");
  EXPECT_EQ(s.ErrorTypes(), (std::vector<std::string>{"Game Authentication Failed", "Game Authentication Failed"}));
  EXPECT_EQ(std::get<std::string>(s.events[0].Parameters.at("stringValue")), "cancelled");
  const auto exceptions = s.shell.log.Messages(Platform::LogLevel::Exception);
  ASSERT_EQ(exceptions.size(), 1u);
  EXPECT_NE(exceptions[0].find("Game Authentication Null Callback"), std::string::npos);
  EXPECT_EQ(s.host->RunningRoutines(), 0u);
  // The service is activated before any sign-in is requested, so this must be the first call
  // recorded for it.
  EXPECT_EQ(s.recording.CallsTo("games").front().Call, "Activate");
}

// This limit strikes as soon as the remaining time is 0, at frame 10 of 1 s, whereas the sign-in
// waits until its timer has fallen below 0.
TEST(ShellApiTest, TranslateTimesOutOnceAfterTenSecondsOfFrameTime) {
  Platform::ShellServiceCalls::Settings settings;
  settings.TranslationAfterFrames = -1;  // never answers
  ShellServicesFixture s(settings);
  std::vector<std::string> failures;
  int answers = 0;
  s.host->StartRoutine(QuarneManager::Translate("bonjour", [&](std::string) { ++answers; },
                                                [&](std::string error) { failures.push_back(error); }));
  for (int frame = 1; frame < 10; ++frame) s.Frame(1.0f);
  EXPECT_TRUE(failures.empty());
  s.Frame(1.0f);  // 10 s: the remaining time is 0
  EXPECT_EQ(failures, std::vector<std::string>{"Time Out"});
  // Five more frames past the limit show that the failure callback is not repeated and that no
  // answer follows.
  for (int frame = 0; frame < 5; ++frame) s.Frame(1.0f);
  EXPECT_EQ(failures.size(), 1u);
  EXPECT_EQ(answers, 0);
  const auto requests = s.recording.CallsTo("translation");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Arguments[0], "bonjour");
  // The second argument of the request is the source language, left to the service to detect.
  EXPECT_EQ(requests[0].Arguments[1], "auto");
}

TEST(ShellApiTest, TranslateAnswersWinOverTheTimeLimitInTheSameFrameAndErrorsGoToTheFailureCallback) {
  Platform::ShellServiceCalls::Settings settings;
  settings.TranslationAfterFrames = 10;
  settings.Phrases = {{"bonjour", "hello"}};
  ShellServicesFixture s(settings);
  std::vector<std::string> answers, failures;
  const auto run = [&](std::string text) {
    s.host->StartRoutine(QuarneManager::Translate(std::move(text), [&](std::string t) { answers.push_back(t); },
                                                  [&](std::string e) { failures.push_back(e); }));
  };
  run("bonjour");
  run("merci");  // not in the table: comes back unchanged
  // The answer is due on frame 10, the frame on which the remaining time also reaches 0. Frame
  // pumps the services before it steps the routines, so the routine finds the answer and must take
  // it before it looks at the time.
  for (int frame = 1; frame <= 10; ++frame) s.Frame(1.0f);
  EXPECT_EQ(answers, (std::vector<std::string>{"hello", "merci"}));
  EXPECT_TRUE(failures.empty());

  // The changed settings apply to the request made next; the two earlier ones have already
  // finished.
  s.calls.Configure().TranslationAfterFrames = 1;
  s.calls.Configure().TranslationError = "quota";
  s.shell.log.Clear();
  run("bonjour");
  s.Frame(1.0f);
  EXPECT_EQ(failures, std::vector<std::string>{"quota"});
  EXPECT_EQ(s.shell.Errors(), std::vector<std::string>{"Auto Translation Failed: quota"});
  // Missing callbacks are skipped.
  s.host->StartRoutine(QuarneManager::Translate("x", nullptr, nullptr));
  s.Frame(1.0f);
  // The request without callbacks also meets the "quota" error; its routine must still end rather
  // than fail on the call.
  EXPECT_EQ(s.host->RunningRoutines(), 0u);
}

TEST(ShellApiTest, InstantiatingAMissingTemplateReportsItOnceAndCallsBackWithNone) {
  ShellServicesFixture s;
  // The catalogue gets no entries, so the address asked for below cannot be found in it.
  Platform::AssetCatalog catalog(s.shell.folder.Path());
  Platform::ScopedAssetCatalog current(catalog);
  GameKernel* kernel = GameKernel::Create(s.world);
  LaunchPagePopup& popup = LaunchPagePopup::Create(s.world);
  // The kernel shows the error hint in the popup registered here, which the last expectations
  // read.
  kernel->SetPopupObject(&popup);
  int calls = 0;
  // It starts with a value, so finding none later proves that the callback wrote it.
  std::optional<Platform::SceneObjectId> got = Platform::SceneObjectId{};
  QuarneManager* lua = QuarneManager::Instance();
  s.shell.log.Clear();
  lua->StartRoutine(lua->Instantiate("Prefabs/Missing.template", [&](std::optional<Platform::SceneObjectId> copy) {
    ++calls;
    got = copy;
  }));
  // The catalogue is pumped before the frame so that a finished load is seen by the routine in the
  // same turn. The bound of 20 turns keeps a routine that never ends from hanging the test.
  for (int frame = 0; frame < 20 && lua->RunningRoutines() > 0; ++frame) {
    catalog.Pump();
    s.Frame(0.1f);
  }
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(got, std::nullopt);
  const auto errors = s.shell.Errors();
  EXPECT_EQ(std::count(errors.begin(), errors.end(), "Cannot find asset: Prefabs/Missing.template"), 1);
  EXPECT_EQ(s.ErrorTypes(), std::vector<std::string>{"FailedToLoadAsset"});
  EXPECT_EQ(std::get<std::string>(s.events[0].Parameters.at("stringValue")), "Prefabs/Missing.template");
  // The failed load also leaves a mark in the preferences that the cache needs clearing, which
  // outlives the running kernel object.
  EXPECT_EQ(Platform::Preferences::Shared().GetInt(GameKernel::NeedToClearCacheKey), 1);
  EXPECT_TRUE(popup.IsOpen());
  EXPECT_EQ(popup.Content.text, "ui/application/bundle_error_hint");
}

TEST(ShellApiTest, InstantiatingATemplateCopiesItUnderTheParent) {
  ShellServicesFixture s;
  {
    // The inner block closes the stream, so the template's text is on disk before the catalogue
    // reads it.
    std::ofstream file(s.shell.folder.Path() / "button.template");
    file << R"({"name": "Button", "components": {}})";
  }
  Platform::AssetCatalog catalog(s.shell.folder.Path());
  // The entry ties the address the scripts use to the file's name inside the catalogue's folder.
  catalog.AddFromJson(R"({"assets": [{"address": "Prefabs/Button.template", "type": "ObjectTemplate", "file": "button.template"}]})");
  Platform::ScopedAssetCatalog current(catalog);
  GameKernel::Create(s.world);
  QuarneManager* lua = QuarneManager::Instance();
  const Platform::SceneObjectId parent = s.world.CreateObject("Panel");
  std::optional<Platform::SceneObjectId> got;
  lua->StartRoutine(lua->Instantiate("Prefabs/Button.template",
                                     [&](std::optional<Platform::SceneObjectId> copy) { got = copy; }, parent));
  for (int frame = 0; frame < 20 && lua->RunningRoutines() > 0; ++frame) {
    catalog.Pump();
    s.Frame(0.1f);
  }
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(s.world.Graph().Parent(*got), parent);
  // The copy carries the name written in the template's JSON, not the address or the file name.
  EXPECT_EQ(s.world.Graph().Get(*got)->Name, "Button");
  EXPECT_TRUE(s.ErrorTypes().empty());
}

TEST(ShellApiTest, RestartApplicationMarksTheRestartAndKeysItsTime) {
  ShellServicesFixture s;
  GameKernel::Create(s.world);
  // The flag is static and would carry over between tests, so it is cleared before the call and
  // again at the end.
  Platform::EventLogger::IsRestart = false;
  QuarneManager::Instance()->RestartApplication();
  EXPECT_TRUE(Platform::EventLogger::IsRestart);
  // No frame has run, so the key holds the fixture's starting time, midnight of 5 March 2024.
  EXPECT_EQ(FirebaseManager::CrashReportMetadata().at("Restart Time"), "2024-03-05T00:00:00");
  EXPECT_TRUE(s.world.Find("RestartManager").IsNone() == false);
  Platform::EventLogger::IsRestart = false;
}

}  // namespace
}  // namespace VORN::BrackMoor
