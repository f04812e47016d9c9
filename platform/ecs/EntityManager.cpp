/*
 * Stores entities in chunks grouped by archetype, one archetype per set of component types plus
 * choice of shared values, with one column per type inside a chunk. A record per entity slot says
 * where the entity lives, and the chunk holds the entity's own id in return, so both sides must
 * change together. Creating, destroying, adding, removing and setting a shared value all go
 * through PlaceInto and RemoveFrom, which keep the chunks dense, and each change raises the
 * structural version. Queries list the matching archetypes as these appear and use that version to
 * tell when a cached entity list is out of date. Chunk memory comes from a pool that takes it back
 * for reuse, while grown dynamic buffers own separate heap blocks.
 */
#include "platform/ecs/EntityManager.h"

#include <algorithm>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace VORN::Platform::Ecs {

namespace Detail {

// --- ChunkPool

ChunkPool::~ChunkPool() {
  // The alignment must equal the one NewSlab allocated with. Chunks are never released one by one;
  // they go with their slabs here.
  for (const auto& [slab, bytes] : m_slabs) ::operator delete(slab, std::align_val_t{SlabBytes});
}

std::byte* ChunkPool::NewSlab(std::size_t bytes) {
  // Room first, so that the record of a slab cannot fail once the slab exists.
  if (m_slabs.size() == m_slabs.capacity()) m_slabs.reserve(std::max<std::size_t>(4, 2 * m_slabs.size()));
  auto* slab = static_cast<std::byte*>(::operator new(bytes, std::align_val_t{SlabBytes}));
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  ::madvise(slab, bytes, MADV_HUGEPAGE);  // a hint; without huge pages the slab works the same
#endif
  m_slabs.emplace_back(slab, bytes);
  return slab;
}

// Looks first for a returned chunk of exactly this size, then cuts a new one from the current
// slab. The bytes are not cleared, so a reused chunk still holds old data; PlaceInto zeroes each
// slot as it is handed out.
std::byte* ChunkPool::Allocate(std::int32_t bytes) {
  const auto size = static_cast<std::size_t>(bytes);
  auto list = std::find_if(m_free.begin(), m_free.end(), [bytes](const FreeList& l) { return l.Bytes == bytes; });
  if (list == m_free.end()) {
    // The list is made even though it is empty, so that Free, which is noexcept, later finds it
    // without allocating.
    m_free.push_back(FreeList{bytes, nullptr});
    list = m_free.end() - 1;
  }
  if (std::byte* chunk = list->Head) {
    // A free chunk keeps the pointer to the next free one in its own first bytes; reading it back
    // unlinks the chunk.
    std::memcpy(&list->Head, chunk, sizeof(std::byte*));
    return chunk;
  }
  // A chunk larger than a slab gets slabs of its own, rounded up to whole ones: SlabBytes + 1
  // bytes take 2 * SlabBytes. The current slab is left as it was, so smaller chunks go on filling
  // it.
  if (size > SlabBytes) return NewSlab((size + SlabBytes - 1) / SlabBytes * SlabBytes);
  if (size > m_left) {
    // What remained of the previous slab is no longer handed out. The members change only after
    // NewSlab returns, so a failed allocation leaves the pool as it was.
    m_next = NewSlab(SlabBytes);
    m_left = SlabBytes;
  }
  std::byte* chunk = m_next;
  m_next += size;
  m_left -= size;
  return chunk;
}

// Pushes the chunk on the list of its size, so `bytes` must be the same number that was passed to
// Allocate.
void ChunkPool::Free(std::byte* chunk, std::int32_t bytes) noexcept {
  for (FreeList& list : m_free) {
    if (list.Bytes != bytes) continue;
    std::memcpy(chunk, &list.Head, sizeof(std::byte*));
    list.Head = chunk;
    return;
  }
}

std::byte* AllocateBufferStorage(std::size_t bytes) {
  return static_cast<std::byte*>(::operator new(bytes, std::align_val_t{16}));
}

void FreeBufferStorage(std::byte* memory) noexcept {
  if (memory) ::operator delete(memory, std::align_val_t{16});
}

// Appends by copying bytes, growing the storage when it is full. Elements start inline, right
// behind the header, and move to the heap at the first growth. Capacity doubles from at least 8: a
// full inline buffer of 4 goes to 8, a full one of 8 goes to 16.
void AppendBufferElement(BufferHeader* header, const std::byte* element, std::int32_t elementSize) {
  if (header->Length == header->Capacity) {
    std::int64_t capacity = std::max<std::int64_t>(8, header->Capacity);
    while (capacity < static_cast<std::int64_t>(header->Length) + 1) capacity *= 2;
    // Checked before anything is allocated, so the header still describes the old elements when
    // this throws. The max avoids a division by zero for an element size of 0.
    if (capacity > INT32_MAX / std::max<std::int64_t>(1, elementSize)) throw std::length_error("DynamicBuffer: too many elements");
    std::byte* storage = AllocateBufferStorage(static_cast<std::size_t>(capacity * elementSize));
    const std::byte* old = header->Heap ? header->Heap : reinterpret_cast<std::byte*>(header) + BufferHeaderSize;
    std::memcpy(storage, old, static_cast<std::size_t>(header->Length) * static_cast<std::size_t>(elementSize));
    // Does nothing at the first growth, when Heap is null and the old elements were inline. It
    // must follow the copy, which reads from the old storage.
    FreeBufferStorage(header->Heap);
    header->Heap = storage;
    header->Capacity = static_cast<std::int32_t>(capacity);
  }
  // The inline address is worked out from the header each time and not stored, because the slot is
  // copied to another place when its entity moves.
  std::byte* data = header->Heap ? header->Heap : reinterpret_cast<std::byte*>(header) + BufferHeaderSize;
  std::memcpy(data + static_cast<std::ptrdiff_t>(header->Length) * elementSize, element, static_cast<std::size_t>(elementSize));
  ++header->Length;
}

namespace {
// A negative type stands for a view of a whole chunk, which has no component type to name.
std::string TypeName(TypeIndex type) { return type >= 0 ? TypeManager::GetInfo(type).Name : std::string("chunk"); }
}  // namespace

void ThrowStale(const char* what, TypeIndex type) {
  throw EcsInvalidOperationError(std::string(what) + "<" + TypeName(type) +
                                 "> was taken before a structural change of its world (an entity was created or destroyed, "
                                 "or a component added or removed) and can no longer be used; take it again");
}

void ThrowReadOnly(const char* what, TypeIndex type) {
  throw EcsInvalidOperationError(std::string(what) + "<" + TypeName(type) + "> was taken for read-only access and cannot write");
}

void ThrowIndex(std::int64_t index, std::int64_t length) {
  throw std::out_of_range("Index " + std::to_string(index) + " is out of range [0, " + std::to_string(length) + ")");
}

void ThrowNoChunk() { throw EcsInvalidOperationError("ArchetypeChunk: the handle refers to no chunk"); }

void ThrowNoShared(TypeIndex type) { throw EcsArgumentError("ArchetypeChunk: the chunk's entities have no " + TypeName(type)); }

void ThrowNoBuffer() { throw EcsInvalidOperationError("DynamicBuffer: the view refers to no buffer"); }

void ThrowNoWorld(const char* what) { throw EcsInvalidOperationError(std::string(what) + ": the lookup was never taken from a world"); }

// Tells a dead entity from a live one that lacks the type. It never returns, and SharedData and
// SetShared rely on that: they dereference their pointer right after the check.
void ThrowMissing(Entity entity, TypeIndex type, bool entityExists) {
  if (!entityExists) throw EcsArgumentError("Entity " + entity.ToString() + " does not exist");
  throw EcsArgumentError("Entity " + entity.ToString() + " has no " + TypeName(type));
}

}  // namespace Detail

