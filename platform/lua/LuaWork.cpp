// The work meter and the functions the redirected references of the Lua archive call
// (LuaMemberImports.txt): each counts what the interpreter is about to do, or did, into the
// meter of the thread and then does what the interpreter's own function does.

#include "platform/lua/LuaWork.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/lua/LuaInternals.h"

namespace VORN::Platform::Lua {

namespace I = Internals;

namespace {

// What the counted work costs, in units of about one instruction of the interpreter.
constexpr std::uint64_t kFreeChainKeys = 8;         // a look-up walks this many keys for free
constexpr std::uint8_t kFreeLogNodes = 3;           // so tables of up to 8 nodes are never counted
constexpr std::uint64_t kPerMetamethodLookup = 1;   // each step of a metamethod chain
constexpr std::uint64_t kBytesComparedPerUnit = 64;  // long texts compared for equality
constexpr std::uint64_t kBytesOrderedPerUnit = 16;   // texts ordered by <, byte by byte
constexpr std::uint64_t kBytesReadPerUnit = 16;      // texts read as numbers
constexpr std::uint64_t kSlotsTraversedPerUnit = 4;  // table slots the collector traverses

thread_local WorkMeter* t_meter = nullptr;

void Charge(std::uint64_t units) noexcept {
  if (units == 0) return;
  if (WorkMeter* meter = t_meter) meter->Charge(units);
}

// Called where the interpreter may raise on `L`: the owner stops the call there if it must.
void StopInCallIfRequested(lua_State* L) {
  WorkMeter* meter = t_meter;
  if (meter != nullptr && meter->stopRequested && meter->stopInCall != nullptr) meter->stopInCall(*meter, L);
}

// --- Chains of the hash part

std::size_t NodeCount(const I::Table* t) { return std::size_t{1} << t->logNodes; }

// ltable.c's hashmod and lmod, for a hash part of 2^logNodes nodes.
std::size_t ByModulus(unsigned logNodes, std::uint64_t n) {
  return static_cast<std::size_t>(n % (((std::uint64_t{1} << logNodes) - 1) | 1));
}
std::size_t ByMask(unsigned logNodes, std::uint64_t n) { return static_cast<std::size_t>(n & ((std::uint64_t{1} << logNodes) - 1)); }

std::size_t IntegerPosition(unsigned logNodes, lua_Integer key) {
  const auto u = static_cast<lua_Unsigned>(key);
  if (u <= static_cast<unsigned int>(INT_MAX)) return ByModulus(logNodes, static_cast<unsigned int>(u));
  return ByModulus(logNodes, u);
}

// ltable.c's l_hashfloat.
std::size_t FloatPosition(unsigned logNodes, lua_Number number) {
  int exponent = 0;
  const lua_Number scaled = std::frexp(number, &exponent) * -static_cast<lua_Number>(INT_MIN);
  if (!(scaled >= -9223372036854775808.0 && scaled < 9223372036854775808.0)) return ByModulus(logNodes, 0);
  const unsigned int u = static_cast<unsigned int>(exponent) + static_cast<unsigned int>(static_cast<lua_Integer>(scaled));
  return ByModulus(logNodes, u <= static_cast<unsigned int>(INT_MAX) ? u : ~u);
}

constexpr std::size_t kNoPosition = std::numeric_limits<std::size_t>::max();

// The main position of a key whose hash is the same in every run (numbers, texts, booleans;
// the string seed is fixed in budgeted states), or kNoPosition for any other key.
std::size_t StablePosition(unsigned logNodes, std::uint8_t tag, const I::Value& key) {
  switch (tag) {
    case I::kTagInteger: return IntegerPosition(logNodes, key.integer);
    case I::kTagFloat: return FloatPosition(logNodes, key.number);
    case I::kTagFalse: return ByMask(logNodes, 0);
    case I::kTagTrue: return ByMask(logNodes, 1);
    case I::kTagShortString | I::kCollectable: return ByMask(logNodes, static_cast<I::TString*>(key.object)->hash);
    case I::kTagLongString | I::kCollectable:
      return ByMask(logNodes, luaS_hashlongstr(static_cast<I::TString*>(key.object)));
    default: return kNoPosition;
  }
}

// Counts a look-up that starts its walk at node `position`: by the keys of the chain whose main
// position is `position` and whose hash is stable. That set is the same in every run, wherever
// the keys of objects have put the other nodes (the walk itself may pass them as well).
void ChargeChain(const I::Table* t, std::size_t position) {
  const I::Node* node = t->nodes + position;
  std::uint64_t nodes = 1;
  for (const I::Node* n = node; n->next != 0 && nodes <= kFreeChainKeys; n += n->next) ++nodes;
  if (nodes <= kFreeChainKeys) return;  // a short chain holds no more such keys than nodes
  std::uint64_t keys = 0;
  for (const I::Node* n = node;; n += n->next) {
    if (StablePosition(t->logNodes, n->keyTag, n->key) == position) ++keys;
    if (n->next == 0) break;
  }
  if (keys > kFreeChainKeys) Charge(keys - kFreeChainKeys);
}

bool Counted(const I::Table* t) { return t->logNodes > kFreeLogNodes; }

void ChargeIntegerKey(I::Table* t, lua_Integer key) {
  if (static_cast<lua_Unsigned>(key) - 1u < luaH_realasize(t)) return;  // in the array part
  ChargeChain(t, IntegerPosition(t->logNodes, key));
}

void ChargeKey(I::Table* t, const I::TValue* key) {
  if (!Counted(t)) return;
  switch (key->tag) {
    case I::kTagInteger: ChargeIntegerKey(t, key->value.integer); return;
    case I::kTagFloat: {
      const lua_Number number = key->value.number;
      // A float with an integer value is looked up as that integer.
      if (std::floor(number) == number && number >= -9223372036854775808.0 && number < 9223372036854775808.0) {
        ChargeIntegerKey(t, static_cast<lua_Integer>(number));
        return;
      }
      ChargeChain(t, FloatPosition(t->logNodes, number));
      return;
    }
    default: {
      const std::size_t position = StablePosition(t->logNodes, key->tag, key->value);
      if (position != kNoPosition) ChargeChain(t, position);
      return;
    }
  }
}

void ChargeStringKey(I::Table* t, I::TString* key) {
  if (!Counted(t)) return;
  I::TValue value;
  value.value.object = key;
  value.tag = static_cast<std::uint8_t>(key->tag | I::kCollectable);
  ChargeKey(t, &value);
}

// Counts a resize of `t` to a hash part for `hashSize` keys before it is made: the resize
// reinserts every key that does not go to the new array part, and each reinsertion walks the
// chain of its main position as built so far, so keys that share one position cost the square
// of their number (chains of keys whose hash is stable, as the look-ups count them).
thread_local std::vector<std::uint32_t> t_positions;

void ChargeResize(lua_State* L, const I::Table* t, unsigned int arraySize, unsigned int hashSize) {
  WorkMeter* meter = t_meter;
  if (meter == nullptr || hashSize <= (1u << kFreeLogNodes)) return;
  unsigned logNodes = 0;
  while (logNodes < 31 && (1u << logNodes) < hashSize) ++logNodes;
  std::vector<std::uint32_t>& positions = t_positions;
  positions.clear();
  try {
    if (t->lastFree != nullptr) {  // a hash part of its own, not the shared empty node
      for (std::size_t i = 0; i < NodeCount(t); ++i) {
        const I::Node& node = t->nodes[i];
        if ((node.valueTag & 0x0F) == I::kTagNil) continue;
        if (node.keyTag == I::kTagInteger && static_cast<lua_Unsigned>(node.key.integer) - 1u < arraySize) continue;
        const std::size_t position = StablePosition(logNodes, node.keyTag, node.key);
        if (position != kNoPosition) positions.push_back(static_cast<std::uint32_t>(position));
      }
    }
    const unsigned int oldArray = luaH_realasize(t);
    for (unsigned int i = arraySize; i < oldArray; ++i) {
      if ((t->array[i].tag & 0x0F) == I::kTagNil) continue;
      positions.push_back(static_cast<std::uint32_t>(IntegerPosition(logNodes, static_cast<lua_Integer>(i) + 1)));
    }
  } catch (...) {
    return;  // no memory to count with: the resize goes on uncounted
  }
  std::sort(positions.begin(), positions.end());
  std::uint64_t units = positions.size() / kSlotsTraversedPerUnit;
  for (std::size_t i = 0; i < positions.size();) {
    std::size_t j = i;
    while (j < positions.size() && positions[j] == positions[i]) ++j;
    const std::uint64_t run = j - i;
    if (run > kFreeChainKeys) units += (run - kFreeChainKeys) * (run - kFreeChainKeys - 1) / 2;
    i = j;
  }
  Charge(units);
  StopInCallIfRequested(L);
}

// --- Weak keys

struct WeakKeyRule {
  lua_State* state = nullptr;
  const void* modeName = nullptr;  // the state's interned "__mode", which the collector passes
  std::vector<const void*> trusted;
};
thread_local std::vector<WeakKeyRule> t_weakKeyRules;
thread_local bool t_dropWeakKeys = false;

const void* ModeName(lua_State* L) {
  lua_pushliteral(L, "__mode");
  const char* text = lua_tostring(L, -1);
  lua_pop(L, 1);
  return text - I::kStringHeader;
}

bool KeepsKeysStrong(const I::Table* metatable, const I::TString* name) {
  for (const WeakKeyRule& rule : t_weakKeyRules) {
    if (rule.modeName != name) continue;
    return std::find(rule.trusted.begin(), rule.trusted.end(), metatable) == rule.trusted.end();
  }
  return false;
}

// --- Seeded states

// lstring.c's luaS_hash, which interns every short text: the check that a seed was put in place.
unsigned int StringHash(const char* text, std::size_t length, unsigned int seed) {
  unsigned int h = seed ^ static_cast<unsigned int>(length);
  for (; length > 0; --length) h ^= ((h << 5) + (h >> 2) + static_cast<unsigned char>(text[length - 1]));
  return h;
}

// The fields of the global state that lua_newstate has set by the time it allocates the stack,
// counted from the allocator field: the block's size, no debt, an empty string table, a nil
// registry, and an integer 0 as its nil value while the state is built. Only when all of them
// read so is the word after them the seed.
constexpr std::size_t kTotalBytesOffset = 16;
constexpr std::size_t kDebtOffset = 24;
constexpr std::size_t kStringTableOffset = 48;  // buckets, count, size: 16 bytes of zeros
constexpr std::size_t kRegistryTagOffset = 72;
constexpr std::size_t kNilValueOffset = 80;

struct SeedingAllocator {
  lua_Alloc allocate;
  void* ud;
  unsigned int seed;
  int calls = 0;
  void* block = nullptr;  // the state's own block, the first one allocated
  std::size_t blockSize = 0;
  bool seeded = false;
};

bool IsGlobalStateBeingBuilt(const unsigned char* g, std::size_t blockSize) {
  std::int64_t totalBytes = 0;
  std::int64_t debt = 0;
  std::memcpy(&totalBytes, g + kTotalBytesOffset, sizeof totalBytes);
  std::memcpy(&debt, g + kDebtOffset, sizeof debt);
  if (totalBytes != static_cast<std::int64_t>(blockSize) || debt != 0) return false;
  for (std::size_t i = 0; i < 16; ++i)
    if (g[kStringTableOffset + i] != 0) return false;
  I::TValue nilValue;
  std::memcpy(&nilValue, g + kNilValueOffset, sizeof nilValue);
  return g[kRegistryTagOffset] == I::kTagNil && nilValue.tag == I::kTagInteger && nilValue.value.integer == 0;
}

void* SeedingAllocate(void* ud, void* ptr, std::size_t osize, std::size_t nsize) {
  auto* seeding = static_cast<SeedingAllocator*>(ud);
  void* result = seeding->allocate(seeding->ud, ptr, osize, nsize);
  if (seeding->calls++ == 0) {
    seeding->block = result;
    seeding->blockSize = nsize;
    return result;
  }
  if (seeding->calls != 2) return result;
  // The second allocation is the state's stack: the global state has its allocator and seed by
  // now and no text exists yet. The allocator's two fields mark where the global state begins.
  // Nothing is written unless the fields around the seed read as this build expects; the state
  // then keeps this allocator and NewSeededState refuses it.
  auto* words = static_cast<unsigned char*>(seeding->block);
  for (std::size_t at = 0; at + I::kSeedOffset + sizeof(unsigned int) <= seeding->blockSize; at += sizeof(void*)) {
    lua_Alloc function = nullptr;
    void* data = nullptr;
    std::memcpy(&function, words + at, sizeof function);
    std::memcpy(&data, words + at + sizeof(void*), sizeof data);
    if (function != &SeedingAllocate || data != seeding) continue;
    if (!IsGlobalStateBeingBuilt(words + at, seeding->blockSize)) return result;
    std::memcpy(words + at + I::kSeedOffset, &seeding->seed, sizeof seeding->seed);
    std::memcpy(words + at, &seeding->allocate, sizeof seeding->allocate);
    std::memcpy(words + at + sizeof(void*), &seeding->ud, sizeof seeding->ud);
    seeding->seeded = true;
    return result;
  }
  return result;
}

// --- The check of the interpreter against what the meter reads

void* CheckAllocate(void*, void* ptr, std::size_t, std::size_t size) {
  if (size == 0) {
    std::free(ptr);
    return nullptr;
  }
  return std::realloc(ptr, size);
}

const I::TString* StringAt(lua_State* L, int index) {
  return reinterpret_cast<const I::TString*>(lua_tostring(L, index) - I::kStringHeader);
}

// Whether every key of the hash part of the table at the top of `L` is on the chain of the main
// position the meter computes for it, and the table holds `keys` of them, all of a stable hash.
bool ChainsAreTheMeters(lua_State* L, std::size_t keys, unsigned logNodes) {
  const auto* t = static_cast<const I::Table*>(lua_topointer(L, -1));
  if (t->logNodes != logNodes || t->lastFree == nullptr) return false;
  const std::size_t count = NodeCount(t);
  std::size_t found = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const I::Node& node = t->nodes[i];
    if ((node.valueTag & 0x0F) == I::kTagNil) continue;
    ++found;
    const std::size_t position = StablePosition(t->logNodes, node.keyTag, node.key);
    if (position >= count) return false;
    bool reached = false;
    std::size_t at = position;
    for (std::size_t steps = 0; steps < count; ++steps) {
      if (at == i) {
        reached = true;
        break;
      }
      const int next = t->nodes[at].next;
      if (next == 0) break;
      const auto to = static_cast<std::ptrdiff_t>(at) + next;
      if (to < 0 || static_cast<std::size_t>(to) >= count) return false;
      at = static_cast<std::size_t>(to);
    }
    if (!reached) return false;
  }
  return found == keys;
}

// What the meter reads of the interpreter, compared with what the interpreter reports through
// its API: texts, tables and their array and hash parts, the main position of each kind of key
// with a stable hash, and the weak-key rule. The empty text when all of it holds.
std::string CheckInterpreter() {
  lua_State* L = lua_newstate(&CheckAllocate, nullptr);
  if (L == nullptr) return "no memory to check the Lua interpreter";
  std::string mismatch;
  auto expect = [&](bool holds, const char* what) {
    if (!holds && mismatch.empty()) mismatch = what;
  };
  // Texts: the header before the bytes, tags and lengths.
  lua_pushliteral(L, "short");
  const I::TString* shortText = StringAt(L, -1);
  expect(shortText->tag == I::kTagShortString && shortText->shortLength == 5, "short texts");
  const std::string longBytes(100, 'x');
  lua_pushlstring(L, longBytes.data(), longBytes.size());
  const I::TString* longText = StringAt(L, -1);
  expect(longText->tag == I::kTagLongString && longText->longLength == longBytes.size(), "long texts");
  lua_pop(L, 2);
  // The array part and its values.
  lua_createtable(L, 10, 0);
  for (int i = 1; i <= 10; ++i) {
    lua_pushinteger(L, i * 3);
    lua_rawseti(L, -2, i);
  }
  {
    const auto* t = static_cast<const I::Table*>(lua_topointer(L, -1));
    expect(luaH_realasize(t) == 10 && t->array[4].tag == I::kTagInteger && t->array[4].value.integer == 15,
           "the array part of tables");
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setmetatable(L, -3);
    expect(t->metatable == lua_topointer(L, -1), "the metatable of tables");
    lua_pop(L, 2);
  }
  // Integer keys that share one main position in a hash part of 128 nodes.
  lua_newtable(L);
  for (int i = 1; i <= 100; ++i) {
    lua_pushboolean(L, 1);
    lua_rawseti(L, -2, static_cast<lua_Integer>(i) * 127);
  }
  expect(ChainsAreTheMeters(L, 100, 7), "the chains of integer keys");
  lua_pop(L, 1);
  // Every kind of key with a stable hash in one table.
  lua_newtable(L);
  std::size_t keys = 0;
  for (int i = 0; i < 40; ++i) {
    lua_pushnumber(L, i + 0.5);
    lua_pushinteger(L, i);
    lua_rawset(L, -3);
    const std::string text = "key" + std::to_string(i);
    lua_pushinteger(L, i);
    lua_setfield(L, -2, text.c_str());
    const std::string longKey = longBytes + std::to_string(i);
    lua_pushlstring(L, longKey.data(), longKey.size());
    lua_pushinteger(L, i);
    lua_rawset(L, -3);
    lua_pushinteger(L, i);
    lua_rawseti(L, -2, -1000 - i);
    keys += 4;
  }
  for (const int b : {0, 1}) {
    lua_pushboolean(L, b);
    lua_pushinteger(L, b);
    lua_rawset(L, -3);
    ++keys;
  }
  expect(ChainsAreTheMeters(L, keys, 8), "the main positions of keys");
  lua_pop(L, 1);
  // The weak-key rule: the keys stay, and go once the state is forgotten.
  KeepWeakKeysStrong(L);
  lua_newtable(L);
  lua_createtable(L, 0, 1);
  lua_pushliteral(L, "k");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  for (int i = 0; i < 10; ++i) {
    lua_newtable(L);
    lua_pushinteger(L, i);
    lua_rawset(L, -3);
  }
  auto entries = [L] {
    int n = 0;
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
      ++n;
      lua_pop(L, 1);
    }
    return n;
  };
  lua_gc(L, LUA_GCCOLLECT);
  expect(entries() == 10, "the collector's weak-key rule");
  ForgetState(L);
  lua_gc(L, LUA_GCCOLLECT);
  expect(entries() == 0, "the collector's weak keys");
  lua_close(L);
  return mismatch;
}

