#pragma once
// FrameInput: the commands of one simulation frame, per player.

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "vorn/engine/input_event.pb.h"

namespace VORN::Engine::Simulation {

using OneInput = ::vorn::engine::proto::InputDataEvent_OneInput;

struct FrameInput {
  bool Ready = false;
  std::int32_t PlayerCount = 0;
  // Player key (zero-based position in the game) to that player's commands, in insertion order
  // of the keys; replay follows this order.
  std::vector<std::pair<std::int32_t, std::vector<OneInput>>> PlayerInputs;
  std::vector<std::pair<std::int32_t, std::vector<std::int64_t>>> PlayerInputTimestamps;
  // One-based positions of the players who left.
  std::set<std::int32_t> FinishedPlayers;

  // The list of `player`, created at the end when missing.
  std::vector<OneInput>& InputsOf(std::int32_t player) {
    for (auto& [key, list] : PlayerInputs) {
      if (key == player) return list;
    }
    return PlayerInputs.emplace_back(player, std::vector<OneInput>{}).second;
  }
  std::size_t InputCount() const noexcept {
    std::size_t count = 0;
    for (const auto& entry : PlayerInputs) count += entry.second.size();
    return count;
  }
};

}  // namespace VORN::Engine::Simulation
