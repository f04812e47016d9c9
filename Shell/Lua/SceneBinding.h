#pragma once
// The scripts' small engine surface over the shell's scene model (platform/scene/SceneWorld):
// the global table Scene.
//
//   Scene.Load(name)                  -- a routine handle that ends when the scene has loaded
//   Scene.Find("Root/Child")          -- an object, or nil
//   Scene.FindChild(parent, name)     -- a child, active or not, or nil
//   Scene.SetActive(object, on)  Scene.IsActive(object)  Scene.IsAlive(object)  Scene.Name(object)
//   Scene.Destroy(object)
//   Scene.Instantiate(original, parent)  -- a copy of `original` and its subtree under `parent`,
//                                          keeping its world position and rotation
//   Scene.SetRawImage(object, picture)   -- the object's raw image shows `picture` (a picture
//                                          value other bindings hand out; nil: none again);
//                                          false when the object has no raw image
//
// Objects are integers (an id's slot and generation), so a destroyed object is simply dead:
// every function checks it and raises an error for a dead or unknown one (IsAlive answers false).

#include <memory>
#include <optional>
#include <vector>

#include "platform/scene/SceneGraph.h"

struct lua_State;

namespace VORN::Platform {
struct SceneObjectId;
class SceneWorld;
class SceneLoad;
namespace Canvas {
struct RenderTexture;
}
}  // namespace VORN::Platform

namespace VORN::BrackMoor::Lua {

class LuaEnv;

// A scene object as a script value (an integer; nil for none), and back (none for a value that
// is no object id). Other bindings that hand objects to scripts use these.
void PushObject(lua_State* L, Platform::SceneObjectId id);
std::optional<Platform::SceneObjectId> ToObject(lua_State* L, int index);

// A picture as a script value (a userdata holding the texture), and back (null for any other
// value). Bindings that load pictures hand them to scripts with PushPicture.
void PushPicture(lua_State* L, std::shared_ptr<Platform::Canvas::RenderTexture> picture);
std::shared_ptr<Platform::Canvas::RenderTexture> ToPicture(lua_State* L, int index);

// Adds Scene over `world`, which must outlive the environment. Scene loads still under way are
// watched by `Poll`, which ends their routine handles once they are done.
class SceneBinding {
 public:
  SceneBinding(LuaEnv& env, Platform::SceneWorld& world);
  void Poll();

 private:
  struct Pending;
  Platform::SceneWorld& m_world;
  std::shared_ptr<std::vector<std::shared_ptr<Pending>>> m_loads;
};

}  // namespace VORN::BrackMoor::Lua
