#pragma once
// EntityManager: the entities of one world and their components.
//
// Contract:
// - Entities are created into archetypes (sets of types) and stored in chunks, one dense array
//   per type. Creating, destroying, adding or removing a component or buffer is a structural
//   change: it may move entities and bumps `StructuralVersion()`, which makes every lookup,
//   chunk handle and buffer view taken before it raise on use. Setting a value is not one.
// - Entity slots are reused last-freed first; a slot's version grows on each destruction, and a
//   slot whose version would overflow is retired, so a stale handle never reads as alive.
// - Every order the manager exposes (archetypes, chunks, entities in queries) follows the
//   history of operations alone; nothing depends on addresses or hash order.
// - Entities with equal values of a shared component are grouped: they live in archetypes of
//   their own and so in chunks of their own. Changing an entity's shared value moves it between
//   groups, a structural change; the value is kept once per group.
// - A missing entity or component raises EcsArgumentError; `Has...` and `Exists` never raise.
// - Single-threaded: structural changes happen on one thread, outside jobs that read the world.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/ecs/ArchetypeChunk.h"
#include "platform/ecs/ComponentLookup.h"
#include "platform/ecs/DynamicBuffer.h"
#include "platform/ecs/Entity.h"
#include "platform/ecs/EntityQuery.h"
#include "platform/ecs/Errors.h"
#include "platform/ecs/Storage.h"
#include "platform/ecs/TypeManager.h"

namespace VORN::Platform::Ecs {

// A set of types to create entities with; a handle into the manager that made it.
class EntityArchetype {
 public:
  EntityArchetype() = default;
  bool IsCreated() const noexcept { return m_archetype != nullptr; }
  std::int32_t TypeCount() const noexcept { return m_archetype ? static_cast<std::int32_t>(m_archetype->Types.size()) : 0; }
  // Entities per chunk.
  std::int32_t ChunkCapacity() const noexcept { return m_archetype ? m_archetype->Capacity : 0; }
  friend bool operator==(const EntityArchetype&, const EntityArchetype&) = default;

 private:
  friend class EntityManager;
  EntityArchetype(const EntityManager* manager, Detail::Archetype* archetype) : m_manager(manager), m_archetype(archetype) {}
  const EntityManager* m_manager = nullptr;
  Detail::Archetype* m_archetype = nullptr;
};

class EntityManager {
 public:
  // `world`: the world that owns the manager (none for a standalone manager).
  explicit EntityManager(std::string worldName = {}, Ecs::World* world = nullptr);
  ~EntityManager();
  EntityManager(const EntityManager&) = delete;
  EntityManager& operator=(const EntityManager&) = delete;

  const std::string& WorldName() const noexcept { return m_worldName; }
  // The owning world, through which code holding only the manager reaches the world's systems;
  // raises EcsInvalidOperationError for a standalone manager.
  Ecs::World& World() const;
  // Bumped by every structural change.
  std::uint64_t StructuralVersion() const noexcept { return m_structuralVersion; }
  // Live entities.
  std::int32_t EntityCount() const noexcept { return m_liveCount; }
  std::int32_t ArchetypeCount() const noexcept { return static_cast<std::int32_t>(m_archetypes.size()); }

  // --- Archetypes and entities
  EntityArchetype CreateArchetype(std::span<const ComponentType> types);
  EntityArchetype CreateArchetype(std::initializer_list<ComponentType> types) { return CreateArchetype(std::span(types.begin(), types.size())); }
  template <class... T>
  EntityArchetype CreateArchetype() { return CreateArchetype({ComponentType::ReadWrite<T>()...}); }

  // A new entity with every component zero and every buffer empty.
  Entity CreateEntity() { return CreateEntity(EntityArchetype(this, EmptyArchetype())); }
  Entity CreateEntity(EntityArchetype archetype);
  Entity CreateEntity(std::initializer_list<ComponentType> types) { return CreateEntity(CreateArchetype(types)); }
  // Raises EcsArgumentError when `entity` does not exist.
  void DestroyEntity(Entity entity);
  bool Exists(Entity entity) const noexcept { return Find(entity) != nullptr; }

  // --- Components, tags and buffers by entity
  // Whether `entity` exists and carries T (a component, tag or buffer element type).
  template <class T>
  bool HasComponent(Entity entity) const noexcept {
    const Detail::EntityRecord* record = Find(entity);
    return record && record->Arch->ColumnOf(TypeManager::GetTypeIndex<T>()) >= 0;
  }
  template <class T>
  bool HasBuffer(Entity entity) const noexcept requires BufferElementType<T> { return HasComponent<T>(entity); }

  template <class T>
  T GetComponentData(Entity entity) const requires DataComponentType<T> {
    return *reinterpret_cast<const T*>(Locate(entity, TypeManager::GetTypeIndex<T>()));
  }
  template <class T>
  void SetComponentData(Entity entity, const T& value) requires DataComponentType<T> {
    // Straight from `value`, which may be the entity's own component (or overlap it): finding the
    // entity changes nothing, and memmove copies overlapping bytes as they were.
    std::memmove(Locate(entity, TypeManager::GetTypeIndex<T>()), &value, sizeof(T));
  }

