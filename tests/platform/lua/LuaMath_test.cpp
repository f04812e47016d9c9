// Level Lua's numbers through a real interpreter: the math library that
// InstallDeterministicMath puts in place behaves as the interpreter's own except for computing
// with DoubleMath, and the operators, numerals and conversions that run inside the interpreter
// compute with DoubleMath too (its references to the C library are redirected at link time).

#include "platform/lua/LuaMath.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <lua.hpp>

#include "math/Double/DoubleMath.h"
#include "math/Double/DoubleText.h"

namespace {

namespace DM = VORN::Engine::Common::DoubleMath;

struct State {
  State() : L(luaL_newstate()) {
    luaL_requiref(L, LUA_GNAME, luaopen_base, 1);
    luaL_requiref(L, LUA_LOADLIBNAME, luaopen_package, 1);
    luaL_requiref(L, LUA_STRLIBNAME, luaopen_string, 1);
    luaL_requiref(L, LUA_MATHLIBNAME, luaopen_math, 1);
    lua_settop(L, 0);
  }
  ~State() { lua_close(L); }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // Runs chunk and returns its results as text: integers plainly, floats as their bits in hex
  // (so a test compares bits; every NaN as "float nan", since the C library's NaN differs from
  // DoubleMath's by its sign), strings as they are, errors as "error: message".
  std::vector<std::string> Run(const std::string& chunk) {
    const int top = lua_gettop(L);
    if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "=test") != LUA_OK || lua_pcall(L, 0, LUA_MULTRET, 0) != LUA_OK) {
      std::string message = std::string("error: ") + lua_tostring(L, -1);
      lua_settop(L, top);
      return {message};
    }
    std::vector<std::string> results;
    for (int i = top + 1; i <= lua_gettop(L); ++i) results.push_back(Describe(i));
    lua_settop(L, top);
    return results;
  }

  std::string Describe(int index) {
    if (lua_isinteger(L, index)) return "int " + std::to_string(lua_tointeger(L, index));
    if (lua_type(L, index) == LUA_TNUMBER) return Float(lua_tonumber(L, index));
    if (lua_type(L, index) == LUA_TSTRING) return lua_tostring(L, index);
    return luaL_typename(L, index);
  }

  static std::string Float(double x) {
    if (std::isnan(x)) return "float nan";
    char text[40];
    std::snprintf(text, sizeof text, "float %016llx", static_cast<unsigned long long>(std::bit_cast<uint64_t>(x)));
    return text;
  }

  lua_State* L;
};

// Functions that compute nothing the C library could change, left as the interpreter's own.
const std::set<std::string> kPure = {"abs", "max", "min", "ult", "type", "tointeger", "deg", "rad", "random", "randomseed"};

TEST(LuaMath, InstallReplacesEveryFunctionThatComputesWithTheCLibrary) {
  State state;
  lua_State* L = state.L;
  std::vector<std::pair<std::string, lua_CFunction>> before;
  lua_getglobal(L, "math");
  for (lua_pushnil(L); lua_next(L, -2) != 0; lua_pop(L, 1)) {
    if (lua_iscfunction(L, -1)) before.emplace_back(lua_tostring(L, -2), lua_tocfunction(L, -1));
  }
  lua_pop(L, 1);
  VORN::Platform::Lua::InstallDeterministicMath(L);
  ASSERT_GT(before.size(), 20u);
  lua_getglobal(L, "math");
  for (const auto& [name, original] : before) {
    lua_getfield(L, -1, name.c_str());
    const lua_CFunction now = lua_tocfunction(L, -1);
    lua_pop(L, 1);
    if (kPure.count(name) != 0) {
      EXPECT_EQ(now, original) << "math." << name << " computes nothing to replace";
    } else {
      EXPECT_NE(now, original) << "math." << name << " still runs on the C library";
    }
  }
  lua_pop(L, 1);
  // The library table and package.loaded.math are one table: require sees the same functions.
  EXPECT_EQ(state.Run("return tostring(require('math').sin == math.sin)")[0], "true");
  // No math table, nothing to do.
  lua_State* bare = luaL_newstate();
  VORN::Platform::Lua::InstallDeterministicMath(bare);
  EXPECT_EQ(lua_gettop(bare), 0);
  lua_close(bare);
}

