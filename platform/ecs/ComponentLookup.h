#pragma once
// Per-entity access to one component or buffer type, for code that reads or writes entities by
// handle (jobs, world views).
//
// A lookup is taken for read-only or read-write access and stays usable until the next
// structural change of its world: after one, every call raises EcsInvalidOperationError (take the
// lookup again). `HasComponent`/`HasBuffer` answer false for the null entity, dead entities and
// entities without the type; reading one of those raises EcsArgumentError. Writing through a
// read-only lookup raises EcsInvalidOperationError.

#include <cstdint>
#include <vector>

#include "platform/ecs/DynamicBuffer.h"
#include "platform/ecs/Storage.h"

namespace VORN::Platform::Ecs {

namespace Detail {
[[noreturn, gnu::cold]] void ThrowMissing(Entity entity, TypeIndex type, bool entityExists);
[[noreturn, gnu::cold]] void ThrowNoWorld(const char* what);

class LookupBase {
 public:
  LookupBase() = default;
  LookupBase(const std::vector<EntityRecord>* records, const std::uint64_t* versionSource, TypeIndex type, bool isReadOnly)
      : m_records(records), m_versionSource(versionSource), m_version(*versionSource), m_type(type), m_isReadOnly(isReadOnly) {}

  bool IsReadOnly() const noexcept { return m_isReadOnly; }

 protected:
  [[gnu::always_inline]] void Check(const char* what) const {
    if (!m_records) [[unlikely]]
      ThrowNoWorld(what);
    if (*m_versionSource != m_version) [[unlikely]]
      ThrowStale(what, m_type);
  }
  [[gnu::always_inline]] const EntityRecord* Find(Entity entity) const noexcept {
    if (static_cast<std::uint32_t>(entity.Index) >= m_records->size()) return nullptr;
    const EntityRecord& record = (*m_records)[static_cast<std::size_t>(entity.Index)];
    return record.Arch && record.Version == entity.Version ? &record : nullptr;
  }
  [[gnu::always_inline]] bool Has(Entity entity) const noexcept {
    const EntityRecord* record = Find(entity);
    return record && record->Arch->SlotOf(m_type).Offset >= 0;
  }
  [[gnu::always_inline]] std::byte* Locate(Entity entity) const {
    const EntityRecord* record = Find(entity);
    const TypeSlot slot = record ? record->Arch->SlotOf(m_type) : TypeSlot{};
    if (slot.Offset < 0) ThrowMissing(entity, m_type, record != nullptr);
    return record->ChunkData + slot.Offset + static_cast<std::ptrdiff_t>(record->IndexInChunk) * slot.Stride;
  }

  const std::vector<EntityRecord>* m_records = nullptr;
  const std::uint64_t* m_versionSource = nullptr;
  std::uint64_t m_version = 0;
  TypeIndex m_type = -1;
  bool m_isReadOnly = false;
};
}  // namespace Detail

template <class T>
class ComponentLookup : public Detail::LookupBase {
  static_assert(!BufferElementType<T>, "use BufferLookup for buffer element types");

 public:
  using LookupBase::LookupBase;

  bool HasComponent(Entity entity) const {
    Check("ComponentLookup");
    return Has(entity);
  }
  // The component of `entity` (which must have it).
  const T& operator[](Entity entity) const requires DataComponentType<T> {
    Check("ComponentLookup");
    return *reinterpret_cast<const T*>(Locate(entity));
  }
  // The component of `entity` for writing; needs read-write access.
  T& GetRefRW(Entity entity) const requires DataComponentType<T> {
    Check("ComponentLookup");
    if (m_isReadOnly) Detail::ThrowReadOnly("ComponentLookup", m_type);
    return *reinterpret_cast<T*>(Locate(entity));
  }
  void SetComponent(Entity entity, const T& value) const requires DataComponentType<T> { GetRefRW(entity) = value; }
};

template <class T>
class BufferLookup : public Detail::LookupBase {
  static_assert(BufferElementType<T>, "BufferLookup needs a buffer element type");

 public:
  using LookupBase::LookupBase;

  bool HasBuffer(Entity entity) const {
    Check("BufferLookup");
    return Has(entity);
  }
  // The buffer of `entity` (which must have it), with this lookup's access.
  DynamicBuffer<T> operator[](Entity entity) const {
    Check("BufferLookup");
    return DynamicBuffer<T>(reinterpret_cast<BufferHeader*>(Locate(entity)), m_versionSource, m_isReadOnly);
  }
};

}  // namespace VORN::Platform::Ecs
