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
// one list. A unit in several cells is one record of the unit table (shared by the three levels
// of a grid) named by several nodes, which keeps a rebuild's memory traffic small.
class GridBucketMap {
 public:
  using UnitTable = std::vector<GridPartitionSystemData>;

  explicit GridBucketMap(const UnitTable* units = nullptr) : m_units(units) { Rehash(1024); }
  void SetUnitTable(const UnitTable* units) noexcept { m_units = units; }

  // Removes every record; the room reserved stays. Costs the number of keys in use.
  void Clear();
  // Makes room for at least `capacity` records without reallocating; never shrinks. The key
  // table grows with the keys actually in use (at most 70% full), so that it stays small enough
  // to be walked from cache.
  void SetCapacity(std::int32_t capacity);
  std::int32_t Capacity() const noexcept { return static_cast<std::int32_t>(m_nodes.capacity()); }
  std::int32_t Count() const noexcept { return static_cast<std::int32_t>(m_nodes.size()); }

  // Adds the unit at `unit` of the unit table under `key`.
  void Add(std::int32_t key, std::int32_t unit);
  // A hint that `key` is added or looked up soon: starts loading its slot (a rebuild inserts
  // units in query order, which is random in space, so slots are rarely in cache).
  void Prefetch(std::int32_t key) const noexcept {
    __builtin_prefetch(&m_slots[Slot(key, static_cast<std::uint32_t>(m_slots.size() - 1))], 1);
  }

  // Calls visit(record) for every record of `key`, newest first.
  template <class Visit>
  void ForEach(std::int32_t key, Visit&& visit) const {
    for (std::int32_t node = Head(key); node >= 0; node = m_nodes[static_cast<std::size_t>(node)].Next) {
      visit((*m_units)[static_cast<std::size_t>(m_nodes[static_cast<std::size_t>(node)].Unit)]);
    }
  }

 private:
  struct Node {
    std::int32_t Unit = 0;   // index into the unit table
    std::int32_t Next = -1;  // the next older node of the same key, -1 at the end
  };
  struct SlotEntry {
    std::int32_t Key = 0;
    std::int32_t Head = -1;  // newest node of the key, -1 for an empty slot
  };

  // Cell keys of neighbouring cells differ mostly in their high bits: mix them all into the low
  // ones before masking.
  static std::uint32_t Slot(std::int32_t key, std::uint32_t mask) noexcept {
    auto x = static_cast<std::uint32_t>(key);
    x ^= x >> 16;
    x *= 0x85ebca6bu;
    x ^= x >> 13;
    return x & mask;
  }
  std::int32_t Head(std::int32_t key) const noexcept;
  void Rehash(std::size_t slots);

  const UnitTable* m_units = nullptr;
  std::vector<SlotEntry> m_slots;
  std::vector<std::uint32_t> m_usedSlots;  // the slots holding a key, in the order they were taken
  std::vector<Node> m_nodes;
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
