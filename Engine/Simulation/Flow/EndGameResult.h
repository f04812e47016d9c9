#pragma once
// The result of a finished game per player, as the end of game records it and hands it to the
// input proxy (which, in a multiplayer game, keeps it as the match result).

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace VORN::Engine::Simulation {

enum class EndStatus : std::int32_t { Playing = 0, Victory = 1, Defeat = 2 };

struct PlayerEndResult {
  EndStatus Status = EndStatus::Playing;
  std::optional<std::string> Data;  // what the declaring script attached; none for the rules
  friend bool operator==(const PlayerEndResult&, const PlayerEndResult&) = default;
};

// By player id, in the order the results were first declared.
using PlayerEndResults = std::vector<std::pair<std::int32_t, PlayerEndResult>>;

}  // namespace VORN::Engine::Simulation
