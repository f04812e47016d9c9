// The binding functions of the scripting interface: names that the script-built UI's binding
// expressions read, bound to a unit or to a Lua table of the level's data. Both change only
// the UI host's registry and the interpreter's table of binding variables, never the
// simulation.
#include <stdexcept>
#include <string>

#include "Engine/Scripting/Api/ScriptingApiRegistry.h"
#include "Engine/Ui/InGame/InGameUi.h"

namespace VORN::Engine::Scripting {

namespace {
using Api = ScriptingSystem::ScriptingApi;

Ui::InGameUi& UiObject() {
  if (Api::m_inGameUi == nullptr) throw std::runtime_error("This game has no script-built UI.");
  return *Api::m_inGameUi;
}

// `name` refers to the unit's entity in unit paths from now on; a unit whose entity is null
// only removes the binding. The unit is not checked for existence.
void BindUnit(std::string name, ScriptingSystem::Unit unit) { UiObject().RegisterBinding(name, unit.UnsafeEntity); }

// `name` becomes a data-binding variable: paths that start with it read the table's fields.
void BindData(std::string name, ApiTable value) { UiObject().RegisterBinding(name, value.Value); }

}  // namespace

void RegisterUiBindingFunctions(ScriptingApiRegistry& r) {
  r.Add("BindUnit", {"name", "unit"}, &BindUnit);
  r.Add("BindData", {"name", "value"}, &BindData);
}

}  // namespace VORN::Engine::Scripting
