// The VORN table in a real Lua interpreter: overload choice and defaults, handle equality and
// text, callback identity, trigger registrations running in order, timers and waits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>

#include <lua.hpp>

#include "Engine/Scripting/Api/LuaApiBinding.h"
#include "Engine/Scripting/Lua/LuaScriptingEngine.h"
#include "Engine/Simulation/Components/Components.h"
#include "RuntimeTesting.h"
#include "platform/build/Build.h"
#include "platform/log/Log.h"

namespace {
using namespace VORN::Engine::Scripting;
using namespace VORN::Engine::Scripting::Testing;
using Api = ScriptingSystem::ScriptingApi;
using Unit = ScriptingSystem::Unit;
using VORN::Engine::Simulation::Components::UnitComponent;
using VORN::Platform::CapturingLogSink;
using VORN::Platform::LogLevel;
using VORN::Scenes::LevelPlayer::DefaultTriggerBuiltIn;
using VORN::Scenes::LevelPlayer::QuarneScriptingEngineProvider;

std::vector<std::string> g_records;
void Record(std::string text) { g_records.push_back(std::move(text)); }
std::string PickInt(std::int32_t n) { return "int " + std::to_string(n); }
std::string PickString(std::string s) { return "string " + s; }
std::string PickUnit(Unit unit, float scale, bool flag) {
  return "unit " + unit.ToString() + " " + std::to_string(scale).substr(0, 4) + (flag ? " on" : " off");
}
Unit MakeHandle(std::int32_t index, std::int32_t version) { return Unit(Entity{index, version}); }
// One form of every plain parameter type: the binding reads such calls straight from the stack.
std::string Mix(bool b, std::int32_t i, float f, double d, std::string s, Unit u, ScriptingSystem::Region r,
                ScriptingSystem::Float2 p, ScriptingSystem::Float3 q) {
  return std::string(b ? "T" : "F") + " " + std::to_string(i) + " " + std::to_string(f).substr(0, 4) + " " +
         std::to_string(d).substr(0, 4) + " " + s + " " + u.ToString() + "/" + (u.filter.team ? std::to_string(*u.filter.team) : std::string("-")) + "/" +
         u.filter.name + " " + r.UnsafeEntity.ToString() + " " + std::to_string(p.x + p.y).substr(0, 3) + " " +
         std::to_string(q.x + q.y + q.z).substr(0, 3);
}
ScriptingSystem::Float3 Point(float x) { return {x, x + 1, x + 2}; }
// A number as the functions below saw it.
std::string NumberText(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  if (std::fabs(v) > 1e18) return v > 0 ? "huge" : "-huge";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", v);
  return text;
}
std::string Length(float f) { return NumberText(f); }
std::string Precise(double d) { return NumberText(d); }
std::string Spot(ScriptingSystem::Float3 p) { return NumberText(p.y); }
std::string OwnCheck(float w, float h) { return NumberText(w) + " " + NumberText(h); }
std::string Where(Unit u, ScriptingSystem::Region r) {
  return u.ToString() + (u.filter.team ? "/" + std::to_string(*u.filter.team) : "") +
         (u.filter.name.empty() ? "" : "/" + u.filter.name) + " " + r.UnsafeEntity.ToString();
}

class LuaApiFixture : public ::testing::Test {
 protected:
  LuaApiFixture() : provider(std::string(DefaultTriggerBuiltIn())), timers(entities) {
    g_records.clear();
    registry = ScriptingApiRegistry::Default();
    registry.Add("Record", {"text"}, &Record);
    registry.Add("Pick", {"n"}, &PickInt);
    registry.Add("Pick", {"s"}, &PickString);
    registry.Add("Pick", {"unit", {"scale", 2.5f}, {"flag", false}}, &PickUnit);
    registry.Add("MakeHandle", {"index", "version"}, &MakeHandle);
    registry.Add("Mix", {"b", "i", "f", "d", "s", "u", "r", "p", "q"}, &Mix);
    registry.Add("Point", {"x"}, &Point);
    registry.Add("Where", {"unit", "region"}, &Where);
  }

