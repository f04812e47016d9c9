// The determinism and containment of the level interpreter: traversal order that follows no
// address and no per-state hash seed, the bound on runaway scripts, and the doors of the sandbox
// that the engine test does not already try.
#include <gtest/gtest.h>

#include <lua.hpp>

#include "Engine/Scripting/Lua/LuaScriptingEngine.h"
#include "LuaEngineTesting.h"
#include "platform/log/Log.h"

namespace {
using namespace VORN::Engine::Scripting;
using VORN::Scenes::LevelPlayer::DefaultTriggerBuiltIn;
using VORN::Scenes::LevelPlayer::LuaEngineHost;
using LuaEngine = VORN::Scenes::LevelPlayer::QuarneScriptingEngineProvider::QuarneScriptingEngine;

using Testing::RecordingHost;

struct Fixture : Testing::LevelInterpreter {
  // tostring of the first result of `code`; "<none>" when the chunk failed.
  std::string Run(const std::string& code) {
    return Text("return tostring((function() " + code + " end)())").value_or("<none>");
  }
};

// Collects the keys of `t` in traversal order as text.
constexpr char kKeys[] = R"(
  local function keys(t, iterate)
    local out = {}
    for k in (iterate or pairs)(t) do
      local kind = type(k)
      out[#out + 1] = (kind == "table" or kind == "function" or kind == "thread") and (names[k] or kind) or tostring(k)
    end
    return table.concat(out, " ")
  end
)";

TEST(LuaSandboxOrderTest, TraversalFollowsKeysNotHashesOrAddresses) {
  // Two states hash texts with different seeds and place objects at different addresses; the
  // insertion orders differ too. Every traversal must still come out the same.
  const std::string build = std::string(kKeys) + R"(
    names = {}
    local objects = {}
    for i = 1, 40 do
      local kind = i % 3
      local o = kind == 0 and {} or kind == 1 and function() return i end or coroutine.create(function() end)
      objects[i] = o
      names[o] = "o" .. i
    end
    local t = {}
    local texts = {"gamma", "alpha", "beta", "", "alphabet", "Beta", "\255\0x", "\0", "zz", "a"}
    local numbers = {3, -1, 2.5, 1, 0, -7.25, 1e300, -1e300, math.maxinteger, math.mininteger, 2^53, 0.5}
    local order = {}
    for i = 1, #texts do order[#order + 1] = texts[i] end
    for i = 1, #numbers do order[#order + 1] = numbers[i] end
    for i = 1, #objects do order[#order + 1] = objects[i] end
    order[#order + 1] = true
    order[#order + 1] = false
    -- a shuffle that differs between the two runs
    local shift = SHIFT
    for i = 1, #order do
      local j = (i * 7 + shift) % #order + 1
      order[i], order[j] = order[j], order[i]
    end
    for _, k in ipairs(order) do t[k] = 1 end
    return keys(t)
  )";
  auto run = [&](int shift) {
    Fixture f;
    std::string code = build;
    code.replace(code.find("SHIFT"), 5, std::to_string(shift));
    const std::string keys = f.Run(code);
    EXPECT_TRUE(f.host.errors.empty()) << (f.host.errors.empty() ? "" : f.host.errors.front());
    return keys;
  };
  const std::string first = run(0);
  EXPECT_EQ(first, run(3));
  EXPECT_EQ(first, run(11));
  // Numbers by value, texts by their bytes, false before true, then objects as they were made.
  std::string expected =
      "-1e+300 -9223372036854775808 -7.25 -1 0 0.5 1 2.5 3 9007199254740992 9223372036854775807 1e+300 ";
  const char texts[] = " \0 Beta a alpha alphabet beta gamma zz \377\0x false true";  // "" first: a doubled blank
  expected.append(texts, sizeof texts - 1);
  for (int i = 1; i <= 40; ++i) expected += " o" + std::to_string(i);
  EXPECT_EQ(first, expected);
}

// Objects as keys keep their creation order through heavy churn: tens of thousands made and most
// collected again, between and after the keys, and the keys inserted last to first.
TEST(LuaSandboxOrderTest, ObjectKeysKeepCreationOrderThroughChurn) {
  Fixture f;
  const std::string result = f.Run(R"(
    local kept, made = {}, 0
    local function make(count)
      for i = 1, count do
        made = made + 1
        local kind = made % 3
        local o = kind == 0 and {} or kind == 1 and function() return made end or coroutine.create(function() end)
        if made % 97 == 0 then kept[#kept + 1] = o end
      end
      collectgarbage("collect")
    end
    make(30000)
    make(30000)
    local t = {}
    for i = #kept, 1, -1 do t[kept[i]] = i end
    local expect, bad = 1, 0
    for k, v in pairs(t) do
      if v ~= expect then bad = bad + 1 end
      expect = expect + 1
    end
    return #kept .. " " .. (expect - 1) .. " " .. bad
  )");
  EXPECT_EQ(result, "618 618 0");
  EXPECT_TRUE(f.host.errors.empty()) << (f.host.errors.empty() ? "" : f.host.errors.front());
}

TEST(LuaSandboxOrderTest, TraversalSurvivesChangesAndNesting) {
  Fixture f;
  const std::string prelude = std::string(kKeys) + "names = {} ";
  const struct {
    const char* name;
    const char* code;
    const char* expected;
  } cases[] = {
      // Removing fields during a traversal is allowed and skips nothing else.
      {"remove while iterating", "local t = {a=1,b=2,c=3,d=4} local seen = {} "
       "for k in pairs(t) do seen[#seen+1] = k t[k] = nil if k == 'a' then t.c = nil end end "
       "return table.concat(seen, ' ') .. '|' .. tostring(next(t))", "a b d|nil"},
      // A traversal of the same table inside another one, also one that runs to its end.
      {"nested over one table", "local t = {x=1,y=2,z=3} local out = {} "
       "for k in pairs(t) do for j in pairs(t) do out[#out+1] = k .. j end end return table.concat(out, ' ')",
       "xx xy xz yx yy yz zx zy zz"},
      // next called directly, from any key, and with a key removed after a restart.
      {"next by hand", "local t = {10, 20, k='v'} local k1 = next(t) local k2 = next(t, k1) "
       "local k3 = next(t, k2) return tostring(k1) .. tostring(k2) .. tostring(k3) .. tostring(next(t, k3))",
       "12knil"},
      {"removed key after restart", "local t = {a=1,b=2,c=3} local k = next(t) k = next(t, k) t.b = nil "
       "next(t) return tostring(next(t, k))", "c"},
      // __pairs still decides for tables that have it.
      {"__pairs", "local t = setmetatable({}, {__pairs = function() return function(_, k) if not k then return 'only', 1 end end, nil, nil end}) "
       "return keys(t)", "only"},
      {"empty", "return keys({}) .. '|' .. tostring(next({}))", "|nil"},
      {"integer and float keys meet", "local t = {} t[2^53] = 1 t[9007199254740993] = 2 t[-0.0] = 3 t[1.5] = 4 return keys(t)",
       "0 1.5 9007199254740992 9007199254740993"},
  };
  for (const auto& c : cases) EXPECT_EQ(f.Run(prelude + c.code), c.expected) << c.name;
  EXPECT_EQ(f.Run("return select(2, pcall(next, 5)):find('table expected') ~= nil"), "true");
  EXPECT_TRUE(f.host.errors.empty()) << (f.host.errors.empty() ? "" : f.host.errors.front());
}

TEST(LuaSandboxOrderTest, LargeTablesAndRepeatedTraversalsHoldNoMemory) {
  Fixture f;
  // Ten thousand keys of every kind, traversed completely many times: the order kept for a
  // traversal goes when it ends, so memory returns to where it was.
  const std::string code = R"(
    local t = {}
    for i = 1, 10000 do t["k" .. i] = i; t[i * 0.5] = i; t[{}] = i end
    local function walk() local n = 0 for _ in pairs(t) do n = n + 1 end return n end
    walk()
    collectgarbage("collect")
    local before = collectgarbage("count")
    for _ = 1, 20 do walk() end
    collectgarbage("collect")
    local after = collectgarbage("count")
    return walk() .. ":" .. tostring(after - before < 64)
  )";
  EXPECT_EQ(f.Run(code), "30000:true");
}

TEST(LuaSandboxOrderTest, SortIsStableAndKeepsItsContract) {
  Fixture f;
  const struct {
    const char* name;
    const char* code;
    const char* expected;
  } cases[] = {
      // Many equal keys in a long array: equal elements keep the order they had.
      {"stable with ties", "local t = {} for i = 1, 3000 do t[i] = {key = (i * 7919) % 3, id = i} end "
       "table.sort(t, function(a, b) return a.key < b.key end) "
       "for i = 2, #t do local a, b = t[i - 1], t[i] if a.key > b.key or (a.key == b.key and a.id > b.id) then return 'bad at ' .. i end end "
       "return t[1].key .. t[#t].key .. #t", "023000"},
      {"default order", "local t = {'b', 'c', 'a', 'ab'} table.sort(t) return table.concat(t, ',')", "a,ab,b,c"},
      {"numbers descending", "local t = {3, 1.5, -2, 10} table.sort(t, function(a, b) return a > b end) return table.concat(t, ',')",
       "10,3,1.5,-2"},
      {"short and empty", "local t, e = {1}, {} table.sort(t) table.sort(e) return #t .. #e", "10"},
      {"comparator error reaches the script", "return select(2, pcall(table.sort, {3, 2, 1}, function() error('cmp') end)):find('cmp') ~= nil",
       "true"},
      {"incomparable values", "return pcall(table.sort, {1, 'x', 2}) == false", "true"},
      {"inconsistent comparator still ends", "local t = {} for i = 1, 500 do t[i] = i end table.sort(t, function() return true end) return #t",
       "500"},
      {"bad comparator type", "return pcall(table.sort, {2, 1}, 5) == false", "true"},
  };
  for (const auto& c : cases) EXPECT_EQ(f.Run(c.code), c.expected) << c.name;
}

TEST(LuaSandboxRunawayTest, EndlessScriptsStopWithAnErrorAndTheEngineGoesOn) {
  const struct {
    const char* name;
    const char* code;
  } cases[] = {
      {"plain loop", "while true do end"},
      {"loop that catches its own errors", "while true do pcall(function() while true do end end) end"},
      {"error handler that loops", "while true do xpcall(function() while true do end end, function() while true do end end) end"},
      {"coroutine that resumes itself", "local co co = coroutine.wrap(function() while true do pcall(co) end end) while true do pcall(co) end"},
      {"endless recursion in pcall", "local function f() pcall(f) pcall(f) end f() while true do end"},
      {"endless close handler", "while true do pcall(function() local x <close> = setmetatable({}, {__close = function() while true do end end}) error('x') end) end"},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.engine.SetInstructionLimit(200000);
    EXPECT_EQ(f.Run(c.code), "<none>") << c.name;
    ASSERT_FALSE(f.host.errors.empty()) << c.name;
    EXPECT_NE(f.host.errors.back().find("Script stopped: it ran more than 200000 instructions"), std::string::npos)
        << c.name << ": " << f.host.errors.back();
    // The next call gets a fresh budget.
    f.host.errors.clear();
    EXPECT_EQ(f.Run("local s = 0 for i = 1, 10000 do s = s + i end return s"), "50005000") << c.name;
    EXPECT_TRUE(f.host.errors.empty()) << c.name;
  }
}

TEST(LuaSandboxRunawayTest, ResumableTriggerThatNeverEndsIsStopped) {
  Fixture f;
  f.engine.SetInstructionLimit(100000);
  const ScriptObject endless = f.engine.Evaluate("return function() VORN.Wait(1) while true do end end", "fn");
  CallResult r = f.engine.Call({endless});
  ASSERT_TRUE(r.Continuation.has_value());
  r = f.engine.Call(*r.Continuation);
  EXPECT_FALSE(r.Continuation.has_value());
  ASSERT_EQ(f.host.errors.size(), 1u);
  EXPECT_NE(f.host.errors[0].find("Script stopped"), std::string::npos) << f.host.errors[0];
  // A later trigger in a later call, with a wait of its own, runs normally.
  const ScriptObject fine = f.engine.Evaluate("return function() Done = 0 for i = 1, 5000 do Done = Done + 1 end "
                                              "VORN.Wait(0) Done = Done + 1 end", "fn");
  r = f.engine.Call({fine});
  ASSERT_TRUE(r.Continuation.has_value());
  EXPECT_FALSE(f.engine.Call(*r.Continuation).Continuation.has_value());
  EXPECT_EQ(f.Run("return Done"), "5001");
  EXPECT_EQ(f.host.errors.size(), 1u);
  f.engine.Dispose(endless);
  f.engine.Dispose(fine);
}

TEST(LuaSandboxDoorsTest, DoorsTheEngineTestLeavesOut) {
  Fixture f;
  const char* attempts[] = {
      // os holds the host time only: no date or clock (wall clock), locale, files or processes.
      "local n = 0 for k in pairs(os) do n = n + 1 end return n == 1 and os.time ~= nil",
      "return os.setlocale == nil and os.date == nil and os.tmpname == nil and os.rename == nil",
      // A binary chunk handed over by a reader function is refused as well.
      "local dump, done = string.dump(function() return 1 end), false "
      "local f, e = load(function() if done then return nil end done = true return dump end) "
      "return f == nil and e:find('binary') ~= nil",
      // Restoring the library loaders through package finds nothing to restore.
      "return package.preload == nil or next(package.preload) == nil",
      // The interpreter's own table of loaded libraries holds no closed library.
      "for _, name in ipairs{'io', 'debug', 'os'} do local m = package.loaded[name] "
      "if m ~= nil and m ~= os then return false end end return package.loaded.os.execute == nil",
      // Finalizers would run unbounded at times no script controls: refused.
      "return select(2, pcall(setmetatable, {}, {__gc = function() while true do end end})):find('__gc') ~= nil",
      "return getmetatable(setmetatable({}, {__index = {v = 3}})).__index.v == 3",
      // xpcall keeps its results and hands errors to the handler.
      "local ok, v = xpcall(function(a) return a + 1 end, print, 1) local bad, w = xpcall(error, function(e) return 'h:' .. e end, 'e') "
      "return ok and v == 2 and not bad and w == 'h:e'",
  };
  for (const char* attempt : attempts) EXPECT_EQ(f.Run(attempt), "true") << attempt;
}

}  // namespace

namespace {

// --- The budget of a tick

// A trigger function of `code` held by the engine.
ScriptObject Trigger(LuaEngine& engine, const std::string& code) {
  return engine.Evaluate("return function(...) " + code + " end", "trigger");
}

TEST(LuaSandboxTickTest, ASpentTickSkipsItsRemainingCallsAndTheNextTickStartsAfresh) {
  VORN::Platform::CapturingLogSink log;
  Fixture f;
  f.engine.SetTickInstructionLimit(500'000);
  const ScriptObject count = Trigger(f.engine, "Calls = (Calls or 0) + 1");
  const ScriptObject endless = Trigger(f.engine, "while true do end");
  const ScriptObject waits = Trigger(f.engine, "VORN.Wait(0) Resumed = (Resumed or 0) + 1");
  CallResult waiting = f.engine.Call({waits});
  ASSERT_TRUE(waiting.Continuation.has_value());
  for (int tick = 0; tick < 3; ++tick) {
    f.engine.StartTick();
    f.engine.Call({count});
    f.engine.Call({endless});  // runs into the tick's budget
    f.engine.Call({count});    // skipped
    f.engine.CallDirect({count});
    // A waiting script keeps waiting: it resumes in a later tick.
    const CallResult resumed = f.engine.Call(*waiting.Continuation);
    ASSERT_TRUE(resumed.Continuation.has_value());
    EXPECT_EQ(resumed.Wait, 0.0f);
    f.engine.EndTick();
  }
  // Outside a tick only each call's own budget holds.
  f.engine.Call({count});
  waiting = f.engine.Call(*waiting.Continuation);
  EXPECT_FALSE(waiting.Continuation.has_value());
  EXPECT_EQ(f.Run("return Calls .. ' ' .. Resumed"), "4 1");
  int skipped = 0;
  int stopped = 0;
  for (const auto& entry : log.Entries()) {
    if (entry.message == "Scripts ran more than 500000 instructions in this tick: the tick's remaining script calls are skipped.")
      ++skipped;
  }
  for (const std::string& error : f.host.errors)
    if (error.find("Script stopped: the scripts of this tick ran more than 500000 instructions") != std::string::npos) ++stopped;
  EXPECT_EQ(skipped, 3) << "one line per tick";
  EXPECT_EQ(stopped, 3);
  for (const ScriptObject& o : {count, endless, waits}) f.engine.Dispose(o);
}

TEST(LuaSandboxTickTest, CallsOfATickShareItsBudgetTheSameWayEveryRun) {
  // Many small calls add up; where the tick's budget runs out depends only on the work done.
  auto run = [] {
    Fixture f;
    f.engine.SetTickInstructionLimit(2'000'000);
    const ScriptObject work = Trigger(f.engine, "local s = 0 for i = 1, 1000 do s = s + i end Done = (Done or 0) + 1");
    f.engine.StartTick();
    for (int i = 0; i < 2000; ++i) f.engine.Call({work});
    f.engine.EndTick();
    f.engine.StartTick();
    f.engine.Call({work});
    f.engine.EndTick();
    const std::string done = f.Run("return Done");
    f.engine.Dispose(work);
    return done;
  };
  const std::string first = run();
  EXPECT_EQ(run(), first);
  const int done = std::stoi(first);
  EXPECT_GT(done, 100);
  EXPECT_LT(done, 2001) << "the first tick's budget ran out";
}

// --- Texts and identities

TEST(LuaSandboxIdentityTest, TextsCarryCreationNumbersNotAddresses) {
  Fixture f;
  const std::string texts = f.Run(R"(
    local a, b, co = {}, function() end, coroutine.create(print)
    local function number(text) return tonumber(text:match("#(%d+)$")) end
    local ta, tb, tc = tostring(a), tostring(b), tostring(co)
    local results = {
      ta:match("^table: #%d+$") ~= nil, tb:match("^function: #%d+$") ~= nil, tc:match("^thread: #%d+$") ~= nil,
      number(ta) < number(tb), number(tb) < number(tc), tostring(a) == ta,
      string.format("%p", a) == "#" .. number(ta), string.format("%s", a) == ta, string.format("%5.3s|", a),
      tostring(print):match("^function: #%d+$") ~= nil, string.format("%p %p %p", 1, "x", nil),
      tostring(setmetatable({}, {__name = "Thing"})):match("^Thing: #%d+$") ~= nil,
    }
    for i = 1, #results do results[i] = tostring(results[i]) end
    return table.concat(results, " ")
  )");
  EXPECT_EQ(texts, "true true true true true true true true   tab| true (null) (null) (null) true");
  // The same texts in another interpreter: the numbers follow what the script made, nothing else.
  Fixture one;
  Fixture other;
  const std::string code = "local t = {} for i = 1, 100 do t[i] = {} end return tostring(t[50]) .. tostring(print)";
  EXPECT_EQ(one.Run(code), other.Run(code));
}

// --- Memory

// A finalizer the host sets (scripts cannot) that asks for far more memory than the limit while
// the interpreter closes: the limit still holds.
bool g_closeAllocationRefused = false;
int GreedyFinalizer(lua_State* L) {
  lua_pushcfunction(L, [](lua_State* S) -> int {
    lua_newuserdatauv(S, std::size_t{512} << 20, 0);
    return 0;
  });
  g_closeAllocationRefused = lua_pcall(L, 0, 0, 0) == LUA_ERRMEM;
  return 0;
}

TEST(LuaSandboxMemoryTest, TheLimitHoldsWhileTheInterpreterCloses) {
  g_closeAllocationRefused = false;
  {
    Fixture f;
    lua_State* L = f.engine.State();
    lua_newtable(L);
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, &GreedyFinalizer);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "doomed");
  }
  EXPECT_TRUE(g_closeAllocationRefused);
}

// Host functions hold C++ objects while they read arguments and build results: near the memory
// limit none of them may be skipped by a memory error (the leak check of the sanitizer build
// sees any), and the error still reaches the script once they are gone.
TEST(LuaSandboxMemoryTest, HostFunctionsNearTheLimitLeakNothing) {
  RecordingHost host;
  LuaEngine engine{std::string(DefaultTriggerBuiltIn()), {false, true}, &host, std::size_t{8} << 20};
  engine.SetInstructionLimit(UINT64_MAX);
  engine.BindApiFunction("Names", [](lua_State* L) {
    const std::vector<std::string> names(200, std::string(100, 'n'));  // C++ objects live across the pushes
    lua_createtable(L, static_cast<int>(names.size()), 0);
    for (std::size_t i = 0; i < names.size(); ++i) {
      lua_pushlstring(L, names[i].data(), names[i].size());
      lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
    }
    return 1;
  });
  const std::vector<NamedScript> none;
  engine.Initialize(&none, &none, nullptr, "", 5, nullptr, nullptr);
  const ScriptObject result = engine.Evaluate(R"(
    local held, piece = {}, string.rep("x", 4096)
    while pcall(function() held[#held + 1] = piece .. #held end) do end
    local failed = 0
    for _ = 1, 3000 do
      if not pcall(VORN.Names) then failed = failed + 1 end
    end
    held = nil
    collectgarbage()
    return failed .. " " .. #VORN.Names()
  )", "near the limit");
  const auto* handle = std::get_if<ScriptHandle>(&result);
  ASSERT_NE(handle, nullptr) << (host.errors.empty() ? "" : host.errors.back());
  lua_rawgeti(engine.State(), LUA_REGISTRYINDEX, static_cast<int>(handle->Ref));
  const std::string text = lua_tostring(engine.State(), -1);
  lua_pop(engine.State(), 1);
  EXPECT_EQ(text, "3000 200") << "every call near the limit failed, the one after the memory went succeeded";
  engine.Dispose(result);
}

// --- Logged errors

TEST(LuaSandboxLogTest, ErrorTextsAreOneLineOfValidTextAndBounded) {
  const struct {
    std::string message;
    std::string logged;
  } cases[] = {
      {"plain text", "plain text"},
      {"two\nlines\r\tand a tab", "two\\nlines\\r\\tand a tab"},
      {std::string("nul \0 bell \a escape \x1b del \x7f", 27), "nul \\x00 bell \\x07 escape \\x1b del \\x7f"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},  // UTF-8 passes
      {"bad \xff lone \xc3 overlong \xc0\xaf surrogate \xed\xa0\x80 end", "bad \\xff lone \\xc3 overlong \\xc0\\xaf surrogate \\xed\\xa0\\x80 end"},
      {"cut \xe2\x82", "cut \\xe2\\x82"},
  };
  for (const auto& c : cases) EXPECT_EQ(LuaEngine::LoggableErrorText(c.message), c.logged) << c.message;
  const std::string cut = LuaEngine::LoggableErrorText(std::string(5000, 'y'));
  EXPECT_EQ(cut, std::string(LuaEngine::MaxLoggedErrorLength, 'y') + " ... (" + std::to_string(5000 - LuaEngine::MaxLoggedErrorLength) +
                     " more bytes)");
}

}  // namespace
