// The Lua engine's bridges for the UI and the scripting interface: data bindings, UI states and
// their expressions, table conversions (JSON and level data included), analytics reports and the
// level's custom data, on a real Lua 5.4 state with the built-in trigger script.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "Engine/Scripting/Compiler/UserDataData.h"
#include "Engine/Scripting/Lua/LuaScriptingEngine.h"
#include "Engine/Ui/InGameUILayoutComponent.h"
#include "platform/analytics/EventLogger.h"
#include "proto/support/Binary.h"
#include "proto/support/Json.h"
#include "tests/proto/WireFragments.h"
#include "vorn/engine/data.pb.h"

namespace {
using namespace VORN::Engine::Scripting;
using VORN::Engine::Ui::InGameUILayoutComponent;
using VORN::Platform::AnalyticsReport;
using VORN::Platform::AnalyticsValue;
using VORN::Platform::EventLogger;
using VORN::Scenes::LevelPlayer::DefaultTriggerBuiltIn;
using LuaEngine = VORN::Scenes::LevelPlayer::QuarneScriptingEngineProvider::QuarneScriptingEngine;

// Each test builds its own fixture, so no Lua global, binding or analytics report carries over
// from one test to another. Values held by the engine arrive as ScriptHandle, whose Ref is an
// integer key into the Lua registry. Eval and SetGlobal fetch the value by that key, and the
// reference lasts until Dispose is called.
struct Fixture {
  LuaEngine engine{std::string(DefaultTriggerBuiltIn()), {}};
  std::vector<AnalyticsReport> reports;
  EventLogger::Sink previous;

  // Without user data the custom data queries return an absent value. A test that passes a pointer
  // has to keep the object alive for as long as the fixture.
  explicit Fixture(const VORN::Engine::Data::UserDataData* userData = nullptr) {
    engine.Initialize(nullptr, nullptr, userData, "", 7, nullptr, nullptr);
    // The sink is set after Initialize, so reports[0] is the first report a test causes itself.
    // The lambda captures this, so the fixture must stay at one address while the sink is
    // installed.
    previous = EventLogger::SetSink([this](const AnalyticsReport& report) { reports.push_back(report); });
  }
  // The body of a destructor runs before the members are destroyed, so the sink that writes to
  // reports is replaced while the vector still exists. Fixtures that overlap must end in reverse
  // order for the right sink to come back.
  ~Fixture() { EventLogger::SetSink(previous); }