using Detail::Archetype;
using Detail::Column;
using Detail::EntityRecord;

namespace {

// Rounds up to the next multiple: 65 with alignment 64 gives 128, while 64 stays 64.
std::int32_t AlignUp(std::int64_t value, std::int64_t alignment) {
  return static_cast<std::int32_t>((value + alignment - 1) / alignment * alignment);
}

// Gives a slot its starting value, since it may still hold the bytes of an entity that left. Zero
// bytes make a buffer header with no elements and no heap block.
void ZeroSlot(Archetype& archetype, std::int32_t chunk, std::int32_t indexInChunk) {
  for (const Column& column : archetype.Columns) {
    if (column.Stride == 0) continue;
    std::byte* slot = archetype.Slot(chunk, column, indexInChunk);
    std::memset(slot, 0, static_cast<std::size_t>(column.Stride));
    // With a capacity of 0 the first append would see a full buffer and go to the heap, leaving
    // the inline room unused.
    if (column.Kind == TypeKind::Buffer) reinterpret_cast<BufferHeader*>(slot)->Capacity = column.InlineCapacity;
  }
}

}  // namespace

EntityManager::EntityManager(std::string worldName, Ecs::World* world) : m_worldName(std::move(worldName)), m_world(world) {
  // Made first, so it is archetype 0. An entity whose last component is removed ends up in it.
  EmptyArchetype();
}

Ecs::World& EntityManager::World() const {
  if (!m_world) throw EcsInvalidOperationError("EntityManager '" + m_worldName + "' belongs to no world");
  return *m_world;
}

