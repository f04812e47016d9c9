#pragma once
// ScratchVector<T>: an empty std::vector<T> borrowed for the length of a scope from a pool of
// this thread, and given back with its storage when the scope ends. Code that needs a temporary
// list on every call (a search, a per-unit step) then allocates only until the pool's vectors
// have grown to the sizes it uses. A use inside another use of the same T gets a vector of its
// own, so nesting and recursion are safe; the pool belongs to the thread, so scopes on
// different threads never share one.

#include <utility>
#include <vector>

namespace VORN::Platform::Ecs {

template <class T>
class ScratchVector {
 public:
  ScratchVector() {
    std::vector<std::vector<T>>& pool = Pool();
    if (!pool.empty()) {
      m_vector = std::move(pool.back());
      pool.pop_back();
    }
  }
  ~ScratchVector() {
    m_vector.clear();
    try {
      Pool().push_back(std::move(m_vector));
    } catch (...) {
      // Out of memory for the pool's own list: the storage is simply freed.
    }
  }
  ScratchVector(const ScratchVector&) = delete;
  ScratchVector& operator=(const ScratchVector&) = delete;

  std::vector<T>& operator*() noexcept { return m_vector; }
  std::vector<T>* operator->() noexcept { return &m_vector; }

 private:
  static std::vector<std::vector<T>>& Pool() {
    thread_local std::vector<std::vector<T>> pool;
    return pool;
  }

  std::vector<T> m_vector;
};

}  // namespace VORN::Platform::Ecs
