// The standard functions the level interpreter replaces (its own pattern matcher, the charged
// string, table and utf8 functions) against the interpreter's stock libraries: the same results
// and the same errors for every case; and each of them stops at the budget when its work is
// out of proportion to the instructions that call it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <lua.hpp>

#include "Engine/Scripting/Lua/LuaScriptingEngine.h"
#include "LuaEngineTesting.h"

namespace {
using namespace VORN::Engine::Scripting;

// The results of `expression` as one text: each value by tostring, or the error message.
constexpr char kShow[] = R"(
  local results = table.pack(pcall(function() return EXPRESSION end))
  local out = {}
  for i = 1, results.n do out[#out + 1] = tostring(results[i]) end
  return table.concat(out, "|")
)";

// Builds the Lua source that both interpreters run. The expression lands inside a function under
// pcall, so a runtime error becomes text to compare instead of ending the chunk:
// ('hello'):find('l+') shows as true|3|4, a raised error as false|message. Only an expression that
// does not compile, or an error pcall cannot catch, makes the chunk itself fail.
std::string Chunk(const std::string& expression) {
  std::string chunk = kShow;
  // The 10 is the length of the placeholder word. The replacement is literal, so the %1, $ and
  // backslashes of a case reach Lua untouched; an escape such as \0 is still two characters here
  // and becomes a zero byte only when Lua compiles the chunk.
  chunk.replace(chunk.find("EXPRESSION"), 10, expression);
  return chunk;
}

// Gives the expected value by asking the linked Lua library itself, so the tests spell out no
// stock results and a different Lua underneath moves the expectation with it.
std::string InStockLua(const std::string& expression) {
  // A new state for each expression, so no case can see globals or library changes of an earlier
  // one. lua_close as the deleter frees it on both return paths.
  const std::unique_ptr<lua_State, decltype(&lua_close)> L(luaL_newstate(), &lua_close);
  luaL_openlibs(L.get());
  const std::string chunk = Chunk(expression);
  // Loading comes first and the chunk runs only if that succeeded; either failure leaves its
  // message on top of the stack. The chunk name ends up in error positions: the template opens
  // with a line break, so an error raised from Lua code in the expression begins with test:2:, and
  // the other interpreter has to report the same position for the texts to match.
  if (luaL_loadbuffer(L.get(), chunk.data(), chunk.size(), "=test") != LUA_OK || lua_pcall(L.get(), 0, 1, 0) != LUA_OK)
    return std::string("(chunk failed) ") + lua_tostring(L.get(), -1);
  // The pointer belongs to the state, but the returned string is built from it before L closes the
  // state. The copy ends at the first zero byte, which is why the cases that search for \0 return
  // positions and not the matched text.
  return lua_tostring(L.get(), -1);
}

// The level interpreter behind the same interface as InStockLua: expression in, text out, with the
// same prefix for a failed chunk, so the two results can be compared directly.
struct Engine : Testing::LevelInterpreter {
  std::string Run(const std::string& expression) {
    const std::optional<std::string> text = Text(Chunk(expression));
    // A missing text means the chunk failed, and the newest entry of the host's errors says why.
    // The check for an empty list is needed because back() on an empty vector is undefined.
    if (!text) return "(chunk failed) " + (host.errors.empty() ? std::string() : host.errors.back());
    return *text;
  }
};

// Compares whole texts, so the number of results, nil results, positions and the exact wording of
// errors all count. A new case must not return a table or function itself, since its text
// identifies the object and differs between the interpreters.
TEST(LuaLibraryTest, PatternResultsAndErrorsAreTheStockLibrarys) {
  const char* cases[] = {
      // find: plain, specials, anchors, init, captures, positions
      "('hello world'):find('o w')", "('hello world'):find('o', 6)", "('hello'):find('l', -2)", "('hello'):find('', 10)",
      "('hello'):find('', 6)", "('hello'):find('x')", "('a.b'):find('.', 1, true)", "('a+b'):find('+', 1, true)",
      "('hello'):find('^h')", "('hello'):find('^e')", "('hello'):find('o$')", "('hello'):find('l+')",
      "('hello'):find('(l)(l)')", "('hello'):find('()ll()')", "('a\\0b'):find('\\0')", "('a\\0b'):find('%z')",
      "('x'):find('x', 0)", "('x'):find('x', -100)", "('abc'):find('b', 1.0)",
      // match: classes, sets, complements, ranges, repetitions
      "('  trim me  '):match('^%s*(.-)%s*$')", "('key = value'):match('(%w+)%s*=%s*(%w+)')", "('2024-01-31'):match('(%d+)-(%d+)-(%d+)')",
      "('abc123'):match('%a+')", "('abc123'):match('%A+')", "('Hello'):match('%u%l+')", "('x_y'):match('[%w_]+')",
      "('abc]'):match('[]]')", "('a-b'):match('[a%-]+')", "('a-b'):match('[^a]+')", "('zzz'):match('[a-y]')",
      "('hex ff'):match('%x+$')", "('\\1\\2x'):match('%c+')", "('a,b;c'):match('%p')", "('tab\\there'):match('%s')",
      "('caf\\195\\169'):match('[\\128-\\255]+')", "('aaa'):match('a-')", "('aaa'):match('a-$')", "('aaa'):match('a?a?a?a?')",
      "('ab'):match('a?b')", "('b'):match('a?b')", "('aaab'):match('a*b')", "('b'):match('a+b')",
      "('f(a(b)c)d'):match('%b()')", "('f(a(b'):match('%b()')", "('THE (quick) fox'):find('%f[%a]%a+', 5)",
      "('hello hello'):match('(h%a+) %1')", "('hello world'):match('(h%a+) %1')", "('x'):match('()')",
      "('abc'):match('((a)(b))')", "('abc'):match('.-b')", "(''):match('.*')", "('abc'):match('c', -1)",
      // gmatch: words, anchors that are no anchors, empty matches, init
      "(function() local t = {} for w in ('one two  three'):gmatch('%a+') do t[#t+1] = w end return table.concat(t, ',') end)()",
      "(function() local t = {} for k, v in ('a=1, b=2'):gmatch('(%w+)=(%w+)') do t[#t+1] = k .. v end return table.concat(t, ',') end)()",
      "(function() local n = 0 for _ in ('abc'):gmatch('') do n = n + 1 end return n end)()",
      "(function() local t = {} for p in ('a^b'):gmatch('^b') do t[#t+1] = p end return #t end)()",
      "(function() local t = {} for w in ('abc abd'):gmatch('ab.', 3) do t[#t+1] = w end return table.concat(t, ',') end)()",
      "(function() local t = {} for a, b in ('xyz'):gmatch('()(.)') do t[#t+1] = a .. b end return table.concat(t) end)()",
      // gsub: strings with %0 to %9 and %%, tables, functions, false and nil, counts, anchors
      "('hello world'):gsub('o', '0')", "('hello world'):gsub('(%w+)', '<%1>')", "('hello'):gsub('', '-')",
      "('abc'):gsub('%w', '%0%0')", "('abc'):gsub('b', '%%')", "('abc'):gsub('(b)', '%2')", "('abc'):gsub('b', '%x')",
      "('$name is $age'):gsub('%$(%w+)', {name = 'Ann', age = 7})", "('$x'):gsub('%$(%w+)', {})",
      "('abc'):gsub('%w', function(c) return c:upper() end)", "('abc'):gsub('%w', function() return false end)",
      "('abc'):gsub('%w', function() return {} end)", "('abc'):gsub('%w', 'x', 2)", "('abc'):gsub('%w', 'x', 0)",
      "('aaa'):gsub('^a', 'b')", "('abc'):gsub('()', '%1')", "('abc'):gsub('.', {a = 1, b = true})",
      "('x y'):gsub('%s*', '_')", "('abc'):gsub('b*', '-')", "('abc'):gsub('%w', 5)",
      // errors
      "('x'):find('%')", "('x'):find('[a')", "('x'):find('[a%')", "('x'):find('(')", "('x'):find(')')",
      "('x'):find('%1')", "('x'):find('(x)%2')", "('x'):find('%b')", "('x'):find('%f')", "('x'):find('%fx')",
      "('x'):gsub('x', '%2')", "('x'):gsub('x')", "('x'):gsub('x', true)", "('x'):find()", "(5):find(5)",
      "('x'):rep(3):find(string.rep('(', 33))", "string.rep('a', 300):match(string.rep('a?', 300) .. string.rep('a', 300))",
  };
  // One engine serves the whole list, so each pattern also runs after the failed matches and
  // errors before it; anything left over from them would show up as a difference.
  Engine engine;
  for (const char* expression : cases) EXPECT_EQ(engine.Run(expression), InStockLua(expression)) << expression;
}

// Cases whose raw value depends on the interpreter are reduced to something comparable, as in
// collectgarbage('count') > 0. Others sit just past a boundary: table.insert(t, 5, 9) on three
// elements fails because position 4 is the last one allowed.
TEST(LuaLibraryTest, ChargedFunctionsKeepTheStockResults) {
  const char* cases[] = {
      "string.rep('ab', 3, ',')", "string.rep('x', 0)", "string.rep('x', -1)", "string.rep('', 5)", "string.rep('x', 2, '')",
      "('hello'):byte()", "('hello'):byte(2, 4)", "('hello'):byte(-2, -1)", "('hello'):byte(10)", "('hello'):byte(0, 100)",
      "('Hello'):upper()", "('Hello'):lower()", "('Hello'):reverse()", "(5):upper()",
      "string.format('%d %5.2f %s %q', 3, 2.5, 'x', 'a\\nb')", "string.format('%s %s', 1, true)", "string.format('%%')",
      "string.format('%5s|%-5s|', 'a', 'b')", "string.format('%d', 'x')", "string.format('%y', 1)", "string.format('%s')",
      "string.format('%s', setmetatable({}, {__tostring = function() return 'custom' end}))",
      "table.concat({1, 2, 3}, ', ')", "table.concat({1, 2, 3}, '', 2)", "table.concat({1, 2, 3}, '', 2, 1)",
      "table.concat({'a', 'b'}, '-', 1, 2)", "table.concat({1, {}, 3})", "table.concat({}, 'x', 1, 3)", "table.concat(5)",
      "table.concat(setmetatable({}, {__len = function() return 2 end, __index = function(_, i) return 'v' .. i end}))",
      "table.unpack({1, 2, 3})", "table.unpack({1, 2, 3}, 2)", "table.unpack({1, 2, 3}, 2, 5)", "table.unpack({}, 1, 0)",
      "select('#', table.unpack({}, 1, 3))", "table.unpack({1}, 1, 1e8)",
      "(function() local t = {1, 2, 3} table.insert(t, 4) table.insert(t, 1, 0) return table.concat(t, ',') end)()",
      "(function() local t = {1, 2, 3} table.insert(t, 5, 9) end)()", "(function() table.insert({}, 1, 2, 3) end)()",
      "(function() local t = {1, 2, 3} return table.remove(t), table.remove(t, 1), table.concat(t, ',') end)()",
      "(function() local t = {} return table.remove(t), table.remove(t, 0), #t end)()",
      "(function() local t = {1, 2} return table.remove(t, 5) end)()", "table.insert(5, 1)", "table.remove('x')",
      "(function() local t = table.move({1, 2, 3}, 1, 3, 2) return table.concat(t, ',') end)()",
      "(function() local t = table.move({1, 2, 3}, 2, 3, 1, {}) return table.concat(t, ',') end)()",
      "table.move({}, 1, math.maxinteger, 2)", "#table.move({}, 1, 0, 1)",
      "utf8.len('caf\\195\\169')", "utf8.len('\\255')", "utf8.len('abc', 2)", "utf8.codepoint('caf\\195\\169', 1, -1)",
      "utf8.offset('caf\\195\\169', 4)", "utf8.offset('abc', -1)", "utf8.codepoint('abc', 4)",
      "load('return 1 + 1')()", "load('syntax error here')", "load(string.dump(print))",
      "(function() local parts, i = {'return ', '4', '2'}, 0 return load(function() i = i + 1 return parts[i] end)() end)()",
      "collectgarbage('count') > 0", "collectgarbage('isrunning')", "collectgarbage('nope')",
      "tostring(12)", "tostring(1.5)", "tostring(nil)", "tostring(true)", "tostring()",
      "tostring(setmetatable({}, {__tostring = function() return 'me' end}))",
      "tostring(setmetatable({}, {__tostring = function() return 1 end}))",
  };
  Engine engine;
  for (const char* expression : cases) EXPECT_EQ(engine.Run(expression), InStockLua(expression)) << expression;
}

// The first three cases are single calls with huge counts, two of which produce nothing: an empty
// string repeated 1 << 62 times and a move of nils. The others loop over 20000 elements or long
// strings. Counting plain instructions would not stop them in time: even at ten instructions a
// pass, upper on 65536 bytes would get 100000 passes, about 6.5 billion bytes, before the limit.
TEST(LuaLibraryTest, WorkOutOfProportionStopsAtTheBudget) {
  const char* cases[] = {
      "string.rep('', 1 << 62)",
      "string.rep('x', 1 << 24)",
      "table.move({}, 1, 1 << 61, 1)",
      "(function() local t = {} for i = 1, 20000 do t[i] = 'x' end while true do table.concat(t) end end)()",
      "(function() local t = {} for i = 1, 20000 do t[i] = i end while true do table.unpack(t) end end)()",
      "(function() local t = {} for i = 1, 20000 do t[i] = i end while true do table.insert(t, 1, 0) table.remove(t, 1) end end)()",
      "(function() local t = {} for i = 1, 20000 do t[i] = i end while true do table.sort(t) end end)()",
      "(function() local t = {} for i = 1, 20000 do t['k' .. i] = i end while true do for _ in pairs(t) do break end end end)()",
      "(function() local s = ('x'):rep(1 << 16) while true do string.format(s) end end)()",
      "(function() local s = ('x'):rep(1 << 16) while true do s:upper() end end)()",
      "(function() local s = ('x'):rep(1 << 16) while true do s:byte(1, -1) end end)()",
      "(function() local s = ('x'):rep(1 << 16) while true do utf8.len(s) end end)()",
      "(function() local s = 'return ' .. ('1+'):rep(1 << 15) .. '1' while true do load(s) end end)()",
      "(function() local t = {} for i = 1, 20000 do t[i] = {} end while true do collectgarbage() end end)()",
      "(function() local s = ('x'):rep(1 << 16) while true do local _ = s .. 'y' end end)()",
  };
  for (const char* expression : cases) {
    // A new interpreter per case, so the large tables and strings of a stopped script do not weigh
    // on the next one.
    Engine engine;
    // High enough for the setup loops, whose 20000 passes take a few instructions each, so that
    // the endless part is what meets the limit. The expected message repeats this number; change
    // both together.
    engine.engine.SetInstructionLimit(1'000'000);
    // The expression runs under the template's pcall, so this prefix also shows that the stop was
    // not caught; a caught one would read false|Script stopped.
    EXPECT_EQ(engine.Run(expression), "(chunk failed) Script stopped: it ran more than 1000000 instructions in one call (an endless loop?)")
        << expression;
  }
}

// Covers each way into the matcher. gmatch searches only when its iterator is called, so the
// budget has to hold there too. In the gsub case, 12 stars can share out up to 40 letters in about
// 200 billion ways. The plain find does not backtrack, yet a simple search compares 5000 letters
// at each of 95000 starts, 475 million in all.
TEST(LuaLibraryTest, BacktrackingStopsAtTheBudgetAndTheNextCallMatches) {
  Engine engine;
  engine.engine.SetInstructionLimit(1'000'000);
  // Exponential backtracking: 26 a* against 26 a and no b takes minutes without a bound.
  for (const char* expression : {"string.rep('a', 26):find(string.rep('a*', 26) .. 'b')",
                                 "string.rep('a', 40):gsub(string.rep('a*', 12) .. 'b', '')",
                                 "(function() for _ in string.rep('a', 26):gmatch(string.rep('a*', 26) .. 'b') do end end)()",
                                 "string.rep('a', 100000):find(string.rep('a', 5000) .. 'b', 1, true)"}) {
    // The budget's error is none a pcall can catch: the whole chunk fails with it.
    EXPECT_EQ(engine.Run(expression), "(chunk failed) Script stopped: it ran more than 1000000 instructions in one call (an endless loop?)")
        << expression;
  }
  // Same engine and same limit after four searches were cut off midway: a budget that stayed
  // spent, or matcher state left behind, would break this small match. The leading true is pcall's
  // status, followed by the two captures.
  EXPECT_EQ(engine.Run("('key=value'):match('(%w+)=(%w+)')"), "true|key|value");
}

}  // namespace
