#pragma once
// DynamicBuffer<T>: a view of one entity's buffer of T elements.
//
// The first T::InternalBufferCapacity elements live in the entity's chunk; a buffer that grows
// past its capacity moves to the heap (capacity doubling) and stays there. Adding or removing
// elements is not a structural change: views of other entities stay usable. A structural change
// of the world (creating or destroying an entity, adding or removing a component) may move the
// buffer, so every use of a view taken before it raises EcsInvalidOperationError. Indices are
// checked: an index outside [0, Length) raises std::out_of_range. A view taken for read-only
// access raises EcsInvalidOperationError on every write.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ecs/Errors.h"
#include "platform/ecs/TypeManager.h"

namespace VORN::Platform::Ecs {

namespace Detail {
std::byte* AllocateBufferStorage(std::size_t bytes);
void FreeBufferStorage(std::byte* memory) noexcept;
// Appends one element of `elementSize` bytes, growing the buffer as DynamicBuffer<T>::Add does.
void AppendBufferElement(BufferHeader* header, const std::byte* element, std::int32_t elementSize);
// The raising paths, kept out of line so that the checks around them stay small enough to inline.
[[noreturn, gnu::cold]] void ThrowStale(const char* what, TypeIndex type);
[[noreturn, gnu::cold]] void ThrowReadOnly(const char* what, TypeIndex type);
[[noreturn, gnu::cold]] void ThrowIndex(std::int64_t index, std::int64_t length);
[[noreturn, gnu::cold]] void ThrowNoBuffer();
[[noreturn, gnu::cold]] void ThrowNoChunk();
[[noreturn, gnu::cold]] void ThrowNoShared(TypeIndex type);
}  // namespace Detail

template <class T>
class DynamicBuffer {
  static_assert(BufferElementType<T>, "DynamicBuffer<T> needs a buffer element type");

 public:
  DynamicBuffer() = default;
  DynamicBuffer(BufferHeader* header, const std::uint64_t* structuralVersion, bool isReadOnly) noexcept
      : m_header(header), m_versionSource(structuralVersion),
        m_version(structuralVersion ? *structuralVersion : 0), m_isReadOnly(isReadOnly) {}

  bool IsCreated() const noexcept { return m_header != nullptr; }
  bool IsReadOnly() const noexcept { return m_isReadOnly; }

  std::int32_t Length() const { return Header().Length; }
  std::int32_t Capacity() const { return Header().Capacity; }
  bool IsEmpty() const { return Header().Length == 0; }

  // Element `index`; writing through the reference requires read-write access.
  const T& operator[](std::int32_t index) const { return Data()[Checked(index)]; }
  T& ElementAt(std::int32_t index) {
    RequireWrite();
    return Data()[Checked(index)];
  }
  void Set(std::int32_t index, const T& value) { ElementAt(index) = value; }