// Frees only the heap blocks of grown buffers. Component bytes need no destructor call, and the
// chunks themselves belong to the pool, which is still alive while this body runs.
EntityManager::~EntityManager() {
  for (const auto& archetype : m_archetypes) {
    if (!archetype->HasBuffers) continue;
    for (std::int32_t chunk = 0; chunk < archetype->ChunkCount(); ++chunk) {
      for (std::int32_t i = 0; i < archetype->CountInChunk(chunk); ++i) {
        for (const Column& column : archetype->Columns) {
          if (column.Kind == TypeKind::Buffer) {
            Detail::FreeBufferStorage(reinterpret_cast<BufferHeader*>(archetype->Slot(chunk, column, i))->Heap);
          }
        }
      }
    }
  }
}

Archetype* EntityManager::EmptyArchetype() { return GetOrCreateArchetype({}); }

// Finds or builds the one archetype for a set of types and shared values. Sorting and removing
// duplicates gives each set a single key: {7, 3, 7} and {3, 7} are the same. Entries of `shared`
// whose type is not in `types` are ignored, which lets RemoveType pass the old choice unchanged.
Archetype* EntityManager::GetOrCreateArchetype(std::vector<TypeIndex> types, const SharedChoice& shared) {
  std::sort(types.begin(), types.end());
  types.erase(std::unique(types.begin(), types.end()), types.end());
  // The value of each shared type: 0 unless `shared` names another. An archetype whose shared
  // values are all 0 (every archetype without shared types) is found by its types alone.
  auto chosen = [&shared](TypeIndex type) {
    std::int32_t index = 0;
    for (const auto& [choiceType, choiceIndex] : shared) {
      if (choiceType == type) index = choiceIndex;
    }
    return index;
  };
  std::vector<std::int32_t> valueIndices;
  const bool anyChosen = std::any_of(shared.begin(), shared.end(), [](const auto& choice) { return choice.second != 0; });
  if (anyChosen) {
    for (TypeIndex type : types) {
      if (TypeManager::GetInfo(type).Kind == TypeKind::Shared) valueIndices.push_back(chosen(type));
    }
  }
  // Decided from the values of the types really present, not from `anyChosen`: if the only
  // non-zero choice was for a type just removed, this is true and the plain archetype is found.
  // With shared types 3 and 7 and value 2 chosen for 7, the indices are {0, 2} and the other map
  // is searched.
  const bool byTypes = std::all_of(valueIndices.begin(), valueIndices.end(), [](std::int32_t index) { return index == 0; });
  if (byTypes) {
    if (auto found = m_archetypeByTypes.find(types); found != m_archetypeByTypes.end()) return found->second;
  } else if (auto found = m_archetypeByShared.find(std::make_pair(types, valueIndices)); found != m_archetypeByShared.end()) {
    return found->second;
  }
  std::vector<Detail::SharedValue> sharedValues;
  for (TypeIndex type : types) {
    if (TypeManager::GetInfo(type).Kind != TypeKind::Shared) continue;
    Detail::SharedValue value{type, byTypes ? 0 : chosen(type), nullptr};
    // Must come before the lookup below, which throws if the type has no table yet. A non-zero
    // index needs no such step, as it was handed out by SharedValueIndex, which made the table.
    if (value.Index == 0) SharedValueIndex(type, nullptr);  // the table and its zero value
    value.Data = m_sharedTables.at(type).Values.at(static_cast<std::size_t>(value.Index)).get();
    sharedValues.push_back(value);
  }

  auto archetype = std::make_unique<Archetype>();
  archetype->Index = static_cast<std::int32_t>(m_archetypes.size());
  archetype->Types = types;
  archetype->SharedValues = std::move(sharedValues);
  std::int64_t perEntity = sizeof(Entity);
  for (TypeIndex type : types) {
    const TypeInfo& info = TypeManager::GetInfo(type);
    Column column;
    column.Type = type;
    column.Kind = info.Kind;
    // Buffer slots are padded to 16 bytes, so a size of 40 takes 48 and the header of the next
    // slot stays aligned.
    column.Stride = info.Kind == TypeKind::Buffer ? AlignUp(info.Size, 16) : info.Size;
    column.InlineCapacity = info.InlineCapacity;
    archetype->HasBuffers = archetype->HasBuffers || info.Kind == TypeKind::Buffer;
    perEntity += column.Stride;
    archetype->Columns.push_back(column);
  }
  // Each column starts on its own cache line; the padding is reserved before dividing.
  const std::int64_t padding = static_cast<std::int64_t>(Detail::ChunkAlignment) * static_cast<std::int64_t>(types.size() + 1);
  // Entities per chunk, from the target size less one alignment step for the entity array and one
  // for each column. When components are so large that too few would fit, the minimum wins and the
  // chunk grows past the target size.
  archetype->Capacity =
      static_cast<std::int32_t>(std::max<std::int64_t>(Detail::MinChunkCapacity, (Detail::ChunkTargetBytes - padding) / perEntity));
  // The entity ids come first in the chunk; the columns follow in type order, each with room for
  // Capacity entries.
  std::int64_t offset = static_cast<std::int64_t>(sizeof(Entity)) * archetype->Capacity;
  for (Column& column : archetype->Columns) {
    offset = AlignUp(offset, Detail::ChunkAlignment);
    column.Offset = static_cast<std::int32_t>(offset);
    offset += static_cast<std::int64_t>(column.Stride) * archetype->Capacity;
  }
  if (offset > INT32_MAX / 2) throw EcsArgumentError("EntityManager: a chunk of an archetype's entities needs more than 1 GiB");
  archetype->ChunkBytes = AlignUp(std::max<std::int64_t>(offset, 1), Detail::ChunkAlignment);
  // The types are sorted, so the last is the largest and sets the table size. Types {3, 7} give 8
  // entries: 3 maps to column 0, 7 to column 1 and the rest stay -1.
  const TypeIndex maxType = types.empty() ? -1 : types.back();
  archetype->TypeToColumn.assign(static_cast<std::size_t>(maxType + 1), -1);
  archetype->Slots.assign(static_cast<std::size_t>(maxType + 1), Detail::TypeSlot{});
  for (std::size_t i = 0; i < types.size(); ++i) {
    archetype->TypeToColumn[static_cast<std::size_t>(types[i])] = static_cast<std::int16_t>(i);
    archetype->Slots[static_cast<std::size_t>(types[i])] = Detail::TypeSlot{archetype->Columns[i].Offset, archetype->Columns[i].Stride};
  }

  // Records, edges and queries keep this raw pointer. It stays good while the vector grows because
  // the archetype is held through a unique_ptr.
  Archetype* result = archetype.get();
  m_archetypes.push_back(std::move(archetype));
  if (byTypes) {
    m_archetypeByTypes.emplace(std::move(types), result);
  } else {
    m_archetypeByShared.emplace(std::make_pair(std::move(types), std::move(valueIndices)), result);
  }
  return result;
}

