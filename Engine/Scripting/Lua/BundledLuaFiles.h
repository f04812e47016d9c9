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

// An engine host whose app-level Lua file table is the bundled one; other members keep their
// defaults.
class BundledLuaEngineHost : public LuaEngineHost {
 public:
  const std::map<std::string, std::string>* LuaFiles() const override { return &BundledLuaFiles(); }
};

}  // namespace VORN::Scenes::LevelPlayer
