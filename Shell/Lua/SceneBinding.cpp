/*
 * Builds the script table Scene on a SceneWorld and turns object ids and pictures into Lua values
 * and back. The functions that take an object, apart from IsAlive, pass it through LiveObject
 * before the world acts on it. Scene.Load only starts a load and adds it to a list shared with the
 * binding; Poll has to be called repeatedly, since it alone ends the routine handles. The closures
 * hold a raw pointer to the world and a share of that list, not the binding itself.
 */
#include "Shell/Lua/SceneBinding.h"

#include <lua.hpp>

#include "Shell/Lua/LuaEnv.h"
#include "Shell/Ui/ZendoAdapters.h"
#include "platform/canvas/CanvasTree.h"
#include "platform/scene/SceneWorld.h"

namespace VORN::BrackMoor::Lua {

using Platform::SceneObjectId;

// Packs the generation into the high 32 bits and the slot into the low 32: slot 5 of generation 2
// becomes 2 * 4294967296 + 5 = 8589934597. ToObject undoes exactly this, so the two must change
// together.
void PushObject(lua_State* L, SceneObjectId id) {
  if (id.IsNone()) {
    lua_pushnil(L);
    return;
  }
  lua_pushinteger(L, static_cast<lua_Integer>((static_cast<std::uint64_t>(id.Generation) << 32) | id.Index));
}

std::optional<SceneObjectId> ToObject(lua_State* L, int index) {
  // Floats and numeric strings are refused, even 5.0 or "5". Any integer decodes to some id, so
  // callers still have to ask the world whether it is alive.
  if (!lua_isinteger(L, index)) return std::nullopt;
  const auto bits = static_cast<std::uint64_t>(lua_tointeger(L, index));
  return SceneObjectId{static_cast<std::uint32_t>(bits & 0xffffffffu), static_cast<std::uint32_t>(bits >> 32)};
}

namespace {

constexpr const char* PictureMetatable = "VORN.Scene.Picture";

}  // namespace

void PushPicture(lua_State* L, std::shared_ptr<Platform::Canvas::RenderTexture> picture) {
  if (!picture) {
    lua_pushnil(L);
    return;
  }
  void* memory = lua_newuserdatauv(L, sizeof(std::shared_ptr<Platform::Canvas::RenderTexture>), 0);
  // Lua hands out raw memory, so the shared_ptr is constructed in place; it keeps its share of the
  // texture until __gc runs.
  new (memory) std::shared_ptr<Platform::Canvas::RenderTexture>(std::move(picture));
  // Filled once per Lua state; later calls get the registered table pushed as it is.
  if (luaL_newmetatable(L, PictureMetatable) != 0) {
    lua_pushcfunction(L, [](lua_State* S) {
      using Held = std::shared_ptr<Platform::Canvas::RenderTexture>;
      // Lua frees the block but runs no C++ destructor; without this call the share in the texture
      // would never be given up.
      static_cast<Held*>(luaL_checkudata(S, 1, PictureMetatable))->~Held();
      return 0;
    });
    lua_setfield(L, -2, "__gc");
    lua_pushliteral(L, "picture");
    lua_setfield(L, -2, "__name");
    // getmetatable then gives scripts false instead of the table, so they cannot reach __gc
    // through it.
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
  }
  // Lua marks a value for finalization only if __gc is already in the metatable at this moment, so
  // this step comes last.
  lua_setmetatable(L, -2);
}

std::shared_ptr<Platform::Canvas::RenderTexture> ToPicture(lua_State* L, int index) {
  auto* held = static_cast<std::shared_ptr<Platform::Canvas::RenderTexture>*>(luaL_testudata(L, index, PictureMetatable));
  // Returns a further share, so the texture survives a later collection of the script value.
  return held != nullptr ? *held : nullptr;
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

// One Scene.Load under way: Poll watches `load` and writes the outcome to `handle`.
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
    // The result of Get is dereferenced unchecked, which relies on LiveObject having thrown for a
    // dead id.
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
  LuaEnv::SetFunction(L, "SetRawImage", [w](lua_State* S) {
    const SceneObjectId object = LiveObject(S, 1, *w, "SetRawImage");
    std::shared_ptr<Platform::Canvas::RenderTexture> picture;
    if (!lua_isnoneornil(S, 2)) {
      picture = ToPicture(S, 2);
      // Only nil or a missing argument clears the image; any other value that is no picture is an
      // error, not a silent clear.
      if (!picture) throw LuaError("Scene.SetRawImage: argument 2 must be a picture or nil");
    }
    Platform::Canvas::Node* node = ZENDO::ResolveNode(*w, {object, ZENDO::UiElement::RawImage});
    if (node != nullptr) node->RawImageComponent->Texture = std::move(picture);
    lua_pushboolean(S, node != nullptr ? 1 : 0);
    return 1;
  });
  lua_setglobal(L, "Scene");
}

void SceneBinding::Poll() {
  auto& loads = *m_loads;
  for (std::size_t i = 0; i < loads.size();) {
    if (loads[i]->load->IsDone()) {
      // The error is written before `done`, so a handle seen as done already carries it.
      if (loads[i]->load->Failed()) loads[i]->handle->error = "scene " + loads[i]->load->SceneName() + " is not registered";
      loads[i]->handle->done = true;
      // Erasing moves the next load into slot i, so i stays: with loads A, B, C and B done, C is
      // now at 1 and is looked at next.
      loads.erase(loads.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

}  // namespace VORN::BrackMoor::Lua
