#pragma once
// The texts of the HUD asset (assets/Hud), compiled into the library for hosts of games without
// a window: the HUD file and its two sprite listings.

#include <string_view>

namespace VORN::Engine::Ui::BundledHud {

extern const std::string_view HudXml;
extern const std::string_view BaseAtlasXml;
extern const std::string_view InGameAtlasXml;

}  // namespace VORN::Engine::Ui::BundledHud
