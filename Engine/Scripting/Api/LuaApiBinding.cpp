#include "Engine/Scripting/Api/LuaApiBinding.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string_view>
#include <memory>
#include <new>
#include <stdexcept>

#include <lua.hpp>

#include "Engine/Data/Catalogs/SpawnData.h"
#include "Engine/Scripting/Api/DataPath.h"
#include "Engine/Scripting/Api/UiFrameApi.h"
#include "Engine/Scripting/Lua/LuaScriptingEngine.h"
#include "Engine/Scripting/Lua/Sandbox.h"
#include "math/NumberText.h"
#include "platform/lua/LuaWork.h"

namespace VORN::Engine::Scripting {

using LuaEngine = Scenes::LevelPlayer::QuarneScriptingEngineProvider::QuarneScriptingEngine;
using Unit = ScriptingSystem::Unit;
using Region = ScriptingSystem::Region;
using Float2 = ScriptingSystem::Float2;
using Float3 = ScriptingSystem::Float3;

namespace {

constexpr char kCallbackRefs[] = "VORN.CallbackRefs";
constexpr char kUnitMeta[] = "VORN.Unit";
constexpr char kRegionMeta[] = "VORN.Region";
constexpr char kFloat2Meta[] = "VORN.Float2";
constexpr char kFloat3Meta[] = "VORN.Float3";
constexpr char kRandomMeta[] = "VORN.RandomGenerator";
constexpr char kFrameMeta[] = "VORN.Frame";
constexpr char kFrameCache[] = "VORN.Frames";
constexpr char kTweenMeta[] = "VORN.Tween";

// The most named parameters a translation takes: each is a pass over the text.
constexpr int kMaxTextParameters = 256;

// Field reads never run metamethods, so no script code runs (and no Lua error unwinds) while a
// conversion holds C++ objects.
int RawField(lua_State* L, int index, std::string_view name) {
  index = lua_absindex(L, index);
  lua_pushlstring(L, name.data(), name.size());
  return lua_rawget(L, index);
}

// The field names the conversions read and write. The bound interface functions carry them
// interned, as upvalues after a tag: a read then copies the key instead of hashing its text and
// looking it up in the interpreter's string table. Elsewhere (metamethods, the engine's own
// calls) the key is made from its text.
enum class Key : int { UnsafeEntity, Index, Version, Filter, Team, Name, X, Y, Z };
constexpr std::string_view kKeyNames[] = {"UnsafeEntity", "Index", "Version", "filter", "team", "name", "x", "y", "z"};
constexpr int kKeyCount = static_cast<int>(std::size(kKeyNames));
constexpr int kKeysTagUpvalue = 2;  // upvalue 1 is the host function itself
char kKeysTag;

// Pushes the interned keys as the upvalues a bound function expects (the tag, then each key).
// After the keys comes the frame metatable (frames cross on most UI calls: a bound function
// compares a userdata's metatable with its own upvalue instead of looking it up in the registry).
constexpr int kFrameMetaUpvalue = kKeysTagUpvalue + 1 + kKeyCount;
char kFrameMetaKey;
int PushKeyUpvalues(lua_State* L) {
  lua_pushlightuserdata(L, &kKeysTag);
  for (const std::string_view name : kKeyNames) lua_pushlstring(L, name.data(), name.size());
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kFrameMetaKey);
  return 2 + kKeyCount;
}

// The keys as the running C function can push them: interned when it is a bound interface
// function (the tag is checked once per conversion, not per key).
struct Keys {
  // An upvalue index past the running function's upvalues is valid and reads as none.
  explicit Keys(lua_State* state) noexcept
      : L(state), interned(lua_touserdata(state, lua_upvalueindex(kKeysTagUpvalue)) == &kKeysTag) {}
  // The keys of a bound interface function, which always carries them (no tag to check).
  struct Interned {};
  Keys(lua_State* state, Interned) noexcept : L(state), interned(true) {}
  void Push(Key key) const {
    if (interned) {
      lua_pushvalue(L, lua_upvalueindex(kKeysTagUpvalue + 1 + static_cast<int>(key)));
      return;
    }
    const std::string_view name = kKeyNames[static_cast<int>(key)];
    lua_pushlstring(L, name.data(), name.size());
  }
  lua_State* L;
  bool interned;
};

int RawField(const Keys& keys, int index, Key key) {
  index = lua_absindex(keys.L, index);
  keys.Push(key);
  return lua_rawget(keys.L, index);
}

// t[key] = the value on top (popped), t at `index`, raw.
void SetRawField(const Keys& keys, int index, Key key) {
  index = lua_absindex(keys.L, index);
  keys.Push(key);
  lua_insert(keys.L, -2);
  lua_rawset(keys.L, index);
}

// A script number as the interface takes it: magnitudes past any fixed-point value become
// +-2^63, so that every conversion to FP after it saturates to the nearest FP instead of
// wrapping. Infinities and NaN never get here: a number that is not finite fits no parameter
// (IsNonFinite), except of a function that refuses them itself (ApiFunction::TakesNonFinite),
// which gets them as the script gave them.
lua_Number ScriptNumber(lua_Number value) {
  constexpr lua_Number kBound = 9223372036854775808.0;
  return value > kBound ? kBound : value < -kBound ? -kBound : value;
}
// The same for a parameter that takes non-finite numbers: those stay as they are.
lua_Number ArgumentNumber(lua_Number value) { return std::isfinite(value) ? ScriptNumber(value) : value; }

lua_Number NumberAt(lua_State* L, int index) { return ScriptNumber(lua_tonumber(L, index)); }

lua_Number NumberField(const Keys& keys, int index, Key key) {
  lua_State* L = keys.L;
  RawField(keys, index, key);
  const lua_Number value = lua_type(L, -1) == LUA_TNUMBER ? NumberAt(L, -1) : 0;
  lua_pop(L, 1);
  return value;
}

// The same read by the field's text, for the option records that only a few functions take.
lua_Number NumberField(lua_State* L, int index, std::string_view name) {
  RawField(L, index, name);
  const lua_Number value = lua_type(L, -1) == LUA_TNUMBER ? NumberAt(L, -1) : 0;
  lua_pop(L, 1);
  return value;
}

// True when the value at `index` is a float NaN.
bool IsNaN(lua_State* L, int index) {
  return lua_type(L, index) == LUA_TNUMBER && lua_isinteger(L, index) == 0 && std::isnan(lua_tonumber(L, index));
}

// True when the value at `index` is a float that is infinite or NaN: it has no fixed-point (or
// integer) value, so it fits no number parameter or field. The one check every argument and
// record field of the interface goes through.
bool IsNonFinite(lua_State* L, int index) {
  return lua_type(L, index) == LUA_TNUMBER && lua_isinteger(L, index) == 0 && !std::isfinite(lua_tonumber(L, index));
}

bool NonFiniteField(lua_State* L, int index, std::string_view name) {
  RawField(L, index, name);
  const bool nan = IsNonFinite(L, -1);
  lua_pop(L, 1);
  return nan;
}

// True when one of the number fields `names` of the table at `index` is not finite.
bool AnyNonFiniteField(lua_State* L, int index, std::initializer_list<std::string_view> names) {
  for (const std::string_view name : names)
    if (NonFiniteField(L, index, name)) return true;
  return false;
}

// True when an element of the array field `name` (or of the array at `index` itself when
// `name` is empty) has a number that is not finite among its number fields `names`.
bool AnyNonFiniteInRecords(lua_State* L, int index, std::string_view name, std::initializer_list<std::string_view> names) {
  index = lua_absindex(L, index);
  if (!name.empty() && RawField(L, index, name) != LUA_TTABLE) {
    lua_pop(L, 1);
    return false;
  }
  if (name.empty()) lua_pushvalue(L, index);
  const int list = lua_gettop(L);
  bool nan = false;
  const lua_Unsigned length = lua_rawlen(L, list);
  for (lua_Unsigned i = 1; i <= length && !nan; ++i) {
    if (lua_rawgeti(L, list, static_cast<lua_Integer>(i)) == LUA_TTABLE) nan = AnyNonFiniteField(L, -1, names);
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return nan;
}

// An int32 from a number: integers and integral floats in range; anything else is 0.
std::int32_t ToInt32(lua_Number value) {
  if (!(value >= -2147483648.0 && value <= 2147483647.0)) return 0;
  return static_cast<std::int32_t>(value);
}

std::string StringAt(lua_State* L, int index);

std::int32_t IntField(lua_State* L, int index, std::string_view name) { return ToInt32(NumberField(L, index, name)); }
float FloatField(lua_State* L, int index, std::string_view name) { return static_cast<float>(NumberField(L, index, name)); }

bool BoolField(lua_State* L, int index, std::string_view name) {
  const bool value = RawField(L, index, name) == LUA_TBOOLEAN && lua_toboolean(L, -1) != 0;
  lua_pop(L, 1);
  return value;
}

std::string StringField(lua_State* L, int index, std::string_view name) {
  std::string value;
  if (RawField(L, index, name) == LUA_TSTRING) value = StringAt(L, -1);
  lua_pop(L, 1);
  return value;
}

// A product of the level's own store: a table with a text `product_id` and, when it has one, a
// finite number `price` (a price that is no number or not finite would reach the store as 0 or
// NaN unannounced, so such a table is no product). In a product list a bare text is an id.
bool IsCustomIapProduct(lua_State* L, int index) {
  index = lua_absindex(L, index);
  if (lua_type(L, index) != LUA_TTABLE) return false;
  const bool named = RawField(L, index, "product_id") == LUA_TSTRING;
  lua_pop(L, 1);
  const int price = RawField(L, index, "price");
  const bool priced = price == LUA_TNIL || (price == LUA_TNUMBER && !IsNonFinite(L, -1));
  lua_pop(L, 1);
  return named && priced;
}
bool IsCustomIapProductList(lua_State* L, int index) {
  index = lua_absindex(L, index);
  if (lua_type(L, index) != LUA_TTABLE) return false;
  const lua_Unsigned length = lua_rawlen(L, index);
  for (lua_Unsigned i = 1; i <= length; ++i) {
    const int kind = lua_rawgeti(L, index, static_cast<lua_Integer>(i));
    const bool fits = kind == LUA_TSTRING || IsCustomIapProduct(L, -1);
    lua_pop(L, 1);
    if (!fits) return false;
  }
  return true;
}

// The fields of the option records (joysticks, HUD texts, the screen mask). A number field
// that is missing, of another type or not finite keeps its default (the HUD places and sizes
// things with these numbers); a record field that is no table reads as absent.
float FiniteField(lua_State* L, int index, std::string_view name, float fallback = 0.0f) {
  if (RawField(L, index, name) != LUA_TNUMBER) {
    lua_pop(L, 1);
    return fallback;
  }
  const lua_Number value = lua_tonumber(L, -1);
  lua_pop(L, 1);
  const float single = static_cast<float>(value);
  return std::isfinite(single) ? single : fallback;
}

template <class Read>
void ReadRecordField(lua_State* L, int index, std::string_view name, Read read) {
  if (RawField(L, index, name) == LUA_TTABLE) read(lua_gettop(L));
  lua_pop(L, 1);
}

ColorRGBA ReadColorField(lua_State* L, int index, std::string_view name) {
  ColorRGBA color;
  ReadRecordField(L, index, name, [&](int at) {
    color = {FiniteField(L, at, "r"), FiniteField(L, at, "g"), FiniteField(L, at, "b"), FiniteField(L, at, "a")};
  });
  return color;
}

JoystickPoint ReadPointField(lua_State* L, int index, std::string_view name, JoystickPoint fallback) {
  JoystickPoint point = fallback;
  ReadRecordField(L, index, name, [&](int at) { point = {FiniteField(L, at, "x", fallback.x), FiniteField(L, at, "y", fallback.y)}; });
  return point;
}

// An `Offset` record (right, up, front). Unlike the fields above, a number that is not finite is
// refused before the call (the record does not fit its parameter), so these keep the script's
// value as it is.
bool AnyNonFiniteOffset(lua_State* L, int index) { return AnyNonFiniteField(L, index, {"right", "up", "front"}); }
ScriptingSystem::Offset ReadOffset(lua_State* L, int index) {
  return {NumberField(L, index, "right"), NumberField(L, index, "up"), NumberField(L, index, "front")};
}
// The `offset` record of a HUD option table; zeros when absent or no table.
ScriptingSystem::Offset OffsetField(lua_State* L, int index) {
  ScriptingSystem::Offset offset;
  ReadRecordField(L, index, "offset", [&](int at) { offset = ReadOffset(L, at); });
  return offset;
}
// True when the `offset` record of the table at `index` holds a number that is not finite.
bool NonFiniteOffsetField(lua_State* L, int index) {
  bool nan = false;
  ReadRecordField(L, index, "offset", [&](int at) { nan = AnyNonFiniteOffset(L, at); });
  return nan;
}

// The screen mask's options: the colour record and the fade's seconds.
ScreenBackgroundOptions ReadScreenBackgroundOptions(lua_State* L, int index) {
  return {ReadColorField(L, index, "color"), FiniteField(L, index, "duration")};
}
void PushOffset(lua_State* L, const ScriptingSystem::Offset& offset) {
  lua_createtable(L, 0, 3);
  const std::pair<const char*, double> fields[] = {{"right", offset.right}, {"up", offset.up}, {"front", offset.front}};
  for (const auto& field : fields) {
    lua_pushnumber(L, static_cast<lua_Number>(field.second));
    lua_setfield(L, -2, field.first);
  }
}

// Calls `read` with each table element of the array field `name` on the stack top; false when
// the field is no table.
template <class Read>
bool ForEachRecord(lua_State* L, int index, std::string_view name, Read read) {
  if (RawField(L, index, name) != LUA_TTABLE) {
    lua_pop(L, 1);
    return false;
  }
  const int list = lua_gettop(L);
  const lua_Unsigned length = lua_rawlen(L, list);
  for (lua_Unsigned i = 1; i <= length; ++i) {
    if (lua_rawgeti(L, list, static_cast<lua_Integer>(i)) == LUA_TTABLE) read(lua_gettop(L));
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return true;
}

Data::DynamicWaveOptions ReadWaveOptions(lua_State* L, int index) {
  Data::DynamicWaveOptions options;
  options.total_gold = NumberField(L, index, "total_gold");
  options.bonus_gold = NumberField(L, index, "bonus_gold");
  options.start_delay = NumberField(L, index, "start_delay");
  options.call_wave_countdown = NumberField(L, index, "call_wave_countdown");
  ForEachRecord(L, index, "groups", [&](int group) {
    Data::DynamicWaveOptions::Group g;
    g.name = StringField(L, group, "name");
    g.route_name = StringField(L, group, "route_name");
    g.hide_wave_indicator = BoolField(L, group, "hide_wave_indicator");
    g.initial_delay = NumberField(L, group, "initial_delay");
    g.group_pattern = StringField(L, group, "group_pattern");
    g.unit = StringField(L, group, "unit");
    g.pattern = StringField(L, group, "pattern");
    g.count = IntField(L, group, "count");
    if (RawField(L, group, "yield_group") == LUA_TTABLE) {
      std::vector<std::string> names;
      const lua_Unsigned length = lua_rawlen(L, -1);
      for (lua_Unsigned i = 1; i <= length; ++i) {
        if (lua_rawgeti(L, -1, static_cast<lua_Integer>(i)) == LUA_TSTRING) names.push_back(StringAt(L, -1));
        lua_pop(L, 1);
      }
      g.yield_group = std::move(names);
    }
    lua_pop(L, 1);
    options.groups.push_back(std::move(g));
  });
  std::vector<Data::DynamicWaveOptions::Behavior> behaviors;
  if (ForEachRecord(L, index, "behaviors", [&](int behavior) {
        behaviors.push_back({StringField(L, behavior, "name"), IntField(L, behavior, "stack")});
      }))
    options.behaviors = std::move(behaviors);
  return options;
}

// lua_absindex without the call: the handle reads below run on every interface call.
int AbsoluteIndex(lua_State* L, int index) {
  return index > 0 || index <= LUA_REGISTRYINDEX ? index : lua_gettop(L) + 1 + index;
}

// ToInt32 of the number at `index` (which must hold a number). An integer, or a float with an
// integral value, is taken as it is when in range; any other float goes through ToInt32. The
// result equals ToInt32(lua_tonumber(...)) for every number, without the integer's trip through
// a float.
std::int32_t Int32At(lua_State* L, int index) {
  int exact = 0;
  const lua_Integer value = lua_tointegerx(L, index, &exact);
  if (exact == 0) return ToInt32(lua_tonumber(L, index));
  return value >= INT32_MIN && value <= INT32_MAX ? static_cast<std::int32_t>(value) : 0;
}

// Pushes the entity record of the handle table at `index` (absolute) and its two fields, always
// three values above `top`, and reads them; they stay for the caller to drop with the rest of its
// reads.
Entity PushAndReadEntity(const Keys& keys, int index, int top) {
  lua_State* L = keys.L;
  Entity entity;
  keys.Push(Key::UnsafeEntity);
  if (lua_rawget(L, index) == LUA_TTABLE) {
    const int record = top + 1;
    keys.Push(Key::Index);
    const bool index32 = lua_rawget(L, record) == LUA_TNUMBER;
    keys.Push(Key::Version);
    const bool version32 = lua_rawget(L, record) == LUA_TNUMBER;
    if (index32) entity.Index = Int32At(L, -2);
    if (version32) entity.Version = Int32At(L, -1);
  } else {
    lua_settop(L, top + 3);
  }
  return entity;
}

// The reads below push above `top`, the stack's height when they start, and reset it to that.
Entity ReadEntity(const Keys& keys, int index, int top) {
  const Entity entity = PushAndReadEntity(keys, index, top);
  lua_settop(keys.L, top);
  return entity;
}

Entity ReadEntity(const Keys& keys, int index) {
  return ReadEntity(keys, AbsoluteIndex(keys.L, index), lua_gettop(keys.L));
}

Unit ReadUnit(const Keys& keys, int index, int top) {
  lua_State* L = keys.L;
  Unit unit(PushAndReadEntity(keys, index, top));
  keys.Push(Key::Filter);
  if (lua_rawget(L, index) == LUA_TTABLE) {
    const int filter = top + 4;  // above the entity record and its two fields
    keys.Push(Key::Team);
    if (lua_rawget(L, filter) == LUA_TNUMBER) unit.filter.team = ToInt32(lua_tonumber(L, -1));
    keys.Push(Key::Name);
    if (lua_rawget(L, filter) == LUA_TSTRING) {
      std::size_t length = 0;
      const char* text = lua_tolstring(L, -1, &length);
      unit.filter.name.assign(text, length);
    }
  }
  lua_settop(L, top);
  return unit;
}

Unit ReadUnit(const Keys& keys, int index) { return ReadUnit(keys, AbsoluteIndex(keys.L, index), lua_gettop(keys.L)); }

void PushEntityRecord(lua_State* L, Entity entity, const char* meta) {
  const Keys keys(L);
  lua_createtable(L, 0, 1);
  lua_createtable(L, 0, 2);
  lua_pushinteger(L, entity.Index);
  SetRawField(keys, -2, Key::Index);
  lua_pushinteger(L, entity.Version);
  SetRawField(keys, -2, Key::Version);
  SetRawField(keys, -2, Key::UnsafeEntity);
  luaL_setmetatable(L, meta);
}

bool SameEntity(lua_State* L) {
  const Keys keys(L);
  if (!lua_istable(L, 1) || !lua_istable(L, 2)) return false;
  const Entity a = ReadEntity(keys, 1);
  const Entity b = ReadEntity(keys, 2);
  return a == b;
}

int EntityEquals(lua_State* L) {
  lua_pushboolean(L, SameEntity(L) ? 1 : 0);
  return 1;
}

int EntityText(lua_State* L) {
  const Keys keys(L);
  const Entity entity = lua_istable(L, 1) ? ReadEntity(keys, 1) : Entity{};
  lua_pushfstring(L, "%d:%d", static_cast<int>(entity.Index), static_cast<int>(entity.Version));
  return 1;
}

std::string FloatText(float value) { return Common::FixedPointMath::FormatSingle(value, ""); }

// The text of a point, pushed once the C++ text is gone: these run as metamethods, where a
// memory error of the push unwinds straight out.
int PushPointText(lua_State* L, int components) {
  const Keys keys(L);
  const bool table = lua_istable(L, 1);
  const Key fields[] = {Key::X, Key::Y, Key::Z};
  char text[128];
  std::size_t length = 0;
  {
    std::string built = "(";
    for (int i = 0; i < components; ++i) {
      if (i > 0) built += ",";
      built += FloatText(static_cast<float>(table ? NumberField(keys, 1, fields[i]) : 0));
    }
    built += ")";
    length = std::min(built.size(), sizeof text);
    std::memcpy(text, built.data(), length);
  }
  lua_pushlstring(L, text, length);
  return 1;
}

int Float2Text(lua_State* L) { return PushPointText(L, 2); }
int Float3Text(lua_State* L) { return PushPointText(L, 3); }

int RandomText(lua_State* L) {
  lua_pushfstring(L, "FRandom(%d)", static_cast<int>(lua_istable(L, 1) ? ToInt32(NumberField(L, 1, "Id")) : -1));
  return 1;
}

// Frames are full userdata holding a weak reference to the node and its address: a destroyed
// frame reads as nil to the interface (stock Lua cannot make it compare equal to nil). The
// address is used only while the weak reference has not expired and the node is not destroyed,
// so a call resolves its frame without copying or locking the reference.
using FrameHandle = Platform::Canvas::NodeHandle;
using FrameNode = Platform::Canvas::Node;
struct FrameBlock {
  std::weak_ptr<FrameNode> weak;
  FrameNode* node = nullptr;

  FrameNode* Live() const noexcept { return !weak.expired() && !node->Destroyed() ? node : nullptr; }
  FrameHandle Handle() const { return FrameHandle(weak.lock()); }
};

// The frame metatable is also kept under kFrameMetaKey in the registry: frames cross on most UI
// calls, and a key by address is found without hashing the metatable's name. `index` absolute;
// pops the userdata's metatable, which the caller pushed.
FrameBlock* FrameIfMeta(lua_State* L, int index, int meta) {
  const bool frame = lua_rawequal(L, -1, meta) != 0;
  lua_pop(L, 1);
  return frame ? static_cast<FrameBlock*>(lua_touserdata(L, index)) : nullptr;
}

FrameBlock* FrameAt(lua_State* L, int index) {
  index = lua_absindex(L, index);
  if (lua_type(L, index) != LUA_TUSERDATA || lua_getmetatable(L, index) == 0) return nullptr;
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kFrameMetaKey);
  FrameBlock* frame = FrameIfMeta(L, index, -2);
  lua_pop(L, 1);
  return frame;
}

// The same inside a bound interface function, which carries the metatable as an upvalue.
FrameBlock* FrameAt(const Keys& keys, int index) {
  lua_State* L = keys.L;
  if (!keys.interned) return FrameAt(L, index);
  index = lua_absindex(L, index);
  if (lua_type(L, index) != LUA_TUSERDATA || lua_getmetatable(L, index) == 0) return nullptr;
  return FrameIfMeta(L, index, lua_upvalueindex(kFrameMetaUpvalue));
}

// The same for the userdata at `index` (positive), with the frame metatable's address known: the
// typed path of a bound function compares addresses instead of pushing its upvalue.
FrameBlock* FrameAtUserdata(lua_State* L, int index, const void* frameMeta) {
  if (lua_getmetatable(L, index) == 0) return nullptr;
  const bool frame = lua_topointer(L, -1) == frameMeta;
  lua_settop(L, -2);
  return frame ? static_cast<FrameBlock*>(lua_touserdata(L, index)) : nullptr;
}

ApiFrame FrameValue(const FrameBlock* frame) { return frame != nullptr ? ApiFrame{frame->Handle()} : ApiFrame{}; }

int FrameEquals(lua_State* L) {
  const FrameBlock* a = FrameAt(L, 1);
  const FrameBlock* b = FrameAt(L, 2);
  lua_pushboolean(L, a != nullptr && b != nullptr && a->Live() == b->Live() ? 1 : 0);
  return 1;
}

int FrameText(lua_State* L) {
  const FrameBlock* frame = FrameAt(L, 1);
  const Platform::Canvas::Node* node = frame != nullptr ? frame->Live() : nullptr;
  if (node == nullptr) {
    lua_pushliteral(L, "Frame(destroyed)");
  } else {
    const std::string& name = node->Name();
    lua_pushliteral(L, "Frame(");
    lua_pushlstring(L, name.data(), std::min<std::size_t>(name.size(), 256));
    lua_pushliteral(L, ")");
    lua_concat(L, 3);
  }
  return 1;
}

int FrameCollect(lua_State* L) {
  if (FrameBlock* frame = FrameAt(L, 1)) {
    frame->~FrameBlock();
    // A finalizer runs once, but a resurrected object keeps its metatable: leave it unusable.
    lua_pushnil(L);
    lua_setmetatable(L, 1);
  }
  return 0;
}

// Tween handles are full userdata holding the handle's plain record (no finalizer needed).
const ApiTween* TweenAt(lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TUSERDATA || lua_getmetatable(L, index) == 0) return nullptr;
  luaL_getmetatable(L, kTweenMeta);
  const bool tween = lua_rawequal(L, -1, -2) != 0;
  lua_pop(L, 2);
  return tween ? static_cast<const ApiTween*>(lua_touserdata(L, index)) : nullptr;
}

int TweenEquals(lua_State* L) {
  const ApiTween* a = TweenAt(L, 1);
  const ApiTween* b = TweenAt(L, 2);
  lua_pushboolean(L, a != nullptr && b != nullptr && *a == *b ? 1 : 0);
  return 1;
}

int TweenText(lua_State* L) {
  const ApiTween* tween = TweenAt(L, 1);
  lua_pushfstring(L, "Tweener(%d)", tween != nullptr ? static_cast<int>(tween->Serial) : 0);
  return 1;
}

void PushTween(lua_State* L, const ApiTween& tween) {
  if (tween.Engine == nullptr) {
    lua_pushnil(L);
    return;
  }
  void* memory = lua_newuserdatauv(L, sizeof(ApiTween), 0);
  new (memory) ApiTween(tween);
  luaL_setmetatable(L, kTweenMeta);
}

// Pushes the script's handle of a frame: the same userdata for the same live node while the
// script holds it (frames may key tables), nil for none or a destroyed one.
void PushFrame(lua_State* L, const FrameHandle& handle) {
  Platform::Canvas::Node* node = handle.Get();
  if (node == nullptr) {
    lua_pushnil(L);
    return;
  }
  lua_getfield(L, LUA_REGISTRYINDEX, kFrameCache);
  lua_pushlightuserdata(L, node);
  if (lua_rawget(L, -2) == LUA_TUSERDATA) {
    const FrameBlock* cached = FrameAt(L, -1);
    // A node at the address of a freed one is another frame.
    if (cached != nullptr && cached->Live() == node) {
      lua_remove(L, -2);
      return;
    }
  }
  lua_pop(L, 1);
  void* memory = lua_newuserdatauv(L, sizeof(FrameBlock), 0);
  new (memory) FrameBlock{handle.Lock(), node};
  luaL_setmetatable(L, kFrameMeta);
  lua_pushlightuserdata(L, node);
  lua_pushvalue(L, -2);
  lua_rawset(L, -4);
  lua_remove(L, -2);
}

// The metatable of a handle type. Protected: scripts can neither read nor change it, so no
// script reaches its C functions (or adds a finalizer to every handle).
void MakeMetatable(lua_State* L, const char* name, lua_CFunction eq, lua_CFunction text) {
  luaL_newmetatable(L, name);
  if (eq != nullptr) {
    lua_pushcfunction(L, eq);
    LuaEngine::RecordHostFunction(L, -1);
    lua_setfield(L, -2, "__eq");
  }
  lua_pushcfunction(L, text);
  LuaEngine::RecordHostFunction(L, -1);
  lua_setfield(L, -2, "__tostring");
  lua_pushboolean(L, 0);
  lua_setfield(L, -2, "__metatable");
  lua_pop(L, 1);
}

// Gives the table on top of the stack the shared protected metatable (when it has none), so
// that scripts cannot give a table of the interface a metatable of their own.
void Protect(lua_State* L) {
  if (lua_getmetatable(L, -1) != 0) {
    lua_pop(L, 1);
    return;
  }
  if (luaL_newmetatable(L, "VORN.ProtectedTable") != 0) {
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
  }
  lua_setmetatable(L, -2);
}

// The global table `name`, made when missing; left on the stack.
void PushGlobalTable(lua_State* L, const char* name) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  if (RawField(L, -1, name) != LUA_TTABLE) {
    lua_pop(L, 1);
    lua_createtable(L, 0, 0);
    lua_pushstring(L, name);
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
  }
  lua_remove(L, -2);
}

