// Values read from outside the simulation go through the keyed log; interface calls are recorded
// as text; data paths read the level data without changing it; deprecation notices.
#include <gtest/gtest.h>

#include <deque>

#include "Engine/Scripting/Api/DataPath.h"
#include "Engine/Scripting/Api/LoggedTriggerValues.h"
#include "Engine/Scripting/Api/LuaApiBinding.h"
#include "Engine/Scripting/Lua/LuaScriptingEngine.h"
#include "Engine/Simulation/Input/InputProxy.h"
#include "RuntimeTesting.h"
#include "platform/log/Log.h"
#include "proto/support/Message.h"
#include "vorn/engine/data.pb.h"

namespace {
using namespace VORN::Engine::Scripting;
using namespace VORN::Engine::Scripting::Testing;
using VORN::Platform::CapturingLogSink;
using VORN::Platform::LogLevel;
using VORN::Scenes::LevelPlayer::DefaultTriggerBuiltIn;
using VORN::Scenes::LevelPlayer::QuarneScriptingEngineProvider;

// A proxy with a trigger-data log: it hands back recorded values by key in order (as a replay
// that agrees with its log does) and keeps what is logged and every recorded call.
class LogProxy final : public VORN::Engine::Simulation::InputProxy {
 public:
  std::deque<std::pair<std::string, std::vector<std::uint8_t>>> Replay;
  std::deque<std::pair<std::string, std::string>> ReplayText;
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> Logged;
  std::vector<std::pair<std::string, std::string>> LoggedText;
  std::vector<std::pair<std::string, std::string>> Calls;

