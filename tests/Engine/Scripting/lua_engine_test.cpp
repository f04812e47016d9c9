// The Lua engine on a real Lua 5.4 state: the sandbox, the module loader, resumable scripts and
// how script errors are contained.
#include <gtest/gtest.h>

#include <lua.hpp>

#include "Engine/Scripting/Lua/LuaScriptingEngine.h"
#include "platform/log/Log.h"

namespace {
using namespace VORN::Engine::Scripting;
using VORN::Scenes::LevelPlayer::DefaultTriggerBuiltIn;
using VORN::Scenes::LevelPlayer::LuaEngineHost;
using LuaEngine = VORN::Scenes::LevelPlayer::QuarneScriptingEngineProvider::QuarneScriptingEngine;
using Modules = std::vector<NamedScript>;
using Additional = std::map<std::string, std::vector<NamedScript>>;

// Records script errors as the crash reporter would, and serves a fixed script time.
class RecordingHost final : public LuaEngineHost {
 public:
  std::map<std::string, std::string> files;
  // When false, LuaFiles() returns null, so the engine sees a host with no library files at all,
  // which is not the same as an empty map.
  bool haveFiles = true;
  // Kept in the order reported. The tests check it by index, so a change in load or call order
  // shows up here.
  std::vector<std::string> errors;
  std::int64_t time = 1234;
  const std::map<std::string, std::string>* LuaFiles() const override { return haveFiles ? &files : nullptr; }
  bool LogApplicationException(const std::string& message) override {
    errors.push_back(message);
    return true;
  }
  // Scripts read this through os.time(), which is why the sandbox test can compare that call with
  // 1234.
  std::int64_t ScriptTime() override { return time; }
};

// The engine holds a pointer to the host, so the host is declared first: members are destroyed in
// reverse order and the engine goes away while its host still exists.
struct Fixture {
  RecordingHost host;
  std::unique_ptr<LuaEngine> engine;

