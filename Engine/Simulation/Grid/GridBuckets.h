#pragma once
// The containers behind the grid partition: a multi-map from a 32-bit cell key to unit records
// that yields one key's records newest first, and a set of entities that empties in constant
// time. Both are open-addressed tables looked up by key only; nothing ever iterates a table, so
// no result depends on the hashing or on addresses.

#include <cstdint>
#include <vector>

#include "math/FP.h"
#include "math/FVector.h"
#include "platform/ecs/Entity.h"

namespace VORN::Engine::Simulation {

using Common::FixedPointMath::FP;
using Common::FixedPointMath::FVector;
using Platform::Ecs::Entity;

// One unit as inserted into the grid: its position and radius at insertion time. Records are
// equal when their entities are equal.
struct GridPartitionSystemData {
  Platform::Ecs::Entity Entity;
  FVector Position;
  FP Radius;

  friend bool operator==(const GridPartitionSystemData& a, const GridPartitionSystemData& b) noexcept { return a.Entity == b.Entity; }
};

// Cell key -> records. Add puts a record in front of its key's records, so a walk of one key
// (ForEach) yields the most recently added record first. Two cells whose keys coincide share
// one list.
class GridBucketMap {
 public:
  GridBucketMap() { SetCapacity(512); }

  // Removes every record; the capacity stays.
  void Clear();
  // Makes room for at least `capacity` distinct keys without rehashing; never shrinks.
  void SetCapacity(std::int32_t capacity);
  std::int32_t Capacity() const noexcept { return static_cast<std::int32_t>(m_keys.size()) / 2; }
  std::int32_t Count() const noexcept { return static_cast<std::int32_t>(m_records.size()); }

  void Add(std::int32_t key, const GridPartitionSystemData& record);

  // Calls visit(record) for every record of `key`, newest first.
  template <class Visit>
  void ForEach(std::int32_t key, Visit&& visit) const {
    for (std::int32_t node = Head(key); node >= 0; node = m_records[static_cast<std::size_t>(node)].Next) {
      visit(m_records[static_cast<std::size_t>(node)].Data);
    }
  }

 private:
  struct Node {
    GridPartitionSystemData Data;
    std::int32_t Next = -1;  // the next older record of the same key, -1 at the end
  };

  static std::uint32_t Slot(std::int32_t key, std::uint32_t mask) noexcept {
    return (static_cast<std::uint32_t>(key) * 2654435769u) & mask;
  }
  std::int32_t Head(std::int32_t key) const noexcept;
  void Rehash(std::size_t slots);

  std::vector<std::int32_t> m_keys;   // key of each slot
  std::vector<std::int32_t> m_heads;  // newest node of each slot's key, -1 for an empty slot
  std::int32_t m_usedSlots = 0;
  std::vector<Node> m_records;
};

// A set of entities. Clear is constant time (a generation stamp), so a query may start every
// scan with an empty set at no cost proportional to the set's capacity.
class EntityStampSet {
 public:
  explicit EntityStampSet(std::int32_t capacity = 128) { Reserve(capacity); }

  void Clear() noexcept;
  // Makes room for at least `capacity` entities; never shrinks.
  void Reserve(std::int32_t capacity);
  // Adds `e`; false when it was already in the set.
  bool Add(Entity e);
  bool Contains(Entity e) const noexcept;
  std::int32_t Count() const noexcept { return m_count; }

 private:
  struct Slot {
    Entity Key;
    std::uint32_t Stamp = 0;  // the slot is taken when Stamp equals m_stamp
  };
  static std::uint32_t Hash(Entity e) noexcept {
    return (static_cast<std::uint32_t>(e.Index) * 2654435769u) ^ (static_cast<std::uint32_t>(e.Version) * 40503u);
  }
  void Grow();

  std::vector<Slot> m_slots;
  std::uint32_t m_stamp = 1;
  std::int32_t m_count = 0;
};

}  // namespace VORN::Engine::Simulation
