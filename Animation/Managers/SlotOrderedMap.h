#pragma once
// SlotOrderedMap<Key, Value>: a dictionary whose enumeration order is the order of its slots.
//
// Order contract (the managers' drawing order and the tint stack's tie-break depend on it):
// entries enumerate in insertion order, except that an entry added after removals takes the
// slot, and so the enumeration place, of the most recently removed entry (freed slots are
// reused last-freed first). Replacing the value of a present key keeps its place. Clear()
// forgets every slot, so the next entries enumerate in plain insertion order again.
//
// Values live in slots that never move: a reference to a value stays valid until that entry is
// removed or the map is cleared or destroyed, even while other entries are added. ForEach walks
// the slots by position and tolerates a visitor that adds or removes other entries (an entry
// removed before its turn is not visited; one added into a later slot is); a visitor must not
// use its own value after removing that entry.
//
// Integral keys from 0 to DenseKeyLimit - 1 (the managers' unit ids) are also found through a
// flat table indexed by the key that holds the entry's address, so that a look-up per unit and
// frame reads one array cell and the entry, neither hashing nor indexing the slots.

#include <cstddef>
#include <deque>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace VORN::ZQ_AnimationSystem {

template <class Key, class Value>
class SlotOrderedMap {
 public:
  SlotOrderedMap() = default;
  // A copy or a move never takes the memo of the entry last found: it points into the source.
  // A copy's flat table is its own, pointing at its own slots.
  SlotOrderedMap(const SlotOrderedMap& other) : m_slots(other.m_slots), m_freeSlots(other.m_freeSlots), m_index(other.m_index) {
    RebuildDense(other.m_dense.size());
  }
  SlotOrderedMap(SlotOrderedMap&& other) noexcept
      : m_slots(std::move(other.m_slots)),
        m_freeSlots(std::move(other.m_freeSlots)),
        m_index(std::move(other.m_index)),
        m_dense(std::move(other.m_dense)) {
    other.m_lastEntry = nullptr;
    other.m_dense.clear();
  }
  SlotOrderedMap& operator=(const SlotOrderedMap& other) {
    if (this != &other) {
      m_slots = other.m_slots;
      m_freeSlots = other.m_freeSlots;
      m_index = other.m_index;
      m_lastEntry = nullptr;
      RebuildDense(other.m_dense.size());
    }
    return *this;
  }
  SlotOrderedMap& operator=(SlotOrderedMap&& other) noexcept {
    if (this != &other) {
      m_slots = std::move(other.m_slots);
      m_freeSlots = std::move(other.m_freeSlots);
      m_index = std::move(other.m_index);
      m_dense = std::move(other.m_dense);
      m_lastEntry = nullptr;
      other.m_lastEntry = nullptr;
      other.m_dense.clear();
    }
    return *this;
  }
  ~SlotOrderedMap() = default;

  std::size_t Count() const { return m_index.size(); }
  bool Empty() const { return m_index.empty(); }
  bool Contains(const Key& key) const { return m_index.find(key) != m_index.end(); }

  // The value of `key`, or null when absent. The entry of the last key found is remembered, so
  // that a run of look-ups of one key (a manager's calls for one unit) finds it without hashing.
  Value* Find(const Key& key) {
    Entry* entry = EntryOf(key);
    return entry == nullptr ? nullptr : &entry->second;
  }
  const Value* Find(const Key& key) const {
    const Entry* entry = EntryOf(key);
    return entry == nullptr ? nullptr : &entry->second;
  }

  // Adds a new entry; throws std::invalid_argument when `key` is present (nothing changes).
  Value& Add(const Key& key, Value value) {
    if (Contains(key)) throw std::invalid_argument("SlotOrderedMap::Add: the key is already present");
    return Insert(key, std::move(value));
  }

  // Replaces the value of a present key in its place, or adds a new entry.
  Value& Set(const Key& key, Value value) {
    if (Value* present = Find(key)) {
      *present = std::move(value);
      return *present;
    }
    return Insert(key, std::move(value));
  }

  // Removes the entry of `key`; false when it was absent.
  bool Remove(const Key& key) {
    const auto it = m_index.find(key);
    if (it == m_index.end()) return false;
    const std::size_t slot = it->second;
    m_index.erase(it);
    if (Entry** cell = DenseCell(key)) *cell = nullptr;
    if (m_lastEntry == &*m_slots[slot]) m_lastEntry = nullptr;
    m_slots[slot].reset();
    m_freeSlots.push_back(slot);
    return true;
  }

