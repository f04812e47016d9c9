#pragma once
// The camera of a minimap frame: an orthographic camera looking straight down on the centre of a
// map of `width` x `height` world units, its view as large as the longer side, seeing the UI
// layer (and the terrain layer unless `hideTerrain`), and drawing the minimap's dots. The
// scripts' minimap frames and the HUD's corner minimap share it.

#include <cstdint>

namespace VORN::Engine::Ui {

class InGameUILayoutComponent;

// Map sizes the level does not give (no terrain) default to this.
inline constexpr std::int32_t DefaultMiniMapSize = 32;

void SetUpMiniMapCamera(InGameUILayoutComponent& frame, std::int32_t width, std::int32_t height, bool hideTerrain);

}  // namespace VORN::Engine::Ui