// The archetype's shared values in the form GetOrCreateArchetype takes, so that an entity keeps
// them when its set of types changes.
EntityManager::SharedChoice EntityManager::SharedChoiceOf(const Archetype& archetype) const {
  SharedChoice choice;
  for (const Detail::SharedValue& value : archetype.SharedValues) choice.emplace_back(value.Type, value.Index);
  return choice;
}

// Turns a shared value into a small index, storing a copy the first time it is seen. Values are
// compared byte by byte, so padding counts too. A null value asks for index 0 and makes the table
// if needed.
std::int32_t EntityManager::SharedValueIndex(TypeIndex type, const void* value) {
  const TypeInfo& info = TypeManager::GetInfo(type);
  if (info.Kind != TypeKind::Shared) throw EcsArgumentError("EntityManager: " + info.Name + " is not a shared component type");
  const auto size = static_cast<std::size_t>(info.ElementSize);
  SharedTable& table = m_sharedTables[type];
  if (table.Values.empty()) {
    // Value 0 is the zero value that a new entity or an added component starts with.
    table.Values.push_back(std::make_unique<std::byte[]>(size));
    table.IndexOf.emplace(std::vector<std::byte>(size), 0);
  }
  if (value == nullptr) return 0;
  const auto* bytes = static_cast<const std::byte*>(value);
  if (auto found = table.IndexOf.find(std::span<const std::byte>(bytes, size)); found != table.IndexOf.end()) return found->second;
  std::vector<std::byte> key(bytes, bytes + size);
  if (table.Values.size() >= static_cast<std::size_t>(INT32_MAX)) throw EcsInvalidOperationError("EntityManager: too many shared values of " + info.Name);
  // Each value has its own allocation, so the Data pointers held by archetypes stay good when the
  // table grows.
  auto stored = std::make_unique<std::byte[]>(size);
  std::memcpy(stored.get(), bytes, size);
  const auto index = static_cast<std::int32_t>(table.Values.size());
  table.IndexOf.emplace(std::move(key), index);
  table.Values.push_back(std::move(stored));
  return index;
}

// The result points at the value table's copy, which all entities with that value share, not into
// the entity's chunk.
const std::byte* EntityManager::SharedData(Entity entity, TypeIndex type) const {
  const EntityRecord* record = Find(entity);
  const Detail::SharedValue* shared = record ? record->Arch->FindShared(type) : nullptr;
  if (!shared) Detail::ThrowMissing(entity, type, record != nullptr);
  return shared->Data;
}

