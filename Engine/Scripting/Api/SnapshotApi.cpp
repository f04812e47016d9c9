// The screenshots a level script asks for, kept by the HUD for the end-of-game screen.
//
// The key a screenshot gets (or -1) depends on the device (the spotlight setting, the HUD), so
// it is an outside value the script may branch on: it is read through the replay log, and a
// replay sees the key the recorded game got whether or not its own HUD takes pictures.
#include <cstdint>
#include <functional>

#include "Engine/Scripting/Api/ScriptSimulation.h"
#include "Engine/Scripting/Api/ScriptingApiRegistry.h"
#include "Engine/Scripting/Lua/ScriptingApiTables.h"

namespace VORN::Engine::Scripting {

namespace {

std::int32_t TakeScreenShot(float delay) {
  return GetLoggedTriggerValue<std::int32_t>(LoggedReadKeys::TakeScreenShot, std::function<std::int32_t()>([delay] {
                                               ScriptHud* hud = ScriptSimulation::Current().Hud;
                                               return hud != nullptr ? hud->TakeScreenShot(delay) : -1;
                                             }));
}

// Whether the HUD still held a screenshot under the key depends on the device as much as the key
// did, so the answer is read through the replay log too.
bool DeleteScreenShot(std::int32_t key) {
  return GetLoggedTriggerValue<bool>(LoggedReadKeys::DeleteScreenShot, std::function<bool()>([key] {
                                       ScriptHud* hud = ScriptSimulation::Current().Hud;
                                       return hud != nullptr && hud->DeleteScreenShot(key);
                                     }));
}

}  // namespace

void RegisterSnapshotFunctions(ScriptingApiRegistry& r) {
  r.Add("TakeScreenShot", {"delay"}, &TakeScreenShot);
  r.Add("DeleteScreenShot", {"key"}, &DeleteScreenShot);
}

}  // namespace VORN::Engine::Scripting
