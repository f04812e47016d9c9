// The app-level scripts' table of the simulation service. The game controller reserves the Lua
// name SimulationManager for the scripts' own manager (it asks it for the level's cards and
// upgrades), so the service's table is SimulationService:
//
//   SimulationService.PlayLevel(level, levelName, dataContext or nil, baseLevelEntry) -- true when stored
//   SimulationService.PreloadLevel(level or nil)     -- nil or "" clears the preload
//   SimulationService.StopPlayerLoop(object)         -- the level scene's host object
//   SimulationService.EnterPlayMode()  SimulationService.ExitPlayMode()
//   SimulationService.LevelScene                     -- the name to Scene.Load once the slot is filled
//   SimulationService.LevelPreviewScene              -- the same scene, its host started without a load
//
// dataContext is a table of text keys; its values cross as JSON values (texts, numbers,
// booleans, lists and tables).
//
// The multiplayer wrappers (each connect operation makes a new manager; the others need one):
//
//   SimulationService.StartMatchmake(status, result)     -- a routine handle; result(true, nil) once the relay is up
//   SimulationService.ConnectMultiplayer(status, result) -- the same, with the automatic room choice
//   SimulationService.Reconnect(status, result)          -- the same for the id in "PlayerIdInputField"
//   SimulationService.CreateMultiplayer(onRoomList, onRoomInfo)  -- onRoomList(rooms), onRoomInfo(room), one a frame
//   SimulationService.DestroyMultiplayer()
//   SimulationService.ListRooms()  .CreateRoom(gameName, roomName, maxPlayers)  .JoinRoom(room)  .LeaveRoom(room)
//   SimulationService.IsGameHost()  .GetPlayerPosition()  .StartGame()  .IsPlayerQuit()
//   SimulationService.OnGameStart(callback)  -- callback() once the launched game's relay is joined
//   SimulationService.OnRoomListUpdate(rooms)  -- the automatic room choice for the stored level
//   SimulationService.OnRoomInfoUpdate(room)   -- the host starts the game once every seat is taken
//   SimulationService.GetGameResult()        -- { [player id] = { status = 0|1|2, data = text or nil } }
//
// A room is a table { gameName, roomName, roomId, maxPlayers, players = { { id, name }, ... } } (an
// absent player an empty table); the functions that take one read it by the same names. The
// callbacks run on the main thread; a failing callback is logged.

#include <lua.hpp>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>

#include "Shell/Levels/LevelLaunch.h"
#include "Shell/Lua/BindLevels.h"
#include "Shell/Lua/BindServices.h"
#include "Shell/Lua/LuaEnv.h"
#include "Shell/Lua/LuaPb.h"
#include "Shell/Lua/SceneBinding.h"
#include "Shell/Services/QuarneManager.h"
#include "Shell/Services/SimulationManager.h"

