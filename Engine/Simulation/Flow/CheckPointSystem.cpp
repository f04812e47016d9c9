/*
 * Renders unit checkpoint records as text and drives the checkpoint taken in each update. Diff
 * walks two records field by field and describes the first mismatch, while Format and FormatDetail
 * list a single record; all three build on the ToExactString overloads. The system builds its
 * query once, then each update refreshes one reused packed snapshot and its hash and passes both
 * to the input system. The snapshot and its index describe each other, so they are filled and
 * cleared together.
 */
#include "Engine/Simulation/Flow/CheckPointSystem.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "math/Utilities/TypeName.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Simulation {

namespace CheckPoints {

using Common::FixedPointMath::FP;
using Common::FixedPointMath::FQuaternion;
using Common::FixedPointMath::FVector;

// The decimal text is followed by the raw 64-bit value, so values whose decimals print alike still
// read differently. The unsigned cast prints negative raw values in two's complement: raw -1 ends
// in ":FFFFFFFFFFFFFFFF". The buffer holds 16 digits and the terminator.
std::string ToExactString(FP value) {
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llX", static_cast<unsigned long long>(static_cast<std::uint64_t>(value.RawValue())));
  return value.ToString() + ":" + hex;
}

std::string ToExactString(const FVector& value) {
  return "(" + ToExactString(value.x) + "," + ToExactString(value.y) + "," + ToExactString(value.z) + ")";
}

std::string ToExactString(const FQuaternion& value) {
  return "(" + ToExactString(value.x) + "," + ToExactString(value.y) + "," + ToExactString(value.z) + "," + ToExactString(value.w) +
         ")";
}

std::string ToExactString(const TurningComponent& value) {
  return "{Target:" + ToExactString(value.TargetRotation()) + ",Speed:" + ToExactString(value.TurningSpeed) +
         ",Duration:" + ToExactString(value.TurningDuration) + "}";
}

std::string ToExactString(float value) {
  // Shortest text that reads back as the same float ("1" for 1.0f), then the bits.
  char text[32];
  // to_chars writes no terminator, so the string below is built from the range up to result.ptr.
  // For 1.0f the whole result is "1(3F800000)".
  const auto result = std::to_chars(text, text + sizeof text, value);
  std::uint32_t bits = 0;
  // Copying the bytes reads the bit pattern without breaking the aliasing rules, and keeps -0.0f
  // apart from 0.0f.
  std::memcpy(&bits, &value, sizeof bits);
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(bits));
  return std::string(text, result.ptr) + "(" + hex + ")";
}