// The longest text the interface takes from a script, in bytes: each is copied for the host.
constexpr std::size_t kMaxTextArgument = 16 << 20;

// The text at `index`, copied for the host: the copy is charged to the script's budget, and a
// text longer than kMaxTextArgument is refused before it is copied.
std::string StringAt(lua_State* L, int index) {
  std::size_t length = 0;
  const char* text = lua_tolstring(L, index, &length);
  if (text == nullptr) return {};
  if (length > kMaxTextArgument)
    throw std::length_error("A text handed to the scripting interface may be " + std::to_string(kMaxTextArgument) +
                            " bytes long, not " + std::to_string(length));
  if (auto* sandbox = Scenes::LevelPlayer::Detail::SandboxOf(L))
    sandbox->work.Spend(length / Scenes::LevelPlayer::Detail::WorkCosts::BytesPerInstruction);
  return std::string(text, length);
}

// The metatable name of a handle table ("" for a plain table).
std::string MetaName(lua_State* L, int index) {
  std::string name;
  if (lua_getmetatable(L, index) == 0) return name;
  for (const char* meta : {kUnitMeta, kRegionMeta, kFloat2Meta, kFloat3Meta, kRandomMeta}) {
    luaL_getmetatable(L, meta);
    const bool same = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 1);
    if (same) {
      name = meta;
      break;
    }
  }
  lua_pop(L, 1);
  return name;
}