  // The value of a chunk's first result (the caller disposes it).
  ScriptObject Run(const std::string& code) { return engine.Evaluate(code, "test"); }
  // The text form (tostring) of an expression.
  std::string Eval(const std::string& code) {
    // The conversion happens in Lua, so a number, boolean or nil also arrives as a string:
    // "#Empty" becomes "return tostring(#Empty)" and gives "0". The code must therefore be an
    // expression, not a statement.
    const ScriptObject result = engine.Evaluate("return tostring(" + code + ")", "test");
    lua_State* L = engine.State();
    if (!engine.IsLuaFunction(result) && !std::holds_alternative<ScriptHandle>(result)) return "<none>";
    lua_rawgeti(L, LUA_REGISTRYINDEX, static_cast<int>(std::get<ScriptHandle>(result).Ref));
    // The pointer from lua_tostring belongs to Lua and is only sure to be valid while the value is
    // on the stack, so the text is copied before the pop.
    std::string text = lua_tostring(L, -1);
    lua_pop(L, 1);
    engine.Dispose(result);
    return text;
  }
  // Sets a global to a held object, so that Lua can look at what an operation returned.
  void SetGlobal(const char* name, const ScriptObject& object) {
    lua_State* L = engine.State();
    // std::get throws when the object is not a handle, so a result that may be absent has to be
    // checked first. lua_setglobal pops the pushed value, which leaves the stack balanced, and the
    // caller still has to dispose the handle.
    lua_rawgeti(L, LUA_REGISTRYINDEX, static_cast<int>(std::get<ScriptHandle>(object).Ref));
    lua_setglobal(L, name);
  }
};

TEST(LuaDataBindings, WatchedPathsPublishTheirChangesAndRemovedOnesLeaveTheMap) {
  Fixture f;
  const ScriptObject hud = f.Run("Hud = { gold = 10, name = 'Keep', shown = true, waves = { 'a', 'b' }, "
                                 "['3'] = 'text key' } return Hud");
  f.engine.RegisterDataBindingVariable("hud", hud);
  // The first part of a path names a bound variable and the rest are keys. Besides plain fields,
  // the paths cover a list item, a number that exists only as a text key, a step through a missing
  // table and a variable that was never bound.
  for (const char* path : {"hud.gold", "hud.name", "hud.shown", "hud.waves.2", "hud.3", "hud.missing.deep", "nobody.x"})
    f.engine.RegisterDataBindingPath(path);
  auto values = f.engine.GetDataBindingValues();
  ASSERT_NE(values, nullptr);
  // Paths that lead nowhere still get an entry, of type Nil. All seven are therefore present, and
  // the at() calls below do not throw.
  ASSERT_EQ(values->size(), 7u);
  EXPECT_EQ(values->at("hud.gold").Type, ScriptValueType::Number);
  EXPECT_EQ(values->at("hud.gold").NumberValue, 10);
  EXPECT_EQ(values->at("hud.name").StringValue, "Keep");
  EXPECT_EQ(values->at("hud.shown").StringValue, "true");
  EXPECT_EQ(values->at("hud.waves.2").StringValue, "b");
  EXPECT_EQ(values->at("hud.3").StringValue, "text key");  // no item 3: the text key
  EXPECT_EQ(values->at("hud.missing.deep").Type, ScriptValueType::Nil);
  EXPECT_EQ(values->at("nobody.x").Type, ScriptValueType::Nil);

  // The binding refers to the same table as the global Hud, so writes from a script show without
  // registering again. A field set to nil keeps its entry as Nil, while a removed path loses its
  // entry altogether.
  f.Run("Hud.gold = 25 Hud.name = nil");
  f.engine.RemoveDataBindingPath("hud.waves.2");
  values = f.engine.GetDataBindingValues();
  EXPECT_EQ(values->at("hud.gold").NumberValue, 25);
  EXPECT_EQ(values->at("hud.name").Type, ScriptValueType::Nil);
  EXPECT_EQ(values->count("hud.waves.2"), 0u);
  // A path registered many times is watched once; removing it once ends the watch.
  for (int i = 0; i < 10000; ++i) f.engine.RegisterDataBindingPath("hud.gold");
  // By now the path has been registered 10,001 times. If registrations were counted, this single
  // removal would leave it watched and the count below would be 1.
  f.engine.RemoveDataBindingPath("hud.gold");
  f.Run("Hud.gold = 99");
  EXPECT_EQ(f.engine.GetDataBindingValues()->count("hud.gold"), 0u);

  // EXPECT_THROW checks only the type of the exception, so the inner handler compares the message
  // and then throws it again for the outer check.
  EXPECT_THROW(
      {
        try {
          f.engine.RegisterDataBindingVariable("x", ScriptObject(2.0));
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "Only allowed to bind to a Lua table.");
          throw;
        }
      },
      std::runtime_error);
  EXPECT_THROW(f.engine.RegisterDataBindingVariable("x", ScriptObject{}), std::runtime_error);
  f.engine.Dispose(hud);
}

