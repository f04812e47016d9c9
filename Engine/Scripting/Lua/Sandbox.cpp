#include "Engine/Scripting/Lua/Sandbox.h"

#include <cstdlib>
#include <limits>

#include <lua.hpp>

namespace VORN::Scenes::LevelPlayer::Detail {

// --- Creation numbers

std::size_t BirthTable::Home(const void* address) const noexcept {
  auto x = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(address));
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  return static_cast<std::size_t>(x) & (m_slots.size() - 1);
}

std::uint64_t BirthTable::Find(const void* address) const noexcept {
  if (m_slots.empty()) return 0;
  for (std::size_t i = Home(address);; i = Next(i)) {
    if (m_slots[i].address == address) return m_slots[i].birth;
    if (m_slots[i].address == nullptr) return 0;
  }
}

void BirthTable::Set(const void* address, std::uint64_t birth) {
  if ((m_count + 1) * 2 > m_slots.size()) Grow();
  std::size_t i = Home(address);
  while (m_slots[i].address != nullptr && m_slots[i].address != address) i = Next(i);
  if (m_slots[i].address == nullptr) ++m_count;
  m_slots[i] = {address, birth};
}

void BirthTable::Erase(const void* address) noexcept {
  if (m_slots.empty()) return;
  std::size_t hole = Home(address);
  while (m_slots[hole].address != address) {
    if (m_slots[hole].address == nullptr) return;
    hole = Next(hole);
  }
  // Entries after the hole that could not take their home slot move back into it.
  for (std::size_t i = Next(hole); m_slots[i].address != nullptr; i = Next(i)) {
    const std::size_t home = Home(m_slots[i].address);
    const bool staysPut = hole < i ? hole < home && home <= i : hole < home || home <= i;
    if (staysPut) continue;
    m_slots[hole] = m_slots[i];
    hole = i;
  }
  m_slots[hole] = {};
  --m_count;
}

void BirthTable::Grow() {
  std::vector<Slot> old(m_slots.empty() ? std::size_t{1024} : m_slots.size() * 2);
  old.swap(m_slots);
  for (const Slot& slot : old) {
    if (slot.address == nullptr) continue;
    std::size_t i = Home(slot.address);
    while (m_slots[i].address != nullptr) i = Next(i);
    m_slots[i] = slot;
  }
}

// --- Work

bool WorkBudget::Spend(std::uint64_t units) noexcept {
  if (stopped) return false;
  call = units > std::numeric_limits<std::uint64_t>::max() - call ? std::numeric_limits<std::uint64_t>::max() : call + units;
  const bool tickOver = callCountsForTick && (tick >= tickLimit || call > tickLimit - tick);
  if (call > callLimit || tickOver) stopped = true;
  return !stopped;
}

namespace {

void WorkHook(lua_State* L, lua_Debug* ar);

// Raises the error of the budget that ran out. From here on every instruction of the call fails,
// so that no pcall of the script can keep it going.
[[noreturn]] void RaiseOverBudget(lua_State* L, const WorkBudget& work) {
  lua_sethook(L, &WorkHook, LUA_MASKCOUNT, 1);
  if (work.CallOver())
    luaL_error(L, "Script stopped: it ran more than %I instructions in one call (an endless loop?)",
               static_cast<lua_Integer>(work.callLimit));
  luaL_error(L, "Script stopped: the scripts of this tick ran more than %I instructions",
             static_cast<lua_Integer>(work.tickLimit));
  std::abort();  // luaL_error does not return
}

void WorkHook(lua_State* L, lua_Debug* /*ar*/) {
  Sandbox* sandbox = SandboxOf(L);
  if (sandbox == nullptr) return;
  WorkBudget& work = sandbox->work;
  const std::uint64_t units = static_cast<std::uint64_t>(lua_gethookcount(L)) + work.bytes / WorkCosts::BytesPerInstruction +
                              sandbox->meter.pending;
  sandbox->meter.pending = 0;
  work.bytes %= WorkCosts::BytesPerInstruction;
  if (!work.Spend(units)) {
    sandbox->meter.stopRequested = true;  // every thread of the call stops at its next instruction
    RaiseOverBudget(L, work);
  }
  // A coroutine that was stopped in an earlier call counts in the usual steps again.
  if (lua_gethookcount(L) != WorkHookInterval) StartWorkHook(L);
}

}  // namespace

void StartWorkHook(lua_State* L) { lua_sethook(L, &WorkHook, LUA_MASKCOUNT, WorkHookInterval); }

void ChargeWork(lua_State* L, std::uint64_t units) {
  Sandbox* sandbox = SandboxOf(L);
  if (sandbox == nullptr) return;
  units += sandbox->meter.pending;
  sandbox->meter.pending = 0;
  if (!sandbox->work.Spend(units)) {
    sandbox->meter.stopRequested = true;
    RaiseOverBudget(L, sandbox->work);
  }
}

