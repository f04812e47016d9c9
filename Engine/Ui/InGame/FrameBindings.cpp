// Placeholder bodies: frame bindings and unit attachment come next.
#include <stdexcept>

#include "Engine/Ui/InGame/Expression.h"
#include "Engine/Ui/InGame/InGameUi.h"
#include "Engine/Ui/InGameUILayoutComponent.h"

namespace VORN::Engine::Ui {

namespace {
[[noreturn]] void NotBuilt() { throw std::logic_error("frame bindings are not built yet"); }
}  // namespace

void InGameUi::UpdateWatchCount(const Expression&, std::int32_t) { NotBuilt(); }
void InGameUi::UpdateWatchCount(StringExpression&, std::int32_t) { NotBuilt(); }

void InGameUILayoutComponent::SetBackgroundImageExpression(std::shared_ptr<Expression>) { NotBuilt(); }
void InGameUILayoutComponent::SetBackgroundImageGrayScaleExpression(std::shared_ptr<Expression>) { NotBuilt(); }
void InGameUILayoutComponent::SetEnableButtonExpression(std::shared_ptr<Expression>) { NotBuilt(); }
void InGameUILayoutComponent::SetBackgroundImageFillAmountExpression(std::shared_ptr<Expression>) { NotBuilt(); }
void InGameUILayoutComponent::SetWidthExpression(std::shared_ptr<Expression>) { NotBuilt(); }
void InGameUILayoutComponent::SetHeightExpression(std::shared_ptr<Expression>) { NotBuilt(); }
void InGameUILayoutComponent::SetTextExpression(std::shared_ptr<StringExpression>) { NotBuilt(); }
void InGameUILayoutComponent::SetBackgroundImageColorExpression(const std::vector<std::shared_ptr<Expression>>&) {
  NotBuilt();
}
void InGameUILayoutComponent::SetBackgroundImageColorExpression(std::int32_t, std::shared_ptr<Expression>) { NotBuilt(); }
void InGameUILayoutComponent::UpdateWatchCount(const Expression&, std::int32_t) { NotBuilt(); }
void InGameUILayoutComponent::UpdateAllWatchedVariables(std::int32_t) {}
void InGameUILayoutComponent::AddChildExpression(InGameUILayoutComponent&) { NotBuilt(); }
void InGameUILayoutComponent::RemoveChildExpression(InGameUILayoutComponent&) { NotBuilt(); }
void InGameUILayoutComponent::UpdateBinding() {}
void InGameUILayoutComponent::SetAttachment(const std::optional<std::string>&,
                                            const Scripting::ScriptingSystem::UnitLabelOptions&, bool, bool, Node*) {
  NotBuilt();
}
void InGameUILayoutComponent::SetOffScreenIndicatorPosition() { NotBuilt(); }
bool InGameUILayoutComponent::HasBindings() const noexcept { return false; }

}  // namespace VORN::Engine::Ui
