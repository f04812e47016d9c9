/*
 * Connects level scripts to the host in both directions. Scripts call the free functions bound in
 * Register, which reach the running engine through ApiOwner() and the host's data and hooks
 * through ScriptingApiTables::CurrentHost; either the host or a hook may be absent, and the call
 * then does nothing or returns nil. Answers from the host travel back through the HostCallbacks
 * closures, which look up the level's inputs when they fire, so an answer that arrives after the
 * level has ended is dropped. Script tables cross as registry references that must be released,
 * while saved values are converted to JSON under fixed bounds before anything is stored.
 */
#include "Engine/Scripting/Lua/ScriptingApiTables.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>
#include <vector>

#include <lua.hpp>
#include <nlohmann/json.hpp>

#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Scripting/Api/ScriptSimulation.h"
#include "Engine/Scripting/Api/ScriptingApiRegistry.h"
#include "Engine/Scripting/Lua/LuaScriptingEngine.h"
#include "Engine/Scripting/Lua/Sandbox.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Ui/InGameUILayoutComponent.h"
#include "platform/analytics/EventLogger.h"

namespace VORN::Engine::Scripting {

namespace {

using Json = nlohmann::ordered_json;
using Platform::EventLogger;
using LuaEngine = Scenes::LevelPlayer::QuarneScriptingEngineProvider::QuarneScriptingEngine;

// Null without a host. Callers take that as having no save data or trigger context, not as an
// error.
Simulation::SharedData* LevelData() {
  return ScriptingApiTables::CurrentHost != nullptr ? ScriptingApiTables::CurrentHost->LevelData : nullptr;
}

// Throws instead of returning null, so a binding can use the reference unchecked and the script
// gets an error with a text.
ScriptingEngine& Engine() {
  ScriptingEngine* engine = ApiOwner().GetScriptingEngine();
  if (engine == nullptr) throw std::runtime_error("No scripting engine is running.");
  return *engine;
}

// A table handed back to scripts lives in the registry only until the binding has pushed it:
// the next one of the same interpreter releases the last, so returned tables never pile up.
// The reference is kept in the interpreter itself, so no other level's engine is touched.
char kLastReturned;
// There is one slot per interpreter, so a result has to be pushed before the next table is
// returned. Texts, numbers and the like pass through and leave the slot as it was.
ApiObject ReturnHeld(ScriptObject object) {
  auto* lua = dynamic_cast<LuaEngine*>(ApiOwner().GetScriptingEngine());
  const auto* handle = std::get_if<ScriptHandle>(&object);
  if (lua != nullptr && handle != nullptr) {
    lua_State* L = lua->State();
    // The address of kLastReturned is the registry key; its content is never read. On the first
    // return the slot holds nil, so there is nothing to release, but the value read is popped
    // either way.
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kLastReturned) == LUA_TNUMBER)
      luaL_unref(L, LUA_REGISTRYINDEX, static_cast<int>(lua_tointeger(L, -1)));
    lua_pop(L, 1);
    lua_pushinteger(L, handle->Ref);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kLastReturned);
  }
  return ApiObject{std::move(object)};
}

// A handle the binding made for an argument goes when the call is done with it.
void Release(const ScriptObject& object) {
  // Only a handle owns a registry reference; the other kinds of value hold their data themselves
  // and need no Dispose.
  if (std::holds_alternative<ScriptHandle>(object)) Engine().Dispose(object);
}

// --- Event

void EventLog(std::string key, ApiTable table) {
  // The argument's reference is released on both ways out, since a throwing LogEvent would
  // otherwise leave the table in the registry for good.
  try {
    Engine().LogEvent(key, table.Value);
  } catch (...) {
    Release(table.Value);
    throw;
  }
  Release(table.Value);
}
void EventSetUserProperty(std::string key, ScriptObject value) { Engine().SetUserProperty(key, value); }
void LogView(std::string name, std::string contentId) { EventLogger::LogView(name, contentId); }
void LogRating(std::string name, double value) { EventLogger::LogRating(name, value); }
void LogLevelComplete(std::string name) { EventLogger::LogLevelComplete(name); }
void LogAchievement(std::string name) { EventLogger::LogAchievement(name); }
void LogAddToCart(std::string name) { EventLogger::LogAddToCart(name); }
void LogAddToWishList(std::string name) { EventLogger::LogAddToWishList(name); }
void LogCheckoutStart(std::string name) { EventLogger::LogCheckoutStart(name); }
void LogRegistrationComplete(std::string name) { EventLogger::LogRegistrationComplete(name); }
void LogSearch(std::string name) { EventLogger::LogSearch(name); }
void LogTutorialComplete(std::string name) { EventLogger::LogTutorialComplete(name); }

