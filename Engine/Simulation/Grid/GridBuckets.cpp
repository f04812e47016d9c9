/*
 * Implements two hash tables with linear probing, sized in powers of two so that a mask can wrap
 * the probe. GridBucketMap finds a key's newest node in m_slots and follows older ones through
 * m_nodes, while EntityStampSet marks taken slots with the current stamp. Both grow in Add before
 * probing, which leaves the free slots that end every lookup. Neither removes single entries, so
 * probe runs have no gaps.
 */
#include "Engine/Simulation/Grid/GridBuckets.h"

#include <bit>
#include <stdexcept>

namespace VORN::Engine::Simulation {

// --- GridBucketMap

void GridBucketMap::Clear() {
  // Head alone marks a slot as empty, so the old key may stay.
  for (const std::uint32_t slot : m_usedSlots) m_slots[slot].Head = -1;
  m_usedSlots.clear();
  m_nodes.clear();
}

void GridBucketMap::SetCapacity(std::int32_t capacity) {
  if (capacity > 0 && static_cast<std::size_t>(capacity) > m_nodes.capacity()) m_nodes.reserve(static_cast<std::size_t>(capacity));
}

void GridBucketMap::Rehash(std::size_t slots) {
  std::vector<SlotEntry> old(slots);
  old.swap(m_slots);
  const auto mask = static_cast<std::uint32_t>(slots - 1);
  // Moves only the slots in use and updates m_usedSlots to match, since Clear relies on it. Node
  // indices do not change, so the chains stay intact.
  for (std::uint32_t& used : m_usedSlots) {
    const SlotEntry entry = old[used];
    std::uint32_t slot = Slot(entry.Key, mask);
    while (m_slots[slot].Head >= 0) slot = (slot + 1) & mask;
    m_slots[slot] = entry;
    used = slot;
  }
}

std::int32_t GridBucketMap::Head(std::int32_t key) const noexcept {
  const auto mask = static_cast<std::uint32_t>(m_slots.size() - 1);
  for (std::uint32_t slot = Slot(key, mask);; slot = (slot + 1) & mask) {
    const SlotEntry& entry = m_slots[slot];
    if (entry.Head < 0) return -1;
    if (entry.Key == key) return entry.Head;
  }
}

void GridBucketMap::Add(std::int32_t key, std::int32_t unit) {
  // Keep at least 30% of the slots free: linear probes stay short.
  if ((m_usedSlots.size() + 1) * 10 > m_slots.size() * 7) Rehash(m_slots.size() * 2);
  if (m_nodes.size() >= static_cast<std::size_t>(INT32_MAX)) throw std::length_error("GridBucketMap: too many records");
  const auto mask = static_cast<std::uint32_t>(m_slots.size() - 1);
  std::uint32_t slot = Slot(key, mask);
  while (m_slots[slot].Head >= 0 && m_slots[slot].Key != key) slot = (slot + 1) & mask;
  SlotEntry& entry = m_slots[slot];
  if (entry.Head < 0) {
    entry.Key = key;
    m_usedSlots.push_back(slot);
  }
  // The new node points to the previous head: units 4 and then 9 under one key are walked as 9, 4.
  m_nodes.push_back(Node{unit, entry.Head});
  entry.Head = static_cast<std::int32_t>(m_nodes.size() - 1);
}

// --- EntityStampSet

void EntityStampSet::Clear() noexcept {
  m_count = 0;
  // Raising the stamp makes every slot stale at once. Stamp 0 is reserved for slots never used.
  if (++m_stamp == 0) {
    // After 2^32 clears the stamps start over: forget every old one.
    for (Slot& slot : m_slots) slot.Stamp = 0;
    m_stamp = 1;
  }
}

void EntityStampSet::Reserve(std::int32_t capacity) {
  if (capacity < 1) capacity = 1;
  // Twice the capacity, rounded up to a power of two, keeps the table at most half full: 100
  // entities get 256 slots.
  const std::size_t slots = std::bit_ceil(static_cast<std::size_t>(capacity) * 2);
  if (slots <= m_slots.size()) return;
  std::vector<Slot> old(slots);
  old.swap(m_slots);
  const std::int32_t count = m_count;
  const auto mask = static_cast<std::uint32_t>(m_slots.size() - 1);
  for (const Slot& slot : old) {
    // Slots from before the last Clear are left behind.
    if (slot.Stamp != m_stamp) continue;
    std::uint32_t i = Hash(slot.Key) & mask;
    while (m_slots[i].Stamp == m_stamp) i = (i + 1) & mask;
    m_slots[i] = slot;
  }
  m_count = count;
}

// Passing the slot count as the capacity doubles the table.
void EntityStampSet::Grow() { Reserve(static_cast<std::int32_t>(m_slots.size())); }

bool EntityStampSet::Add(Entity e) {
  if (static_cast<std::size_t>(m_count + 1) * 2 > m_slots.size()) Grow();
  const auto mask = static_cast<std::uint32_t>(m_slots.size() - 1);
  for (std::uint32_t i = Hash(e) & mask;; i = (i + 1) & mask) {
    Slot& slot = m_slots[i];
    // A stale slot ends the probe, because an entity present in the set would have been found
    // before it.
    if (slot.Stamp != m_stamp) {
      slot.Key = e;
      slot.Stamp = m_stamp;
      ++m_count;
      return true;
    }
    if (slot.Key == e) return false;
  }
}

bool EntityStampSet::Contains(Entity e) const noexcept {
  const auto mask = static_cast<std::uint32_t>(m_slots.size() - 1);
  for (std::uint32_t i = Hash(e) & mask;; i = (i + 1) & mask) {
    const Slot& slot = m_slots[i];
    if (slot.Stamp != m_stamp) return false;
    if (slot.Key == e) return true;
  }
}

}  // namespace VORN::Engine::Simulation
