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
  // The same, making `packed` id -> packed form (the form the input proxy stores). The map may
  // hold an earlier checkpoint's records: the entries of ids still present are overwritten in
  // place, so a tick allocates nothing for its units unless they are new, and the entries of
  // ids gone are removed. `ids` is scratch space, kept by the caller between calls.
  static std::int32_t HashAndSnapshot(const Platform::Ecs::EntityQuery& query, std::map<std::int32_t, std::vector<std::uint8_t>>& packed,
                                      std::vector<std::int32_t>& ids) {
    return HashAndSnapshot(query, packed, ids, nullptr);
  }
  // Per unit id, the buffer slots its entry in a packed map holds.
  using FilledMap = std::unordered_map<std::int32_t, typename Record::Filled>;
  // The same, with `filled` kept beside `packed` between calls (both by the caller): an entry
  // whose counts are known is rewritten only where the unit's record or the entry holds data,
  // not whole. Without counts (null), an entry is taken to fill every slot.
  static std::int32_t HashAndSnapshot(const Platform::Ecs::EntityQuery& query, std::map<std::int32_t, std::vector<std::uint8_t>>& packed,
                                      std::vector<std::int32_t>& ids, FilledMap* filled) {
    ids.clear();
    if (filled && filled->size() > packed.size()) filled->clear();  // not kept with this map: no counts known
    const std::int32_t hash = Walk(query, [&](const Record& record, std::int32_t id) {
      std::vector<std::uint8_t>& bytes = packed[id];
      typename Record::Filled scratch = Record::AllFilled();
      typename Record::Filled* counts = &scratch;
      if (filled) {
        const auto [it, added] = filled->try_emplace(id, Record::AllFilled());
        counts = &it->second;
      }
      if (bytes.size() != static_cast<std::size_t>(Record::Size)) {
        bytes.assign(static_cast<std::size_t>(Record::Size), 0);
        *counts = typename Record::Filled{};
      }
      record.UpdatePacked(bytes.data(), *counts);
      ids.push_back(id);
    });
    // Every id visited is in the map; when the map holds more entries, some are gone.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    if (packed.size() != ids.size()) {
      for (auto it = packed.begin(); it != packed.end();) {
        if (std::binary_search(ids.begin(), ids.end(), it->first)) {
          ++it;
          continue;
        }
        if (filled) filled->erase(it->first);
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
  std::map<std::int32_t, std::vector<std::uint8_t>> m_snapshot;  // the last checkpoint's records, reused
  std::vector<std::int32_t> m_snapshotIds;                        // scratch of HashAndSnapshot
  CheckPoints::UnitCheckPointHelper::FilledMap m_snapshotFilled;  // the buffer slots of m_snapshot's entries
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