  // Loads `script` as the level's one module and runs its top level.
  void Load(const std::string& script) {
    scripts = {{"Level", script}};
    ScriptingSystem::World world;
    world.EntityManager = &entities;
    world.Timers = &timers;
    world.ScriptData = &scripts;
    world.UnitTypeName = [](std::int32_t id) { return id == 1 ? std::string("Archer") : std::string("Knight"); };
    runtime = std::make_unique<ScriptingSystem>(world, &provider);
    timers.Runtime = runtime.get();
    ASSERT_TRUE(LuaApiBinding::Install(*runtime, registry));
    // Scripts cannot read a handle's metatable; the tests forge handles with it from here.
    lua_State* L = dynamic_cast<QuarneScriptingEngineProvider::QuarneScriptingEngine*>(runtime->GetScriptingEngine())->State();
    luaL_getmetatable(L, "VORN.Unit");
    lua_setglobal(L, "UNIT_META");
    runtime->Initialize();
  }
  Entity MakeUnit(std::int32_t team, std::int32_t typeId) { return MakeUnitEntity(entities, team, typeId); }
  void Ticks(int count) {
    for (int i = 0; i < count; ++i) {
      ++tick;
      timers.Tick(FP::FromFloat(1.0f / 16), FP::FromFloat(1.0f / 32));
    }
  }

