#pragma once
// The unit path tests' level set-up, whose JSON edit compiles in UnitPathTesting.cpp, apart
// from the test file.

#include <filesystem>

namespace VORN::Engine::Ui::PathTesting {

// Adds the formulas Power (2 + 3) and Roll (a random whole number from 1 to 1,000,000) to the
// level in `folder` (its Validator.json).
void AddFormulas(const std::filesystem::path& folder);

}  // namespace VORN::Engine::Ui::PathTesting
