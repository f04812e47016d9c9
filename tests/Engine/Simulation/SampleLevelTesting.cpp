/*
 * Runs one level folder through the loader's whole pipeline and hands back the resulting shared
 * data: the last part of the path serves as both level name and disk lookup key, the returned
 * routine is driven to its end here, and a failed load is recorded as a test failure without
 * stopping the caller.
 */
#include "SampleLevelTesting.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Engine/Data/Loading/SharedDataLoader.h"
#include "tests/Engine/Data/LoadingTesting.h"
#include "vorn/engine/multiplayer.pb.h"

namespace VORN::Engine::Simulation::Testing {

std::shared_ptr<SharedData> LoadLevel(const std::filesystem::path& folder) {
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

}  // namespace VORN::Engine::Simulation::Testing
