// The Lua tables of the services that wrap outside services: NotificationManager,
// FacebookManager and FirebaseManager. A notification id is an integer; none is nil.

#include <lua.hpp>

#include "Shell/Lua/BindServices.h"
#include "Shell/Services/FacebookManager.h"
#include "Shell/Services/FirebaseManager.h"
#include "Shell/Services/NotificationManager.h"

namespace VORN::BrackMoor::Lua {

namespace {

// None becomes nil and not a number, so a script can tell it from every real id, 0 included.
void PushId(lua_State* L, std::optional<std::int32_t> id) {
  if (id) lua_pushinteger(L, *id);
  else lua_pushnil(L);
}

// Expects the table being filled on top of the stack: pushing the value moves the table to -2, and
// lua_setfield pops the value again.
void PushText(lua_State* L, const char* name, std::string_view value) {
  PushString(L, value);
  lua_setfield(L, -2, name);
}

// Takes a plain function pointer, so only lambdas without captures fit. The weight is asked for at
// each script call, not at binding.
void SetLoadingWeight(lua_State* L, float (*weight)()) {
  LuaEnv::SetFunction(L, "LoadingWeight", [weight](lua_State* S) {
    lua_pushnumber(S, weight());
    return 1;
  });
}

// A list of texts: a table whose entries 1..n are strings.
std::vector<std::string> ArgTextList(lua_State* L, int index, std::string_view function) {
  // Checked before the length is taken, since the raw reads below need a table at `index`.
  if (lua_type(L, index) != LUA_TTABLE) {
    throw LuaError(std::string(function) + ": argument " + std::to_string(index) + " must be a list of strings");
  }
  std::vector<std::string> texts;
  // Raw reads: no metamethod runs (its error could not unwind the host frames).
  const auto count = static_cast<lua_Integer>(lua_rawlen(L, index));
  // Entries are read in order up to the raw length, so {"a", "b"} gives two texts and an empty
  // table gives an empty list. An entry that is not a string stops the whole call, and no partial
  // list is returned.
  for (lua_Integer i = 1; i <= count; ++i) {
    lua_rawgeti(L, index, i);
    // Tests the exact type, so a number is refused although Lua could convert it to text.
    if (lua_type(L, -1) != LUA_TSTRING) {
      lua_pop(L, 1);
      throw LuaError(std::string(function) + ": entry " + std::to_string(i) + " of argument " + std::to_string(index) +
                     " must be a string");
    }
    texts.push_back(ArgString(L, -1, function));
    // Each entry is popped before the next is read, so a long list does not grow the stack and -1
    // is always the current entry.
    lua_pop(L, 1);
  }
  return texts;
}

using Notifications = NotificationManager;

}  // namespace

// Builds the table on the stack and publishes it as a global at the end. The names and icons are
// copied in as fixed text, while each function looks the service up when it is called, so Lua
// holds no pointer to it.
void BindNotificationManager(lua_State* L) {
  lua_createtable(L, 0, 16);
  PushText(L, "ChannelId", Notifications::ChannelId);
  PushText(L, "ChannelName", Notifications::ChannelName);
  PushText(L, "ChannelDescription", Notifications::ChannelDescription);
  PushText(L, "DefaultSmallIcon", Notifications::DefaultSmallIcon);
  PushText(L, "DefaultLargeIcon", Notifications::DefaultLargeIcon);
  SetLoadingWeight(L, [] { return LiveService<Notifications>().LoadingWeight(); });
  LuaEnv::SetFunction(L, "SendNotification", [](lua_State* S) {
    const std::string title = ArgString(S, 1, "NotificationManager.SendNotification");
    const std::string body = ArgString(S, 2, "NotificationManager.SendNotification");
    const double seconds = ArgNumber(S, 3, "NotificationManager.SendNotification");
    // The arguments were read in order into locals first, so a bad one throws before anything is
    // scheduled. The result may be none, which the script sees as nil.
    PushId(S, LiveService<Notifications>().SendNotification(title, body, seconds));
    return 1;
  });
  LuaEnv::SetFunction(L, "SendNotificationWithoutTitle", [](lua_State* S) {
    const std::string body = ArgString(S, 1, "NotificationManager.SendNotificationWithoutTitle");
    const double seconds = ArgNumber(S, 2, "NotificationManager.SendNotificationWithoutTitle");
    PushId(S, LiveService<Notifications>().SendNotificationWithoutTitle(body, seconds));
    return 1;
  });
  LuaEnv::SetFunction(L, "CancelNotification", [](lua_State* S) {
    std::optional<std::int32_t> id;
    // A missing argument and an explicit nil are treated alike: both pass an empty id on. Any
    // other value must be a valid 32-bit integer.
    if (!lua_isnoneornil(S, 1)) id = ArgInt32(S, 1, "NotificationManager.CancelNotification");
    LiveService<Notifications>().CancelNotification(id);
    return 0;
  });
  LuaEnv::SetFunction(L, "SetMode", [](lua_State* S) {
    LiveService<Notifications>().SetMode(ArgString(S, 1, "NotificationManager.SetMode"));
    return 0;
  });
  LuaEnv::SetFunction(L, "GetCurrentMode", [](lua_State* S) {
    PushString(S, LiveService<Notifications>().GetCurrentMode());
    return 1;
  });
  LuaEnv::SetFunction(L, "GetPendingNotificationStatusString", [](lua_State* S) {
    PushString(S, LiveService<Notifications>().GetPendingNotificationStatusString());
    return 1;
  });
  LuaEnv::SetFunction(L, "GetLastNotificationId", [](lua_State* S) {
    PushId(S, LiveService<Notifications>().GetLastNotificationId());
    return 1;
  });
  LuaEnv::SetFunction(L, "RegisterFocusChangeCallback", [](lua_State* S) {
    const LuaRef callback = ArgCallback(S, 1, "NotificationManager.RegisterFocusChangeCallback");
    Notifications& service = LiveService<Notifications>();
    // Registering without a function removes the current callback, the same as calling
    // DeregisterFocusChangeCallback.
    if (!callback.IsValid()) {
      service.DeregisterFocusChangeCallback();
      return 0;
    }
    // The service's callback holds its own copy of the reference, which keeps the Lua function
    // from being collected for as long as the callback is stored.
    service.RegisterFocusChangeCallback([callback](bool hasFocus) {
      CallBack(callback, "NotificationManager focus callback", [hasFocus](lua_State* C) {
        lua_pushboolean(C, hasFocus ? 1 : 0);
        return 1;
      });
    });
    return 0;
  });
  LuaEnv::SetFunction(L, "DeregisterFocusChangeCallback", [](lua_State*) {
    LiveService<Notifications>().DeregisterFocusChangeCallback();
    return 0;
  });
  lua_setglobal(L, "NotificationManager");
}

// As with the notifications, no service pointer is kept here: each function asks for the live
// service anew.
void BindFacebookManager(lua_State* L) {
  lua_createtable(L, 0, 6);
  SetLoadingWeight(L, [] { return LiveService<FacebookManager>().LoadingWeight(); });
  LuaEnv::SetFunction(L, "IsLoggedIn", [](lua_State* S) {
    lua_pushboolean(S, LiveService<FacebookManager>().IsLoggedIn() ? 1 : 0);
    return 1;
  });
  // Both raise an error without a current access token.
  LuaEnv::SetFunction(L, "FacebookId", [](lua_State* S) {
    PushString(S, LiveService<FacebookManager>().FacebookId());
    return 1;
  });
  LuaEnv::SetFunction(L, "FacebookAccessToken", [](lua_State* S) {
    PushString(S, LiveService<FacebookManager>().FacebookAccessToken());
    return 1;
  });
  LuaEnv::SetFunction(L, "Login", [](lua_State* S) {
    // Both arguments are converted before the service is reached, so a bad permission list or
    // callback throws with no login begun.
    const std::vector<std::string> permissions = ArgTextList(S, 1, "FacebookManager.Login");
    const LuaRef callback = ArgCallback(S, 2, "FacebookManager.Login");
    // The callback carries no result: the script is called without arguments and can ask
    // IsLoggedIn afterwards. The captured copy keeps the function alive until the login is over.
    LiveService<FacebookManager>().Login(permissions, [callback] { CallBack(callback, "FacebookManager.Login callback"); });
    return 0;
  });
  lua_setglobal(L, "FacebookManager");
}

// These functions only convert their arguments and forward them, so a wrong type is reported under
// the script-visible name before the service is called.
void BindFirebaseManager(lua_State* L) {
  lua_createtable(L, 0, 6);
  SetLoadingWeight(L, [] { return LiveService<FirebaseManager>().LoadingWeight(); });
  LuaEnv::SetFunction(L, "IsReady", [](lua_State* S) {
    lua_pushboolean(S, LiveService<FirebaseManager>().IsReady() ? 1 : 0);
    return 1;
  });
  LuaEnv::SetFunction(L, "SetUserId", [](lua_State* S) {
    LiveService<FirebaseManager>().SetUserId(ArgString(S, 1, "FirebaseManager.SetUserId"));
    return 0;
  });
  LuaEnv::SetFunction(L, "SetCustomKey", [](lua_State* S) {
    // Read into a local first, so that when both arguments are bad the error names the first.
    const std::string key = ArgString(S, 1, "FirebaseManager.SetCustomKey");
    LiveService<FirebaseManager>().SetCustomKey(key, ArgString(S, 2, "FirebaseManager.SetCustomKey"));
    return 0;
  });
  LuaEnv::SetFunction(L, "LogApplicationError", [](lua_State* S) {
    LiveService<FirebaseManager>().LogApplicationError(ArgString(S, 1, "FirebaseManager.LogApplicationError"));
    return 0;
  });
  // A script's exception is its error value: a string or number as text, any other value by its
  // type name (no metamethod runs).
  LuaEnv::SetFunction(L, "LogApplicationException", [](lua_State* S) {
    // Tells a missing argument from an explicit nil: calling with nothing is an error, while
    // passing nil is logged as the text "nil".
    if (lua_isnone(S, 1)) throw LuaError("FirebaseManager.LogApplicationException: argument 1 is missing");
    std::string text;
    if (lua_type(S, 1) == LUA_TSTRING || lua_type(S, 1) == LUA_TNUMBER) {
      // lua_tolstring turns a number into a string in place, so it works on a copy and the
      // argument itself stays as it was. The text is taken before the pop, because the pointer is
      // valid only while the string is on the stack.
      lua_pushvalue(S, 1);
      std::size_t length = 0;
      const char* chars = lua_tolstring(S, -1, &length);
      text.assign(chars, length);
      lua_pop(S, 1);
    } else {
      // A table gives "table" and a boolean "boolean"; the contents are not included.
      text = luaL_typename(S, 1);
    }
    // The service takes a C++ exception, so the text is wrapped in one; it is passed as a value
    // and never thrown.
    LiveService<FirebaseManager>().LogApplicationException(std::runtime_error(text));
    return 0;
  });
  lua_setglobal(L, "FirebaseManager");
}

}  // namespace VORN::BrackMoor::Lua
