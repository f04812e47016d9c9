#pragma once
// Determinism checkpoints. While Build::EnableDebugDeterministicLog is on, the two checkpoint
// systems run around the action drain in every admitted tick: each takes a snapshot of every
// unit (one cleaned record per unit, see CheckPointRecord.h), reduces it to one signed 32-bit
// hash and hands name, hash and snapshot to the input proxy, which stores them in the replay
// (local play) or compares them with the recorded ones (replay).
//
// The checkpoint hash is the XOR of the records' hashes over all units: it does not depend on
// the order in which units are visited, and a level without units hashes to 0.
//
// The record covers twenty unit components and the first eight elements of four unit buffers
// (identity, placement, vitals, weapons, abilities, behaviour, tags, troops, missile flight and
// movement); every entity reference in it is cleared (CheckPointListings.h).

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <span>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Flow/CheckPointListings.h"
#include "Engine/Simulation/Flow/CheckPointRecord.h"
#include "Engine/Simulation/World/Bootstrap.h"
#include "platform/ecs/ArchetypeChunk.h"
#include "platform/ecs/EntityQuery.h"
#include "platform/ecs/TypeManager.h"

namespace VORN::Engine::Simulation {

class SharedDataSystem;
class SharedData;

namespace CheckPoints {

// A snapshot: unit id to record, in insertion order; a later record of the same id replaces
// the earlier one in place.
template <class Record>
class Snapshot {
 public:
  void Put(std::int32_t id, const Record& record) {
    const auto [it, added] = m_index.try_emplace(id, m_entries.size());
    if (added) {
      m_entries.emplace_back(id, record);
    } else {
      m_entries[it->second].second = record;
    }
  }
  const std::vector<std::pair<std::int32_t, Record>>& Entries() const noexcept { return m_entries; }
  std::size_t Size() const noexcept { return m_entries.size(); }
  const Record* Find(std::int32_t id) const {
    const auto it = m_index.find(id);
    return it == m_index.end() ? nullptr : &m_entries[it->second].second;
  }
  // Id to packed form, as the input proxy stores it.
  std::map<std::int32_t, std::vector<std::uint8_t>> ToPackedMap() const {
    std::map<std::int32_t, std::vector<std::uint8_t>> out;
    for (const auto& [id, record] : m_entries) out[id] = record.ToByteArray();
    return out;
  }

 private:
  std::vector<std::pair<std::int32_t, Record>> m_entries;
  std::map<std::int32_t, std::size_t> m_index;
};

// Snapshotting over the entities that carry every listed type. The first component type must
// be Components::IdComponent: its id keys the snapshot.
template <class Components, class Buffers>
struct CheckPointHelper;

template <class C1, class... Cs, class... Bs>
struct CheckPointHelper<TypeList<C1, Cs...>, TypeList<Bs...>> {
  static_assert(std::is_same_v<C1, Components::IdComponent>, "records are keyed by the unit id");
  using Record = CheckPointRecord<TypeList<C1, Cs...>, TypeList<Bs...>>;
  using SnapshotType = Snapshot<Record>;

  static std::vector<Platform::Ecs::ComponentType> GetTypes() {
    return {Platform::Ecs::ComponentType::ReadWrite<C1>(), Platform::Ecs::ComponentType::ReadWrite<Cs>()...,
            Platform::Ecs::ComponentType::ReadWrite<Bs>()...};
  }

  // The checkpoint hash of the query's entities; fills `snapshot` when given.
  static std::int32_t HashAndSnapshot(const Platform::Ecs::EntityQuery& query, SnapshotType* snapshot) {
    return Walk(query, [&](const Record& record, std::int32_t id) {
      if (snapshot) snapshot->Put(id, record);
    });
  }
  using PackedMap = std::map<std::int32_t, std::vector<std::uint8_t>>;
  // Kept by the caller beside a packed map between calls: per unit id, its entry in the map and
  // the buffer slots that entry holds. The map may change only through HashAndSnapshot, or be
  // emptied along with a Clear of the index. Unit ids count up from 1: ids below DenseIds are
  // found by position, the others by hash.
  class PackedIndex {
   public:
    static constexpr std::int32_t DenseIds = 1 << 20;
    // The slots id's entry holds; null when they are not known (the entry is then taken to fill
    // every slot).
    const typename Record::Filled* Find(std::int32_t id) const {
      const Slot* slot = Get(id);
      return slot && slot->known ? &slot->filled : nullptr;
    }
    // Forgets every entry: the map's entries are then taken to fill every slot.
    void Clear() {
      m_dense.clear();
      m_sparse.clear();
      m_known = 0;
      m_visit = 0;
      m_map = nullptr;
    }