  ScriptingApiRegistry registry;
  VORN::Platform::Ecs::EntityManager entities;
  QuarneScriptingEngineProvider provider;
  FakeTimers timers;
  std::vector<NamedScript> scripts;
  std::unique_ptr<ScriptingSystem> runtime;
  int tick = 0;
};

// Every number the functions take is finite: an infinity or NaN, as an argument (float or
// double, by the typed call or the general path of an overloaded name) or as a field of a point,
// is refused with the binding's text before any conversion; a finite number past any fixed-point
// value saturates. A function that refuses such numbers itself gets them as the script gave them.
TEST_F(LuaApiFixture, NumbersThatAreNotFiniteAreRefusedBeforeAnyConversion) {
  registry.Add("Length", {"f"}, &Length);
  registry.Add("Precise", {"d"}, &Precise);
  registry.Add("Spot", {"p"}, &Spot);
  registry.Add("OwnCheck", {"w", "h"}, &OwnCheck).TakesNonFinite = true;
  Load(R"(
    local u = VORN.MakeHandle(1, 1)
    local function try(name, ...)
      local ok, result = pcall(VORN[name], ...)
      return ok and result or "refused"
    end
    for _, v in ipairs({ 1/0, -1/0, 0/0, 2.5, 1e300, -7, math.maxinteger }) do
      VORN.Record(table.concat({ try("Length", v), try("Precise", v), try("Spot", { x = 0, y = v, z = 0 }),
                                 try("Pick", u, v), try("OwnCheck", v, 1) }, " | "))
    end
  )");
  EXPECT_EQ(g_records, (std::vector<std::string>{
                           "refused | refused | refused | refused | inf 1.00",
                           "refused | refused | refused | refused | -inf 1.00",
                           "refused | refused | refused | refused | nan 1.00",
                           "2.50 | 2.50 | 2.50 | unit 1:1 2.50 off | 2.50 1.00",
                           "huge | huge | huge | unit 1:1 9223 off | huge 1.00",
                           "-7.00 | -7.00 | -7.00 | unit 1:1 -7.0 off | -7.00 1.00",
                           "huge | huge | huge | unit 1:1 9223 off | huge 1.00"}));
}

TEST_F(LuaApiFixture, OverloadsAreChosenByArgumentsAndTrailingDefaultsFillIn) {
  CapturingLogSink log;
  Load(R"(
    local u = VORN.MakeHandle(4, 2)
    local function try(...)
      local ok, result = pcall(VORN.Pick, ...)
      VORN.Record(ok and result or ("error: " .. tostring(result)))
    end
    try(3)
    try(3.0)
    try("x")
    try(u)
    try(u, 4)
    try(u, 0.5, true)
    try(2.5)
    try(true)
    try()
    try(u, 1, 2, 3)
    try(u, "big")
    try(2147483648)
  )");
  const std::string invalid = "error: invalid arguments to VORN.Engine.Scripting.ScriptingSystem.ScriptingApi.Pick!";
  EXPECT_EQ(g_records, (std::vector<std::string>{"int 3", "int 3", "string x", "unit 4:2 2.50 off", "unit 4:2 4.00 off",
                                                 "unit 4:2 0.50 on", invalid, invalid, invalid, invalid, invalid, invalid}));
  EXPECT_TRUE(log.Messages(LogLevel::Exception).empty());
}

// A name of one form with plain parameters takes the typed call: every type read as the general
// path reads it (a unit's filter too), any argument of the wrong type, a missing or an extra
// one refused with the same text, and records pushed back with their fields.
TEST_F(LuaApiFixture, OneFormOfPlainTypesReadsAndRefusesLikeTheGeneralPath) {
  Load(R"(
    local u = VORN.MakeHandle(4, 2)
    u.filter = { team = 3, name = "Archer" }
    local r = VORN.MakeHandle(7, 1)
    local p, q = { x = 1, y = 2 }, { x = 1, y = 2, z = 3 }
    local function try(...)
      local ok, result = pcall(VORN.Mix, ...)
      VORN.Record(ok and result or ("error: " .. tostring(result)))
    end
    try(true, 5, 1.5, 2.25, "s", u, r, p, q)
    try(false, 5.0, 1, 2, "", { UnsafeEntity = { Index = 1, Version = 1 } }, {}, {}, {})
    try(1, 5, 1.5, 2.25, "s", u, r, p, q)
    try(true, 5.5, 1.5, 2.25, "s", u, r, p, q)
    try(true, 5, "1.5", 2.25, "s", u, r, p, q)
    try(true, 5, 1.5, 2.25, 9, u, r, p, q)
    try(true, 5, 1.5, 2.25, "s", 4, r, p, q)
    try(true, 5, 1.5, 2.25, "s", u, r, p)
    try(true, 5, 1.5, 2.25, "s", u, r, p, q, 1)
    local point = VORN.Point(2)
    VORN.Record(tostring(point.x + point.y + point.z) .. " " .. tostring(point))
  )");
  const std::string invalid = "error: invalid arguments to VORN.Engine.Scripting.ScriptingSystem.ScriptingApi.Mix!";
  EXPECT_EQ(g_records, (std::vector<std::string>{"T 5 1.50 2.25 s 4:2/3/Archer 7:1 3.0 6.0", "F 5 1.00 2.00  1:1/-/ 0:0 0.0 0.0",
                                                 invalid, invalid, invalid, invalid, invalid, invalid, invalid,
                                                 "9.0 (2,3,4)"}));
}

// The entity fields of a handle are numbers as the script left them: integers and floats in and
// out of range, and values of other types (a numeric text is no number). The typed call (Where),
// the general path (Pick with its default) and the text form all read them alike, and a handle
// without its entity record still gives its filter.
TEST_F(LuaApiFixture, HandleEntityFieldsReadAsInt32OrZero) {
  Load(R"(
    local values = { 7, 7.0, 7.9, -7.9, 2147483647, -2147483648, 2147483648, -2147483649, 2^31, 1e10,
                     math.maxinteger, math.mininteger, 2^63, math.huge, -math.huge, 0/0, "7", true, {} }
    for i = 1, #values + 1 do
      local v = values[i]
      local h = { UnsafeEntity = { Index = v, Version = v } }
      VORN.Record(VORN.Where(h, h) .. " | " .. VORN.Pick(h) .. " | " .. tostring(setmetatable(h, UNIT_META)))
    end
    VORN.Record(VORN.Where({ UnsafeEntity = 5, filter = { team = 2.5, name = "Knight" } }, { UnsafeEntity = "1:1" }))
    VORN.Record(VORN.Where({ filter = { team = "2", name = 3 } }, {}))
  )");
  const std::vector<std::string> fields = {"7:7", "7:7", "7:7", "-7:-7", "2147483647:2147483647", "-2147483648:-2147483648",
                                             "0:0", "0:0", "0:0", "0:0", "0:0", "0:0", "0:0", "0:0", "0:0", "0:0", "0:0",
                                             "0:0", "0:0", "0:0"};
  std::vector<std::string> expected;
  for (const std::string& e : fields) expected.push_back(e + " " + e + " | unit " + e + " 2.50 off | " + e);
  expected.push_back("0:0/2/Knight 0:0");
  expected.push_back("0:0 0:0");
  EXPECT_EQ(g_records, expected);
}

TEST_F(LuaApiFixture, HandlesCompareByEntityAndPrintAsTheirEntity) {
  const Entity unit = MakeUnit(1, 1);
  runtime.reset();
  Load(R"(
    VORN.TriggerAddUnitSpawnEvent(VORN.UnitAny, function()
      local t = VORN.TriggeringUnit
      VORN.Record(tostring(t))
      VORN.Record(tostring(t == VORN.MakeHandle(t.UnsafeEntity.Index, t.UnsafeEntity.Version)))
      VORN.Record(tostring(t == { UnsafeEntity = { Index = t.UnsafeEntity.Index, Version = t.UnsafeEntity.Version } }))
      VORN.Record(tostring(t == VORN.UnitNull))
      VORN.Record(tostring(rawequal(t, VORN.TriggeringUnit)))
    end)
    VORN.Record(tostring(VORN.UnitAny == VORN.UnitNull))
    VORN.Record(VORN.Platform)
    local ok, err = pcall(function() VORN.UnitAny = 3 end)
    VORN.Record(err)
    ok, err = pcall(function() VORN.TriggeringWaveId = "five" end)
    VORN.Record(err)
    VORN.TriggeringWaveId = 5
    VORN.Record(tostring(VORN.TriggeringWaveId))
    VORN.MyField = 9
    VORN.Record(tostring(rawget(VORN, "MyField")))
  )");
  runtime->OnUnitSpawn(unit);
  EXPECT_EQ(g_records, (std::vector<std::string>{"true", "Linux", "VORN.UnitAny is read-only.",
                                                 "VORN.TriggeringWaveId takes a int value.", "5", "9", unit.ToString(),
                                                 "true", "true", "false", "false"}));
  EXPECT_EQ(Api::TriggeringWaveId, 5);
}

TEST_F(LuaApiFixture, TheSameFunctionIsOneHandleAndStaysUntilItsLastRegistrationGoes) {
  const Entity a = MakeUnit(1, 1);
  const Entity b = MakeUnit(1, 1);
  CapturingLogSink log;
  Load(R"(
    local a, b = ...
    function OnHit(amount, unit)
      VORN.Record("hit " .. tostring(amount))
      if amount == 0 then VORN.Wait(1) end
    end
    function Register(a, b)
      VORN.TriggerAddUnitDamageEvent(a, OnHit)
      VORN.TriggerAddUnitDiedEvent(b, OnHit)
    end
  )");
  // Register through a timer-free call: the top level already ran, so evaluate a chunk.
  auto* engine = dynamic_cast<QuarneScriptingEngineProvider::QuarneScriptingEngine*>(runtime->GetScriptingEngine());
  ASSERT_NE(engine, nullptr);
  const std::string call = "Register(VORN.MakeHandle(" + std::to_string(a.Index) + "," + std::to_string(a.Version) +
                           "), VORN.MakeHandle(" + std::to_string(b.Index) + "," + std::to_string(b.Version) + "))";
  engine->Evaluate(call, "register");
  EXPECT_EQ(runtime->SimpleTriggers(), 1);  // damage triggers are simple, and the handle is shared
  EXPECT_EQ(runtime->RegisteredEntities(), 2);

  runtime->OnUnitRemoved(a);
  EXPECT_EQ(runtime->SimpleTriggers(), 1);
  // The died registration runs the same handle, directly: it must not wait.
  runtime->OnUnitDied(b, a);
  EXPECT_EQ(g_records, (std::vector<std::string>{"hit 0:1"}));
  runtime->OnUnitRemoved(b);
  EXPECT_EQ(runtime->SimpleTriggers(), 0);
  EXPECT_EQ(runtime->RegisteredEntities(), 0);
  // Registering the same function again after its release gives a live handle again.
  engine->Evaluate(call, "register");
  runtime->OnUnitDamage(a, a, a, {}, 7, false);
  EXPECT_EQ(g_records.back(), "hit 7.0");
}

TEST_F(LuaApiFixture, UnitTriggersRunPerEntityFirstThenAnyUnitInRegistrationOrder) {
  const Entity archer = MakeUnit(2, 1);
  const Entity knight = MakeUnit(2, 2);
  CapturingLogSink log;
  std::string script = "local archer = VORN.MakeHandle(" + std::to_string(archer.Index) + "," + std::to_string(archer.Version) + ")\n";
  script += R"(
    local function rec(name) return function(killer) VORN.Record(name .. " " .. tostring(VORN.TriggeringUnit) .. " by " .. tostring(killer)) end end
    VORN.TriggerAddUnitDiedEvent(VORN.UnitAny, rec("any"))
    VORN.TriggerAddUnitDiedEvent(archer, rec("first"))
    VORN.TriggerAddUnitDiedEvent({ filter = { name = "Knight" } }, rec("knights"))
    VORN.TriggerAddUnitDiedEvent(archer, rec("second"))
    VORN.TriggerAddUnitDiedEvent({ filter = { team = 2, name = "Archer" } }, rec("team2 archers"))
    local ok, err = pcall(VORN.TriggerAddUnitDiedEvent, VORN.UnitAny, {})
    VORN.Record(err)
  )";
  Load(script);
  runtime->OnUnitDied(archer, knight);
  runtime->OnUnitDied(knight, archer);
  const std::string a = archer.ToString();
  const std::string k = knight.ToString();
  EXPECT_EQ(g_records, (std::vector<std::string>{"Trigger callback is not a lua function.", "first " + a + " by " + k,
                                                 "second " + a + " by " + k, "any " + a + " by " + k,
                                                 "team2 archers " + a + " by " + k, "any " + k + " by " + a,
                                                 "knights " + k + " by " + a}));
  EXPECT_TRUE(log.Messages(LogLevel::Exception).empty());
}

