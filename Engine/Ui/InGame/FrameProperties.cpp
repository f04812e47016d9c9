// Placeholder bodies: the frame property functions come next.
#include "Engine/Ui/InGame/FrameProperties.h"

#include <stdexcept>

#include "Engine/Ui/InGameUILayoutComponent.h"

namespace VORN::Engine::Ui::FrameProperties {

namespace {
float s_uiSizeMultiplier = 1.0f;
[[noreturn]] void NotBuilt() { throw std::logic_error("frame properties are not built yet"); }
}  // namespace

float UiSizeMultiplier() noexcept { return s_uiSizeMultiplier; }
float SetUiSizeMultiplier(float multiplier) noexcept {
  const float previous = s_uiSizeMultiplier;
  s_uiSizeMultiplier = multiplier;
  return previous;
}
float AdjustUiSize(float size) noexcept { return size * s_uiSizeMultiplier; }

void SetTextRtlSupport(InGameUILayoutComponent&, bool) { NotBuilt(); }
void SetTextAlignment(InGameUILayoutComponent&, const std::string&) { NotBuilt(); }
void SetTextWrapping(InGameUILayoutComponent&, bool) { NotBuilt(); }
void SetTextOverflow(InGameUILayoutComponent&, bool) { NotBuilt(); }
void SetTextFontSize(InGameUILayoutComponent&, float) { NotBuilt(); }
void SetTextFontSizeMin(InGameUILayoutComponent&, float) { NotBuilt(); }
void SetTextFontSizeMax(InGameUILayoutComponent&, float) { NotBuilt(); }
void SetTextColor(InGameUILayoutComponent&, float, float, float) { NotBuilt(); }
void SetTextOutline(InGameUILayoutComponent&, bool) { NotBuilt(); }
void SetTextOutlineOutside(InGameUILayoutComponent&, bool) { NotBuilt(); }
void SetTextOutlineColor(InGameUILayoutComponent&, float, float, float, float) { NotBuilt(); }
void SetTextOutlineWidth(InGameUILayoutComponent&, float) { NotBuilt(); }
void SetTextOutlineSoftness(InGameUILayoutComponent&, float) { NotBuilt(); }
void SetTextShadow(InGameUILayoutComponent&, bool) { NotBuilt(); }
void SetTextShadowColor(InGameUILayoutComponent&, float, float, float, float) { NotBuilt(); }
void SetTextShadowWidth(InGameUILayoutComponent&, float) { NotBuilt(); }
void SetTextShadowSoftness(InGameUILayoutComponent&, float) { NotBuilt(); }
void SetTextShadowDirection(InGameUILayoutComponent&, float, float) { NotBuilt(); }
void SetTextExpression(InGameUILayoutComponent&, const std::string&) { NotBuilt(); }
std::string GetInputText(InGameUILayoutComponent&) { NotBuilt(); }
void SetInputText(InGameUILayoutComponent&, const std::string&) { NotBuilt(); }
void SetInputTextFontSize(InGameUILayoutComponent&, float) { NotBuilt(); }
void SetInputTextColor(InGameUILayoutComponent&, float, float, float) { NotBuilt(); }
std::string SetInputTextOutline(InGameUILayoutComponent&, bool) { NotBuilt(); }
void SetInputTextWrapping(InGameUILayoutComponent&, bool) { NotBuilt(); }
void SetInputPlaceholder(InGameUILayoutComponent&, const std::string&) { NotBuilt(); }
void SetInputPlaceholderFontSize(InGameUILayoutComponent&, float) { NotBuilt(); }
void SetInputPlaceholderColor(InGameUILayoutComponent&, float, float, float) { NotBuilt(); }
void SetInputPlaceholderOutline(InGameUILayoutComponent&, bool) { NotBuilt(); }
void SetUserInputText(InGameUILayoutComponent&, const std::string&) { NotBuilt(); }
void SetUserInputTextFontSize(InGameUILayoutComponent&, float) { NotBuilt(); }
void SetUserInputTextColor(InGameUILayoutComponent&, float, float, float) { NotBuilt(); }
void SetUserInputTextWrapping(InGameUILayoutComponent&, bool) { NotBuilt(); }
void SetBackgroundImage(InGameUILayoutComponent&, const std::string&) { NotBuilt(); }
void SetBackgroundImageTiled(InGameUILayoutComponent&, bool) { NotBuilt(); }
void SetPixelsPerUnitMultiplier(InGameUILayoutComponent&, float) { NotBuilt(); }
void SetBackgroundImageFillAmount(InGameUILayoutComponent&, float) { NotBuilt(); }
float GetBackgroundImageFillAmount(const InGameUILayoutComponent&) { NotBuilt(); }
void SetBackgroundImageFillHorizontal(InGameUILayoutComponent&) { NotBuilt(); }
void SetBackgroundImageFillVertical(InGameUILayoutComponent&) { NotBuilt(); }
void SetBackgroundImageFillRadial(InGameUILayoutComponent&) { NotBuilt(); }
void SetBackgroundImageFillOrigin(InGameUILayoutComponent&, std::int32_t) { NotBuilt(); }
void SetBackgroundImageColor(InGameUILayoutComponent&, float, float, float, float) { NotBuilt(); }
void SetBackgroundImageGrayScale(InGameUILayoutComponent&, bool) { NotBuilt(); }
void SetBackgroundImageExpression(InGameUILayoutComponent&, const std::string&) { NotBuilt(); }
void SetBackgroundImageGrayScaleExpression(InGameUILayoutComponent&, const std::string&) { NotBuilt(); }
void SetBackgroundImageColorExpression(InGameUILayoutComponent&, const std::string&, const std::string&, const std::string&, const std::string&) { NotBuilt(); }
void SetBackgroundImageFillAmountExpression(InGameUILayoutComponent&, const std::string&, bool) { NotBuilt(); }
void SetEnableButtonExpression(InGameUILayoutComponent&, const std::string&) { NotBuilt(); }
void SetWidthExpression(InGameUILayoutComponent&, const std::string&) { NotBuilt(); }
void SetHeightExpression(InGameUILayoutComponent&, const std::string&) { NotBuilt(); }
void SetBlockInput(InGameUILayoutComponent&, bool) { NotBuilt(); }
void SetTooltipText(InGameUILayoutComponent&, const std::string&) { NotBuilt(); }

}  // namespace VORN::Engine::Ui::FrameProperties
