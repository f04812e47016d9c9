#include "tests/Engine/Scripting/SampleGame.h"

#include "tests/Engine/Scripting/SampleGameTesting.h"

namespace VORN::Engine::Scripting::Testing {

std::shared_ptr<Simulation::SharedData> SampleLevel() { return LoadSampleLevel(); }

std::unique_ptr<Simulation::LocalInputProxy> SeededInputProxy(std::int32_t randomSeed) {
  Simulation::LocalInputProxy::MapData mapData;
  mapData.set_random_seed(randomSeed);
  return std::make_unique<Simulation::LocalInputProxy>(mapData, false);
}

std::string ReplayJson(const Simulation::LocalInputProxy& recorder) { return ReplayRecordJson(recorder); }

}  // namespace VORN::Engine::Scripting::Testing
