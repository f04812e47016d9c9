// The Lua tables of AndroidPerformanceTunerManager, UISoundManager, NPCManager and
// AdvertisementManager. Tuner handles
// are integers (the tuner's unsigned 64-bit handle, bit for bit).

#include <lua.hpp>

#include "Shell/Lua/BindServices.h"
#include "Shell/Services/AdvertisementManager.h"
#include "Shell/Services/AndroidPerformanceTunerManager.h"
#include "Shell/Services/NPCManager.h"
#include "Shell/Services/UISoundManager.h"

namespace VORN::BrackMoor::Lua {

namespace {

using Tuner = AndroidPerformanceTunerManager;

// The loading-time metadata table {state = n, source = n}; absent fields are 0.
Platform::LoadingTimeMetadata ArgMetadata(lua_State* L, int index) {
  static constexpr std::string_view Function = "AndroidPerformanceTunerManager.StartRecordingLoadingTime";
  Platform::LoadingTimeMetadata metadata;
  // Copies one key of the table into a member. `index` must be an absolute stack position, since
  // the key pushed before lua_rawget would shift a negative one; StartRecording passes 1. The raw
  // read runs no __index metamethod.
  const auto field = [&](const char* name, std::int32_t& out) {
    lua_pushstring(L, name);
    lua_rawget(L, index);
    // An absent key skips the assignment, so {state = 3} sets State and leaves Source at its
    // default.
    if (!lua_isnil(L, -1)) {
      const int top = lua_gettop(L);
      try {
        out = ArgInt32(L, top, Function);
      } catch (...) {
        // The pop comes before the throw so that a failed read leaves the stack at the height it
        // found. The conversion's own error is replaced by one that names the key, as ArgInt32 is
        // told just a stack position.
        lua_pop(L, 1);
        throw LuaError(std::string(Function) + ": the metadata's " + name + " must be a 32-bit whole number");
      }
    }
    lua_pop(L, 1);
  };
  field("state", metadata.State);
  field("source", metadata.Source);
  return metadata;
}

// Picks the tuner's overload by the type of argument 1 and pushes the handle; the binding that
// calls it returns 1 for that pushed value. The type is compared exactly, so the number 5 is
// refused and not taken as the name "5", which lua_isstring would allow.
void StartRecording(lua_State* S) {
  Tuner& tuner = LiveService<Tuner>();
  std::uint64_t handle = 0;
  switch (lua_type(S, 1)) {
    case LUA_TSTRING: handle = tuner.StartRecordingLoadingTime(std::optional<std::string_view>(ArgString(S, 1, "StartRecordingLoadingTime"))); break;
    case LUA_TNONE:
    // An empty optional of the metadata type selects the metadata overload, so a call without
    // arguments and a call with nil take the same road.
    case LUA_TNIL: handle = tuner.StartRecordingLoadingTime(std::optional<Platform::LoadingTimeMetadata>()); break;
    case LUA_TTABLE: handle = tuner.StartRecordingLoadingTime(std::optional<Platform::LoadingTimeMetadata>(ArgMetadata(S, 1))); break;
    default:
      throw LuaError("AndroidPerformanceTunerManager.StartRecordingLoadingTime: argument 1 must be a loading state "
                     "name, a metadata table or nil");
  }
  // The cast keeps all 64 bits: a handle of 2^64 - 1 reaches the script as -1, and the cast in
  // StopRecordingLoadingTime turns -1 back into 2^64 - 1. A handle's sign or order therefore means
  // nothing to a script.
  lua_pushinteger(S, static_cast<lua_Integer>(handle));
}

}  // namespace

void BindPerformanceTuner(lua_State* L) {
  lua_createtable(L, 0, 4);
  LuaEnv::SetFunction(L, "IsInitialized", [](lua_State* S) {
    lua_pushboolean(S, LiveService<Tuner>().IsInitialized() ? 1 : 0);
    return 1;
  });
  LuaEnv::SetFunction(L, "StartRecordingLoadingTime", [](lua_State* S) {
    StartRecording(S);
    return 1;
  });
  LuaEnv::SetFunction(L, "StopRecordingLoadingTime", [](lua_State* S) {
    // Lua's integer subtype is required: 5.0 and "5" are refused, as a float cannot hold each
    // 64-bit handle exactly (above 2^53 neighbours merge).
    if (!lua_isinteger(S, 1)) {
      throw LuaError("AndroidPerformanceTunerManager.StopRecordingLoadingTime: argument 1 must be a handle (an integer)");
    }
    LiveService<Tuner>().StopRecordingLoadingTime(static_cast<std::uint64_t>(lua_tointeger(S, 1)));
    return 0;
  });
  LuaEnv::SetFunction(L, "LoadingWeight", [](lua_State* S) {
    lua_pushnumber(S, LiveService<Tuner>().LoadingWeight());
    return 1;
  });
  lua_setglobal(L, "AndroidPerformanceTunerManager");
}

void BindUISoundManager(lua_State* L) {
  lua_createtable(L, 0, 3);
  LuaEnv::SetFunction(L, "PlaySound", [](lua_State* S) {
    LiveService<UISoundManager>().PlaySound(ArgString(S, 1, "UISoundManager.PlaySound"));
    return 0;
  });
  LuaEnv::SetFunction(L, "LoadSound", [](lua_State* S) {
    LiveService<UISoundManager>().LoadSound(ArgString(S, 1, "UISoundManager.LoadSound"));
    return 0;
  });
  LuaEnv::SetFunction(L, "LoadingWeight", [](lua_State* S) {
    lua_pushnumber(S, LiveService<UISoundManager>().LoadingWeight());
    return 1;
  });
  lua_setglobal(L, "UISoundManager");
}

void BindNPCManager(lua_State* L) {
  lua_createtable(L, 0, 8);
  // Initialize(progress): a routine handle; progress(p) gets the service's progress.
  LuaEnv::SetFunction(L, "Initialize", [](lua_State* S) {
    const LuaRef progress = ArgCallback(S, 1, "NPCManager.Initialize");
    // The reference is captured by copy because the routine can report progress after this binding
    // has returned, when stack slot 1 no longer exists. The inner function pushes on the state it
    // is given, C, and not on S.
    auto routine = LiveService<NPCManager>().Initialize([progress](float value) {
      CallBack(progress, "NPCManager.Initialize progress", [value](lua_State* C) {
        lua_pushnumber(C, value);
        return 1;
      });
    });
    LuaEnv::PushRoutine(S, StartHosted(std::move(routine)));
    return 1;
  });
  LuaEnv::SetFunction(L, "PlayAnimation", [](lua_State* S) {
    // The id is read in its own statement, so a bad id is reported before a missing service or a
    // bad animation name.
    const std::int32_t id = ArgInt32(S, 1, "NPCManager.PlayAnimation");
    LiveService<NPCManager>().PlayAnimation(id, ArgString(S, 2, "NPCManager.PlayAnimation"));
    return 0;
  });
  LuaEnv::SetFunction(L, "LoadSound", [](lua_State* S) {
    LiveService<NPCManager>().LoadSound(ArgString(S, 1, "NPCManager.LoadSound"));
    return 0;
  });
  LuaEnv::SetFunction(L, "PlaySound", [](lua_State* S) {
    LiveService<NPCManager>().PlaySound(ArgString(S, 1, "NPCManager.PlaySound"));
    return 0;
  });
  // A fresh record with default fields, not registered.
  LuaEnv::SetFunction(L, "AddNpc", [](lua_State* S) {
    // The script gets a new table with a copy of the id; writing to its AnimatorId changes that
    // table alone.
    const NPCManager::NPC npc = LiveService<NPCManager>().AddNpc(ArgString(S, 1, "NPCManager.AddNpc"));
    lua_createtable(S, 0, 1);
    lua_pushinteger(S, npc.AnimatorId);
    lua_setfield(S, -2, "AnimatorId");
    return 1;
  });
  LuaEnv::SetFunction(L, "RemoveNpc", [](lua_State* S) {
    lua_pushboolean(S, LiveService<NPCManager>().RemoveNpc(ArgInt32(S, 1, "NPCManager.RemoveNpc")) ? 1 : 0);
    return 1;
  });
  LuaEnv::SetFunction(L, "LoadingWeight", [](lua_State* S) {
    lua_pushnumber(S, LiveService<NPCManager>().LoadingWeight());
    return 1;
  });
  lua_setglobal(L, "NPCManager");
}

// The rewarded ads as the scripts use them: IsRewardedVideoReady() and
// PlayRewardedVideo(callback), whose callback hears once whether the ad was watched to the end.
void BindAdvertisementManager(lua_State* L) {
  lua_createtable(L, 0, 3);
  LuaEnv::SetFunction(L, "IsRewardedVideoReady", [](lua_State* S) {
    lua_pushboolean(S, LiveService<AdvertisementManager>().IsRewardedVideoReady() ? 1 : 0);
    return 1;
  });
  LuaEnv::SetFunction(L, "PlayRewardedVideo", [](lua_State* S) {
    constexpr const char* function = "AdvertisementManager.PlayRewardedVideo";
    LuaRef callback = ArgCallback(S, 1, function);
    // Refused before the ad service is looked up, so no ad starts whose outcome no script would
    // hear.
    if (!callback.IsValid()) throw LuaError(std::string(function) + ": argument 1 must be a function");
    LiveService<AdvertisementManager>().PlayRewardedVideo([callback](bool watched) {
      CallBack(callback, "AdvertisementManager.PlayRewardedVideo callback", [watched](lua_State* T) {
        lua_pushboolean(T, watched ? 1 : 0);
        return 1;
      });
    });
    return 0;
  });
  LuaEnv::SetFunction(L, "LoadingWeight", [](lua_State* S) {
    lua_pushnumber(S, LiveService<AdvertisementManager>().LoadingWeight());
    return 1;
  });
  lua_setglobal(L, "AdvertisementManager");
}

}  // namespace VORN::BrackMoor::Lua
