// Placeholder bodies: the unit tree comes next.
#include "Engine/Ui/InGame/UnitExpression.h"

#include <stdexcept>

namespace VORN::Engine::Ui {

struct UnitExpression::Path {};

UnitExpression::UnitExpression(std::string variable, std::shared_ptr<const Path> path)
    : m_variable(std::move(variable)), m_path(std::move(path)) {}

std::shared_ptr<UnitExpression> UnitExpression::Parse(const std::string&, const std::vector<std::string>&) {
  throw std::logic_error("unit bindings are not built yet");
}

bool UnitExpression::GetValue(const InGameUi&, ScriptValue& value) const {
  value = ScriptValue{};
  return false;
}

const NumberFormatter& UnitExpression::GetFormatter() const { throw std::logic_error("unit bindings are not built yet"); }

}  // namespace VORN::Engine::Ui
