// `vorn-lanes <levels-folder> [--lanes K] [--creeps N] [--cannons] [--no-avoidance] [--name NAME]
// [--sample FOLDER] [--packages FOLDER]`: writes the generated lane level (K lanes of N grunts
// each, from the sample level) as <levels-folder>/<NAME> with the registry packages it needs in
// <levels-folder>/Packages, a level folder that `vorn simulate` and `vorn play` load. The name
// defaults to "lanes-<K x N>"; the level folder's path is printed.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include <CLI/CLI.hpp>

#include "tools/lanes/LaneLevelWriter.h"

int main(int argc, char** argv) {
  CLI::App program("Write the generated lane level as a level folder");
  std::string levels;
  std::string name;
  std::string sample = VORN_SAMPLE_LEVEL;
  std::string packages = VORN_PACKAGES;
  VORN::Tools::LaneLevelOptions options;
  program.add_option("levels-folder", levels, "The folder to write the level (and its packages) into")->required();
  program.add_option("--lanes", options.Lanes, "Lanes side by side")->check(CLI::Range(1, 1000))->capture_default_str();
  program.add_option("--creeps", options.CreepsPerLane, "Grunts per lane")->check(CLI::Range(1, 100000))->capture_default_str();
  program.add_flag("--cannons", options.Cannons, "Cannon towers, whose shells fly as missile units, in place of arrow towers");
  bool noAvoidance = false;
  program.add_flag("--no-avoidance", noAvoidance, "Grunts that ignore collision and take no part in local avoidance");
  program.add_option("--name", name, "The level folder's name (default: lanes-<units>)");
  program.add_option("--sample", sample, "The sample level's folder")->capture_default_str();
  program.add_option("--packages", packages, "The registry packages' folder")->capture_default_str();
  CLI11_PARSE(program, argc, argv);
  options.Avoidance = !noAvoidance;
  if (name.empty()) name = "lanes-" + std::to_string(options.Lanes * options.CreepsPerLane);
  if (name.find('/') != std::string::npos || name == "." || name == ".." || name == "Packages") {
    std::fprintf(stderr, "vorn-lanes: %s is no level folder name\n", name.c_str());
    return 2;
  }
  try {
    const std::filesystem::path folder =
        VORN::Tools::WriteLaneLevelWithPackages(sample, packages, std::filesystem::path(levels), name, options);
    std::printf("%s\n", folder.generic_string().c_str());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vorn-lanes: %s\n", error.what());
    return 1;
  }
  return 0;
}
