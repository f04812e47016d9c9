#pragma once
// A bound property of a UI state root: the frame it sets, the compiled expression and the action
// that evaluates the expression and applies the result to the frame.

#include <functional>

#include "Engine/Scripting/Runtime/ScriptingEngine.h"
#include "platform/canvas/CanvasTree.h"

namespace VORN::Engine::Ui {

struct StateProperty {
  Platform::Canvas::NodeHandle Target;  // may be destroyed later
  Scripting::ScriptObject LuaFunction;  // owned: disposed when the entry is dropped
  std::function<void()> Setter;
};

}  // namespace VORN::Engine::Ui
