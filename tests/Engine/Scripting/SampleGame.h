#pragma once
// The sample level through the whole load pipeline, compiled once (SampleGame.cpp) for the
// tests and benchmarks that play it headless with the level script host: they parse neither the
// loader's nor the whole schema's headers for it.

#include <cstdint>
#include <memory>
#include <string>

#include "tests/Engine/Scripting/ScriptEvaluation.h"

namespace VORN::Engine::Simulation {
class SharedData;
class LocalInputProxy;
}  // namespace VORN::Engine::Simulation

namespace VORN::Engine::Scripting::Testing {

// The sample level, loaded anew.
std::shared_ptr<Simulation::SharedData> SampleLevel();

// A local input proxy (keeping no history) over replay map data holding only `randomSeed`.
std::unique_ptr<Simulation::LocalInputProxy> SeededInputProxy(std::int32_t randomSeed);

// The JSON text of the replay record `recorder` (keeping history) has made so far.
std::string ReplayJson(const Simulation::LocalInputProxy& recorder);

}  // namespace VORN::Engine::Scripting::Testing
