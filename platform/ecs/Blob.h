#pragma once
// Blob assets: immutable, position-independent blocks of plain records.
//
// A BlobBuilder assembles a blob in chunks whose memory never moves while building, so
// references into records built earlier stay valid while later allocations happen. Every
// allocation is zero-filled. CreateBlobAssetReference copies the chunks into one contiguous
// block (aligned to 16 bytes; ReleaseBlobAssetReference may make a large last chunk the block
// itself) and stores every array as {offset from the array field itself,
// element count}: the block holds no pointers and reads the same wherever it lies. Layout within
// the block depends only on the sequence of allocations, never on addresses.
//
// A BlobAssetReference shares ownership of its block: the block is released when the last
// reference to it is disposed or destroyed, so a copy handed to a job cannot dangle.
//
// BlobArray fields are not copyable: an array is only meaningful at its place in the block
// (copying a record out of a blob would break its arrays), so records are read in place.

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

namespace VORN::Platform::Ecs {

template <class T>
struct BlobArray {
  std::int32_t m_offset = 0;  // bytes from this field to the first element
  std::int32_t m_length = 0;

  BlobArray() = default;
  BlobArray(const BlobArray&) = delete;
  BlobArray& operator=(const BlobArray&) = delete;

  std::int32_t Length() const noexcept { return m_length; }
  const T* GetUnsafePtr() const noexcept {
    return m_length == 0 ? nullptr : reinterpret_cast<const T*>(reinterpret_cast<const std::byte*>(this) + m_offset);
  }
  // Element `index`; an index outside [0, Length) raises std::out_of_range.
  const T& operator[](std::int32_t index) const {
    if (index < 0 || index >= m_length) {
      throw std::out_of_range("Index " + std::to_string(index) + " is out of range [0, " + std::to_string(m_length) + ")");
    }
    return GetUnsafePtr()[index];
  }
  std::span<const T> AsSpan() const noexcept { return {GetUnsafePtr(), static_cast<std::size_t>(m_length)}; }
  const T* begin() const noexcept { return GetUnsafePtr(); }
  const T* end() const noexcept { return GetUnsafePtr() + m_length; }
};

// Text as UTF-16 code units, without a terminator; the empty string has no elements.
struct BlobString : BlobArray<char16_t> {
  // The text as UTF-8; unpaired surrogates become U+FFFD.
  std::string ToString() const;
};

namespace Detail {
struct BlobBlock {
  std::byte* Data = nullptr;
  std::int64_t Length = 0;
  ~BlobBlock();
};
}  // namespace Detail

template <class T>
class BlobAssetReference {
 public:
  BlobAssetReference() = default;

  static BlobAssetReference Null() { return {}; }
  bool IsCreated() const noexcept { return m_block != nullptr; }
  // The root record; raises std::logic_error on a null reference.
  const T& Value() const {
    if (!m_block) throw std::logic_error("BlobAssetReference: the reference is null");
    return *reinterpret_cast<const T*>(m_block->Data);
  }
  const T* GetUnsafePtr() const noexcept { return m_block ? reinterpret_cast<const T*>(m_block->Data) : nullptr; }
  // Bytes of the whole block.
  std::int64_t GetLength() const noexcept { return m_block ? m_block->Length : 0; }
  // Drops this reference (the block goes with its last reference); a null reference stays null.
  void Dispose() noexcept { m_block.reset(); }

  friend bool operator==(const BlobAssetReference& a, const BlobAssetReference& b) noexcept { return a.m_block == b.m_block; }

 private:
  friend class BlobBuilder;
  explicit BlobAssetReference(std::shared_ptr<const Detail::BlobBlock> block) : m_block(std::move(block)) {}
  std::shared_ptr<const Detail::BlobBlock> m_block;
};

class BlobBuilder {
 public:
  static constexpr std::int32_t DefaultChunkSize = 65536;

  explicit BlobBuilder(std::int32_t chunkSize = DefaultChunkSize);
  ~BlobBuilder();
  BlobBuilder(const BlobBuilder&) = delete;
  BlobBuilder& operator=(const BlobBuilder&) = delete;

  // The zero-filled root record; once per builder, before any other allocation.
  template <class T>
  T& ConstructRoot() {
    CheckRecord<T>();
    if (m_rootType) throw std::logic_error("BlobBuilder: the root was already constructed");
    void* memory = AllocateBytes(sizeof(T), alignof(T)).Address;
    m_rootType = &typeid(T);
    return *new (memory) T{};
  }

