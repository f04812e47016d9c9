#pragma once
// The script-driven components as the app-level scripts reach them: the global tables LuaBinder,
// TutorialButton and CommandLineInterpreter (see Shell/Lua/README.md). Components are named by
// their object (an integer, as the Scene table gives objects).

struct lua_State;

namespace VORN::BrackMoor::Lua {

// Adds the three tables; the shell's scene world is the Lua host's.
void BindComponents(lua_State* L);

}  // namespace VORN::BrackMoor::Lua
