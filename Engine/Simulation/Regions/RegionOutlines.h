#pragma once
// RegionOutlines: where the region system hands the outlines of the regions it draws. The
// system empties the list at the start of every tick and adds one quad per region marked for
// drawing; the drawing side draws the list as the last tick left it every rendered frame. The
// simulation only writes to it, never reads it back.

#include "platform/types/Vector.h"

namespace VORN::Engine::Simulation {

class RegionOutlines {
 public:
  virtual ~RegionOutlines() = default;
  // Empties the list of outlines.
  virtual void ClearMatrices() = 0;
  // One outline at `position` (world units) scaled by `scale`: (size x, 1, size z).
  virtual void AddMatrices(Platform::Vector3 position, Platform::Vector3 scale) = 0;
};

}  // namespace VORN::Engine::Simulation