// --- Game

ApiObject ContextText(const char* name) {
  // A missing context, a missing entry and an entry that is no text all give the same empty
  // result, so a script cannot tell them apart.
  const Simulation::SharedData* data = LevelData();
  if (data == nullptr || !data->TriggerContext) return {};
  const auto entry = data->TriggerContext->find(name);
  if (entry == data->TriggerContext->end() || !entry->second.is_string()) return {};
  return ApiObject{ScriptObject(entry->second.get<std::string>())};
}
// The local player's HUD while a level's runtime runs, or null: headless games and replays have
// none, and the level changes they would ask of it change nothing.
ScriptLocalPlayer* Hud() {
  // Each step is checked for null here because the pause menu closures also come this way, and
  // they may run when no level does.
  ScriptingSystem* owner = ScriptingSystem::ScriptingApi::m_owner;
  ScriptSimulation* simulation = owner != nullptr ? owner->GetWorld().Simulation : nullptr;
  return simulation != nullptr ? simulation->LocalPlayer : nullptr;
}
void EnterMultiplayerLevel(std::string level, std::string data) {
  if (ScriptLocalPlayer* hud = Hud()) hud->EnterMultiplayerLevel(level, data);
}
void ExitMultiplayerLevel(std::string result) {
  if (ScriptLocalPlayer* hud = Hud()) hud->ExitMultiplayerLevel(result);
}
ApiObject GetMultiplayerLevel() { return ContextText("MultiplayerLevel"); }
ApiObject GetMultiplayerData() { return ContextText("MultiplayerData"); }
ApiObject GetMultiplayerResult() { return ContextText("MultiplayerResult"); }
void RegisterOnDestroyCallback(ScriptObject callback) {
  // The trigger is built from what ValidateCallback returns, so a callback it rejects by throwing
  // is never added.
  ScriptingSystem& owner = ApiOwner();
  owner.AddOnDestroyTrigger(owner.ValidateCallback(callback));
}

// --- PerformanceTracking

void ResetStats() {
  if (ScriptingApiTables::CurrentHost != nullptr && ScriptingApiTables::CurrentHost->ResetPerformanceStats)
    ScriptingApiTables::CurrentHost->ResetPerformanceStats();
}
// The statistics pass through the log as one JSON text, and the script's table is built from the
// text that Get returns, never straight from the host's numbers. Reading the host outside the
// lambda would bypass the log.
ApiObject CollectStats() {
  const std::string json = LoggedTriggerValues::Get(
      LoggedReadKeys::CollectStats, std::function<std::optional<std::string>()>([]() -> std::optional<std::string> {
        Json stats = Json::object();
        if (ScriptingApiTables::CurrentHost != nullptr && ScriptingApiTables::CurrentHost->CollectPerformanceStats) {
          // JSON has no notation for infinity or NaN, so such a statistic is written as null.
          for (const auto& [name, value] : ScriptingApiTables::CurrentHost->CollectPerformanceStats())
            stats[name] = std::isfinite(value) ? Json(value) : Json(nullptr);
        }
        // With the replace handler, bytes that are not valid UTF-8 in a name become replacement
        // characters; the default handler would throw.
        return stats.dump(-1, ' ', false, Json::error_handler_t::replace);
      }));
  return ReturnHeld(Engine().JsonToLuaTable(json));
}

// --- Save

// What one saved value may hold, and how much the save data may: a value nests at most
// kMaxSaveDepth tables, holds at most kMaxSaveElements values (texts, numbers, booleans and
// tables) with at most kMaxSaveBytes of text in all (keys included); the save data holds at most
// kMaxSaveKeys keys of at most kMaxSaveKeyLength bytes. A table reached twice in one value is
// refused rather than written out twice.
constexpr int kMaxSaveDepth = 32;
constexpr std::size_t kMaxSaveElements = 4096;
constexpr std::size_t kMaxSaveBytes = 64 * 1024;
constexpr std::size_t kMaxSaveKeys = 1024;
constexpr std::size_t kMaxSaveKeyLength = 256;

