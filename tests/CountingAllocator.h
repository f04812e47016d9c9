#pragma once
// A counting allocator for the programs that measure heap allocations: this header replaces the
// program's C allocation functions (malloc, calloc, realloc, aligned_alloc, memalign and
// posix_memalign, which then call the C library's own) and its global operator new and delete
// (which go through that malloc), so that every allocation made while counting is on adds one to
// the count: the program's own, the C++ library's, Lua's (its allocator calls realloc) and any
// other library's, from every thread. Include it in exactly one source file of a program.
//
// Under a sanitizer the C functions stay the sanitizer's (it hands out and takes back blocks of
// its own, which the C library cannot free), and only operator new is counted.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VORN_COUNTING_ALLOCATOR_C_FUNCTIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define VORN_COUNTING_ALLOCATOR_C_FUNCTIONS 0
#endif
#endif
#if !defined(VORN_COUNTING_ALLOCATOR_C_FUNCTIONS) && defined(__GLIBC__)
#define VORN_COUNTING_ALLOCATOR_C_FUNCTIONS 1
#elif !defined(VORN_COUNTING_ALLOCATOR_C_FUNCTIONS)
#define VORN_COUNTING_ALLOCATOR_C_FUNCTIONS 0
#endif

namespace VORN::Testing::AllocationCount {

inline std::atomic<bool> Counting{false};
inline std::atomic<std::int64_t> Allocations{0};

// True when the count sees the C allocation functions too, not only operator new.
inline constexpr bool SeesCAllocations = VORN_COUNTING_ALLOCATOR_C_FUNCTIONS != 0;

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
// operator new counts itself only where malloc does not count it.
inline void NoteNew() noexcept {
  if constexpr (!SeesCAllocations) Note();
}
inline void* Allocate(std::size_t bytes) {
  NoteNew();
  if (void* memory = std::malloc(bytes == 0 ? 1 : bytes)) return memory;
  throw std::bad_alloc();
}
inline void* AllocateAligned(std::size_t bytes, std::align_val_t alignment) {
  NoteNew();
  const auto align = static_cast<std::size_t>(alignment);
  if (void* memory = std::aligned_alloc(align, (std::max<std::size_t>(bytes, 1) + align - 1) / align * align)) return memory;
  throw std::bad_alloc();
}
}  // namespace Detail

}  // namespace VORN::Testing::AllocationCount

#if VORN_COUNTING_ALLOCATOR_C_FUNCTIONS
// The C library's allocator under its own names; these replacements count and call it.
extern "C" {
void* __libc_malloc(std::size_t bytes);
void* __libc_calloc(std::size_t count, std::size_t bytes);
void* __libc_realloc(void* memory, std::size_t bytes);
void* __libc_memalign(std::size_t alignment, std::size_t bytes);
void __libc_free(void* memory);

void* malloc(std::size_t bytes) noexcept {
  VORN::Testing::AllocationCount::Detail::Note();
  return __libc_malloc(bytes);
}
void* calloc(std::size_t count, std::size_t bytes) noexcept {
  VORN::Testing::AllocationCount::Detail::Note();
  return __libc_calloc(count, bytes);
}
// A resize is an allocation too (the block may move); a resize to 0 frees.
void* realloc(void* memory, std::size_t bytes) noexcept {
  if (bytes != 0 || memory == nullptr) VORN::Testing::AllocationCount::Detail::Note();
  return __libc_realloc(memory, bytes);
}
void* aligned_alloc(std::size_t alignment, std::size_t bytes) noexcept {
  VORN::Testing::AllocationCount::Detail::Note();
  return __libc_memalign(alignment, bytes);
}
void* memalign(std::size_t alignment, std::size_t bytes) noexcept {
  VORN::Testing::AllocationCount::Detail::Note();
  return __libc_memalign(alignment, bytes);
}
int posix_memalign(void** result, std::size_t alignment, std::size_t bytes) noexcept {
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0 || alignment == 0) return EINVAL;
  VORN::Testing::AllocationCount::Detail::Note();
  void* memory = __libc_memalign(alignment, bytes);
  if (memory == nullptr) return ENOMEM;
  *result = memory;
  return 0;
}
void free(void* memory) noexcept { __libc_free(memory); }
}
#endif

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