void EntityManager::SetShared(Entity entity, TypeIndex type, const void* value) {
  const EntityRecord* record = Find(entity);
  const Detail::SharedValue* shared = record ? record->Arch->FindShared(type) : nullptr;
  if (!shared) Detail::ThrowMissing(entity, type, record != nullptr);
  const std::int32_t index = SharedValueIndex(type, value);
  // Setting the value an entity already has is no structural change, so views taken earlier stay
  // usable.
  if (shared->Index == index) return;
  SharedChoice choice = SharedChoiceOf(*record->Arch);
  for (auto& [chosen, chosenIndex] : choice) {
    if (chosen == type) chosenIndex = index;
  }
  // The shared value is part of the archetype, so changing it moves the entity to the archetype
  // with the same types and the new index.
  MoveTo(entity, *GetOrCreateArchetype(record->Arch->Types, choice));
}

// Lists each value of the type that some entity has now, in the order the values were first
// stored. The result is a member that the next call overwrites, so a caller must be done with it
// or copy it by then.
const std::vector<const std::byte*>& EntityManager::SharedValuesPresent(TypeIndex type) const {
  std::vector<const Detail::SharedValue*>& present = m_sharedScratch;
  present.clear();
  for (const auto& archetype : m_archetypes) {
    if (archetype->EntityCount == 0) continue;
    if (const Detail::SharedValue* shared = archetype->FindShared(type)) present.push_back(shared);
  }
  std::sort(present.begin(), present.end(), [](const Detail::SharedValue* a, const Detail::SharedValue* b) { return a->Index < b->Index; });
  m_sharedPresent.clear();
  for (std::size_t i = 0; i < present.size(); ++i) {
    // Several archetypes may carry the same value. After sorting they are neighbours, so indices
    // 0, 2, 2 give two entries.
    if (i == 0 || present[i]->Index != present[i - 1]->Index) m_sharedPresent.push_back(present[i]->Data);
  }
  return m_sharedPresent;
}

EntityArchetype EntityManager::CreateArchetype(std::span<const ComponentType> types) {
  std::vector<TypeIndex> indices;
  indices.reserve(types.size());
  for (const ComponentType& type : types) {
    if (type.Index < 0 || type.Index >= TypeManager::TypeCount()) throw EcsArgumentError("EntityManager: an unregistered component type");
    indices.push_back(type.Index);
  }
  // Counts the list as given, duplicates included.
  if (indices.size() > 4096) throw EcsArgumentError("EntityManager: an archetype of more than 4096 types");
  return EntityArchetype(this, GetOrCreateArchetype(std::move(indices)));
}

// Takes the next slot at the end of the archetype, adding a chunk when all are full, and fills in
// the record. With a capacity of 100, the entity placed when 250 exist goes to chunk 2, index 50.
// The caller must still write the entity id into the chunk and set the record's version.
void EntityManager::PlaceInto(Archetype& archetype, EntityRecord& record) {
  if (archetype.EntityCount == archetype.ChunkCount() * archetype.Capacity) {
    // Room first, so that a chunk once taken is always recorded.
    if (archetype.Chunks.size() == archetype.Chunks.capacity()) archetype.Chunks.reserve(std::max<std::size_t>(4, 2 * archetype.Chunks.size()));
    archetype.Chunks.push_back(m_chunks.Allocate(archetype.ChunkBytes));
  }
  record.Arch = &archetype;
  record.Chunk = archetype.EntityCount / archetype.Capacity;
  record.IndexInChunk = archetype.EntityCount % archetype.Capacity;
  record.ChunkData = archetype.Chunks[static_cast<std::size_t>(record.Chunk)];
  ++archetype.EntityCount;
  ZeroSlot(archetype, record.Chunk, record.IndexInChunk);
}