[[noreturn]] void RefuseInterpreter(const std::string& what) {
  throw std::runtime_error("The Lua interpreter of this build does not lay out or hash its values as the work meter "
                           "reads them (" + what + "): level scripts cannot be run with a budget that holds.");
}

}  // namespace

WorkMeter* CurrentWorkMeter() noexcept { return t_meter; }

WorkMeterScope::WorkMeterScope(WorkMeter* meter) noexcept : m_previous(t_meter) { t_meter = meter; }
WorkMeterScope::~WorkMeterScope() { t_meter = m_previous; }

const std::string& InterpreterMismatch() {
  static const std::string mismatch = CheckInterpreter();
  return mismatch;
}

lua_State* NewSeededState(lua_Alloc allocate, void* ud, unsigned int seed) {
  if (!InterpreterMismatch().empty()) RefuseInterpreter(InterpreterMismatch());
  SeedingAllocator seeding{allocate, ud, seed};
  lua_State* L = lua_newstate(&SeedingAllocate, &seeding);
  if (L == nullptr) return nullptr;
  // Every short text is interned by its hash under the state's seed: one of them shows the seed.
  bool holds = seeding.seeded && lua_getallocf(L, nullptr) == allocate;
  if (holds) {
    lua_pushliteral(L, "seed");
    holds = StringAt(L, -1)->hash == StringHash("seed", 4, seed);
    lua_pop(L, 1);
  }
  if (!holds) {
    lua_close(L);  // with the allocator it was made with, whichever that still is
    RefuseInterpreter("the string hash seed");
  }
  return L;
}

