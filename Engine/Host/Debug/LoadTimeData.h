#pragma once
// LoadTimeData: how long each stage of one level load took, filled by the level host as the
// stages finish, read back as a total (the scripts' GetLevelLoadingTime) and, while the loading
// diagnostics are on, written with the level's used resources to
// "<persistent data>/<level path>/LoadingTime-<process id>.json" for offline analysis.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace VORN::Engine::Simulation {
class SharedData;
}

namespace VORN::Engine::QVBridge {

// A time span in 100-nanosecond ticks.
using TimeSpan = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;

struct LoadTimeData {
  TimeSpan Data{};         // the loader's whole load minus CustomAssetsLoadingTime
  TimeSpan Terrain{};      // runs in parallel with the rest
  TimeSpan Weather{};
  TimeSpan GpuAnimation{};
  TimeSpan Particle{};
  TimeSpan Beam{};
  TimeSpan PropModel{};    // prop models and world-space sprites together
  TimeSpan Sound{};
  TimeSpan TriggerUsedAssets{};
  TimeSpan CustomAssetsProcessingTime{};
  TimeSpan PathFinding{};
  TimeSpan UiXml{};
  TimeSpan OverrideFonts{};
  std::optional<std::map<std::string, TimeSpan>> LevelLoadingTimes;  // per module key, from the loader
  TimeSpan CustomAssetsLoadingTime{};

  // The sum of the first thirteen fields in milliseconds (the last two are not added).
  double TotalLoadingTime() const;

  nlohmann::ordered_json GenerateTimeData() const;
  nlohmann::ordered_json GenerateLevelLoadingTimeData() const;
  static nlohmann::ordered_json GenerateUsedResources(const Simulation::SharedData& sharedData);
  // The names of the level's loaded sprites (custom images), in name order.
  template <class SpriteMap>
  static std::vector<std::string> CustomImageNames(const SpriteMap& loadedSprites) {
    std::vector<std::string> names;
    names.reserve(loadedSprites.size());
    for (const auto& entry : loadedSprites) names.push_back(entry.first);
    return names;
  }

  // Writes the file for the level path `path` (a safe level path: its folders are made under
  // the persistent data folder) and logs the warning "Loading time stats written to \"<file>\"".
  // Returns the file. Throws std::invalid_argument for a path that would leave the folder and
  // std::filesystem::filesystem_error / std::ios_base::failure when writing fails.
  std::filesystem::path SaveLoadData(const std::string& path, const Simulation::SharedData& sharedData,
                                     const std::vector<std::string>& customImages) const;
};

// Milliseconds of a span as a floating-point number.
double Milliseconds(TimeSpan span);

// JSON written with an indentation of 4 spaces, member values not aligned into a column.
std::string PrettyPrintJson(const nlohmann::ordered_json& value);
// The same for JSON text (reparsed within the host's bounds, HostJson.h). Throws on bad text.
std::string PrettyPrintJson(std::string_view text);

}  // namespace VORN::Engine::QVBridge
