#pragma once
// Chunk iteration: type handles, the chunk handle and per-chunk buffer accessors.
//
// A chunk holds up to `Capacity()` entities of one archetype, each type in its own dense array
// (structure of arrays). The arrays handed out are views into chunk memory, valid until the next
// structural change of the world; an ArchetypeChunk or BufferAccessor used after one raises
// EcsInvalidOperationError. Arrays of spans obtained earlier are not checked: take them again
// after a structural change.

#include <cstdint>
#include <cstring>
#include <span>

#include "platform/ecs/DynamicBuffer.h"
#include "platform/ecs/Storage.h"

namespace VORN::Platform::Ecs {

// The entity array of a chunk.
class EntityTypeHandle {};

namespace Detail {
// The type of a component or buffer and the access asked for.
template <class T>
class TypeHandle {
 public:
  explicit TypeHandle(bool isReadOnly) : m_type(TypeManager::GetTypeIndex<T>()), m_isReadOnly(isReadOnly) {}
  TypeIndex Type() const noexcept { return m_type; }
  bool IsReadOnly() const noexcept { return m_isReadOnly; }

 private:
  TypeIndex m_type;
  bool m_isReadOnly;
};
}  // namespace Detail

template <class T>
class ComponentTypeHandle : public Detail::TypeHandle<T> {
  static_assert(!BufferElementType<T>, "use BufferTypeHandle for buffer element types");

 public:
  explicit ComponentTypeHandle(bool isReadOnly = false) : Detail::TypeHandle<T>(isReadOnly) {}
};

template <class T>
class BufferTypeHandle : public Detail::TypeHandle<T> {
  static_assert(BufferElementType<T>, "BufferTypeHandle needs a buffer element type");

 public:
  explicit BufferTypeHandle(bool isReadOnly = false) : Detail::TypeHandle<T>(isReadOnly) {}
};

// The buffers of type T of every entity of one chunk, in entity order.
template <class T>
class BufferAccessor {
 public:
  BufferAccessor() = default;
  BufferAccessor(std::byte* first, std::int32_t stride, std::int32_t length, const std::uint64_t* versionSource, bool isReadOnly)
      : m_first(first), m_stride(stride), m_length(length), m_versionSource(versionSource),
        m_version(versionSource ? *versionSource : 0), m_isReadOnly(isReadOnly) {}

  std::int32_t Length() const noexcept { return m_length; }
  DynamicBuffer<T> operator[](std::int32_t index) const {
    if (m_versionSource && *m_versionSource != m_version) Detail::ThrowStale("BufferAccessor", TypeManager::GetTypeIndex<T>());
    if (index < 0 || index >= m_length) Detail::ThrowIndex(index, m_length);
    return DynamicBuffer<T>(reinterpret_cast<BufferHeader*>(m_first + static_cast<std::ptrdiff_t>(index) * m_stride), m_versionSource,
                            m_isReadOnly);
  }

 private:
  std::byte* m_first = nullptr;
  std::int32_t m_stride = 0;
  std::int32_t m_length = 0;
  const std::uint64_t* m_versionSource = nullptr;
  std::uint64_t m_version = 0;
  bool m_isReadOnly = false;
};

class ArchetypeChunk {
 public:
  ArchetypeChunk() = default;
  ArchetypeChunk(const Detail::Archetype* archetype, std::int32_t chunk, const std::uint64_t* versionSource)
      : ArchetypeChunk(archetype, chunk, versionSource, *versionSource) {}
  // A chunk as of structural version `version` (raises on use once the world is past it).
  ArchetypeChunk(const Detail::Archetype* archetype, std::int32_t chunk, const std::uint64_t* versionSource, std::uint64_t version)
      : m_archetype(archetype), m_chunk(chunk), m_count(archetype->CountInChunk(chunk)), m_versionSource(versionSource),
        m_version(version) {}

  std::int32_t Count() const { return (Check(), m_count); }
  std::int32_t Capacity() const { return (Check(), m_archetype->Capacity); }

  std::span<const Entity> GetNativeArray(EntityTypeHandle) const {
    Check();
    return {m_archetype->Entities(m_chunk), static_cast<std::size_t>(m_count)};
  }
  // The chunk's array of T; empty when the chunk's archetype lacks T (or T is a tag).
  template <class T>
  std::span<T> GetNativeArray(const ComponentTypeHandle<T>& handle) const {
    Check();
    const int column = m_archetype->ColumnOf(handle.Type());
    if (column < 0 || m_archetype->Columns[column].Kind != TypeKind::Component) return {};
    return {reinterpret_cast<T*>(m_archetype->Slot(m_chunk, m_archetype->Columns[column], 0)), static_cast<std::size_t>(m_count)};
  }
  // The chunk's buffers of T; an accessor of length 0 when the archetype lacks them.
  template <class T>
  BufferAccessor<T> GetBufferAccessor(const BufferTypeHandle<T>& handle) const {
    Check();
    const int column = m_archetype->ColumnOf(handle.Type());
    if (column < 0) return {};
    const Detail::Column& data = m_archetype->Columns[column];
    return BufferAccessor<T>(m_archetype->Slot(m_chunk, data, 0), data.Stride, m_count, m_versionSource, handle.IsReadOnly());
  }
  // The value of shared component T that every entity of the chunk has; raises EcsArgumentError
  // when the chunk's archetype lacks T.
  template <class T>
  T GetSharedComponentData(const ComponentTypeHandle<T>& handle) const requires SharedComponentType<T> {
    Check();
    const Detail::SharedValue* shared = m_archetype->FindShared(handle.Type());
    if (!shared) [[unlikely]]
      Detail::ThrowNoShared(handle.Type());
    T value;
    std::memcpy(&value, shared->Data, sizeof(T));
    return value;
  }
  template <class T>
  bool Has(const ComponentTypeHandle<T>& handle) const {
    Check();
    return m_archetype->ColumnOf(handle.Type()) >= 0;
  }
  template <class T>
  bool Has(const BufferTypeHandle<T>& handle) const {
    Check();
    return m_archetype->ColumnOf(handle.Type()) >= 0;
  }

 private:
  void Check() const {
    if (!m_archetype) [[unlikely]]
      Detail::ThrowNoChunk();
    if (*m_versionSource != m_version) [[unlikely]]
      Detail::ThrowStale("ArchetypeChunk", -1);
  }

  const Detail::Archetype* m_archetype = nullptr;
  std::int32_t m_chunk = 0;
  std::int32_t m_count = 0;
  const std::uint64_t* m_versionSource = nullptr;
  std::uint64_t m_version = 0;
};

}  // namespace VORN::Platform::Ecs