   private:
    friend CheckPointHelper;
    struct Slot {
      typename PackedMap::iterator entry{};
      typename Record::Filled filled{};
      std::uint32_t visit = 0;  // the last call that visited the id
      bool known = false;       // `entry` and `filled` are id's
    };
    const Slot* Get(std::int32_t id) const {
      if (id >= 0 && id < DenseIds) return static_cast<std::size_t>(id) < m_dense.size() ? &m_dense[static_cast<std::size_t>(id)] : nullptr;
      const auto it = m_sparse.find(id);
      return it == m_sparse.end() ? nullptr : &it->second;
    }
    Slot& At(std::int32_t id) {
      if (id >= 0 && id < DenseIds) {
        const auto at = static_cast<std::size_t>(id);
        if (at >= m_dense.size()) m_dense.resize(std::max<std::size_t>(at + 1, 2 * m_dense.size()));
        return m_dense[at];
      }
      return m_sparse[id];
    }
    std::vector<Slot> m_dense;
    std::unordered_map<std::int32_t, Slot> m_sparse;
    std::size_t m_known = 0;     // slots known, one per entry of the map
    std::uint32_t m_visit = 0;   // of the last call
    const PackedMap* m_map = nullptr;
  };
  // The same, making `packed` id -> packed form (the form the input proxy stores). The map may
  // hold an earlier checkpoint's records: the entries of ids still present are overwritten in
  // place, so a tick allocates nothing for its units unless they are new, and the entries of
  // ids gone are removed. An entry whose slot counts `index` knows is rewritten only where the
  // unit's record or the entry holds data, not whole.
  static std::int32_t HashAndSnapshot(const Platform::Ecs::EntityQuery& query, PackedMap& packed, PackedIndex& index) {
    // An index kept with another map, or not with this one's every change, knows nothing.
    if (index.m_map != &packed || index.m_known != packed.size()) index.Clear();
    index.m_map = &packed;
    if (++index.m_visit == 0) {
      for (auto& slot : index.m_dense) slot.visit = 0;
      for (auto& [id, slot] : index.m_sparse) slot.visit = 0;
      index.m_visit = 1;
    }
    const std::uint32_t visit = index.m_visit;
    std::size_t visited = 0;  // distinct ids
    const std::int32_t hash = Walk(query, [&](const Record& record, std::int32_t id) {
      auto& slot = index.At(id);
      if (!slot.known) {
        // An entry already in the map holds slots not known: taken to fill every one.
        const auto [it, added] = packed.try_emplace(id);
        slot.entry = it;
        slot.filled = Record::AllFilled();
        slot.known = true;
        ++index.m_known;
      }
      if (slot.visit != visit) {
        slot.visit = visit;
        ++visited;
      }
      std::vector<std::uint8_t>& bytes = slot.entry->second;
      if (bytes.size() != static_cast<std::size_t>(Record::Size)) {
        bytes.assign(static_cast<std::size_t>(Record::Size), 0);
        slot.filled = typename Record::Filled{};
      }
      record.UpdatePacked(bytes.data(), slot.filled);
    });
    // Every id visited is in the map; when the map holds more entries, some are gone.
    if (packed.size() != visited) {
      for (auto it = packed.begin(); it != packed.end();) {
        auto& slot = index.At(it->first);
        if (slot.known && slot.visit == visit) {
          ++it;
          continue;
        }
        if (slot.known) --index.m_known;
        slot.known = false;
        it = packed.erase(it);
      }
    }
    return hash;
  }
  static std::int32_t CombineHash(std::int32_t h1, std::int32_t h2) noexcept { return h1 ^ h2; }

  // One unit's cleaned record.
  static Record MakeRecord(const C1& id, const Cs&... components, std::span<const Bs>... buffers) {
    return Record::From(id, components..., buffers...);
  }