TEST(LuaStates, ExpressionsReadStatesAndChangedStatesAreReportedOnce) {
  Fixture f;
  // The engine keeps the state roots only as identities: two bare frames on canvas nodes do.
  VORN::Platform::Canvas::Canvas canvas;
  InGameUILayoutComponent& first = InGameUILayoutComponent::AddTo(canvas.Root().CreateChild("first"));
  InGameUILayoutComponent& second = InGameUILayoutComponent::AddTo(canvas.Root().CreateChild("second"));
  const ScriptObject a = f.engine.NewState(&first);
  const ScriptObject b = f.engine.NewState(&second);
  std::vector<InGameUILayoutComponent*> modified;
  // Creating a state does not mark it as modified.
  f.engine.GetModifiedStates(modified);
  EXPECT_TRUE(modified.empty());

  // The state created second is written first, so the order reported below can't be mistaken for
  // the order of creation. Each state is written twice and must still be listed once.
  f.engine.SetStateNumberValue(b, "health", 30);
  f.engine.SetStateNumberValue(b, "maxHealth", 120);
  f.engine.SetStateStringValue(a, "label", "Tower");
  f.engine.SetStateBoolValue(a, "shown", true);
  // The fields of a state read as plain variables in its expressions: 30 / 120 is 0.25. The
  // expression is kept and evaluated again later, after health has changed.
  const ScriptObject fraction = f.engine.CreateStateExpression(b, "health / maxHealth");
  EXPECT_DOUBLE_EQ(f.engine.EvaluateStateExpressionNumberValue(fraction), 0.25);
  const ScriptObject label = f.engine.CreateStateExpression(a, "label .. '!'");
  EXPECT_EQ(f.engine.EvaluateStateExpressionStringValue(label), "Tower!");
  // Names the state does not hold are looked up among the Lua globals, so math and the state's own
  // field shown work in one expression.
  const ScriptObject globals = f.engine.CreateStateExpression(a, "math.max(2, 3) == 3 and shown");
  EXPECT_TRUE(f.engine.EvaluateStateExpressionBoolValue(globals));
  f.engine.GetModifiedStates(modified);
  EXPECT_EQ(modified, (std::vector<InGameUILayoutComponent*>{&second, &first}));  // first-modified order

  // Statements write the state; an equal value is no change.
  const ScriptObject statements = f.engine.CreateStateExpression(b, "health = health + 10");
  // Health goes from 30 to 40 here, which marks the second state as modified again.
  f.engine.RunStateStatements(statements);
  f.engine.SetStateStringValue(a, "label", "Tower");
  std::vector<InGameUILayoutComponent*> again;
  // The earlier call emptied the record of changes, so only changes made since then count. The
  // first state is missing because its label was set to the value it already had.
  f.engine.GetModifiedStates(again);
  EXPECT_EQ(again, (std::vector<InGameUILayoutComponent*>{&second}));
  EXPECT_DOUBLE_EQ(f.engine.EvaluateStateExpressionNumberValue(fraction), 40.0 / 120.0);

  // Handles of the wrong kind are ignored or read as nothing.
  f.engine.SetStateNumberValue(ScriptObject{}, "x", 1);
  f.engine.SetStateNumberValue(ScriptObject(std::string("text")), "x", 1);
  // The handle is a valid one, but it refers to a state and not to an expression, so it reads as
  // false instead of raising an error.
  EXPECT_FALSE(f.engine.EvaluateStateExpressionBoolValue(a));
  EXPECT_EQ(f.engine.EvaluateStateExpressionNumberValue(ScriptObject(5.0)), 0);
  EXPECT_EQ(f.engine.EvaluateStateExpressionStringValue(ScriptObject{}), "");
  f.engine.RunStateStatements(ScriptObject{});
  // Bad expression text and a failing expression reach the caller.
  EXPECT_THROW(f.engine.CreateStateExpression(a, "health +* 2"), std::runtime_error);
  // This text is valid Lua, so creating the expression succeeds. It fails only when evaluated,
  // because nothing is nil and a nil value can't be indexed.
  const ScriptObject failing = f.engine.CreateStateExpression(a, "nothing.field");
  EXPECT_THROW(f.engine.EvaluateStateExpressionNumberValue(failing), std::runtime_error);
  for (const ScriptObject& o : {a, b, fraction, label, globals, statements, failing}) f.engine.Dispose(o);
}

