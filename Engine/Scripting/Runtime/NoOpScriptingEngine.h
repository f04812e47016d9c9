#pragma once
// An engine that runs nothing: every trigger counts as finished, no callback can be registered,
// and the UI-state operations raise NotImplementedError.

#include <stdexcept>

#include "Engine/Scripting/Runtime/ScriptingEngine.h"

namespace VORN::Engine::Scripting {

// The standard error of an operation that has no implementation.
class NotImplementedError : public std::logic_error {
 public:
  explicit NotImplementedError(const std::string& operation)
      : std::logic_error("The method or operation is not implemented: " + operation) {}
};

}  // namespace VORN::Engine::Scripting

class NoOpScriptintEngineProvider final : public VORN::Engine::Scripting::ScriptingEngineProvider {
 public:
  class NoOpScriptingEngine;

  VORN::Engine::Scripting::ScriptingEngine* New(const VORN::Engine::Scripting::ScriptingEngineOptions& options) override;
  void Dispose(VORN::Engine::Scripting::ScriptingEngine* engine) override;
};
