#include "Shell/Lua/BindLevels.h"

#include <lua.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <nlohmann/json.hpp>

#include "Engine/Data/Loading/CustomMedia.h"
#include "Shell/Levels/PlatformManager.h"
#include "Shell/Lua/BindServices.h"
#include "Shell/Lua/LuaEnv.h"
#include "Shell/Lua/LuaPb.h"
#include "Shell/Lua/SceneBinding.h"
#include "Shell/Services/QuarneManager.h"
#include "platform/canvas/CanvasTree.h"
#include "platform/log/Log.h"
#include "proto/support/Utf8.h"

namespace VORN::BrackMoor::Lua {

std::optional<Engine::QVBridge::DataContextMap> ArgDataContext(lua_State* L, int index, const char* function) {
  if (lua_isnoneornil(L, index)) return std::nullopt;
  if (lua_type(L, index) != LUA_TTABLE)
    throw LuaError(std::string(function) + ": argument " + std::to_string(index) + " must be a table or nil");
  const nlohmann::json value = LuaValueToJson(L, index);
  Engine::QVBridge::DataContextMap context;
  if (value.is_array() && !value.empty())
    throw LuaError(std::string(function) + ": argument " + std::to_string(index) + " must have text keys");
  if (value.is_object())
    for (const auto& [key, item] : value.items()) context.emplace(key, nlohmann::ordered_json::parse(item.dump()));
  return context;
}

namespace {

// The project the table names, with its bundle from the cache.
PlatformManager::ProjectPtr CachedProject(lua_State* L, int index, const char* function) {
  if (lua_type(L, index) != LUA_TTABLE)
    throw LuaError(std::string(function) + ": argument " + std::to_string(index) + " must be a project table");
  auto project = std::make_shared<PlatformManager::Project>(LuaValueToJson(L, index));
  std::int32_t code = -1;
  if (project->LoadMetadata())
    LiveService<PlatformManager>().LoadProject(project, [&code](std::int32_t result) { code = result; });
  if (code != 0 || !project->Bundle)
    throw LuaError(std::string(function) + ": project " + std::to_string(project->Id) + " has no valid downloaded package");
  return project;
}

}  // namespace

// ---- The project list and a project's download (PlatformService.FetchProjectList, DownloadProject)
namespace {

void PushOptionalText(lua_State* L, const char* field, const std::optional<std::string>& text) {
  if (!text) return;
  PushString(L, *text);
  lua_setfield(L, -2, field);
}

// A project as the scripts see it: { id, name, user = { name, email, displayName }, hasMetadata }.
// Names that are not UTF-8 cannot come from the list (its JSON reader refuses them); a project
// table from the scripts is checked in ArgProject.
void PushProject(lua_State* L, const PlatformManager::Project& project) {
  lua_createtable(L, 0, 4);
  lua_pushinteger(L, project.Id);
  lua_setfield(L, -2, "id");
  PushOptionalText(L, "name", project.Name);
  lua_createtable(L, 0, 3);
  PushOptionalText(L, "name", project.User.Name);
  PushOptionalText(L, "email", project.User.Email);
  PushOptionalText(L, "displayName", project.User.DisplayName);
  lua_setfield(L, -2, "user");
  lua_pushboolean(L, project.HasMetadata ? 1 : 0);
  lua_setfield(L, -2, "hasMetadata");
}

// A new record of the project the table names; its name must be UTF-8 text (it reaches the log
// and the level's name).
PlatformManager::ProjectPtr ArgProject(lua_State* L, int index, const char* function) {
  if (lua_type(L, index) != LUA_TTABLE)
    throw LuaError(std::string(function) + ": argument " + std::to_string(index) + " must be a project table");
  lua_getfield(L, index, "name");
  const bool badName = lua_type(L, -1) == LUA_TSTRING && !Proto::Detail::IsWellFormedUtf8(ArgString(L, -1, function));
  lua_pop(L, 1);
  if (badName) throw LuaError(std::string(function) + ": the project's name is not UTF-8 text");
  return std::make_shared<PlatformManager::Project>(LuaValueToJson(L, index));
}

// The download, then the cached copy read back on a fresh record as a later play reads it: a
// download whose cache does not load is reported as -1.
Platform::Routine DownloadAndCheck(PlatformManager& platform, PlatformManager::ProjectPtr project, LuaRef progress, LuaRef result) {
  CallBack(progress, "PlatformService.DownloadProject progress", [](lua_State* S) {
    lua_pushnumber(S, 0.0);
    return 1;
  });
  std::int32_t code = -1;
  bool done = false;
  platform.DownloadProject(project, [&code, &done](std::int32_t answer) {
    code = answer;
    done = true;
  });
  while (!done) co_await Platform::NextFrame{};
  if (code == 0) {
    CallBack(progress, "PlatformService.DownloadProject progress", [](lua_State* S) {
      lua_pushnumber(S, 1.0);
      return 1;
    });
    auto cached = std::make_shared<PlatformManager::Project>(project->Name.value_or(""), project->Id);
    std::int32_t loaded = -1;
    if (cached->LoadMetadata()) platform.LoadProject(cached, [&loaded](std::int32_t answer) { loaded = answer; });
    if (loaded != 0 || !cached->Bundle) code = -1;
  }
  CallBack(result, "PlatformService.DownloadProject result", [code](lua_State* S) {
    lua_pushinteger(S, code);
    return 1;
  });
}

// ---- A project's picture (PlatformService.LoadImage): callback(code, picture) with the decoded
// picture for a row's raw image (Scene.SetRawImage), or (code, nil). A picture larger than a
// list row needs gets -1 as an undecodable one does, so a platform cannot make every client
// hold huge textures.
constexpr int MaxPictureSide = 512;

void LoadPicture(lua_State* S) {
  constexpr const char* function = "PlatformService.LoadImage";
  PlatformManager::ProjectPtr project = ArgProject(S, 1, function);
  LuaRef callback = ArgCallback(S, 2, function);
  if (!callback.IsValid()) throw LuaError(std::string(function) + ": argument 2 must be a function");
  const std::int32_t id = project->Id;
  LiveService<PlatformManager>().LoadImage(std::move(project), [callback, id](std::int32_t code, PlatformManager::Texture texture) {
    std::shared_ptr<Platform::Canvas::RenderTexture> picture;
    if (code == 0 && texture) {
      if (texture->Width > MaxPictureSide || texture->Height > MaxPictureSide) {
        Platform::Log::Warning("The picture of project " + std::to_string(id) + " is " + std::to_string(texture->Width) + " x " +
                               std::to_string(texture->Height) + " pixels, more than " + std::to_string(MaxPictureSide) + " a side");
        code = -1;
      } else {
        picture = Platform::Canvas::NewPictureTexture(texture->Width, texture->Height, std::move(texture->Pixels));
      }
    }
    CallBack(callback, "PlatformService.LoadImage callback", [code, &picture](lua_State* T) {
      lua_pushinteger(T, code);
      PushPicture(T, picture);
      return 2;
    });
  });
}
// ---- end of a project's picture

}  // namespace

void BindProjectList(lua_State* L) {
  LuaEnv::SetFunction(L, "FetchProjectList", [](lua_State* S) {
    constexpr const char* function = "PlatformService.FetchProjectList";
    LuaRef callback = ArgCallback(S, 1, function);
    if (!callback.IsValid()) throw LuaError(std::string(function) + ": argument 1 must be a function");
    LiveService<PlatformManager>().FetchProjectList(
        [callback](std::int32_t code, std::optional<std::vector<PlatformManager::ProjectPtr>> projects) {
          CallBack(callback, "PlatformService.FetchProjectList callback", [code, &projects](lua_State* T) {
            lua_pushinteger(T, code);
            if (!projects) {
              lua_pushnil(T);
              return 2;
            }
            lua_createtable(T, static_cast<int>(projects->size()), 0);
            for (std::size_t i = 0; i < projects->size(); ++i) {
              PushProject(T, *(*projects)[i]);
              lua_rawseti(T, -2, static_cast<lua_Integer>(i + 1));
            }
            return 2;
          });
        });
    return 0;
  });
  LuaEnv::SetFunction(L, "DownloadProject", [](lua_State* S) {
    constexpr const char* function = "PlatformService.DownloadProject";
    PlatformManager::ProjectPtr project = ArgProject(S, 1, function);
    LuaRef progress = ArgCallback(S, 2, function);
    LuaRef result = ArgCallback(S, 3, function);
    PlatformManager& platform = LiveService<PlatformManager>();
    platform.StartRoutine(DownloadAndCheck(platform, std::move(project), std::move(progress), std::move(result)));
    return 0;
  });
  LuaEnv::SetFunction(L, "LoadImage", [](lua_State* S) {
    LoadPicture(S);
    return 0;
  });
}
// ---- end of the project list and download

void BindPlatformService(lua_State* L) {
  lua_createtable(L, 0, 4);
  LuaEnv::SetFunction(L, "PlayProject", [](lua_State* S) {
    const PlatformManager::ProjectPtr project = CachedProject(S, 1, "PlatformService.PlayProject");
    const std::string mode = OptString(S, 2, "PlatformService.PlayProject").value_or("");
    auto context = ArgDataContext(S, 3, "PlatformService.PlayProject");
    lua_pushboolean(S, LiveService<PlatformManager>().PlayProject(*project, mode, std::move(context)) ? 1 : 0);
    return 1;
  });
  LuaEnv::SetFunction(L, "PlayProjectLevel", [](lua_State* S) {
    const PlatformManager::ProjectPtr project = CachedProject(S, 1, "PlatformService.PlayProjectLevel");
    const std::string level = ArgString(S, 2, "PlatformService.PlayProjectLevel");
    auto context = ArgDataContext(S, 3, "PlatformService.PlayProjectLevel");
    const std::string mode = OptString(S, 4, "PlatformService.PlayProjectLevel").value_or("");
    lua_pushboolean(S, LiveService<PlatformManager>().PlayProjectLevel(*project, level, std::move(context), mode) ? 1 : 0);
    return 1;
  });
  BindProjectList(L);  // the project list and download
  lua_setglobal(L, "PlatformService");
}

void RegisterPlatformServiceBinder() { QuarneManager::RegisterBinder("PlatformService", &BindPlatformService); }

}  // namespace VORN::BrackMoor::Lua