// An error message without the " to 'name'" that names the function: the saved original
// functions are no longer in the math table, so the interpreter cannot name them.
std::string WithoutFunctionName(std::string message) {
  const size_t at = message.find(" to '");
  if (at != std::string::npos) message.erase(at, message.find('\'', at + 5) + 1 - at);
  return message;
}

// The replacements take and return what the interpreter's own functions do (numbers, strings
// that read as numbers, integers kept as integers, the same errors); only the bits of inexact
// results may differ, and those are DoubleMath's.
TEST(LuaMath, ReplacementsKeepTheInterpreterOwnArgumentsResultsAndErrors) {
  State original;
  State replaced;
  VORN::Platform::Lua::InstallDeterministicMath(replaced.L);
  const std::set<std::string> exact = {"floor", "ceil", "fmod", "modf", "sqrt", "frexp", "ldexp"};
  const std::vector<std::string> arguments = {
      "",        "nil",          "{}",        "true",       "'x'",        "'3.5'",     "'0x10'",    "' 7 '",
      "3",       "-7",           "0",         "2^53",       "3.7",        "-3.5",      "-0.0",      "0.5",
      "1/0",     "-1/0",         "2^70",      "-2^63",      "math.mininteger", "math.maxinteger", "1e-310", "123.456",
      "7, 3",    "-7, 3",        "7, -3",     "7, 0",       "7, 0.0",     "7.5, 2",    "-7, 2.5",   "math.mininteger, -1",
      "8, 2",    "100, 10",      "27, 3",     "2, nil",     "2, 'x'",     "1, 2^40",   "3, -1",     "1, 1.5",
      "0.25, 0.5", "-8, 1/3",    "2, 1024",   "1, 0",       "5, -1",      "'2', '3'",  "0, 0",      "1e308, 10",
  };
  lua_getglobal(original.L, "math");
  std::vector<std::string> names;
  for (lua_pushnil(original.L); lua_next(original.L, -2) != 0; lua_pop(original.L, 1)) {
    if (lua_iscfunction(original.L, -1) && kPure.count(lua_tostring(original.L, -2)) == 0) names.push_back(lua_tostring(original.L, -2));
  }
  lua_pop(original.L, 1);
  for (const std::string& name : names) {
    for (const std::string& args : arguments) {
      const std::string chunk = "return math." + name + "(" + args + ")";
      std::vector<std::string> want = original.Run(chunk);
      std::vector<std::string> got = replaced.Run(chunk);
      ASSERT_EQ(got.size(), want.size()) << chunk;
      for (size_t i = 0; i < got.size(); ++i) {
        if (want[i].rfind("error: ", 0) == 0) {
          // The interpreter's own fmod checks its arguments in the order its compiler chose
          // (Debian's g++ build: the second first); ours always names the first bad one, which
          // is the error the interpreter gives once the second argument is valid.
          if (want[i].find("bad argument #2") != std::string::npos && got[i].find("bad argument #1") != std::string::npos) {
            if (args.empty()) {  // neither given: the same message for the first
              want[i].replace(want[i].find("#2"), 2, "#1");
            } else {
              want = original.Run("return math." + name + "(" + args.substr(0, args.find(',')) + ", 1)");
            }
          }
          EXPECT_EQ(WithoutFunctionName(got[i]), WithoutFunctionName(want[i])) << chunk;
        } else if (exact.count(name) != 0 || want[i].rfind("float ", 0) != 0) {
          EXPECT_EQ(got[i], want[i]) << chunk;  // exact results, integers and types are the same
        } else {
          EXPECT_EQ(got[i].substr(0, 6), "float ") << chunk;
        }
      }
    }
  }
}

