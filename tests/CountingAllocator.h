#pragma once
// A counting allocator for the programs that measure heap allocations: this header replaces the
// program's global operator new and delete (malloc and free underneath), and every allocation made
// while counting is on adds one to the count. Include it in exactly one source file of a program.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace VORN::Testing::AllocationCount {

inline std::atomic<bool> Counting{false};
inline std::atomic<std::int64_t> Allocations{0};

// Counts the allocations of its lifetime (on from construction to destruction).
class Scope {
 public:
  Scope() noexcept : m_start(Allocations.load(std::memory_order_relaxed)) { Counting.store(true, std::memory_order_relaxed); }
  ~Scope() { Counting.store(false, std::memory_order_relaxed); }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
  std::int64_t Count() const noexcept { return Allocations.load(std::memory_order_relaxed) - m_start; }

 private:
  std::int64_t m_start;
};

namespace Detail {
inline void Note() noexcept {
  if (Counting.load(std::memory_order_relaxed)) Allocations.fetch_add(1, std::memory_order_relaxed);
}
inline void* Allocate(std::size_t bytes) {
  Note();
  if (void* memory = std::malloc(bytes == 0 ? 1 : bytes)) return memory;
  throw std::bad_alloc();
}
inline void* AllocateAligned(std::size_t bytes, std::align_val_t alignment) {
  Note();
  const auto align = static_cast<std::size_t>(alignment);
  if (void* memory = std::aligned_alloc(align, (std::max<std::size_t>(bytes, 1) + align - 1) / align * align)) return memory;
  throw std::bad_alloc();
}
}  // namespace Detail

}  // namespace VORN::Testing::AllocationCount

void* operator new(std::size_t bytes) { return VORN::Testing::AllocationCount::Detail::Allocate(bytes); }
void* operator new[](std::size_t bytes) { return VORN::Testing::AllocationCount::Detail::Allocate(bytes); }
void* operator new(std::size_t bytes, std::align_val_t alignment) {
  return VORN::Testing::AllocationCount::Detail::AllocateAligned(bytes, alignment);
}
void* operator new[](std::size_t bytes, std::align_val_t alignment) {
  return VORN::Testing::AllocationCount::Detail::AllocateAligned(bytes, alignment);
}
// The non-throwing forms too: memory from any form may come back through any deallocation form.
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
  try {
    return VORN::Testing::AllocationCount::Detail::Allocate(bytes);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t bytes, const std::nothrow_t& tag) noexcept { return operator new(bytes, tag); }
void* operator new(std::size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  try {
    return VORN::Testing::AllocationCount::Detail::AllocateAligned(bytes, alignment);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t bytes, std::align_val_t alignment, const std::nothrow_t& tag) noexcept {
  return operator new(bytes, alignment, tag);
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
