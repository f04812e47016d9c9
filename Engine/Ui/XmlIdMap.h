#pragma once
// XmlIdMap: the frames of one XML build by id, in the ids' byte order (the order std::string
// compares in), one frame per id. A build hands over its ids at once, already sorted, and
// lookups come later and are few: the entries sit in one sorted array, which a build fills
// with one allocation where a tree would make a node per id. The many short maps of included
// layouts (a few ids each) take their arrays from the thread's block cache.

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

  const_iterator begin() const noexcept { return m_entries.begin(); }
  const_iterator end() const noexcept { return m_entries.end(); }
  std::size_t size() const noexcept { return m_entries.size(); }
  bool empty() const noexcept { return m_entries.empty(); }

  const_iterator find(std::string_view id) const noexcept {
    const auto at = LowerBound(id);
    return at != m_entries.end() && at->first == id ? at : end();
  }
  bool contains(std::string_view id) const noexcept { return find(id) != end(); }
  // The frame of an id; std::out_of_range when the map holds none.
  const Platform::Canvas::NodeHandle& at(std::string_view id) const {
    const auto found = find(id);
    if (found == end()) throw std::out_of_range("no frame of XML id \"" + std::string(id) + "\"");
    return found->second;
  }

  // Sets the frame of an id, replacing the one it had.
  void insert_or_assign(std::string_view id, Platform::Canvas::NodeHandle frame) {
    const auto at = LowerBound(id);
    if (at != m_entries.end() && at->first == id) {
      at->second = std::move(frame);
    } else {
      m_entries.emplace(at, std::piecewise_construct, std::forward_as_tuple(id), std::forward_as_tuple(std::move(frame)));
    }
  }
  // Takes every entry of `other`; where both hold an id, other's frame replaces this one's.
  void merge_replacing(XmlIdMap other) {
    if (m_entries.empty()) {
      m_entries = std::move(other.m_entries);
      return;
    }
    Entries merged;
    merged.reserve(m_entries.size() + other.m_entries.size());
    auto mine = m_entries.begin();
    for (value_type& theirs : other.m_entries) {
      while (mine != m_entries.end() && mine->first < theirs.first) merged.push_back(std::move(*mine++));
      if (mine != m_entries.end() && mine->first == theirs.first) ++mine;
      merged.push_back(std::move(theirs));
    }
    while (mine != m_entries.end()) merged.push_back(std::move(*mine++));
    m_entries = std::move(merged);
  }
  void reserve(std::size_t count) { m_entries.reserve(count); }
  // Adds an id that sorts after every id held, as a build that hands its ids over in order
  // does; any other id takes the place its order gives it.
  void append_last(std::string_view id, Platform::Canvas::NodeHandle frame) {
    if (m_entries.empty() || m_entries.back().first < id) {
      m_entries.emplace_back(std::piecewise_construct, std::forward_as_tuple(id), std::forward_as_tuple(std::move(frame)));
    } else {
      insert_or_assign(id, std::move(frame));
    }
  }

 private:
  // The first entry whose id does not sort before `id`.
  template <class Iterator>
  static Iterator LowerBound(Iterator first, Iterator last, std::string_view id) noexcept {
    return std::lower_bound(first, last, id,
                            [](const value_type& entry, std::string_view key) { return std::string_view(entry.first) < key; });
  }
  Entries::iterator LowerBound(std::string_view id) noexcept { return LowerBound(m_entries.begin(), m_entries.end(), id); }
  Entries::const_iterator LowerBound(std::string_view id) const noexcept {
    return LowerBound(m_entries.cbegin(), m_entries.cend(), id);
  }

  Entries m_entries;
};

}  // namespace VORN::Engine::Ui
