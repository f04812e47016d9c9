#pragma once
// The module-reading tests' loader: a level of the fixture level tree read from disk, its
// package modules under the tree's Packages folder.

#include <memory>
#include <optional>
#include <string>

#include "Engine/Data/Loading/SharedDataLoader.h"

namespace VORN::Engine::QVBridge::Testing {

inline const std::string Levels = std::string(VORN_LOADING_TESTDATA) + "/Levels";

inline std::unique_ptr<SharedDataLoader> DiskLoader(const std::string& level, const std::string& levels = Levels,
                                                    bool background = false) {
  SharedDataLoader::Builder builder(level);
  builder.LoadFromDisk(levels, std::nullopt);
  // Package modules are not looked for under the level folder unless the path says so.
  builder.PackagesDiskPath = levels + "/Packages";
  builder.BackgroundMode = background;
  return builder.Build();
}

}  // namespace VORN::Engine::QVBridge::Testing