TEST(LuaConversions, TablesFromHostValuesAndBack) {
  Fixture f;
  const ScriptArgument items[] = {std::int32_t{3}, std::string("x"), true, 1.5f};
  const ScriptObject list = f.engine.ToLuaTable(items);
  f.SetGlobal("List", list);
  // Lua's concatenation takes numbers but not booleans, hence the tostring around the third item.
  // The value 1.5 is exact in a float, so its text has no rounding digits.
  EXPECT_EQ(f.Eval("#List .. ':' .. List[1] .. List[2] .. tostring(List[3]) .. List[4]"), "4:3xtrue1.5");
  const ScriptObject empty = f.engine.ToLuaTable({});
  f.SetGlobal("Empty", empty);
  EXPECT_EQ(f.Eval("#Empty"), "0");

  const ScriptObject pairs = f.engine.ToStringKeyValueLuaTable({{"a", "1"}, {"b", "two"}});
  f.SetGlobal("Pairs", pairs);
  EXPECT_EQ(f.Eval("Pairs.a .. Pairs.b"), "1two");
  const ScriptObject none = f.engine.ToStringKeyValueLuaTable({});
  ASSERT_TRUE(std::holds_alternative<ScriptHandle>(none));  // an empty table, not absent
  f.SetGlobal("None", none);
  // The length operator would miss text keys, while next returns nil only for a table with no keys
  // at all.
  EXPECT_EQ(f.Eval("next(None)"), "nil");

  // The table member is Lua source text. An expected nullopt means the value is not a table, which
  // differs from the empty list that an empty table gives.
  struct Case {
    const char* table;
    std::optional<std::vector<std::string>> list;
  };
  const Case cases[] = {
      {"{'a', 'b', 'c'}", std::vector<std::string>{"a", "b", "c"}},
      {"{}", std::vector<std::string>{}},
      {"{1, 2.5, true}", std::vector<std::string>{"1", "2.5", "true"}},
      {"5", std::nullopt},
      // A length that raises is never asked: the raw length counts.
      {"setmetatable({'a'}, {__len = function() error('no') end, __index = function() error('no') end})",
       std::vector<std::string>{"a"}},
  };
  for (const Case& c : cases) {
    const ScriptObject table = f.Run(std::string("return ") + c.table);
    EXPECT_EQ(f.engine.LuaTableToStringList(table), c.list) << c.table;
    if (std::holds_alternative<ScriptHandle>(table)) f.engine.Dispose(table);
  }
  // Items 1, 2 and 4: as many as the length operator reports, the missing one empty.
  const ScriptObject holes = f.Run("local t = {'a', 'b'} t[4] = 'd' return t");
  const auto list4 = f.engine.LuaTableToStringList(holes);
  ASSERT_TRUE(list4.has_value());
  // Lua may report any border as the length of a table with holes. Item 3 is nil here, so both 2
  // and 4 are correct answers and the test accepts either.
  ASSERT_TRUE(list4->size() == 2 || list4->size() == 4);
  if (list4->size() == 4) {
    EXPECT_EQ((*list4)[2], "");
  }
  EXPECT_EQ(f.engine.LuaTableToStringList(ScriptObject{}), std::nullopt);
  for (const ScriptObject& o : {list, empty, pairs, none, holes}) f.engine.Dispose(o);
}

TEST(LuaConversions, JsonBecomesTablesAndBadJsonIsAnError) {
  Fixture f;
  const ScriptObject table = f.engine.JsonToLuaTable(
      R"({"name": "Keep \"1\"\n", "waves": [1, 2.5, -3e2, true, null, {"x": []}], "u": "\u00e9\ud83d\ude00\ud800"})");
  f.SetGlobal("J", table);
  EXPECT_EQ(f.Eval("J.name"), "Keep \"1\"\n");
  // A JSON number without fraction or exponent becomes a Lua integer. The exponent makes -3e2 a
  // float, which Lua prints as -300.0.
  EXPECT_EQ(f.Eval("math.type(J.waves[1]) .. math.type(J.waves[2]) .. J.waves[3]"), "integerfloat-300.0");
  // A null leaves its place empty but still counts as an item, so the object after it stays at
  // index 6.
  EXPECT_EQ(f.Eval("J.waves[4] and J.waves[5] == nil and #J.waves[6].x == 0"), "true");
  EXPECT_EQ(f.Eval("J.u"), "\xc3\xa9\xf0\x9f\x98\x80\xef\xbf\xbd");  // a lone surrogate is U+FFFD
  f.engine.Dispose(table);

  // Each text breaks the JSON grammar in its own way, among them a trailing comma, a missing
  // colon, an unfinished word, a second value after the first and an unknown escape.
  const char* bad[] = {"", "{", "[1,]", "{\"a\" 1}", "tru", "\"unterminated", "[1] 2", "{\"a\":\x01}", "\"\\q\"", "01x"};
  for (const char* text : bad) EXPECT_THROW(f.engine.JsonToLuaTable(text), std::runtime_error) << text;
  // Deep nesting fails as a script error; the engine goes on.
  EXPECT_THROW(f.engine.JsonToLuaTable(std::string(200000, '[')), std::runtime_error);
  // Bytes that are not UTF-8 pass through strings untouched.
  const ScriptObject raw = f.engine.JsonToLuaTable("[\"\xff\xfe\"]");
  f.SetGlobal("R", raw);
  // A length of 2 shows that neither byte was dropped or replaced, since U+FFFD takes three bytes
  // in UTF-8.
  EXPECT_EQ(f.Eval("#R[1]"), "2");
  f.engine.Dispose(raw);
}

