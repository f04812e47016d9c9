#pragma once
// Errors the simulation raises for a broken invariant (a record naming nothing, an unknown
// action kind). They end the current drain; the host decides what happens to the level.

#include <stdexcept>
#include <string>

namespace VORN::Engine::Simulation {

class SimulationError : public std::runtime_error {
 public:
  explicit SimulationError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace VORN::Engine::Simulation