ApiAny AnyText(lua_State* L, int index) {
  index = lua_absindex(L, index);
  const Keys keys(L);
  ApiAny any;
  switch (lua_type(L, index)) {
    case LUA_TNIL:
    case LUA_TNONE: return any;
    case LUA_TBOOLEAN:
      any.What = ApiAny::Kind::Text;
      any.Text = lua_toboolean(L, index) != 0 ? "True" : "False";
      return any;
    case LUA_TNUMBER:
      any.What = ApiAny::Kind::Text;
      if (lua_isinteger(L, index)) any.Text = std::to_string(lua_tointeger(L, index));
      else any.Text = Common::FixedPointMath::FormatDouble(lua_tonumber(L, index), "");
      return any;
    case LUA_TSTRING:
      any.What = ApiAny::Kind::Text;
      any.Text = StringAt(L, index);
      return any;
    case LUA_TTABLE: {
      const std::string meta = MetaName(L, index);
      if (meta == kFloat2Meta || meta == kFloat3Meta) {
        const float x = static_cast<float>(NumberField(keys, index, Key::X));
        const float y = static_cast<float>(NumberField(keys, index, Key::Y));
        any.What = ApiAny::Kind::Text;
        any.Text = "(" + FloatText(x) + "," + FloatText(y);
        if (meta == kFloat3Meta) any.Text += "," + FloatText(static_cast<float>(NumberField(keys, index, Key::Z)));
        any.Text += ")";
        return any;
      }
      if (meta == kUnitMeta || meta == kRegionMeta) {
        any.What = ApiAny::Kind::Known;
        return any;
      }
      break;
    }
    default: break;
  }
  any.What = ApiAny::Kind::Unknown;
  any.TypeName = luaL_typename(L, index);
  return any;
}

