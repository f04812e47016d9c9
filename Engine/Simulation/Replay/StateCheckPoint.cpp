/*
 * Packs the unit entities into byte records, hashes them and hands both to the input system as one
 * named checkpoint. The Put helpers write values byte by byte, so the layout does not depend on
 * the machine's byte order. Neither does the result depend on the order in which units are
 * visited: the hashes are joined by XOR and the records sit in a map sorted by id.
 */
#include "Engine/Simulation/Replay/StateCheckPoint.h"

#include <cstdint>
#include <map>
#include <vector>

#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/Replay/ReplayInputProxy.h"

namespace VORN::Engine::Simulation {

namespace {

// Lowest byte first: 0x0102 over 4 bytes gives 02 01 00 00.
void Put(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
void Put32(std::vector<std::uint8_t>& out, std::int32_t value) { Put(out, static_cast<std::uint32_t>(value), 4); }
void PutFP(std::vector<std::uint8_t>& out, FP value) { Put(out, static_cast<std::uint64_t>(value.RawValue()), 8); }

}  // namespace

// The world must already hold an InputSystem and an ActionSystem. Without units the checkpoint is
// still recorded, with hash 0 and no records.
void RecordStateCheckPoint(Bootstrap::GameWorld& world) {
  auto& input = *world.GetExistingSimulationSystem<InputSystem>();
  auto& actions = *world.GetExistingSimulationSystem<ActionSystem>();
  auto& manager = world.SimulationWorld().EntityManager();
  std::map<std::int32_t, std::vector<std::uint8_t>> snapshot;
  std::int32_t hash = 0;
  for (const auto e : actions.GetUnitComponentGroup().ToEntityArray()) {
    std::vector<std::uint8_t> record;
    const auto id = manager.GetComponentData<Components::IdComponent>(e).Id;
    const auto unit = manager.GetComponentData<Components::UnitComponent>(e);
    const auto position = manager.GetComponentData<Components::PositionComponent>(e).Value;
    const auto stats = manager.GetComponentData<Components::UnitStatsComponent>(e);
    // The order and widths here are the record's layout, 72 bytes: four ids of 4, six fixed-point
    // values of 8, then two state words of 4. Changing any of them changes the hashes too.
    Put32(record, id);
    Put32(record, unit.PlayerId);
    Put32(record, unit.TeamId);
    Put32(record, unit.Info.TypeId);
    PutFP(record, position.x);
    PutFP(record, position.y);
    PutFP(record, position.z);
    PutFP(record, manager.GetComponentData<Components::UnitHealthComponent>(e).CurHealth());
    PutFP(record, manager.GetComponentData<Components::UnitManaComponent>(e).CurMana());
    PutFP(record, manager.GetComponentData<Components::UnitShieldComponent>(e).CurShield());
    Put32(record, static_cast<std::int32_t>(stats.EntityState));
    Put(record, stats.UnitState.m_data, 4);
    // Hashed before the next line moves the record's bytes away.
    hash ^= SnapshotFormat::RotateXorHash(record);
    snapshot[id] = std::move(record);  // a later unit of the same id replaces the record, not the hash
  }
  input.RecordCheckPoint(StateCheckPointName, hash, snapshot);
}

}  // namespace VORN::Engine::Simulation
