#pragma once
// The standard functions of the level interpreter that differ from the interpreter's own, each
// for one of three reasons:
// - work: every function that can do work out of proportion to the instructions that call it
//   charges that work to the budget before or while it does it (string.rep, find, match, gmatch,
//   gsub, format, byte, char, pack, packsize, unpack, upper, lower and reverse; table.concat,
//   move, sort, insert, remove, pack and unpack; utf8.len, codepoint and offset; load;
//   collectgarbage; the ordered traversal's set-up), and what the interpreter itself does inside
//   them beyond that (the look-ups of a colliding table, say) stops them once the budget is out;
// - determinism: next and pairs walk keys in a fixed order, table.sort is stable, no text shows
//   an address (tostring, string.format's %s and %p give an object's creation number), and
//   math.randomseed without a seed takes 0 instead of the clock;
// - containment: no finalizers (setmetatable refuses __gc), load reads text only, and xpcall
//   runs its handler after unwinding, under the budget.
//
// Each replacement keeps the interface of the function it replaces, and calls the function that
// was installed before it where it only adds a check or a charge, so that functions installed
// earlier (deterministic number formatting, say) keep their effect.

struct lua_State;

namespace VORN::Scenes::LevelPlayer::Detail {

// Replaces the functions above in the opened libraries of `L` (a level interpreter).
void InstallSandboxLibrary(lua_State* L);
// Gives the standard libraries' C functions (and the iterators they hand out) creation numbers
// in the order of their names, the same in every run: they are no objects of the interpreter.
// Call after every library function is in place.
void RecordLibraryFunctions(lua_State* L);

}  // namespace VORN::Scenes::LevelPlayer::Detail
