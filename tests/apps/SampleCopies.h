#pragma once
// Copies of the sample level for the tests under tests/apps that need a level of their own.
// Needs the test program's VORN_SAMPLE_LEVEL and VORN_PACKAGES definitions.
#include <filesystem>
#include <fstream>
#include <string>

namespace VORN::Testing {

// A copy of the sample named `name` under `root`, with `script` after its own trigger script.
// The registry packages are linked where a levels folder keeps them, for every command.
inline std::filesystem::path SampleWithScript(const std::filesystem::path& root, const std::string& name,
                                              const std::string& script) {
  namespace fs = std::filesystem;
  const fs::path level = root / name;
  fs::create_directories(root);
  fs::copy(VORN_SAMPLE_LEVEL, level, fs::copy_options::recursive);
  if (!fs::exists(root / "Packages")) fs::create_directory_symlink(VORN_PACKAGES, root / "Packages");
  std::ofstream(level / "Trigger.lua.txt", std::ios::app) << script;
  return level;
}

}  // namespace VORN::Testing
