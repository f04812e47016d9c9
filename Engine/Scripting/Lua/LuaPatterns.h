#pragma once
// string.find, string.match, string.gmatch and string.gsub of the level interpreter: Lua's
// pattern language (character classes by the "C" locale, sets, the four repetitions, anchors,
// captures and position captures, back references, %b and %f), matched by our own matcher so
// that every step of it is charged to the work budget. A backtracking pattern therefore stops at
// the budget like any loop of the script does, at the same step everywhere.
//
// Results and error texts are those of the interpreter's own functions. Matching holds no C++
// object with a destructor, so the budget's error and memory errors may unwind it at any point.

struct lua_State;

namespace VORN::Scenes::LevelPlayer::Detail {

int PatternFind(lua_State* L);
int PatternMatch(lua_State* L);
int PatternGmatch(lua_State* L);
int PatternGsub(lua_State* L);

}  // namespace VORN::Scenes::LevelPlayer::Detail
