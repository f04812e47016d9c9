/*
 * Gives a scene object a Lua instance of the class in ScriptPath and forwards the object's life to
 * it. Awake runs Initialize, whose SetUp makes the instance, fills its outlets, binds its view and
 * keeps its callbacks. FrameLoop then calls Step each frame, which turns changes of activity into
 * OnEnable and OnDisable and runs Start once before the first Update. The instance table, the kept
 * functions and two registry slots belong together: SetUp fills them, and Clear gives them all up,
 * after a failure or on destruction.
 */
#include "Shell/Components/LuaBinder.h"

#include <map>
#include <utility>

#include <fmt/format.h>
#include <lua.hpp>

#include "Shell/Lua/SceneBinding.h"
#include "Shell/Services/QuarneManager.h"
#include "platform/device/Device.h"
#include "platform/log/Log.h"

namespace VORN::BrackMoor {

namespace {

// A function-local static is built on first use, so types can be registered at any point of
// start-up. std::less<> lets Find search by string_view without making a string.
std::map<std::string, ComponentTypes::Probe, std::less<>>& Probes() {
  static std::map<std::string, ComponentTypes::Probe, std::less<>> probes;
  return probes;
}

// A function found under `key` (through __index too), else an invalid reference. Raises
// Lua::LuaError when a metamethod fails.
Lua::LuaRef LookupFunction(const Lua::LuaRef& table, std::string_view key) {
  // A field that holds something other than a function is treated as absent, not as an error.
  Lua::LuaRef value = table.Field(key);
  return value.IsFunction() ? value : Lua::LuaRef();
}

// Calls table[key](arguments...) and gives its first result; a missing function fails as Lua
// reports a call of nil.
Lua::LuaRef CallField(lua_State* L, const Lua::LuaRef& table, std::string_view key, const Lua::ArgumentPusher& arguments) {
  const Lua::LuaRef function = table.Field(key);
  if (!function.IsFunction()) {
    // An invalid reference has the type LUA_TNONE, which Lua names "no value"; it is mapped to nil
    // so that the text matches Lua's own.
    throw Lua::LuaError("attempt to call a " + std::string(lua_typename(L, function.Type() == LUA_TNONE ? LUA_TNIL : function.Type())) +
                        " value (field '" + std::string(key) + "')");
  }
  const std::vector<Lua::LuaRef> results = function.Call(arguments);
  return results.empty() ? Lua::LuaRef() : results[0];
}

// An object already gone from the graph gives an empty name, so error paths can call this at any
// time in the component's life.
std::string ObjectName(const Platform::SceneComponent& component) {
  const Platform::SceneObject* object = component.World().Graph().Get(component.Object());
  return object != nullptr ? object->Name : std::string();
}

}  // namespace

// ---- Component types

void ComponentTypes::Register(std::string fullName, Probe probe) { Probes()[std::move(fullName)] = std::move(probe); }

// The pointer stays good while other types are added, since std::map does not move its entries.
// Registering the same name again replaces the probe behind it.
const ComponentTypes::Probe* ComponentTypes::Find(std::string_view fullName) {
  const auto found = Probes().find(fullName);
  return found != Probes().end() ? &found->second : nullptr;
}

// ---- LuaBinder

void LuaBinder::Awake() {
  try {
    Initialize();
  } catch (const std::exception& error) {
    // The error itself, then the binder's line; the component goes on without instance.
    Platform::Log::Error(std::string(error.what()) + " (LuaBinder on " + ObjectName(*this) + ")");
    Platform::Log::Error(std::string(InitializeFailedText) + ObjectName(*this) + ": " + error.what());
    Clear();
  }
  // The loop starts even when set-up failed or there was no script path: a later Initialize then
  // still gets its Start and Update calls from Step.
  StartRoutine(FrameLoop());
  if (ActiveAndEnabled()) {
    // Recorded before the call, so the next Step sees no change and does not call OnEnable a
    // second time.
    m_wasEnabled = true;
    CallKept(m_luaOnEnable, "OnEnable");
  }
}

void LuaBinder::Initialize() {
  // An empty ScriptPath is no error: the binder stays without an instance until a path is set and
  // Initialize is called again.
  if (m_isInitialized || ScriptPath.empty() || IsDestroyed()) return;
  try {
    SetUp();
  } catch (...) {
    Clear();  // no half-made instance stays
    throw;
  }
}

void LuaBinder::SetUp() {
  QuarneManager* manager = QuarneManager::Instance();
  if (manager == nullptr || manager->LuaEnv() == nullptr) throw Lua::LuaError("the app-level Lua environment does not exist");
  lua_State* L = manager->LuaEnv()->State();

  Lua::LuaRef instance;
  {
    const std::vector<Lua::LuaRef> results = manager->LuaRequire(ScriptPath, "chunk");
    const Lua::LuaRef luaClass = results.empty() ? Lua::LuaRef() : results[0];
    // New is called without arguments, as Class.New() and not Class:New().
    instance = CallField(L, luaClass, "New", {});
  }  // the class table's reference goes here
  if (instance.Type() != LUA_TTABLE) throw Lua::LuaError(ScriptPath + ": New() returned no table");
  // FillOutlets, CallKept and Clear use m_state, so it must be set before the instance is stored.
  m_state = L;
  const Platform::SceneObjectId self = Object();
  CallField(L, instance, "Init", [&instance, self](lua_State* S) {
    instance.Push(S);
    Lua::PushObject(S, self);
    return 2;
  });
  // Stored only after Init has succeeded. Init runs before the outlets are filled, so it can still
  // create ui_outlets; the script's Awake below finds them filled.
  m_luaObjTable = instance;
  if (const Lua::LuaRef outlets = instance.Field("ui_outlets"); outlets.Type() == LUA_TTABLE) FillOutlets(outlets);
  if (const Lua::LuaRef awake = LookupFunction(instance, "Awake"); awake.IsValid()) {
    awake.Call([&instance](lua_State* S) {
      instance.Push(S);
      return 1;
    });
  }
  BindView();
  // These callbacks are looked up once, after the script's Awake. Functions put on the instance
  // under these names later are not seen; OnDestroy alone is looked up when it is needed.
  m_luaStart = LookupFunction(instance, "Start");
  m_luaOnEnable = LookupFunction(instance, "OnEnable");
  m_luaOnDisable = LookupFunction(instance, "OnDisable");
  m_luaUpdate = LookupFunction(instance, "Update");
  if (m_luaUpdate.IsValid()) {
    // luaL_ref pops the pushed value and gives an integer slot, with which Step can push instance
    // and function directly each frame. The slots are made only when there is an Update, and Step
    // takes LUA_NOREF to mean there is none.
    instance.Push(L);
    m_hotInstance = luaL_ref(L, LUA_REGISTRYINDEX);
    m_luaUpdate.Push(L);
    m_hotUpdate = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  // Set last: any throw above leaves the binder uninitialised, and Initialize clears what was made
  // so far.
  m_isInitialized = true;
}

// Sets the binder up on demand and passes its errors on. The reference is invalid when there is no
// script path or the component is destroyed.
Lua::LuaRef LuaBinder::GetLuaTable() {
  if (!m_isInitialized) Initialize();
  return m_isInitialized ? m_luaObjTable : Lua::LuaRef();
}

void LuaBinder::FillOutlets(const Lua::LuaRef& outlets) {
  const UILuaOutlet* outlet = World().GetComponent<UILuaOutlet>(Object());
  if (outlet == nullptr) return;
  lua_State* L = m_state;
  const Platform::SceneWorld& world = World();
  for (const UILuaOutlet::OutletInfo& info : outlet->OutletInfos) {
    // An entry for the scene object itself is accepted without asking whether that object is
    // alive.
    bool present = info.ComponentType == UILuaOutlet::SceneObjectType;
    if (!present) {
      // Every other kind needs a live object; a transform is the object itself here.
      const bool alive = world.IsAlive(info.Object);
      if (info.ComponentType == UILuaOutlet::TransformType) {
        present = alive;
      } else if (const ComponentTypes::Probe* probe = ComponentTypes::Find(info.ComponentType)) {
        // The object's life is tested first, so the probe does not run on a dead one. A type name
        // without a probe leaves `present` false and is reported like a missing component.
        present = alive && (*probe)(world, info.Object);
      }
    }
    if (!present) {
      const Platform::SceneObject* object = world.Graph().Get(info.Object);
      Platform::Log::Error(fmt::format(fmt::runtime(MissingComponentText), info.ComponentType,
                                       object != nullptr ? object->Name : std::string("null"), info.Name));
      // A bad entry costs only its own outlet; the rest are still filled.
      continue;
    }
    outlets.Push(L);
    lua_pushlstring(L, info.Name.data(), info.Name.size());
    Lua::PushObject(L, info.Object);
    // The stack holds table, name and object, so the table is at -3. lua_rawset takes the upper
    // two and runs no __newindex; the pop after it removes the table.
    lua_rawset(L, -3);
    lua_pop(L, 1);
  }
}

void LuaBinder::BindView() {
  const Lua::LuaRef getViewModel = LookupFunction(m_luaObjTable, "GetViewModel");
  // GetViewModel is called only when the object has view bindings. From there on a missing
  // LuaUiBinder is an error that fails the whole set-up.
  if (!getViewModel.IsValid() || !HasViewBindings || !HasViewBindings(World(), Object())) return;
  const Lua::LuaRef instance = m_luaObjTable;
  const std::vector<Lua::LuaRef> results = getViewModel.Call([&instance](lua_State* S) {
    instance.Push(S);
    return 1;
  });
  const Lua::LuaRef viewModel = results.empty() ? Lua::LuaRef() : results[0];
  const QuarneManager* manager = QuarneManager::Instance();
  if (manager == nullptr || !manager->LuaUiBinder.IsFunction()) throw Lua::LuaError("the host has no LuaUiBinder");
  const Platform::SceneObjectId self = Object();
  manager->LuaUiBinder.Call([&viewModel, self](lua_State* S) {
    viewModel.Push(S);
    Lua::PushObject(S, self);
    return 2;
  });
}  // the view model's reference goes here

bool LuaBinder::ActiveAndEnabled() const { return m_enabled && !IsDestroyed() && World().IsActiveInHierarchy(Object()); }

void LuaBinder::CallKept(const Lua::LuaRef& function, std::string_view callback) {
  // A callback the script does not define is skipped silently.
  if (!function.IsValid() || !m_luaObjTable.IsValid()) return;
  lua_State* L = m_state;
  const int base = lua_gettop(L);
  // Function and instance are both on the Lua stack before the call, so a callback that leads to
  // Clear does not take away what is running.
  function.Push(L);
  m_luaObjTable.Push(L);
  // lua_pcall removes the function and its argument either way; a failure leaves one error value,
  // which LogCallbackError pops.
  if (lua_pcall(L, 1, 0, 0) == LUA_OK) return;
  LogCallbackError(callback);
  lua_settop(L, base);
}

// Logs and pops the error a callback left on the stack.
void LuaBinder::LogCallbackError(std::string_view callback) {
  lua_State* L = m_state;
  std::size_t length = 0;
  // The result is null for an error value that is neither string nor number, such as a table. The
  // text is copied before the pop, after which Lua may free it.
  const char* text = lua_tolstring(L, -1, &length);
  std::string message = text != nullptr ? std::string(text, length) : std::string("a Lua error (not a string)");
  lua_pop(L, 1);
  Platform::Log::Error("LuaBinder " + std::string(callback) + " failed for " + ObjectName(*this) + ": " + message);
}

void LuaBinder::Step(float deltaTime) {
  if (IsDestroyed()) return;
  const bool enabled = ActiveAndEnabled();
  // Activity is compared once per step, so an object switched off and on again between two steps
  // gets neither callback.
  if (enabled != m_wasEnabled) {
    m_wasEnabled = enabled;
    CallKept(enabled ? m_luaOnEnable : m_luaOnDisable, enabled ? "OnEnable" : "OnDisable");
    // The callback may have destroyed this component, so that is checked again before going on.
    if (IsDestroyed()) return;
  }
  if (!enabled || !m_isInitialized) return;
  if (!m_started) {
    // Set before the call, so a Start that fails is not tried again; nor does enabling the object
    // again repeat it.
    m_started = true;
    CallKept(m_luaStart, "Start");
    if (IsDestroyed() || !ActiveAndEnabled()) return;
  }
  if (m_hotUpdate == LUA_NOREF || !m_luaObjTable.IsValid()) return;
  // Time counts only in steps that get this far: while the object is inactive the timer stands
  // still.
  m_updateTimer -= deltaTime;
  if (m_updateTimer <= 0.0f) {
    lua_State* L = m_state;
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_hotUpdate);
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_hotInstance);
    if (lua_pcall(L, 1, 0, 0) != LUA_OK) LogCallbackError("Update");
    // Adding the interval keeps the overshoot: with an interval of 0.5 and steps of 0.2, a timer
    // at 0.1 falls to -0.1, Update runs and the timer becomes 0.4. Update runs at most once per
    // step; after a long frame the timer can stay below zero, and the next steps each call it
    // until it has caught up. An interval of 0 calls it every step.
    m_updateTimer += UpdateInterval;
  }
}

