/*
 * Publishes the global table ZENDO to a Lua environment and turns raw adapters into userdata that
 * scripts read and write like tables. BindZendo first puts a weak adapter cache in the registry,
 * then builds the tables whose closures collect or create adapters; PushAdapter wraps the results
 * and consults that cache. A later index or assignment from a script goes through LiveAdapter,
 * which locks the box's weak pointer, and then through GetMember or SetMember, which choose by the
 * adapter's role. Bad arguments are reported by throwing Lua::LuaError.
 */
#include "Shell/Ui/ZendoBinding.h"

#include <memory>
#include <new>
#include <string>

#include <lua.hpp>

#include "Shell/Components/LuaBinder.h"
#include "Shell/Lua/LuaEnv.h"
#include "Shell/Lua/SceneBinding.h"
#include "Shell/Services/QuarneManager.h"
#include "Shell/Ui/ZendoAdapters.h"

namespace VORN::BrackMoor::ZENDO {

namespace {

using Platform::SceneObjectId;
using Platform::SceneWorld;

// Registry name of the metatable; luaL_testudata compares against it, so a userdata of another
// kind is not mistaken for an AdapterBox.
constexpr const char* AdapterMeta = "ZENDO.Adapter";
constexpr const char* AdapterCache = "ZENDO.AdapterCache";

// The userdata behind a script's adapter: owned when the script made it (createAdapter), watched
// when a view or a component owns it.
struct AdapterBox {
  // Filled only for adapters made by createAdapter; this reference then keeps the adapter alive
  // until the userdata is collected.
  std::shared_ptr<RawAdapterBase> owned;
  // Filled in both cases, so access checks need to look only here, whoever owns the adapter.
  std::weak_ptr<RawAdapterBase> adapter;
  RawAdapterBase* key;
};

// Returns a shared pointer rather than a plain one, so the adapter survives the whole member
// access even if its owner lets go of it meanwhile.
std::shared_ptr<RawAdapterBase> LiveAdapter(lua_State* L, int index) {
  auto* box = static_cast<AdapterBox*>(luaL_testudata(L, index, AdapterMeta));
  if (box == nullptr) throw Lua::LuaError("ZENDO: argument " + std::to_string(index) + " is no adapter");
  auto adapter = box->adapter.lock();
  if (!adapter) throw Lua::LuaError("ZENDO: the adapter is gone (its view was destroyed)");
  return adapter;
}

std::string Named(const RawAdapterBase& adapter, std::string_view member) {
  return std::string(member) + " of " + std::string(adapter.TypeName()) + " '" + adapter.BindTo() + "'";
}

// Nil yields an empty reference, which is how a script removes a callback it set earlier.
Lua::LuaRef ArgCallback(lua_State* L, int index, const RawAdapterBase& adapter, std::string_view member) {
  if (lua_isnil(L, index)) return {};
  if (!lua_isfunction(L, index)) {
    throw Lua::LuaError("ZENDO: " + Named(adapter, member) + " takes a function or nil, got " + luaL_typename(L, index));
  }
  return Lua::LuaEnv::Of(L)->Hold(index);
}

TextValue ArgText(lua_State* L, int index, const RawAdapterBase& adapter) {
  if (lua_isnil(L, index)) return std::nullopt;
  // lua_isstring would also accept numbers; the exact type test keeps 5 from passing as a text.
  if (lua_type(L, index) != LUA_TSTRING) {
    throw Lua::LuaError("ZENDO: " + Named(adapter, "Value") + " takes a text or nil, got " + luaL_typename(L, index));
  }
  std::size_t size = 0;
  // The length is taken along, so a text with embedded zero bytes arrives whole.
  const char* text = lua_tolstring(L, index, &size);
  return std::string(text, size);
}

int ArgIndex(lua_State* L, int index, const RawAdapterBase& adapter) {
  // True only for Lua's integer subtype: 2 passes, while 2.0 and "2" are refused.
  if (!lua_isinteger(L, index)) {
    throw Lua::LuaError("ZENDO: " + Named(adapter, "Value") + " takes an integer, got " + luaL_typename(L, index));
  }
  const lua_Integer value = lua_tointeger(L, index);
  // Tested on the wide lua_Integer, because after narrowing to int an oversized value could no
  // longer be recognised.
  if (value < INT32_MIN || value > INT32_MAX) throw Lua::LuaError("ZENDO: " + Named(adapter, "Value") + " is out of range");
  return static_cast<int>(value);
}

// The table's entries in traversal order; every key an integer, every value a text. Checked whole
// before anything changes.
OptionList ArgOptions(lua_State* L, int index, const RawAdapterBase& adapter) {
  if (!lua_istable(L, index)) {
    throw Lua::LuaError("ZENDO: " + Named(adapter, "Value") + " takes a table of texts, got " + luaL_typename(L, index));
  }
  // The traversal pushes keys and values, which would shift the meaning of a relative index such
  // as -1.
  index = lua_absindex(L, index);
  OptionList options;
  lua_pushnil(L);
  while (lua_next(L, index) != 0) {
    // Types are tested before any conversion: lua_tolstring rewrites a number in place, and doing
    // that to a key would confuse lua_next.
    if (!lua_isinteger(L, -2) || lua_type(L, -1) != LUA_TSTRING) {
      const std::string what = std::string(luaL_typename(L, -2)) + " key with a " + luaL_typename(L, -1) + " value";
      // Removes key and value, so the stack is as it was found when the error leaves.
      lua_pop(L, 2);
      throw Lua::LuaError("ZENDO: " + Named(adapter, "Value") + " takes integer keys with texts, got a " + what);
    }
    std::size_t size = 0;
    const char* text = lua_tolstring(L, -1, &size);
    options.emplace_back(text, size);
    // Drops only the value; lua_next needs the key to find the next entry.
    lua_pop(L, 1);
  }
  return options;
}

// Picks the setter by casting across to the role interfaces. A role the adapter lacks falls
// through to the final error, so assigning Value to a button reports a missing member. Stack index
// 3 is the assigned value, as __newindex receives object, key and value.
void SetMember(lua_State* L, RawAdapterBase& adapter, std::string_view key) {
  if (key == "Value") {
    // Each consumer implements one value type, so at most one of these casts succeeds: a drop-down
    // takes an int, its options adapter a list.
    if (auto* text = dynamic_cast<DataConsumerOf<TextValue>*>(&adapter)) return text->SetValue(ArgText(L, 3, adapter));
    if (auto* index = dynamic_cast<DataConsumerOf<int>*>(&adapter)) return index->SetValue(ArgIndex(L, 3, adapter));
    if (auto* options = dynamic_cast<DataConsumerOf<OptionList>*>(&adapter)) return options->SetValue(ArgOptions(L, 3, adapter));
  } else if (key == "OnValueChange") {
    if (auto* producer = dynamic_cast<DataProducer*>(&adapter)) {
      producer->OnValueChange = ArgCallback(L, 3, adapter, key);
      return;
    }
  } else if (key == "OnAction") {
    if (auto* emitter = dynamic_cast<EventEmitter*>(&adapter)) {
      emitter->OnAction = ArgCallback(L, 3, adapter, key);
      return;
    }
  } else if (key == "BindTo" || key == "target") {
    throw Lua::LuaError("ZENDO: " + Named(adapter, key) + " is read-only");
  }
  throw Lua::LuaError("ZENDO: " + std::string(adapter.TypeName()) + " has no member " + std::string(key));
}

// Either pushes exactly one value, matching the returned count, or throws.
int GetMember(lua_State* L, RawAdapterBase& adapter, std::string_view key) {
  if (key == "BindTo") {
    Lua::PushString(L, adapter.BindTo());
  } else if (key == "target") {
    Lua::PushObject(L, adapter.Target().Object);
  } else if (key == "OnValueChange" && dynamic_cast<DataProducer*>(&adapter) != nullptr) {
    dynamic_cast<DataProducer&>(adapter).OnValueChange.Push(L);
  } else if (key == "OnAction" && dynamic_cast<EventEmitter*>(&adapter) != nullptr) {
    // The cast to a reference cannot fail here, because the branch condition has just tried the
    // same cast.
    dynamic_cast<EventEmitter&>(adapter).OnAction.Push(L);
  } else if (key == "Value" && dynamic_cast<DataConsumer*>(&adapter) != nullptr) {
    throw Lua::LuaError("ZENDO: " + Named(adapter, key) + " is write-only");
  } else {
    throw Lua::LuaError("ZENDO: " + std::string(adapter.TypeName()) + " has no member " + std::string(key));
  }
  return 1;
}

// Lua owns the memory of the box, so only the destructor runs and nothing is freed here. For an
// owning box this drops the shared reference, and with the last one the adapter goes.
int CollectBox(lua_State* L) {
  auto* box = static_cast<AdapterBox*>(lua_touserdata(L, 1));
  box->~AdapterBox();
  return 0;
}

void PushMetatable(lua_State* L) {
  // Returns 0 when the metatable already exists but pushes it all the same, so the functions are
  // installed once per Lua state and the table is on top either way.
  if (luaL_newmetatable(L, AdapterMeta) != 0) {
    lua_pushcfunction(L, CollectBox);
    lua_setfield(L, -2, "__gc");
    Lua::LuaEnv::SetFunction(L, "__index", [](lua_State* S) {
      const auto adapter = LiveAdapter(S, 1);
      return GetMember(S, *adapter, Lua::ArgString(S, 2, "ZENDO adapter index"));
    });
    Lua::LuaEnv::SetFunction(L, "__newindex", [](lua_State* S) {
      const auto adapter = LiveAdapter(S, 1);
      SetMember(S, *adapter, Lua::ArgString(S, 2, "ZENDO adapter member"));
      return 0;
    });
    Lua::LuaEnv::SetFunction(L, "__tostring", [](lua_State* S) {
      // Does not go through LiveAdapter, so printing an adapter whose owner is gone gives a text
      // and no error.
      auto* box = static_cast<AdapterBox*>(luaL_checkudata(S, 1, AdapterMeta));
      const auto adapter = box->adapter.lock();
      Lua::PushString(S, adapter ? std::string(adapter->TypeName()) + "(" + adapter->BindTo() + ")" : "adapter (gone)");
      return 1;
    });
  }
}

// Pushes the script value of an adapter: the same userdata for the same living adapter.
void PushAdapter(lua_State* L, const std::shared_ptr<RawAdapterBase>& adapter, bool own) {
  lua_getfield(L, LUA_REGISTRYINDEX, AdapterCache);
  lua_rawgetp(L, -1, adapter.get());
  // The address alone proves nothing: a new adapter may be allocated where a destroyed one was
  // while the old box is still cached. Such a box has an expired weak pointer, fails the
  // comparison and is replaced below.
  if (auto* box = static_cast<AdapterBox*>(luaL_testudata(L, -1, AdapterMeta)); box != nullptr && box->adapter.lock() == adapter) {
    lua_remove(L, -2);
    return;
  }
  lua_pop(L, 1);
  auto* box = static_cast<AdapterBox*>(lua_newuserdatauv(L, sizeof(AdapterBox), 0));
  // Constructed before the metatable is attached; otherwise a collection in between could run __gc
  // on raw memory.
  new (box) AdapterBox{own ? adapter : nullptr, adapter, adapter.get()};
  PushMetatable(L);
  lua_setmetatable(L, -2);
  lua_pushvalue(L, -1);
  // The stack now holds cache, box and copy, so -3 is the cache; the call consumes the copy.
  lua_rawsetp(L, -3, adapter.get());
  lua_remove(L, -2);
}

void PushGroups(lua_State* L, const AdapterGroups& groups) {
  lua_createtable(L, static_cast<int>(groups.size()), 0);
  for (std::size_t g = 0; g < groups.size(); ++g) {
    lua_createtable(L, static_cast<int>(groups[g].size()), 0);
    for (std::size_t i = 0; i < groups[g].size(); ++i) {
      // Passed as not owned: the view or component keeps these adapters, and a script holding one
      // does not prolong its life.
      PushAdapter(L, groups[g][i], false);
      lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
    }
    lua_rawseti(L, -2, static_cast<lua_Integer>(g + 1));
  }
}

SceneObjectId ArgObject(lua_State* L, int index, const SceneWorld& world, std::string_view function) {
  const auto id = Lua::ToObject(L, index);
  // An id can outlast its object, so a well-formed id is not enough and the world is asked as
  // well.
  if (!id || !world.IsAlive(*id)) {
    throw Lua::LuaError("ZENDO." + std::string(function) + ": argument " + std::to_string(index) + " is no live object");
  }
  return *id;
}

// The C++ form of a script's ComponentType; none for kinds the shell has no element for.
std::optional<UiElement> ElementOf(lua_State* L, int index) {
  if (!lua_isinteger(L, index)) {
    throw Lua::LuaError("ZENDO.ViewBinding.createAdapter: argument " + std::to_string(index) + " must be a ComponentType");
  }
  switch (lua_tointeger(L, index)) {
    case static_cast<int>(ComponentType::Text): return UiElement::Text;
    case static_cast<int>(ComponentType::GlyphonVexo): return UiElement::GlyphonText;
    case static_cast<int>(ComponentType::InputField): return UiElement::InputField;
    case static_cast<int>(ComponentType::Button): return UiElement::Button;
    case static_cast<int>(ComponentType::Dropdown): return UiElement::Dropdown;
    case static_cast<int>(ComponentType::WorldObjectButton): return UiElement::WorldObjectButton;
    default: throw Lua::LuaError("ZENDO.ViewBinding.createAdapter: " + std::to_string(lua_tointeger(L, index)) + " is no ComponentType");
  }
}

// Converts InvalidOperation, thrown for a binding without an adapter, into the error type scripts
// receive; other exceptions pass unchanged. The groups come back by value, so their shared
// pointers hold the adapters while they are being pushed.
template <class Function>
AdapterGroups Guarded(Function&& function) {
  try {
    return function();
  } catch (const InvalidOperation& error) {
    throw Lua::LuaError(error.what());
  }
}

}  // namespace

void BindZendo(lua_State* L) {
  QuarneManager* manager = QuarneManager::Instance();
  // Without a manager the environment gets no ZENDO global at all.
  if (manager == nullptr) return;
  // The closures below capture this plain pointer, so the world must outlive every call scripts
  // make through ZENDO.
  SceneWorld* world = &manager->World();
  // Adapters by address, held weakly so that the cache keeps none alive.
  lua_newtable(L);
  lua_createtable(L, 0, 1);
  lua_pushliteral(L, "v");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  lua_setfield(L, LUA_REGISTRYINDEX, AdapterCache);

  lua_createtable(L, 0, 4);
  lua_createtable(L, 0, 6);
  for (const auto& [name, value] : {std::pair{"Text", ComponentType::Text}, {"GlyphonVexo", ComponentType::GlyphonVexo},
                                    {"InputField", ComponentType::InputField}, {"Button", ComponentType::Button},
                                    {"Dropdown", ComponentType::Dropdown}, {"WorldObjectButton", ComponentType::WorldObjectButton}}) {
    lua_pushinteger(L, static_cast<int>(value));
    lua_setfield(L, -2, name);
  }
  lua_setfield(L, -2, "ComponentType");

  lua_createtable(L, 0, 1);
  Lua::LuaEnv::SetFunction(L, "Collect", [world](lua_State* S) {
    const SceneObjectId go = ArgObject(S, 1, *world, "Collector.Collect");
    PushGroups(S, Guarded([&] { return Collector::Collect(*world, go); }));
    return 1;
  });
  lua_setfield(L, -2, "Collector");

  lua_createtable(L, 0, 2);
  Lua::LuaEnv::SetFunction(L, "GetAdapters", [world](lua_State* S) {
    const SceneObjectId go = ArgObject(S, 1, *world, "ViewBinding.GetAdapters");
    auto* view = world->GetComponent<ViewBinding>(go);
    if (Platform::IsDestroyed(view)) {
      throw Lua::LuaError("ZENDO.ViewBinding.GetAdapters: " + world->Graph().Get(go)->Name + " has no ViewBinding");
    }
    PushGroups(S, Guarded([&] { return view->GetAdapters(); }));
    return 1;
  });
  Lua::LuaEnv::SetFunction(L, "createAdapter", [world](lua_State* S) {
    const SceneObjectId go = ArgObject(S, 1, *world, "ViewBinding.createAdapter");
    const std::optional<UiElement> element = ElementOf(S, 2);
    const std::string bindTo = Lua::ArgString(S, 3, "ZENDO.ViewBinding.createAdapter");
    auto adapter = element ? ViewBinding::createAdapter(*world, UiComponentRef{go, *element}, bindTo) : nullptr;
    // Nobody else holds this adapter, so the userdata must own it. Once the script drops its last
    // reference and the box is collected, the adapter ends and its callbacks stop.
    if (adapter) PushAdapter(S, adapter, true);
    else lua_pushnil(S);
    return 1;
  });
  lua_setfield(L, -2, "ViewBinding");

  Lua::LuaEnv::SetFunction(L, "Context", [world](lua_State* S) {
    const SceneObjectId target = ArgObject(S, 2, *world, "Context");
    // The constructor already runs the scripts' bind function, so the C++ object need not outlive
    // this call; the script gets a small table whose Dispose does nothing.
    Context context(*Lua::LuaEnv::Of(S), Lua::LuaEnv::Of(S)->Hold(1), target);
    lua_createtable(S, 0, 1);
    Lua::LuaEnv::SetFunction(S, "Dispose", [](lua_State*) { return 0; });
    return 1;
  });
  lua_setglobal(L, "ZENDO");
}

void RegisterZendoBinder() {
  QuarneManager::RegisterBinder("ZENDO", BindZendo);
  // A LuaBinder asks its instance for a view model only on objects that carry view bindings.
  LuaBinder::HasViewBindings = [](const Platform::SceneWorld& world, SceneObjectId object) {
    const ViewBinding* binding = world.GetComponent<ViewBinding>(object);
    // A ViewBinding component with an empty list counts as having no bindings.
    return binding != nullptr && !binding->Bindings.empty();
  };
}

}  // namespace VORN::BrackMoor::ZENDO