TEST(LuaConversions, LevelDataReachesScriptsInItsJsonForm) {
  Fixture f;
  vorn::engine::proto::DataFile data;
  ASSERT_TRUE(VORN::Proto::ParseJson(R"({"units": {"Tower": {"components": {"health": {"maxHealth": 40}}}}})", data).ok());
  // The engine takes level data in its binary form. The JSON above only makes the message easy to
  // write, yet scripts find the fields under the same names.
  const ScriptObject game = f.engine.ToGameData(VORN::Proto::ToBinary(data));
  f.SetGlobal("G", game);
  EXPECT_EQ(f.Eval("G.units.Tower.components.health.maxHealth"), "40");
  f.engine.Dispose(game);
  // Each of these bytes says that another one follows, so the data ends in the middle of the first
  // field tag and can't be parsed.
  EXPECT_THROW(f.engine.ToGameData("\xff\xff\xff"), std::runtime_error);

  // A field the schema does not know is passed over.
  const ScriptObject extended = f.engine.ToGameData(VORN::Test::VarintField(900, 1) + VORN::Proto::ToBinary(data));
  f.SetGlobal("E", extended);
  EXPECT_EQ(f.Eval("E.units.Tower.components.health.maxHealth"), "40");
  f.engine.Dispose(extended);
  // Two bytes a message: an event macro (field 22) of 1,200,000 empty events, 2.4 MB within the
  // byte bound, is refused before it is built (it would take some 280 MB).
  std::string events;
  for (int i = 0; i < 1200000; ++i) events += VORN::Test::LengthField(1, "");
  const std::string dense = VORN::Test::LengthField(22, VORN::Test::LengthField(1, "bomb") + VORN::Test::LengthField(2, events));
  try {
    f.engine.ToGameData(dense);
    ADD_FAILURE() << "the dense level data was decoded";
  } catch (const std::runtime_error& error) {
    // 1,200,000 events are more than the 1,048,576 messages allowed, so the count is what refuses
    // the data. Only this part of the message is compared.
    EXPECT_NE(std::string(error.what()).find("may hold 1048576 messages, and holds more"), std::string::npos) << error.what();
  }
}

TEST(LuaAnalytics, EventsAndUserPropertiesReachTheLogger) {
  Fixture f;
  f.engine.LogEvent("Start", ScriptObject{});
  // Five of the six entries have text keys, and the one under the number 1 is left out. The nested
  // table keeps its key but arrives as an empty value.
  const ScriptObject params = f.Run("return { wave = 3, ratio = 0.5, boss = true, name = 'Ogre', [1] = 'skipped', t = {} }");
  f.engine.LogEvent("Wave", params);
  ASSERT_EQ(f.reports.size(), 2u);
  EXPECT_EQ(f.reports[0].Type, AnalyticsReport::Kind::EventJson);
  EXPECT_EQ(f.reports[0].Json, "");
  const auto& p = f.reports[1].Parameters;
  EXPECT_EQ(p.size(), 5u);  // text keys only
  // The Lua subtype decides the reported type: the integer 3 arrives as a 64-bit integer and 0.5
  // as a double.
  EXPECT_EQ(p.at("wave"), AnalyticsValue(std::int64_t{3}));
  EXPECT_EQ(p.at("ratio"), AnalyticsValue(0.5));
  EXPECT_EQ(p.at("boss"), AnalyticsValue(true));
  EXPECT_EQ(p.at("name"), AnalyticsValue(std::string("Ogre")));
  EXPECT_EQ(p.at("t"), AnalyticsValue{});
  try {
    f.engine.LogEvent("Bad", ScriptObject(5.0));
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Event value must be a lua table.");
  }

  const ScriptObject whole = f.Run("return 7");
  const ScriptObject fractional = f.Run("return 7.5");
  const ScriptObject text = f.Run("return 'gold'");
  const ScriptObject flag = f.Run("return false");
  f.engine.SetUserProperty("a", whole);
  f.engine.SetUserProperty("b", fractional);
  f.engine.SetUserProperty("c", text);
  f.engine.SetUserProperty("d", ScriptObject(2.0));
  // Two events and four properties make six reports, so the refused event above left none behind.
  ASSERT_EQ(f.reports.size(), 6u);
  EXPECT_EQ(f.reports[2].Type, AnalyticsReport::Kind::UserPropertyLong);
  EXPECT_EQ(f.reports[2].Value, AnalyticsValue(std::int64_t{7}));
  EXPECT_EQ(f.reports[3].Type, AnalyticsReport::Kind::UserProperty);
  EXPECT_EQ(f.reports[4].Value, AnalyticsValue(std::string("gold")));
  EXPECT_EQ(f.reports[5].Value, AnalyticsValue(2.0));
  // A boolean is refused whether Lua holds it or the host passes it directly, and both are spelled
  // with a capital. An absent value adds nothing after the colon.
  const std::pair<ScriptObject, const char*> invalid[] = {{flag, "Invalid user property value: False"},
                                                          {ScriptObject(true), "Invalid user property value: True"},
                                                          {ScriptObject{}, "Invalid user property value: "}};
  for (const auto& [value, message] : invalid) {
    try {
      f.engine.SetUserProperty("e", value);
      ADD_FAILURE() << message;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), message);
    }
  }
  for (const ScriptObject& o : {params, whole, fractional, text, flag}) f.engine.Dispose(o);
}