  // Appends `value`; returns its index.
  std::int32_t Add(const T& value) {
    RequireWrite();
    BufferHeader& header = Header();
    if (header.Length == header.Capacity) Grow(header.Length + 1);
    const T copy = value;  // `value` may be an element of this buffer
    Data()[header.Length] = copy;
    return header.Length++;
  }
  void AddRange(std::span<const T> values) {
    RequireWrite();
    const std::vector<T> copy(values.begin(), values.end());  // `values` may alias this buffer
    EnsureCapacity(Length() + static_cast<std::int32_t>(copy.size()));
    BufferHeader& header = Header();
    std::copy(copy.begin(), copy.end(), Data() + header.Length);
    header.Length += static_cast<std::int32_t>(copy.size());
  }
  void Insert(std::int32_t index, const T& value) {
    RequireWrite();
    if (index < 0 || index > Length()) Detail::ThrowIndex(index, Length() + 1);
    const T copy = value;
    BufferHeader& header = Header();
    if (header.Length == header.Capacity) Grow(header.Length + 1);
    T* data = Data();
    std::memmove(static_cast<void*>(data + index + 1), data + index, sizeof(T) * static_cast<std::size_t>(header.Length - index));
    data[index] = copy;
    ++header.Length;
  }
  // Removes element `index`; the later elements move down by one, keeping their order.
  void RemoveAt(std::int32_t index) { RemoveRange(index, 1); }
  void RemoveRange(std::int32_t index, std::int32_t count) {
    RequireWrite();
    BufferHeader& header = Header();
    if (count < 0 || index < 0 || index > header.Length - count) Detail::ThrowIndex(index, header.Length);
    T* data = Data();
    std::memmove(static_cast<void*>(data + index), data + index + count,
                 sizeof(T) * static_cast<std::size_t>(header.Length - index - count));
    header.Length -= count;
  }
  // Removes element `index` by moving the last element into its place (changes element order).
  void RemoveAtSwapBack(std::int32_t index) {
    RequireWrite();
    BufferHeader& header = Header();
    T* data = Data();
    data[Checked(index)] = data[header.Length - 1];
    --header.Length;
  }
  void Clear() {
    RequireWrite();
    Header().Length = 0;
  }
  // Sets the length; new elements are zero.
  void Resize(std::int32_t length) {
    RequireWrite();
    if (length < 0) Detail::ThrowIndex(length, 0);
    EnsureCapacity(length);
    BufferHeader& header = Header();
    if (length > header.Length) {
      std::memset(static_cast<void*>(Data() + header.Length), 0, sizeof(T) * static_cast<std::size_t>(length - header.Length));
    }
    header.Length = length;
  }
  void EnsureCapacity(std::int32_t capacity) {
    RequireWrite();
    if (capacity > Header().Capacity) Grow(capacity);
  }

  std::span<const T> AsSpan() const { return {Data(), static_cast<std::size_t>(Length())}; }
  std::span<T> AsSpanRW() {
    RequireWrite();
    return {Data(), static_cast<std::size_t>(Length())};
  }
  std::vector<T> ToVector() const { return std::vector<T>(AsSpan().begin(), AsSpan().end()); }
  const T* begin() const { return Data(); }
  const T* end() const { return Data() + Length(); }

 private:
  BufferHeader& Header() const {
    if (!m_header) [[unlikely]]
      Detail::ThrowNoBuffer();
    if (*m_versionSource != m_version) Detail::ThrowStale("DynamicBuffer", TypeManager::GetTypeIndex<T>());
    return *m_header;
  }
  T* Data() const {
    BufferHeader& header = Header();
    return reinterpret_cast<T*>(header.Heap ? header.Heap : reinterpret_cast<std::byte*>(m_header) + BufferHeaderSize);
  }
  std::int32_t Checked(std::int32_t index) const {
    if (index < 0 || index >= Length()) Detail::ThrowIndex(index, Length());
    return index;
  }
  void RequireWrite() const {
    if (m_isReadOnly) Detail::ThrowReadOnly("DynamicBuffer", TypeManager::GetTypeIndex<T>());
  }
  void Grow(std::int32_t needed) {
    BufferHeader& header = Header();
    std::int64_t capacity = std::max<std::int64_t>(8, header.Capacity);
    while (capacity < needed) capacity *= 2;
    if (capacity > INT32_MAX / static_cast<std::int64_t>(sizeof(T))) throw std::length_error("DynamicBuffer: too many elements");
    std::byte* storage = Detail::AllocateBufferStorage(static_cast<std::size_t>(capacity) * sizeof(T));
    std::memcpy(storage, Data(), sizeof(T) * static_cast<std::size_t>(header.Length));
    Detail::FreeBufferStorage(header.Heap);
    header.Heap = storage;
    header.Capacity = static_cast<std::int32_t>(capacity);
  }

  BufferHeader* m_header = nullptr;
  const std::uint64_t* m_versionSource = nullptr;
  std::uint64_t m_version = 0;
  bool m_isReadOnly = false;
};

}  // namespace VORN::Platform::Ecs
