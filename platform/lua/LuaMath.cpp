#include "platform/lua/LuaMath.h"

#include <lua.hpp>

#include "math/Double/DoubleMath.h"

namespace VORN::Platform::Lua {

namespace {

namespace DoubleMath = Engine::Common::DoubleMath;

// Each function below takes and returns what the interpreter's own of the same name does
// (Lua 5.4's lmathlib), computing with DoubleMath instead of the C library.

// An integer when the float holds one in range, else the float (as math.floor returns).
void PushNumberOrInteger(lua_State* L, lua_Number d) {
  lua_Integer n;
  if (lua_numbertointeger(d, &n)) {
    lua_pushinteger(L, n);
  } else {
    lua_pushnumber(L, d);
  }
}

template <double (*Function)(double)>
int Unary(lua_State* L) {
  lua_pushnumber(L, Function(luaL_checknumber(L, 1)));
  return 1;
}

// math.floor and math.ceil.
template <double (*Round)(double)>
int ToIntegral(lua_State* L) {
  if (lua_isinteger(L, 1)) {
    lua_settop(L, 1);  // an integer is its own floor and ceiling
  } else {
    PushNumberOrInteger(L, Round(luaL_checknumber(L, 1)));
  }
  return 1;
}

int Fmod(lua_State* L) {
  if (lua_isinteger(L, 1) && lua_isinteger(L, 2)) {
    const lua_Integer d = lua_tointeger(L, 2);
    if (static_cast<lua_Unsigned>(d) + 1u <= 1u) {  // -1 or 0
      luaL_argcheck(L, d != 0, 2, "zero");
      lua_pushinteger(L, 0);  // avoids the overflow of mininteger % -1
    } else {
      lua_pushinteger(L, lua_tointeger(L, 1) % d);
    }
  } else {
    // The arguments are checked in order, first to last (in a call's argument list the order
    // would be the compiler's choice, and so would the error that names the bad one).
    const lua_Number x = luaL_checknumber(L, 1);
    const lua_Number y = luaL_checknumber(L, 2);
    lua_pushnumber(L, DoubleMath::Fmod(x, y));
  }
  return 1;
}

int Modf(lua_State* L) {
  if (lua_isinteger(L, 1)) {
    lua_settop(L, 1);       // an integer is its own integer part
    lua_pushnumber(L, 0);   // and has no fraction
  } else {
    const lua_Number n = luaL_checknumber(L, 1);
    const lua_Number integral = n < 0 ? DoubleMath::Ceil(n) : DoubleMath::Floor(n);  // toward zero
    PushNumberOrInteger(L, integral);
    lua_pushnumber(L, n == integral ? 0.0 : n - integral);  // the test keeps inf's fraction 0
  }
  return 2;
}

int Atan(lua_State* L) {
  const lua_Number y = luaL_checknumber(L, 1);
  const lua_Number x = luaL_optnumber(L, 2, 1);
  lua_pushnumber(L, DoubleMath::Atan2(y, x));
  return 1;
}

int Log(lua_State* L) {
  const lua_Number x = luaL_checknumber(L, 1);
  lua_Number result;
  if (lua_isnoneornil(L, 2)) {
    result = DoubleMath::Log(x);
  } else {
    const lua_Number base = luaL_checknumber(L, 2);
    if (base == 2.0) {
      result = DoubleMath::Log2(x);
    } else if (base == 10.0) {
      result = DoubleMath::Log10(x);
    } else {
      result = DoubleMath::Log(x) / DoubleMath::Log(base);
    }
  }
  lua_pushnumber(L, result);
  return 1;
}

int Pow(lua_State* L) {
  const lua_Number x = luaL_checknumber(L, 1);
  const lua_Number y = luaL_checknumber(L, 2);
  lua_pushnumber(L, DoubleMath::Pow(x, y));
  return 1;
}

int Frexp(lua_State* L) {
  int exponent;
  lua_pushnumber(L, DoubleMath::Frexp(luaL_checknumber(L, 1), &exponent));
  lua_pushinteger(L, exponent);
  return 2;
}

int Ldexp(lua_State* L) {
  const lua_Number x = luaL_checknumber(L, 1);
  const int exponent = static_cast<int>(luaL_checkinteger(L, 2));  // wraps as the C cast does
  lua_pushnumber(L, DoubleMath::Ldexp(x, exponent));
  return 1;
}

struct Replacement {
  const char* name;
  lua_CFunction function;
  bool always;  // false: only where the library has the function (the 5.3 compatibility set)
};

constexpr Replacement kReplacements[] = {
    {"ceil", &ToIntegral<DoubleMath::Ceil>, true},
    {"floor", &ToIntegral<DoubleMath::Floor>, true},
    {"fmod", &Fmod, true},
    {"modf", &Modf, true},
    {"sqrt", &Unary<DoubleMath::Sqrt>, true},
    {"exp", &Unary<DoubleMath::Exp>, true},
    {"log", &Log, true},
    {"sin", &Unary<DoubleMath::Sin>, true},
    {"cos", &Unary<DoubleMath::Cos>, true},
    {"tan", &Unary<DoubleMath::Tan>, true},
    {"asin", &Unary<DoubleMath::Asin>, true},
    {"acos", &Unary<DoubleMath::Acos>, true},
    {"atan", &Atan, true},
    {"atan2", &Atan, false},
    {"pow", &Pow, false},
    {"log10", &Unary<DoubleMath::Log10>, false},
    {"sinh", &Unary<DoubleMath::Sinh>, false},
    {"cosh", &Unary<DoubleMath::Cosh>, false},
    {"tanh", &Unary<DoubleMath::Tanh>, false},
    {"frexp", &Frexp, false},
    {"ldexp", &Ldexp, false},
};

}  // namespace

void InstallDeterministicMath(lua_State* L) {
  if (lua_getglobal(L, LUA_MATHLIBNAME) != LUA_TTABLE) {
    lua_pop(L, 1);
    return;
  }
  for (const Replacement& replacement : kReplacements) {
    if (!replacement.always) {
      const bool present = lua_getfield(L, -1, replacement.name) != LUA_TNIL;
      lua_pop(L, 1);
      if (!present) continue;
    }
    lua_pushcfunction(L, replacement.function);
    lua_setfield(L, -2, replacement.name);
  }
  lua_pop(L, 1);
}

}  // namespace VORN::Platform::Lua