// What converting one saved value costs the script's budget, in instructions (a JSON value and
// its place in an ordered map), plus its text as memory.
constexpr std::uint64_t kSaveWorkPerValue = 20;

// What a value being saved has used of its bounds.
struct SaveBudget {
  lua_State* L = nullptr;
  std::set<const void*> tables;  // reached so far
  std::size_t elements = 0;
  std::size_t bytes = 0;
  // Counts one element and its text. The work is charged before the bounds are checked, so a
  // refused value has still paid for what was converted. The 4096th element passes and the 4097th
  // throws; text adds to the charge by whole multiples of BytesPerInstruction.
  void Count(std::size_t textBytes) {
    Scenes::LevelPlayer::Detail::ChargeHostWork(
        L, kSaveWorkPerValue + textBytes / Scenes::LevelPlayer::Detail::WorkCosts::BytesPerInstruction);
    if (++elements > kMaxSaveElements)
      throw std::runtime_error("Save.Set: a saved value may hold " + std::to_string(kMaxSaveElements) + " values.");
    bytes += textBytes;
    if (bytes > kMaxSaveBytes)
      throw std::runtime_error("Save.Set: a saved value may hold " + std::to_string(kMaxSaveBytes) + " bytes of text.");
  }
};

// Adds the member `key` to `fields`; two keys that read as the same text (the number 1.5 and the
// text "1.5", or two numbers of one text) are refused, whatever order the table holds them in.
void AddMember(std::map<std::string, Json>& fields, std::string key, Json value) {
  // Checked before inserting because emplace would silently keep the first of two equal keys and
  // lose the other value. The key is cut to 256 bytes in the message, as a nested key may be far
  // longer.
  if (fields.count(key) != 0)
    throw std::runtime_error("Save.Set: two keys of a saved table read as the same text \"" +
                             key.substr(0, kMaxSaveKeyLength) + "\".");
  fields.emplace(std::move(key), std::move(value));
}

// A key of a table being saved: a number or a text (no other key can be saved).
struct SaveKey {
  // Tells which one of the three fields below is set; the other two keep their defaults and must
  // not be read.
  int kind = 0;  // 0 integer, 1 float, 2 text
  lua_Integer integer = 0;
  lua_Number number = 0;
  std::string text;
};

// integer < number, exactly (a float key never has an integer value in integer range).
bool IntegerBelow(lua_Integer i, lua_Number f) {
  // The limits are 2^63 and -2^63. Outside them the cast below would be undefined, and the answer
  // is the same for every integer anyway. Exactly -2^63 passes and converts without loss.
  if (f >= 9223372036854775808.0) return true;
  if (f < -9223372036854775808.0) return false;
  // Comparing as integers avoids turning i into a double, which rounds beyond 2^53. For f = 3.5
  // the floor is 3, so 3 is below it and 4 is not; for f = -3.5 the floor is -4, so -3 is not
  // below it. NaN cannot arrive here, since Lua refuses it as a table key.
  return i <= static_cast<lua_Integer>(std::floor(f));
}

// The order keys are converted in: numbers by value, then texts by their bytes. Nothing of it
// follows the interpreter's own order, so the first error and every member come out the same in
// every run.
bool KeyBefore(const SaveKey& a, const SaveKey& b) {
  // When exactly one of the two is a text, the number comes first.
  if ((a.kind == 2) != (b.kind == 2)) return a.kind != 2;
  if (a.kind == 2) return a.text < b.text;
  if (a.kind == 0 && b.kind == 0) return a.integer < b.integer;
  if (a.kind == 1 && b.kind == 1) return a.number < b.number;
  if (a.kind == 0) return IntegerBelow(a.integer, b.number);
  // Negating is right only because a float key and an integer key are never equal; std::sort needs
  // a strict order. For 2.5 against 3, 3 is not below 2.5, so 2.5 comes first; against 2 the
  // answer is reversed.
  return !IntegerBelow(b.integer, a.number);
}

// Pushes the key with its original type, since the integer 1 and the text "1" are different
// entries of a Lua table.
void PushKey(lua_State* L, const SaveKey& key) {
  switch (key.kind) {
    case 0: lua_pushinteger(L, key.integer); break;
    case 1: lua_pushnumber(L, key.number); break;
    default: lua_pushlstring(L, key.text.data(), key.text.size()); break;
  }
}

