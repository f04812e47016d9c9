#pragma once
// EntityQuery: the entities that carry all of a list of types.
//
// Order: archetypes in the order the manager created them, then each archetype's chunks in
// order, then the entities of a chunk in order. That order depends only on the history of
// creations, destructions and component changes, never on addresses or hashing, so two worlds
// fed the same operations list the same entities in the same order. A query is a handle owned by
// its entity manager and stays valid as long as the manager; it sees archetypes created after it.
//
// A handle may be narrowed to one value of a shared component (SetSharedComponentFilter): it then
// lists, counts and walks only the entities of that value, in the same order. The filter belongs
// to the handle (and to copies made from it afterwards), not to the query: another handle of the
// same query is not narrowed.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/ecs/ArchetypeChunk.h"

namespace VORN::Platform::Ecs {

namespace Detail {
struct QueryData {
  std::vector<TypeIndex> All;           // sorted, unique
  std::vector<ComponentType> Types;     // as asked for
  std::vector<Archetype*> Matching;     // in archetype creation order
  std::size_t ArchetypesSeen = 0;
  // The matching entities as of structural version `EntitiesVersion` (0: never listed). Only a
  // structural change can change the list, so it is rebuilt only after one.
  std::vector<Entity> Entities;
  std::uint64_t EntitiesVersion = 0;
};
// The narrowing of one query handle to the entities whose shared type `Type` has value `Value`
// (an index into the manager's table of that type); the same caches as the query's own.
struct QueryFilter {
  TypeIndex Type = -1;
  std::int32_t Value = 0;
  std::vector<Archetype*> Matching;  // the query's matching archetypes of that value, in order
  std::size_t ArchetypesSeen = 0;    // of the query's matching archetypes
  std::vector<Entity> Entities;
  std::uint64_t EntitiesVersion = 0;
};
}  // namespace Detail

// The chunks of a query in query order, walked in place: no list is built. Like the chunks
// themselves it is valid until the next structural change of the world; stepping to the next
// chunk after one raises EcsInvalidOperationError.
class ArchetypeChunkRange {
 public:
  class Iterator {
   public:
    using value_type = ArchetypeChunk;
    using difference_type = std::ptrdiff_t;

    Iterator() = default;
    ArchetypeChunk operator*() const { return ArchetypeChunk((*m_matching)[m_archetype], m_chunk, m_versionSource, m_version); }
    Iterator& operator++() {
      if (*m_versionSource != m_version) Detail::ThrowStale("ArchetypeChunkRange", -1);
      ++m_chunk;
      SkipEmpty();
      return *this;
    }
    bool operator==(const Iterator& other) const noexcept { return m_archetype == other.m_archetype && m_chunk == other.m_chunk; }

   private:
    friend class ArchetypeChunkRange;
    Iterator(const std::vector<Detail::Archetype*>* matching, std::size_t archetype, const std::uint64_t* versionSource)
        : m_matching(matching), m_archetype(archetype), m_versionSource(versionSource), m_version(*versionSource) {
      SkipEmpty();
    }
    // Moves past archetypes whose chunks are all walked (or that have none).
    void SkipEmpty() noexcept {
      while (m_archetype < m_matching->size() && m_chunk >= (*m_matching)[m_archetype]->ChunkCount()) {
        ++m_archetype;
        m_chunk = 0;
      }
    }

    const std::vector<Detail::Archetype*>* m_matching = nullptr;
    std::size_t m_archetype = 0;
    std::int32_t m_chunk = 0;
    const std::uint64_t* m_versionSource = nullptr;
    std::uint64_t m_version = 0;
  };

  ArchetypeChunkRange(const std::vector<Detail::Archetype*>& matching, const std::uint64_t* versionSource)
      : m_matching(&matching), m_versionSource(versionSource) {}
  Iterator begin() const { return Iterator(m_matching, 0, m_versionSource); }
  Iterator end() const { return Iterator(m_matching, m_matching->size(), m_versionSource); }

 private:
  const std::vector<Detail::Archetype*>* m_matching;
  const std::uint64_t* m_versionSource;
};

class EntityQuery {
 public:
  EntityQuery() = default;
  EntityQuery(EntityManager* manager, Detail::QueryData* data) : m_manager(manager), m_data(data) {}

  bool IsCreated() const noexcept { return m_data != nullptr; }
  std::int32_t CalculateEntityCount() const;
  bool IsEmpty() const { return CalculateEntityCount() == 0; }
  // The matching entities, in query order (a new list). The list is kept between calls and
  // gathered from the chunks again only after a structural change, so asking every tick costs a
  // copy rather than a visit of every chunk.
  std::vector<Entity> ToEntityArray() const;
  // The same list copied into `entities` (replacing its contents): a caller that keeps its
  // vector between calls pays no allocation once it is large enough.
  void ToEntityArray(std::vector<Entity>& entities) const;
  // The matching chunks, in query order (a new list; valid until the next structural change).
  std::vector<ArchetypeChunk> CreateArchetypeChunkArray() const;
  // The matching chunks, in query order, without building a list (see ArchetypeChunkRange).
  ArchetypeChunkRange Chunks() const;
  // The types the query was created with, in the order given.
  std::span<const ComponentType> GetTypes() const;

  // Narrows this handle to the entities whose T equals `value` (replacing an earlier filter). T
  // must be a shared component type among the query's types; otherwise EcsArgumentError.
  template <class T>
  void SetSharedComponentFilter(const T& value) requires SharedComponentType<T> {
    const T copy = value;
    SetFilter(TypeManager::GetTypeIndex<T>(), &copy);
  }
  // Removes the filter: the handle lists every matching entity again.
  void ResetFilter() noexcept { m_filter.reset(); }
  bool HasFilter() const noexcept { return m_filter != nullptr; }

 private:
  friend class EntityManager;
  const std::vector<Detail::Archetype*>& Matching() const;
  void SetFilter(TypeIndex type, const void* value);

  EntityManager* m_manager = nullptr;
  Detail::QueryData* m_data = nullptr;
  std::shared_ptr<Detail::QueryFilter> m_filter;
};

}  // namespace VORN::Platform::Ecs
