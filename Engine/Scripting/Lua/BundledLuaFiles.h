#pragma once
// The app-level Lua files that ship inside the engine, for hosts that run levels without the
// app's own Lua layer (the command line, tests, the headless game): the shared library "json"
// under its asset path. Levels that require it get our own implementation; the protobuf
// libraries are not among them, so a level that requires those fails with "Cannot find".

#include <map>
#include <string>

#include "Engine/Scripting/Lua/LuaScriptingEngine.h"

namespace VORN::Scenes::LevelPlayer {

// Asset path -> Lua source.
const std::map<std::string, std::string>& BundledLuaFiles();

// An engine host whose app-level Lua file table is the app's while the app's Lua host runs,
// else the bundled one; other members keep their defaults.
class BundledLuaEngineHost : public LuaEngineHost {
 public:
  const std::map<std::string, std::string>* LuaFiles() const override {
    return AppLuaFiles != nullptr ? AppLuaFiles : &BundledLuaFiles();
  }
  // --- The app-level Lua host's file table: set by it while it lives (main thread).
  static inline const std::map<std::string, std::string>* AppLuaFiles = nullptr;
  // --- end of the app-level table
};

}  // namespace VORN::Scenes::LevelPlayer