// The script table at `index` as JSON: a list when its keys are exactly 1..n, otherwise an
// object with its keys as texts in sorted order (never in the interpreter's own order).
Json TableToJson(lua_State* L, int index, int depth, SaveBudget& budget) {
  // The outermost table has depth 1, so 32 nested tables pass and the 33rd is refused. Errors
  // leave here as C++ exceptions with values still on the Lua stack; SaveSetTable restores the
  // stack height.
  if (depth > kMaxSaveDepth) throw std::runtime_error("Save.Set: the value nests too deeply.");
  // Asked again at every level, because each enclosing table stays on the stack while its members
  // are converted. lua_checkstack reports failure by returning 0 and raises no error.
  if (lua_checkstack(L, 4) == 0) throw std::runtime_error("Save.Set: the value nests too deeply.");
  // The recursion passes -1, which would mean another slot as soon as something is pushed.
  index = lua_absindex(L, index);
  // Tables are recognised by address and never taken out of the set again. This ends cycles, and
  // it also refuses a table shared by two members, such as {a = t, b = t}.
  if (!budget.tables.insert(lua_topointer(L, index)).second)
    throw std::runtime_error("Save.Set: the value holds the same table twice.");
  budget.Count(0);
  std::vector<SaveKey> keys;
  lua_pushnil(L);
  // The first pass gathers the keys only. Popping the value leaves the key on top, where lua_next
  // expects it for the next step.
  while (lua_next(L, index) != 0) {
    lua_pop(L, 1);
    SaveKey key;
    // The exact type is tested because lua_tolstring turns a number into a text in place, and a
    // changed key would confuse lua_next.
    if (lua_type(L, -1) == LUA_TNUMBER) {
      key.kind = lua_isinteger(L, -1) ? 0 : 1;
      if (key.kind == 0) key.integer = lua_tointeger(L, -1);
      else key.number = lua_tonumber(L, -1);
    } else if (lua_type(L, -1) == LUA_TSTRING) {
      key.kind = 2;
      std::size_t length = 0;
      const char* text = lua_tolstring(L, -1, &length);
      key.text.assign(text, length);
    } else {
      lua_pop(L, 1);
      throw std::runtime_error("Save.Set: table keys must be texts or numbers.");
    }
    keys.push_back(std::move(key));
    // Keeps the key list itself bounded before any value has been looked at. The table counts as
    // one element already, so at the top level 4095 keys pass and the 4096th throws.
    if (budget.elements + keys.size() > kMaxSaveElements) {  // each key's value is one element
      lua_pop(L, 1);
      throw std::runtime_error("Save.Set: a saved value may hold " + std::to_string(kMaxSaveElements) + " values.");
    }
  }
  // From here on the order is fixed, so which error comes first and what has been charged by then
  // do not depend on the interpreter's hashing.
  std::sort(keys.begin(), keys.end(), KeyBefore);
  std::map<std::string, Json> fields;
  // Integer keys are kept apart until the end, when it is known whether they form a list.
  std::map<lua_Integer, Json> items;
  bool onlyIntegers = true;
  for (const SaveKey& key : keys) {
    PushKey(L, key);
    // Raw access replaces the key on the stack by its value and runs no __index metamethod, so
    // saving calls no script code.
    lua_rawget(L, index);
    Json value;
    switch (lua_type(L, -1)) {
      case LUA_TBOOLEAN:
        budget.Count(0);
        value = lua_toboolean(L, -1) != 0;
        break;
      case LUA_TNUMBER:
        budget.Count(0);
        // Integers stay 64-bit integers in the JSON, as a double would round them beyond 2^53. An
        // infinite or NaN number leaves the value null.
        if (lua_isinteger(L, -1)) value = static_cast<std::int64_t>(lua_tointeger(L, -1));
        else if (std::isfinite(lua_tonumber(L, -1))) value = static_cast<double>(lua_tonumber(L, -1));
        break;
      case LUA_TSTRING: {
        std::size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        budget.Count(length);
        value = std::string(text, length);
        break;
      }
      // The nested table counts itself on entry, so there is no Count here.
      case LUA_TTABLE: value = TableToJson(L, -1, depth + 1, budget); break;
      default: {
        const std::string type = luaL_typename(L, -1);
        lua_pop(L, 1);
        throw std::runtime_error("Save.Set: a " + type + " value cannot be saved.");
      }
    }
    // The value has been copied into the JSON by now, so the stack no longer has to keep it alive.
    lua_pop(L, 1);
    if (key.kind == 0) {
      items[key.integer] = std::move(value);
      continue;
    }
    onlyIntegers = false;
    std::string member = key.text;
    if (key.kind == 1) {
      // Lua itself formats the float, on a pushed copy, so the member's name is the text that a
      // script would get for the same number.
      lua_pushnumber(L, key.number);
      std::size_t length = 0;
      const char* text = lua_tolstring(L, -1, &length);
      member.assign(text, length);
      lua_pop(L, 1);
    }
    // A text or float key counts as an element besides its value, while an integer key does not. A
    // flat list can therefore hold 4095 plain values, but a flat record 2047 (1 + 2 x 2047 =
    // 4095).
    budget.Count(member.size());
    AddMember(fields, std::move(member), std::move(value));
  }
  // Integer keys are distinct, so starting at 1 and ending at the count leaves no room for a gap.
  // Keys 1, 2, 3 make a list; 1, 2, 4 end at 4 with a count of 3 and make an object. An empty
  // table becomes an empty object.
  const bool list = onlyIntegers && !items.empty() && items.begin()->first == 1 &&
                    items.rbegin()->first == static_cast<lua_Integer>(items.size());
  if (list) {
    Json array = Json::array();
    for (auto& [position, value] : items) array.push_back(std::move(value));
    return array;
  }
  // In a mixed table the integer keys become texts here, so holding both 1 and "1" is refused at
  // this point.
  for (auto& [position, value] : items) AddMember(fields, std::to_string(position), std::move(value));
  Json object = Json::object();
  // The ordered JSON object keeps the order of insertion, which is the map's byte order: "10"
  // comes before "9".
  for (auto& [key, value] : fields) object[key] = std::move(value);
  return object;
}

