// The level loader's readers of outside files on arbitrary bytes: the package list, the
// module data file (baked and section JSON), the three side files in each of their forms and
// an asset list. The first byte picks the file; the rest is its content. Every reader must end
// normally or with a LevelLoadError, never crash.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "Engine/Data/Loading/SharedDataLoader.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/log/Log.h"
#include "platform/routines/Routine.h"
#include "platform/threads/Task.h"

namespace {

using namespace VORN::Engine::QVBridge;

class DiscardSink final : public VORN::Platform::LogSink {
 public:
  void Write(VORN::Platform::LogLevel, std::string_view) override {}
};

VORN::Platform::Routine Catching(VORN::Platform::Routine inner) {
  try {
    co_await inner;
  } catch (const LevelLoadError&) {
  }
}

const char* const Files[] = {
    "Assets/Bundles/Levels/Packages/packages.json",  "Assets/Bundles/Levels/L/data.bytes",
    "Assets/Bundles/Levels/L/Settings.json",         "Assets/Bundles/Levels/L/Waypoints.bytes",
    "Assets/Bundles/Levels/L/Waypoints.gz.bytes",    "Assets/Bundles/Levels/L/GameEntityList.json",
    "Assets/Bundles/Levels/L/Terrain.bytes",         "Assets/Bundles/Levels/L/Terrain.gz.bytes",
    "Assets/Bundles/Levels/L/Assets/Scripts/AssetList.json",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static DiscardSink sink;
  static bool once = (VORN::Platform::Log::SetSink(&sink), true);
  static VORN::Platform::ManualTaskScheduler scheduler(true);
  static VORN::Platform::ScopedTaskScheduler scoped(scheduler);
  (void)once;
  if (size == 0) return 0;
  const std::size_t pick = data[0] % (sizeof Files / sizeof Files[0]);
  SharedDataLoader::Builder builder("L");
  builder.PatchFiles = std::map<std::string, std::string>{{Files[pick], std::string(reinterpret_cast<const char*>(data + 1), size - 1)}};
  auto loader = builder.Build();
  // A fresh, empty asset catalogue per input (it records every request it sees).
  VORN::Platform::AssetCatalog catalog;
  VORN::Platform::ScopedAssetCatalog scopedCatalog(catalog);
  VORN::Platform::RoutineRunner runner;
  switch (pick) {
    case 0: runner.Start(Catching(loader->LoadPackageInfo([](SharedDataLoader::PackageTable) {}))); break;
    case 1:
    case 2: runner.Start(Catching(loader->LoadDataOnly("L", loader->LevelLocations(), [](DataFile) {}))); break;
    case 8: runner.Start(Catching(loader->LoadAdditionalLuaData(loader->LevelLocations(), [](ScriptMap) {}))); break;
    default: runner.Start(Catching(loader->LoadSideFiles())); break;
  }
  for (int i = 0; i < 64 && runner.RunningCount() > 0; ++i) {
    catalog.Pump();
    runner.Pump();
  }
  return 0;
}