  bool DequeueTriggerData(const std::string& key, std::vector<std::uint8_t>& value) override {
    // Only the front entry can match. A different key at the front leaves the queue as it is and
    // returns false, which a caller sees exactly as "nothing recorded", so the order in which a
    // test fills the queue matters.
    if (Replay.empty() || Replay.front().first != key) return false;
    value = Replay.front().second;
    Replay.pop_front();
    return true;
  }
  void EnqueueTriggerData(const std::string& key, const std::vector<std::uint8_t>& value) override { Logged.emplace_back(key, value); }
  bool DequeueTriggerData(const std::string& key, std::string& value) override {
    if (ReplayText.empty() || ReplayText.front().first != key) return false;
    value = ReplayText.front().second;
    ReplayText.pop_front();
    return true;
  }
  void EnqueueTriggerData(const std::string& key, const std::string& value) override { LoggedText.emplace_back(key, value); }
  void RecordOrCheckTriggerFunctionCall(const std::string& name, const std::string* returnValue) override {
    Calls.emplace_back(name, returnValue ? *returnValue : "<none>");
  }
  bool NextFrame(VORN::Engine::Simulation::FrameInput*&) override { return false; }
  void RecordInput(const VORN::Engine::Simulation::OneInput&) override {}
  void RecordCheckPoint(const std::string&, std::int32_t, const std::map<std::int32_t, std::vector<std::uint8_t>>&) override {}
  VORN::Platform::Routine Finish() override { co_return; }
};

// The determinism log is kept: level code then reaches its DebugApi table.
struct LoggingHost : VORN::Scenes::LevelPlayer::LuaEngineHost {
  bool EnableDebugDeterministicLog() const override { return true; }
};

// Members are built in this order and destroyed in reverse, and that order matters. `host`
// precedes `provider`, whose constructor takes its address. `runtime` comes last so that it goes
// first, while the entity manager, proxy, level data and scripts it was given pointers to still
// exist.
struct RecordedFixture : ::testing::Test {
  RecordedFixture() : provider(std::string(DefaultTriggerBuiltIn()), &host) {}
  // The world holds pointers into the fixture, so a test whose script reads level data must fill
  // `data` before calling this. ASSERT_TRUE in a helper returns from the helper alone: after a
  // failed Install the test body carries on with a runtime that was never initialized.
  void Load(const std::string& script) {
    scripts = {{"Level", script}};
    ScriptingSystem::World world;
    world.EntityManager = &entities;
    world.Inputs = &proxy;
    world.ScriptData = &scripts;
    world.ProtoData = &data;
    runtime = std::make_unique<ScriptingSystem>(world, &provider);
    ASSERT_TRUE(LuaApiBinding::Install(*runtime));
    runtime->Initialize();
  }
  VORN::Platform::Ecs::EntityManager entities;
  LoggingHost host;
  QuarneScriptingEngineProvider provider;
  LogProxy proxy;
  vorn::engine::proto::DataFile data;
  std::vector<NamedScript> scripts;
  std::unique_ptr<ScriptingSystem> runtime;
};

// The recorded text is the return value followed by the arguments, joined with commas. A nil
// return value leaves its place empty, so F with argument 3 gives ",3", and G gives
// "True,2.5,x,False". Numbers lose a zero fraction: M's 1.0 becomes "1".
TEST_F(RecordedFixture, InterfaceCallsAreRecordedAsTheTextOfTheirValues) {
  CapturingLogSink log;
  Load(R"(
    local r = DebugApi.RecordOrCheckTriggerFunctionCall
    local results = {}
    local function add(v) results[#results + 1] = tostring(v) end
    add(r("F", nil, {3}))
    add(r("G", true, {2.5, "x", false}))
    add(r("H", VORN.TriggeringUnit, {}))
    add(r("I", VORN.TriggeringUnit))
    add(r("J", VORN.TriggeringJoystickAxes, {7}))
    add(r("K", print, {print}))
    add(r("L", nil, {{}}))
    add(r("M", 1.0))
    RESULTS = table.concat(results, " ")
  )");
  // H, I, K and L are missing: a value without a text form drops the whole call, not just its own
  // part. L shows this for an argument, since its return value is a plain nil.
  EXPECT_EQ(proxy.Calls, (std::vector<std::pair<std::string, std::string>>{
                             {"F", ",3"}, {"G", "True,2.5,x,False"}, {"J", "(0,0),7"}, {"M", "1"}}));
  // A Unit has no text and is never warned about; another type is warned about once a run.
  const auto warnings = log.Messages(LogLevel::Warning);
  EXPECT_EQ(std::count(warnings.begin(), warnings.end(), "Trigger function call with return value type function is not recorded."),
            1);
  EXPECT_EQ(std::count(warnings.begin(), warnings.end(), "Trigger function call with return value type table is not recorded."),
            1);
  EXPECT_TRUE(log.Messages(LogLevel::Exception).empty());
}

TEST_F(RecordedFixture, OutsideValuesAreReplayedByKeyOrLoggedLive) {
  // Get takes no proxy, so the runtime has to be loaded first, even with an empty script: that is
  // what connects the logged values to `proxy`.
  Load("");
  int produced = 0;
  auto live = [&] {
    ++produced;
    return std::int32_t{42};
  };
  // Nothing recorded: the live value is logged under its key.
  EXPECT_EQ(LoggedTriggerValues::Get("GetLuaMemorySize", std::function<std::int32_t()>(live)), 42);
  ASSERT_EQ(proxy.Logged.size(), 1u);
  EXPECT_EQ(proxy.Logged[0], (std::pair<std::string, std::vector<std::uint8_t>>{"GetLuaMemorySize", {42, 0, 0, 0}}));
  // A recorded value under the key is returned without asking for the live one.
  proxy.Replay.emplace_back("GetLuaMemorySize", std::vector<std::uint8_t>{7, 1, 0, 0});
  // 263 is 7 + 1 * 256, read from the bytes lowest first; the live source would have given 42.
  EXPECT_EQ(LoggedTriggerValues::Get("GetLuaMemorySize", std::function<std::int32_t()>(live)), 263);
  EXPECT_EQ(produced, 1);
  // Typed images: a point is two floats, and the fixed-point pair two raw 64-bit values.
  const ScriptingSystem::Float2 point =
      LoggedTriggerValues::Get("GetScrollPosition2D", std::function<ScriptingSystem::Float2()>([] {
                                 return ScriptingSystem::Float2{1.5f, -2};
                               }));
  EXPECT_EQ(point, (ScriptingSystem::Float2{1.5f, -2}));
  EXPECT_EQ(proxy.Logged.back().second.size(), 8u);
  // Strings: an absent live value is the empty string; replayed text comes back as recorded.
  EXPECT_EQ(LoggedTriggerValues::Get("GetUserId", std::function<std::optional<std::string>()>([] { return std::nullopt; })), "");
  EXPECT_EQ(proxy.LoggedText.back(), (std::pair<std::string, std::string>{"GetUserId", ""}));
  proxy.ReplayText.emplace_back("GetUserName", "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(LoggedTriggerValues::Get("GetUserName", std::function<std::optional<std::string>()>([] { return "live"; })),
            "\xC3\xA9t\xC3\xA9");
  // A replayed image too short for its value is a broken replay, not a read past the end.
  proxy.Replay.emplace_back("IsOnline", std::vector<std::uint8_t>{});
  // A bool needs one byte and gets none; the float below needs four and gets three. The proxy pops
  // an entry as it hands it over, so the failed read leaves the queue empty and the next key is at
  // the front.
  EXPECT_THROW(LoggedTriggerValues::Get("IsOnline", std::function<bool()>([] { return true; })), std::runtime_error);
  proxy.Replay.emplace_back("GetCameraPitch", std::vector<std::uint8_t>{1, 2, 3});
  EXPECT_THROW(LoggedTriggerValues::Get("GetCameraPitch", std::function<float()>([] { return 1.0f; })), std::runtime_error);
}

// Builds level data in which "Archer" occurs twice, with level 3 and then level 4, and is
// otherwise alike in both entries. Reading level 4 therefore proves that the last entry won, while
// the other fields read the same from either.
vorn::engine::proto::DataFile SampleData() {
  vorn::engine::proto::DataFile data;
  auto* archer = data.add_units();
  archer->set_key("Archer");
  archer->mutable_value()->set_level(3);
  archer->mutable_value()->set_display_name("Archer of the West");
  archer->mutable_value()->add_dependent_units("Arrow");
  archer->mutable_value()->mutable_health_bar()->set_type(vorn::engine::proto::Unit_HealthBarOption_HealthBarType_HERO);
  archer->mutable_value()->mutable_health_bar()->set_show_when_full(true);
  // A key given twice: the last entry is the map's value.
  auto* again = data.add_units();
  again->set_key("Archer");
  // The copy has to precede set_level, or it would put level 3 back.
  again->mutable_value()->CopyFrom(archer->value());
  again->mutable_value()->set_level(4);
  return data;
}

TEST(DataPathTest, ReadsNumbersAndStringsAndValidatesPaths) {
  const vorn::engine::proto::DataFile data = SampleData();
  using Steps = std::vector<std::string>;
  EXPECT_EQ(DataPath::GetValue(data, {"units", "Archer", "level"}), ScriptObject(4.0));
  EXPECT_EQ(DataPath::GetValue(data, {"units", "Archer", "displayName"}), ScriptObject(std::string("Archer of the West")));
  EXPECT_EQ(DataPath::GetValue(data, {"units", "Archer", "display_name"}), ScriptObject(std::string("Archer of the West")));
  EXPECT_EQ(DataPath::GetValue(data, {"units", "Archer", "healthBar", "type"}), ScriptObject(3.0));
  EXPECT_EQ(DataPath::GetValue(data, {"units", "Archer", "dependentUnits", " 0"}), ScriptObject(std::string("Arrow")));
  // baseUnit was never set: a string field in that state reads as the empty string instead of
  // raising an error.
  EXPECT_EQ(DataPath::GetValue(data, {"units", "Archer", "baseUnit"}), ScriptObject(std::string()));

  struct Case {
    Steps steps;
    bool valid;
  };
  // A path is valid when each of its steps can be taken, whatever it ends on, so a message or an
  // absent map key passes. A step that parses as a 32-bit number is an index: "+0 " is 0, "-1" and
  // "1" fall outside the one-element list, and "99999999999" exceeds 2147483647.
  const Case cases[] = {
      {{}, true},
      {{"units"}, true},
      {{"units", "Nobody"}, true},               // an absent key: no value, but the walk applies
      {{"units", "Nobody", "level"}, false},     // a step from no value
      {{"units", "0"}, false},                   // a numeric step into a map
      {{"units", "Archer", "dependentUnits", "-1"}, false},
      {{"units", "Archer", "dependentUnits", "1"}, false},
      {{"units", "Archer", "dependentUnits", "+0 "}, true},
      {{"units", "Archer", "dependentUnits", "99999999999"}, false},  // not a 32-bit number, so a name
      {{"units", "Archer", "nothing"}, false},
      {{"units", "Archer", "level", "x"}, false},
      {{"settings", "anything"}, false},
  };
  for (const Case& c : cases) {
    std::string text;
    for (const auto& step : c.steps) text += "[" + step + "]";
    SCOPED_TRACE(text);
    EXPECT_EQ(DataPath::Validate(data, c.steps), c.valid);
  }
  try {
    // The path is valid but ends on a bool, so the error differs from the one for a path that
    // can't be walked. A try block is used since EXPECT_THROW doesn't check the message;
    // ADD_FAILURE covers the case in which nothing is thrown.
    DataPath::GetValue(data, {"units", "Archer", "healthBar", "showWhenFull"});
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "GetValueFromDataPath: [units.Archer.healthBar.showWhenFull] doesn't reference a number or string value");
  }
  try {
    DataPath::GetValue(data, {"units", "Ghost", "level"});
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "GetValueFromDataPath: [units.Ghost.level] is not a valid data path");
  }
  // The empty path passes Validate, but it ends on the whole message, which is no number or
  // string.
  EXPECT_THROW(DataPath::GetValue(data, {}), std::runtime_error);
}