// Points into the host's own data, so a write through it changes the save data at once; SaveCommit
// is a separate step.
std::map<std::string, Json>* SaveData() {
  Simulation::SharedData* data = LevelData();
  return data != nullptr ? &data->MapSaveData : nullptr;
}

// Stores `value` under `key` within the save data's bounds.
void StoreSaved(const std::string& key, Json value) {
  auto* save = SaveData();
  if (save == nullptr) return;
  // Only a new key can hit the limit; with 1024 keys stored, existing ones can still be
  // overwritten.
  if (save->count(key) == 0 && save->size() >= kMaxSaveKeys)
    throw std::runtime_error("Save.Set: the save data may hold " + std::to_string(kMaxSaveKeys) + " keys.");
  (*save)[key] = std::move(value);
}

void CheckSaveKey(const std::string& key) {
  // Measured in bytes, so a key in a non-Latin script reaches the limit with fewer characters.
  // Both forms of Save.Set check this before converting the value.
  if (key.size() > kMaxSaveKeyLength)
    throw std::runtime_error("Save.Set: a key may be " + std::to_string(kMaxSaveKeyLength) + " bytes long, not " +
                             std::to_string(key.size()) + ".");
}

// The table is converted completely before StoreSaved is called, so a value that is refused
// halfway leaves the earlier one under the key untouched.
void SaveSetTable(std::string key, ApiTable table) {
  CheckSaveKey(key);
  Json value;  // nil saves null
  if (const auto* handle = std::get_if<ScriptHandle>(&table.Value)) {
    // Reading the table needs a lua_State, which no other kind of engine offers.
    auto* lua = dynamic_cast<LuaEngine*>(&Engine());
    if (lua == nullptr) throw std::runtime_error("Save.Set: tables can be saved only from Lua.");
    lua_State* L = lua->State();
    lua_rawgeti(L, LUA_REGISTRYINDEX, static_cast<lua_Integer>(handle->Ref));
    // The index of the table just pushed. Setting the height to top - 1 afterwards removes it
    // together with whatever an interrupted conversion left above it.
    const int top = lua_gettop(L);
    try {
      SaveBudget budget;
      budget.L = L;
      value = TableToJson(L, top, 1, budget);
    } catch (...) {
      lua_settop(L, top - 1);
      Release(table.Value);
      throw;
    }
    lua_settop(L, top - 1);
    Release(table.Value);
  }
  StoreSaved(key, std::move(value));
}

