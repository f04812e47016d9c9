#pragma once
// Internal storage of an entity manager: archetypes, their chunks and the entity table.
// Callers use the public handles (EntityManager.h, ArchetypeChunk.h); these types are visible
// only so that the templates over them compile inline.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/ecs/Entity.h"
#include "platform/ecs/Fwd.h"
#include "platform/ecs/TypeManager.h"

namespace VORN::Platform::Ecs::Detail {

// Bytes a chunk aims at, and the fewest entities a chunk holds: an archetype of large entities
// gets larger chunks rather than fewer entities in each, so that a pass over one column of its
// chunks still walks dense arrays of dozens of entities.
inline constexpr std::int32_t ChunkTargetBytes = 16 * 1024;
inline constexpr std::int32_t MinChunkCapacity = 32;
inline constexpr std::size_t ChunkAlignment = 64;

struct Column {
  TypeIndex Type = -1;
  TypeKind Kind = TypeKind::Component;
  std::int32_t Offset = 0;  // start of this column in a chunk
  std::int32_t Stride = 0;  // bytes per entity (0 for tags and shared components)
  std::int32_t InlineCapacity = 0;
};

// Where one type's values sit in every chunk of an archetype (Offset -1: absent).
struct TypeSlot {
  std::int32_t Offset = -1;
  std::int32_t Stride = 0;
};

// The chunk memory of one entity manager. Chunks are carved from slabs of SlabBytes, aligned to
// their size and offered to the system for huge pages where it takes the hint, so that the
// chunks of a large world sit on few pages and a pass over thousands of entities is not slowed
// by address translation; a chunk larger than a slab gets a slab of its own. A freed chunk is
// kept for the next chunk of the same size; slabs are released with the pool. Nothing here
// decides where an entity goes, so no order depends on addresses.
class ChunkPool {
 public:
  static constexpr std::size_t SlabBytes = std::size_t{2} << 20;

  ChunkPool() = default;
  ~ChunkPool();
  ChunkPool(const ChunkPool&) = delete;
  ChunkPool& operator=(const ChunkPool&) = delete;

  // A chunk of `bytes` (a multiple of ChunkAlignment), aligned to ChunkAlignment.
  std::byte* Allocate(std::int32_t bytes);
  // Gives back a chunk that Allocate returned for `bytes`; never allocates.
  void Free(std::byte* chunk, std::int32_t bytes) noexcept;

 private:
  struct FreeList {
    std::int32_t Bytes = 0;
    std::byte* Head = nullptr;  // freed chunks, each holding the next one's address
  };
  std::byte* NewSlab(std::size_t bytes);

  std::vector<std::pair<std::byte*, std::size_t>> m_slabs;
  std::byte* m_next = nullptr;  // the unused rest of the newest slab
  std::size_t m_left = 0;
  std::vector<FreeList> m_free;  // one per chunk size met
};

// One shared component value of an archetype.
struct SharedValue {
  TypeIndex Type = -1;
  std::int32_t Index = 0;          // in the manager's table of the type
  const std::byte* Data = nullptr;  // the value's bytes, owned by that table
};

// Entities of one set of types, packed densely: every chunk but the last is full, and removal
// moves the archetype's last entity into the hole. The order of entities is therefore a function
// of the order of creations, moves and destructions alone.
struct Archetype {
  std::int32_t Index = 0;              // creation order within its manager
  std::vector<TypeIndex> Types;        // sorted, unique
  std::vector<Column> Columns;         // one per type, in Types order
  std::vector<std::int16_t> TypeToColumn;  // by type index; -1 or past the end: absent
  std::vector<TypeSlot> Slots;             // by type index, for per-entity access; past the end: absent
  std::int32_t Capacity = 1;           // entities per chunk
  std::int32_t ChunkBytes = 0;
  std::int32_t EntityCount = 0;
  bool HasBuffers = false;
  // The shared component types among Types, in Types order, each with its value: the value's
  // index in the manager's table of that type (0: the all-zero value) and its bytes there. Every
  // entity of the archetype has these values: an archetype is a set of types together with the
  // values of its shared ones.
  std::vector<SharedValue> SharedValues;
  std::vector<std::byte*> Chunks;  // from the manager's ChunkPool
  // Archetype reached by adding or removing one type (a cache; never iterated).
  std::map<TypeIndex, Archetype*> AddEdges;
  std::map<TypeIndex, Archetype*> RemoveEdges;

  int ColumnOf(TypeIndex type) const noexcept {
    return static_cast<std::size_t>(type) < TypeToColumn.size() ? TypeToColumn[static_cast<std::size_t>(type)] : -1;
  }
  TypeSlot SlotOf(TypeIndex type) const noexcept {
    return static_cast<std::size_t>(type) < Slots.size() ? Slots[static_cast<std::size_t>(type)] : TypeSlot{};
  }
  // The value of shared type `type`; null when the archetype has no such shared type.
  const SharedValue* FindShared(TypeIndex type) const noexcept {
    for (const SharedValue& shared : SharedValues) {
      if (shared.Type == type) return &shared;
    }
    return nullptr;
  }
  std::int32_t ChunkCount() const noexcept { return static_cast<std::int32_t>(Chunks.size()); }
  std::int32_t CountInChunk(std::int32_t chunk) const noexcept {
    return chunk + 1 < ChunkCount() ? Capacity : EntityCount - chunk * Capacity;
  }
  Entity* Entities(std::int32_t chunk) const noexcept { return reinterpret_cast<Entity*>(Chunks[static_cast<std::size_t>(chunk)]); }
  std::byte* Slot(std::int32_t chunk, const Column& column, std::int32_t indexInChunk) const noexcept {
    return Chunks[static_cast<std::size_t>(chunk)] + column.Offset + static_cast<std::ptrdiff_t>(indexInChunk) * column.Stride;
  }
};

// One slot of the entity table.
struct EntityRecord {
  Archetype* Arch = nullptr;  // null while the slot is free
  std::byte* ChunkData = nullptr;  // the memory of chunk `Chunk` of `Arch`
  std::int32_t Chunk = 0;
  std::int32_t IndexInChunk = 0;
  std::int32_t Version = 1;
};

}  // namespace VORN::Platform::Ecs::Detail
