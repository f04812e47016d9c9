/*
 * Loads the sample level synchronously by pumping its coroutine load to the end, and wraps input
 * proxy creation and replay export so that callers need only the light header.
 */
#include "tests/Engine/Scripting/SampleGame.h"

#include <exception>
#include <map>

#include "Engine/Data/Loading/SharedDataLoader.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Simulation/Input/LocalInputProxy.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/routines/Routine.h"
#include "proto/support/Json.h"
#include "vorn/engine/multiplayer.pb.h"

namespace VORN::Engine::Scripting::Testing {

namespace {

// Stores the exception instead of letting it escape into the runner, and sets *done on both paths
// so the pumping loop ends; both pointers must stay valid until then.
Platform::Routine CatchingLoad(Platform::Routine inner, std::exception_ptr* failure, bool* done) {
  try {
    co_await inner;
  } catch (...) {
    *failure = std::current_exception();
  }
  *done = true;
}

}  // namespace

std::shared_ptr<Simulation::SharedData> SampleLevel() {
  const std::string levels = VORN_SAMPLE_LEVELS;
  QVBridge::SharedDataLoader::Builder builder("sample");
  builder.LoadFromDisk(levels, std::map<std::string, std::string>{{"sample", levels + "/sample"}});
  builder.PackagesDiskPath = std::string(VORN_PACKAGES);
  const auto loader = builder.Build();
  std::exception_ptr failure;
  bool done = false;
  QVBridge::SharedDataLoader::MapData replay;
  Platform::RoutineRunner runner;
  runner.Start(CatchingLoad(loader->Load([](float) {}, &replay), &failure, &done));
  // Nothing else in this function drives the load, so each round pumps the asset catalog and then
  // the routine; the count bounds a load that never finishes.
  for (int i = 0; !done && i < 1000000; ++i) {
    Platform::AssetCatalog::Current().Pump();
    runner.Pump();
  }
  if (failure) std::rethrow_exception(failure);
  return loader->SharedData;
}

std::unique_ptr<Simulation::LocalInputProxy> SeededInputProxy(std::int32_t randomSeed) {
  Simulation::LocalInputProxy::MapData mapData;
  mapData.set_random_seed(randomSeed);
  return std::make_unique<Simulation::LocalInputProxy>(mapData, false);
}

std::string ReplayJson(const Simulation::LocalInputProxy& recorder) {
  return VORN::Proto::ToJson(recorder.CreateReplayRecord());
}

}  // namespace VORN::Engine::Scripting::Testing
