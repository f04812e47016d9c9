#include "Engine/Simulation/Flow/CheckPointSystem.h"

#include <charconv>
#include <cstdio>
#include <cstring>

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

std::string ToExactString(float value) {
  // Shortest text that reads back as the same float ("1" for 1.0f), then the bits.
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(bits));
  return std::string(text, result.ptr) + "(" + hex + ")";
}

namespace {

template <std::size_t K>
bool FieldDiff(const UnitCheckPointRecord& a, const UnitCheckPointRecord& b, std::string& diff) {
  using T = UnitCheckPointRecord::FieldType<K>;
  const auto x = a.FieldBytes(K);
  const auto y = b.FieldBytes(K);
  if (std::memcmp(x.data(), y.data(), x.size()) == 0) return false;
  if constexpr (std::is_same_v<T, Components::PositionComponent>) {
    diff = "PositionComponent: " + ToExactString(a.Field<K>().Value) + " vs. " + ToExactString(b.Field<K>().Value);
  } else if constexpr (std::is_same_v<T, Components::UnitComponent>) {
    const auto u = a.Field<K>();
    const auto v = b.Field<K>();
    diff = "UnitComponent: " + std::to_string(u.TeamId) + ":" + std::to_string(u.PlayerId) + ":" + std::to_string(u.Info.TypeId) +
           " vs. " + std::to_string(v.TeamId) + ":" + std::to_string(v.PlayerId) + ":" + std::to_string(v.Info.TypeId);
  } else {
    diff = "Difference in " + Common::ReadableTypeName<T>();
  }
  return true;
}

template <std::size_t... K>
bool FirstDiff(const UnitCheckPointRecord& a, const UnitCheckPointRecord& b, std::string& diff, std::index_sequence<K...>) {
  return (FieldDiff<K>(a, b, diff) || ...);
}

}  // namespace

bool Diff(const UnitCheckPointRecord& a, const UnitCheckPointRecord& b, std::string& diff) {
  diff.clear();
  if (a == b) return false;
  if (FirstDiff(a, b, diff, std::make_index_sequence<UnitCheckPointRecord::FieldCount>{})) return true;
  Platform::Log::Error("Snapshot is different but all components are the same.");
  return false;
}

std::string Format(const UnitCheckPointRecord& record, const SharedData* sharedData) {
  const auto id = record.Field<0>().Id;
  const auto unit = record.Field<3>();
  std::string name;
  if (sharedData && sharedData->UnitTypeData) {
    if (const auto* type = sharedData->UnitTypeData->Get(unit.Info.TypeId)) name = type->Name;
  }
  const FVector p = record.Field<1>().Value;
  char position[96];
  std::snprintf(position, sizeof position, "(%.1f, %.1f, %.1f)", static_cast<double>(p.x.AsFloat()),
                static_cast<double>(p.y.AsFloat()), static_cast<double>(p.z.AsFloat()));
  return std::to_string(id) + "@" + name + "@" + position;
}

}  // namespace CheckPoints

std::int32_t CheckPointSystem::ComputeHash(const Platform::Ecs::EntityQuery& unitQuery) {
  return CheckPoints::UnitCheckPointHelper::HashAndSnapshot(unitQuery, nullptr);
}

void CheckPointSystem::InitializeCrossReferences(Bootstrap::GameWorld& world) {
  m_sharedDataSystem = world.GetExistingSimulationSystem<SharedDataSystem>();
  const auto types = CheckPoints::UnitCheckPointHelper::GetTypes();
  m_entityQuery = GetEntityQuery(std::span<const Platform::Ecs::ComponentType>(types));
}

void CheckPointSystem::CleanupCrossReferences() {
  m_sharedDataSystem = nullptr;
  m_entityQuery = {};
}

void CheckPointSystem::OnDeterministicUpdate() {
  std::map<std::int32_t, std::vector<std::uint8_t>> snapshot;
  m_lastHash = CheckPoints::UnitCheckPointHelper::HashAndSnapshot(m_entityQuery, snapshot);
  if (m_inputSystem) m_inputSystem->RecordCheckPoint(m_name, m_lastHash, snapshot);
}

}  // namespace VORN::Engine::Simulation
