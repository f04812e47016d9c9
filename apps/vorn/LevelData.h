#pragma once
// Loading a level folder's data through the whole load pipeline, as the game does, for the
// commands that need the loaded data without playing it (vorn check, vorn ui): the folder is
// read as a level module named after it, its packages from the packages folder.

#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Data/Loading/SharedDataLoader.h"

namespace VORN::App {

struct LevelDataLoad {
  std::string name;  // the module name: the folder's name, or "level" when that is no safe name
  std::unique_ptr<Engine::QVBridge::SharedDataLoader> loader;  // its SharedData once loaded
  Engine::QVBridge::SharedDataLoader::MapData replay;
  std::exception_ptr failure;  // what stopped the load, if anything
  std::vector<std::string> log;  // the warnings and errors logged meanwhile, "Error: ..."
};

// Loads the level at `absolute` (an absolute folder path) with a progress line on standard
// error; `packages` as for PackagesFolder.
LevelDataLoad LoadLevelData(const std::filesystem::path& absolute, const std::string& packages);

}  // namespace VORN::App
