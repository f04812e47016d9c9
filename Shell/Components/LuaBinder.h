#pragma once
// LuaBinder: gives a scene object its own instance of a Lua class of the app-level scripts, and
// calls the instance's lifecycle functions; UILuaOutlet hands the instance named references.
//
// Set-up (at creation, or at the first Initialize/GetLuaTable once ScriptPath is set): require
// ScriptPath from the host (QuarneManager), call the class's New(), the instance's
// Init(instance, object), fill its "ui_outlets" table, call Awake(instance), bind its view model
// (GetViewModel) when the object carries view bindings, and keep its Start, OnEnable, OnDisable
// and Update. A failure there is logged and leaves the component without instance.
//
// Lifecycle, each call with (instance) and only when the function exists:
//   OnEnable   right after set-up when enabled, then whenever the component becomes enabled
//   Start      before the component's first enabled frame
//   Update     in enabled frames, every UpdateInterval seconds of frame time (Device::DeltaTime);
//              after a frame longer than the interval the calls catch up one per frame
//   OnDisable  whenever it becomes disabled, and before OnDestroy when destroyed enabled
//   OnDestroy  looked up when the component is destroyed
// The component is enabled while its Enabled flag is set and its object is active in the
// hierarchy; the scene model reports no activation, so a change is seen at the next frame.
// A Lua error in any callback is logged ("LuaBinder <callback> failed for <object>: <message>")
// and the other binders, and this one's later frames, go on.
//
// Scripts see the binder as its object (an integer, as the Scene table gives objects).
// Main thread only.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Shell/Lua/LuaEnv.h"
#include "platform/scene/SceneWorld.h"

namespace VORN::BrackMoor {

class UILuaOutlet final : public Platform::SceneComponent {
 public:
  struct OutletInfo {
    std::string Name;           // the key in the instance's "ui_outlets" table
    std::string ComponentType;  // the full type name of what to hand over
    Platform::SceneObjectId Object;
  };

  // The type names that hand over the object itself, and its transform (the object, in the
  // shell's scene model).
  static constexpr std::string_view SceneObjectType = "VORN.Platform.SceneObject";
  static constexpr std::string_view TransformType = "VORN.Platform.Transform";

  std::vector<OutletInfo> OutletInfos;
};

// The component types that outlets name by their full type name ("VORN.BrackMoor.LuaBinder"):
// a probe telling whether an object carries one. The shell's components are known; other
// libraries add theirs (a UI text, a view binding) with Register.
class ComponentTypes {
 public:
  using Probe = std::function<bool(const Platform::SceneWorld&, Platform::SceneObjectId)>;
  static void Register(std::string fullName, Probe probe);
  template <class T>
  static void Register(std::string fullName) {
    Register(std::move(fullName), [](const Platform::SceneWorld& world, Platform::SceneObjectId object) {
      return world.GetComponent<T>(object) != nullptr;
    });
  }
  // The probe of a type name, or null.
  static const Probe* Find(std::string_view fullName);
};

class LuaBinder final : public Platform::SceneComponent {
 public:
  static constexpr std::string_view InitializeFailedText = "LuaBinder failed to intialize for ";
  static constexpr std::string_view MissingComponentText = "Missing Component {0} at object {1} which named {2}";

  explicit LuaBinder(std::string scriptPath = {}, float updateInterval = 1.0f)
      : ScriptPath(std::move(scriptPath)), UpdateInterval(updateInterval) {}

  std::string ScriptPath;       // module name of the Lua class, for require
  float UpdateInterval = 1.0f;  // seconds between Update calls

  // Sets up the instance (see above); nothing when set up already or ScriptPath is empty.
  // Raises Lua::LuaError.
  void Initialize();
  // The instance, set up first when missing; an invalid reference when there is none.
  Lua::LuaRef GetLuaTable();
  bool IsInitialized() const noexcept { return m_isInitialized; }

  bool Enabled() const noexcept { return m_enabled; }
  void SetEnabled(bool enabled) noexcept { m_enabled = enabled; }

  // Whether the object carries view bindings (a non-empty binding list). The UI binding sets
  // it; without it no object has bindings and GetViewModel is never called.
  static inline std::function<bool(const Platform::SceneWorld&, Platform::SceneObjectId)> HasViewBindings;

  // The per-frame step: enable changes, Start, the timed Update. The component's own routine
  // runs it once per world frame; public for the benchmark's bare loop.
  void Step(float deltaTime);

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  void SetUp();
  Platform::Routine FrameLoop();
  bool ActiveAndEnabled() const;
  // Calls a kept function with (instance); a Lua error is logged as the callback's failure.
  void CallKept(const Lua::LuaRef& function, std::string_view callback);
  void LogCallbackError(std::string_view callback);
  void FillOutlets(const Lua::LuaRef& outlets);
  void BindView();
  void Clear();

  float m_updateTimer = 0.0f;
  lua_State* m_state = nullptr;  // touched only while the instance's reference is valid
  Lua::LuaRef m_luaStart;
  Lua::LuaRef m_luaOnEnable;
  Lua::LuaRef m_luaOnDisable;
  Lua::LuaRef m_luaUpdate;
  Lua::LuaRef m_luaObjTable;
  // The per-frame pair (instance, Update) as plain registry slots, so that a frame's call costs
  // what a bare call does; released with the instance while its environment lives.
  int m_hotInstance = -2;  // LUA_NOREF
  int m_hotUpdate = -2;
  bool m_isInitialized = false;
  bool m_enabled = true;
  bool m_wasEnabled = false;  // the state last reported to the instance
  bool m_started = false;
};

}  // namespace VORN::BrackMoor
