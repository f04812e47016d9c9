#pragma once
// The weather of a level folder for `vorn terrain --view`: its Settings.json's "weatherSettings"
// ("time" and "weather" by name or number, "hasRain", "hasSnow", "hasCloud", "hasVoidStar"), read
// as the level host reads them, so the terrain is seen in the level's light, sky colour and
// particles.

#include <cstdint>
#include <filesystem>
#include <string>

namespace VORN::App {

struct TerrainWeatherSettings {
  std::int32_t time = 0;     // noon
  std::int32_t weather = 0;  // normal
  bool hasRain = false;
  bool hasSnow = false;
  bool hasCloud = false;
  bool hasStar = false;
};

// The folder's weather, or the defaults (noon, normal, no effect) when the folder has no
// Settings.json or it has no "weatherSettings". A file that cannot be read or parsed, or a value
// of the wrong kind, leaves that value at its default and says so in `warning`.
TerrainWeatherSettings ReadTerrainWeather(const std::filesystem::path& folder, std::string& warning);

}  // namespace VORN::App
