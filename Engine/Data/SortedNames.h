#pragma once
// A set of names in byte order (the order std::less<> gives strings), each name once, held in
// two blocks: the names' bytes one after another, and a view of each into them. It is built once,
// then searched by bisection; names can leave it but none join. Building or dropping it costs two
// allocations whatever the count, where a tree of strings allocates a node, and a long name's
// bytes, per name.

#include <cstddef>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace VORN::Engine::Data {

class SortedNames {
 public:
  using value_type = std::string_view;
  using const_iterator = std::vector<std::string_view>::const_iterator;
  using iterator = const_iterator;

  SortedNames() = default;
  // Any order; a name given more than once is held once.
  SortedNames(std::initializer_list<std::string_view> names);
  // `sorted` in byte order, each name once (as the caller guarantees); the bytes are copied.
  static SortedNames FromSorted(const std::vector<std::string_view>& sorted);

  // A copy holds its own bytes; a move keeps the views, as the byte block moves whole.
  SortedNames(const SortedNames& other) : SortedNames(FromSorted(other.m_names)) {}
  SortedNames(SortedNames&&) noexcept = default;
  SortedNames& operator=(const SortedNames& other) { return *this = FromSorted(other.m_names); }
  SortedNames& operator=(SortedNames&&) noexcept = default;

  std::size_t size() const { return m_names.size(); }
  bool empty() const { return m_names.empty(); }
  const_iterator begin() const { return m_names.begin(); }
  const_iterator end() const { return m_names.end(); }
  // 1 when `name` is held, else 0 (as a set counts).
  std::size_t count(std::string_view name) const;
  // Drops `name`; 1 when it was held, else 0. Its bytes stay in the block until the set goes.
  std::size_t erase(std::string_view name);
  bool operator==(const SortedNames& other) const { return m_names == other.m_names; }

 private:
  std::vector<char> m_bytes;
  std::vector<std::string_view> m_names;  // into m_bytes, in order
};

}  // namespace VORN::Engine::Data
