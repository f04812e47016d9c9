#pragma once
// Internal storage of an entity manager: archetypes, their chunks and the entity table.
// Callers use the public handles (EntityManager.h, ArchetypeChunk.h); these types are visible
// only so that the templates over them compile inline.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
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
  std::int32_t Stride = 0;  // bytes per entity (0 for tags)
  std::int32_t InlineCapacity = 0;
};

// Where one type's values sit in every chunk of an archetype (Offset -1: absent).
struct TypeSlot {
  std::int32_t Offset = -1;
  std::int32_t Stride = 0;
};

struct ChunkMemoryDeleter {
  void operator()(std::byte* memory) const noexcept;
};
using ChunkMemory = std::unique_ptr<std::byte, ChunkMemoryDeleter>;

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
  std::vector<ChunkMemory> Chunks;
  // The last chunk emptied, kept for the next one needed: entities created and destroyed around
  // a chunk boundary (a missile each tick) then cost no allocation.
  ChunkMemory SpareChunk;
  // Archetype reached by adding or removing one type (a cache; never iterated).
  std::map<TypeIndex, Archetype*> AddEdges;
  std::map<TypeIndex, Archetype*> RemoveEdges;

  int ColumnOf(TypeIndex type) const noexcept {
    return static_cast<std::size_t>(type) < TypeToColumn.size() ? TypeToColumn[static_cast<std::size_t>(type)] : -1;
  }
  TypeSlot SlotOf(TypeIndex type) const noexcept {
    return static_cast<std::size_t>(type) < Slots.size() ? Slots[static_cast<std::size_t>(type)] : TypeSlot{};
  }
  std::int32_t ChunkCount() const noexcept { return static_cast<std::int32_t>(Chunks.size()); }
  std::int32_t CountInChunk(std::int32_t chunk) const noexcept {
    return chunk + 1 < ChunkCount() ? Capacity : EntityCount - chunk * Capacity;
  }
  Entity* Entities(std::int32_t chunk) const noexcept { return reinterpret_cast<Entity*>(Chunks[chunk].get()); }
  std::byte* Slot(std::int32_t chunk, const Column& column, std::int32_t indexInChunk) const noexcept {
    return Chunks[chunk].get() + column.Offset + static_cast<std::ptrdiff_t>(indexInChunk) * column.Stride;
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
