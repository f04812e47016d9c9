#pragma once
// Work the Lua interpreter does that its instruction count does not show, for states whose work
// is budgeted (level scripts): the interpreter's own steps that are not made of instructions are
// counted by the redirected references of the Lua archive (LuaMemberImports.txt) into the work
// meter of the running thread, and a meter that runs over stops the running script at its next
// instruction, or at once where the interpreter is in a place that may raise. What is counted,
// in units of about one instruction's time:
// - table look-ups by the chain of keys they walk, in the virtual machine, the C API and the
//   compiler (a chain is counted by its keys that hash the same in every run: numbers, texts and
//   booleans, never objects, whose places follow their addresses), and each metamethod look-up
//   of the machine (so a chain of `__index` tables costs what it walks);
// - the values `...` copies, the bytes of long texts compared for equality and of texts ordered
//   by `<`, and of texts read as numbers;
// - the collector's traversal of tables, by their slots.
// Nothing here reads a clock, so the counts are the same in every run, on every machine.
//
// The same redirection keeps two determinism rules for states made here: their string hash seed
// is fixed (NewSeededState), and the collector keeps the keys of their weak-keyed tables strong
// unless the metatable was trusted (TrustWeakKeys), since converging the weak keys of chained
// tables takes the collector time in the square of the chain, in one step no budget can cut.

#include <cstdint>
#include <string>

#include <lua.hpp>

namespace VORN::Platform::Lua {

// The meter of one budgeted interpreter. Its owner installs it (WorkMeterScope) while the
// interpreter runs on this thread, and takes `pending` when it counts its own work.
struct WorkMeter {
  // Units counted since the owner last took them.
  std::uint64_t pending = 0;
  // Once `pending` reaches this, `overflow` is called to take them.
  std::uint64_t threshold = 4096;
  // Takes `pending` into the owner's budget; sets `stopRequested` when the budget is over.
  void (*overflow)(WorkMeter& meter) = nullptr;
  // Set by the owner when its budget ran out: the script running on `L` must stop.
  bool stopRequested = false;
  // Called at the next instruction of a script (L is the running thread) while `stopRequested`
  // is set; the owner makes the instruction fail.
  void (*stopAtInstruction)(WorkMeter& meter, lua_State* L) = nullptr;
  // Called inside a library function or the compiler (on its thread L) while `stopRequested`
  // is set; the owner raises its error there when that is safe for it, or returns.
  void (*stopInCall)(WorkMeter& meter, lua_State* L) = nullptr;
  void* owner = nullptr;

  void Charge(std::uint64_t units) noexcept {
    pending += units;
    if (pending >= threshold && overflow != nullptr) overflow(*this);
  }
};

// The meter installed on this thread, or nullptr.
WorkMeter* CurrentWorkMeter() noexcept;

// Installs `meter` on this thread for its lifetime, restoring the previous one after.
class WorkMeterScope {
 public:
  explicit WorkMeterScope(WorkMeter* meter) noexcept;
  ~WorkMeterScope();
  WorkMeterScope(const WorkMeterScope&) = delete;
  WorkMeterScope& operator=(const WorkMeterScope&) = delete;

 private:
  WorkMeter* m_previous;
};

// lua_newstate with the string hash seed `seed` instead of one drawn from the clock and the
// addresses of the process: the order in which lua_next walks text keys, and the chains the
// meter counts, are then the same in every run. Throws std::runtime_error, and makes no state,
// when the interpreter is not the one the meter reads (InterpreterMismatch) or the seed could not
// be put in place; nullptr when there is no memory.
lua_State* NewSeededState(lua_Alloc allocate, void* ud, unsigned int seed);

// What of the interpreter the meter reads (the layout of texts and tables, where each kind of key
// goes in a table, the weak-key rule) differs from what this process's interpreter does, checked
// once through its API; empty when nothing does. A Lua build that lays out or hashes its values
// otherwise would be counted wrongly, so no budgeted state is made on it.
const std::string& InterpreterMismatch();

// The collector keeps the keys of the weak-keyed tables of `L` strong (weak values stay weak)
// unless their metatable is trusted; lasts until ForgetState. Call on the thread that runs `L`.
void KeepWeakKeysStrong(lua_State* L);
// Lets the metatable at `index` of `L` make weak keys (it must stay alive as long as `L`, and
// no script may reach it).
void TrustWeakKeys(lua_State* L, int index);
// Drops what KeepWeakKeysStrong and TrustWeakKeys recorded for `L` (before it closes).
void ForgetState(lua_State* L);

}  // namespace VORN::Platform::Lua
