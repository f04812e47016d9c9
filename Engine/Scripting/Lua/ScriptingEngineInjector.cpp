/*
 * Makes one shared engine provider from the trigger script text and gives it to each non-null
 * receiver of the target.
 */
#include "Engine/Scripting/Lua/ScriptingEngineInjector.h"

#include "platform/log/Log.h"

namespace VORN::Scenes::LevelPlayer {

void ScriptingEngineInjector::Start() {
  if (m_started) return;
  // Set before the loop, so a receiver that calls Start again changes nothing.
  m_started = true;
  m_provider = std::make_shared<QuarneScriptingEngineProvider>(TriggerBuiltIn);
  bool received = false;
  for (ScriptingEngineProviderReceiver* receiver : Target) {
    if (receiver == nullptr) continue;
    receiver->SetScriptingEngineProvider(m_provider);
    received = true;
  }
  if (!received) VORN::Platform::Log::Error("ScriptingEngineInjector: no component of the target takes SetScriptingEngineProvider.");
}

}  // namespace VORN::Scenes::LevelPlayer
