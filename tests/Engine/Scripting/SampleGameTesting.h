#pragma once
// The sample level through the whole load pipeline, for tests that play it headless with the
// level script host (and the evaluation of a Lua expression, from ScriptEvaluation.h).

#include <exception>
#include <map>
#include <memory>
#include <string>

#include "Engine/Data/Loading/SharedDataLoader.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Scripting/Lua/LuaScriptingEngine.h"
#include "Engine/Simulation/Flow/EndGameSystem.h"
#include "Engine/Simulation/Input/LocalInputProxy.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/routines/Routine.h"
#include "proto/support/Json.h"
#include "tests/Engine/Scripting/ScriptEvaluation.h"
#include "vorn/engine/multiplayer.pb.h"

namespace VORN::Engine::Scripting::Testing {

inline Platform::Routine CatchingLoad(Platform::Routine inner, std::exception_ptr* failure, bool* done) {
  try {
    co_await inner;
  } catch (...) {
    *failure = std::current_exception();
  }
  *done = true;
}

inline std::shared_ptr<Simulation::SharedData> LoadSampleLevel() {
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
  for (int i = 0; !done && i < 1000000; ++i) {
    Platform::AssetCatalog::Current().Pump();
    runner.Pump();
  }
  if (failure) std::rethrow_exception(failure);
  return loader->SharedData;
}

// The JSON text of the replay record `recorder` (keeping history) has made so far.
inline std::string ReplayRecordJson(const Simulation::LocalInputProxy& recorder) {
  return VORN::Proto::ToJson(recorder.CreateReplayRecord());
}

}  // namespace VORN::Engine::Scripting::Testing
