#pragma once
// Hashes of a game's deterministic state, the same in every command that plays a level (so that
// `vorn simulate`, `vorn replay` and `vorn play` can be compared) and in the level host's check
// that the presentation never writes the simulation.
//
// StateHash: FNV-1a over 64-bit words of the clock (frame count, game time, scaled game time),
// the action queue's totals (actions executed, next entity id), every unit in query order (its
// id, player, position and health; the order depends only on the history of creations) and the
// next draw of the simulation's random stream, taken from a copy so that hashing changes
// nothing.

#include <cstdint>

namespace VORN::Engine::Simulation {

class HeadlessGame;

std::uint64_t StateHash(const HeadlessGame& game);
// The determinism checkpoint hash of every unit (CheckPointSystem::ComputeHash).
std::int32_t UnitCheckPointHash(const HeadlessGame& game);

}  // namespace VORN::Engine::Simulation
