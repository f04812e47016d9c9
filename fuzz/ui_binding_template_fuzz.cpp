// Text templates of UI bindings on arbitrary bytes: a standalone host with the data-binding
// variables "gold", "a" and "" parses the bytes as a template, which either raises a
// std::runtime_error or yields parts that keep the scanner's rules (literal parts are never empty
// and hold no "{", keys and formats hold no "}" and formats no ":"). Every Lua part then reads a
// value chosen from its key (numbers at the formatter's edges, text, nil); evaluating twice gives
// the same text object the second time, and any error is a std::runtime_error.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "Engine/Scripting/Runtime/NoOpScriptingEngine.h"
#include "Engine/Ui/InGame/Expression.h"
#include "Engine/Ui/InGame/InGameUi.h"

namespace {

using namespace VORN::Engine::Ui;
using VORN::Engine::Scripting::ScriptValue;

ScriptValue ValueFor(const std::string& key) {
  static const ScriptValue values[] = {
      0.0, -0.0, 0.125, -2.5, 999999.0, 1e15, 0.00001, 1e300, -1e-300, 5e-324,
      std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
      -std::numeric_limits<double>::infinity(), 9.3e18, -9.3e18, ScriptValue("text"), ScriptValue{},
  };
  return values[std::hash<std::string>{}(key) % std::size(values)];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static NoOpScriptintEngineProvider provider;
  static VORN::Engine::Scripting::ScriptingEngine* engine = provider.New({});
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::unique_ptr<InGameUi> host = InGameUi::CreateStandalone();
  host->SetScriptingEngine(engine);
  for (const char* variable : {"gold", "a", ""}) host->RegisterBinding(variable, VORN::Engine::Scripting::ScriptObject{});

  std::shared_ptr<StringExpression> expression;
  try {
    expression = host->ParseStringExpression(text);
  } catch (const std::runtime_error&) {
    return 0;
  }
  std::map<std::string, ScriptValue> snapshot;
  for (const auto& part : expression->Expressions()) {
    if (const auto* value = dynamic_cast<const StringExpression::ValueExpressionWithCache*>(part.get())) {
      const std::string& key = value->GetExpression().Key();
      if (key.find('}') != std::string::npos) __builtin_trap();
      if (const auto& format = value->GetFormat()) {
        if (format->empty() || format->find_first_of(":}") != std::string::npos) __builtin_trap();
      }
      if (dynamic_cast<const LuaExpression*>(&value->GetExpression()) != nullptr) snapshot[key] = ValueFor(key);
    } else {
      const std::string* literal = nullptr;
      if (!part->Get(*host, literal) || literal == nullptr || literal->empty() || literal->find('{') != std::string::npos)
        __builtin_trap();
    }
  }
  // The literal parts have given their text above, so only values change the text from here on.
  host->UpdateDataBindingValues(&snapshot);
  try {
    const std::string* first = expression->Evaluate(*host);
    const std::string* second = expression->Evaluate(*host);
    // A NaN never equals its cache, so a template holding one changes in every frame.
    bool holdsNaN = false;
    for (const auto& [key, value] : snapshot) holdsNaN = holdsNaN || std::isnan(value.NumberValue);
    if (!holdsNaN && second != first) __builtin_trap();
  } catch (const std::runtime_error&) {
  }
  return 0;
}