  // A hint that `entity`'s T (a component, or a buffer's header and inline elements) is read
  // soon: starts loading its bytes in the chunk. Nothing happens when the entity does not exist or
  // lacks T; nothing is read or changed either way.
  template <class T>
  void Prefetch(Entity entity) const {
    const Detail::EntityRecord* record = Find(entity);
    if (record == nullptr) return;
    const Detail::TypeSlot slot = record->Arch->SlotOf(TypeManager::GetTypeIndex<T>());
    if (slot.Offset < 0 || slot.Stride <= 0) return;
    const std::byte* data = record->ChunkData + slot.Offset + static_cast<std::ptrdiff_t>(record->IndexInChunk) * slot.Stride;
    for (std::int32_t line = 0; line < slot.Stride; line += 64) __builtin_prefetch(data + line);
    __builtin_prefetch(data + slot.Stride - 1);
  }

  // In-place access to one entity's component, for a change of a few fields of a large record
  // without copying it out and back. Valid until the next structural change (an entity created,
  // destroyed or moved to another archetype), like a DynamicBuffer.
  template <class T>
  T& RefComponentData(Entity entity) requires DataComponentType<T> {
    return *reinterpret_cast<T*>(Locate(entity, TypeManager::GetTypeIndex<T>()));
  }

  // Adds T (zero, or an empty buffer); false (and no change) when the entity already has it.
  template <class T>
  bool AddComponent(Entity entity) { return AddType(entity, TypeManager::GetTypeIndex<T>()); }
  // Adds T when missing, then sets it to `value`.
  template <class T>
  void AddComponentData(Entity entity, const T& value) requires DataComponentType<T> {
    const T copy = value;  // `value` may live in the chunk that the move reorganises
    AddType(entity, TypeManager::GetTypeIndex<T>());
    SetComponentData(entity, copy);
  }
  // Removes T; false (and no change) when the entity lacks it.
  template <class T>
  bool RemoveComponent(Entity entity) { return RemoveType(entity, TypeManager::GetTypeIndex<T>()); }

  // Adds an empty buffer of T (or keeps the existing one) and returns it.
  template <class T>
  DynamicBuffer<T> AddBuffer(Entity entity) requires BufferElementType<T> {
    AddType(entity, TypeManager::GetTypeIndex<T>());
    return GetBuffer<T>(entity);
  }
  template <class T>
  DynamicBuffer<T> GetBuffer(Entity entity, bool isReadOnly = false) requires BufferElementType<T> {
    return DynamicBuffer<T>(reinterpret_cast<BufferHeader*>(Locate(entity, TypeManager::GetTypeIndex<T>())), &m_structuralVersion,
                            isReadOnly);
  }

  // --- Shared components (TypeManager.h): one value per group of entities
  // The value of T that `entity` has; raises EcsArgumentError when it lacks T.
  template <class T>
  T GetSharedComponentData(Entity entity) const requires SharedComponentType<T> {
    T value;
    std::memcpy(&value, SharedData(entity, TypeManager::GetTypeIndex<T>()), sizeof(T));
    return value;
  }
  // Moves `entity` into the group of `value` (a structural change unless it has that value
  // already); raises EcsArgumentError when it lacks T.
  template <class T>
  void SetSharedComponentData(Entity entity, const T& value) requires SharedComponentType<T> {
    SetShared(entity, TypeManager::GetTypeIndex<T>(), &value);
  }
  // Adds T when missing (with the all-zero value), then sets it to `value`.
  template <class T>
  void AddSharedComponentData(Entity entity, const T& value) requires SharedComponentType<T> {
    AddType(entity, TypeManager::GetTypeIndex<T>());
    SetShared(entity, TypeManager::GetTypeIndex<T>(), &value);
  }
  // The distinct values of T that live entities have, each once, in the order in which the
  // manager first met each value.
  template <class T>
  std::vector<T> GetAllUniqueSharedComponentData() const requires SharedComponentType<T> {
    std::vector<T> values;
    GetAllUniqueSharedComponentData(values);
    return values;
  }
  // The same values copied into `values` (replacing its contents): a caller that keeps its
  // vector between frames pays no allocation once it is large enough.
  template <class T>
  void GetAllUniqueSharedComponentData(std::vector<T>& values) const requires SharedComponentType<T> {
    values.clear();
    for (const std::byte* data : SharedValuesPresent(TypeManager::GetTypeIndex<T>())) {
      values.emplace_back();
      std::memcpy(&values.back(), data, sizeof(T));
    }
  }

  // --- Queries and lookups
  // A query over the entities that carry every type of `types` (order and access do not change
  // what it matches). Asking twice for the same set gives the same query.
  EntityQuery CreateEntityQuery(std::span<const ComponentType> types);
  EntityQuery CreateEntityQuery(std::initializer_list<ComponentType> types) { return CreateEntityQuery(std::span(types.begin(), types.size())); }
  template <class... T>
  EntityQuery CreateEntityQuery() { return CreateEntityQuery({ComponentType::ReadWrite<T>()...}); }