TEST_F(LuaApiFixture, TimersAndWaitsRunOnTheTicksTheirTimeReaches) {
  Load(R"(
    VORN.TriggerAddTimerEventPeriodic(function() VORN.Record("periodic") end, 2, 3)
    VORN.OnMapStart(function()
      VORN.Record("start")
      VORN.Wait(1)
      VORN.Record("after wait")
      VORN.Wait(1, true)
      VORN.Record("after real wait")
    end)
    VORN.TriggerAddTimerEventElapsed(function() VORN.Record("elapsed") end, 0.5, true, true)
  )");
  std::vector<std::pair<int, std::string>> seen;
  std::size_t consumed = 0;
  for (int i = 0; i < 16 * 8; ++i) {
    Ticks(1);
    for (; consumed < g_records.size(); ++consumed) seen.emplace_back(tick, g_records[consumed]);
  }
  EXPECT_EQ(seen, (std::vector<std::pair<int, std::string>>{{1, "start"}, {16, "elapsed"}, {17, "after wait"}, {32, "periodic"},
                                                            {49, "after real wait"}, {64, "periodic"}, {96, "periodic"}}));
  EXPECT_EQ(runtime->RegisteredEntities(), 0);
}

TEST_F(LuaApiFixture, RegionTriggersRunForEachEnterAndLeaveInOrder) {
  const Entity unit = MakeUnit(1, 1);
  const Entity region = entities.CreateEntity();
  std::string script = "local unit = VORN.MakeHandle(" + std::to_string(unit.Index) + "," + std::to_string(unit.Version) + ")\n";
  script += R"(
    VORN.TriggerAddUnitEnterRegionEvent(unit, VORN.RegionAny, function()
      VORN.Record("enter " .. tostring(VORN.TriggeringRegion) .. " " .. tostring(VORN.TriggeringUnit)) end)
    VORN.TriggerAddUnitLeaveRegionEvent(VORN.UnitAny, VORN.RegionAny, function()
      VORN.Record("leave " .. tostring(VORN.TriggeringRegion)) end)
  )";
  Load(script);
  const Entity second = entities.CreateEntity();
  runtime->OnUnitEnterRegion(region, unit);
  runtime->OnUnitEnterRegion(second, unit);
  runtime->OnUnitLeaveRegion(region, unit);
  EXPECT_EQ(g_records, (std::vector<std::string>{"enter " + region.ToString() + " " + unit.ToString(),
                                                 "enter " + second.ToString() + " " + unit.ToString(),
                                                 "leave " + region.ToString()}));
}

