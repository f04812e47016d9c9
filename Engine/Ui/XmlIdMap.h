#pragma once
// XmlIdMap: the frames of one XML build by id, in the ids' byte order (the order std::string
// compares in), one frame per id: of an id given more than once, the frame given last. A build
// adds its ids in build order at once, and lookups come later and are few, for many maps
// (those of included layouts, of list items built again and again) none at all: the entries sit
// in one array, kept in build order as they are added and sorted by the first read that needs
// the order. The many short maps of included layouts take their arrays from the thread's block
// cache.
//
// Main thread only, like the frames: a read through a const map may sort it.

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/canvas/CanvasTree.h"

namespace VORN::Engine::Ui {

class XmlIdMap {
 public:
  using value_type = std::pair<std::string, Platform::Canvas::NodeHandle>;
  static constexpr std::size_t ShortMapSize = 4;
  using Entries = std::vector<value_type, Platform::Canvas::SmallListAllocator<value_type, ShortMapSize>>;
  using const_iterator = Entries::const_iterator;

  const_iterator begin() const {
    Settle();
    return m_entries.begin();
  }
  const_iterator end() const {
    Settle();
    return m_entries.end();
  }
  std::size_t size() const {
    Settle();
    return m_entries.size();
  }
  bool empty() const noexcept { return m_entries.empty(); }

  const_iterator find(std::string_view id) const {
    Settle();
    const auto at = std::lower_bound(m_entries.cbegin(), m_entries.cend(), id,
                                     [](const value_type& entry, std::string_view key) { return std::string_view(entry.first) < key; });
    return at != m_entries.cend() && at->first == id ? at : m_entries.cend();
  }
  bool contains(std::string_view id) const { return find(id) != end(); }
  // The frame of an id; std::out_of_range when the map holds none.
  const Platform::Canvas::NodeHandle& at(std::string_view id) const {
    const auto found = find(id);
    if (found == end()) throw std::out_of_range("no frame of XML id \"" + std::string(id) + "\"");
    return found->second;
  }

  // Adds an id; where the map holds it already, this frame replaces that one.
  void add(std::string_view id, Platform::Canvas::NodeHandle frame) {
    // Ids added in their order keep the map sorted: no sort is owed.
    if (m_sorted && !m_entries.empty() && !(std::string_view(m_entries.back().first) < id)) m_sorted = false;
    m_entries.emplace_back(std::piecewise_construct, std::forward_as_tuple(id), std::forward_as_tuple(std::move(frame)));
  }
  // Takes every entry of `other`; where both hold an id, other's frame replaces this one's.
  void merge_replacing(XmlIdMap other) {
    if (m_entries.empty()) {
      m_entries = std::move(other.m_entries);
      m_sorted = other.m_sorted;
      return;
    }
    // After this map's entries, in their order: the sort keeps the last frame of an id.
    m_entries.reserve(m_entries.size() + other.m_entries.size());
    for (value_type& entry : other.m_entries) m_entries.push_back(std::move(entry));
    m_sorted = false;
  }
  void reserve(std::size_t count) { m_entries.reserve(count); }

 private:
  void Settle() const {
    if (!m_sorted) Sort();
  }
  // Sorts by id, equal ids in the order they were added, and keeps the last of each id.
  void Sort() const {
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const value_type& a, const value_type& b) { return a.first < b.first; });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
      if (i + 1 < m_entries.size() && m_entries[i + 1].first == m_entries[i].first) continue;
      if (kept != i) m_entries[kept] = std::move(m_entries[i]);
      ++kept;
    }
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(kept), m_entries.end());
    m_sorted = true;
  }

  // Sorted and one entry per id while m_sorted holds; otherwise in the order added.
  mutable Entries m_entries;
  mutable bool m_sorted = true;
};

}  // namespace VORN::Engine::Ui