void ChargeHostWork(lua_State* L, std::uint64_t units) noexcept {
  if (Sandbox* sandbox = SandboxOf(L)) sandbox->work.Spend(units);
}

// --- The meter

void TakeMeteredWork(Sandbox& sandbox) noexcept {
  const std::uint64_t units = sandbox.meter.pending;
  sandbox.meter.pending = 0;
  if (units != 0) sandbox.work.Spend(units);
  if (sandbox.work.stopped) sandbox.meter.stopRequested = true;
}

void PrepareMeter(Sandbox& sandbox) {
  Platform::Lua::WorkMeter& meter = sandbox.meter;
  meter.owner = &sandbox;
  meter.overflow = [](Platform::Lua::WorkMeter& m) { TakeMeteredWork(*static_cast<Sandbox*>(m.owner)); };
  // At an instruction the hook fires at once and fails it as the budget's hook does.
  meter.stopAtInstruction = [](Platform::Lua::WorkMeter& m, lua_State* L) {
    if (SandboxOf(L) == m.owner) lua_sethook(L, &WorkHook, LUA_MASKCOUNT, 1);
  };
  // Inside a library function or the compiler: only while script code runs (host code, which
  // holds C++ objects, stops at the script's next instruction instead).
  meter.stopInCall = [](Platform::Lua::WorkMeter& m, lua_State* L) {
    auto* sandbox = static_cast<Sandbox*>(m.owner);
    if (SandboxOf(L) == sandbox && sandbox->enforce && sandbox->work.stopped) RaiseOverBudget(L, sandbox->work);
  };
}

// --- Memory

void* SandboxAllocate(void* ud, void* ptr, std::size_t osize, std::size_t nsize) noexcept {
  auto* sandbox = static_cast<Sandbox*>(ud);
  const std::size_t old = ptr != nullptr ? osize : 0;  // without a block, osize tells the object kind
  if (nsize == 0) {
    if (ptr != nullptr) sandbox->births.Erase(ptr);
    std::free(ptr);
    sandbox->used -= old;
    return nullptr;
  }
  if (sandbox->enforce && nsize > old && sandbox->used - old + nsize > sandbox->limit) {
    // The interpreter answers a refusal with a full collection and tries again: that work is
    // charged in proportion to the memory it walks.
    sandbox->work.bytes += sandbox->used / WorkCosts::CollectedBytesPerInstruction * WorkCosts::BytesPerInstruction;
    return nullptr;
  }
  void* block = std::realloc(ptr, nsize);
  if (block == nullptr) return nullptr;
  if (ptr == nullptr && (osize == LUA_TTABLE || osize == LUA_TFUNCTION || osize == LUA_TUSERDATA || osize == LUA_TTHREAD)) {
    try {
      sandbox->births.Set(block, sandbox->nextBirth++);
    } catch (...) {
      std::free(block);
      return nullptr;
    }
  }
  if (nsize > old) sandbox->work.bytes += nsize - old;
  sandbox->used = sandbox->used - old + nsize;
  return block;
}

Sandbox* SandboxOf(lua_State* L) noexcept {
  void* ud = nullptr;
  return lua_getallocf(L, &ud) == &SandboxAllocate ? static_cast<Sandbox*>(ud) : nullptr;
}

// --- Identities

namespace {

// The address the allocator knows the value at `index` by.
const void* BlockOf(lua_State* L, int index) noexcept {
  const void* address = lua_topointer(L, index);
  // A coroutine's pointer is its state, which sits right after the extra space of its block.
  if (lua_type(L, index) == LUA_TTHREAD) address = static_cast<const char*>(address) - LUA_EXTRASPACE;
  return address;
}

}  // namespace

std::uint64_t IdentityOf(lua_State* L, int index) noexcept {
  const Sandbox* sandbox = SandboxOf(L);
  if (sandbox == nullptr) return 0;
  switch (lua_type(L, index)) {
    case LUA_TTABLE:
    case LUA_TFUNCTION:
    case LUA_TUSERDATA:
    case LUA_TTHREAD: return sandbox->births.Find(BlockOf(L, index));
    default: return 0;
  }
}

void RecordFunction(lua_State* L, int index) {
  Sandbox* sandbox = SandboxOf(L);
  if (sandbox == nullptr || !lua_iscfunction(L, index)) return;
  const void* address = lua_topointer(L, index);
  if (sandbox->births.Find(address) == 0) sandbox->births.Set(address, sandbox->nextBirth++);
}

}  // namespace VORN::Scenes::LevelPlayer::Detail
