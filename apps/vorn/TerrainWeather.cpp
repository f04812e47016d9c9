/*
 * Reads a level's weather from Settings.json in stages: the file, the JSON root, the
 * weatherSettings object, then its values. A missing file, or a weatherSettings that is absent or
 * not an object, gives the defaults silently; an unreadable or malformed file adds a note to the
 * caller's warning. Values are checked independently, so a bad one keeps its default while the
 * others still apply.
 */
#include "apps/vorn/TerrainWeather.h"

#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/files/FileRead.h"
#include "vorn/engine/data.pb.h"

namespace VORN::App {

namespace {

// The largest Settings.json read for its weather.
constexpr std::uintmax_t MaxSettingsBytes = std::uintmax_t{64} << 20;

using Settings = vorn::engine::proto::WeatherSettings;

// Appends, so two bad values read as "first; second" and text the caller already had stays in
// front.
void Note(std::string& warning, const std::string& what) {
  if (!warning.empty()) warning += "; ";
  warning += what;
}

// An enumeration value by its name or number; false for anything else.
template <class Enum>
bool ReadEnum(const nlohmann::json& value, bool (*parse)(const std::string&, Enum*), bool (*valid)(int), std::int32_t& into) {
  // `into` is written only on the two successful paths, so the caller's default survives a false
  // return.
  if (value.is_string()) {
    Enum parsed{};
    if (!parse(value.get<std::string>(), &parsed)) return false;
    into = static_cast<std::int32_t>(parsed);
    return true;
  }
  if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    // The range is tested on 64 bits before narrowing: with a 32-bit int, 4294967296 would turn
    // into 0 and could pass as valid.
    if (number < 0 || number > 1000 || !valid(static_cast<int>(number))) return false;
    into = static_cast<std::int32_t>(number);
    return true;
  }
  return false;
}

}  // namespace

TerrainWeatherSettings ReadTerrainWeather(const std::filesystem::path& folder, std::string& warning) {
  TerrainWeatherSettings weather;
  const std::filesystem::path path = folder / "Settings.json";
  std::error_code ec;
  // With `ec` the test does not throw; a path that cannot be examined counts as no file.
  if (!std::filesystem::is_regular_file(path, ec)) return weather;
  // Read as every file of a level is: no link followed.
  std::string text;
  if (const Platform::FileReadResult read = Platform::ReadWholeFileBelow(folder, "Settings.json", MaxSettingsBytes, text);
      !read.ok()) {
    Note(warning, path.string() + " cannot be read (" + Platform::DescribeFileReadError(read) + "): the default weather is shown");
    return weather;
  }
  // The false argument turns off parse exceptions: bad syntax yields a discarded value, tested
  // next.
  const nlohmann::json root = nlohmann::json::parse(text, nullptr, false);
  if (root.is_discarded() || !root.is_object()) {
    Note(warning, path.string() + " is not a JSON object: the default weather is shown");
    return weather;
  }
  const auto found = root.find("weatherSettings");
  if (found == root.end() || !found->is_object()) return weather;
  const nlohmann::json& settings = *found;
  // An absent key stops the condition before ReadEnum, so it draws no warning.
  if (const auto time = settings.find("time"); time != settings.end() &&
      !ReadEnum<Settings::Time>(*time, [](const std::string& name, Settings::Time* value) { return Settings::Time_Parse(name, value); },
                                Settings::Time_IsValid, weather.time))
    Note(warning, "weatherSettings.time is not a time of day: noon is shown");
  if (const auto kind = settings.find("weather"); kind != settings.end() &&
      !ReadEnum<Settings::Weather>(*kind, [](const std::string& name, Settings::Weather* value) { return Settings::Weather_Parse(name, value); },
                                   Settings::Weather_IsValid, weather.weather))
    Note(warning, "weatherSettings.weather is not a weather: no weather is shown");
  // No conversion is made: 1 or "true" is noted and leaves the default, while an absent key is
  // silent.
  const auto flag = [&](const char* name, bool& into) {
    const auto value = settings.find(name);
    if (value == settings.end()) return;
    if (value->is_boolean())
      into = value->get<bool>();
    else
      Note(warning, std::string("weatherSettings.") + name + " is not true or false");
  };
  flag("hasRain", weather.hasRain);
  flag("hasSnow", weather.hasSnow);
  flag("hasCloud", weather.hasCloud);
  flag("hasVoidStar", weather.hasStar);
  return weather;
}

}  // namespace VORN::App
