/*
 * Runs a level folder through the engine's loader and gathers the loader, replay data, failure and
 * log lines into one result. The load is a routine, so the caller's thread pumps the asset
 * catalogue and the runner in turn until no routine is left. A failure inside the routine is kept
 * in the result beside the log.
 */
#include "apps/vorn/LevelData.h"

#include <cstdio>
#include <map>
#include <utility>

#include "Engine/Data/Shared/LevelLoad.h"
#include "apps/vorn/LevelFolder.h"
#include "apps/vorn/LoadLog.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/routines/Routine.h"

namespace VORN::App {
namespace {

using Engine::QVBridge::SharedDataLoader;

// Progress on standard error, one line rewritten in place.
class ProgressLine {
 public:
  explicit ProgressLine(std::string level) : m_level(std::move(level)) {}
  void Report(float value) {
    // The added half rounds to the nearest percent: 0.456 gives 46.1, cut to 46.
    const int percent = static_cast<int>(value * 100.0f + 0.5f);
    std::fprintf(stderr, "\rloading %s: %3d%%", m_level.c_str(), percent);
    std::fflush(stderr);
    m_shown = true;
  }
  void End() {
    if (m_shown) std::fprintf(stderr, "\n");
    m_shown = false;
  }

 private:
  std::string m_level;
  bool m_shown = false;
};

}  // namespace

LevelDataLoad LoadLevelData(const std::filesystem::path& absolute, const std::string& packages) {
  LevelDataLoad load;
  // The folder is read as a level module: its name is the module name, mapped to the folder.
  load.name = (absolute.has_filename() ? absolute : absolute.parent_path()).filename().string();
  // Settled before the builder is made, since the name is also the key that maps the module to its
  // folder.
  if (!Engine::QVBridge::SharedDataExtensions::IsSafeName(load.name)) load.name = "level";
  SharedDataLoader::Builder builder(load.name);
  builder.LoadFromDisk(absolute.parent_path().generic_string(),
                       std::map<std::string, std::string>{{load.name, absolute.generic_string()}});
  builder.PackagesDiskPath = PackagesFolder(absolute, packages);
  load.loader = builder.Build();

  LoadLog log(true);
  ProgressLine progress(load.name);
  Platform::RoutineRunner runner;
  // The routine holds pointers into `load` and a reference to `progress`, so both must stay in
  // place until the loop ends.
  runner.Start(Catching(load.loader->Load([&progress](float value) { progress.Report(value); }, &load.replay), &load.failure));
  while (runner.RunningCount() > 0) {
    Platform::AssetCatalog::Current().Pump();
    runner.Pump();
  }
  progress.End();
  load.log = log.Lines();
  return load;
}

}  // namespace VORN::App
