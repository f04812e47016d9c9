#pragma once
// SimulationManager: the kernel's service for the level launch from the shell. Its own behaviour is not in this
// build yet: it is created by the kernel, weighs 1 in the loading progress and reports
// itself loaded at once.

#include "Shell/Services/PendingService.h"

namespace VORN::BrackMoor {

class SimulationManager final : public PendingService<SimulationManager> {
 public:
  static constexpr std::string_view Name = "SimulationManager";
};

}  // namespace VORN::BrackMoor