TEST_F(LuaApiFixture, ReportedRegistrationErrorsRegisterNothing) {
  CapturingLogSink log;
  VORN::Platform::Build::OutputDebugLog = true;
  Load(R"(
    VORN.TriggerAddMouseDownEvent(3, function() end)
    VORN.TriggerAddMappedKeyUpEvent("jump", function() end)
    VORN.TriggerAddEffectEvent("Nothing", function() end)
    local ok, err = pcall(VORN.TriggerAddJoystickTapEvent, function() end, 1, 0.2, 1)
    VORN.Record(err)
    ok, err = pcall(VORN.TriggerAddOnUnitIdleEvent, VORN.MakeHandle(40, 1), function() end)
    VORN.Record(err)
  )");
  VORN::Platform::Build::OutputDebugLog = false;
  const std::string hint = "\nEnable ThrowTriggerErrorAsException flag in play settings to see full stack trace.";
  // The engine's own start-up lines (no app Lua libraries here) come first.
  std::vector<std::string> reported = log.Messages(LogLevel::Error);
  std::erase_if(reported, [&](const std::string& line) { return line.find(hint) == std::string::npos; });
  EXPECT_EQ(reported,
            (std::vector<std::string>{"Mouse button id <3> is not currently supported." + hint,
                                      "TriggerAddMappedKeyUpEvent error: No input setting defined for event <jump>." + hint,
                                      "Invalid effect name: Nothing" + hint}));
  EXPECT_EQ(g_records, (std::vector<std::string>{
                           "Script: TriggerAddJoystickTapEvent error: joystick with id 1 has not been created.",
                           "TriggerAddOnUnitIdleEvent called on an invalid unit 40:1."}));
  EXPECT_FALSE(runtime->GetSlot(ScriptingSystem::Slot::LeftMouseDown).has_value());
}

}  // namespace