TEST(DataPathTest, ReadingAPathThroughUnsetMessagesLeavesTheDataAsItWas) {
  vorn::engine::proto::DataFile data = SampleData();
  const vorn::engine::proto::DataFile before = data;
  EXPECT_TRUE(DataPath::Validate(data, {"settings"}));
  // The walk passes through an unset message here: keyMappings is looked up although the data
  // holds no inputSettings.
  EXPECT_TRUE(DataPath::Validate(data, {"inputSettings", "keyMappings"}));
  EXPECT_TRUE(DataPath::Validate(data, {"units", "Archer", "components"}));
  EXPECT_THROW(DataPath::GetValue(data, {"units", "Archer", "components"}), std::runtime_error);
  // Presence is checked field by field because a walk that used mutable accessors would create
  // these messages, empty but present.
  EXPECT_FALSE(data.has_settings());
  EXPECT_FALSE(data.has_input_settings());
  EXPECT_FALSE(data.units(1).value().has_components());
  EXPECT_TRUE(VORN::Proto::Equals(data, before));
}

TEST_F(RecordedFixture, DataPathsFromLua) {
  data = SampleData();
  // The list passed under pcall mixes a string with the number 1. It is refused as invalid
  // arguments, not as an invalid data path.
  Load(R"(
    LEVEL = VORN.GetValueFromDataPath({ "units", "Archer", "level" })
    VALID = VORN.ValidateDataPath({ "units", "Archer", "displayName" })
    local ok, err = pcall(VORN.GetValueFromDataPath, { "units", 1 })
    ERR = err
  )");
  auto* engine = dynamic_cast<QuarneScriptingEngineProvider::QuarneScriptingEngine*>(runtime->GetScriptingEngine());
  CapturingLogSink log;
  // The chunk reports through error(), whose text ends up in the exception log. On a match it
  // raises "as expected"; otherwise it raises the three values, which the last check prints.
  const ScriptObject result = engine->Evaluate(
      "if LEVEL == 4 and VALID == true and ERR == 'invalid arguments to VORN.Engine.Scripting.ScriptingSystem.ScriptingApi."
      "GetValueFromDataPath!' then error('as expected') end error(tostring(LEVEL) .. ' ' .. tostring(VALID) .. ' ' .. tostring(ERR))",
      "check");
  ASSERT_EQ(log.Messages(LogLevel::Exception).size(), 1u);
  EXPECT_NE(log.Messages(LogLevel::Exception)[0].find("as expected"), std::string::npos) << log.Messages(LogLevel::Exception)[0];
}

