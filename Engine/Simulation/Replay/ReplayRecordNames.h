#pragma once

// The names of the replay record's messages without their definitions: the multiplayer schema
// that defines them reads the level's large data schema, so headers that only pass records by
// reference or pointer include this, and the code that builds or reads a record includes
// vorn/engine/multiplayer.pb.h itself.

namespace vorn::engine::proto {
class ReplayRecord;
class ReplayRecord_MapData;
}  // namespace vorn::engine::proto

namespace VORN::Engine::Simulation {
using ReplayRecord = ::vorn::engine::proto::ReplayRecord;
}  // namespace VORN::Engine::Simulation