  // Allocates `count` zero-filled elements for `field`, which must lie in this builder's memory.
  // A count of 0 leaves the array empty.
  template <class T>
  std::span<T> Allocate(BlobArray<T>& field, std::int32_t count) {
    CheckRecord<T>();
    if (count < 0) throw std::invalid_argument("BlobBuilder: a negative element count");
    if (field.m_length != 0) throw std::logic_error("BlobBuilder: the array was already allocated");
    if (count == 0) return {};
    const Location target = AllocateBytes(static_cast<std::int64_t>(sizeof(T)) * count, alignof(T));
    AddPatch(&field, target);
    field.m_length = count;
    T* elements = static_cast<T*>(target.Address);
    // Allocated memory is zero-filled and never reused, so elements whose value-initialised
    // form is all zero bytes are already in place; the others are constructed.
    if (!ValueInitIsZero<T>()) {
      for (std::int32_t i = 0; i < count; ++i) new (elements + i) T{};
    }
    return {elements, static_cast<std::size_t>(count)};
  }

  void AllocateString(BlobString& field, std::u16string_view text);
  // UTF-8 text, stored as UTF-16; invalid UTF-8 sequences become U+FFFD.
  void AllocateString(BlobString& field, std::string_view utf8);

  // Copies the blob into one block. The builder stays usable and can create further copies.
  template <class T>
  BlobAssetReference<T> CreateBlobAssetReference() {
    if (!m_rootType || *m_rootType != typeid(T)) throw std::logic_error("BlobBuilder: the root was not constructed as this type");
    return BlobAssetReference<T>(CreateBlock());
  }

  // As CreateBlobAssetReference, but the builder is spent: a chunk made for an allocation larger
  // than a chunk has room in front for the smaller chunks before it, and when it is the last one
  // it becomes the block, with those copied into that room, instead of being copied itself. The
  // block's bytes are the same. The builder holds nothing afterwards (no root).
  template <class T>
  BlobAssetReference<T> ReleaseBlobAssetReference() {
    if (!m_rootType || *m_rootType != typeid(T)) throw std::logic_error("BlobBuilder: the root was not constructed as this type");
    return BlobAssetReference<T>(ReleaseBlock());
  }

  // Bytes in use (the size of the block CreateBlobAssetReference would make).
  std::int64_t UsedBytes() const;

 private:
  struct Location {
    void* Address = nullptr;
    std::int32_t Chunk = 0;
    std::int32_t Offset = 0;
  };
  struct AlignedDelete {
    void operator()(std::byte* memory) const noexcept;
  };
  struct Chunk {
    std::unique_ptr<std::byte, AlignedDelete> Buffer;  // 16-byte aligned: Prefix bytes, then the chunk
    std::int64_t Prefix = 0;  // room in front for the chunks made before this one
    std::int32_t Size = 0;
    std::int32_t Used = 0;
    std::byte* Memory() const { return Buffer.get() + Prefix; }
  };
  struct Patch {
    Location Field;
    Location Target;
  };

  template <class T>
  static void CheckRecord() {
    static_assert(std::is_standard_layout_v<T> && std::is_trivially_destructible_v<T>, "blob records are plain structs");
    static_assert(alignof(T) <= 16, "blob records aligned to more than 16 bytes");
  }
  // Whether T{} placed in zeroed memory leaves every byte zero (the member initialisers all zero).
  template <class T>
  static bool ValueInitIsZero() {
    if constexpr (std::is_trivially_default_constructible_v<T>) {
      return true;
    } else {
      static const bool zero = [] {
        alignas(T) std::byte storage[sizeof(T)] = {};
        new (storage) T{};
        // Eight bytes at a time and without an early exit: a record can be kilobytes long.
        std::uint64_t any = 0;
        std::size_t i = 0;
        for (; i + sizeof(any) <= sizeof(T); i += sizeof(any)) {
          std::uint64_t word;
          std::memcpy(&word, storage + i, sizeof(word));
          any |= word;
        }
        for (; i < sizeof(T); ++i) any |= static_cast<std::uint64_t>(storage[i]);
        return any == 0;
      }();
      return zero;
    }
  }
  Location AllocateBytes(std::int64_t size, std::size_t alignment);
  Location Find(const void* address, std::size_t size) const;
  void AddPatch(const void* field, Location target);
  std::shared_ptr<const Detail::BlobBlock> CreateBlock() const;
  std::shared_ptr<const Detail::BlobBlock> ReleaseBlock();
  // Each chunk's start in the block; `total` gets the block's length.
  std::vector<std::int64_t> ChunkBases(std::int64_t& total) const;
  // Lays the chunks out in `data` (the block's memory), except chunk `inPlace` (none when out of
  // range), which already lies at its place there, and applies the array offsets.
  void WriteBlock(std::byte* data, const std::vector<std::int64_t>& base, std::int64_t total, std::size_t inPlace) const;

  std::int32_t m_chunkSize;
  std::vector<Chunk> m_chunks;
  std::map<std::uintptr_t, std::int32_t> m_chunkByAddress;  // lookup only, never iterated for output
  std::vector<Patch> m_patches;
  const std::type_info* m_rootType = nullptr;
};

}  // namespace VORN::Platform::Ecs
