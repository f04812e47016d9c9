// The bundled sample level loaded through the whole pipeline, for the end-to-end tests. The
// test target defines VORN_SAMPLE_LEVELS, VORN_PACKAGES and VORN_LOADING_TESTDATA. The loading
// lives in SampleLevelTesting.cpp, compiled alone, so that the tests including this header do not
// read the level's data schema.
#pragma once

#include <filesystem>
#include <memory>

#include "Engine/Data/Shared/SharedData.h"

namespace VORN::Engine::Simulation::Testing {

// The level in `folder` (named by its last part) through the whole load pipeline.
std::shared_ptr<SharedData> LoadLevel(const std::filesystem::path& folder);

inline std::shared_ptr<SharedData> LoadSample() { return LoadLevel(std::filesystem::path(VORN_SAMPLE_LEVELS) / "sample"); }

}  // namespace VORN::Engine::Simulation::Testing