  explicit Fixture(ScriptingEngineOptions options = {}, std::size_t memoryLimit = LuaEngine::DefaultMemoryLimit,
                   std::string builtIn = std::string(DefaultTriggerBuiltIn())) {
    // The library files must be in place before the engine is built, because the engine loads them
    // in its constructor rather than in Initialize.
    host.files["Assets/Bundles/Lua/Common/Tools/json.lua.txt"] = "return { name = 'json' }";
    host.files["Assets/Bundles/Lua/vorn/engine/unit_pb.lua.txt"] = "return { proto = 'unit' }";
    engine = std::make_unique<LuaEngine>(std::move(builtIn), options, &host, memoryLimit);
  }
  void Init(const Modules& modules = {}, const Modules& generated = {}, const Additional* additional = nullptr,
            const std::map<std::string, std::string>* registry = nullptr, std::int32_t seed = 42) {
    // The engine gets the addresses of the arguments, and default or temporary lists live only
    // until this call returns.
    engine->Initialize(&modules, &generated, nullptr, "", seed, registry, additional);
  }
  // The first result of `code`, as text (tostring), for checking what scripts see.
  std::string Eval(const std::string& code) {
    // tostring turns a result such as nil or false into text and drops every value after the
    // first, so a pcall expression yields just its status.
    const ScriptObject result = engine->Evaluate("return tostring(" + code + ")", "test");
    lua_State* L = engine->State();
    const auto* handle = std::get_if<ScriptHandle>(&result);
    // Evaluate gives back a Lua value as a registry reference. Without one there is nothing to
    // push, and the marker text makes the comparison fail readably.
    if (handle == nullptr) return "<none>";
    lua_rawgeti(L, LUA_REGISTRYINDEX, static_cast<int>(handle->Ref));
    // The text is copied before the pop, because Lua may free the string once neither the stack
    // nor the registry refers to it. Dispose then gives up the registry reference.
    std::string text = lua_tostring(L, -1);
    lua_pop(L, 1);
    engine->Dispose(result);
    return text;
  }
  // The chunk name "fn" is what error positions such as "fn:1: late" refer to. The caller holds
  // the returned reference until it disposes of it.
  ScriptObject Function(const std::string& code) { return engine->Evaluate("return " + code, "fn"); }
};

TEST(LuaEngineSandboxTest, ClosedDoorsStayClosed) {
  Fixture f;
  f.Init();
  // Each attempt must come back false (the door is shut) without touching the machine.
  const char* attempts[] = {
      "io == nil",
      "debug == nil",
      "pcall(function() return io.open('/etc/passwd') end) == false",
      "os.execute == nil and os.getenv == nil and os.remove == nil and os.exit == nil and os.clock == nil",
      "dofile == nil and loadfile == nil",
      "package.loadlib == nil and package.searchpath == nil and package.cpath == nil",
      "select(2, load(string.dump(function() return 1 end))):find('binary') ~= nil",
      "select(2, load(string.dump(function() return 1 end), 'x', 'b')):find('binary') ~= nil",
      "select(2, pcall(require, 'io')) == 'Cannot find io'",
      "select(2, pcall(require, 'debug')) == 'Cannot find debug'",
      "select(2, pcall(require, 'socket.core')) == 'Cannot find socket.core'",
      "package.loaded.io == nil and package.loaded.debug == nil",
      "#package.searchers == 1",
      "load('return 7')() == 7",
      "os.time() == 1234",
  };
  // Expressions expected to raise an error wrap it in pcall, and select(2, ...) skips the status
  // to reach the message. For load it skips the nil result in the same way.
  for (const char* attempt : attempts) EXPECT_EQ(f.Eval(attempt), "true") << attempt;
  EXPECT_TRUE(f.host.errors.empty());
}

TEST(LuaEngineSandboxTest, RandomFollowsTheLevelSeed) {
  // A new engine for each draw keeps generator state from leaking between cases. The snippet in
  // `before` runs after seeding and before the two numbers are taken.
  const auto draw = [](std::int32_t seed, const char* before) {
    Fixture f;
    f.Init({}, {}, nullptr, nullptr, seed);
    f.Eval(before);
    return f.Eval("math.random(1, 1000000) .. ',' .. math.random(1, 1000000)");
  };
  EXPECT_EQ(draw(7, "0"), draw(7, "0"));
  EXPECT_NE(draw(7, "0"), draw(8, "0"));
  // A seedless reseed stays deterministic instead of reading the clock.
  EXPECT_EQ(draw(7, "math.randomseed()"), draw(9, "math.randomseed()"));
}

TEST(LuaEngineModulesTest, RequireMatrix) {
  Fixture f;
  // Modules load in list order and their results land in GameModules under their key, so "user"
  // can require what "base" and the package returned earlier.
  const Modules modules = {
      {"base", "local u = require('util'); GameModules.seen_util = u.n; return { name = 'B' }"},
      {"quiet", "Quiet = true"},  // returns nothing
      {"pkg://core",
       "PkgEarly = tostring(require('pkg')); PkgBase = select(2, pcall(require, 'base')); return { name = 'C' }"},
      {"user", "local b = require('base'); local p = require('pkg'); local j = require('json'); "
               "local pb = require('vorn.engine.unit_pb'); "
               "UserSaw = b.name .. p.name .. j.name .. pb.proto; "
               "UserQuiet = select(2, pcall(require, 'quiet')); return {}"},
      {"again", "local u = require('util'); return { n = u.n }"},
  };
  // Extra scripts belong to the module named by the map key. Both util scripts share the global
  // Count, so n tells which run made a value: 1 for base, 2 for again.
  const Additional additional = {{"base", {{"util", "Count = (Count or 0) + 1; return { n = Count }"}}},
                                 {"again", {{"util", "Count = Count + 1; return { n = Count }"}}}};
  const std::map<std::string, std::string> registry = {{"pkg", "core"}};
  f.Init(modules, {}, &additional, &registry);
  // GoogleTest evaluates the streamed message only on failure, so front() is not called on an
  // empty list.
  EXPECT_TRUE(f.host.errors.empty()) << f.host.errors.front();
  EXPECT_EQ(f.Eval("GameModules.base.name"), "B");
  EXPECT_EQ(f.Eval("GameModules.seen_util"), "1");
  EXPECT_EQ(f.Eval("GameModules.quiet"), "nil");
  EXPECT_EQ(f.Eval("PkgEarly"), "true");  // core not stored yet: require yields no module value
  EXPECT_EQ(f.Eval("PkgBase"), "Cannot find base");  // a package module cannot see plain modules
  // One letter or word from each source in turn: B from base, C from the package, then json and
  // unit from the two library files.
  EXPECT_EQ(f.Eval("UserSaw"), "BCjsonunit");
  // A module that ran but returned nothing is treated by require as one that does not exist.
  EXPECT_EQ(f.Eval("UserQuiet"), "Cannot find quiet");
  // The second module's util is its own copy: the first was dropped from package.loaded.
  EXPECT_EQ(f.Eval("GameModules.again.n"), "2");
  EXPECT_EQ(f.Eval("GameModules['base/util'].n"), "1");
}

TEST(LuaEngineModulesTest, SkipLibrariesInstallsNoLoader) {
  // The second option turns the libraries off. The fixture's host still offers json, so the failed
  // require comes from the option and not from a missing file.
  Fixture f({false, true});
  f.Init();
  EXPECT_EQ(f.Eval("pcall(require, 'json')"), "false");
}

TEST(LuaEngineModulesTest, MissingLibrariesAreLoggedAndRequireFails) {
  // The sink has to exist before the engine does, since the messages are logged during
  // construction. Initialize is not called here.
  VORN::Platform::CapturingLogSink log;
  RecordingHost host;
  host.haveFiles = false;
  LuaEngine engine(std::string(DefaultTriggerBuiltIn()), {}, &host);
  const auto errors = log.Messages(VORN::Platform::LogLevel::Error);
  // Stops the test before the indexing below if the count is wrong. Library problems go to the
  // log, not to the host's error list.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "Cannot load library json: Assets/Bundles/Lua/Common/Tools/json.lua.txt");
  EXPECT_EQ(errors[1], "Cannot load proto libraries.");
}

TEST(LuaEngineModulesTest, AdditionalScriptCyclesAndReruns) {
  Fixture f;
  // The trace is: m requires a, a requires b, and b requires a, which has started but has no value
  // yet. That last require raises the error, b ends without a value, and a carries on to return
  // 'a-value'.
  const Modules modules = {{"m", "A = require('a'); B = GameModules['m/b']; N = require('none'); return {}"}};
  const Additional additional = {{"m", {{"a", "require('b'); return 'a-value'"}, {"b", "require('a'); return 2"},
                                        {"none", "Ran = (Ran or 0) + 1"}}}};
  f.Init(modules, {}, &additional);
  // The cycle fails inside the innermost require; b's error is reported, a still finishes.
  ASSERT_EQ(f.host.errors.size(), 1u);
  // The message names the script that was entered twice, with its owner as prefix, not the script
  // whose require failed.
  EXPECT_EQ(f.host.errors[0], "Detect cross reference: m/a");
  EXPECT_EQ(f.Eval("A"), "a-value");
  EXPECT_EQ(f.Eval("B"), "nil");
  // A script that returned nothing ran once; once dropped from package.loaded, a later require
  // finds it started but valueless.
  EXPECT_EQ(f.Eval("Ran"), "1");
  EXPECT_EQ(f.Eval("select(2, pcall(require, 'none'))"), "Detect cross reference: m/none");
  EXPECT_EQ(f.Eval("Ran"), "1");
}

TEST(LuaEngineModulesTest, HostileModuleKeyCannotInjectCode) {
  Fixture f;
  const std::string key = "x\"] os = nil Hacked = true --";
  // The key holds a quote, a bracket and Lua statements. Pasted into quoted Lua source it would
  // end the string and run them, so it must travel as plain data. The triple backslash leaves an
  // escaped quote for Lua, which gives the same key.
  f.Init({{key, "return { ok = true }"}, {"next", "return { v = require('x\\\"] os = nil Hacked = true --').ok }"}});
  EXPECT_EQ(f.Eval("Hacked"), "nil");
  EXPECT_EQ(f.Eval("GameModules.next.v"), "true");
}

TEST(LuaEngineErrorsTest, ScriptErrorsAreReportedAndLoadingGoesOn) {
  Fixture f;
  const Modules modules = {{"bad", "error('boom')"},
                           {"syntax", "return {"},
                           {"dup", "return { v = require('s').v }"},
                           {"good", "return { ok = true }"}};
  const Additional additional = {{"dup", {{"s", "return { v = 1 }"}, {"s", "return { v = 2 }"}}}};
  const Modules generated = {{"Triggers", "error('trigger chunk')"}, {"Later", "LaterRan = true"}};
  f.Init(modules, generated, &additional);
  // Reports follow load order: the modules first, with the duplicate noticed when its owner "dup"
  // is loaded, then the generated scripts.
  ASSERT_EQ(f.host.errors.size(), 4u);
  EXPECT_EQ(f.host.errors[0], "bad/Trigger.lua.txt:1: boom");
  // Only the chunk name is checked, as the rest of the text comes from Lua's parser.
  EXPECT_NE(f.host.errors[1].find("syntax/Trigger.lua.txt"), std::string::npos);
  EXPECT_EQ(f.host.errors[2], "Duplicate additional script: dup/s");
  EXPECT_EQ(f.host.errors[3], "Triggers:1: trigger chunk");
  // The first script with a given name wins and the later one is reported and dropped, so v is 1
  // and not 2.
  EXPECT_EQ(f.Eval("GameModules.dup.v"), "1");
  EXPECT_EQ(f.Eval("GameModules.good.ok"), "true");
  EXPECT_EQ(f.Eval("LaterRan"), "true");
}

TEST(LuaEngineErrorsTest, BuiltInErrorsLeaveInitialize) {
  Fixture f({}, LuaEngine::DefaultMemoryLimit, "error('builtin broke')");
  // The built-in script runs in Initialize, not in the constructor. Its failure reaches the caller
  // as an exception, unlike a module's failure, which goes to the host.
  EXPECT_THROW(f.Init(), std::runtime_error);
}

TEST(LuaEngineCallTest, WaitAndResume) {
  Fixture f;
  f.Init();
  const ScriptObject fn = f.Function(
      "function(a, b) Log = a .. b; VORN.Wait(2); Log = Log .. 'x'; VORN.Wait(0.5, true); Log = Log .. 'y' end");
  ASSERT_TRUE(f.engine->IsLuaFunction(fn));
  const ScriptArgument args[] = {std::int32_t{4}, std::string("s")};
  // Call returns at the first VORN.Wait, with the rest of the function held in the continuation.
  // The integer 4 joins as "4", not "4.0", so Log is "4s".
  CallResult r = f.engine->Call({fn}, args);
  ASSERT_TRUE(r.Continuation.has_value());
  // Exact comparison works because 2.0 and 0.5 have exact float representations.
  EXPECT_EQ(r.Wait, 2.0f);
  EXPECT_FALSE(r.UseRealTime);
  EXPECT_EQ(f.Eval("Log"), "4s");
  // Copied because r is overwritten by the next call, and the used continuation is tried again
  // below.
  const ValidatedCallback first = *r.Continuation;
  r = f.engine->Call(first);
  ASSERT_TRUE(r.Continuation.has_value());
  EXPECT_EQ(r.Wait, 0.5f);
  EXPECT_TRUE(r.UseRealTime);
  EXPECT_EQ(f.Eval("Log"), "4sx");
  // A continuation serves one resume only.
  EXPECT_FALSE(f.engine->Call(first).Continuation.has_value());
  // The refused second resume adds one error and leaves the newer continuation in r usable, as the
  // next call shows.
  EXPECT_EQ(f.host.errors.size(), 1u);
  r = f.engine->Call(*r.Continuation);
  EXPECT_FALSE(r.Continuation.has_value());
  EXPECT_EQ(f.Eval("Log"), "4sxy");
  f.engine->Dispose(first.Callback);
  f.engine->Dispose(fn);
}

TEST(LuaEngineCallTest, ArgumentsReachLuaAsGiven) {
  Fixture f;
  f.Init();
  const ScriptObject fn = f.Function(
      "function(...) local t = {...}; Seen = tostring(t[1]) .. ',' .. math.type(t[2]) .. ',' .. t[3] .. ',' .. "
      "t[4] .. ',' .. t[5].Entity .. t[5].Name .. tostring(t[5].Alive) .. ',' .. t[6].k .. ',' .. #t end");
  const ScriptObject table = f.Function("{ k = 'tbl' }");
  ScriptRecord unit;
  unit.Fields = {{"Entity", std::int64_t{9}}, {"Name", std::string("u")}, {"Alive", true}};
  // One argument of each kind: the int32 must arrive as a Lua integer, the record as a table with
  // named fields, and the handle as the table it refers to. The record's fields join to "9" + "u"
  // + "true".
  const ScriptArgument args[] = {true, std::int32_t{3}, 1.5f, std::string("txt"), unit, std::get<ScriptHandle>(table)};
  f.engine->CallDirect({fn}, args);
  EXPECT_EQ(f.Eval("Seen"), "true,integer,1.5,txt,9utrue,tbl,6");
  EXPECT_TRUE(f.host.errors.empty());
}

TEST(LuaEngineCallTest, FailuresAreReportedAndTheEngineStaysUsable) {
  Fixture f;
  f.Init();
  const ScriptObject failing = f.Function("function() VORN.Wait(1); error('late') end");
  const ScriptObject table = f.Function("{}");
  CallResult r = f.engine->Call({failing});
  ASSERT_TRUE(r.Continuation.has_value());
  // The first call only reaches the wait, so the error appears on resume. The result then has no
  // continuation and a wait of 0.
  r = f.engine->Call(*r.Continuation);
  EXPECT_FALSE(r.Continuation.has_value());
  EXPECT_EQ(r.Wait, 0);
  f.engine->Call({std::string("text")});
  f.engine->Call({});
  f.engine->CallDirect({table});
  f.engine->CallDirect({f.Function("function() error({}) end")});
  f.engine->CallDirect({f.Function("function() VORN.Wait(1) end")});  // no resumable script runs
  // One error per failed call, in call order: the resume, the string, the empty callback, the
  // table, the non-string error value and the misplaced wait.
  ASSERT_EQ(f.host.errors.size(), 6u);
  EXPECT_EQ(f.host.errors[0], "fn:1: late");
  EXPECT_EQ(f.host.errors[1], "Don't know how to call text@String");
  EXPECT_EQ(f.host.errors[2], "Don't know how to call @");
  // The expected text is built from the handle itself, because its reference number is not fixed.
  EXPECT_EQ(f.host.errors[3], "Expect a function but got: " + ScriptObjectText(table) + "@LuaTable");
  EXPECT_EQ(f.host.errors[4], "(error object is a table value)");
  EXPECT_NE(f.host.errors[5].find("VORN.Wait called outside a trigger"), std::string::npos);
  // Still works.
  EXPECT_FALSE(f.engine->Call({f.Function("function() Fine = true end")}).Continuation.has_value());
  EXPECT_EQ(f.Eval("Fine"), "true");
}

TEST(LuaEngineCallTest, NestedTriggerDoesNotBreakTheOuterWait) {
  Fixture f;
  f.Init();
  const ScriptObject inner = f.Function("function() InnerRan = true end");
  // The lambda runs while the outer script is still executing, so this Call starts a second script
  // inside the first. Returning 0 tells Lua that there are no results.
  f.engine->BindApiFunction("RunInner", [&](lua_State*) {
    f.engine->Call({inner});
    return 0;
  });
  const CallResult r = f.engine->Call({f.Function("function() VORN.RunInner(); VORN.Wait(3) end")});
  ASSERT_TRUE(r.Continuation.has_value());
  // The outer script must still count as the running trigger after the inner one ends, or its wait
  // would not be accepted.
  EXPECT_EQ(r.Wait, 3.0f);
  EXPECT_EQ(f.Eval("InnerRan"), "true");
  EXPECT_TRUE(f.host.errors.empty());
}

TEST(LuaEngineMemoryTest, RunawayAllocationFailsTheScriptOnly) {
  // The limit is 8 << 20 = 8388608 bytes. Each loop step keeps a string of over 1000 bytes, so the
  // script runs out in fewer than 8400 steps, far short of 1e9.
  Fixture f({}, std::size_t{8} << 20);
  f.Init({{"hog", "local t = {} for i = 1, 1e9 do t[i] = string.rep('x', 1000) .. i end"}, {"after", "return {}"}});
  ASSERT_EQ(f.host.errors.size(), 1u);
  EXPECT_NE(f.host.errors[0].find("not enough memory"), std::string::npos) << f.host.errors[0];
  EXPECT_EQ(f.Eval("type(GameModules.after)"), "table");
  f.engine->GarbageCollect();
  // The size is compared in KiB: 8 * 1024 KiB is the same 8 MiB limit. The failed script's table
  // was local, so collection can free it.
  EXPECT_LT(f.engine->GetMemorySize(), 8 * 1024);
  EXPECT_GT(f.engine->GetMemorySize(), 0);
}

TEST(LuaEngineMemoryTest, HandlesProfilingAndDisposal) {
  Fixture plain;
  plain.Init();
  EXPECT_EQ(plain.engine->DumpTriggerProfiling(), "");
  // Disposing of an empty object is accepted, while a host string, which is not a Lua reference,
  // is refused.
  plain.engine->Dispose(ScriptObject{});
  EXPECT_THROW(plain.engine->Dispose(std::string("host")), std::invalid_argument);
  try {
    // Called again to read the message, which EXPECT_THROW does not expose. That check also covers
    // the case where nothing is thrown.
    plain.engine->Dispose(std::string("host"));
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Cannot dispose non-lua type String");
  }
  EXPECT_NE(plain.engine->GetCurrentStackTrace()->find("stack traceback"), std::string::npos);

  Fixture profiled({true, false});
  profiled.Init();
  profiled.engine->Call({profiled.Function("function() end")});
  // One call that ended without waiting counts as a call only. Profiling comes from the first
  // option; without it the dump is empty.
  EXPECT_EQ(profiled.engine->DumpTriggerProfiling(), R"({"calls":1,"resumes":0,"waits":0})");
  profiled.engine->Dispose();
  profiled.engine->Dispose();  // a second release does nothing
}

TEST(LuaEngineCallTest, HostFunctionErrorsBecomeScriptErrors) {
  Fixture f;
  // Bound before Init, so the binding has to survive initialization. The explicit int return type
  // is needed because a body that only throws would deduce void.
  f.engine->BindApiFunction("Fail", [](lua_State*) -> int { throw std::runtime_error("api refused"); });
  f.Init();
  f.engine->CallDirect({f.Function("function() VORN.Fail() end")});
  ASSERT_EQ(f.host.errors.size(), 1u);
  // The exception text arrives without a "fn:1:" position, unlike an error raised by the script
  // itself.
  EXPECT_EQ(f.host.errors[0], "api refused");
}

}  // namespace