// The converted arguments of one call: up to six in place, more in a heap block.
class ArgumentBuffer {
 public:
  explicit ArgumentBuffer(std::size_t total) {
    if (total > kInPlace) m_many.reserve(total);
  }
  ~ArgumentBuffer() {
    for (std::size_t i = 0; i < m_built; ++i) InPlace()[i].~ApiValue();
  }
  ArgumentBuffer(const ArgumentBuffer&) = delete;
  ArgumentBuffer& operator=(const ArgumentBuffer&) = delete;
  void Add(ApiValue&& value) {
    if (m_many.capacity() > 0) {
      m_many.push_back(std::move(value));
      return;
    }
    new (&InPlace()[m_built]) ApiValue(std::move(value));
    ++m_built;
  }
  void Add(const ApiValue& value) { Add(ApiValue(value)); }
  std::span<const ApiValue> Values() const {
    if (m_many.capacity() > 0) return m_many;
    return {reinterpret_cast<const ApiValue*>(m_storage), m_built};
  }

 private:
  static constexpr std::size_t kInPlace = 6;
  ApiValue* InPlace() { return reinterpret_cast<ApiValue*>(m_storage); }
  alignas(ApiValue) unsigned char m_storage[kInPlace * sizeof(ApiValue)];
  std::size_t m_built = 0;
  std::vector<ApiValue> m_many;
};

// The arguments on the stack, read by type (argument i at stack index i + 1).
class StackArguments final : public ApiArgumentReader {
 public:
  // `top`: the stack's height, which every read leaves as it found it.
  StackArguments(const Keys& keys, int top) : m_keys(keys), m_top(top) {}
  bool GetBool(std::size_t i) const override { return lua_toboolean(m_keys.L, At(i)) != 0; }
  std::int32_t GetInt(std::size_t i) const override { return ToInt32(lua_tonumber(m_keys.L, At(i))); }
  float GetFloat(std::size_t i) const override { return static_cast<float>(NumberAt(m_keys.L, At(i))); }
  double GetDouble(std::size_t i) const override { return static_cast<double>(NumberAt(m_keys.L, At(i))); }
  std::string GetString(std::size_t i) const override { return StringAt(m_keys.L, At(i)); }
  Unit GetUnit(std::size_t i) const override { return ReadUnit(m_keys, At(i), m_top); }
  Region GetRegion(std::size_t i) const override { return ScriptingSystem::Region(ReadEntity(m_keys, At(i), m_top)); }
  Float2 GetFloat2(std::size_t i) const override {
    return {static_cast<float>(NumberField(m_keys, At(i), Key::X)), static_cast<float>(NumberField(m_keys, At(i), Key::Y))};
  }
  Float3 GetFloat3(std::size_t i) const override {
    return {static_cast<float>(NumberField(m_keys, At(i), Key::X)), static_cast<float>(NumberField(m_keys, At(i), Key::Y)),
            static_cast<float>(NumberField(m_keys, At(i), Key::Z))};
  }
  ApiFrame GetFrame(std::size_t i) const override { return FrameValue(Frame(i)); }
  Platform::Canvas::Node* GetFrameNode(std::size_t i) const override {
    const FrameBlock* frame = Frame(i);
    return frame != nullptr ? frame->Live() : nullptr;
  }

  // The plain slot of argument i (i < kPlainSlots), filled by the call's check.
  PlainSlot& Slot(std::size_t i) noexcept { return m_plain[i]; }
  // The frame argument i as the call's check found it (null for nil), so it is not looked at twice.
  void KeepFrame(std::size_t i, const FrameBlock* frame) {
    if (i < kKeptFrames) {
      m_frames[i] = frame;
      m_kept |= 1u << i;
    }
  }

 private:
  static constexpr std::size_t kKeptFrames = kPlainSlots;
  static int At(std::size_t i) { return static_cast<int>(i) + 1; }
  const FrameBlock* Frame(std::size_t i) const {
    if (i < kKeptFrames && (m_kept & (1u << i)) != 0) return m_frames[i];
    return FrameAt(m_keys, At(i));
  }
  Keys m_keys;
  int m_top;
  unsigned m_kept = 0;
  const FrameBlock* m_frames[kKeptFrames];  // read only where m_kept has the argument's bit
};

