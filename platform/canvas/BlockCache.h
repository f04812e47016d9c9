#pragma once
// BlockCache<Size, Align>: the freed blocks of one size, kept by each thread for the next
// allocation of that size. Canvas nodes, their out-of-line parts and the frames on them are
// a few hundred bytes each, a size the general allocator serves through its slow bins; a UI
// that is built, torn down and built again then reuses its blocks at the cost of a list step.
//
// A thread keeps at most MaxKept blocks of a size and frees the others at once; what it keeps
// is freed when the thread ends, and a block freed after that goes straight back to the system
// allocator. A block may be freed on another thread than the one that made it.
//
// PoolAllocator<T> hands single objects out of the cache (std::allocate_shared, containers of
// one element per allocation) and arrays to the system allocator; SmallListAllocator<T, N> does
// the same for buffers of up to N elements.

#include <cstddef>
#include <new>

namespace VORN::Platform::Canvas {

// The system allocator for one alignment: the plain one where it already aligns that far (the
// aligned one takes a slower path through the C library for every block).
inline void* AllocateFromSystem(std::size_t size, std::size_t align) {
  if (align <= __STDCPP_DEFAULT_NEW_ALIGNMENT__) return ::operator new(size);
  return ::operator new(size, std::align_val_t{align});
}
inline void FreeToSystem(void* pointer, std::size_t align) noexcept {
  if (align <= __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
    ::operator delete(pointer);
  } else {
    ::operator delete(pointer, std::align_val_t{align});
  }
}

template <std::size_t Size, std::size_t Align>
class BlockCache {
 public:
#if defined(__SANITIZE_ADDRESS__)
  // Under the address sanitizer every block goes back at once, so a use after free is caught.
  static constexpr std::size_t MaxKept = 0;
#else
  static constexpr std::size_t MaxKept = 4096;
#endif

  static void* Allocate() {
    List& list = t_list;
    if (list.Head != nullptr) {
      Block* block = list.Head;
      list.Head = block->Next;
      --list.Count;
      return block;
    }
    // The first allocation of a thread registers the clean-up that frees its kept blocks.
    if (!list.Closed) static_cast<void>(&t_closer);
    return AllocateFromSystem(BlockSize, BlockAlign);
  }

  static void Free(void* pointer) noexcept {
    if (pointer == nullptr) return;
    List& list = t_list;
    if (list.Closed || list.Count >= MaxKept) {
      FreeToSystem(pointer, BlockAlign);
      return;
    }
    Block* block = static_cast<Block*>(pointer);
    block->Next = list.Head;
    list.Head = block;
    ++list.Count;
  }

 private:
  struct Block {
    Block* Next;
  };
  static constexpr std::size_t BlockSize = Size < sizeof(Block) ? sizeof(Block) : Size;
  static constexpr std::size_t BlockAlign = Align < alignof(Block) ? alignof(Block) : Align;

  // Trivially destructible, so it stays readable while the thread's other objects are torn down.
  struct List {
    Block* Head = nullptr;
    std::size_t Count = 0;
    bool Closed = false;
  };
  struct Closer {
    ~Closer() {
      List& list = t_list;
      list.Closed = true;
      while (list.Head != nullptr) {
        Block* block = list.Head;
        list.Head = block->Next;
        FreeToSystem(block, BlockAlign);
      }
      list.Count = 0;
    }
  };
  static inline thread_local List t_list{};
  static inline thread_local Closer t_closer{};
};

// A buffer of up to SmallCount elements comes from the thread's cache of that size, whatever
// its exact count, so the many short lists of a tree (a node's children) freed and built again
// reuse the buffers of the last one; one of up to four times that from a second cache, and a
// longer one from the heap.
template <class T, std::size_t SmallCount>
class SmallListAllocator {
 public:
  using value_type = T;
  template <class U>
  struct rebind {
    using other = SmallListAllocator<U, SmallCount>;
  };

  SmallListAllocator() noexcept = default;
  template <class U>
  SmallListAllocator(const SmallListAllocator<U, SmallCount>&) noexcept {}  // NOLINT: allocators convert implicitly

  T* allocate(std::size_t n) {
    if (n <= SmallCount) return static_cast<T*>(Cache::Allocate());
    if (n <= LargerCount) return static_cast<T*>(LargerCache::Allocate());
    return static_cast<T*>(AllocateFromSystem(n * sizeof(T), alignof(T)));
  }
  void deallocate(T* pointer, std::size_t n) noexcept {
    if (n <= SmallCount) {
      Cache::Free(pointer);
    } else if (n <= LargerCount) {
      LargerCache::Free(pointer);
    } else {
      FreeToSystem(pointer, alignof(T));
    }
  }

  template <class U>
  friend bool operator==(const SmallListAllocator&, const SmallListAllocator<U, SmallCount>&) noexcept {
    return true;
  }

 private:
  using Cache = BlockCache<SmallCount * sizeof(T), alignof(T)>;
  // Lists a little longer than the small count (a stack of five frames) come from a second
  // cache, of four times the size; single objects have none.
  static constexpr std::size_t LargerCount = SmallCount > 1 ? 4 * SmallCount : 1;
  using LargerCache = BlockCache<LargerCount * sizeof(T), alignof(T)>;
};

// Single objects from the cache (std::allocate_shared, containers of one element per
// allocation), arrays from the heap.
template <class T>
using PoolAllocator = SmallListAllocator<T, 1>;

}  // namespace VORN::Platform::Canvas