// Arguments where glibc misrounds: the library functions, ^ (in the virtual machine and in
// constant folding), and the coercions must all give DoubleMath's correctly rounded bits.
TEST(LuaMath, OperatorsNumeralsAndLibraryComputeOnDoubleMath) {
  State state;
  VORN::Platform::Lua::InstallDeterministicMath(state.L);
  struct Pow {
    const char* x;
    const char* y;
  };
  const Pow pows[] = {{"9.0592184416280581", "5.2885906295493479"}, {"88.738669534991189", "-0.62091656786968485"},
                      {"14.033822021233888", "8.9659790866821787"}, {"394.66", "3.91"}};
  for (const Pow& p : pows) {
    const double expected = DM::Pow(DM::ParseDouble(p.x, nullptr), DM::ParseDouble(p.y, nullptr));
    const std::string want = State::Float(expected);
    const std::string x = p.x, y = p.y;
    EXPECT_EQ(state.Run("local x, y = " + x + ", " + y + " return x ^ y")[0], want) << "the ^ operator";
    EXPECT_EQ(state.Run("return " + x + " ^ " + y)[0], want) << "constant folding";
    EXPECT_EQ(state.Run("return math.pow(" + x + ", " + y + ")")[0], want) << "math.pow";
    EXPECT_EQ(state.Run("return '" + x + "' ^ '" + y + "'")[0], want) << "strings coerced by the string library";
  }
  const double x = 0x1.3edf30a8ee486p+8;  // glibc's exp misrounds here
  EXPECT_EQ(state.Run("return math.exp(0x1.3edf30a8ee486p+8)")[0], State::Float(DM::Exp(x)));
  EXPECT_EQ(state.Run("return math.sin(921.92), math.cos(921.92)"),
            (std::vector<std::string>{State::Float(DM::Sin(921.92)), State::Float(DM::Cos(921.92))}));
  EXPECT_EQ(state.Run("return 7.5 % -2, -7.5 % 2, 5.3 % 0.1")[0], State::Float(-0.5));
  EXPECT_EQ(state.Run("return 5.3 % 0.1")[0], State::Float(DM::Fmod(5.3, 0.1)));
}

TEST(LuaMath, NumberTextIsTheSameWhateverTheCLibraryPrints) {
  State state;
  struct Case {
    const char* chunk;
    const char* text;
  };
  const Case cases[] = {
      // NaN has no sign in text (glibc on x86 prints 0/0 as "-nan", on arm64 as "nan").
      {"return tostring(0/0)", "nan"},
      {"return tostring(-(0/0))", "nan"},
      {"return 0/0 .. ''", "nan"},
      {"return string.format('%5.1f|%a|%q', 0/0, 0/0, 0/0)", "  nan|nan|(0/0)"},
      {"return tostring(1e15)", "1e+15"},
      {"return tostring(1/3)", "0.33333333333333"},
      {"return tostring(-1/0) .. ' ' .. tostring(2^63)", "-inf 9.2233720368548e+18"},
      {"return string.format('%.3f %e %g %5.2s %d %x', 2.0005, 12345.678, 1e-5, 'abc', 42, 255)",
       "2.001 1.234568e+04 1e-05    ab 42 ff"},
      {"return string.format('%q', 0.1)", "0x1.999999999999ap-4"},
      {"return string.format('%q %q', 1/0, math.mininteger)", "1e9999 0x8000000000000000"},
      {"return tostring(tonumber('0x1.8p1')) .. tostring(tonumber('  1e2  ')) .. tostring(tonumber('1e'))", "3.0100.0nil"},
      {"return tostring(tonumber('2.4703282292062328e-324'))", "4.9406564584125e-324"},
      {"return tostring(tonumber('2.4703282292062327e-324'))", "0.0"},
      {"return tostring('10' + 1) .. ' ' .. tostring('0.1' * 3) .. ' ' .. 1.5 .. 2", "11 0.3 1.52"},
      {"return tostring(123456789012345.0)", "1.2345678901234e+14"},
  };
  for (const Case& c : cases) EXPECT_EQ(state.Run(c.chunk)[0], c.text) << c.chunk;
  EXPECT_EQ(state.Run("return tostring(2^53), tostring(-0.0), tostring(3.0), tostring(math.pi)"),
            (std::vector<std::string>{"9.007199254741e+15", "-0.0", "3.0", "3.1415926535898"}));
  // A numeral of any length reads correctly rounded.
  std::string longNumeral = "0." + std::string(2000, '3');
  EXPECT_EQ(state.Run("return " + longNumeral)[0], State::Float(1.0 / 3));
  EXPECT_EQ(state.Run("return tonumber('" + longNumeral + "')")[0], State::Float(1.0 / 3));
}

}  // namespace