// The Lua type a value of `type` must have when that alone decides whether it fits; LUA_TNONE
// when Fits must look further (an int must be integral and in range, say).
int PlainLuaType(ApiType type) {
  switch (type) {
    case ApiType::Bool: return LUA_TBOOLEAN;
    case ApiType::Float:
    case ApiType::Double: return LUA_TNUMBER;
    case ApiType::String: return LUA_TSTRING;
    case ApiType::Unit:
    case ApiType::Region: return LUA_TTABLE;
    default: return LUA_TNONE;
  }
}

// How the typed path checks a parameter (and reads it into its plain slot).
enum class DirectCheck : std::uint8_t { Bool, Number, Int, String, Table, Frame, Other };

DirectCheck DirectCheckOf(ApiType type) {
  switch (type) {
    case ApiType::Bool: return DirectCheck::Bool;
    case ApiType::Float:
    case ApiType::Double: return DirectCheck::Number;
    case ApiType::Int: return DirectCheck::Int;
    case ApiType::String: return DirectCheck::String;
    case ApiType::Unit:
    case ApiType::Region: return DirectCheck::Table;
    case ApiType::Frame: return DirectCheck::Frame;
    default: return DirectCheck::Other;
  }
}

// A name of the interface as its host function dispatches it, with the choice of the typed fast
// path made once when it is bound.
struct BoundName {
  BoundName(std::string boundName, std::vector<const ApiFunction*> forms, const void* frameMetatable)
      : name(std::move(boundName)), overloads(std::move(forms)), frameMeta(frameMetatable) {
    // A name with one form, of plain parameter types only and not deprecated: a call that gives
    // every argument is checked, then read straight from the stack by the typed call.
    if (overloads.size() == 1 && overloads[0]->Direct && !overloads[0]->Deprecated) {
      direct = overloads[0];
      for (const ApiParameter& parameter : direct->Parameters) checks.push_back(DirectCheckOf(parameter.Type));
    }
    uiOnly = UiFrameApi::UiOnlyFunctionNames().contains(name);
  }
  std::string name;
  std::vector<const ApiFunction*> overloads;
  bool uiOnly = false;  // callable by a click between ticks
  const ApiFunction* direct = nullptr;
  std::vector<DirectCheck> checks;  // of the direct form's parameters
  // The address of the frame metatable of the interpreter the name is bound in (the registry
  // holds the table for the interpreter's life).
  const void* frameMeta = nullptr;
};

// The typed call of a bound name's one form, with every argument given. Each argument is checked
// as Fits checks it; the numbers, flags and frames among the first slots are read while they are
// checked, so the call reads them from its slots.
int CallDirect(lua_State* L, const BoundName& bound, int given) {
  const ApiFunction& function = *bound.direct;
  const Keys keys(L, Keys::Interned{});
  StackArguments arguments(keys, given);
  for (int i = 0; i < given; ++i) {
    const auto at = static_cast<std::size_t>(i);
    const int index = i + 1;
    const bool slot = at < ApiArgumentReader::kPlainSlots;
    bool fits = false;
    switch (bound.checks[at]) {
      case DirectCheck::Bool:
        fits = lua_type(L, index) == LUA_TBOOLEAN;
        if (slot) arguments.Slot(at).Flag = lua_toboolean(L, index) != 0;
        break;
      case DirectCheck::Number:
        // As IsNonFinite checks: an integer converts to a number that is always finite.
        if (lua_type(L, index) == LUA_TNUMBER) {
          const lua_Number number = lua_tonumber(L, index);
          fits = function.TakesNonFinite || std::isfinite(number);
          if (slot) arguments.Slot(at).Number = ArgumentNumber(number);
        }
        break;
      case DirectCheck::Int:
        fits = LuaApiBinding::Fits(L, index, ApiType::Int);
        if (fits && slot) arguments.Slot(at).Int = ToInt32(lua_tonumber(L, index));
        break;
      case DirectCheck::String: fits = lua_type(L, index) == LUA_TSTRING; break;
      case DirectCheck::Table: fits = lua_type(L, index) == LUA_TTABLE; break;
      case DirectCheck::Frame: {
        // The frame check as Fits makes it, with the frame kept for the call's read.
        const int kind = lua_type(L, index);
        const FrameBlock* frame = kind == LUA_TUSERDATA ? FrameAtUserdata(L, index, bound.frameMeta) : nullptr;
        fits = frame != nullptr || kind == LUA_TNIL;
        arguments.KeepFrame(at, frame);
        if (slot) arguments.Slot(at).Node = frame != nullptr ? frame->Live() : nullptr;
        break;
      }
      case DirectCheck::Other: fits = LuaApiBinding::Fits(L, index, function.Parameters[at].Type, function.TakesNonFinite); break;
    }
    if (!fits) throw std::runtime_error(InvalidArgumentsMessage(bound.name));
  }
  if (function.ReturnType == ApiType::Void) {
    function.Direct(arguments, nullptr);
    return 0;
  }
  ApiValue result;
  function.Direct(arguments, &result);
  LuaApiBinding::Push(L, result);
  return 1;
}

// Chooses among the overloads of a bound name by the arguments on the stack. Kept out of line:
// its argument buffer would otherwise make every typed call set up a large frame.
[[gnu::noinline]] int DispatchOverloads(lua_State* L, const BoundName& bound, int given);

// Calls the overload of the bound name that fits the arguments on the stack.
int Dispatch(lua_State* L, const BoundName& bound) {
  // A click's statements reach the simulation only from the tick, directly or through the
  // level's own functions.
  if (UiFrameApi::ClickBetweenTicks && !bound.uiOnly) throw std::runtime_error(UiFrameApi::ClickDeferredText);
  const int given = lua_gettop(L);
  if (bound.direct != nullptr && static_cast<std::size_t>(given) == bound.checks.size())
    return CallDirect(L, bound, given);
  return DispatchOverloads(L, bound, given);
}

int DispatchOverloads(lua_State* L, const BoundName& bound, int given) {
  const std::string& name = bound.name;
  const std::vector<const ApiFunction*>& overloads = bound.overloads;
  for (const ApiFunction* function : overloads) {
    const auto count = static_cast<std::size_t>(given);
    if (count > function->Parameters.size() || count < function->RequiredCount()) continue;
    bool fits = true;
    for (int i = 0; i < given && fits; ++i)
      fits = LuaApiBinding::Fits(L, i + 1, function->Parameters[static_cast<std::size_t>(i)].Type, function->TakesNonFinite);
    if (!fits) continue;
    // Most functions take a few arguments: those are built in place, each exactly once, without
    // a heap block.
    const std::size_t total = function->Parameters.size();
    ArgumentBuffer buffer(total);
    for (int i = 0; i < given; ++i)
      buffer.Add(LuaApiBinding::ToValue(L, i + 1, function->Parameters[static_cast<std::size_t>(i)].Type, function->TakesNonFinite));
    for (std::size_t i = count; i < total; ++i) buffer.Add(*function->Parameters[i].Default);
    const std::span<const ApiValue> arguments = buffer.Values();
    // A deprecated function's first use in the run is reported once.
    if (function->Deprecated) {
      static const std::string threshold = DataPath::DeprecationErrorThreshold();
      DataPath::LogDeprecation(name, function->Deprecated->StartTime, function->Deprecated->Message, threshold);
    }
    const ApiValue result = function->Invoke(arguments);
    if (function->ReturnType == ApiType::Void) return 0;
    LuaApiBinding::Push(L, result);
    return 1;
  }
  throw std::runtime_error(InvalidArgumentsMessage(name));
}

}  // namespace

ScriptHandle LuaApiBinding::HoldCallback(lua_State* L, int index) {
  index = lua_absindex(L, index);
  lua_getfield(L, LUA_REGISTRYINDEX, kCallbackRefs);
  const int refs = lua_gettop(L);
  lua_pushvalue(L, index);
  if (lua_rawget(L, refs) == LUA_TNUMBER) {
    const auto ref = static_cast<int>(lua_tointeger(L, -1));
    lua_pop(L, 1);
    // A released reference may have been reused for another object: the slot must still hold
    // this very function.
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    const bool same = lua_rawequal(L, -1, index) != 0;
    lua_pop(L, 1);
    if (same) {
      lua_pop(L, 1);
      return {ScriptHandleKind::Function, ref};
    }
  } else {
    lua_pop(L, 1);
  }
  lua_pushvalue(L, index);
  const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_pushvalue(L, index);
  lua_pushinteger(L, ref);
  lua_rawset(L, refs);
  lua_pop(L, 1);
  return {ScriptHandleKind::Function, ref};
}