namespace {

using Record = UnitCheckPointRecord;

// The position is resolved from the type at compile time, so reordering the record's type list
// needs no change in the callers.
template <class T>
T FieldOf(const Record& record) {
  return record.Field<Record::IndexOf<T>()>();
}

// The first slot of buffer field K whose elements differ, as "{name}[{i}]: {a} vs. {b}".
template <std::size_t K>
std::string SlotDiff(const Record& a, const Record& b) {
  using Slots = Record::FieldType<K>;
  using Element = typename Slots::value_type;
  const auto x = a.FieldBytes(K);
  const auto y = b.FieldBytes(K);
  const std::string name = Common::ReadableTypeName<Element>();
  for (std::size_t i = 0; i < Record::BufferSlots; ++i) {
    const std::size_t at = i * sizeof(Element);
    // Slots are compared as raw bytes, the same test FieldDiff applies to the whole field, so a
    // differing field leads to a differing slot here.
    if (std::memcmp(x.data() + at, y.data() + at, sizeof(Element)) == 0) continue;
    const std::string slot = name + "[" + std::to_string(i) + "]: ";
    if constexpr (std::is_same_v<Element, Movement::PathfindingWayPoints>) {
      return slot + ToExactString(a.Field<K>()[i].Value) + " vs. " + ToExactString(b.Field<K>()[i].Value);
    } else {
      // An element's default text is its type's qualified name, the same on both sides.
      const std::string text = "VORN::Engine::Simulation::" + name;
      return slot + text + " vs. " + text;
    }
  }
  // Reached only if called for a field whose slots are all equal; FieldDiff rules that out by
  // comparing the bytes first.
  throw std::logic_error("Array is different but all items are the same.");
}

// Returns false and leaves diff untouched when field K has the same bytes in both records.
// Otherwise it writes the text for that field's type and returns true.
template <std::size_t K>
bool FieldDiff(const Record& a, const Record& b, std::string& diff) {
  using T = Record::FieldType<K>;
  const auto x = a.FieldBytes(K);
  const auto y = b.FieldBytes(K);
  if (std::memcmp(x.data(), y.data(), x.size()) == 0) return false;
  // Components take the first indices and buffers follow, so with twenty components the indices 20
  // to 23 go to SlotDiff.
  if constexpr (K >= Record::ComponentCount) {
    diff = SlotDiff<K>(a, b);
  } else if constexpr (std::is_same_v<T, Components::PositionComponent>) {
    diff = "PositionComponent: " + ToExactString(a.Field<K>().Value) + " vs. " + ToExactString(b.Field<K>().Value);
  } else if constexpr (std::is_same_v<T, TurningComponent>) {
    diff = "TurningComponent: " + ToExactString(a.Field<K>()) + " vs. " + ToExactString(b.Field<K>());
  } else if constexpr (std::is_same_v<T, Components::UnitComponent>) {
    const auto u = a.Field<K>();
    const auto v = b.Field<K>();
    // Only these three values are printed. If the bytes differ elsewhere in the component, both
    // sides of the text read the same although a difference was found.
    diff = "UnitComponent: " + std::to_string(u.TeamId) + ":" + std::to_string(u.PlayerId) + ":" + std::to_string(u.Info.TypeId) +
           " vs. " + std::to_string(v.TeamId) + ":" + std::to_string(v.PlayerId) + ":" + std::to_string(v.Info.TypeId);
  } else if constexpr (std::is_same_v<T, Movement::MovementComponent>) {
    // Only the destination is shown, so equal texts on both sides mean that the mismatch lies in
    // another part of the component.
    diff = "MovementComponent: " + ToExactString(a.Field<K>().Destination) + " vs. " + ToExactString(b.Field<K>().Destination);
  } else {
    diff = "Difference in " + Common::ReadableTypeName<T>();
  }
  return true;
}

template <std::size_t... K>
bool FirstDiff(const Record& a, const Record& b, std::string& diff, std::index_sequence<K...>) {
  // The fold over || runs in index order and stops at the first true, so diff describes the lowest
  // differing field and later ones are not compared.
  return (FieldDiff<K>(a, b, diff) || ...);
}

// Gives an empty name when the shared data, its unit catalog or the type entry is missing, so
// formatting works without a loaded level.
std::string UnitTypeName(const Record& record, const SharedData* sharedData) {
  if (sharedData && sharedData->UnitTypeData) {
    if (const auto* type = sharedData->UnitTypeData->Get(FieldOf<Components::UnitComponent>(record).Info.TypeId)) return type->Name;
  }
  return {};
}

}  // namespace

bool Diff(const UnitCheckPointRecord& a, const UnitCheckPointRecord& b, std::string& diff) {
  diff.clear();
  if (a == b) return false;
  if (FirstDiff(a, b, diff, std::make_index_sequence<UnitCheckPointRecord::FieldCount>{})) return true;
  // The records compare unequal, yet no field's bytes differ. This is logged rather than thrown,
  // and the caller gets false with an empty text, as for equal records.
  Platform::Log::Error("Snapshot is different but all components are the same.");
  return false;
}

std::string Format(const UnitCheckPointRecord& record, const SharedData* sharedData) {
  const FVector p = FieldOf<Components::PositionComponent>(record).Value;
  char position[96];
  // One decimal is for reading only; positions that differ by less can print alike. FormatDetail
  // gives the exact values.
  std::snprintf(position, sizeof position, "(%.1f, %.1f, %.1f)", static_cast<double>(p.x.AsFloat()),
                static_cast<double>(p.y.AsFloat()), static_cast<double>(p.z.AsFloat()));
  return std::to_string(FieldOf<Components::IdComponent>(record).Id) + "@" + UnitTypeName(record, sharedData) + "@" + position;
}

