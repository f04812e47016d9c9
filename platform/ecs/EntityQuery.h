#pragma once
// EntityQuery: the entities that carry all of a list of types.
//
// Order: archetypes in the order the manager created them, then each archetype's chunks in
// order, then the entities of a chunk in order. That order depends only on the history of
// creations, destructions and component changes, never on addresses or hashing, so two worlds
// fed the same operations list the same entities in the same order. A query is a handle owned by
// its entity manager and stays valid as long as the manager; it sees archetypes created after it.

#include <cstdint>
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
}  // namespace Detail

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
  // The matching chunks, in query order (a new list; valid until the next structural change).
  std::vector<ArchetypeChunk> CreateArchetypeChunkArray() const;
  // The types the query was created with, in the order given.
  std::span<const ComponentType> GetTypes() const;

 private:
  friend class EntityManager;
  const std::vector<Detail::Archetype*>& Matching() const;

  EntityManager* m_manager = nullptr;
  Detail::QueryData* m_data = nullptr;
};

}  // namespace VORN::Platform::Ecs