// Takes an entity out of its chunk and closes the gap. When the entity is moving, `keepBuffersOf`
// is its new archetype: buffers that exist there were carried over with their heap blocks, so only
// the others are freed.
void EntityManager::RemoveFrom(Archetype& archetype, std::int32_t chunk, std::int32_t indexInChunk, const Archetype* keepBuffersOf) {
  for (const Column& column : archetype.Columns) {
    if (column.Kind != TypeKind::Buffer) continue;
    if (keepBuffersOf && keepBuffersOf->ColumnOf(column.Type) >= 0) continue;
    Detail::FreeBufferStorage(reinterpret_cast<BufferHeader*>(archetype.Slot(chunk, column, indexInChunk))->Heap);
  }
  const std::int32_t last = archetype.EntityCount - 1;
  const std::int32_t lastChunk = last / archetype.Capacity;
  const std::int32_t lastIndex = last % archetype.Capacity;
  // With a capacity of 100 and 250 entities, removing chunk 0, index 5 brings in entity 249 from
  // chunk 2, index 49. If the removed entity is itself the last, there is nothing to move.
  if (lastChunk != chunk || lastIndex != indexInChunk) {
    // The archetype's last entity fills the hole, so the chunks stay dense.
    const Entity moved = archetype.Entities(lastChunk)[lastIndex];
    archetype.Entities(chunk)[indexInChunk] = moved;
    for (const Column& column : archetype.Columns) {
      if (column.Stride == 0) continue;
      // Copying the header hands over a buffer's heap block as well; the old slot falls outside
      // the count and is not freed.
      std::memcpy(archetype.Slot(chunk, column, indexInChunk), archetype.Slot(lastChunk, column, lastIndex), static_cast<std::size_t>(column.Stride));
    }
    // The moved entity's handle stays the same, so its record must now point at the hole. It is
    // found through the id stored in the chunk, which is why every placed entity must have its id
    // written there.
    EntityRecord& movedRecord = m_records[static_cast<std::size_t>(moved.Index)];
    movedRecord.Chunk = chunk;
    movedRecord.IndexInChunk = indexInChunk;
    movedRecord.ChunkData = archetype.Chunks[static_cast<std::size_t>(chunk)];
  }
  --archetype.EntityCount;
  // True when the last chunk has just become empty: with a capacity of 100 and 3 chunks, when the
  // count falls from 201 to 200.
  if (archetype.EntityCount == (archetype.ChunkCount() - 1) * archetype.Capacity) {
    // Kept by the pool for the next chunk of this size: entities created and destroyed around a
    // chunk boundary (a missile each tick) cost no allocation.
    m_chunks.Free(archetype.Chunks.back(), archetype.ChunkBytes);
    archetype.Chunks.pop_back();
  }
}

// Gets a slot, places the entity, then ties the two together. A new slot goes through the free
// list like a reused one, so if placing fails it simply waits there for the next call.
Entity EntityManager::CreateEntity(EntityArchetype archetype) {
  if (!archetype.m_archetype) throw EcsArgumentError("EntityManager: CreateEntity with an archetype that was never created");
  if (archetype.m_manager != this) throw EcsArgumentError("EntityManager: the archetype belongs to another entity manager");
  if (m_freeSlots.empty()) {
    if (m_records.size() >= static_cast<std::size_t>(INT32_MAX)) throw EcsInvalidOperationError("EntityManager: out of entity slots");
    m_records.emplace_back();
    m_freeSlots.push_back(static_cast<std::int32_t>(m_records.size() - 1));
  }
  // The slot is taken only once the chunk space exists, so a failed allocation loses nothing.
  EntityRecord placed;
  PlaceInto(*archetype.m_archetype, placed);
  const std::int32_t index = m_freeSlots.back();
  m_freeSlots.pop_back();
  EntityRecord& record = m_records[static_cast<std::size_t>(index)];
  // The version belongs to the slot and must survive the overwrite below; without it a reused slot
  // could match handles of entities destroyed earlier.
  placed.Version = record.Version;
  record = placed;
  const Entity entity{index, record.Version};
  record.Arch->Entities(record.Chunk)[record.IndexInChunk] = entity;
  ++m_liveCount;
  ++m_structuralVersion;
  return entity;
}

void EntityManager::DestroyEntity(Entity entity) {
  if (!Find(entity)) throw EcsArgumentError("Entity " + entity.ToString() + " does not exist");
  EntityRecord& record = m_records[static_cast<std::size_t>(entity.Index)];
  RemoveFrom(*record.Arch, record.Chunk, record.IndexInChunk, nullptr);
  // A null archetype marks the slot as free. A retired slot keeps its version, so this mark is
  // what tells it from a live one.
  record.Arch = nullptr;
  --m_liveCount;
  ++m_structuralVersion;
  // A slot at the last version is retired: reusing it would wrap to a version a stale handle holds.
  if (record.Version == MaxVersion) return;
  // Handles to the destroyed entity stop matching: after slot 5 at version 1 is freed, its next
  // entity is {5, 2}.
  ++record.Version;
  m_freeSlots.push_back(entity.Index);
}

void EntityManager::SetFreeSlotVersionForTest(std::int32_t index, std::int32_t version) {
  EntityRecord& record = m_records.at(static_cast<std::size_t>(index));
  if (record.Arch || version < 1) throw EcsArgumentError("SetFreeSlotVersionForTest: not a free slot or a bad version");
  record.Version = version;
}


