/*
 * Packs names into one block of bytes with a view of each, then finds them by bisection. The list
 * constructor sorts and removes repeats before calling FromSorted, which does neither, so lookups
 * rest on the order its caller supplies.
 */
#include "Engine/Data/SortedNames.h"

#include <algorithm>

namespace VORN::Engine::Data {

SortedNames::SortedNames(std::initializer_list<std::string_view> names) {
  std::vector<std::string_view> sorted(names);
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  *this = FromSorted(sorted);
}

SortedNames SortedNames::FromSorted(const std::vector<std::string_view>& sorted) {
  SortedNames set;
  std::size_t bytes = 0;
  for (const std::string_view name : sorted) bytes += name.size();
  set.m_bytes.reserve(bytes);
  for (const std::string_view name : sorted) set.m_bytes.insert(set.m_bytes.end(), name.begin(), name.end());
  // The views are taken once every byte is in place: the block no longer moves.
  set.m_names.reserve(sorted.size());
  const char* at = set.m_bytes.data();
  for (const std::string_view name : sorted) {
    set.m_names.emplace_back(at, name.size());
    at += name.size();
  }
  return set;
}

std::size_t SortedNames::count(std::string_view name) const {
  return std::binary_search(m_names.begin(), m_names.end(), name) ? 1 : 0;
}

std::size_t SortedNames::erase(std::string_view name) {
  // lower_bound stops at the first name not less than the one asked for: with "a" and "c" held,
  // asking for "b" lands on "c", and the comparison then returns 0.
  const auto it = std::lower_bound(m_names.begin(), m_names.end(), name);
  if (it == m_names.end() || *it != name) return 0;
  m_names.erase(it);
  return 1;
}

}  // namespace VORN::Engine::Data
