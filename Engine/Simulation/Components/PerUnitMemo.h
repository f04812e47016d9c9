#pragma once
// The last result of a pure per-unit computation, kept by entity index and reused when the unit
// asks again with exactly the same inputs. A unit that walks straight or stands still repeats
// its facing work tick after tick with the very same values, and the fixed-point square roots,
// divisions and arc functions behind it are the most expensive part of its tick.
//
// Only pure computations may go through a memo: the result must depend on the inputs alone (no
// other state, no side effect). Inputs are compared with their own operator==, which for the
// fixed-point types compares the raw bits, so a reused result is bit for bit what the
// computation would give again. A stale slot (a destroyed unit, a reused index, a restored
// world) can therefore only miss, never give a wrong result; the memo is no game state and
// never enters a hash or a snapshot.

#include <cstddef>
#include <vector>

#include "platform/ecs/Entity.h"

namespace VORN::Engine::Simulation {

template <class Input, class Output>
class PerUnitMemo {
 public:
  // compute(input) for `unit`, or the result it gave for the same input the last time.
  template <class Compute>
  const Output& Get(Platform::Ecs::Entity unit, const Input& input, Compute&& compute) {
    Slot& slot = SlotOf(unit);
    if (!slot.Filled || !(slot.In == input)) {
      slot.Out = compute(input);
      slot.In = input;
      slot.Filled = true;
    }
    return slot.Out;
  }

  void Clear() noexcept { m_slots.clear(); }

 private:
  struct Slot {
    Input In{};
    Output Out{};
    bool Filled = false;
  };
  Slot& SlotOf(Platform::Ecs::Entity unit) {
    const auto index = static_cast<std::size_t>(unit.Index);
    if (index >= m_slots.size()) m_slots.resize(index + 1 + index / 2);
    return m_slots[index];
  }

  std::vector<Slot> m_slots;
};

}  // namespace VORN::Engine::Simulation
