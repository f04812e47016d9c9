#pragma once
// Unit records that the presentation reads: the selection state, the minimap flag and the
// interpolation start flag. Every unit carries them; the simulation alone writes them.

#include <cstdint>

#include "math/Utilities/Blittable/Bool.h"

namespace VORN::Engine::Simulation {

enum class SelectableState : std::uint8_t { Unselected = 0, Selected = 1 };

// Changed only by the select and deselect actions, so selection replays with the inputs.
struct SelectableComponent {
  SelectableState State = SelectableState::Unselected;
};

// Set when the unit was put on the minimap at initialisation.
struct MiniMapComponent {
  Common::Bool Enabled;
};

// False until the presentation has placed the unit's view for the first time.
struct InterpolationInitializationData {
  Common::Bool Initialized;
};

}  // namespace VORN::Engine::Simulation