TEST(LuaCustomData, QueriesFollowTheUserDataTables) {
  {
    // The inner block ends this fixture, and with it its sink, before the second fixture installs
    // its own.
    Fixture none;
    EXPECT_TRUE(std::holds_alternative<std::monostate>(none.engine.GetAllCustomData()));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(none.engine.GetCustomDataByType("T")));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(none.engine.GetCustomDataByInstance("T", "i")));
  }
  vorn::engine::proto::DataFile data;
  ASSERT_TRUE(VORN::Proto::ParseJson(R"({"userDataValues": {"T": {"instances": {
      "default": {"object": {"userDataType": "T", "value": {"properties": [{"name": "hp", "value": {"number": {"value": 1}}}]}}},
      "big": {"object": {"userDataType": "T", "value": {"properties": [{"name": "hp", "value": {"number": {"value": 9}}}]}}}}}}})",
                                     data)
                  .ok());
  // Declared before the fixture, so it is destroyed after the engine that was given its address.
  const VORN::Engine::Data::UserDataData userData(data, false);
  Fixture f(&userData);
  // The chunk's global is gone; the engine keeps the table.
  EXPECT_EQ(f.Eval("customData"), "nil");
  const ScriptObject all = f.engine.GetAllCustomData();
  const ScriptObject type = f.engine.GetCustomDataByType("T");
  const ScriptObject fallback = f.engine.GetDefaultCustomDataByType("T");
  const ScriptObject big = f.engine.GetCustomDataByInstance("T", "big");
  // SetGlobal needs real handles, so the test stops here if one of the queries came back empty.
  for (const ScriptObject* o : {&all, &type, &fallback, &big}) ASSERT_TRUE(std::holds_alternative<ScriptHandle>(*o));
  f.SetGlobal("Default", fallback);
  f.SetGlobal("Big", big);
  EXPECT_EQ(f.Eval("Default.hp .. '/' .. Big.hp"), "1/9");
  // An unknown type, an unknown instance and a known instance name under an unknown type are all
  // answered with an absent value, not an error.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(f.engine.GetCustomDataByType("U")));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(f.engine.GetCustomDataByInstance("T", "small")));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(f.engine.GetCustomDataByInstance("U", "big")));
  // Shared with the user data: a change through one handle shows through another.
  f.Run("Big.hp = 10");
  const ScriptObject again = f.engine.GetCustomDataByInstance("T", "big");
  f.SetGlobal("Again", again);
  EXPECT_EQ(f.Eval("Again.hp"), "10");
  for (const ScriptObject& o : {all, type, fallback, big, again}) f.engine.Dispose(o);
}

}  // namespace
