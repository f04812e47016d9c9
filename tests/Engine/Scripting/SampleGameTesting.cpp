/*
 * Blocks until the sample level has loaded by pumping its coroutine by hand, and turns a
 * recorder's replay into JSON.
 */
#include "SampleGameTesting.h"

#include <exception>
#include <map>

#include "Engine/Data/Loading/SharedDataLoader.h"
#include "platform/assets/AssetCatalog.h"
#include "proto/support/Json.h"
#include "vorn/engine/multiplayer.pb.h"

namespace VORN::Engine::Scripting::Testing {

namespace {

// An exception from the load is kept for the caller to rethrow outside the coroutine; *done is set
// either way, which ends the pumping loop.
Platform::Routine CatchingLoad(Platform::Routine inner, std::exception_ptr* failure, bool* done) {
  try {
    co_await inner;
  } catch (...) {
    *failure = std::current_exception();
  }
  *done = true;
}

}  // namespace

std::shared_ptr<Simulation::SharedData> LoadSampleLevel() {
  const std::string levels = VORN_SAMPLE_LEVELS;
  QVBridge::SharedDataLoader::Builder builder("sample");
  builder.LoadFromDisk(levels, std::map<std::string, std::string>{{"sample", levels + "/sample"}});
  builder.PackagesDiskPath = std::string(VORN_PACKAGES);
  const auto loader = builder.Build();
  std::exception_ptr failure;
  bool done = false;
  QVBridge::SharedDataLoader::MapData replay;
  // Declared after failure, done and replay, so the runner is destroyed before the locals its
  // routine points to.
  Platform::RoutineRunner runner;
  runner.Start(CatchingLoad(loader->Load([](float) {}, &replay), &failure, &done));
  for (int i = 0; !done && i < 1000000; ++i) {
    Platform::AssetCatalog::Current().Pump();
    runner.Pump();
  }
  if (failure) std::rethrow_exception(failure);
  return loader->SharedData;
}

std::string ReplayRecordJson(const Simulation::LocalInputProxy& recorder) { return VORN::Proto::ToJson(recorder.CreateReplayRecord()); }

}  // namespace VORN::Engine::Scripting::Testing