namespace {

TEST(LuaEngineHostileInputTest, RepeatedKeysAndOverlongArgumentLists) {
  Fixture f;
  std::vector<NamedScript> repeated(10000, {"s", "return { v = 1 }"});
  const Additional additional = {{"m", repeated}};
  f.Init({{"m", "return { v = require('s').v }"}}, {}, &additional);
  // The first of the 10000 entries is kept and each of the other 9999 gives one report.
  EXPECT_EQ(f.host.errors.size(), 9999u);
  EXPECT_EQ(f.Eval("GameModules.m.v"), "1");

  const ScriptObject count = f.Function("function(...) Count = select('#', ...) end");
  // Cleared so that the later count of 2 covers only the two oversized calls.
  f.host.errors.clear();
  const std::vector<ScriptArgument> many(5000, std::int32_t{1});
  f.engine->CallDirect({count}, many);
  EXPECT_EQ(f.Eval("Count"), "5000");
  // Two million values exceed Lua's default stack limit of one million slots. Both calls must fail
  // before the function runs, so Count stays at 5000.
  const std::vector<ScriptArgument> tooMany(2000000, true);
  f.engine->CallDirect({count}, tooMany);
  EXPECT_FALSE(f.engine->Call({count}, tooMany).Continuation.has_value());
  EXPECT_EQ(f.host.errors.size(), 2u);
  EXPECT_EQ(f.Eval("Count"), "5000");
}

TEST(LuaEngineHostileInputTest, BytesThatAreNotUtf8PassThrough) {
  Fixture f;
  f.Init({{"m\xff\xfe", "return { s = '\xc3\x28\xff' }"}});
  EXPECT_TRUE(f.host.errors.empty());
  // The doubled backslashes leave the escapes for Lua to decode into the same two key bytes. The #
  // operator counts bytes, so the three-byte string gives 3.
  EXPECT_EQ(f.Eval("#GameModules['m\\xff\\xfe'].s"), "3");
}

}  // namespace

