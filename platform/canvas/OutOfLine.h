#pragma once
// OutOfLine<T>: an optional value kept on the heap, made when it is first set. A node holds its
// rarely used parts (text, buttons, handlers, input fields...) this way, so a node that has
// none stays small: a tree of many plain nodes touches far less memory while it is built,
// walked and freed.
//
// It reads like std::optional<T> (has_value, operator bool, *, ->, value, emplace, reset, =
// std::nullopt) and copies deeply. Like std::optional, a value that is set again (assignment or
// emplace) stays at the same address, so pointers to it remain valid until it is reset. Unlike
// std::optional, one moved from is left empty. Its values come from the thread's block cache of
// their size, so a tree that is freed and built again reuses them.

#include <memory>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/canvas/BlockCache.h"

namespace VORN::Platform::Canvas {

template <class T>
class OutOfLine {
 public:
  using value_type = T;

  OutOfLine() noexcept = default;
  OutOfLine(std::nullopt_t) noexcept {}  // NOLINT: reads like std::optional
  OutOfLine(const OutOfLine& other) : m_value(other.m_value ? Make(*other.m_value) : nullptr) {}
  OutOfLine(OutOfLine&& other) noexcept = default;
  ~OutOfLine() = default;

  OutOfLine& operator=(const OutOfLine& other) {
    if (this == &other) return *this;
    if (!other.m_value) {
      m_value.reset();
    } else if (m_value) {
      *m_value = *other.m_value;
    } else {
      m_value = Make(*other.m_value);
    }
    return *this;
  }
  // A value moved in over a value already set takes its place (the address stays); the source
  // is left empty.
  OutOfLine& operator=(OutOfLine&& other) noexcept(std::is_nothrow_move_assignable_v<T>) {
    if (this == &other) return *this;
    if (m_value && other.m_value) {
      *m_value = std::move(*other.m_value);
      other.m_value.reset();
    } else {
      m_value = std::move(other.m_value);
    }
    return *this;
  }
  OutOfLine& operator=(std::nullopt_t) noexcept {
    m_value.reset();
    return *this;
  }
  template <class U = T,
            class = std::enable_if_t<!std::is_same_v<std::decay_t<U>, OutOfLine> &&
                                     !std::is_same_v<std::decay_t<U>, std::nullopt_t> && std::is_constructible_v<T, U>>>
  OutOfLine& operator=(U&& value) {
    if (m_value) {
      *m_value = std::forward<U>(value);
    } else {
      m_value = Make(std::forward<U>(value));
    }
    return *this;
  }

  // Sets a new value made from the arguments; a value already set is replaced in place.
  template <class... Args>
  T& emplace(Args&&... args) {
    if (m_value) {
      *m_value = T(std::forward<Args>(args)...);
    } else {
      m_value = Make(std::forward<Args>(args)...);
    }
    return *m_value;
  }
  void reset() noexcept { m_value.reset(); }

  bool has_value() const noexcept { return m_value != nullptr; }
  // Compares with a value as std::optional does: equal when set to a value that compares equal.
  template <class U>
    requires(!std::is_same_v<std::decay_t<U>, OutOfLine> && !std::is_same_v<std::decay_t<U>, std::nullopt_t>)
  friend bool operator==(const OutOfLine& a, const U& b) {
    return a.has_value() && *a == b;
  }
  explicit operator bool() const noexcept { return has_value(); }
  T& operator*() noexcept { return *m_value; }
  const T& operator*() const noexcept { return *m_value; }
  T* operator->() noexcept { return m_value.get(); }
  const T* operator->() const noexcept { return m_value.get(); }
  T& value() {
    if (!m_value) throw std::bad_optional_access();
    return *m_value;
  }
  const T& value() const {
    if (!m_value) throw std::bad_optional_access();
    return *m_value;
  }

  friend bool operator==(const OutOfLine& a, std::nullopt_t) noexcept { return !a.has_value(); }

 private:
  struct Deleter {
    void operator()(T* value) const noexcept {
      value->~T();
      BlockCache<sizeof(T), alignof(T)>::Free(value);
    }
  };
  template <class... Args>
  static std::unique_ptr<T, Deleter> Make(Args&&... args) {
    void* memory = BlockCache<sizeof(T), alignof(T)>::Allocate();
    try {
      return std::unique_ptr<T, Deleter>(::new (memory) T(std::forward<Args>(args)...));
    } catch (...) {
      BlockCache<sizeof(T), alignof(T)>::Free(memory);
      throw;
    }
  }

  std::unique_ptr<T, Deleter> m_value;
};

}  // namespace VORN::Platform::Canvas