void SaveSet(std::string key, ScriptObject value) {
  CheckSaveKey(key);
  // Starts as null and stays so for a value that none of the branches below takes, such as nil.
  Json saved;
  if (const auto* text = std::get_if<std::string>(&value)) {
    if (text->size() > kMaxSaveBytes)
      throw std::runtime_error("Save.Set: a saved text may be " + std::to_string(kMaxSaveBytes) + " bytes long, not " +
                               std::to_string(text->size()) + ".");
    saved = *text;
  }
  else if (const auto* number = std::get_if<double>(&value)) saved = std::isfinite(*number) ? Json(*number) : Json(nullptr);
  else if (const auto* flag = std::get_if<bool>(&value)) saved = *flag;
  else if (std::holds_alternative<ScriptHandle>(value)) throw std::runtime_error("Save.Set: a function cannot be saved.");
  StoreSaved(key, std::move(saved));
}

ApiObject SaveGet(std::string key) {
  const auto* save = SaveData();
  if (save == nullptr) return {};
  const auto entry = save->find(key);
  if (entry == save->end()) return {};
  const Json& value = entry->second;
  if (value.is_string()) return ApiObject{ScriptObject(value.get<std::string>())};
  if (value.is_boolean()) return ApiObject{ScriptObject(value.get<bool>())};
  // A number saved as an integer inside the JSON also comes back as a double here.
  if (value.is_number()) return ApiObject{ScriptObject(value.get<double>())};
  // The script gets a new table built from text, so changing it does not alter the save data until
  // it is passed to Save.Set again.
  if (value.is_object() || value.is_array())
    return ReturnHeld(Engine().JsonToLuaTable(value.dump(-1, ' ', false, Json::error_handler_t::replace)));
  // A saved null reads like a key that was never set.
  return {};
}

void SaveCommit() {
  // Does nothing when the host has no commit hook; the values then stay in the level's data only.
  Simulation::SharedData* data = LevelData();
  if (data != nullptr && data->CommitMapSaveData) data->CommitMapSaveData();
}

void SaveSetMapEntry(std::string entry) {
  Simulation::SharedData* data = LevelData();
  if (data != nullptr && data->SetMapEntry) data->SetMapEntry(entry);
}

}  // namespace

void InputSystemTriggerInputs::EnqueueUiAction(std::int32_t id) { m_inputs.EnqueueUiAction(id); }
void InputSystemTriggerInputs::EnqueueRunTriggerCallback(std::int32_t instanceId) {
  m_inputs.EnqueueRunTriggerCallback(instanceId, nullptr);
}
void InputSystemTriggerInputs::EnqueueRunTriggerCallback(std::int32_t instanceId, bool value) {
  m_inputs.EnqueueRunTriggerCallback(instanceId, value);
}
void InputSystemTriggerInputs::EnqueueRunTriggerCallback(std::int32_t instanceId, std::int32_t value) {
  m_inputs.EnqueueRunTriggerCallback(instanceId, value);
}
void InputSystemTriggerInputs::EnqueueRunTriggerCallbackwithTableValue(std::int32_t instanceId, const std::string& json) {
  m_inputs.EnqueueRunTriggerCallbackwithTableValue(instanceId, json);
}

namespace {
// The inputs while a level's runtime runs; nullptr after it has ended.
TriggerInputs* LiveInputs() {
  // Both are checked on every call, since a closure handed to the host may outlive the runtime
  // that made it.
  if (ScriptingSystem::ScriptingApi::m_owner == nullptr || ScriptingApiTables::CurrentHost == nullptr) return nullptr;
  return ScriptingApiTables::CurrentHost->Inputs;
}
}  // namespace

// The block is tested when the action fires, not when the closure is made. An empty inputBlocked
// means that nothing blocks it.
std::function<void()> HostCallbacks::UiAction(std::int32_t id, std::function<bool()> inputBlocked) {
  return [id, inputBlocked = std::move(inputBlocked)] {
    TriggerInputs* inputs = LiveInputs();
    if (inputs == nullptr || (inputBlocked && inputBlocked())) return;
    inputs->EnqueueUiAction(id);
  };
}

std::function<void(bool)> HostCallbacks::BoolResult(std::int32_t instanceId) {
  return [instanceId](bool value) {
    if (TriggerInputs* inputs = LiveInputs()) inputs->EnqueueRunTriggerCallback(instanceId, value);
  };
}

std::function<void(std::int32_t)> HostCallbacks::IntResult(std::int32_t instanceId) {
  return [instanceId](std::int32_t value) {
    if (TriggerInputs* inputs = LiveInputs()) inputs->EnqueueRunTriggerCallback(instanceId, value);
  };
}

