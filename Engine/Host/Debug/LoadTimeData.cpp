/*
 * Converts the time spans recorded for one level load into milliseconds, sums them and writes them
 * out as JSON. SaveLoadData drives the rest: it checks the target folder, gathers stage times,
 * per-module times, used resources and custom image names into one object, then writes that to
 * disk. The generators for modules and resources give an empty object when their optional data is
 * absent, so the file has the same top-level keys each time.
 */
#include "Engine/Host/Debug/LoadTimeData.h"

#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Host/Debug/HostJson.h"
#include "Engine/Host/LevelSource.h"
#include "platform/log/Log.h"
#include "platform/prefs/PersistentData.h"

namespace VORN::Engine::QVBridge {

// One millisecond is 10,000 ticks; the floating-point target keeps the fraction, so 25,000 ticks
// give 2.5.
double Milliseconds(TimeSpan span) { return std::chrono::duration<double, std::milli>(span).count(); }

double LoadTimeData::TotalLoadingTime() const {
  // Terrain counts in full although it overlaps the other stages, so the sum can exceed the time
  // that really passed.
  double total = 0;
  for (const TimeSpan span : {Data, Terrain, Weather, GpuAnimation, Particle, Beam, PropModel, Sound, TriggerUsedAssets,
                              CustomAssetsProcessingTime, PathFinding, UiXml, OverrideFonts})
    total += Milliseconds(span);
  return total;
}

nlohmann::ordered_json LoadTimeData::GenerateTimeData() const {
  nlohmann::ordered_json time = nlohmann::ordered_json::object();
  time["data"] = Milliseconds(Data);
  time["terrain"] = Milliseconds(Terrain);
  time["weather"] = Milliseconds(Weather);
  time["gpuAnimation"] = Milliseconds(GpuAnimation);
  time["particle"] = Milliseconds(Particle);
  time["beam"] = Milliseconds(Beam);
  time["propModel"] = Milliseconds(PropModel);
  time["sound"] = Milliseconds(Sound);
  time["TriggerUsedAssets"] = Milliseconds(TriggerUsedAssets);
  // Processing and loading are added here, while TotalLoadingTime counts processing alone: 20 ms
  // and 30 ms show as 50 in the file but add 20 to the total.
  time["CustomAssets"] = Milliseconds(CustomAssetsProcessingTime + CustomAssetsLoadingTime);
  time["pathFinding"] = Milliseconds(PathFinding);
  time["uiXml"] = Milliseconds(UiXml);
  time["overrideFonts"] = Milliseconds(OverrideFonts);
  return time;
}

nlohmann::ordered_json LoadTimeData::GenerateLevelLoadingTimeData() const {
  nlohmann::ordered_json levels = nlohmann::ordered_json::object();
  if (LevelLoadingTimes)
    for (const auto& [name, span] : *LevelLoadingTimes) levels[name] = Milliseconds(span);
  return levels;
}

nlohmann::ordered_json LoadTimeData::GenerateUsedResources(const Simulation::SharedData& sharedData) {
  nlohmann::ordered_json resources = nlohmann::ordered_json::object();
  if (!sharedData.Used) return resources;
  const auto& paths = sharedData.Used->ResourcesPathDic;
  for (const auto& [type, names] : sharedData.Used->UsedResources) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    const auto kind = paths.find(type);
    for (const std::string& name : names) {
      // A name the analysis recorded no path for is written with an empty one.
      std::string path;
      if (kind != paths.end())
        if (const auto found = kind->second.find(name); found != kind->second.end()) path = found->second;
      list.push_back({{"name", name}, {"path", path}});
    }
    resources[std::string(Simulation::ToString(type))] = std::move(list);
  }
  return resources;
}

std::filesystem::path LoadTimeData::SaveLoadData(const std::string& path, const Simulation::SharedData& sharedData,
                                                 const std::vector<std::string>& customImages) const {
  // Checked before anything is created, so a refused path leaves nothing on disk.
  const std::optional<std::filesystem::path> folder = JoinUnderRoot(Platform::PersistentData::Folder(), path);
  if (!folder) throw std::invalid_argument("The level path \"" + path + "\" would leave the persistent data folder.");
  nlohmann::ordered_json file = nlohmann::ordered_json::object();
  file["time"] = GenerateTimeData();
  file["levels"] = GenerateLevelLoadingTimeData();
  file["resources"] = GenerateUsedResources(sharedData);
  nlohmann::ordered_json images = nlohmann::ordered_json::array();
  for (const std::string& name : customImages) images.push_back(name);
  file["loadedCustomImages"] = std::move(images);
  std::filesystem::create_directories(*folder);
  // The process id keeps two running processes from overwriting each other's file; a second save
  // of the same level in one process replaces the first.
  const std::filesystem::path target = fmt::format("{0}/LoadingTime-{1}.json", folder->generic_string(), ::getpid());
  std::ofstream out;
  // Set before open, since by default a stream reports a failed open or write only through its
  // state flags.
  out.exceptions(std::ios::failbit | std::ios::badbit);
  out.open(target, std::ios::binary | std::ios::trunc);
  out << PrettyPrintJson(file);
  // Closed explicitly so that a failing final flush throws here; the stream's destructor would
  // swallow it.
  out.close();
  Platform::Log::Warning("Loading time stats written to \"" + target.generic_string() + "\"");
  return target;
}

std::string PrettyPrintJson(const nlohmann::ordered_json& value) { return value.dump(4); }

std::string PrettyPrintJson(std::string_view text) {
  // Text beyond 16 MiB is refused before parsing starts.
  JsonValue value = ParseHostJson(text);
  JsonDismantler dismantle(value);
  return value.dump(4);
}

}  // namespace VORN::Engine::QVBridge
