// The platform, account and online functions and the environment functions from real Lua over
// the sample level: the host commands' names and argument arrays, their answers turned into the
// specified results, the simulated online state, server time and leaderboard, ads without the
// host's hook, the logged reads refused in a multiplayer game, and the environment functions'
// ids and defaults; then, in drawn games of the sample, the level host's real implementations:
// the commands through the hub to a table-driven game controller under the trust filter, URLs,
// and lines and grids on the scene's line renderer.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Animation/Lines/LineRenderingManager.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Host/HostScriptPlatform.h"
#include "Engine/Host/LevelSource.h"
#include "Engine/Scripting/Api/LevelScriptHost.h"
#include "Engine/Scripting/Api/ScriptPlatform.h"
#include "Engine/Scripting/Lua/LuaScriptingEngine.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/Input/LocalInputProxy.h"
#include "Engine/Ui/Hud/GameController.h"
#include "RefusingInputs.h"
#include "SampleGame.h"
#include "tests/Engine/Scripting/PlatformGameTesting.h"
#include "platform/device/Device.h"
#include "platform/host/Input.h"
#include "platform/log/Log.h"
#include "platform/host/recording/RecordingBackend.h"
#include "tests/Engine/Ui/Hud/HubTesting.h"

namespace {

using namespace PlatformGameTesting;

// Each row's call runs in a fresh Lua function that returns 'done', so the row checks what was
// sent and that no error was raised, whatever the function itself returns. The recorded text is
// the command's name, its arguments in brackets and, for a command that answers later, the kind of
// handler. A Lua callback never appears among the arguments: GetMail(f, true) is sent as GetMails
// [true, nil, nil, nil] -> text, with the flag moved to the front and the unused places filled
// with nil.
TEST_F(PlatformGame, EachCommandCarriesItsNameAndArgumentArray) {
  Start();
  const auto f = std::string("function() end");
  struct Case {
    std::string call;
    // The exact text the platform must record. Some values change on the way: ShowSendSMS(2) sends
    // -2, and -2147483648 must arrive as 2147483648, so the negation has to be done in a type
    // wider than 32 bits. ReduceConsumableItem has no command of its own; it sends
    // AddConsumableItem with the count negated, 3 becoming -3.
    const char* sent;
  };
  const Case cases[] = {
      {"VORN.ShowSettings()", "ShowSettings []"},
      {"VORN.GetSaveDataHistory(3, " + f + ")", "GetSaveDataHistory [3, nil, nil, nil] -> text"},
      {"VORN.ResetSavedMapDataByIndex(4)", "ResetSavedMapDataByIndex [nil, 4]"},
      {"VORN.GetMail(" + f + ", true)", "GetMails [true, nil, nil, nil] -> text"},
      {"VORN.DeleteMail(9)", "DeleteMail [9]"},
      {"VORN.CancelNotification(5)", "CancelNotification [5]"},
      {"VORN.ShowSendSMS(2)", "ShowSendSMS [-2]"},
      {"VORN.ShowSendSMS(-2147483648)", "ShowSendSMS [2147483648]"},  // the negation that fits no int
      {"VORN.RestartApplication()", "RestartApplication []"},
      {"VORN.GetServerTime(" + f + ")", "GetServerTime [nil, nil, nil, nil] -> int"},
      {"VORN.SetUserName('Ayla', " + f + ")", "SetUserName [Ayla, nil, nil, nil] -> int"},
      {"VORN.GetLeaderBoardScore('weekly', " + f + ")", "GetLeaderBoardScore [weekly, nil, nil, nil] -> text"},
      {"VORN.GetLeaderBoardScoreList('weekly', 10, 5, " + f + ")", "GetLeaderBoardScoreList [weekly, 10, 5, nil] -> text"},
      {"VORN.GetLeaderBoardSurroundingUsers('weekly', 6, " + f + ")",
       "GetLeaderBoardSurroundingUsers [weekly, 6, nil, nil] -> text"},
      // Gems, payload, score, type: the host's order.
      {"VORN.PostLeaderBoardScore('weekly', 60.5, 'p', 3, " + f + ")", "PostLeaderBoardScore [3, p, 60.5, weekly] -> text"},
      {"VORN.AddConsumableItem('gem', 5)", "AddConsumableItem [gem, 5]"},
      {"VORN.ReduceConsumableItem('gem', 3)", "AddConsumableItem [gem, -3]"},
      {"VORN.GetUserId()", "GetUserId [nil, nil, nil]"},
      {"VORN.GetUserName()", "GetUserName [nil, nil, nil]"},
      {"VORN.GetUserTag()", "GetUserTag [nil, nil, nil]"},
      {"VORN.IsOnline()", "IsOnline []"},
      {"VORN.GetConsumableItemCount('gem')", "GetConsumableItemCount [gem]"},
      {"VORN.ScheduleNotification('T', 'B', 90.5)", "ScheduleNotification [T, B, 90.5]"},
      {"VORN.GetLastNotificationId()", "GetLastNotificationId []"},
      {"VORN.LogEvent('level_end', '{\"wave\":3}')", "LogEvent level_end {\"wave\":3}"},
      {"VORN.OpenUrl('https://example.org')", "OpenUrl https://example.org"},
      {"VORN.SetEndgamePause(true)", "SetEndgamePause true"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    // Cleared for each row, so that the size check below proves that one call sends exactly one
    // command, neither none nor a second one.
    platform.Sent.clear();
    EXPECT_EQ(Eval("(function() " + c.call + " return 'done' end)()"), "done");
    ASSERT_EQ(platform.Sent.size(), 1u);
    EXPECT_EQ(platform.Sent[0], c.sent);
  }
  // The store review request is the exception in this test: it returns nil and leaves no entry in
  // Sent, so it gets its own check instead of a row in the table.
  platform.Sent.clear();
  EXPECT_EQ(Eval("VORN.RequestAppStoreReview()"), "nil");
  EXPECT_TRUE(platform.Sent.empty());
  // A number in the callback's place raises a Lua error. pcall then returns false and the message,
  // and select(2, ...) keeps the message, which scripts may see and which must therefore keep this
  // wording.
  EXPECT_EQ(Eval("select(2, pcall(VORN.GetMail, 42, true))"), "Trigger callback is not a lua function.");
}

// Each row sets the host's raw answer for one command and checks the text of what Lua receives. An
// answer of the wrong type is not converted: the text "12" gives 0 for a notification id, the
// number 4 gives an empty user name, and the text "true" does not count as online. Only
// GetLastNotificationId lets a missing answer through as nil.
TEST_F(PlatformGame, TheHostsAnswersBecomeTheSpecifiedResults) {
  Start();
  struct Case {
    const char* command;
    ScriptObject answer;
    const char* call;
    const char* result;
  };
  // The two numeric commands convert differently, and scripts can tell. ScheduleNotification cuts
  // toward zero and clamps: 7.9 gives 7, -7.9 gives -7 and 1e300 gives 2147483647.
  // GetConsumableItemCount rounds halves to the even neighbour: 2.5 gives 2, but 3.5 gives 4,
  // where cutting would give 3.
  const Case cases[] = {
      {"IsOnline", ScriptObject(true), "VORN.IsOnline()", "true"},
      {"IsOnline", ScriptObject(std::string("true")), "VORN.IsOnline()", "false"},  // only the boolean true
      {"IsOnline", ScriptObject(), "VORN.IsOnline()", "false"},
      {"ScheduleNotification", ScriptObject(7.9), "VORN.ScheduleNotification('a', 'b', 1)", "7"},
      {"ScheduleNotification", ScriptObject(-7.9), "VORN.ScheduleNotification('a', 'b', 1)", "-7"},
      {"ScheduleNotification", ScriptObject(1e300), "VORN.ScheduleNotification('a', 'b', 1)", "2147483647"},
      {"ScheduleNotification", ScriptObject(std::string("12")), "VORN.ScheduleNotification('a', 'b', 1)", "0"},
      {"GetConsumableItemCount", ScriptObject(2.5), "VORN.GetConsumableItemCount('gem')", "2"},  // ties to even
      {"GetConsumableItemCount", ScriptObject(3.5), "VORN.GetConsumableItemCount('gem')", "4"},
      {"GetConsumableItemCount", ScriptObject(), "VORN.GetConsumableItemCount('gem')", "0"},
      {"GetUserName", ScriptObject(std::string("Ayla")), "VORN.GetUserName()", "Ayla"},
      {"GetUserName", ScriptObject(4.0), "VORN.GetUserName()", ""},
      {"GetLastNotificationId", ScriptObject(std::string("n-4")), "VORN.GetLastNotificationId()", "n-4"},
      {"GetLastNotificationId", ScriptObject(), "VORN.GetLastNotificationId()", "nil"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    // Answers is keyed by command name, so a row replaces the answer that an earlier row left for
    // the same command. It has to be in place before Eval, because the command is answered during
    // the call.
    platform.Answers[c.command] = c.answer;
    EXPECT_EQ(Eval(c.call), c.result);
  }
  EXPECT_EQ(Eval("VORN.IsDev()"), "false");
  // Changed between two reads of the same running level: the flag must be read from the platform
  // at every call, not remembered from the start.
  platform.Dev = true;
  EXPECT_EQ(Eval("VORN.IsDev()"), "true");
  EXPECT_EQ(Eval("VORN.GetLevelDataLoadingTime()"), "2.25");
  EXPECT_EQ(Eval("VORN.IsAdsReady()"), "false");
  // The clock and the memory size differ from run to run, so these two lines check a lower bound
  // instead of a value.
  EXPECT_EQ(Eval("VORN.GetLuaOsTime() > 1700000000"), "true");
  EXPECT_EQ(Eval("VORN.GetLuaMemorySize() > 0"), "true");
}

// The host's handlers run later, outside the tick: their answers reach the callbacks in the next
// tick, a text as a table and an empty text as no data; an answer after the level is dropped.
TEST_F(PlatformGame, HandlerAnswersArriveAsInputsOfTheNextTick) {
  Start();
  // In the callbacks, "or 'none'" turns a nil argument into a text. Without it, a callback that
  // ran with no data would look the same as one that has not run yet, since Got.history is nil in
  // both cases.
  Eval("(function() VORN.GetServerTime(function(t) Got.time = t end) "
       "VORN.GetMail(function(m) Got.mail = m or 'none' end, false) "
       "VORN.GetSaveDataHistory(2, function(h) Got.history = h or 'none' end) end)()");
  ASSERT_EQ(platform.IntHandlers.size(), 1u);
  // The text handlers stand in the order of the calls above: index 0 belongs to GetMail and index
  // 1 to GetSaveDataHistory. The answers below rely on that order.
  ASSERT_EQ(platform.TextHandlers.size(), 2u);
  platform.IntHandlers[0](1234);
  platform.TextHandlers[0](std::string(R"({"mails":[{"id":3}]})"));
  platform.TextHandlers[1](std::string());
  EXPECT_EQ(Eval("Got.time"), "nil") << "not before the next tick";
  Step(1);
  EXPECT_EQ(Eval("Got.time"), "1234");
  EXPECT_EQ(Eval("Got.mail.mails[1].id"), "3");
  EXPECT_EQ(Eval("Got.history"), "none");
  // The handler is copied out before the scripts are destroyed, as a host may keep it for any
  // length of time. Calling it afterwards must neither crash nor reach the ended level, so it
  // cannot count on the scripts still being there.
  auto late = platform.IntHandlers[0];
  scripts.reset();
  late(5);  // the level has ended: nothing to record into
}

TEST_F(PlatformGame, TheSimulatedSettingsAnswerWithoutTheHost) {
  // The function passed to Start edits the shared level data before the level runs. With these
  // settings on, the same Lua functions as in the tests above are answered by the engine, from the
  // simulated user id, top score and group given here.
  Start([](Sim::SharedData& level) {
    level.SimulateOnline = true;
    level.SimulateServerTime = true;
    level.SimulateLeaderBoard = true;
    level.SimulateUserId = "me";
    level.SimulateLeaderBoardTopScore = 100;
    level.SimulateLeaderBoardGroup = 2;
  });
  EXPECT_EQ(Eval("VORN.IsOnline()"), "true");
  EXPECT_EQ(Eval("VORN.GetUserId() .. '/' .. VORN.GetUserTag() .. '/' .. VORN.GetUserName()"), "me/me/");
  Eval("(function() VORN.GetLeaderBoardScore('t', function(e) Got.first = e end) "
       "VORN.GetServerTime(function(t) Got.time = t end) "
       "VORN.SetUserName('Ayla', function(r) Got.named = r end) end)()");
  // The text after << is evaluated only when the check fails, that is, when Sent has an entry, so
  // front() is not called on an empty list.
  EXPECT_TRUE(platform.Sent.empty()) << platform.Sent.front();
  // The delay is pinned from both sides: after 8 ticks the answer must still be missing, and after
  // 18 it must be there. A change of the tick rate or of the one-second delay would need new
  // numbers here.
  Step(8);
  EXPECT_EQ(Eval("Got.first"), "nil") << "a simulated answer comes one second later";
  Step(10);
  // A player without a posted score has score 0, and the rank is the top score minus the own score
  // plus 1: 100 - 0 + 1 = 101.
  EXPECT_EQ(Eval("Got.first.rank == 101 and Got.first.group == 2 and Got.first.uuid == 'me' and Got.first.score == 0"), "true");
  EXPECT_EQ(Eval("Got.time > 1700000000"), "true");
  EXPECT_EQ(Eval("Got.named"), "1");
  EXPECT_EQ(Eval("VORN.GetUserName()"), "Ayla");

  // 100 - 60.5 = 39.5, truncated, plus 1.
  Eval("(function() VORN.PostLeaderBoardScore('t', 60.5, 'p', 0, function(e) Got.posted = e end) "
       "VORN.GetLeaderBoardScoreList('t', 38, 3, function(l) Got.list = l end) end)()");
  Step(18);
  EXPECT_EQ(Eval("Got.posted.rank .. ' ' .. Got.posted.score .. ' ' .. Got.posted.payload"), "40 60.5 p");
  // The start position 38 counts from zero, so three entries from there are the ranks 39, 40 and
  // 41. A made-up entry's score is the rank formula turned round: rank 39 has 100 - 39 + 1 = 62.
  // At rank 40 the player's own entry, with its payload, takes the place of a made-up one.
  EXPECT_EQ(Eval("#Got.list.users .. ' ' .. Got.list.group"), "3 2");
  EXPECT_EQ(Eval("Got.list.users[1].rank .. Got.list.users[1].uuid .. ' ' .. Got.list.users[1].score"), "39fake_39 62.0");
  EXPECT_EQ(Eval("Got.list.users[2].rank .. Got.list.users[2].uuid .. ' ' .. Got.list.users[2].payload"), "40me p");
  EXPECT_EQ(Eval("Got.list.users[3].rank .. Got.list.users[3].uuid"), "41fake_41");

  // Rank 2: five ranks from max(1, 2 - 5 / 2) = 1; a huge count gives a bounded list.
  Eval("(function() VORN.PostLeaderBoardScore('t', 99, '', 0, function() end) "
       "VORN.GetLeaderBoardSurroundingUsers('t', 5, function(l) Got.around = l end) "
       "VORN.GetLeaderBoardScoreList('t', 2147483647, 2147483647, function(l) Got.huge = l end) end)()");
  Step(18);
  EXPECT_EQ(Eval("Got.around.users[1].rank .. '-' .. Got.around.users[5].rank .. ' ' .. Got.around.users[2].uuid"), "1-5 me");
  // Start and count are both the largest int, so adding them would overflow. The list must still
  // be built, and it is cut to 1000 entries.
  EXPECT_EQ(Eval("#Got.huge.users"), "1000");
}

TEST_F(PlatformGame, AdsWithoutTheHostsHookAnswerFalseInTheNextTick) {
  Start();
  Eval("VORN.ShowAds(function(watched) Got.ad = watched end)");
  // Still nil right after the call: the callback must not run inside ShowAds, even though the
  // answer is already certain. A script can thus rely on the code after its call running first.
  EXPECT_EQ(Eval("Got.ad"), "nil");
  Step(1);
  EXPECT_EQ(Eval("Got.ad"), "false");
}

// The gems: the simulated count without asking the host, else the host's number truncated;
// a host that answers anything else, or none, gives 0.
TEST_F(PlatformGame, TheGemsComeFromTheSimulatedCountOrTheHost) {
  Start();
  struct Case {
    ScriptObject answer;
    std::int32_t gems;
  };
  // The fraction is cut, not rounded: 41.9 gives 41 and -2.5 gives -2. A number beyond the int
  // range is clamped to 2147483647, and a text is not parsed, so "9" gives 0.
  const Case cases[] = {{ScriptObject(41.9), 41}, {ScriptObject(-2.5), -2}, {ScriptObject(1e300), 2147483647},
                        {ScriptObject(std::string("9")), 0}, {ScriptObject(), 0}};
  for (const Case& c : cases) {
    platform.Answers["GetGems"] = c.answer;
    EXPECT_EQ(GetGemsInternal(), c.gems) << Text(c.answer);
  }
  EXPECT_EQ(platform.Sent.back(), "GetGems []");
  // The simulated count is level data that is set through Start, so a second game is needed. The
  // scripts and the game of the first part are dropped before it, and Sent is cleared so that the
  // last check sees the second game alone.
  scripts.reset();
  game.reset();
  platform.Sent.clear();
  // The host would answer 41 if it were asked, so the 0 below can come only from the simulated
  // count.
  platform.Answers["GetGems"] = ScriptObject(41.0);
  Start([](Sim::SharedData& level) { level.SimulateGems = 0; });  // zero is a count too
  EXPECT_EQ(GetGemsInternal(), 0);
  EXPECT_TRUE(platform.Sent.empty());
}

TEST(PlatformGameInMultiplayer, OutsideReadsAreRefused) {
  // The order of these locals matters: inputs wraps local, and game holds a pointer to inputs.
  // They are destroyed in reverse, so the game goes first.
  const std::unique_ptr<Sim::LocalInputProxy> local = Testing::SeededInputProxy(7);
  Testing::RefusingInputs inputs(*local);
  // The fixture is built by hand because this is a plain TEST. TestBody is pure virtual in the
  // test base class, so an empty override is needed to create an object. The test runner does not
  // drive this object, so just its constructor and destructor run around the calls below.
  struct Game : PlatformGame {
    void TestBody() override {}
  } game;
  game.Start({}, &inputs);
  // These reads depend on the player's own device or account and would differ between the machines
  // of one game. Each one must raise the error; a read that got through would return its value as
  // the second result of pcall and fail the comparison.
  for (const char* read : {"VORN.IsOnline()", "VORN.GetUserId()", "VORN.IsDev()", "VORN.IsAdsReady()",
                           "VORN.GetConsumableItemCount('gem')", "VORN.GetDataContextValue('x')", "VORN.GetWeather()",
                           "VORN.GetLevelDataLoadingTime()"})
    EXPECT_EQ(game.Eval("select(2, pcall(function() return " + std::string(read) + " end))"), "Not allowed in multi-player game.")
        << read;
}

TEST_F(PlatformGame, EnvironmentFunctionsPassTheirValuesAndIgnoreNegativeIds) {
  Start();
  // A volume of 0 counts as not given: the first two calls both arrive with 1.0, and only the
  // third, with 0.5, keeps its own value.
  EXPECT_EQ(Eval("VORN.PlaySound('sfx_rally_horn', 0)"), "nil");
  EXPECT_EQ(Eval("VORN.PlaySound('sfx_rally_horn')"), "nil");
  EXPECT_EQ(Eval("VORN.PlaySound('sfx_rally_horn', 0.5)"), "nil");
  EXPECT_EQ(Eval("VORN.RemoveLine(-1)"), "nil");
  EXPECT_EQ(Eval("VORN.ChangeLineColor(-3, {x = 255, y = 0, z = 0}, 1)"), "nil");
  EXPECT_EQ(Eval("VORN.ChangeLineColor(4, {x = 255, y = 0, z = 0}, 0.5)"), "nil");
  // Four entries for six calls: the two calls with a negative line id never reach the environment.
  // The colour is given in 0 to 255 and arrives scaled to 0 to 1, so 255 becomes 1.0, while the
  // last argument of 0.5 is passed on as it is.
  EXPECT_EQ(environment.Calls, (std::vector<std::string>{"PlaySound sfx_rally_horn 1.000000", "PlaySound sfx_rally_horn 1.000000",
                                                         "PlaySound sfx_rally_horn 0.500000", "SetLineColor 4 1.000000 0.500000"}));
  EXPECT_EQ(Eval("tostring(VORN.GetTerrainChunkInstancePosition(0))"), "(0,0,0)");
  EXPECT_TRUE(environment.Asked.empty()) << "an id below 1 is not asked for";
  // The defaults of an environment without its services.
  EXPECT_EQ(Eval("VORN.AddLine({x = 0, y = 0, z = 0}, {x = 1, y = 0, z = 1}, 0.2, {x = 255, y = 255, z = 255}, 1)"), "-1");
  EXPECT_EQ(Eval("VORN.InstantiateTerrainChunk('Bridge', {x = 0, y = 0, z = 0})"), "0");
  EXPECT_EQ(Eval("VORN.GetPropLayerLoadStatus('Trees')"), "false");
}

// ---- The trust filter

TEST(HostTrustFilter, ADownloadedLevelReachesOnlyHarmlessCommandsAndHttpsAddressesThePlayerAgreesTo) {
  using QV::LevelOrigin;
  for (const char* command : {"IsOnline", "ShowSettings", "GetServerTime"})
    EXPECT_TRUE(QV::IsHostCommandAllowed(LevelOrigin::Downloaded, command)) << command;
  // The filter for downloaded levels is a list of allowed names, matched exactly: the empty name
  // and "isonline" in lower case are refused like any other name that is not on it. The other two
  // origins pass every name here, even the empty one. A new command is thus closed to downloaded
  // levels until it is added to the list.
  for (const char* command : {"AddConsumableItem", "GetConsumableItemCount", "PostLeaderBoardScore", "GetUserId", "GetUserName",
                              "SetUserName", "GetMails", "DeleteMail", "GetSaveDataHistory", "ResetSavedMapDataByIndex",
                              "RestartApplication", "ShowSendSMS", "ScheduleNotification", "LaunchAndroidInAppReview",
                              "LogEvent", "GetGems", "", "isonline"}) {
    EXPECT_FALSE(QV::IsHostCommandAllowed(LevelOrigin::Downloaded, command)) << command;
    EXPECT_TRUE(QV::IsHostCommandAllowed(LevelOrigin::Trusted, command)) << command;
    EXPECT_TRUE(QV::IsHostCommandAllowed(LevelOrigin::Bundled, command)) << command;
  }
  // These two stand in for the player's answer to the question whether to open an address. An
  // empty function, as passed below, means that nobody can be asked, and this counts as a refusal.
  const auto agree = [](std::string_view) { return true; };
  const auto refuse = [](std::string_view) { return false; };
  EXPECT_TRUE(QV::IsUrlAllowed(LevelOrigin::Downloaded, "https://example.org/help", agree));
  EXPECT_TRUE(QV::IsUrlAllowed(LevelOrigin::Downloaded, "HTTPS://example.org", agree));
  EXPECT_FALSE(QV::IsUrlAllowed(LevelOrigin::Downloaded, "https://example.org", refuse));
  EXPECT_FALSE(QV::IsUrlAllowed(LevelOrigin::Downloaded, "https://example.org", {}));
  for (const char* url : {"http://example.org", "https://", "file:///etc/passwd", "javascript:alert(1)", "", "https:/x"})
    EXPECT_FALSE(QV::IsUrlAllowed(LevelOrigin::Downloaded, url, agree)) << url;
  EXPECT_TRUE(QV::IsUrlAllowed(LevelOrigin::Trusted, "http://example.org", {}));
}

// ---- Through the level host of a drawn game of the sample

// The game controller of the tests.
class TableController final : public QV::GameController, public CommandTable {
 public:
  void Restart(const QV::GameStats&) override {}
  void Quit(const QV::GameStats&) override {}
  ScriptObject OnCommand(const std::string& command, const std::vector<ScriptObject>& args) override {
    return Answer(command, args);
  }
  void OnCommandWithTextResult(const std::string& command, const std::vector<ScriptObject>& args,
                               TextResultHandler handler) override {
    // The command is recorded with the suffix that marks a text handler, and the table's answer is
    // dropped. The handler is kept instead, so that a test can play the host and answer at a
    // moment of its choice.
    Answer(command, args, " -> text");
    TextHandlers.push_back(std::move(handler));
  }
  void OnDefeated(const QV::GameStats&, bool) override {}
  void OnVictory(const QV::GameStats&, bool) override {}
  void SetButtonClickSound(const void* ui, const std::string& clip) override {
    Sent.push_back("click sound " + clip);
    ClickSoundOwners.push_back(ui);
  }
  // Filled together with the "click sound" entries of Sent, one owner for each entry in the same
  // order. The pointers are kept for comparison and are not followed here.
  std::vector<const void*> ClickSoundOwners;
  void PlayLevel(const std::string&, const std::string&, const std::string&) override {}
  void PlayLevelWithData(const std::string&, const std::string&, const std::string&, const std::string&,
                         const std::vector<std::string>&) override {}
  void EnterMultiplayerLevel(const std::string&, const std::string&) override {}
  void ExitMultiplayerLevel(const std::string&) override {}
};

std::string HubEval(QV::HubTesting::HubPlay& p, const std::string& expression) {
  // The level must be running with the Lua engine before this is called, which is why the tests
  // check IsRunning first. Globals that an expression sets stay in the engine, so a later HubEval
  // can read what an earlier one stored.
  auto& engine = *dynamic_cast<LuaEngine*>(p.play.host->Scripts()->Runtime().GetScriptingEngine());
  return Testing::EvaluateAsText(engine, p.play.host->Game()->EndGame(), expression);
}

TEST(PlatformInADrawnGame, CommandsReachTheGameControllerThroughTheHubAndTheTrustFilter) {
  QV::HubTesting::HubPlay p;
  ASSERT_TRUE(p.play.host->IsRunning());
  TableController controller;
  controller.Answers["IsOnline"] = true;
  controller.Answers["GetConsumableItemCount"] = 6.0;
  // The hub keeps a plain pointer to the controller. The controller is declared after p and so is
  // destroyed before it; for that reason the test takes the pointer back with
  // SetGameController(nullptr) at its end.
  p.hud.hub->SetGameController(&controller);

  // The sample is bundled: everything reaches the controller.
  EXPECT_EQ(HubEval(p, "VORN.IsOnline()"), "true");
  EXPECT_EQ(HubEval(p, "VORN.GetConsumableItemCount('gem')"), "6");
  EXPECT_EQ(HubEval(p, "VORN.ReduceConsumableItem('gem', 3)"), "nil");
  EXPECT_EQ(HubEval(p, "VORN.GetMail(function(m) Mail = m end, true)"), "nil");
  EXPECT_EQ(controller.Sent, (std::vector<std::string>{"IsOnline []", "GetConsumableItemCount [gem]", "AddConsumableItem [gem, -3]",
                                                       "GetMails [true, nil, nil, nil] -> text"}));
  ASSERT_EQ(controller.TextHandlers.size(), 1u);
  controller.TextHandlers[0](std::string(R"({"count":2})"));
  // The answer comes from outside the tick and is delivered as an input, so the game has to run on
  // for some frames before Lua sees it in Mail.
  p.Frames(4);
  EXPECT_EQ(HubEval(p, "Mail.count"), "2");
  EXPECT_EQ(HubEval(p, "VORN.SetEndgamePause(false)"), "nil");
  // The hub's flag is the opposite of the script's argument: SetEndgamePause(false) sets
  // SuppressEndgamePause, and true clears it again.
  EXPECT_TRUE(p.hud.hub->SuppressEndgamePause);
  EXPECT_EQ(HubEval(p, "VORN.SetEndgamePause(true)"), "nil");
  EXPECT_FALSE(p.hud.hub->SuppressEndgamePause);
  EXPECT_EQ(HubEval(p, "VORN.IsDev()"), "false");

  // Downloaded: the account's commands stay in the engine and answer their neutral results.
  controller.Sent.clear();
  // The origin is changed while the level runs, and the next command already obeys it. The filter
  // must look at the level source at each call and not keep a result from the start.
  QV::VORNPlayer::OverridingLevelSource->Origin = QV::LevelOrigin::Downloaded;
  EXPECT_EQ(HubEval(p, "VORN.IsOnline()"), "true");
  // The controller's table still holds 6 for this command, so the 0 shows that the controller was
  // not asked. IsOnline above still gets its true from the table.
  EXPECT_EQ(HubEval(p, "VORN.GetConsumableItemCount('gem')"), "0");
  EXPECT_EQ(HubEval(p, "VORN.AddConsumableItem('gem', 1000)"), "nil");
  EXPECT_EQ(HubEval(p, "VORN.GetMail(function() end, true)"), "nil");
  EXPECT_EQ(HubEval(p, "VORN.LogEvent('cheat', '{}')"), "nil");
  EXPECT_EQ(controller.Sent, (std::vector<std::string>{"IsOnline []"}));

  // Addresses: none for a downloaded level without the player's consent, http never.
  VORN::Platform::Device::ClearOpenedUrls();
  EXPECT_EQ(HubEval(p, "VORN.OpenUrl('https://example.org/a')"), "nil");
  EXPECT_EQ(HubEval(p, "VORN.OpenUrl('http://example.org/b')"), "nil");
  EXPECT_TRUE(VORN::Platform::Device::OpenedUrls().empty());
  QV::VORNPlayer::OverridingLevelSource->Origin = QV::LevelOrigin::Trusted;
  // A trusted level may open an http address without consent, but this is not a free pass for
  // every scheme: the file address on the next line is not opened, and the list ends up with one
  // entry.
  EXPECT_EQ(HubEval(p, "VORN.OpenUrl('http://example.org/c')"), "nil");
  EXPECT_EQ(HubEval(p, "VORN.OpenUrl('file:///etc/passwd')"), "nil");
  EXPECT_EQ(VORN::Platform::Device::OpenedUrls(), (std::vector<std::string>{"http://example.org/c"}));
  p.hud.hub->SetGameController(nullptr);
}

// A button's click sound reaches the game controller through the hub with the button's node,
// only for a sound the level has loaded (the sample loads none) or for none; HasUserInput reads
// the device's keys and touches the host hands the hub, through the replay log.
TEST(PlatformInADrawnGame, ClickSoundsReachTheControllerAndTheDevicesInputIsRead) {
  QV::HubTesting::HubPlay p;
  ASSERT_TRUE(p.play.host->IsRunning());
  TableController controller;
  p.hud.hub->SetGameController(&controller);
  EXPECT_EQ(HubEval(p, "(function() Button = VORN.NewButton(VORN.GetUiRoot()) return Button ~= nil end)()"), "true");
  VORN::Platform::CapturingLogSink log;
  // Neither name is a loaded sound: the first is unknown, and the second is two bytes that are not
  // valid UTF-8 (the doubled backslashes leave the escapes for Lua to read). Each must log one
  // error and stop before the controller. The empty name further down is different: it means no
  // sound and is passed on.
  EXPECT_EQ(HubEval(p, "VORN.SetButtonClickSound(Button, 'no_such_click')"), "nil");
  EXPECT_EQ(HubEval(p, "VORN.SetButtonClickSound(Button, '\\xFF\\xFE')"), "nil");
  EXPECT_TRUE(controller.Sent.empty());
  EXPECT_EQ(log.Messages(VORN::Platform::LogLevel::Error).size(), 2u);
  EXPECT_EQ(HubEval(p, "VORN.SetButtonClickSound(Button, '')"), "nil");
  EXPECT_EQ(controller.Sent, (std::vector<std::string>{"click sound "}));
  ASSERT_EQ(controller.ClickSoundOwners.size(), 1u);
  EXPECT_NE(controller.ClickSoundOwners[0], nullptr);
  EXPECT_NE(HubEval(p, "select(2, pcall(VORN.SetButtonClickSound, nil, ''))"), "nil");

  EXPECT_EQ(HubEval(p, "VORN.HasUserInput()"), "false");  // no device keys handed yet
  VORN::Platform::Host::InputState keys;
  p.hud.hub->SetTextCommandInput(&keys, nullptr);
  EXPECT_EQ(HubEval(p, "VORN.HasUserInput()"), "false");
  // The key counts as input for as long as it is held: true after KeyDown, false again after
  // KeyUp. A finger on the screen counts in the same way, without any key.
  keys.Apply({VORN::Platform::Host::InputEventType::KeyDown, static_cast<std::int32_t>(VORN::Platform::Host::KeyCode::Return)}, 750);
  EXPECT_EQ(HubEval(p, "VORN.HasUserInput()"), "true");
  keys.Apply({VORN::Platform::Host::InputEventType::KeyUp, static_cast<std::int32_t>(VORN::Platform::Host::KeyCode::Return)}, 750);
  EXPECT_EQ(HubEval(p, "VORN.HasUserInput()"), "false");
  keys.Apply({VORN::Platform::Host::InputEventType::FingerDown, 0, 10.0f, 10.0f}, 750);
  EXPECT_EQ(HubEval(p, "VORN.HasUserInput()"), "true");
  // The hub points at keys and controller, both declared after p and so destroyed before it. Both
  // pointers are taken back here while the objects still exist.
  p.hud.hub->SetTextCommandInput(nullptr, nullptr);
  p.hud.hub->SetGameController(nullptr);
}

// The scene's line renderer takes the scripts' lines and grids; the terrain reads come from the
// sample's loaded terrain.
TEST(EnvironmentInADrawnGame, LinesAndGridsGoToTheScenesLineRenderer) {
  // The renderer, the time and the lines are declared outside the inner block because the scene
  // holds a pointer to lines. The block ends the play first, while everything it draws with still
  // exists.
  VORN::Platform::Host::RecordingRenderer renderer;
  VORN::Platform::Host::FrameTime time;
  VORN::Engine::Presentation::LineRenderingManager lines{renderer, &time};
  lines.Init();
  QV::VORNPlayer::OverridingLevelSource = QV::Testing::SampleSource();
  {
    QV::HostScene scene;
    scene.Lines = &lines;
    QV::Testing::FramePlay play(60, scene);
    play.host->RandomSeed = 5;
    play.host->WriteLoadingTimeFile = false;
    play.host->Start();
    play.RunUntilTicks(2);
    ASSERT_TRUE(play.host->IsRunning()) << play.host->LoadError;
    auto& engine = *dynamic_cast<LuaEngine*>(play.host->Scripts()->Runtime().GetScriptingEngine());
    const auto eval = [&](const std::string& expression) {
      return Testing::EvaluateAsText(engine, play.host->Game()->EndGame(), expression);
    };
    EXPECT_EQ(eval("VORN.AddLine({x = 0, y = 1, z = 0}, {x = 4, y = 1, z = 0}, 0.5, {x = 255, y = 0, z = 51}, 0.5, true)"), "1");
    EXPECT_EQ(eval("VORN.AddLine({x = 0, y = 1, z = 0}, {x = 0, y = 1, z = 4}, 0.5, {x = 0, y = 0, z = 0}, 1)"), "2");
    const auto* line = lines.GetLine(1);
    ASSERT_NE(line, nullptr);
    EXPECT_FLOAT_EQ(line->TintColor.r, 1.0f);
    EXPECT_FLOAT_EQ(line->TintColor.b, 0.2f);
    EXPECT_FLOAT_EQ(line->TintColor.a, 0.5f);
    EXPECT_FALSE(line->RoundEnd);
    EXPECT_TRUE(lines.GetLine(2)->RoundEnd);
    EXPECT_EQ(eval("VORN.RemoveAllLines()"), "nil");
    EXPECT_EQ(eval("VORN.AddLine({x = 0, y = 0, z = 0}, {x = 1, y = 0, z = 0}, 1, {x = 0, y = 0, z = 0}, 1)"), "1");

    // xCount 2 and zCount 3: 3 lines along z, then 4 along x.
    EXPECT_EQ(eval("VORN.AddGrid({x = 10, y = 0, z = 10}, 4, 6, 2, 3, 0.1, {x = 255, y = 255, z = 255}, 1)"), "1");
    // The grid is centred on (10, 10) and measures 4 by 6, so x runs from 8 to 12 and z from 7 to
    // 13. Two cells need 3 lines and three cells need 4, in total 7, at a spacing of 4 / 2 = 2 and
    // 6 / 3 = 2. The list holds the ids of the lines along z first.
    const auto* grid = lines.GetGridLines(1);
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->size(), 7u);
    for (std::size_t i = 0; i < 3; ++i) {
      const auto* along = lines.GetLine((*grid)[i]);
      EXPECT_FLOAT_EQ(along->startPt.x, 8.0f + 2.0f * static_cast<float>(i));
      EXPECT_FLOAT_EQ(along->startPt.z, 7.0f);
      EXPECT_FLOAT_EQ(along->endPt.z, 13.0f);
    }
    for (std::size_t i = 0; i < 4; ++i) {
      const auto* across = lines.GetLine((*grid)[3 + i]);
      EXPECT_FLOAT_EQ(across->startPt.z, 7.0f + 2.0f * static_cast<float>(i));
      EXPECT_FLOAT_EQ(across->startPt.x, 8.0f);
      EXPECT_FLOAT_EQ(across->endPt.x, 12.0f);
    }
    EXPECT_EQ(eval("VORN.AddGridWithSprite({x = 0, y = 0, z = 0}, 1, 1, 1, 1, 0.1, {x = 0, y = 0, z = 0}, 1, 'dash', 4)"), "2");
    // The sprite's length of 4 becomes a texture factor of 1 / 4 = 0.25. A line with a sprite has
    // no round ends.
    EXPECT_FLOAT_EQ(lines.GetLine((*lines.GetGridLines(2))[0])->TexMultiplier, 0.25f);
    EXPECT_FALSE(lines.GetLine((*lines.GetGridLines(2))[0])->RoundEnd);
    EXPECT_EQ(eval("VORN.ChangeLineDisplay(1, false)"), "nil");
    EXPECT_TRUE(lines.GetLine(1)->Hide);
    EXPECT_EQ(eval("VORN.RemoveGrid(1)"), "nil");
    EXPECT_EQ(lines.GetGridLines(1), nullptr);
    EXPECT_EQ(lines.GetLine(2), nullptr);

    // The sample's terrain: its size and a point on it.
    const auto size = play.host->Game() != nullptr ? eval("tostring(VORN.GetMapSize())") : std::string();
    EXPECT_NE(size, "(0,0)");
    EXPECT_EQ(eval("VORN.GetTerrainTypeAtPoint(-100, -100)"), "0");
  }
  // The level source is static and would otherwise stay set for whichever test runs next in the
  // process.
  QV::VORNPlayer::OverridingLevelSource.reset();
}

}  // namespace
