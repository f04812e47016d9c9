#pragma once
// ScriptingEngineInjector: the scene piece that hands a Lua scripting engine provider to another
// object. It has two settings, the text of the built-in trigger script and its target; when it
// starts (once) it makes a QuarneScriptingEngineProvider from the text and gives it to every
// component of the target that takes one (SetScriptingEngineProvider), in the target's order.
//
// Ownership: the provider is shared. The injector keeps it, and each receiver may keep it as
// long as it needs it (a runtime that got an engine from it must hand that engine back to the
// same provider, so a receiver that makes engines keeps the provider until they are gone). The
// receivers must be alive when Start runs; the injector keeps no pointer to them past it.
//
// A target with no component that takes the provider is a scene set-up fault: Start logs an
// error naming the call and makes the provider all the same. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "Engine/Scripting/Lua/LuaScriptingEngine.h"

namespace VORN::Scenes::LevelPlayer {

// A component that takes a scripting engine provider.
class ScriptingEngineProviderReceiver {
 public:
  virtual ~ScriptingEngineProviderReceiver() = default;
  virtual void SetScriptingEngineProvider(std::shared_ptr<Engine::Scripting::ScriptingEngineProvider> provider) = 0;
};

class ScriptingEngineInjector {
 public:
  // ---- Settings
  // The built-in trigger script's Lua text (the engine's own unless set).
  std::string TriggerBuiltIn = std::string(DefaultTriggerBuiltIn());
  // The target object's components that may take the provider; null entries are skipped.
  std::vector<ScriptingEngineProviderReceiver*> Target;

  // The start of the component: the first call makes the provider and sends it; later calls do
  // nothing.
  void Start();
  bool Started() const noexcept { return m_started; }
  // The provider made at Start (null before).
  const std::shared_ptr<QuarneScriptingEngineProvider>& Provider() const noexcept { return m_provider; }

 private:
  bool m_started = false;
  std::shared_ptr<QuarneScriptingEngineProvider> m_provider;
};

}  // namespace VORN::Scenes::LevelPlayer