Platform::Routine LuaBinder::FrameLoop() {
  for (;;) {
    co_await Platform::NextFrame{};
    Step(Platform::Device::DeltaTime());
    // Checked after Step, whose callbacks may destroy the component; the routine then ends instead
    // of waiting for another frame.
    if (IsDestroyed()) co_return;
  }
}

void LuaBinder::OnDestroy() {
  // OnDisable comes before OnDestroy, and only when the component last counted as enabled.
  if (m_wasEnabled) {
    m_wasEnabled = false;
    CallKept(m_luaOnDisable, "OnDisable");
  }
  if (m_luaObjTable.IsValid()) {
    try {
      // The lookup can raise through a failing __index, hence the try; errors of the function
      // itself are logged by CallKept.
      const Lua::LuaRef onDestroy = LookupFunction(m_luaObjTable, "OnDestroy");
      CallKept(onDestroy, "OnDestroy");
    } catch (const Lua::LuaError& error) {
      Platform::Log::Error("LuaBinder OnDestroy failed for " + ObjectName(*this) + ": " + error.what());
    }
  }
  // Last, because both callbacks above need the instance and m_state.
  Clear();
}

void LuaBinder::Clear() {
  if (m_luaObjTable.IsValid()) {  // the environment lives: give back the per-frame slots
    // This must come before the instance reference is emptied, as that reference decides whether
    // the slots are given back. luaL_unref ignores LUA_NOREF, so an instance without Update needs
    // no special case.
    luaL_unref(m_state, LUA_REGISTRYINDEX, m_hotInstance);
    luaL_unref(m_state, LUA_REGISTRYINDEX, m_hotUpdate);
  }
  // Reset so that a second Clear cannot free the same slots again, when Lua may have handed them
  // to someone else.
  m_hotInstance = LUA_NOREF;
  m_hotUpdate = LUA_NOREF;
  m_luaObjTable = {};
  m_luaStart = {};
  m_luaOnEnable = {};
  m_luaOnDisable = {};
  m_luaUpdate = {};
  m_isInitialized = false;
}

}  // namespace VORN::BrackMoor