bool LuaApiBinding::Fits(lua_State* L, int index, ApiType type, bool nonFinite) {
  const int kind = lua_type(L, index);
  // The types whose Lua type alone decides, as the typed fast path checks them.
  // A number that is not finite fits no parameter: it has no fixed-point value.
  const int plain = PlainLuaType(type);
  if (plain != LUA_TNONE) return kind == plain && (plain != LUA_TNUMBER || nonFinite || !IsNonFinite(L, index));
  switch (type) {
    case ApiType::Void: return false;
    case ApiType::Bool:
    case ApiType::Float:
    case ApiType::Double:
    case ApiType::String:
    case ApiType::Unit:
    case ApiType::Region: break;  // decided above
    case ApiType::Float2: return kind == LUA_TTABLE && !AnyNonFiniteField(L, index, {"x", "y"});
    case ApiType::Float3: return kind == LUA_TTABLE && !AnyNonFiniteField(L, index, {"x", "y", "z"});
    case ApiType::Int: {
      if (kind != LUA_TNUMBER) return false;
      if (lua_isinteger(L, index)) {
        const lua_Integer value = lua_tointeger(L, index);
        return value >= INT32_MIN && value <= INT32_MAX;
      }
      const lua_Number value = lua_tonumber(L, index);
      return std::floor(value) == value && value >= -2147483648.0 && value <= 2147483647.0;
    }
    case ApiType::EffectContext: {
      if (kind != LUA_TTABLE) return false;
      const bool point = RawField(L, index, "target_location") == LUA_TTABLE;
      const bool nan = point && AnyNonFiniteField(L, -1, {"x", "y"});
      lua_pop(L, 1);
      return !nan;
    }
    case ApiType::BehaviorModifier:
      return kind == LUA_TTABLE && !AnyNonFiniteField(L, index,
                                                {"scaled", "unscaled", "additive_factor", "positive_unified_factor",
                                                 "negative_unified_factor", "multiplier_factor"});
    case ApiType::WaypointOptions: return kind == LUA_TTABLE && !NonFiniteField(L, index, "dispersal");
    case ApiType::TextOptions:
    case ApiType::UnitLabelOptions: return kind == LUA_TTABLE && !NonFiniteOffsetField(L, index);
    case ApiType::Offset: return kind == LUA_TTABLE && !AnyNonFiniteOffset(L, index);
    case ApiType::ScreenBackgroundOptions: return kind == LUA_TTABLE || kind == LUA_TNIL;
    case ApiType::TextParameters: return kind == LUA_TTABLE || kind == LUA_TNIL;
    case ApiType::Tween: return kind == LUA_TNIL || TweenAt(L, index) != nullptr;
    case ApiType::BigHeadMessageOptions: return kind == LUA_TTABLE;
    case ApiType::CustomIapProduct: return IsCustomIapProduct(L, index);
    case ApiType::CustomIapProductList: return IsCustomIapProductList(L, index);
    case ApiType::SpawnWaveOptions:
      return kind == LUA_TTABLE && !AnyNonFiniteField(L, index, {"total_gold", "bonus_gold", "start_delay", "call_wave_countdown"}) &&
             !AnyNonFiniteInRecords(L, index, "groups", {"initial_delay"});
    case ApiType::SpawnGroupUnitList: return kind == LUA_TTABLE && !AnyNonFiniteInRecords(L, index, "", {"delay", "offset"});
    case ApiType::AnyList: return kind == LUA_TTABLE;
    case ApiType::RandomGenerator: return kind == LUA_TTABLE && MetaName(L, index) == kRandomMeta;
    // nil stands for a destroyed frame: the functions give their own answer to both.
    case ApiType::Frame: return kind == LUA_TNIL || FrameAt(L, index) != nullptr;
    case ApiType::JoystickOptions:
    case ApiType::JoystickButtonOptions: return kind == LUA_TTABLE;
    case ApiType::StringList: {
      // Every element a string: a list with holes or other values is no list of texts.
      if (kind != LUA_TTABLE) return false;
      const lua_Unsigned length = lua_rawlen(L, index);
      for (lua_Unsigned i = 1; i <= length; ++i) {
        const bool text = lua_rawgeti(L, index, static_cast<lua_Integer>(i)) == LUA_TSTRING;
        lua_pop(L, 1);
        if (!text) return false;
      }
      return true;
    }
    case ApiType::Any: return kind != LUA_TNONE;
    case ApiType::Object:
    case ApiType::UnitList: return false;
    case ApiType::Callback: return kind != LUA_TNONE;
    case ApiType::Table: return kind == LUA_TTABLE || kind == LUA_TNIL;
  }
  return false;
}