 private:
  template <class Store>
  static std::int32_t Walk(const Platform::Ecs::EntityQuery& query, Store&& store) {
    std::int32_t hash = 0;
    Record record;  // overwritten per unit (Assign), in every chunk
    for (const Platform::Ecs::ArchetypeChunk& chunk : query.Chunks()) {
      hash = CombineHash(hash, HashChunk(chunk, store, record));
    }
    return hash;
  }
  template <class Store>
  static std::int32_t HashChunk(const Platform::Ecs::ArchetypeChunk& chunk, Store& store, Record& record) {
    const auto ids = chunk.GetNativeArray(Platform::Ecs::ComponentTypeHandle<C1>(true));
    const auto arrays = std::make_tuple(chunk.GetNativeArray(Platform::Ecs::ComponentTypeHandle<Cs>(true))...);
    const auto buffers = std::make_tuple(chunk.GetBufferAccessor(Platform::Ecs::BufferTypeHandle<Bs>(true))...);
    std::int32_t hash = 0;
    const std::int32_t count = chunk.Count();
    for (std::int32_t i = 0; i < count; ++i) {
      const auto at = static_cast<std::size_t>(i);
      std::apply(
          [&](const auto&... component) {
            std::apply([&](const auto&... buffer) { record.Assign(ids[at], component[at]..., buffer[i].AsSpan()...); }, buffers);
          },
          arrays);
      hash ^= record.GetHashCode();
      store(record, ids[at].Id);
    }
    return hash;
  }
};

// The unit record: twenty components and four buffers, in this order.
using UnitCheckPointHelper = CheckPointHelper<
    TypeList<Components::IdComponent, Components::PositionComponent, Components::RotationComponent, TurningComponent,
             Components::UnitComponent, Components::UnitStatsComponent, Components::UnitHealthComponent,
             Components::UnitManaComponent, Components::UnitShieldComponent, Components::UnitPropertyModifierComponent,
             WeaponComponent, AbilityComponent, TdBehaviorComponent, Components::UnitTagComponent, ChildrenComponent,
             Components::UnitValueComponent, Movement::MoverComponent, Movement::MovementComponent,
             Movement::WaypointsMoveComponent, Movement::PathfindingStateComponent>,
    TypeList<WeaponBufferElement, AbilityBufferElement, PassiveBehaviorBufferElement, Movement::PathfindingWayPoints>>;
using UnitCheckPointRecord = UnitCheckPointHelper::Record;

// The first difference of two unit records in field order: "PositionComponent: a vs. b",
// "UnitComponent: team:player:type vs. ...", or "Difference in " + the field type's name. False
// (and an empty text) when the records are equal.
bool Diff(const UnitCheckPointRecord& a, const UnitCheckPointRecord& b, std::string& diff);
// "{id}@{unit type name}@{position}" ("" for a type the catalog lacks; null data: no name).
std::string Format(const UnitCheckPointRecord& record, const SharedData* sharedData);
// The record over several lines: hash, id, name, player, position, turning, effect-tree
// counter, the abilities it holds, its path corners and its destination.
std::string FormatDetail(const UnitCheckPointRecord& record, const SharedData* sharedData);
// "{Target:(x,y,z,w),Speed:...,Duration:...}" with the exact text of each value.
std::string ToExactString(const TurningComponent& value);

// The number of entity references the record's clean-up clears.
inline constexpr std::size_t UnitRecordEntityFields = 12;
// One path per entity reference of the unit record's types. Raises when a path grows past
// 1,024 characters.
std::vector<std::string> ListAllDataEntities();
// Checks once that the record holds exactly the entity references its clean-up clears; raises
// when it does not (a component type gained or lost one), so no checkpoint system can be
// created over a record that would hash entity ids.
void CheckRecordEntityFields();

}  // namespace CheckPoints

class CheckPointSystem : public Bootstrap::DeterministicComponentSystemWithInitializer {
 public:
  // The hash of the last checkpoint this system took.
  std::int32_t LastHash() const noexcept { return m_lastHash; }
  // The checkpoint hash of every unit of the simulation world now, without recording it.
  static std::int32_t ComputeHash(const Platform::Ecs::EntityQuery& unitQuery);

 protected:
  explicit CheckPointSystem(std::string name) : m_name(std::move(name)) { CheckPoints::CheckRecordEntityFields(); }
  void InitializeCrossReferences(Bootstrap::GameWorld& world) override;
  void CleanupCrossReferences() override;
  void OnDeterministicUpdate() override;

 private:
  std::string m_name;
  SharedDataSystem* m_sharedDataSystem = nullptr;
  Platform::Ecs::EntityQuery m_entityQuery;
  std::int32_t m_lastHash = 0;
  CheckPoints::UnitCheckPointHelper::PackedMap m_snapshot;          // the last checkpoint's records, reused
  CheckPoints::UnitCheckPointHelper::PackedIndex m_snapshotIndex;  // m_snapshot's entries and their buffer slots
};

class BeforeActionCheckPointSystem final : public CheckPointSystem {
 public:
  BeforeActionCheckPointSystem() : CheckPointSystem("BeforeActionCheckPointSystem") {}
};
class AfterActionCheckPointSystem final : public CheckPointSystem {
 public:
  AfterActionCheckPointSystem() : CheckPointSystem("AfterActionCheckPointSystem") {}
};

}  // namespace VORN::Engine::Simulation
