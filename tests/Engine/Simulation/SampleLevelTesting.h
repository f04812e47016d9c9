// The bundled sample level loaded through the whole pipeline, for the end-to-end tests. The
// test target defines VORN_SAMPLE_LEVELS, VORN_PACKAGES and VORN_LOADING_TESTDATA.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "Engine/Data/Loading/SharedDataLoader.h"
#include "Engine/Data/Shared/SharedData.h"
#include "tests/Engine/Data/LoadingTesting.h"

namespace VORN::Engine::Simulation::Testing {

// The level in `folder` (named by its last part) through the whole load pipeline.
inline std::shared_ptr<SharedData> LoadLevel(const std::filesystem::path& folder) {
  const std::string name = folder.filename().string();
  QVBridge::SharedDataLoader::Builder builder(name);
  builder.LoadFromDisk(folder.parent_path().generic_string(), std::map<std::string, std::string>{{name, folder.generic_string()}});
  builder.PackagesDiskPath = VORN_PACKAGES;
  const std::unique_ptr<QVBridge::SharedDataLoader> loader = builder.Build();
  QVBridge::SharedDataLoader::MapData replay;
  const std::exception_ptr failure = Test::RunToEnd(loader->Load([](float) {}, &replay));
  EXPECT_FALSE(failure) << Test::FailureText(failure);
  return loader->SharedData;
}

inline std::shared_ptr<SharedData> LoadSample() { return LoadLevel(std::filesystem::path(VORN_SAMPLE_LEVELS) / "sample"); }

}  // namespace VORN::Engine::Simulation::Testing