ApiValue LuaApiBinding::ToValue(lua_State* L, int index, ApiType type, bool nonFinite) {
  index = lua_absindex(L, index);
  const Keys keys(L);
  const auto number = [L, index, nonFinite] { return nonFinite ? ArgumentNumber(lua_tonumber(L, index)) : NumberAt(L, index); };
  switch (type) {
    case ApiType::Void: return std::monostate{};
    case ApiType::Bool: return lua_toboolean(L, index) != 0;
    case ApiType::Int: return ToInt32(lua_tonumber(L, index));
    case ApiType::Float: return static_cast<float>(number());
    case ApiType::Double: return static_cast<double>(number());
    case ApiType::String: return StringAt(L, index);
    case ApiType::Unit: return ReadUnit(keys, index);
    case ApiType::Region: return Region(ReadEntity(keys, index));
    case ApiType::Float2:
      return Float2{static_cast<float>(NumberField(keys, index, Key::X)), static_cast<float>(NumberField(keys, index, Key::Y))};
    case ApiType::Float3:
      return Float3{static_cast<float>(NumberField(keys, index, Key::X)), static_cast<float>(NumberField(keys, index, Key::Y)),
                    static_cast<float>(NumberField(keys, index, Key::Z))};
    case ApiType::Callback:
      switch (lua_type(L, index)) {
        case LUA_TFUNCTION: return ScriptObject(HoldCallback(L, index));
        case LUA_TSTRING: return ScriptObject(StringAt(L, index));
        case LUA_TNUMBER: return ScriptObject(static_cast<double>(lua_tonumber(L, index)));
        case LUA_TBOOLEAN: return ScriptObject(lua_toboolean(L, index) != 0);
        default: return ScriptObject();  // tables and the rest: not a function
      }
    case ApiType::Table: {
      if (!lua_istable(L, index)) return ApiTable{};
      lua_pushvalue(L, index);
      return ApiTable{ScriptHandle{ScriptHandleKind::Table, luaL_ref(L, LUA_REGISTRYINDEX)}};
    }
    case ApiType::StringList: {
      std::vector<std::string> list;
      const lua_Unsigned length = lua_rawlen(L, index);
      for (lua_Unsigned i = 1; i <= length; ++i) {
        if (lua_rawgeti(L, index, static_cast<lua_Integer>(i)) == LUA_TSTRING) list.push_back(StringAt(L, -1));
        lua_pop(L, 1);
      }
      return list;
    }
    case ApiType::EffectContext: {
      ScriptingSystem::EffectContext context;
      auto unitField = [&](const char* name) {
        Unit unit;
        if (RawField(L, index, name) == LUA_TTABLE) unit = ReadUnit(keys, -1);
        lua_pop(L, 1);
        return Unit(unit.UnsafeEntity);
      };
      context.caster = unitField("caster");
      context.source = unitField("source");
      context.target = unitField("target");
      if (RawField(L, index, "target_location") == LUA_TTABLE)
        context.target_location = {static_cast<float>(NumberField(keys, -1, Key::X)), static_cast<float>(NumberField(keys, -1, Key::Y))};
      lua_pop(L, 1);
      return context;
    }
    case ApiType::BehaviorModifier:
      return BehaviorModifier{FloatField(L, index, "scaled"),
                              FloatField(L, index, "unscaled"),
                              FloatField(L, index, "additive_factor"),
                              FloatField(L, index, "positive_unified_factor"),
                              FloatField(L, index, "negative_unified_factor"),
                              FloatField(L, index, "multiplier_factor")};
    case ApiType::WaypointOptions:
      return WaypointOptions{StringField(L, index, "waypoint_name"), FloatField(L, index, "dispersal"),
                             BoolField(L, index, "use_natural_dispersal"), IntField(L, index, "node_index")};
    case ApiType::SpawnWaveOptions:
      return ApiSpawnWaveOptions{std::make_shared<const Data::DynamicWaveOptions>(ReadWaveOptions(L, index))};
    case ApiType::SpawnGroupUnitList: {
      auto units = std::make_shared<std::vector<Data::DynamicGroupUnit>>();
      const lua_Unsigned length = lua_rawlen(L, index);
      for (lua_Unsigned i = 1; i <= length; ++i) {
        if (lua_rawgeti(L, index, static_cast<lua_Integer>(i)) == LUA_TTABLE)
          units->push_back({StringField(L, -1, "unit"), NumberField(L, -1, "delay"), NumberField(L, -1, "offset")});
        lua_pop(L, 1);
      }
      return ApiSpawnGroupUnits{std::move(units)};
    }
    case ApiType::RandomGenerator: return ApiRandomGenerator{IntField(L, index, "Id")};
    case ApiType::TextOptions: return ScriptingSystem::TextOptions(OffsetField(L, index));
    case ApiType::UnitLabelOptions:
      return ScriptingSystem::UnitLabelOptions{OffsetField(L, index), BoolField(L, index, "center_at_unit_origin"),
                                               BoolField(L, index, "center_at_unit_top")};
    case ApiType::CustomIapProduct: return ApiCustomIapProduct{StringField(L, index, "product_id"), FloatField(L, index, "price")};
    case ApiType::CustomIapProductList: {
      std::vector<ApiCustomIapProduct> products;
      const lua_Unsigned length = lua_rawlen(L, index);
      for (lua_Unsigned i = 1; i <= length; ++i) {
        if (lua_rawgeti(L, index, static_cast<lua_Integer>(i)) == LUA_TSTRING) products.push_back({StringAt(L, -1), 0.0f});
        else products.push_back({StringField(L, -1, "product_id"), FloatField(L, -1, "price")});
        lua_pop(L, 1);
      }
      return products;
    }
    case ApiType::BigHeadMessageOptions: {
      ApiBigHeadMessageOptions options;
      options.pause = BoolField(L, index, "pause");
      if (RawField(L, index, "on_dismiss") == LUA_TFUNCTION) options.on_dismiss = ScriptObject(HoldCallback(L, lua_gettop(L)));
      lua_pop(L, 1);
      options.delay = FiniteField(L, index, "delay");
      options.message_box_color = ReadColorField(L, index, "message_box_color");
      options.title_box_color = ReadColorField(L, index, "title_box_color");
      return options;
    }
    case ApiType::Frame: return FrameValue(FrameAt(L, index));
    case ApiType::Offset: return ReadOffset(L, index);
    case ApiType::ScreenBackgroundOptions:
      return lua_istable(L, index) ? ReadScreenBackgroundOptions(L, index) : ScreenBackgroundOptions{};
    case ApiType::TextParameters: {
      ApiTextParameters parameters;
      if (!lua_istable(L, index)) return parameters;
      lua_pushnil(L);
      while (lua_next(L, index) != 0) {
        if (static_cast<int>(parameters.Values.size()) == kMaxTextParameters) {
          lua_pop(L, 2);
          throw std::length_error("A translation takes at most " + std::to_string(kMaxTextParameters) + " named parameters.");
        }
        // Keys are read without converting them in place, which would break the walk.
        lua_pushvalue(L, -2);
        const ApiAny name = AnyText(L, -1);
        const ApiAny value = AnyText(L, -2);
        lua_pop(L, 2);
        parameters.Values.emplace_back(name.What == ApiAny::Kind::Text ? name.Text : std::string(),
                                       value.What == ApiAny::Kind::Text ? value.Text : std::string());
      }
      return parameters;
    }
    case ApiType::Tween: {
      const ApiTween* tween = TweenAt(L, index);
      return tween != nullptr ? *tween : ApiTween{};
    }
    case ApiType::JoystickOptions: {
      JoystickOptions options;
      if (RawField(L, index, "parent") == LUA_TUSERDATA) {
        if (const FrameBlock* frame = FrameAt(L, -1)) options.parent = frame->Handle();
      }
      lua_pop(L, 1);
      options.anchor = ReadPointField(L, index, "anchor", options.anchor);
      options.offset = ReadPointField(L, index, "offset", options.offset);
      options.disable_wasd = BoolField(L, index, "disable_wasd");
      options.disable_arrow_keys = BoolField(L, index, "disable_arrow_keys");
      options.joystick_id = IntField(L, index, "joystick_id");
      options.dynamic_position = BoolField(L, index, "dynamic_position");
      options.always_show = BoolField(L, index, "always_show");
      options.radius = FiniteField(L, index, "radius");
      ReadRecordField(L, index, "active_area_offset", [&](int at) {
        options.active_area_offset = {FiniteField(L, at, "left"), FiniteField(L, at, "right"), FiniteField(L, at, "top"),
                                      FiniteField(L, at, "bottom"), ReadColorField(L, at, "debug_draw_color")};
      });
      options.handle_icon = StringField(L, index, "handle_icon");
      options.handle_icon_color = ReadColorField(L, index, "handle_icon_color");
      options.background_icon = StringField(L, index, "background_icon");
      options.background_icon_color = ReadColorField(L, index, "background_icon_color");
      options.handle_rotation = BoolField(L, index, "handle_rotation");
      return options;
    }
    case ApiType::JoystickButtonOptions:
      return JoystickButtonOptions{StringField(L, index, "icon"), BoolField(L, index, "hide")};
    case ApiType::Any: return AnyText(L, index);
    case ApiType::Object: return ApiObject{};
    case ApiType::UnitList: return ApiUnitList{};
    case ApiType::AnyList: {
      std::vector<ApiAny> list;
      const lua_Unsigned length = lua_rawlen(L, index);
      for (lua_Unsigned i = 1; i <= length; ++i) {
        lua_rawgeti(L, index, static_cast<lua_Integer>(i));
        list.push_back(AnyText(L, -1));
        lua_pop(L, 1);
      }
      return list;
    }
  }
  return std::monostate{};
}

void LuaApiBinding::Push(lua_State* L, const ApiValue& value) {
  struct Pusher {
    lua_State* L;
    void operator()(std::monostate) const { lua_pushnil(L); }
    void operator()(bool v) const { lua_pushboolean(L, v ? 1 : 0); }
    void operator()(std::int32_t v) const { lua_pushinteger(L, v); }
    void operator()(float v) const { lua_pushnumber(L, static_cast<lua_Number>(v)); }
    void operator()(double v) const { lua_pushnumber(L, v); }
    void operator()(const std::string& v) const { lua_pushlstring(L, v.data(), v.size()); }
    void operator()(const Unit& v) const { PushEntityRecord(L, v.UnsafeEntity, kUnitMeta); }
    void operator()(const Region& v) const { PushEntityRecord(L, v.UnsafeEntity, kRegionMeta); }
    void operator()(const Float2& v) const {
      const Keys keys(L);
      lua_createtable(L, 0, 2);
      lua_pushnumber(L, v.x);
      SetRawField(keys, -2, Key::X);
      lua_pushnumber(L, v.y);
      SetRawField(keys, -2, Key::Y);
      luaL_setmetatable(L, kFloat2Meta);
    }
    void operator()(const Float3& v) const {
      const Keys keys(L);
      lua_createtable(L, 0, 3);
      lua_pushnumber(L, v.x);
      SetRawField(keys, -2, Key::X);
      lua_pushnumber(L, v.y);
      SetRawField(keys, -2, Key::Y);
      lua_pushnumber(L, v.z);
      SetRawField(keys, -2, Key::Z);
      luaL_setmetatable(L, kFloat3Meta);
    }
    void operator()(const ScriptObject& v) const {
      if (const auto* handle = std::get_if<ScriptHandle>(&v); handle != nullptr && handle->Ref > 0) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, static_cast<lua_Integer>(handle->Ref));
      } else if (const auto* text = std::get_if<std::string>(&v)) {
        lua_pushlstring(L, text->data(), text->size());
      } else if (const auto* number = std::get_if<double>(&v)) {
        lua_pushnumber(L, *number);
      } else if (const auto* flag = std::get_if<bool>(&v)) {
        lua_pushboolean(L, *flag ? 1 : 0);
      } else {
        lua_pushnil(L);
      }
    }
    void operator()(const ApiTable& v) const { (*this)(v.Value); }
    void operator()(const ApiObject& v) const { (*this)(v.Value); }
    void operator()(const ApiUnitList& v) const {
      if (!v.Units) {
        lua_pushnil(L);
        return;
      }
      lua_createtable(L, static_cast<int>(v.Units->size()), 0);
      for (std::size_t i = 0; i < v.Units->size(); ++i) {
        (*this)((*v.Units)[i]);
        lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
      }
    }
    void operator()(const ScriptingSystem::EffectContext& v) const {
      lua_createtable(L, 0, 4);
      (*this)(v.caster);
      lua_setfield(L, -2, "caster");
      (*this)(v.source);
      lua_setfield(L, -2, "source");
      (*this)(v.target);
      lua_setfield(L, -2, "target");
      (*this)(v.target_location);
      lua_setfield(L, -2, "target_location");
    }
    void operator()(const ApiAny& v) const {
      if (v.What == ApiAny::Kind::Text) lua_pushlstring(L, v.Text.data(), v.Text.size());
      else lua_pushnil(L);
    }
    void operator()(const std::vector<ApiAny>& v) const {
      lua_createtable(L, static_cast<int>(v.size()), 0);
      for (std::size_t i = 0; i < v.size(); ++i) {
        (*this)(v[i]);
        lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
      }
    }
    void operator()(const BehaviorModifier& v) const {
      lua_createtable(L, 0, 6);
      const std::pair<const char*, float> fields[] = {{"scaled", v.scaled},
                                                      {"unscaled", v.unscaled},
                                                      {"additive_factor", v.additive_factor},
                                                      {"positive_unified_factor", v.positive_unified_factor},
                                                      {"negative_unified_factor", v.negative_unified_factor},
                                                      {"multiplier_factor", v.multiplier_factor}};
      for (const auto& [name, number] : fields) {
        lua_pushnumber(L, static_cast<lua_Number>(number));
        lua_setfield(L, -2, name);
      }
    }
    void operator()(const WaypointOptions& v) const {
      lua_createtable(L, 0, 4);
      lua_pushlstring(L, v.waypoint_name.data(), v.waypoint_name.size());
      lua_setfield(L, -2, "waypoint_name");
      lua_pushnumber(L, static_cast<lua_Number>(v.dispersal));
      lua_setfield(L, -2, "dispersal");
      lua_pushboolean(L, v.use_natural_dispersal ? 1 : 0);
      lua_setfield(L, -2, "use_natural_dispersal");
      lua_pushinteger(L, v.node_index);
      lua_setfield(L, -2, "node_index");
    }
    void operator()(const ScriptingSystem::TextOptions& v) const {
      lua_createtable(L, 0, 1);
      PushOffset(L, v.offset);
      lua_setfield(L, -2, "offset");
    }
    void operator()(const ScriptingSystem::UnitLabelOptions& v) const {
      lua_createtable(L, 0, 3);
      PushOffset(L, v.offset);
      lua_setfield(L, -2, "offset");
      lua_pushboolean(L, v.center_at_unit_origin ? 1 : 0);
      lua_setfield(L, -2, "center_at_unit_origin");
      lua_pushboolean(L, v.center_at_unit_top ? 1 : 0);
      lua_setfield(L, -2, "center_at_unit_top");
    }
    // Options and unit lists only come in from scripts.
    void operator()(const ApiSpawnWaveOptions&) const { lua_pushnil(L); }
    void operator()(const ApiSpawnGroupUnits&) const { lua_pushnil(L); }
    void operator()(const ApiRandomGenerator& v) const {
      lua_createtable(L, 0, 1);
      lua_pushinteger(L, v.Id);
      lua_setfield(L, -2, "Id");
      luaL_setmetatable(L, kRandomMeta);
    }
    void operator()(const ApiFrame& v) const { PushFrame(L, v.Node); }
    void operator()(const ScriptingSystem::Offset& v) const { PushOffset(L, v); }
    // Options and parameters only come in from scripts.
    void operator()(const ScreenBackgroundOptions&) const { lua_pushnil(L); }
    void operator()(const ApiTextParameters&) const { lua_pushnil(L); }
    void operator()(const ApiTween& v) const { PushTween(L, v); }
    // Joystick layouts only come in from scripts.
    void operator()(const JoystickOptions&) const { lua_pushnil(L); }
    void operator()(const JoystickButtonOptions&) const { lua_pushnil(L); }
    void operator()(const ApiBigHeadMessageOptions&) const { lua_pushnil(L); }
    void operator()(const ApiCustomIapProduct& v) const {
      lua_createtable(L, 0, 2);
      lua_pushlstring(L, v.product_id.data(), v.product_id.size());
      lua_setfield(L, -2, "product_id");
      lua_pushnumber(L, static_cast<lua_Number>(v.price));
      lua_setfield(L, -2, "price");
    }
    void operator()(const std::vector<ApiCustomIapProduct>& v) const {
      lua_createtable(L, static_cast<int>(v.size()), 0);
      for (std::size_t i = 0; i < v.size(); ++i) {
        (*this)(v[i]);
        lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
      }
    }
    void operator()(const std::vector<std::string>& v) const {
      lua_createtable(L, static_cast<int>(v.size()), 0);
      for (std::size_t i = 0; i < v.size(); ++i) {
        lua_pushlstring(L, v[i].data(), v[i].size());
        lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
      }
    }
  };
  std::visit(Pusher{L}, value);
}