namespace VORN::BrackMoor {

namespace {

SimulationManager& Live() {
  SimulationManager* service = SimulationManager::Instance();
  if (service == nullptr) throw Lua::LuaError(std::string(SimulationManager::Name) + " does not exist");
  return *service;
}

// ---- The multiplayer wrappers' values

void PushOptionalString(lua_State* L, const std::optional<std::string>& text, const char* field) {
  if (!text) return;
  Lua::PushString(L, *text);
  lua_setfield(L, -2, field);
}

void PushRoom(lua_State* L, const Engine::Multiplayer::RoomInfo& room) {
  lua_createtable(L, 0, 5);
  PushOptionalString(L, room.gameName, "gameName");
  PushOptionalString(L, room.roomName, "roomName");
  PushOptionalString(L, room.roomId, "roomId");
  lua_pushinteger(L, room.maxPlayers);
  lua_setfield(L, -2, "maxPlayers");
  lua_createtable(L, static_cast<int>(room.players.size()), 0);
  for (std::size_t i = 0; i < room.players.size(); ++i) {
    lua_createtable(L, 0, 2);
    PushOptionalString(L, room.players[i].id, "id");
    PushOptionalString(L, room.players[i].name, "name");
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
  lua_setfield(L, -2, "players");
}

Engine::Multiplayer::RoomInfo ArgRoom(lua_State* L, int index, const char* function) {
  if (lua_type(L, index) != LUA_TTABLE)
    throw Lua::LuaError(std::string(function) + ": argument " + std::to_string(index) + " must be a room table");
  try {
    return Engine::Multiplayer::RoomInfoFromJson(Lua::LuaValueToJson(L, index));
  } catch (const std::invalid_argument& error) {
    throw Lua::LuaError(std::string(function) + ": argument " + std::to_string(index) + " is no room: " + error.what());
  }
}

// The result callback of a connect routine, called as result(success, reason or nil).
Engine::Multiplayer::MultiplayerManager::ResultCallback ResultToLua(Lua::LuaRef callback, std::string what) {
  if (!callback.IsValid()) return nullptr;
  return [callback = std::move(callback), what = std::move(what)](bool success, const std::string& reason) {
    Lua::CallBack(callback, what, [success, &reason](lua_State* S) {
      lua_pushboolean(S, success ? 1 : 0);
      if (reason.empty()) lua_pushnil(S);
      else Lua::PushString(S, reason);
      return 2;
    });
  };
}

Platform::Routine Tracked(Platform::Routine routine, Lua::RoutineHandle status) {
  co_await routine;
  status->done = true;
}

// Starts a connect operation's routine on the service; the scripts get its handle.
int PushConnectRoutine(lua_State* S, Platform::Routine (SimulationManager::*connect)(SimulationManager::Manager::StatusCallback,
                                                                                     SimulationManager::Manager::ResultCallback),
                       const char* function) {
  Lua::ArgCallback(S, 1, function);  // the status callback: the manager never calls it
  auto result = ResultToLua(Lua::ArgCallback(S, 2, function), function);
  SimulationManager& service = Live();
  auto status = std::make_shared<Lua::RoutineStatus>();
  service.StartRoutine(Tracked((service.*connect)(nullptr, std::move(result)), status));
  Lua::LuaEnv::PushRoutine(S, std::move(status));
  return 1;
}

void BindMultiplayer(lua_State* L) {
  Lua::LuaEnv::SetFunction(L, "StartMatchmake", [](lua_State* S) {
    return PushConnectRoutine(S, &SimulationManager::StartMatchmake, "SimulationService.StartMatchmake");
  });
  Lua::LuaEnv::SetFunction(L, "Reconnect", [](lua_State* S) {
    return PushConnectRoutine(S, &SimulationManager::Reconnect, "SimulationService.Reconnect");
  });
  Lua::LuaEnv::SetFunction(L, "ConnectMultiplayer", [](lua_State* S) {
    return PushConnectRoutine(S, &SimulationManager::ConnectMultiplayer, "SimulationService.ConnectMultiplayer");
  });
  Lua::LuaEnv::SetFunction(L, "CreateMultiplayer", [](lua_State* S) {
    const Lua::LuaRef onRoomList = Lua::ArgCallback(S, 1, "SimulationService.CreateMultiplayer");
    const Lua::LuaRef onRoomInfo = Lua::ArgCallback(S, 2, "SimulationService.CreateMultiplayer");
    Live().CreateMultiplayer(
        [onRoomList](const std::vector<Engine::Multiplayer::RoomInfo>& rooms) {
          Lua::CallBack(onRoomList, "SimulationService room list", [&rooms](lua_State* C) {
            lua_createtable(C, static_cast<int>(rooms.size()), 0);
            for (std::size_t i = 0; i < rooms.size(); ++i) {
              PushRoom(C, rooms[i]);
              lua_rawseti(C, -2, static_cast<lua_Integer>(i + 1));
            }
            return 1;
          });
        },
        [onRoomInfo](const Engine::Multiplayer::RoomInfo& room) {
          Lua::CallBack(onRoomInfo, "SimulationService room info", [&room](lua_State* C) {
            PushRoom(C, room);
            return 1;
          });
        });
    return 0;
  });
  Lua::LuaEnv::SetFunction(L, "DestroyMultiplayer", [](lua_State*) {
    Live().DestroyMultiplayer();
    return 0;
  });
  Lua::LuaEnv::SetFunction(L, "ListRooms", [](lua_State*) {
    Live().ListRooms();
    return 0;
  });
  Lua::LuaEnv::SetFunction(L, "CreateRoom", [](lua_State* S) {
    const std::string game = Lua::ArgString(S, 1, "SimulationService.CreateRoom");
    const std::string room = Lua::ArgString(S, 2, "SimulationService.CreateRoom");
    Live().CreateRoom(game, room, Lua::ArgInt32(S, 3, "SimulationService.CreateRoom"));
    return 0;
  });
  Lua::LuaEnv::SetFunction(L, "JoinRoom", [](lua_State* S) {
    Live().JoinRoom(ArgRoom(S, 1, "SimulationService.JoinRoom"));
    return 0;
  });
  Lua::LuaEnv::SetFunction(L, "LeaveRoom", [](lua_State* S) {
    Live().LeaveRoom(ArgRoom(S, 1, "SimulationService.LeaveRoom"));
    return 0;
  });
  Lua::LuaEnv::SetFunction(L, "IsGameHost", [](lua_State* S) {
    lua_pushboolean(S, Live().IsGameHost() ? 1 : 0);
    return 1;
  });
  Lua::LuaEnv::SetFunction(L, "GetPlayerPosition", [](lua_State* S) {
    lua_pushinteger(S, Live().GetPlayerPosition());
    return 1;
  });
  Lua::LuaEnv::SetFunction(L, "StartGame", [](lua_State*) {
    Live().StartGame();
    return 0;
  });
  Lua::LuaEnv::SetFunction(L, "IsPlayerQuit", [](lua_State* S) {
    lua_pushboolean(S, Live().IsPlayerQuit() ? 1 : 0);
    return 1;
  });
  Lua::LuaEnv::SetFunction(L, "OnGameStart", [](lua_State* S) {
    const Lua::LuaRef callback = Lua::ArgCallback(S, 1, "SimulationService.OnGameStart");
    Live().OnGameStart([callback] { Lua::CallBack(callback, "SimulationService game start"); });
    return 0;
  });
  Lua::LuaEnv::SetFunction(L, "OnRoomListUpdate", [](lua_State* S) {
    constexpr const char* function = "SimulationService.OnRoomListUpdate";
    if (lua_type(S, 1) != LUA_TTABLE) throw Lua::LuaError(std::string(function) + ": argument 1 must be a list of rooms");
    std::vector<Engine::Multiplayer::RoomInfo> rooms;
    const lua_Integer count = static_cast<lua_Integer>(lua_rawlen(S, 1));
    for (lua_Integer i = 1; i <= count; ++i) {
      lua_rawgeti(S, 1, i);
      rooms.push_back(ArgRoom(S, lua_gettop(S), function));
      lua_pop(S, 1);
    }
    Live().OnRoomListUpdate(rooms, SimulationManager::StoredLevel());
    return 0;
  });
  Lua::LuaEnv::SetFunction(L, "OnRoomInfoUpdate", [](lua_State* S) {
    Live().OnRoomInfoUpdate(ArgRoom(S, 1, "SimulationService.OnRoomInfoUpdate"));
    return 0;
  });
  Lua::LuaEnv::SetFunction(L, "GetGameResult", [](lua_State* S) {
    const Engine::Simulation::PlayerEndResults results = Live().GetGameResult();
    lua_createtable(S, 0, static_cast<int>(results.size()));
    for (const auto& [player, result] : results) {
      lua_createtable(S, 0, 2);
      lua_pushinteger(S, static_cast<lua_Integer>(result.Status));
      lua_setfield(S, -2, "status");
      PushOptionalString(S, result.Data, "data");
      lua_rawseti(S, -2, player);
    }
    return 1;
  });
}

}  // namespace

void SimulationManager::BindLua(lua_State* L) {
  lua_createtable(L, 0, 20);
  BindMultiplayer(L);
  Lua::LuaEnv::SetFunction(L, "PlayLevel", [](lua_State* S) {
    const std::string level = Lua::ArgString(S, 1, "SimulationService.PlayLevel");
    const std::string name = Lua::OptString(S, 2, "SimulationService.PlayLevel").value_or("");
    auto context = Lua::ArgDataContext(S, 3, "SimulationService.PlayLevel");
    const std::string base = Lua::OptString(S, 4, "SimulationService.PlayLevel").value_or("");
    lua_pushboolean(S, Live().PlayLevel(level, name, std::move(context), base) ? 1 : 0);
    return 1;
  });
  Lua::LuaEnv::SetFunction(L, "PreloadLevel", [](lua_State* S) {
    Live().PreloadLevel(Lua::OptString(S, 1, "SimulationService.PreloadLevel").value_or(""));
    return 0;
  });
  Lua::LuaEnv::SetFunction(L, "StopPlayerLoop", [](lua_State* S) {
    const auto object = Lua::ToObject(S, 1);
    if (!object) throw Lua::LuaError("SimulationService.StopPlayerLoop: argument 1 must be a scene object");
    Live().StopPlayerLoop(*object);
    return 0;
  });
  Lua::LuaEnv::SetFunction(L, "EnterPlayMode", [](lua_State*) {
    Live().EnterPlayMode();
    return 0;
  });
  Lua::LuaEnv::SetFunction(L, "ExitPlayMode", [](lua_State*) {
    Live().ExitPlayMode();
    return 0;
  });
  Lua::PushString(L, LevelScene::SceneName);
  lua_setfield(L, -2, "LevelScene");
  Lua::PushString(L, LevelScene::PreviewSceneName);
  lua_setfield(L, -2, "LevelPreviewScene");
  lua_setglobal(L, "SimulationService");
}

void SimulationManager::RegisterLuaBinding() { QuarneManager::RegisterBinder("SimulationService", &SimulationManager::BindLua); }

}  // namespace VORN::BrackMoor
