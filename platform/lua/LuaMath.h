#pragma once
// The math library of a sandboxed Lua state on the project's own double functions
// (math/Double), so that level scripts compute the same bits on every machine.

struct lua_State;

namespace VORN::Platform::Lua {

// Replaces the functions of the state's math library that compute with floating point (ceil,
// floor, fmod, modf, sqrt, exp, log, sin, cos, tan, asin, acos, atan, and where the library
// has them atan2, pow, log10, sinh, cosh, tanh, frexp, ldexp) with ones of the same arguments,
// results, types and errors that compute on DoubleMath. The rest (abs, max, min, ult, type,
// tointeger, deg, rad, random, randomseed and the constants) computes nothing that depends on
// the C library and stays. The ^ and % operators and the number conversions need no
// installation: the interpreter itself is redirected (LuaNumbers.cpp). Does nothing when the
// state has no global math table.
void InstallDeterministicMath(lua_State* L);

}  // namespace VORN::Platform::Lua
