// The work meter over the redirected Lua archive: the internals it reads match what the
// interpreter reports, each kind of work is counted by its size (and nothing is counted for the
// same work done cheaply), a requested stop is made, the seed is fixed, and weak keys follow
// the state's rule.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <lua.hpp>

#include "platform/lua/LuaInternals.h"
#include "platform/lua/LuaWork.h"

namespace VORN::Platform::Lua {
namespace {

namespace I = Internals;

struct Closer {
  void operator()(lua_State* L) const { lua_close(L); }
};
using State = std::unique_ptr<lua_State, Closer>;

State NewState() {
  State L(luaL_newstate());
  luaL_openlibs(L.get());
  return L;
}

void RunLua(lua_State* L, const std::string& chunk) {
  ASSERT_EQ(luaL_dostring(L, chunk.c_str()), LUA_OK) << lua_tostring(L, -1);
}

// A meter that only counts: everything it is charged ends in `total`.
struct CountingMeter {
  WorkMeter meter;
  std::uint64_t total = 0;
  CountingMeter() {
    meter.owner = this;
    meter.threshold = 1;
    meter.overflow = [](WorkMeter& m) {
      static_cast<CountingMeter*>(m.owner)->total += m.pending;
      m.pending = 0;
    };
  }
  // The units charged while `chunk` runs on L, with the incremental collector held (its
  // traversals of what earlier chunks left would be counted to whichever chunk it runs in).
  std::uint64_t Measure(lua_State* L, const std::string& chunk) {
    lua_gc(L, LUA_GCSTOP);
    const WorkMeterScope scope(&meter);
    total = 0;
    meter.pending = 0;
    RunLua(L, chunk);
    lua_gc(L, LUA_GCRESTART);
    return total + meter.pending;
  }
};

TEST(LuaWorkInternals, LayoutsAreTheInterpretersOwn) {
  // The start-up check every budgeted state passes: a Lua build that differs fails it here.
  EXPECT_EQ(InterpreterMismatch(), "");
  const State L = NewState();
  // 100 keys, all multiples of 127: in a hash part of 128 nodes they share node 0.
  lua_newtable(L.get());
  for (int i = 1; i <= 100; ++i) {
    lua_pushboolean(L.get(), 1);
    lua_rawseti(L.get(), -2, static_cast<lua_Integer>(i) * 127);
  }
  const auto* t = static_cast<const I::Table*>(lua_topointer(L.get(), -1));
  ASSERT_EQ(t->logNodes, 7);
  std::vector<lua_Integer> chain;
  for (const I::Node* n = t->nodes;; n += n->next) {
    EXPECT_EQ(n->keyTag, I::kTagInteger);
    chain.push_back(n->key.integer);
    if (n->next == 0) break;
  }
  EXPECT_EQ(chain.size(), 100u);
  lua_pop(L.get(), 1);

  const std::string longText(100, 'x');
  lua_pushlstring(L.get(), longText.data(), longText.size());
  const auto* longString = reinterpret_cast<const I::TString*>(lua_tostring(L.get(), -1) - I::kStringHeader);
  EXPECT_EQ(longString->tag, I::kTagLongString);
  EXPECT_EQ(longString->longLength, 100u);
  lua_pushliteral(L.get(), "short");
  const auto* shortString = reinterpret_cast<const I::TString*>(lua_tostring(L.get(), -1) - I::kStringHeader);
  EXPECT_EQ(shortString->tag, I::kTagShortString);
  EXPECT_EQ(shortString->shortLength, 5);
}

// The order lua_next gives 300 text keys.
std::string TextKeyOrder(lua_State* L) {
  lua_newtable(L);
  for (int i = 0; i < 300; ++i) {
    lua_pushinteger(L, i);
    lua_setfield(L, -2, ("key" + std::to_string(i)).c_str());
  }
  std::string order;
  lua_pushnil(L);
  while (lua_next(L, -2) != 0) {
    order += std::to_string(lua_tointeger(L, -1)) + ",";
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return order;
}

void* Allocate(void*, void* ptr, std::size_t, std::size_t size) {
  if (size == 0) {
    std::free(ptr);
    return nullptr;
  }
  return std::realloc(ptr, size);
}

TEST(LuaWorkSeed, AFixedSeedGivesOneTraversalOrderInEveryState) {
  std::vector<std::string> orders;
  for (unsigned int seed : {7u, 7u, 8u}) {
    // A state of some other size in between moves the next state's block elsewhere.
    std::vector<State> spacers;
    spacers.emplace_back(NewSeededState(&Allocate, nullptr, seed + 100));
    State L(NewSeededState(&Allocate, nullptr, seed));
    ASSERT_NE(L, nullptr);
    orders.push_back(TextKeyOrder(L.get()));
  }
  EXPECT_EQ(orders[0], orders[1]);
  EXPECT_NE(orders[0], orders[2]);
}

TEST(LuaWorkMeter, EachKindOfWorkIsCountedBySize) {
  const State L = NewState();
  CountingMeter counting;
  struct Case {
    const char* name;
    std::string setup;  // run unmetered
    std::string small;  // the work on a small input
    std::string large;  // the same work on a large one: counted in proportion
    std::uint64_t atLeast;
  };
  const Case cases[] = {
      {"colliding integer keys",
       "colliding, spread = {}, {} for i = 1, 4096 do colliding[i * 4095] = i spread[i * 7 + 100000] = i end",
       "for i = 1, 100 do local _ = spread[5 * 7 + 100000] end", "for i = 1, 100 do local _ = colliding[5 * 4095] end",
       100 * 3000},
      {"varargs", "function take(...) return select('#', ...) end big = {} for i = 1, 20000 do big[i] = i end",
       "local function f(...) for i = 1, 50 do take(...) end end f(1, 2, 3)",
       "local function f(...) for i = 1, 50 do take(...) end end f(table.unpack(big))", 50 * 20000},
      {"long text equality", "a1, b1 = ('x'):rep(100), ('x'):rep(100) a2, b2 = ('x'):rep(1 << 20), ('x'):rep(1 << 20)",
       "for i = 1, 20 do local _ = a1 == b1 end", "for i = 1, 20 do local _ = a2 == b2 end", 20 * (1 << 20) / 64},
      {"text order", "a1, b1 = ('x'):rep(100), ('x'):rep(100) a2, b2 = ('x'):rep(1 << 20), ('x'):rep(1 << 20)",
       "for i = 1, 20 do local _ = a1 < b1 end", "for i = 1, 20 do local _ = a2 < b2 end", 20 * (1 << 20) / 16},
      {"__index chains",
       "short, long = {}, {} setmetatable(short, {__index = {}}) local t = long for i = 1, 1000 do local n = {} "
       "setmetatable(t, {__index = n}) t = n end",
       "for i = 1, 50 do local _ = short.missing end", "for i = 1, 50 do local _ = long.missing end", 50 * 1000},
      {"numbers read from long texts", "n1, n2 = (' '):rep(10) .. '1', (' '):rep(1 << 20) .. '1'",
       "for i = 1, 20 do local _ = n1 + 1 end", "for i = 1, 20 do local _ = n2 + 1 end", 20 * (1 << 20) / 16},
  };
  for (const Case& c : cases) {
    RunLua(L.get(), c.setup);
    const std::uint64_t small = counting.Measure(L.get(), c.small);
    const std::uint64_t large = counting.Measure(L.get(), c.large);
    EXPECT_LT(small, 1000u) << c.name;
    EXPECT_GE(large, c.atLeast) << c.name;
  }
}

TEST(LuaWorkMeter, ResizingCollidingKeysIsCountedBeforeItIsMade) {
  const State L = NewState();
  CountingMeter counting;
  // Multiples of 2^13 - 1 spread over 4096 nodes and all meet in one chain of the 8192 the
  // 4097th key moves them to: that move is counted once, by the square of the chain.
  RunLua(L.get(), "t = {} for i = 1, 4096 do t[i * 8191] = i end");
  const std::uint64_t grown = counting.Measure(L.get(), "t[4097 * 8191] = 0");
  EXPECT_GE(grown, 4000ull * 4000 / 2);
  const std::uint64_t spread = counting.Measure(L.get(), "u = {} for i = 1, 8192 do u[i * 3 + 100000] = i end");
  EXPECT_LT(spread, 20000u);
}

TEST(LuaWorkMeter, ARequestedStopIsMadeAtTheNextInstructionAndInLibraryLoops) {
  const State L = NewState();
  lua_sethook(L.get(), [](lua_State*, lua_Debug*) {}, LUA_MASKCOUNT, 1000);
  struct StoppingMeter {
    WorkMeter meter;
    int atInstruction = 0;
    int inCall = 0;
  } stopping;
  stopping.meter.owner = &stopping;
  stopping.meter.threshold = 1000;
  stopping.meter.overflow = [](WorkMeter& m) { m.stopRequested = true; };
  stopping.meter.stopAtInstruction = [](WorkMeter& m, lua_State* S) {
    ++static_cast<StoppingMeter*>(m.owner)->atInstruction;
    luaL_error(S, "stopped at an instruction");
  };
  stopping.meter.stopInCall = [](WorkMeter& m, lua_State* S) {
    ++static_cast<StoppingMeter*>(m.owner)->inCall;
    luaL_error(S, "stopped in a call");
  };
  RunLua(L.get(), "t = {} for i = 1, 2048 do t[i * 2047] = 'x' end");
  RunLua(L.get(), "local parts = {} for i = 1, 4096 do parts[i] = tostring(i * 4095) end "
               "source = 'return {' .. table.concat(parts, ',') .. '}'");
  {
    const WorkMeterScope scope(&stopping.meter);
    ASSERT_NE(luaL_dostring(L.get(), "while true do local _ = t[2047] end"), LUA_OK);
    EXPECT_STREQ(lua_tostring(L.get(), -1), "stopped at an instruction");
    lua_pop(L.get(), 1);
  }
  EXPECT_EQ(stopping.atInstruction, 1);
  // The compiler's constants of one chunk are keyed by value: colliding ones stop it there.
  stopping.meter.stopRequested = false;
  stopping.meter.pending = 0;
  lua_getglobal(L.get(), "load");
  lua_getglobal(L.get(), "source");
  {
    const WorkMeterScope scope(&stopping.meter);
    ASSERT_EQ(lua_pcall(L.get(), 1, 2, 0), LUA_OK);
  }
  EXPECT_TRUE(lua_isnil(L.get(), -2));
  EXPECT_NE(std::string(lua_tostring(L.get(), -1)).find("stopped in a call"), std::string::npos);
  lua_pop(L.get(), 2);
  EXPECT_EQ(stopping.inCall, 1);
}

TEST(LuaWorkWeakKeys, KeysOfAStateWithTheRuleStayUnlessTheMetatableIsTrusted) {
  const State L = NewState();
  const char* count = "local n = 0 for _ in pairs(%s) do n = n + 1 end return n";
  auto entries = [&](const char* table) {
    char chunk[128];
    std::snprintf(chunk, sizeof chunk, count, table);
    EXPECT_EQ(luaL_dostring(L.get(), chunk), LUA_OK);
    const lua_Integer n = lua_tointeger(L.get(), -1);
    lua_pop(L.get(), 1);
    return n;
  };
  const char* fill =
      "weakKeys = setmetatable({}, {__mode = 'k'}) weakValues = setmetatable({}, {__mode = 'v'}) "
      "trusted = setmetatable({}, trustedMeta) "
      "for i = 1, 10 do weakKeys[{}] = i weakValues[i] = {} trusted[{}] = i end collectgarbage() collectgarbage()";
  // Without the rule weak keys go.
  lua_newtable(L.get());
  lua_setglobal(L.get(), "trustedMeta");
  RunLua(L.get(), fill);
  EXPECT_EQ(entries("weakKeys"), 0);
  // With it they stay, weak values still go, and a trusted metatable's keys go.
  KeepWeakKeysStrong(L.get());
  RunLua(L.get(), "trustedMeta = {__mode = 'k'}");
  lua_getglobal(L.get(), "trustedMeta");
  TrustWeakKeys(L.get(), -1);
  lua_pop(L.get(), 1);
  RunLua(L.get(), fill);
  EXPECT_EQ(entries("weakKeys"), 10);
  EXPECT_EQ(entries("weakValues"), 0);
  EXPECT_EQ(entries("trusted"), 0);
  ForgetState(L.get());
  RunLua(L.get(), "collectgarbage() collectgarbage()");
  EXPECT_EQ(entries("weakKeys"), 0);
}

}  // namespace
}  // namespace VORN::Platform::Lua