void LuaApiBinding::Bind(lua_State* L, const ScriptingApiRegistry& registry) {
  MakeMetatable(L, kUnitMeta, &EntityEquals, &EntityText);
  MakeMetatable(L, kRegionMeta, &EntityEquals, &EntityText);
  MakeMetatable(L, kFloat2Meta, nullptr, &Float2Text);
  MakeMetatable(L, kFloat3Meta, nullptr, &Float3Text);
  MakeMetatable(L, kRandomMeta, nullptr, &RandomText);
  MakeMetatable(L, kFrameMeta, &FrameEquals, &FrameText);
  luaL_getmetatable(L, kFrameMeta);
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kFrameMetaKey);
  MakeMetatable(L, kTweenMeta, &TweenEquals, &TweenText);
  luaL_getmetatable(L, kFrameMeta);
  lua_pushcfunction(L, &FrameCollect);
  LuaEngine::RecordHostFunction(L, -1);
  lua_setfield(L, -2, "__gc");
  lua_pop(L, 1);
  // Node address -> the script's frame handle, weak in its values.
  lua_createtable(L, 0, 0);
  lua_createtable(L, 0, 1);
  lua_pushliteral(L, "v");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  lua_setfield(L, LUA_REGISTRYINDEX, kFrameCache);

  // Function -> reference, weak in its keys: a function nothing else holds may go.
  lua_createtable(L, 0, 0);
  lua_createtable(L, 0, 1);
  lua_pushliteral(L, "k");
  lua_setfield(L, -2, "__mode");
  VORN::Platform::Lua::TrustWeakKeys(L, -1);  // no script reaches it
  lua_setmetatable(L, -2);
  lua_setfield(L, LUA_REGISTRYINDEX, kCallbackRefs);

  luaL_getmetatable(L, kFrameMeta);
  const void* frameMeta = lua_topointer(L, -1);
  lua_pop(L, 1);
  // Functions: "Table.Name" goes into the global table of that name ("VORN.Save.Get" into the
  // table Save inside VORN), every other name into VORN.
  for (const std::string& name : registry.Names()) {
    const std::size_t dot = name.rfind('.');
    const std::string table = dot == std::string::npos ? "VORN" : name.substr(0, dot);
    const std::string field = dot == std::string::npos ? name : name.substr(dot + 1);
    const std::size_t first = table.find('.');
    PushGlobalTable(L, table.substr(0, first).c_str());
    Protect(L);  // VORN's own protected metatable replaces this one below
    for (std::size_t at = first; at != std::string::npos;) {
      const std::size_t next = table.find('.', at + 1);
      const std::string part = table.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
      if (RawField(L, -1, part) != LUA_TTABLE) {
        lua_pop(L, 1);
        lua_createtable(L, 0, 0);
        Protect(L);
        lua_pushlstring(L, part.data(), part.size());
        lua_pushvalue(L, -2);
        lua_rawset(L, -4);
      }
      lua_remove(L, -2);
      at = next;
    }
    lua_pushlstring(L, field.data(), field.size());
    const int keys = PushKeyUpvalues(L);
    LuaEngine::PushHostFunction(
        L, [bound = BoundName(name, registry.Overloads(name), frameMeta)](lua_State* S) { return Dispatch(S, bound); }, keys);
    lua_rawset(L, -3);
    lua_pop(L, 1);
  }

  // Values: fields of VORN that are never stored in it, so every read and write reaches them.
  auto statics = std::make_shared<std::map<std::string, const ApiStatic*>>();
  for (const ApiStatic& value : registry.Statics()) (*statics)[value.Name] = &value;
  PushGlobalTable(L, "VORN");
  lua_createtable(L, 0, 3);
  lua_pushboolean(L, 0);
  lua_setfield(L, -2, "__metatable");
  LuaEngine::PushHostFunction(L, [statics](lua_State* S) {
    if (lua_type(S, 2) == LUA_TSTRING) {
      const auto found = statics->find(StringAt(S, 2));
      if (found != statics->end()) {
        Push(S, found->second->Get());
        return 1;
      }
    }
    lua_pushnil(S);
    return 1;
  });
  lua_setfield(L, -2, "__index");
  LuaEngine::PushHostFunction(L, [statics](lua_State* S) {
    if (lua_type(S, 1) != LUA_TTABLE)
      throw std::runtime_error(std::string("bad argument #1 to '__newindex' (table expected, got ") + luaL_typename(S, 1) + ")");
    if (lua_type(S, 2) == LUA_TSTRING) {
      const std::string name = StringAt(S, 2);
      const auto found = statics->find(name);
      if (found != statics->end()) {
        const ApiStatic& value = *found->second;
        if (!value.Set) throw std::runtime_error("VORN." + name + " is read-only.");
        if (!Fits(S, 3, value.Type))
          throw std::runtime_error("VORN." + name + " takes a " + ApiTypeName(value.Type) + " value.");
        value.Set(ToValue(S, 3, value.Type));
        return 0;
      }
    }
    lua_settop(S, 3);
    if (lua_isnil(S, 2) || IsNaN(S, 2)) throw std::runtime_error(lua_isnil(S, 2) ? "index is nil" : "index is NaN");
    lua_rawset(S, 1);
    return 0;
  });
  lua_setfield(L, -2, "__newindex");
  lua_setmetatable(L, -2);
  lua_pop(L, 1);
}

bool LuaApiBinding::Install(ScriptingSystem& runtime, const ScriptingApiRegistry& registry) {
  auto* engine = dynamic_cast<LuaEngine*>(runtime.GetScriptingEngine());
  if (engine == nullptr) return false;
  Bind(engine->State(), registry);
  return true;
}

}  // namespace VORN::Engine::Scripting