// Moves an entity to another archetype, keeping the components both have. The target must differ
// from the source, or RemoveFrom would shift the entity just placed; the callers return early when
// nothing would change.
void EntityManager::MoveTo(Entity entity, Archetype& target) {
  EntityRecord& record = m_records[static_cast<std::size_t>(entity.Index)];
  Archetype& source = *record.Arch;
  const std::int32_t oldChunk = record.Chunk;
  const std::int32_t oldIndex = record.IndexInChunk;
  EntityRecord placed;
  // Space is taken before the source is touched, so if this throws the entity is still whole in
  // its old place. Components new to the entity start from the slot that this zeroes.
  PlaceInto(target, placed);
  target.Entities(placed.Chunk)[placed.IndexInChunk] = entity;
  for (const Column& column : source.Columns) {
    const int targetColumn = target.ColumnOf(column.Type);
    if (targetColumn < 0 || column.Stride == 0) continue;
    std::memcpy(target.Slot(placed.Chunk, target.Columns[static_cast<std::size_t>(targetColumn)], placed.IndexInChunk),
                source.Slot(oldChunk, column, oldIndex), static_cast<std::size_t>(column.Stride));
  }
  // Until this call both slots name the same buffer heap blocks. Passing the target keeps the
  // carried ones from being freed; buffers it lacks are released here.
  RemoveFrom(source, oldChunk, oldIndex, &target);
  placed.Version = record.Version;
  record = placed;
  ++m_structuralVersion;
}

// Returns false, with no structural change, when the entity already has the type. The target found
// for each added type is remembered on the source archetype, so later additions skip the sorting
// and map lookup.
bool EntityManager::AddType(Entity entity, TypeIndex type) {
  const EntityRecord* record = Find(entity);
  if (!record) throw EcsArgumentError("Entity " + entity.ToString() + " does not exist");
  Archetype& source = *record->Arch;
  if (source.ColumnOf(type) >= 0) return false;
  Archetype* target;
  if (auto edge = source.AddEdges.find(type); edge != source.AddEdges.end()) {
    target = edge->second;
  } else {
    std::vector<TypeIndex> types = source.Types;
    types.push_back(type);
    // A newly added shared type is not in the choice and so starts at value 0; the others keep
    // theirs.
    target = GetOrCreateArchetype(std::move(types), SharedChoiceOf(source));
    source.AddEdges.emplace(type, target);
  }
  MoveTo(entity, *target);
  return true;
}

bool EntityManager::RemoveType(Entity entity, TypeIndex type) {
  const EntityRecord* record = Find(entity);
  if (!record) throw EcsArgumentError("Entity " + entity.ToString() + " does not exist");
  Archetype& source = *record->Arch;
  if (source.ColumnOf(type) < 0) return false;
  Archetype* target;
  if (auto edge = source.RemoveEdges.find(type); edge != source.RemoveEdges.end()) {
    target = edge->second;
  } else {
    std::vector<TypeIndex> types = source.Types;
    types.erase(std::find(types.begin(), types.end(), type));
    // The choice may still name the removed type; GetOrCreateArchetype reads only the entries of
    // types in the list.
    target = GetOrCreateArchetype(std::move(types), SharedChoiceOf(source));
    source.RemoveEdges.emplace(type, target);
  }
  MoveTo(entity, *target);
  return true;
}

EntityQuery EntityManager::CreateEntityQuery(std::span<const ComponentType> types) {
  std::vector<TypeIndex> all;
  for (const ComponentType& type : types) {
    if (type.Index < 0 || type.Index >= TypeManager::TypeCount()) throw EcsArgumentError("EntityManager: an unregistered component type");
    all.push_back(type.Index);
  }
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  // Queries for the same set of types share one data block, whatever the order they were named in,
  // and with it the list of matches and the entity cache.
  for (const auto& query : m_queries) {
    if (query->All == all) return EntityQuery(this, query.get());
  }
  auto query = std::make_unique<Detail::QueryData>();
  query->All = std::move(all);
  // The list as the first caller gave it; GetTypes returns this one to later callers with the same
  // set too.
  query->Types.assign(types.begin(), types.end());
  m_queries.push_back(std::move(query));
  return EntityQuery(this, m_queries.back().get());
}

// Tests only archetypes added since the last call: if 10 were seen and there are now 12, just
// numbers 10 and 11. This holds because archetypes are only appended and their types do not
// change. A query with no types matches every archetype.
const std::vector<Archetype*>& EntityManager::UpdateQuery(Detail::QueryData& query) {
  for (; query.ArchetypesSeen < m_archetypes.size(); ++query.ArchetypesSeen) {
    Archetype* archetype = m_archetypes[query.ArchetypesSeen].get();
    const bool matches = std::all_of(query.All.begin(), query.All.end(), [&](TypeIndex type) { return archetype->ColumnOf(type) >= 0; });
    if (matches) query.Matching.push_back(archetype);
  }
  return query.Matching;
}

