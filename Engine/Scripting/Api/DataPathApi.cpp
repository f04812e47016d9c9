#include "Engine/Scripting/Api/ScriptingApiRegistry.h"

namespace VORN::Engine::Scripting {

void RegisterDataFunctions(ScriptingApiRegistry&) {}

}  // namespace VORN::Engine::Scripting
