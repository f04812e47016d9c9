#pragma once
// The Lua binding of the scripting interface, generated from the registry: the global table VORN
// with one host function per name (choosing among the overloads by argument count and types,
// filling left-out trailing parameters with their defaults), the script-visible values as fields
// of VORN, the separate table DebugApi, and the handle types Unit, Region, Float2 and Float3
// with their equality and text forms.
//
// Script functions become callback handles by identity: the same function always gives the same
// handle while any registration holds it, so the runtime can count its registrations and compare
// callbacks (the simple set) by handle.

#include <string>

#include "Engine/Scripting/Api/ScriptingApiRegistry.h"

struct lua_State;

namespace VORN::Engine::Scripting {

class LuaApiBinding {
 public:
  // Binds `registry` into the engine's interpreter; call before the engine's Initialize so that
  // level scripts see the whole table from their first line. The registry must outlive the engine.
  static void Bind(lua_State* L, const ScriptingApiRegistry& registry);
  // Binds the default registry into the Lua engine of `runtime`; false when its engine is not the
  // Lua engine (the no-op engine has nothing to bind).
  static bool Install(ScriptingSystem& runtime, const ScriptingApiRegistry& registry = ScriptingApiRegistry::Default());

  // The handle of the function at `index`, the same for the same function while it is held.
  static ScriptHandle HoldCallback(lua_State* L, int index);
  // Whether the value at `index` fits `type` (the value stays untouched). A number that is not
  // finite fits no number parameter or field, unless `nonFinite` (a number parameter of a
  // function that refuses such values itself).
  static bool Fits(lua_State* L, int index, ApiType type, bool nonFinite = false);
  // Converts the value at `index` to `type`; with `nonFinite` a number parameter keeps the
  // script's value as it is.
  static ApiValue ToValue(lua_State* L, int index, ApiType type, bool nonFinite = false);
  static void Push(lua_State* L, const ApiValue& value);
};

}  // namespace VORN::Engine::Scripting