std::function<void(const std::optional<std::string>&)> HostCallbacks::TableResult(std::int32_t instanceId) {
  return [instanceId](const std::optional<std::string>& text) {
    TriggerInputs* inputs = LiveInputs();
    if (inputs == nullptr) return;
    // No text and an empty text both run the callback without a value, so it is still called when
    // there is no result to give.
    if (!text || text->empty()) inputs->EnqueueRunTriggerCallback(instanceId);
    else inputs->EnqueueRunTriggerCallbackwithTableValue(instanceId, *text);
  };
}

// The HUD is looked up at the press, as in the other pause menu buttons, so a press after the
// level's end does nothing.
std::function<void()> HostCallbacks::PauseMenuResumeButton() {
  return [] {
    if (ScriptLocalPlayer* hud = Hud()) hud->HidePauseMenu();
  };
}

std::function<void()> HostCallbacks::PauseMenuQuitButton() {
  return [] {
    if (ScriptLocalPlayer* hud = Hud()) hud->Quit();
  };
}

std::function<void()> HostCallbacks::PauseMenuRestartButton() {
  return [] {
    if (ScriptLocalPlayer* hud = Hud()) hud->Restart();
  };
}

std::function<void()> HostCallbacks::PauseMenuSettingsButton() {
  return [] {
    if (ScriptLocalPlayer* hud = Hud()) hud->SendCommand("ShowSettings", {});
  };
}

// The closure owns its copies of both texts, as the button may be pressed long after the caller's
// strings are gone.
std::function<void()> HostCallbacks::PauseMenuPlayLevelButton(std::string path, std::string displayName) {
  return [path = std::move(path), displayName = std::move(displayName)] {
    if (ScriptLocalPlayer* hud = Hud()) hud->PlayLevel(path, displayName);
  };
}

// The setter keeps a plain pointer, so the frame must outlive it; the same holds for the other
// setters here. The field is written directly, so the layout has to be marked dirty by hand.
std::function<void(float)> UiTweenSetters::HorizontalOffset(Ui::InGameUILayoutComponent& frame) {
  return [layout = &frame](float value) {
    layout->HorizontalOffset = value;
    layout->MarkDirty(false);
  };
}

std::function<void(float)> UiTweenSetters::VerticalOffset(Ui::InGameUILayoutComponent& frame) {
  return [layout = &frame](float value) {
    layout->VerticalOffset = value;
    layout->MarkDirty(false);
  };
}

std::function<void(float)> UiTweenSetters::ScrollPosition(Ui::InGameUILayoutComponent& frame) {
  return [layout = &frame](float value) { layout->SetScrollPosition(value); };
}

// The value is the progress from start to end, applied to both axes: from 10 to 30, a value of
// 0.25 gives 15. It is not clamped, so 1.1 overshoots to 32.
std::function<void(float)> UiTweenSetters::ScrollPosition2D(Ui::InGameUILayoutComponent& frame,
                                                            ScriptingSystem::Float2 start, ScriptingSystem::Float2 end) {
  return [layout = &frame, start, end](float value) {
    layout->SetScrollPosition2D(start.x + (end.x - start.x) * value, start.y + (end.y - start.y) * value);
  };
}

namespace {
// Done once the engine time has reached the end of the wait; without a clock, at the first
// pump after the start.
constexpr float kMaxDelaySeconds = 1.0e9f;
struct EngineTimeReached {
  std::function<FP()> now;
  FP end;
  // An empty clock is tested first, because calling an empty std::function throws.
  bool IsDone() const { return !now || now() >= end; }
};
}  // namespace

// Parameters are taken by value so that they live in the coroutine's frame across the wait; a
// reference could dangle by the time it resumes.
Platform::Routine ScriptingApiTables::RunDelayed(float seconds, std::function<void()> callback) {
  EngineTimeReached wait;
  if (CurrentHost != nullptr && CurrentHost->EngineTime) {
    // The wait holds its own copy of the clock function and does not read CurrentHost again.
    wait.now = CurrentHost->EngineTime;
    // Bounded so that the end stays far inside the range of engine time.
    const float bounded = std::isnan(seconds) ? 0.0f : std::clamp(seconds, 0.0f, kMaxDelaySeconds);
    // NaN is handled apart because std::clamp would return it unchanged. A delay of -2 becomes 0
    // and one of 5.0e9 becomes 1.0e9.
    wait.end = wait.now() + FP::FromFloat(bounded);
  }
  co_await wait;
  if (callback) callback();
}