TEST(DeprecationTest, OncePerNameAsAnErrorWhenOlderThanTheThreshold) {
  CapturingLogSink log;
  // Notices already given are remembered beyond one test, so the names are forgotten at the start
  // and again at the end, which keeps tests independent of the order they run in.
  DataPath::ForgetDeprecationNotices();
  DataPath::LogDeprecation("RemoveUnit", "2021-10-21", "Use RemoveUnitSync() instead.", "2026-10-28");
  DataPath::LogDeprecation("RemoveUnit", "2021-10-21", "Use RemoveUnitSync() instead.", "2026-10-28");
  // The first name is older than the threshold passed as the last argument and gives an error;
  // this one is a day newer than it and gives a warning. Repeating a name gives nothing more.
  DataPath::LogDeprecation("SelectUnit", "2026-10-29", "Use SelectUnitSync() instead.", "2026-10-28");
  EXPECT_EQ(log.Messages(LogLevel::Error),
            (std::vector<std::string>{"[DEPRECATED-2021-10-21] RemoveUnit is deprecated. Use RemoveUnitSync() instead."}));
  EXPECT_EQ(log.Messages(LogLevel::Warning),
            (std::vector<std::string>{"[DEPRECATED-2026-10-29] SelectUnit is deprecated. Use SelectUnitSync() instead."}));
  const std::string threshold = DataPath::DeprecationErrorThreshold();
  // Ten characters is the year-month-day form with leading zeros, in which comparing strings also
  // compares dates; the check below relies on that.
  ASSERT_EQ(threshold.size(), 10u);
  EXPECT_LT(std::string("2021-10-21"), threshold);
  DataPath::ForgetDeprecationNotices();
}

}  // namespace
