// The app-level scripts' table of the level host, VORNPlayer (see BindLevels.h).
#include <lua.hpp>

#include <cmath>
#include <climits>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Engine/Host/Debug/LoadTimeData.h"
#include "Engine/Host/VORNPlayer.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/Multiplayer/LobbyMessages.h"
#include "Shell/Lua/BindLevels.h"
#include "Shell/Lua/BindServices.h"
#include "Shell/Lua/LuaEnv.h"

namespace VORN::BrackMoor::Lua {

namespace {

using Engine::QVBridge::VORNPlayer;

// The registry key of the table, so that a method call (VORNPlayer.Instance:F(...)) is told from
// a plain one (VORNPlayer.F(...)).
constexpr const char* HostTableKey = "VORN.LevelHostTable";

// The index of a function's first argument: 2 when it was called as a method on the table.
int FirstArgument(lua_State* L) {
  if (lua_gettop(L) < 1) return 1;
  lua_getfield(L, LUA_REGISTRYINDEX, HostTableKey);
  // Identity is compared without metamethods. VORNPlayer.Instance:PrettyPrintJson(t) puts the
  // table itself in slot 1, so t is at 2; VORNPlayer.PrettyPrintJson(t) gives 1. Another table in
  // slot 1, such as the unit list of LoadAndCreateSimpleWorld, is not equal and stays an argument.
  const bool self = lua_rawequal(L, 1, -1) != 0;
  lua_pop(L, 1);
  return self ? 2 : 1;
}

// Looks the host up afresh on each call and raises a Lua error when there is none, so functions
// can be bound before a host exists. The reference is meant for the current call and must not be
// kept in a binding. IndexField and SetField pass a field's name as `function`.
VORNPlayer& LiveHost(std::string_view function) {
  if (VORNPlayer::Instance == nullptr) throw LuaError("VORNPlayer." + std::string(function) + ": no level host is running");
  return *VORNPlayer::Instance;
}

// ---- The fields scripts read and write: the running host's settings and loading state, and
// the statics.

enum class FieldType { Bool, Number, Text, Callback };

struct Field {
  const char* name;
  FieldType type;
  bool instance;  // a field of the running host (else a static)
};

// IndexField and SetField dereference what BoolField and TextField return, so each Bool row needs
// a line in BoolField and each Text row one in TextField. A static Bool must also be answered
// above BoolField's null check. LoadingProgress is the sole Number row and is read and written
// directly; a second one would need a choice by name.
constexpr Field Fields[] = {
    {"CreateWorldOnStart", FieldType::Bool, true}, {"IsEditorMode", FieldType::Bool, true},
    {"Level", FieldType::Text, true},              {"LoadLevelFromDisk", FieldType::Bool, true},
    {"DiskLevelPath", FieldType::Text, true},      {"ReplayFilePath", FieldType::Text, true},
    {"LoadingProgress", FieldType::Number, true},  {"LoadingStatus", FieldType::Text, true},
    {"LoadComplete", FieldType::Bool, true},       {"BlockLoading", FieldType::Bool, true},
    {"PreloadBigheadAssets", FieldType::Bool, false}, {"PreloadMusicAssets", FieldType::Bool, false},
    {"UseGridGraph", FieldType::Bool, false},      {"OnRestartEditor", FieldType::Callback, false},
    {"OnSetMapSaveDataEditor", FieldType::Callback, false},
    {"OnTransitionMapsTraverseProgressCallback", FieldType::Callback, false},
};

const Field* FindField(std::string_view name) {
  for (const Field& field : Fields)
    if (name == field.name) return &field;
  return nullptr;
}

// The statics are answered before the host is looked at, so they can be read and set while no
// level host runs. Null means an unknown name, or a host field asked for without a host.
bool* BoolField(std::string_view name, VORNPlayer* host) {
  if (name == "PreloadBigheadAssets") return &VORNPlayer::PreloadBigheadAssets;
  if (name == "PreloadMusicAssets") return &VORNPlayer::PreloadMusicAssets;
  if (name == "UseGridGraph") return &VORNPlayer::UseGridGraph;
  if (host == nullptr) return nullptr;
  if (name == "CreateWorldOnStart") return &host->CreateWorldOnStart;
  if (name == "IsEditorMode") return &host->IsEditorMode;
  if (name == "LoadLevelFromDisk") return &host->LoadLevelFromDisk;
  if (name == "LoadComplete") return &host->LoadComplete;
  if (name == "BlockLoading") return &host->BlockLoading;
  return nullptr;
}

std::string* TextField(std::string_view name, VORNPlayer& host) {
  if (name == "Level") return &host.Level;
  if (name == "DiskLevelPath") return &host.DiskLevelPath;
  if (name == "ReplayFilePath") return &host.ReplayFilePath;
  if (name == "LoadingStatus") return &host.LoadingStatus;
  return nullptr;
}

// The running host's world as a table read at the moment: its name, the level it was built from,
// whether it is the simple world, and the ticks its clock has run. Nil without a host or a world.
void PushWorld(lua_State* L) {
  VORNPlayer* host = VORNPlayer::Instance;
  Engine::Simulation::HeadlessGame* game = host != nullptr ? host->Game() : nullptr;
  if (game == nullptr) {
    lua_pushnil(L);
    return;
  }
  // A new table is built at each read, so a kept one goes stale: its FrameCount stays at the tick
  // it was read at, and a script that watches the clock must read VORNPlayer.World again.
  lua_createtable(L, 0, 4);
  PushString(L, VORNPlayer::WorldName);
  lua_setfield(L, -2, "Name");
  PushString(L, host->LevelPath());
  lua_setfield(L, -2, "Level");
  lua_pushboolean(L, game->IsSimple() ? 1 : 0);
  lua_setfield(L, -2, "Simple");
  lua_pushinteger(L, game->Input().FrameCount());
  lua_setfield(L, -2, "FrameCount");
}

// The table's __index: Lua calls it with the table at 1 and the key at 2, for keys the table does
// not hold itself. The functions set by BindOperations and BindAccessors are therefore found
// without it.
int IndexField(lua_State* L) {
  // lua_tostring would turn a numeric key into text in place, so the type is tested first; a key
  // that is not text becomes a name no field has.
  const std::string name = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : "";
  if (name == "Instance") {
    // The table itself stands for the running host, so that its operations are methods too.
    if (VORNPlayer::Instance == nullptr) lua_pushnil(L);
    else lua_getfield(L, LUA_REGISTRYINDEX, HostTableKey);
    return 1;
  }
  if (name == "World") {
    PushWorld(L);
    return 1;
  }
  const Field* field = FindField(name);
  if (field == nullptr || field->type == FieldType::Callback) {
    lua_pushnil(L);  // no such field; the callbacks are set only
    return 1;
  }
  // A host field raises here when no host runs, while a static field goes on with a pointer that
  // may be null. Scripts can avoid the error by testing VORNPlayer.Instance first.
  VORNPlayer* host = field->instance ? &LiveHost(name) : VORNPlayer::Instance;
  switch (field->type) {
    case FieldType::Bool: lua_pushboolean(L, *BoolField(name, host) ? 1 : 0); break;
    case FieldType::Number: lua_pushnumber(L, static_cast<lua_Number>(host->LoadingProgress)); break;
    case FieldType::Text: PushString(L, *TextField(name, *host)); break;
    case FieldType::Callback: break;
  }
  return 1;
}

// The table's __newindex, with the new value at 3. The value is checked before it is stored, so a
// refused assignment leaves the field as it was. A write to an unknown name is an error, while a
// read of one gives nil.
int SetField(lua_State* L) {
  const std::string name = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : "";
  if (name == "Instance" || name == "World") throw LuaError("VORNPlayer." + name + " is read-only");
  const Field* field = FindField(name);
  if (field == nullptr) throw LuaError("VORNPlayer has no field " + (name.empty() ? std::string("of that key") : "\"" + name + "\""));
  const std::string function = "VORNPlayer." + name;
  VORNPlayer* host = field->instance ? &LiveHost(name) : VORNPlayer::Instance;
  switch (field->type) {
    case FieldType::Bool:
      // Lua counts 0 and "false" as true, so anything but a real boolean is refused instead of
      // being stored as true.
      if (lua_type(L, 3) != LUA_TBOOLEAN) throw LuaError(function + " must be a boolean");
      *BoolField(name, host) = lua_toboolean(L, 3) != 0;
      break;
    case FieldType::Number: {
      const double value = ArgNumber(L, 3, function);
      // NaN and the infinities are refused; finite values are stored without clamping, 1.5 as 1.5.
      if (!std::isfinite(value)) throw LuaError(function + " must be a finite number");
      host->LoadingProgress = static_cast<float>(value);
      break;
    }
    case FieldType::Text: *TextField(name, *host) = ArgString(L, 3, function); break;
    case FieldType::Callback: {
      const LuaRef callback = ArgCallback(L, 3, function);
      if (name == "OnRestartEditor") {
        // Assigning nil gives a reference that is not valid and so empties the std::function,
        // which removes the handler.
        VORNPlayer::OnRestartEditor = callback.IsValid() ? std::function<void()>([callback] { CallBack(callback, "VORNPlayer.OnRestartEditor"); })
                                                         : nullptr;
      } else if (name == "OnSetMapSaveDataEditor") {
        // The outer function copies the callback reference, as it outlives this assignment. The
        // inner one borrows key and text, which needs CallBack to run it before this handler
        // returns; its result 2 is the number of arguments pushed.
        VORNPlayer::OnSetMapSaveDataEditor =
            callback.IsValid() ? std::function<void(const std::string&, const std::string&)>(
                                     [callback](const std::string& key, const std::string& text) {
                                       CallBack(callback, "VORNPlayer.OnSetMapSaveDataEditor", [&key, &text](lua_State* S) {
                                         PushString(S, key);
                                         PushString(S, text);
                                         return 2;
                                       });
                                     })
                               : nullptr;
      } else {
        // The last branch takes any remaining Callback row, so a new row needs its own test above
        // it, or its function would replace this handler.
        VORNPlayer::OnTransitionMapsTraverseProgressCallback =
            callback.IsValid() ? std::function<void(std::int32_t)>([callback](std::int32_t remaining) {
              CallBack(callback, "VORNPlayer.OnTransitionMapsTraverseProgressCallback", [remaining](lua_State* S) {
                lua_pushinteger(S, remaining);
                return 1;
              });
            })
                               : nullptr;
      }
      break;
    }
  }
  return 0;
}

// ---- The operations

void BindOperations(lua_State* L) {
  LuaEnv::SetFunction(L, "GetLevelLoadingTime", [](lua_State* S) {
    lua_pushnumber(S, VORNPlayer::GetLevelLoadingTime());
    return 1;
  });
  LuaEnv::SetFunction(L, "PrettyPrintJson", [](lua_State* S) {
    const std::string text = ArgString(S, FirstArgument(S), "VORNPlayer.PrettyPrintJson");
    try {
      PushString(S, Engine::QVBridge::PrettyPrintJson(std::string_view(text)));
    } catch (const std::exception& error) {
      throw LuaError(std::string("VORNPlayer.PrettyPrintJson: ") + error.what());
    }
    return 1;
  });
  LuaEnv::SetFunction(L, "SetTraversingTransitionMaps", [](lua_State* S) {
    const LuaRef callback = ArgCallback(S, FirstArgument(S), "VORNPlayer.SetTraversingTransitionMaps");
    if (!callback.IsValid()) throw LuaError("VORNPlayer.SetTraversingTransitionMaps: argument 1 must be a function");
    VORNPlayer::SetTraversingTransitionMaps([callback](std::int32_t remaining) {
      CallBack(callback, "VORNPlayer transition maps", [remaining](lua_State* C) {
        lua_pushinteger(C, remaining);
        return 1;
      });
    });
    return 0;
  });
  LuaEnv::SetFunction(L, "GetMultiplayerGamePlayersInfo", [](lua_State* S) {
    const auto players = LiveHost("GetMultiplayerGamePlayersInfo").GetMultiplayerGamePlayersInfo();
    // There are three outcomes: no host raises an error, a host without the information gives nil,
    // and an empty list gives an empty table.
    if (!players) {
      lua_pushnil(S);
      return 1;
    }
    lua_createtable(S, static_cast<int>(players->size()), 0);
    for (std::size_t i = 0; i < players->size(); ++i) {
      lua_createtable(S, 0, 2);
      // An absent id or name is left out of the player's table and reads as nil. The entry itself
      // remains, so positions follow the engine's order: index 0 becomes entry 1.
      if ((*players)[i].id) {
        PushString(S, *(*players)[i].id);
        lua_setfield(S, -2, "id");
      }
      if ((*players)[i].name) {
        PushString(S, *(*players)[i].name);
        lua_setfield(S, -2, "name");
      }
      lua_rawseti(S, -2, static_cast<lua_Integer>(i + 1));
    }
    return 1;
  });
  LuaEnv::SetFunction(L, "InitManagersAndControllers", [](lua_State* S) {
    lua_pushboolean(S, LiveHost("InitManagersAndControllers").InitManagersAndControllers() ? 1 : 0);
    return 1;
  });
  LuaEnv::SetFunction(L, "CreatePreviewWorld", [](lua_State* S) {
    VORNPlayer& host = LiveHost("CreatePreviewWorld");
    host.CreatePreviewWorld(OptString(S, FirstArgument(S), "VORNPlayer.CreatePreviewWorld"));
    return 0;
  });
  LuaEnv::SetFunction(L, "LoadAndCreateSimpleWorld", [](lua_State* S) {
    const int first = FirstArgument(S);
    std::vector<std::string> units;
    if (!lua_isnoneornil(S, first)) {
      if (lua_type(S, first) != LUA_TTABLE) throw LuaError("VORNPlayer.LoadAndCreateSimpleWorld: argument 1 must be a list of unit names");
      const lua_Integer count = static_cast<lua_Integer>(lua_rawlen(S, first));
      for (lua_Integer i = 1; i <= count; ++i) {
        lua_rawgeti(S, first, i);
        // The text is copied into the vector before the pop, after which Lua may collect it. The
        // pop in each round keeps the stack at one extra slot however long the list is.
        units.push_back(ArgString(S, -1, "VORNPlayer.LoadAndCreateSimpleWorld"));
        lua_pop(S, 1);
      }
    }
    // Counted from `first`: slot 2 in a plain call, slot 3 in a method call. The arguments are
    // read before the host is looked up, so a bad list is reported even when no host runs.
    const bool clear = ArgBool(S, first + 1);
    LiveHost("LoadAndCreateSimpleWorld").LoadAndCreateSimpleWorld(std::move(units), clear);
    return 0;
  });
  LuaEnv::SetFunction(L, "LoadReplayAndCreateWorld", [](lua_State* S) {
    std::string path = ArgString(S, FirstArgument(S), "VORNPlayer.LoadReplayAndCreateWorld");
    if (path.empty()) throw LuaError("VORNPlayer.LoadReplayAndCreateWorld: the replay path is empty");
    LiveHost("LoadReplayAndCreateWorld").PlayReplay(std::move(path));
    return 0;
  });
  // CreateSimpleWorld(level, playerId or 1, playerCount or 1): the level of the host's levels
  // folder, loaded by the host.
  LuaEnv::SetFunction(L, "CreateSimpleWorld", [](lua_State* S) {
    const int first = FirstArgument(S);
    const std::string level = ArgString(S, first, "VORNPlayer.CreateSimpleWorld");
    // Reads an optional 32-bit argument: absent or nil gives 1, so CreateSimpleWorld(level, nil,
    // 4) passes id 1 and count 4. A float such as 2.0 is refused, as lua_isinteger tests the
    // subtype. The range is checked before the cast, which would otherwise turn 4294967297 into 1.
    const auto player = [S](int index, const char* what) -> std::int32_t {
      if (lua_isnoneornil(S, index)) return 1;
      if (!lua_isinteger(S, index)) throw LuaError(std::string("VORNPlayer.CreateSimpleWorld: the ") + what + " must be a whole number");
      const lua_Integer value = lua_tointeger(S, index);
      if (value < INT32_MIN || value > INT32_MAX) throw LuaError(std::string("VORNPlayer.CreateSimpleWorld: the ") + what + " is out of range");
      return static_cast<std::int32_t>(value);
    };
    const std::int32_t playerId = player(first + 1, "player id");
    const std::int32_t playerCount = player(first + 2, "player count");
    VORNPlayer& host = LiveHost("CreateSimpleWorld");
    // Just std::invalid_argument is reworded with the function's name; other exceptions leave this
    // function unchanged.
    try {
      host.CreateSimpleWorld(level, playerId, playerCount);
    } catch (const std::invalid_argument& error) {
      throw LuaError(std::string("VORNPlayer.CreateSimpleWorld: ") + error.what());
    }
    return 0;
  });
  // The operations without arguments or results.
  struct Plain {
    const char* name;
    void (VORNPlayer::*operation)();
  };
  static constexpr Plain Plains[] = {
      {"DestoryManagersAndControllers", &VORNPlayer::DestoryManagersAndControllers},
      {"RemoveWorld", &VORNPlayer::RemoveWorld},
      {"OnBackButton", &VORNPlayer::OnBackButton},
      {"UpdateMusicState", &VORNPlayer::UpdateMusicState},
      {"ClearAnimationManagers", &VORNPlayer::ClearAnimationManagers},
  };
  for (const Plain& plain : Plains) {
    // The row is captured by copy, and the host is looked up when the script calls, not when the
    // function is bound, so the function follows a host that is replaced later.
    LuaEnv::SetFunction(L, plain.name, [plain](lua_State*) {
      (LiveHost(plain.name).*plain.operation)();
      return 0;
    });
  }
  LuaEnv::SetFunction(L, "StopPlayerLoop", [](lua_State*) {
    LiveHost("StopPlayerLoop").StopPlayerLoop();
    return 0;
  });
}

// The read-only accessors of the overriding level source (their defaults without one).
void BindAccessors(lua_State* L) {
  // The readers are static functions called without LiveHost, so these accessors need no running
  // host. To the script they are functions, not fields: a test must call IsTrustedLevel(), since
  // the bare name is a function and counts as true.
  struct Flag {
    const char* name;
    bool (*read)();
  };
  static constexpr Flag Flags[] = {
      {"NoBrackMoor", &VORNPlayer::NoBrackMoor},
      {"DisableNavmeshObstaclesInRvo", &VORNPlayer::DisableNavmeshObstaclesInRvo},
      {"SimulateOnline", &VORNPlayer::SimulateOnline},
      {"SimulateAds", &VORNPlayer::SimulateAds},
      {"SimulateServerTime", &VORNPlayer::SimulateServerTime},
      {"SimulateLeaderBoard", &VORNPlayer::SimulateLeaderBoard},
      {"SimulateTouchInputWithMouseInput", &VORNPlayer::SimulateTouchInputWithMouseInput},
      {"ThrowTriggerErrorAsException", &VORNPlayer::ThrowTriggerErrorAsException},
      {"IsTrustedLevel", &VORNPlayer::IsTrustedLevel},
  };
  for (const Flag& flag : Flags) {
    LuaEnv::SetFunction(L, flag.name, [flag](lua_State* S) {
      lua_pushboolean(S, flag.read() ? 1 : 0);
      return 1;
    });
  }
  LuaEnv::SetFunction(L, "SimulateGems", [](lua_State* S) {
    const std::optional<std::int32_t> gems = VORNPlayer::SimulateGems();
    // nil means that no value is given, which differs from 0; in Lua 0 counts as true, so `if
    // gems` tests for presence.
    if (gems) lua_pushinteger(S, *gems);
    else lua_pushnil(S);
    return 1;
  });
  LuaEnv::SetFunction(L, "SimulateUserId", [](lua_State* S) {
    PushString(S, VORNPlayer::SimulateUserId());
    return 1;
  });
  LuaEnv::SetFunction(L, "SimulateLeaderBoardTopScore", [](lua_State* S) {
    lua_pushnumber(S, VORNPlayer::SimulateLeaderBoardTopScore());
    return 1;
  });
  LuaEnv::SetFunction(L, "SimulateLeaderBoardGroup", [](lua_State* S) {
    lua_pushinteger(S, VORNPlayer::SimulateLeaderBoardGroup());
    return 1;
  });
  LuaEnv::SetFunction(L, "OverrideUpdateFrequency", [](lua_State* S) {
    lua_pushnumber(S, VORNPlayer::OverrideUpdateFrequency());
    return 1;
  });
}

}  // namespace

void BindLevelHost(lua_State* L) {
  lua_createtable(L, 0, 40);
  // The functions are set while the table has no metatable, so these writes cannot reach SetField,
  // which refuses unknown names.
  BindOperations(L);
  BindAccessors(L);
  lua_createtable(L, 0, 2);
  LuaEnv::SetFunction(L, "__index", &IndexField);
  LuaEnv::SetFunction(L, "__newindex", &SetField);
  lua_setmetatable(L, -2);
  // lua_setfield and lua_setglobal each pop a value, hence the second copy. The registry entry
  // must be the same table as the global: FirstArgument compares against it and
  // VORNPlayer.Instance returns it.
  lua_pushvalue(L, -1);
  lua_setfield(L, LUA_REGISTRYINDEX, HostTableKey);
  lua_setglobal(L, "VORNPlayer");
}

}  // namespace VORN::BrackMoor::Lua
