#pragma once
// What the level interpreter's own C functions share with the engine: the memory the interpreter
// holds and its limit, the creation numbers of its objects, and the budget of script work. All of
// it is the user data of the interpreter's allocator, so every C function of a level state
// reaches it with SandboxOf (and a state the engine did not make gives nullptr).
//
// Work is counted in instructions: the interpreter's own, counted by a hook, plus what library
// functions and allocations are charged as, in proportion to what they do (WorkCosts), plus what
// the interpreter does inside single instructions and API calls (look-up chains, `...`, long
// texts, the collector's traversals), counted by the work meter of platform/lua. Nothing
// is timed, so the point where a budget runs out is the same on every machine and in every
// replay of a game.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/lua/LuaWork.h"

struct lua_State;

namespace VORN::Scenes::LevelPlayer::Detail {

// What work costs, in instructions. Each rate was set so that a unit of it takes about the time
// of one instruction of the interpreter (some nanoseconds on a desktop), measured by running
// each kind of work in a loop until the budget stopped it.
struct WorkCosts {
  static constexpr std::uint64_t BytesPerInstruction = 16;          // memory allocated (then written)
  static constexpr std::uint64_t BytesScannedPerInstruction = 256;  // read without allocating
  static constexpr std::uint64_t BytesVisitedPerInstruction = 4;    // handled byte by byte (format, upper)
  static constexpr std::uint64_t CollectedBytesPerInstruction = 8;  // a full collection, per byte held
  static constexpr std::uint64_t PerSortedKey = 100;    // an ordered traversal's set-up, per key
  static constexpr std::uint64_t PerCompiledByte = 4;   // load and chunks, per byte of source
  static constexpr std::uint64_t PerMatchStep = 1;      // pattern matching, per step
  static constexpr std::uint64_t PerElement = 1;        // a table element moved or visited
  static constexpr std::uint64_t PerConcatenated = 3;   // table.concat, per element
  static constexpr std::uint64_t PerSortPass = 3;       // table.sort, per element and merge pass
  static constexpr std::uint64_t RepetitionsPerInstruction = 2;  // string.rep, per copy
  static constexpr std::uint64_t PerConversion = 20;    // string.format, per conversion
  static constexpr std::uint64_t PerObjectText = 30;    // tostring or %s/%p of a table, function, ...
  static constexpr std::uint64_t PerHostCall = 20;      // a call of a host function (the interface)
  static constexpr std::uint64_t PerHostError = 300;    // and its failure (the host unwinds its frames)
};

// Creation numbers by address, for the allocator to keep on every object it makes: open
// addressing with linear probing, and removal by shifting the following entries back, so that
// keeping a number makes no allocation of its own (the slots only grow, by doubling). Numbers
// start at 1; 0 means none.
class BirthTable {
 public:
  std::uint64_t Find(const void* address) const noexcept;
  // Sets the number of `address` (not null); may throw std::bad_alloc, leaving the table as it was.
  void Set(const void* address, std::uint64_t birth);
  void Erase(const void* address) noexcept;

 private:
  struct Slot {
    const void* address = nullptr;
    std::uint64_t birth = 0;
  };
  std::size_t Home(const void* address) const noexcept;
  std::size_t Next(std::size_t i) const noexcept { return (i + 1) & (m_slots.size() - 1); }
  void Grow();
  std::vector<Slot> m_slots;  // a power of two in size, at most half full
  std::size_t m_count = 0;
};

// The budget of the running host call and of the running tick. A host call is one entry of the
// host into the interpreter with nothing of the interpreter's below it (calls the scripts make
// back into the host and from there into scripts again belong to it).
struct WorkBudget {
  std::uint64_t callLimit = 0;
  std::uint64_t tickLimit = 0;
  std::uint64_t call = 0;   // work of the running host call
  std::uint64_t tick = 0;   // work of the tick's finished host calls
  std::uint64_t bytes = 0;  // bytes the running call allocated that are not charged yet
  bool inTick = false;      // between the start and the end of a simulation tick
  bool callCountsForTick = false;
  bool stopped = false;     // the running call ran over: every further instruction fails

  // Adds `units` to the running call; false (and stopped) once the call or its tick is over.
  bool Spend(std::uint64_t units) noexcept;
  bool CallOver() const noexcept { return call > callLimit; }
  bool TickSpent() const noexcept { return tick >= tickLimit; }
};

struct Sandbox {
  std::size_t used = 0;
  std::size_t limit = 0;
  // The limit holds only while script code runs: host code (the engine's operations and the
  // host functions scripts call) must never meet a memory error, which would unwind past its
  // C++ objects.
  bool enforce = false;
  // The creation number of every live table, function, full userdata and coroutine, by the
  // address of its block, and of the C functions that scripts can reach: the identity of such
  // values in their texts and in traversal order, which must not follow their addresses.
  BirthTable births;
  std::uint64_t nextBirth = 1;
  WorkBudget work;
  // Installed on the thread while a host call runs (LuaScriptingEngine's HostCall); what it
  // counts is added to `work` when it fills, at each hook and when the call ends.
  Platform::Lua::WorkMeter meter;
};

// Sets up the meter of `sandbox` (its owner and what it does when it fills or must stop).
void PrepareMeter(Sandbox& sandbox);
// Adds what the meter of `sandbox` counted to the running call.
void TakeMeteredWork(Sandbox& sandbox) noexcept;
// The string hash seed of level interpreters: the same in every run (Platform::Lua::NewSeededState).
inline constexpr unsigned int kStringHashSeed = 0x564f524eu;

// The allocator of level interpreters; its user data is their Sandbox.
void* SandboxAllocate(void* ud, void* ptr, std::size_t osize, std::size_t nsize) noexcept;

// The sandbox of a level interpreter, or nullptr for any other state.
Sandbox* SandboxOf(lua_State* L) noexcept;

// Charges `units` of work to the running call and raises the budget's Lua error when that puts
// it over (or when the meter's count did). Only for C functions that hold no C++ object with a
// destructor.
void ChargeWork(lua_State* L, std::uint64_t units);
// Charges host code's work on a script's values: no error here, the call stops at its next
// instruction when this puts it over.
void ChargeHostWork(lua_State* L, std::uint64_t units) noexcept;
// Counts the interpreter's instructions of `L` (a level state or one of its coroutines, which
// inherit the count from the state that makes them) in steps of WorkHookInterval.
inline constexpr int WorkHookInterval = 1000;
void StartWorkHook(lua_State* L);

// The creation number of the value at `index` (a table, function, full userdata or coroutine
// made by a level interpreter, or one of its recorded C functions); 0 when it has none.
std::uint64_t IdentityOf(lua_State* L, int index) noexcept;
// Gives the C function at `index` a creation number unless it has one (host functions that
// scripts can reach). May throw std::bad_alloc.
void RecordFunction(lua_State* L, int index);

}  // namespace VORN::Scenes::LevelPlayer::Detail
