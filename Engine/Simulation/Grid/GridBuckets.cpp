#include "Engine/Simulation/Grid/GridBuckets.h"

#include <bit>
#include <stdexcept>

namespace VORN::Engine::Simulation {

// --- GridBucketMap

void GridBucketMap::Clear() {
  if (m_usedSlots > 0) std::fill(m_heads.begin(), m_heads.end(), -1);
  m_usedSlots = 0;
  m_records.clear();
}

void GridBucketMap::SetCapacity(std::int32_t capacity) {
  if (capacity < 1) capacity = 1;
  // Twice as many slots as keys keeps every probe sequence short.
  const std::size_t slots = std::bit_ceil(static_cast<std::size_t>(capacity) * 2);
  if (slots > m_keys.size()) Rehash(slots);
  if (static_cast<std::size_t>(capacity) > m_records.capacity()) m_records.reserve(static_cast<std::size_t>(capacity));
}

void GridBucketMap::Rehash(std::size_t slots) {
  std::vector<std::int32_t> oldKeys(slots, 0);
  std::vector<std::int32_t> oldHeads(slots, -1);
  oldKeys.swap(m_keys);
  oldHeads.swap(m_heads);
  const auto mask = static_cast<std::uint32_t>(slots - 1);
  for (std::size_t i = 0; i < oldHeads.size(); ++i) {
    if (oldHeads[i] < 0) continue;
    std::uint32_t slot = Slot(oldKeys[i], mask);
    while (m_heads[slot] >= 0) slot = (slot + 1) & mask;
    m_keys[slot] = oldKeys[i];
    m_heads[slot] = oldHeads[i];
  }
}

std::int32_t GridBucketMap::Head(std::int32_t key) const noexcept {
  const auto mask = static_cast<std::uint32_t>(m_keys.size() - 1);
  for (std::uint32_t slot = Slot(key, mask);; slot = (slot + 1) & mask) {
    const std::int32_t head = m_heads[slot];
    if (head < 0) return -1;
    if (m_keys[slot] == key) return head;
  }
}

void GridBucketMap::Add(std::int32_t key, const GridPartitionSystemData& record) {
  // Keep at least half the slots free, whatever the caller reserved.
  if (static_cast<std::size_t>(m_usedSlots + 1) * 2 > m_keys.size()) Rehash(m_keys.size() * 2);
  if (m_records.size() >= static_cast<std::size_t>(INT32_MAX)) throw std::length_error("GridBucketMap: too many records");
  const auto mask = static_cast<std::uint32_t>(m_keys.size() - 1);
  std::uint32_t slot = Slot(key, mask);
  while (m_heads[slot] >= 0 && m_keys[slot] != key) slot = (slot + 1) & mask;
  if (m_heads[slot] < 0) {
    m_keys[slot] = key;
    ++m_usedSlots;
  }
  m_records.push_back(Node{record, m_heads[slot]});
  m_heads[slot] = static_cast<std::int32_t>(m_records.size() - 1);
}

// --- EntityStampSet

void EntityStampSet::Clear() noexcept {
  m_count = 0;
  if (++m_stamp == 0) {
    // After 2^32 clears the stamps start over: forget every old one.
    for (Slot& slot : m_slots) slot.Stamp = 0;
    m_stamp = 1;
  }
}

void EntityStampSet::Reserve(std::int32_t capacity) {
  if (capacity < 1) capacity = 1;
  const std::size_t slots = std::bit_ceil(static_cast<std::size_t>(capacity) * 2);
  if (slots <= m_slots.size()) return;
  std::vector<Slot> old(slots);
  old.swap(m_slots);
  const std::int32_t count = m_count;
  const auto mask = static_cast<std::uint32_t>(m_slots.size() - 1);
  for (const Slot& slot : old) {
    if (slot.Stamp != m_stamp) continue;
    std::uint32_t i = Hash(slot.Key) & mask;
    while (m_slots[i].Stamp == m_stamp) i = (i + 1) & mask;
    m_slots[i] = slot;
  }
  m_count = count;
}

void EntityStampSet::Grow() { Reserve(static_cast<std::int32_t>(m_slots.size())); }

bool EntityStampSet::Add(Entity e) {
  if (static_cast<std::size_t>(m_count + 1) * 2 > m_slots.size()) Grow();
  const auto mask = static_cast<std::uint32_t>(m_slots.size() - 1);
  for (std::uint32_t i = Hash(e) & mask;; i = (i + 1) & mask) {
    Slot& slot = m_slots[i];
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
