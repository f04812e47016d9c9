/*
 * Turns a ScriptObject into text and a type name by testing its alternatives in turn; an absent
 * object matches none and gives the empty string.
 */
#include "Engine/Scripting/Runtime/ScriptingEngine.h"

#include <cstdio>

namespace VORN::Engine::Scripting {
namespace {
const char* HandleKindName(ScriptHandleKind kind) {
  switch (kind) {
    case ScriptHandleKind::Function: return "LuaFunction";
    case ScriptHandleKind::Table: return "LuaTable";
    case ScriptHandleKind::Other: break;
  }
  return "LuaObject";
}
}  // namespace

// A table handle with reference 7 gives "LuaTable#7"; a string is returned as it stands.
std::string ScriptObjectText(const ScriptObject& object) {
  if (const auto* handle = std::get_if<ScriptHandle>(&object))
    return std::string(HandleKindName(handle->Kind)) + "#" + std::to_string(handle->Ref);
  if (const auto* text = std::get_if<std::string>(&object)) return *text;
  if (const auto* number = std::get_if<double>(&object)) {
    char buffer[32];
    // 17 significant digits tell any two doubles apart, so 0.1 prints as 0.10000000000000001. The
    // longest result has 24 characters and fits the buffer.
    std::snprintf(buffer, sizeof buffer, "%.17g", *number);
    return buffer;
  }
  if (const auto* flag = std::get_if<bool>(&object)) return *flag ? "True" : "False";
  return {};
}

std::string ScriptObjectTypeName(const ScriptObject& object) {
  if (const auto* handle = std::get_if<ScriptHandle>(&object)) return HandleKindName(handle->Kind);
  if (std::holds_alternative<std::string>(object)) return "String";
  if (std::holds_alternative<double>(object)) return "Double";
  if (std::holds_alternative<bool>(object)) return "Boolean";
  return {};
}

}  // namespace VORN::Engine::Scripting