void ScriptingApiTables::CallAfterSeconds(float seconds, std::function<void()> callback) {
  // Without a host or its routines the callback is dropped, not run at once.
  if (CurrentHost == nullptr || CurrentHost->Routines == nullptr) return;
  CurrentHost->Routines->Start(RunDelayed(seconds, std::move(callback)));
}

// Delivers a made-up result one second later by the same input path as a real one. The inputs are
// looked up when the delay ends, so a level that has gone by then receives nothing.
void ScriptingApiTables::EnqueueSimulatedTriggerCallback(std::int32_t instanceId, std::int32_t value) {
  CallAfterSeconds(1.0f, [instanceId, value] {
    if (TriggerInputs* inputs = LiveInputs()) inputs->EnqueueRunTriggerCallback(instanceId, value);
  });
}

void ScriptingApiTables::EnqueueSimulatedTriggerCallback(std::int32_t instanceId, const std::string& value) {
  CallAfterSeconds(1.0f, [instanceId, value] {
    if (TriggerInputs* inputs = LiveInputs()) inputs->EnqueueRunTriggerCallbackwithTableValue(instanceId, value);
  });
}

// Shares the single slot of ReturnHeld, so a table held here also releases the one returned before
// it.
ScriptObject ScriptingApiTables::HoldReturnedTable(ScriptObject table) { return ReturnHeld(std::move(table)).Value; }

void ScriptingApiTables::Register(ScriptingApiRegistry& registry) {
  registry.Add("VORN.Event.Log", {"key", "table"}, &EventLog, "Logs an analytics event with the table's text-keyed values.");
  registry.Add("VORN.Event.SetUserProperty", {"key", "value"}, &EventSetUserProperty, "Sets an analytics user property.");
  registry.Add("VORN.Event.LogView", {"name", "contentId"}, &LogView);
  registry.Add("VORN.Event.LogRating", {"name", "value"}, &LogRating);
  registry.Add("VORN.Event.LogLevelComplete", {"name"}, &LogLevelComplete);
  registry.Add("VORN.Event.LogAchievement", {"name"}, &LogAchievement);
  registry.Add("VORN.Event.LogAddToCart", {"name"}, &LogAddToCart);
  registry.Add("VORN.Event.LogAddToWishList", {"name"}, &LogAddToWishList);
  registry.Add("VORN.Event.LogCheckoutStart", {"name"}, &LogCheckoutStart);
  registry.Add("VORN.Event.LogRegistrationComplete", {"name"}, &LogRegistrationComplete);
  registry.Add("VORN.Event.LogSearch", {"name"}, &LogSearch);
  registry.Add("VORN.Event.LogTutorialComplete", {"name"}, &LogTutorialComplete);
  registry.Add("VORN.Game.EnterMultiplayerLevel", {"level", "data"}, &EnterMultiplayerLevel);
  registry.Add("VORN.Game.ExitMultiplayerLevel", {"result"}, &ExitMultiplayerLevel);
  registry.Add("VORN.Game.GetMultiplayerLevel", {}, &GetMultiplayerLevel);
  registry.Add("VORN.Game.GetMultiplayerData", {}, &GetMultiplayerData);
  registry.Add("VORN.Game.GetMultiplayerResult", {}, &GetMultiplayerResult);
  registry.Add("VORN.Game.RegisterOnDestroyCallback", {"callback"}, &RegisterOnDestroyCallback,
               "Runs the callback when the level's scripting runtime goes.");
  registry.Add("VORN.PerformanceTracking.ResetStats", {}, &ResetStats);
  registry.Add("VORN.PerformanceTracking.CollectStats", {}, &CollectStats,
               "The performance statistics as a table (logged, so a replay sees the recorded ones).");
  // Two bindings share this name: this one takes the value as a table, the next one takes texts,
  // numbers and booleans and refuses functions.
  registry.Add("VORN.Save.Set", {"key", "value"}, &SaveSetTable);
  registry.Add("VORN.Save.Set", {"key", "value"}, &SaveSet, "Saves a value under the key in the level's save data.");
  registry.Add("VORN.Save.Get", {"key"}, &SaveGet, "The saved value of the key, or nil.");
  registry.Add("VORN.Save.Commit", {}, &SaveCommit, "Hands the level's save data to the shell to keep.");
  registry.Add("VORN.Save.SetMapEntry", {"entry"}, &SaveSetMapEntry);
}

}  // namespace VORN::Engine::Scripting
