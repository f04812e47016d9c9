#pragma once
// The unit path tests' level: the schema loader and JSON its set-up needs compile in
// UnitPathTesting.cpp, apart from the test file.

#include <filesystem>
#include <memory>

namespace VORN::Engine::Simulation {
class SharedData;
}

namespace VORN::Engine::Ui::PathTesting {

// Adds the formulas Power (2 + 3) and Roll (a random whole number from 1 to 1,000,000) to the
// level in `folder` (its Validator.json).
void AddFormulas(const std::filesystem::path& folder);

// The level in `folder`, loaded the way the simulation tests load the sample.
std::shared_ptr<Simulation::SharedData> LoadLevel(const std::filesystem::path& folder);

}  // namespace VORN::Engine::Ui::PathTesting