  template <class T>
  ComponentLookup<T> GetComponentLookup(bool isReadOnly = false) const {
    return ComponentLookup<T>(&m_records, &m_structuralVersion, TypeManager::GetTypeIndex<T>(), isReadOnly);
  }
  template <class T>
  BufferLookup<T> GetBufferLookup(bool isReadOnly = false) const {
    return BufferLookup<T>(&m_records, &m_structuralVersion, TypeManager::GetTypeIndex<T>(), isReadOnly);
  }

  // --- Used by queries and command buffers
  const std::vector<Detail::Archetype*>& UpdateQuery(Detail::QueryData& query);
  const std::uint64_t* StructuralVersionSource() const noexcept { return &m_structuralVersion; }
  bool Owns(EntityArchetype archetype) const noexcept { return archetype.m_manager == this; }
  bool AddType(Entity entity, TypeIndex type);
  bool RemoveType(Entity entity, TypeIndex type);
  std::byte* Locate(Entity entity, TypeIndex type) const {
    const Detail::EntityRecord* record = Find(entity);
    const Detail::TypeSlot slot = record ? record->Arch->SlotOf(type) : Detail::TypeSlot{};
    if (slot.Offset < 0) [[unlikely]]
      Detail::ThrowMissing(entity, type, record != nullptr);
    return record->ChunkData + slot.Offset + static_cast<std::ptrdiff_t>(record->IndexInChunk) * slot.Stride;
  }

  // Shared components by type index: the index of `value` (the type's bytes) in the type's table,
  // registering a value not met before; the bytes of an entity's value; a change of one.
  std::int32_t SharedValueIndex(TypeIndex type, const void* value);
  const std::byte* SharedData(Entity entity, TypeIndex type) const;
  void SetShared(Entity entity, TypeIndex type, const void* value);

  // Test support: the version that a slot would have to reach to be retired.
  static constexpr std::int32_t MaxVersion = INT32_MAX;
  // Test support: sets the version of a free slot, to reach the retirement limit quickly.
  void SetFreeSlotVersionForTest(std::int32_t index, std::int32_t version);

 private:
  const Detail::EntityRecord* Find(Entity entity) const noexcept {
    if (static_cast<std::uint32_t>(entity.Index) >= m_records.size()) return nullptr;
    const Detail::EntityRecord& record = m_records[static_cast<std::size_t>(entity.Index)];
    return record.Arch && record.Version == entity.Version ? &record : nullptr;
  }
  // The values of one shared component type, in the order met; value 0 is all zeros. Values
  // never move once stored, so archetypes point at them.
  struct BytesLess {
    using is_transparent = void;
    bool operator()(std::span<const std::byte> a, std::span<const std::byte> b) const noexcept {
      return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
    }
  };
  struct SharedTable {
    std::vector<std::unique_ptr<std::byte[]>> Values;
    std::map<std::vector<std::byte>, std::int32_t, BytesLess> IndexOf;
  };
  using SharedChoice = std::vector<std::pair<TypeIndex, std::int32_t>>;

  Detail::Archetype* EmptyArchetype();
  // The archetype of `types` whose shared types have the values `shared` names (by value index;
  // a shared type not named there has value 0, entries for other types are ignored).
  Detail::Archetype* GetOrCreateArchetype(std::vector<TypeIndex> types, const SharedChoice& shared = {});
  SharedChoice SharedChoiceOf(const Detail::Archetype& archetype) const;
  // The values of `type` that live entities have, in table order (a view of scratch storage that
  // the next call reuses).
  const std::vector<const std::byte*>& SharedValuesPresent(TypeIndex type) const;
  void PlaceInto(Detail::Archetype& archetype, Detail::EntityRecord& record);
  void RemoveFrom(Detail::Archetype& archetype, std::int32_t chunk, std::int32_t indexInChunk, const Detail::Archetype* keepBuffersOf);
  void MoveTo(Entity entity, Detail::Archetype& target);

  std::string m_worldName;
  Ecs::World* m_world = nullptr;
  std::uint64_t m_structuralVersion = 1;
  std::int32_t m_liveCount = 0;
  Detail::ChunkPool m_chunks;  // declared before the archetypes, whose chunks it holds
  std::vector<Detail::EntityRecord> m_records;
  std::vector<std::int32_t> m_freeSlots;  // a stack: the last freed slot is reused first
  std::vector<std::unique_ptr<Detail::Archetype>> m_archetypes;  // in creation order
  std::map<std::vector<TypeIndex>, Detail::Archetype*> m_archetypeByTypes;  // every shared value 0
  // The others: by types, then the value indices of the shared ones among them (in type order).
  std::map<std::pair<std::vector<TypeIndex>, std::vector<std::int32_t>>, Detail::Archetype*> m_archetypeByShared;
  std::map<TypeIndex, SharedTable> m_sharedTables;
  mutable std::vector<const Detail::SharedValue*> m_sharedScratch;  // SharedValuesPresent's storage
  mutable std::vector<const std::byte*> m_sharedPresent;
  std::vector<std::unique_ptr<Detail::QueryData>> m_queries;
};

}  // namespace VORN::Platform::Ecs
