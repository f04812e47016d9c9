#pragma once
// The name index of a catalog: names to values, compared exactly (byte for byte).
//
// Entries are kept in one list in insertion order, which is also the iteration order; a name
// inserted again keeps its place and gets the new value. Names are never removed one by one,
// only all at once by clear(). The names are copied into blocks the index owns, so an entry
// costs no allocation of its own, and the entry list and the slot table are one allocation
// each.
//
// Lookups probe an open-addressing table of entry numbers. A name whose probe would run past
// kLongestProbe slots (names made to collide under the unseeded hash) is kept in an ordered
// side table instead, so that no crafted set of names can make insertions or lookups
// quadratic: every operation costs at most kLongestProbe probes and one tree search.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace VORN::Engine::Data {

// `Hash` maps a name to a size_t; the catalogs use the standard one.
template <class Value, class Hash = std::hash<std::string_view>>
class NameIndex {
 public:
  using Entry = std::pair<std::string_view, Value>;  // the name views the index's own copy
  using iterator = Entry*;
  using const_iterator = const Entry*;

  NameIndex() = default;
  NameIndex(const NameIndex&) = delete;
  NameIndex& operator=(const NameIndex&) = delete;

  // Drops every entry and its name.
  void clear() {
    m_entries.clear();
    m_slots.clear();
    m_overflow.clear();
    m_blocks.clear();
    m_blockRest = 0;
  }
  // Room for `count` entries without growing the table.
  void reserve(size_t count) {
    m_entries.reserve(count);
    if (SlotsFor(count) > m_slots.size()) Rebuild(SlotsFor(count));
  }
  size_t size() const { return m_entries.size(); }

  iterator begin() { return m_entries.data(); }
  iterator end() { return m_entries.data() + m_entries.size(); }
  const_iterator begin() const { return m_entries.data(); }
  const_iterator end() const { return m_entries.data() + m_entries.size(); }

  iterator find(std::string_view name) {
    const std::uint32_t entry = Locate(name, HashOf(name));
    return entry == kNone ? end() : begin() + entry;
  }
  const_iterator find(std::string_view name) const {
    const std::uint32_t entry = Locate(name, HashOf(name));
    return entry == kNone ? end() : begin() + entry;
  }

  // The value of `name`, made (value-initialised) at the end of the list when `name` is new.
  Value& operator[](std::string_view name) {
    const size_t hash = HashOf(name);
    if (const std::uint32_t entry = Locate(name, hash); entry != kNone) return m_entries[entry].second;
    if (SlotsFor(m_entries.size() + 1) > m_slots.size()) Rebuild(SlotsFor(m_entries.size() + 1));
    const auto entry = static_cast<std::uint32_t>(m_entries.size());
    m_entries.emplace_back(Store(name), Value());
    Place(entry, hash);
    return m_entries.back().second;
  }

 private:
  // A slot holds an entry's number plus one (0: empty) and the high half of its name's hash.
  struct Slot {
    std::uint32_t tag = 0;
    std::uint32_t entry = 0;
  };
  static constexpr std::uint32_t kNone = UINT32_MAX;
  static constexpr size_t kLongestProbe = 32;
  static constexpr size_t kBlockSize = 4096;

  static size_t HashOf(std::string_view name) { return Hash{}(name); }
  static std::uint32_t Tag(size_t hash) { return static_cast<std::uint32_t>(static_cast<std::uint64_t>(hash) >> 32); }
  // At least twice as many slots as entries, a power of two, at least 16.
  static size_t SlotsFor(size_t entries) { return std::bit_ceil(std::max<size_t>(16, entries * 2)); }
  size_t Home(size_t hash) const { return (static_cast<std::uint64_t>(hash) * 0x9E3779B97F4A7C15ULL) >> m_shift; }

  // The entry number of `name`, or kNone.
  std::uint32_t Locate(std::string_view name, size_t hash) const {
    if (m_slots.empty()) return kNone;
    const std::uint32_t tag = Tag(hash);
    const size_t mask = m_slots.size() - 1;
    size_t at = Home(hash);
    for (size_t probe = 0; probe < kLongestProbe; ++probe, at = (at + 1) & mask) {
      const Slot& slot = m_slots[at];
      if (slot.entry == 0) return kNone;  // slots only fill: a name placed later in its probe is not there
      if (slot.tag == tag && m_entries[slot.entry - 1].first == name) return slot.entry - 1;
    }
    const auto it = m_overflow.find(name);
    return it == m_overflow.end() ? kNone : it->second;
  }
  // Puts entry `entry` (not yet in the table) into its probe, or into the side table.
  void Place(std::uint32_t entry, size_t hash) {
    const size_t mask = m_slots.size() - 1;
    size_t at = Home(hash);
    for (size_t probe = 0; probe < kLongestProbe; ++probe, at = (at + 1) & mask) {
      if (m_slots[at].entry == 0) {
        m_slots[at] = {Tag(hash), entry + 1};
        return;
      }
    }
    m_overflow.emplace(std::string(m_entries[entry].first), entry);
  }
  // A new table of `slots` slots holding every entry, in entry order.
  void Rebuild(size_t slots) {
    m_slots.assign(slots, Slot{});
    m_shift = 64 - static_cast<unsigned>(std::countr_zero(slots));
    m_overflow.clear();
    for (size_t i = 0; i < m_entries.size(); ++i) Place(static_cast<std::uint32_t>(i), HashOf(m_entries[i].first));
  }
  // A copy of `name` in the index's blocks.
  std::string_view Store(std::string_view name) {
    if (name.empty()) return {};
    if (name.size() > m_blockRest) {
      const size_t size = std::max(kBlockSize, name.size());
      m_blocks.push_back(std::make_unique_for_overwrite<char[]>(size));
      m_blockNext = m_blocks.back().get();
      m_blockRest = size;
    }
    char* copy = m_blockNext;
    std::memcpy(copy, name.data(), name.size());
    m_blockNext += name.size();
    m_blockRest -= name.size();
    return {copy, name.size()};
  }

  std::vector<Entry> m_entries;
  std::vector<Slot> m_slots;
  unsigned m_shift = 64;
  std::map<std::string, std::uint32_t, std::less<>> m_overflow;  // names whose probe was full
  std::vector<std::unique_ptr<char[]>> m_blocks;
  char* m_blockNext = nullptr;
  size_t m_blockRest = 0;
};

}  // namespace VORN::Engine::Data
