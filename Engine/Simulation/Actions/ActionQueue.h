#pragma once
// ActionQueue: the first-in, first-out queue of action records. A ring over one block that
// doubles when full, so queuing and taking allocate nothing per record once the block has
// grown to the largest backlog. Single-threaded; records come out in the order they went in.

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "Engine/Simulation/Actions/Action.h"

namespace VORN::Engine::Simulation {

class ActionQueue {
 public:
  explicit ActionQueue(std::size_t initialCapacity = 1024) { Grow(RoundUp(initialCapacity)); }

  std::size_t Count() const noexcept { return m_count; }
  bool IsEmpty() const noexcept { return m_count == 0; }
  std::size_t Capacity() const noexcept { return m_capacity; }

  void Enqueue(const Action& action) {
    if (m_count == m_capacity) {
      // `action` may live inside the block about to be replaced.
      const Action copy = action;
      Grow(m_capacity * 2);
      Place(copy);
      return;
    }
    Place(action);
  }

  // Moves the oldest record into `out`; false when empty.
  bool TryDequeue(Action& out) noexcept {
    if (m_count == 0) return false;
    std::memcpy(static_cast<void*>(&out), &m_items[m_head], sizeof(Action));
    m_head = (m_head + 1) & (m_capacity - 1);
    --m_count;
    return true;
  }

  // The oldest record, in place; valid until PopFront, even when records are queued meanwhile
  // (growths keep the previous blocks alive until PopFront). Requires a non-empty queue.
  const Action& Front() const noexcept { return m_items[m_head]; }
  void PopFront() noexcept {
    m_head = (m_head + 1) & (m_capacity - 1);
    --m_count;
    if (!m_retired.empty()) m_retired.clear();
  }

  void Clear() noexcept {
    m_head = 0;
    m_count = 0;
  }

 private:
  void Place(const Action& action) noexcept {
    std::memcpy(static_cast<void*>(&m_items[(m_head + m_count) & (m_capacity - 1)]), &action, sizeof(Action));
    ++m_count;
  }

  static std::size_t RoundUp(std::size_t n) noexcept {
    std::size_t capacity = 16;
    while (capacity < n) capacity *= 2;
    return capacity;
  }

  void Grow(std::size_t capacity) {
    auto items = std::make_unique<Action[]>(capacity);
    for (std::size_t i = 0; i < m_count; ++i) items[i] = m_items[(m_head + i) & (m_capacity - 1)];
    if (m_items) m_retired.push_back(std::move(m_items));
    m_items = std::move(items);
    m_capacity = capacity;
    m_head = 0;
  }

  std::unique_ptr<Action[]> m_items;
  std::vector<std::unique_ptr<Action[]>> m_retired;  // blocks replaced since the last PopFront
  std::size_t m_capacity = 0;
  std::size_t m_head = 0;
  std::size_t m_count = 0;
};

}  // namespace VORN::Engine::Simulation