std::string FormatDetail(const UnitCheckPointRecord& record, const SharedData* sharedData) {
  char hash[16];
  // The signed hash is printed as its unsigned bit pattern, so -1 shows as FFFFFFFF.
  std::snprintf(hash, sizeof hash, "%08X", static_cast<unsigned>(static_cast<std::uint32_t>(record.GetHashCode())));
  const auto unit = FieldOf<Components::UnitComponent>(record);
  std::string text = std::string("# = ") + hash + "\n";
  text += "Id = " + std::to_string(FieldOf<Components::IdComponent>(record).Id) + "\n";
  text += "  Name = " + UnitTypeName(record, sharedData) + "\n";
  text += "  Player = " + std::to_string(unit.TeamId) + ":" + std::to_string(unit.PlayerId) + "\n";
  text += "  Position = " + ToExactString(FieldOf<Components::PositionComponent>(record).Value) + "\n";
  text += "  Turning = " + ToExactString(FieldOf<TurningComponent>(record)) + "\n";
  text += "  LastEffectTreeId = " + std::to_string(FieldOf<Components::UnitTagComponent>(record).LastEffectTreeId) + "\n";
  const auto abilities = record.Field<Record::IndexOf<AbilityBufferElement>()>();
  for (std::size_t i = 0; i < abilities.size(); ++i) {
    // Id 0 marks an empty slot. Printed indices are slot numbers, so ids 5, 0, 7 give Ability[0]
    // and Ability[2].
    if (abilities[i].Id == 0) continue;
    // An id the level's ability catalog does not hold shows as "#<id>".
    std::string name = "#" + std::to_string(abilities[i].Id);
    if (sharedData && sharedData->AbilityData) {
      if (const auto* ability = sharedData->AbilityData->Get(abilities[i].Id)) name = ability->Name;
    }
    text += "  Ability[" + std::to_string(i) + "] = " + name + "\n";
  }
  const auto corners = record.Field<Record::IndexOf<Movement::PathfindingWayPoints>()>();
  for (std::size_t i = 0; i < corners.size(); ++i) {
    // A corner equal to the zero vector counts as an unused slot and is left out.
    if (corners[i].Value == FVector::zero()) continue;
    text += "  Waypoint[" + std::to_string(i) + "] = " + ToExactString(corners[i].Value) + "\n";
  }
  text += "  Movement = " + ToExactString(FieldOf<Movement::MovementComponent>(record).Destination) + "\n";
  return text;
}

std::vector<std::string> ListAllDataEntities() { return UnitCheckPointRecord::EntityPaths(); }

void CheckRecordEntityFields() {
  // The static initializer runs once per process, however many systems are constructed. If it
  // throws, the static stays uninitialized and the next call checks again.
  static const bool checked = [] {
    if (ListAllDataEntities().size() != UnitRecordEntityFields) {
      throw std::logic_error(
          "# of entity fields in ECS components has changed. The CleanUpData method should be updated.");
    }
    return true;
  }();
  (void)checked;
}

}  // namespace CheckPoints

// The null snapshot selects the overload that only hashes, so no records are stored and the
// system's own snapshot is left alone.
std::int32_t CheckPointSystem::ComputeHash(const Platform::Ecs::EntityQuery& unitQuery) {
  return CheckPoints::UnitCheckPointHelper::HashAndSnapshot(unitQuery, nullptr);
}

void CheckPointSystem::InitializeCrossReferences(Bootstrap::GameWorld& world) {
  m_sharedDataSystem = world.GetExistingSimulationSystem<SharedDataSystem>();
  // The vector must stay a named local, because the span passed to the query points into its
  // storage.
  const auto types = CheckPoints::UnitCheckPointHelper::GetTypes();
  m_entityQuery = GetEntityQuery(std::span<const Platform::Ecs::ComponentType>(types));
}

void CheckPointSystem::CleanupCrossReferences() {
  m_sharedDataSystem = nullptr;
  m_entityQuery = {};
  // The index keeps iterators into the map, which clearing the map invalidates, so both must be
  // emptied together. m_lastHash is kept and LastHash still returns it.
  m_snapshot.clear();
  m_snapshotIndex.Clear();
}

void CheckPointSystem::OnDeterministicUpdate() {
  // Runs before the input system is checked, so LastHash and the snapshot stay current even when
  // nothing records them.
  m_lastHash = CheckPoints::UnitCheckPointHelper::HashAndSnapshot(m_entityQuery, m_snapshot, m_snapshotIndex);
  if (!m_inputSystem) return;
  // Most of a record is the buffer slots no unit fills, zero bytes a recording need not read.
  m_inputSystem->RecordSparseCheckPoint(m_name, m_lastHash, m_snapshot, [this](std::int32_t id, InputProxy::ByteRanges& ranges) {
    // When the index does not know the slots of this id, every slot is reported as filled: the
    // ranges may then cover zero bytes but leave out no data.
    const auto* filled = m_snapshotIndex.Find(id);
    CheckPoints::UnitCheckPointRecord::PackedRanges(filled ? *filled : CheckPoints::UnitCheckPointRecord::AllFilled(), ranges);
  });
}

}  // namespace VORN::Engine::Simulation