void KeepWeakKeysStrong(lua_State* L) {
  ForgetState(L);
  t_weakKeyRules.push_back({L, ModeName(L), {}});
}

void TrustWeakKeys(lua_State* L, int index) {
  const void* metatable = lua_topointer(L, index);
  for (WeakKeyRule& rule : t_weakKeyRules)
    if (rule.state == L) rule.trusted.push_back(metatable);
}

void ForgetState(lua_State* L) {
  std::erase_if(t_weakKeyRules, [L](const WeakKeyRule& rule) { return rule.state == L; });
}

}  // namespace VORN::Platform::Lua

// --- The redirected references, by the archive member that makes them

namespace I = VORN::Platform::Lua::Internals;
using VORN::Platform::Lua::Charge;
using VORN::Platform::Lua::ChargeIntegerKey;
using VORN::Platform::Lua::ChargeKey;
using VORN::Platform::Lua::ChargeStringKey;
using VORN::Platform::Lua::StopInCallIfRequested;

extern "C" {

// Virtual machine (lvm.o) and C API (lapi.o): table look-ups.
const I::TValue* VornLua_TableGet(I::Table* t, const I::TValue* key) {
  ChargeKey(t, key);
  return luaH_get(t, key);
}

const I::TValue* VornLua_TableGetInt(I::Table* t, lua_Integer key) {
  if (t->logNodes > VORN::Platform::Lua::kFreeLogNodes) ChargeIntegerKey(t, key);
  return luaH_getint(t, key);
}

const I::TValue* VornLua_TableGetShortString(I::Table* t, I::TString* key) {
  if (t->logNodes > VORN::Platform::Lua::kFreeLogNodes) VORN::Platform::Lua::ChargeChain(t, key->hash & ((std::size_t{1} << t->logNodes) - 1));
  return luaH_getshortstr(t, key);
}

const I::TValue* VornLua_TableGetString(I::Table* t, I::TString* key) {
  ChargeStringKey(t, key);
  return luaH_getstr(t, key);
}

// Every resize of a table (ltable.o's own rehash too), before it is made.
void VornLua_Real_luaH_resize(lua_State* L, I::Table* t, unsigned int arraySize, unsigned int hashSize);
void luaH_resize(lua_State* L, I::Table* t, unsigned int arraySize, unsigned int hashSize) {
  VORN::Platform::Lua::ChargeResize(L, t, arraySize, hashSize);
  VornLua_Real_luaH_resize(L, t, arraySize, hashSize);
}

// lapi.o: lua_rawset and lua_rawseti look the key up before they set it.
void VornLua_TableSet(lua_State* L, I::Table* t, const I::TValue* key, I::TValue* value) {
  ChargeKey(t, key);
  StopInCallIfRequested(L);
  luaH_set(L, t, key, value);
}

void VornLua_TableSetInt(lua_State* L, I::Table* t, lua_Integer key, I::TValue* value) {
  if (t->logNodes > VORN::Platform::Lua::kFreeLogNodes) ChargeIntegerKey(t, key);
  StopInCallIfRequested(L);
  luaH_setint(L, t, key, value);
}

// lapi.o: lua_next finds the key it goes on from.
int VornLua_TableNext(lua_State* L, I::Table* t, void* key) {
  const auto* value = static_cast<const I::TValue*>(key);
  if (value->tag != I::kTagNil) ChargeKey(t, value);
  StopInCallIfRequested(L);
  return luaH_next(L, t, key);
}

// The compiler's constant and string tables (lcode.o, llex.o), after each new key.
void VornLua_CompilerTableSet(lua_State* L, I::Table* t, const I::TValue* key, const I::TValue* slot, I::TValue* value) {
  luaH_finishset(L, t, key, slot, value);
  StopInCallIfRequested(L);
}

// lvm.o: the metamethod look-ups of the machine, one per step of an __index or __newindex
// chain (and one per use of any other metamethod).
const I::TValue* VornLua_MetamethodLookup(I::Table* events, int event, I::TString* name) {
  Charge(VORN::Platform::Lua::kPerMetamethodLookup);
  return luaT_gettm(events, event, name);
}

const I::TValue* VornLua_MetamethodOfValue(lua_State* L, const I::TValue* o, int event) {
  Charge(VORN::Platform::Lua::kPerMetamethodLookup);
  return luaT_gettmbyobj(L, o, event);
}

// lvm.o: `...` copies every extra argument when all of them are asked for, and leaves the top
// of the stack after the last one.
void VornLua_GetVarargs(lua_State* L, void* callInfo, void* where, int wanted) {
  luaT_getvarargs(L, callInfo, where, wanted);
  if (wanted < 0) Charge(static_cast<std::uint64_t>(lua_gettop(L)));
}

// lvm.o: every instruction while a hook is set; a requested stop is made there.
int VornLua_TraceExec(lua_State* L, const void* pc) {
  VORN::Platform::Lua::WorkMeter* meter = VORN::Platform::Lua::t_meter;
  if (meter != nullptr && meter->stopRequested && meter->stopAtInstruction != nullptr) [[unlikely]]
    meter->stopAtInstruction(*meter, L);
  return luaG_traceexec(L, pc);
}

// lvm.o: the order of texts, byte by byte as in the "C" locale whatever the process locale,
// charged by the bytes compared.
int VornLua_strcoll(const char* a, const char* b) {
  std::size_t i = 0;
  while (a[i] == b[i] && a[i] != '\0') ++i;
  Charge(i / VORN::Platform::Lua::kBytesOrderedPerUnit);
  return static_cast<int>(static_cast<unsigned char>(a[i])) - static_cast<int>(static_cast<unsigned char>(b[i]));
}

// lstring.o: equality of long texts, and the interning of short ones, which compares the new text
// with each text of its length in its bucket of the string table.
int VornLua_memcmp(const void* a, const void* b, std::size_t n) {
  // A call per text of the same length in the bucket (with the seed fixed, texts can be made to
  // share one), plus the bytes compared.
  Charge(1 + n / VORN::Platform::Lua::kBytesComparedPerUnit);
  return std::memcmp(a, b, n);
}

// lvm.o and lapi.o: reading a text as a number (arithmetic on texts, tonumber, lua_stringtonumber)
// skips its spaces and reads its digits, charged by the bytes read.
std::size_t VornLua_StringToNumber(const char* text, I::TValue* result) {
  const std::size_t size = luaO_str2num(text, result);
  const std::size_t scanned = size != 0 ? size - 1 : std::strlen(text);
  Charge(scanned / VORN::Platform::Lua::kBytesReadPerUnit);
  return size;
}

// ltablib.o: the element accesses of concat, unpack and move stop there once the budget is out.
int VornLua_TableLibraryGetI(lua_State* L, int index, lua_Integer n) {
  const int type = lua_geti(L, index, n);
  StopInCallIfRequested(L);
  return type;
}

void VornLua_TableLibrarySetI(lua_State* L, int index, lua_Integer n) {
  lua_seti(L, index, n);
  StopInCallIfRequested(L);
}

// lgc.o: the mode of a table being traversed, read as the metatable's __mode...
const I::TValue* VornLua_CollectorMetamethod(I::Table* events, int event, I::TString* name) {
  const I::TValue* tm = luaT_gettm(events, event, name);
  if (event == I::kEventMode) VORN::Platform::Lua::t_dropWeakKeys = tm != nullptr && VORN::Platform::Lua::KeepsKeysStrong(events, name);
  return tm;
}

// ...and then searched for 'k' and 'v' (right after the look-up above).
char* VornLua_CollectorStrchr(const char* text, int c) {
  if (c == 'k' && VORN::Platform::Lua::t_dropWeakKeys) return nullptr;
  return const_cast<char*>(std::strchr(text, c));
}

// lgc.o: each traversal and clearing of a table asks for its array size first.
unsigned int VornLua_CollectorTableSize(const I::Table* t) {
  const unsigned int size = luaH_realasize(t);
  Charge((static_cast<std::uint64_t>(size) + VORN::Platform::Lua::NodeCount(t)) / VORN::Platform::Lua::kSlotsTraversedPerUnit);
  return size;
}

}  // extern "C"