namespace {

TEST(LuaEngineInitializeTest, BuiltInReceivesTheBindingSettersAndFlags) {
  struct Host final : LuaEngineHost {
    // Declared before the engine, which keeps a pointer to it. Returning true here goes with the
    // true value expected in Recorded below.
    bool EnableDebugDeterministicLog() const override { return true; }
  } host;
  // Appended after the default script, so this definition of SetDataBindingCallbacks is the one in
  // force when Initialize hands over the setters.
  const std::string builtIn = std::string(DefaultTriggerBuiltIn()) +
                              "\nfunction SetDataBindingCallbacks(setNil, setNumber, setString)\n"
                              "  setNil('a'); setNumber('b', 2.5); setString('c', 'x')\n"
                              "  _G.Recorded = record_trigger_function_calls\nend\n";
  LuaEngine engine(builtIn, {}, &host);
  // Null is accepted for the lists and maps alike, so only the built-in script runs.
  engine.Initialize(nullptr, nullptr, nullptr, "", 1, nullptr, nullptr);
  const auto values = engine.GetDataBindingValues();
  // The values are reached through a pointer, so a null result must end the test before the
  // dereference.
  ASSERT_NE(values, nullptr);
  ASSERT_EQ(values->size(), 3u);
  EXPECT_EQ(values->at("a").Type, ScriptValueType::Nil);
  EXPECT_EQ(values->at("b").NumberValue, 2.5);
  EXPECT_EQ(values->at("c").StringValue, "x");
  lua_State* L = engine.State();
  lua_getglobal(L, "Recorded");
  EXPECT_TRUE(lua_toboolean(L, -1));
  lua_pop(L, 1);
}

}  // namespace
