#include "Shell/Lua/SceneBinding.h"

#include <lua.hpp>

#include "Shell/Lua/LuaEnv.h"
#include "platform/scene/SceneWorld.h"

namespace VORN::BrackMoor::Lua {

using Platform::SceneObjectId;

void PushObject(lua_State* L, SceneObjectId id) {
  if (id.IsNone()) {
    lua_pushnil(L);
    return;
  }
  lua_pushinteger(L, static_cast<lua_Integer>((static_cast<std::uint64_t>(id.Generation) << 32) | id.Index));
}

std::optional<SceneObjectId> ToObject(lua_State* L, int index) {
  if (!lua_isinteger(L, index)) return std::nullopt;
  const auto bits = static_cast<std::uint64_t>(lua_tointeger(L, index));
  return SceneObjectId{static_cast<std::uint32_t>(bits & 0xffffffffu), static_cast<std::uint32_t>(bits >> 32)};
}

namespace {

SceneObjectId LiveObject(lua_State* L, int index, const Platform::SceneWorld& world, std::string_view function) {
  const auto id = ToObject(L, index);
  if (!id || !world.IsAlive(*id)) {
    throw LuaError("Scene." + std::string(function) + ": argument " + std::to_string(index) + " is no live object");
  }
  return *id;
}

}  // namespace

struct SceneBinding::Pending {
  std::shared_ptr<const Platform::SceneLoad> load;
  RoutineHandle handle;
};

SceneBinding::SceneBinding(LuaEnv& env, Platform::SceneWorld& world)
    : m_world(world), m_loads(std::make_shared<std::vector<std::shared_ptr<Pending>>>()) {
  lua_State* L = env.State();
  Platform::SceneWorld* w = &world;
  lua_createtable(L, 0, 10);
  LuaEnv::SetFunction(L, "Load", [w, loads = m_loads](lua_State* S) {
    const std::string name = ArgString(S, 1, "Scene.Load");
    auto pending = std::make_shared<Pending>(Pending{w->LoadSceneAsync(name), std::make_shared<RoutineStatus>()});
    loads->push_back(pending);
    LuaEnv::PushRoutine(S, pending->handle);
    return 1;
  });
  LuaEnv::SetFunction(L, "Find", [w](lua_State* S) {
    PushObject(S, w->Find(ArgString(S, 1, "Scene.Find")));
    return 1;
  });
  LuaEnv::SetFunction(L, "FindChild", [w](lua_State* S) {
    const SceneObjectId parent = LiveObject(S, 1, *w, "FindChild");
    PushObject(S, w->FindChild(parent, ArgString(S, 2, "Scene.FindChild")));
    return 1;
  });
  LuaEnv::SetFunction(L, "IsAlive", [w](lua_State* S) {
    const auto id = ToObject(S, 1);
    lua_pushboolean(S, id && w->IsAlive(*id) ? 1 : 0);
    return 1;
  });
  LuaEnv::SetFunction(L, "Name", [w](lua_State* S) {
    PushString(S, w->Graph().Get(LiveObject(S, 1, *w, "Name"))->Name);
    return 1;
  });
  LuaEnv::SetFunction(L, "SetActive", [w](lua_State* S) {
    w->SetActive(LiveObject(S, 1, *w, "SetActive"), ArgBool(S, 2));
    return 0;
  });
  LuaEnv::SetFunction(L, "IsActive", [w](lua_State* S) {
    lua_pushboolean(S, w->IsActiveInHierarchy(LiveObject(S, 1, *w, "IsActive")) ? 1 : 0);
    return 1;
  });
  LuaEnv::SetFunction(L, "Destroy", [w](lua_State* S) {
    w->Destroy(LiveObject(S, 1, *w, "Destroy"));
    return 0;
  });
  LuaEnv::SetFunction(L, "Instantiate", [w](lua_State* S) {
    const SceneObjectId original = LiveObject(S, 1, *w, "Instantiate");
    const SceneObjectId parent = LiveObject(S, 2, *w, "Instantiate");
    auto& graph = w->Graph();
    PushObject(S, graph.Instantiate(original, parent, graph.WorldPosition(original), graph.WorldRotation(original)));
    return 1;
  });
  lua_setglobal(L, "Scene");
}

void SceneBinding::Poll() {
  auto& loads = *m_loads;
  for (std::size_t i = 0; i < loads.size();) {
    if (loads[i]->load->IsDone()) {
      if (loads[i]->load->Failed()) loads[i]->handle->error = "scene " + loads[i]->load->SceneName() + " is not registered";
      loads[i]->handle->done = true;
      loads.erase(loads.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

}  // namespace VORN::BrackMoor::Lua