  void Clear() {
    m_lastEntry = nullptr;
    m_index.clear();
    m_dense.clear();
    m_slots.clear();
    m_freeSlots.clear();
  }

  // Calls visit(key, value) for every entry in enumeration order.
  template <class Visit>
  void ForEach(Visit&& visit) {
    for (std::size_t slot = 0; slot < m_slots.size(); ++slot) {
      if (auto& entry = m_slots[slot]) visit(static_cast<const Key&>(entry->first), entry->second);
    }
  }
  template <class Visit>
  void ForEach(Visit&& visit) const {
    for (std::size_t slot = 0; slot < m_slots.size(); ++slot) {
      if (const auto& entry = m_slots[slot]) visit(entry->first, static_cast<const Value&>(entry->second));
    }
  }

  // The keys in enumeration order.
  std::vector<Key> Keys() const {
    std::vector<Key> keys;
    keys.reserve(Count());
    ForEach([&keys](const Key& key, const Value&) { keys.push_back(key); });
    return keys;
  }

 private:
  using Entry = std::pair<Key, Value>;

  // The entry of `key`, or null when absent. The memo is cleared whenever its entry goes (Remove,
  // Clear, a copy or move of the map), so it always points at a live entry of this map. The
  // index is checked against the slots so that a moved-from map (slots gone, the index possibly
  // kept) finds nothing rather than reading past its slots; its flat table is emptied.
  Entry* EntryOf(const Key& key) const {
    if (m_lastEntry != nullptr && m_lastEntry->first == key) return m_lastEntry;
    Entry* entry;
    if (IsDenseKey(key)) {
      // The table mirrors the index for these keys: a cell past its end or null is an absent key.
      const auto at = static_cast<std::size_t>(key);
      if (at >= m_dense.size() || m_dense[at] == nullptr) return nullptr;
      entry = m_dense[at];
    } else {
      const auto it = m_index.find(key);
      if (it == m_index.end()) return nullptr;
      const std::size_t slot = it->second;
      if (slot >= m_slots.size() || !m_slots[slot]) return nullptr;
      entry = const_cast<Entry*>(&*m_slots[slot]);
    }
    m_lastEntry = entry;
    return entry;
  }

  static constexpr std::size_t DenseKeyLimit = std::size_t{1} << 16;
  static bool IsDenseKey(const Key& key) {
    if constexpr (std::is_integral_v<Key>) {
      if constexpr (std::is_signed_v<Key>) {
        if (key < 0) return false;
      }
      return static_cast<std::size_t>(key) < DenseKeyLimit;
    } else {
      return false;
    }
  }
  // The table's cell of a dense key (its entry, null for none); null for other keys and past the
  // end.
  Entry** DenseCell(const Key& key) {
    if (!IsDenseKey(key)) return nullptr;
    const auto at = static_cast<std::size_t>(key);
    return at < m_dense.size() ? &m_dense[at] : nullptr;
  }

  // Points the flat table (of `size` cells) at this map's own entries of dense keys.
  void RebuildDense(std::size_t size) {
    m_dense.assign(size, nullptr);
    for (auto& entry : m_slots) {
      if (!entry || !IsDenseKey(entry->first)) continue;
      const auto at = static_cast<std::size_t>(entry->first);
      if (at >= m_dense.size()) m_dense.resize(at + 1, nullptr);
      m_dense[at] = &*entry;
    }
  }

  Value& Insert(const Key& key, Value value) {
    std::size_t slot;
    if (!m_freeSlots.empty()) {
      slot = m_freeSlots.back();
      m_freeSlots.pop_back();
      m_slots[slot].emplace(key, std::move(value));
    } else {
      slot = m_slots.size();
      m_slots.emplace_back(std::in_place, key, std::move(value));
    }
    m_index.emplace(key, slot);
    if (IsDenseKey(key)) {
      const auto at = static_cast<std::size_t>(key);
      if (at >= m_dense.size()) m_dense.resize(at + 1, nullptr);
      m_dense[at] = &*m_slots[slot];
    }
    return m_slots[slot]->second;
  }

  std::deque<std::optional<std::pair<Key, Value>>> m_slots;  // deque: slots never move
  std::vector<std::size_t> m_freeSlots;                       // freed slots, last freed at the back
  std::unordered_map<Key, std::size_t> m_index;               // lookup only, never enumerated
  std::vector<Entry*> m_dense;                                 // entry by dense key, null: absent
  mutable Entry* m_lastEntry = nullptr;                        // the entry Find last found
};

}  // namespace VORN::ZQ_AnimationSystem