namespace {

// Every C function a script could reach (the interface's functions, VORN's and the handles'
// metamethods) called with values of every kind in every place: each checks what it reads
// before it reads it, so the worst a foreign value gets is an error. The metamethods are reached
// from here (scripts cannot), to call them with what the protection keeps from them.
TEST_F(LuaApiFixture, EveryCFunctionOfTheInterfaceTakesForeignValues) {
  Load("");
  lua_State* L = dynamic_cast<QuarneScriptingEngineProvider::QuarneScriptingEngine*>(runtime->GetScriptingEngine())->State();
  lua_newtable(L);  // the functions to try
  const int functions = lua_gettop(L);
  int count = 0;
  std::function<void(int)> collect = [&](int table) {
    table = lua_absindex(L, table);
    lua_pushnil(L);
    while (lua_next(L, table) != 0) {
      if (lua_type(L, -1) == LUA_TFUNCTION) {
        lua_pushvalue(L, -1);
        lua_rawseti(L, functions, ++count);
      } else if (lua_type(L, -1) == LUA_TTABLE) {
        collect(-1);  // VORN.Save and the other tables of the interface
      }
      lua_pop(L, 1);
    }
  };
  // The determinism log's debug table is there only while that log is kept.
  const bool debugApi = lua_getglobal(L, "DebugApi") == LUA_TTABLE;
  if (debugApi) collect(-1);
  lua_pop(L, 1);
  lua_getglobal(L, "VORN");
  collect(-1);
  ASSERT_NE(lua_getmetatable(L, -1), 0);
  collect(-1);
  lua_pop(L, 2);
  for (const char* meta : {"VORN.Unit", "VORN.Region", "VORN.Float2", "VORN.Float3", "VORN.RandomGenerator"}) {
    luaL_getmetatable(L, meta);
    collect(-1);
    lua_pop(L, 1);
  }
  int interface = 0;
  for (const std::string& name : ScriptingApiRegistry::Default().Names()) interface += debugApi || !name.starts_with("DebugApi.");
  ASSERT_GE(count, interface);
  lua_setglobal(L, "Functions");
  const char* script = R"(
    local values = { "AAAAAAAABBBBBBBB", 1, 2^53, -0.0, 0/0, math.huge, math.mininteger, true, {}, {UnsafeEntity = "x"},
                     {UnsafeEntity = {Index = {}, Version = print}}, print, coroutine.create(print), string.rep("x", 70000) }
    local tried = 0
    for _, f in ipairs(Functions) do
      pcall(f)
      for _, a in ipairs(values) do
        pcall(f, a)
        pcall(f, a, a, a)
        for _, b in ipairs(values) do pcall(f, a, b, 1) end
        tried = tried + 1
      end
    end
    return tried
  )";
  auto* engine = dynamic_cast<QuarneScriptingEngineProvider::QuarneScriptingEngine*>(runtime->GetScriptingEngine());
  engine->SetInstructionLimit(UINT64_MAX);
  const ScriptObject tried = engine->Evaluate(script, "foreign values");
  ASSERT_TRUE(std::holds_alternative<ScriptHandle>(tried));
  engine->Dispose(tried);

  // The repro: VORN's __newindex on a text instead of a table.
  ASSERT_EQ(lua_getglobal(L, "VORN"), LUA_TTABLE);
  lua_getmetatable(L, -1);
  lua_getfield(L, -1, "__newindex");
  lua_pushliteral(L, "AAAAAAAABBBBBBBB");
  lua_pushliteral(L, "zzz");
  lua_pushinteger(L, 1);
  ASSERT_NE(lua_pcall(L, 3, 0, 0), LUA_OK);
  EXPECT_STREQ(lua_tostring(L, -1), "bad argument #1 to '__newindex' (table expected, got string)");
  lua_pop(L, 3);
}

}  // namespace
