/*
 * Registers the component types by name and builds the global Lua tables through which scripts
 * drive components. The table functions keep no state: those that act on a component look it up
 * from the object argument at each call, through ComponentArg, and forward to it. Bad arguments
 * leave as LuaError before the component's method is called.
 */
#include "Shell/Components/ComponentBinding.h"

#include <lua.hpp>

#include "Shell/Components/CommandLineInterpreter.h"
#include "Shell/Components/LuaAnimationPlayer.h"
#include "Shell/Components/LuaBinder.h"
#include "Shell/Components/SelectableAnimator.h"
#include "Shell/Components/WorldObjectButton.h"
#include "Shell/Lua/LuaEnv.h"
#include "Shell/Lua/SceneBinding.h"
#include "Shell/Services/QuarneManager.h"

namespace VORN::BrackMoor::Lua {

namespace {

// The component T on the object at `index`; raises for a dead object or one without T.
template <class T>
T& ComponentArg(lua_State* L, int index, std::string_view function) {
  // No manager, an argument that is no object and an object without T all end in the same null, so
  // one error covers them. The lookup is made anew for each call; the reference must not be kept
  // beyond it.
  QuarneManager* manager = QuarneManager::Instance();
  const auto id = ToObject(L, index);
  T* component = manager != nullptr && id ? manager->World().GetComponent<T>(*id) : nullptr;
  if (component == nullptr) {
    throw LuaError(std::string(function) + ": argument " + std::to_string(index) + " is no object with that component");
  }
  return *component;
}

// Event data: nil, or a table with pointerId, x and y. A pointerId no 32-bit integer holds (NaN,
// an infinity, a number past the range) is refused; others are truncated toward zero.
PointerEventData EventArg(lua_State* L, int index, std::string_view function) {
  PointerEventData data;
  // Not only nil but every value that is no table gives the default event data.
  if (lua_type(L, index) != LUA_TTABLE) return data;
  // A relative index would shift with the pushes below: once the key is pushed, -1 means the key
  // and no longer the table.
  index = lua_absindex(L, index);
  // Raw reads: no metamethod of a script's table runs here.
  const auto number = [L, index](const char* key) {
    lua_pushstring(L, key);
    // lua_rawget replaces the key with the value, so one pop restores the stack. Only a real
    // number counts: a missing field and the string "5" both read as 0.
    const bool found = lua_rawget(L, index) == LUA_TNUMBER;
    const lua_Number value = found ? lua_tonumber(L, -1) : 0.0;
    lua_pop(L, 1);
    return value;
  };
  const lua_Number pointerId = number("pointerId");
  // The bounds are open and lie one past each end of the range because the cast drops the
  // fraction: 2147483647.5 passes and becomes 2147483647. NaN fails both comparisons, so the
  // negated test refuses it. The check has to come before the cast, which is undefined for a value
  // out of range.
  if (!(pointerId > -2147483649.0 && pointerId < 2147483648.0)) {
    throw LuaError(std::string(function) + ": argument " + std::to_string(index) + "'s pointerId must be a 32-bit integer");
  }
  data.PointerId = static_cast<std::int32_t>(pointerId);
  data.Position.x = static_cast<float>(number("x"));
  data.Position.y = static_cast<float>(number("y"));
  return data;
}

// Outlet entries name their component type by these strings and LuaBinder looks them up by exact
// match, so changing one here breaks the entries that use it.
void RegisterTypes() {
  ComponentTypes::Register<LuaBinder>("VORN.BrackMoor.LuaBinder");
  ComponentTypes::Register<UILuaOutlet>("VORN.BrackMoor.UILuaOutlet");
  ComponentTypes::Register<WorldObjectButton>("VORN.BrackMoor.WorldObjectButton");
  ComponentTypes::Register<SelectableAnimator>("VORN.BrackMoor.SelectableAnimator");
  ComponentTypes::Register<TutorialButton>("VORN.BrackMoor.TutorialButton");
  ComponentTypes::Register<LuaAnimationPlayer>("VORN.BrackMoor.LuaAnimationPlayer");
}

}  // namespace

void BindComponents(lua_State* L) {
  RegisterTypes();

  // The 6 only presizes the table for the functions set below. lua_setglobal pops the table after
  // the last of them.
  lua_createtable(L, 0, 6);
  LuaEnv::SetFunction(L, "GetLuaTable", [](lua_State* S) {
    LuaBinder& binder = ComponentArg<LuaBinder>(S, 1, "LuaBinder.GetLuaTable");
    // GetLuaTable sets the binder up first when that has not happened yet, so this call can run
    // the script's Init and Awake and can raise their errors.
    binder.GetLuaTable().Push(S);
    return 1;
  });
  LuaEnv::SetFunction(L, "Initialize", [](lua_State* S) {
    // A failure is thrown on to the caller here, whereas the binder's own Awake logs it. A binder
    // that is already initialised is left as it is.
    ComponentArg<LuaBinder>(S, 1, "LuaBinder.Initialize").Initialize();
    return 0;
  });
  LuaEnv::SetFunction(L, "GetScriptPath", [](lua_State* S) {
    PushString(S, ComponentArg<LuaBinder>(S, 1, "LuaBinder.GetScriptPath").ScriptPath);
    return 1;
  });
  LuaEnv::SetFunction(L, "SetScriptPath", [](lua_State* S) {
    LuaBinder& binder = ComponentArg<LuaBinder>(S, 1, "LuaBinder.SetScriptPath");
    // The path is read by the next set-up only; an instance already made stays in use.
    binder.ScriptPath = ArgString(S, 2, "LuaBinder.SetScriptPath");
    return 0;
  });
  LuaEnv::SetFunction(L, "GetUpdateInterval", [](lua_State* S) {
    lua_pushnumber(S, ComponentArg<LuaBinder>(S, 1, "LuaBinder.GetUpdateInterval").UpdateInterval);
    return 1;
  });
  LuaEnv::SetFunction(L, "SetUpdateInterval", [](lua_State* S) {
    LuaBinder& binder = ComponentArg<LuaBinder>(S, 1, "LuaBinder.SetUpdateInterval");
    // The wait already running is not changed: the new interval is first added after the next
    // Update call.
    binder.UpdateInterval = static_cast<float>(ArgNumber(S, 2, "LuaBinder.SetUpdateInterval"));
    return 0;
  });
  lua_setglobal(L, "LuaBinder");

  lua_createtable(L, 0, 3);
  LuaEnv::SetFunction(L, "BindButton", [](lua_State* S) {
    TutorialButton& button = ComponentArg<TutorialButton>(S, 1, "TutorialButton.BindButton");
    // A second argument that is no object passes a default id on to the button instead of raising.
    button.BindButton(ToObject(S, 2).value_or(Platform::SceneObjectId{}));
    return 0;
  });
  LuaEnv::SetFunction(L, "OnPointerDown", [](lua_State* S) {
    // The event is read before the component is looked up, so a bad pointerId is the error
    // reported even when the object is dead as well.
    const PointerEventData data = EventArg(S, 2, "TutorialButton.OnPointerDown");
    ComponentArg<TutorialButton>(S, 1, "TutorialButton.OnPointerDown").OnPointerDown(data);
    return 0;
  });
  LuaEnv::SetFunction(L, "OnPointerUp", [](lua_State* S) {
    const PointerEventData data = EventArg(S, 2, "TutorialButton.OnPointerUp");
    ComponentArg<TutorialButton>(S, 1, "TutorialButton.OnPointerUp").OnPointerUp(data);
    return 0;
  });
  lua_setglobal(L, "TutorialButton");

  lua_createtable(L, 0, 1);
  LuaEnv::SetFunction(L, "Run", [](lua_State* S) {
    const std::optional<std::string> command = OptString(S, 1, "CommandLineInterpreter.Run");
    // Without a command the interpreter is not called and the script gets false.
    lua_pushboolean(S, command && CommandLineInterpreter::Run(*command) ? 1 : 0);
    return 1;
  });
  lua_setglobal(L, "CommandLineInterpreter");
}

}  // namespace VORN::BrackMoor::Lua