// --- EntityQuery

const std::vector<Archetype*>& EntityQuery::Matching() const {
  if (!m_data) throw EcsInvalidOperationError("EntityQuery: the query was never created");
  const std::vector<Archetype*>& matching = m_manager->UpdateQuery(*m_data);
  if (!m_filter) return matching;
  // The filter keeps its own position in the query's list, which also only grows, and picks out
  // the archetypes with the wanted shared value.
  Detail::QueryFilter& filter = *m_filter;
  for (; filter.ArchetypesSeen < matching.size(); ++filter.ArchetypesSeen) {
    Archetype* archetype = matching[filter.ArchetypesSeen];
    const Detail::SharedValue* shared = archetype->FindShared(filter.Type);
    if (shared && shared->Index == filter.Value) filter.Matching.push_back(archetype);
  }
  return filter.Matching;
}

void EntityQuery::SetFilter(TypeIndex type, const void* value) {
  if (!m_data) throw EcsInvalidOperationError("EntityQuery: the query was never created");
  // The search needs `All` sorted, as CreateEntityQuery leaves it.
  if (!std::binary_search(m_data->All.begin(), m_data->All.end(), type)) {
    throw EcsArgumentError("EntityQuery: a filter on " + TypeManager::GetInfo(type).Name + ", which the query does not name");
  }
  // Stores the value if it is new. The filter then matches nothing until an archetype with that
  // value appears.
  const std::int32_t index = m_manager->SharedValueIndex(type, value);
  if (m_filter && m_filter->Type == type && m_filter->Value == index) return;  // the same filter: its lists stay
  // A filter that a copy of this query also holds must not change under it, so that case gets a
  // new one below.
  if (m_filter && m_filter.use_count() == 1) {
    // This handle's own filter, re-aimed in place so that a pass over every value each frame
    // keeps its storage.
    m_filter->Matching.clear();
    // The position must go back together with the list, or archetypes passed over for the old
    // value would never be tested for the new one.
    m_filter->ArchetypesSeen = 0;
    m_filter->Entities.clear();
    m_filter->EntitiesVersion = 0;
  } else {
    m_filter = std::make_shared<Detail::QueryFilter>();
  }
  m_filter->Type = type;
  m_filter->Value = index;
}

// Adds up the archetypes' counts without visiting a chunk.
std::int32_t EntityQuery::CalculateEntityCount() const {
  std::int32_t count = 0;
  for (const Archetype* archetype : Matching()) count += archetype->EntityCount;
  return count;
}

std::vector<Entity> EntityQuery::ToEntityArray() const {
  std::vector<Entity> entities;
  ToEntityArray(entities);
  return entities;
}

void EntityQuery::ToEntityArray(std::vector<Entity>& into) const {
  const std::vector<Archetype*>& matching = Matching();
  const std::uint64_t version = m_manager->StructuralVersion();
  // The cached list belongs to the filter if there is one, otherwise to the query data shared by
  // its handles.
  std::vector<Entity>& entities = m_filter ? m_filter->Entities : m_data->Entities;
  std::uint64_t& listed = m_filter ? m_filter->EntitiesVersion : m_data->EntitiesVersion;
  // Rebuilds after any structural change in the manager, even one in archetypes this query does
  // not match. Writing component values does not count.
  if (listed != version) {
    entities.clear();
    entities.reserve(static_cast<std::size_t>(CalculateEntityCount()));
    for (const Archetype* archetype : matching) {
      for (std::int32_t chunk = 0; chunk < archetype->ChunkCount(); ++chunk) {
        const Entity* first = archetype->Entities(chunk);
        entities.insert(entities.end(), first, first + archetype->CountInChunk(chunk));
      }
    }
    // Set only once the list is complete, so if filling it throws, the next call starts again.
    listed = version;
  }
  // Copies into the caller's vector, which keeps its storage from call to call when it is large
  // enough.
  into.assign(entities.begin(), entities.end());
}

std::vector<ArchetypeChunk> EntityQuery::CreateArchetypeChunkArray() const {
  std::vector<ArchetypeChunk> chunks;
  for (const ArchetypeChunk& chunk : Chunks()) chunks.push_back(chunk);
  return chunks;
}

ArchetypeChunkRange EntityQuery::Chunks() const { return ArchetypeChunkRange(Matching(), m_manager->StructuralVersionSource()); }

std::span<const ComponentType> EntityQuery::GetTypes() const {
  if (!m_data) throw EcsInvalidOperationError("EntityQuery: the query was never created");
  return m_data->Types;
}

}  // namespace VORN::Platform::Ecs
