#pragma once
// A determinism checkpoint of the whole unit state, taken from outside the tick by a host that
// records or verifies a replay: one record per unit (id first, little-endian: id, owner, team,
// type, position, health, mana, shield, entity state, state flags) and the XOR of the records'
// rotate-and-XOR byte hashes, the combination the replay proxy compares. Read by the default
// SnapshotFormat.

#include "Engine/Simulation/World/Bootstrap.h"

namespace VORN::Engine::Simulation {

// The name under which the state checkpoint is recorded.
inline constexpr const char* StateCheckPointName = "StateCheckPoint";

// Hands the world's input proxy the checkpoint of the tick just run; called once after each
// admitted tick.
void RecordStateCheckPoint(Bootstrap::GameWorld& world);

}  // namespace VORN::Engine::Simulation
