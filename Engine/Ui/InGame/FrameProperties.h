#pragma once
// What a frame of the script-built UI shows: its text and the text's look, the content and look
// of input fields, the background image (sprite, tiling, fill, colour, grey scale), the bound
// expressions and the tooltip text. The scripting interface's functions and the UI.xml attributes
// of the same names call these, so both take the same units and defaults.
//
// Lengths marked "scaled" are multiplied by the UI size multiplier when the call is made (later
// changes of the multiplier do not rescale them). A frame without the part a function needs (a
// text function on a frame that is not a text frame, an input function on one that is no input)
// raises std::runtime_error naming the function; functions that apply only to some kinds of
// frame say so and do nothing on the others.
// Main thread only.

#include <cstdint>
#include <optional>
#include <string>

namespace VORN::Platform::Canvas {
struct Image;
}

namespace VORN::Engine::Ui {

class InGameUILayoutComponent;

namespace FrameProperties {

// ---- The UI size multiplier (1 at start, kept for the whole process)
float UiSizeMultiplier() noexcept;
// Sets the multiplier and returns the previous one.
float SetUiSizeMultiplier(float multiplier) noexcept;
float AdjustUiSize(float size) noexcept;

// ---- Text frames
void SetTextRtlSupport(InGameUILayoutComponent& text, bool value);
// "start", "end", "top", "bottom", "top-start", "top-end", "bottom-start", "bottom-end" (exact);
// start and end swap sides in right-to-left mode; any other text changes nothing.
void SetTextAlignment(InGameUILayoutComponent& text, const std::string& alignment);
void SetTextWrapping(InGameUILayoutComponent& text, bool enable);
void SetTextOverflow(InGameUILayoutComponent& text, bool enable);
void SetTextFontSize(InGameUILayoutComponent& text, float size);  // scaled; size, minimum and maximum
void SetTextFontSizeMin(InGameUILayoutComponent& text, float size);  // scaled
void SetTextFontSizeMax(InGameUILayoutComponent& text, float size);  // scaled
void SetTextColor(InGameUILayoutComponent& text, float r, float g, float b);
void SetTextOutline(InGameUILayoutComponent& text, bool outline);
void SetTextOutlineOutside(InGameUILayoutComponent& text, bool outside);
void SetTextOutlineColor(InGameUILayoutComponent& text, float r, float g, float b, float a);
void SetTextOutlineWidth(InGameUILayoutComponent& text, float width);
void SetTextOutlineSoftness(InGameUILayoutComponent& text, float softness);
void SetTextShadow(InGameUILayoutComponent& text, bool enableShadow);
void SetTextShadowColor(InGameUILayoutComponent& text, float r, float g, float b, float a);
void SetTextShadowWidth(InGameUILayoutComponent& text, float width);
void SetTextShadowSoftness(InGameUILayoutComponent& text, float softness);
void SetTextShadowDirection(InGameUILayoutComponent& text, float x, float y);
// Parses the template and binds the frame's text to it.
void SetTextExpression(InGameUILayoutComponent& text, const std::string& content);

// ---- Input and user-input text frames
std::string GetInputText(InGameUILayoutComponent& text);
void SetInputText(InGameUILayoutComponent& text, const std::string& content);
void SetInputTextFontSize(InGameUILayoutComponent& text, float size);  // the integer part of 2 x scaled size
void SetInputTextColor(InGameUILayoutComponent& text, float r, float g, float b);
inline constexpr const char* InputTextOutlineText = "Input text doesn't support outline.";
// Changes nothing; returns the message the caller reports (InputTextOutlineText).
std::string SetInputTextOutline(InGameUILayoutComponent& text, bool outline);
void SetInputTextWrapping(InGameUILayoutComponent& text, bool enable);
void SetInputPlaceholder(InGameUILayoutComponent& text, const std::string& content);
void SetInputPlaceholderFontSize(InGameUILayoutComponent& text, float size);  // scaled; margins size / 7
void SetInputPlaceholderColor(InGameUILayoutComponent& text, float r, float g, float b);
void SetInputPlaceholderOutline(InGameUILayoutComponent& text, bool outline);
void SetUserInputText(InGameUILayoutComponent& text, const std::string& content);
void SetUserInputTextFontSize(InGameUILayoutComponent& text, float size);
void SetUserInputTextColor(InGameUILayoutComponent& text, float r, float g, float b);
void SetUserInputTextWrapping(InGameUILayoutComponent& text, bool enable);

// ---- Background image (the frame's image, added on first use with input blocking off)
// The frame's image, added as above when it has none.
Platform::Canvas::Image& BackgroundImage(InGameUILayoutComponent& ui);
void SetBackgroundImage(InGameUILayoutComponent& ui, const std::string& name);
void SetBackgroundImageTiled(InGameUILayoutComponent& ui, bool setTiled);
void SetPixelsPerUnitMultiplier(InGameUILayoutComponent& ui, float pixelsPerUnitMultiplier);
void SetBackgroundImageFillAmount(InGameUILayoutComponent& ui, float fill);
// 0 for a frame without image or an image that is not filled.
float GetBackgroundImageFillAmount(const InGameUILayoutComponent& ui);
void SetBackgroundImageFillHorizontal(InGameUILayoutComponent& ui);
void SetBackgroundImageFillVertical(InGameUILayoutComponent& ui);
void SetBackgroundImageFillRadial(InGameUILayoutComponent& ui);
void SetBackgroundImageFillOrigin(InGameUILayoutComponent& ui, std::int32_t origin);
void SetBackgroundImageColor(InGameUILayoutComponent& ui, float r, float g, float b, float a);
void SetBackgroundImageGrayScale(InGameUILayoutComponent& ui, bool isGrayScale);
void SetBackgroundImageExpression(InGameUILayoutComponent& ui, const std::string& expression);
void SetBackgroundImageGrayScaleExpression(InGameUILayoutComponent& ui, const std::string& expression);
void SetBackgroundImageColorExpression(InGameUILayoutComponent& ui, const std::string& r, const std::string& g,
                                       const std::string& b, const std::string& a);
void SetBackgroundImageFillAmountExpression(InGameUILayoutComponent& ui, const std::string& expression, bool inverse);
void SetEnableButtonExpression(InGameUILayoutComponent& ui, const std::string& expression);
// Bound to the expression's value times the multiplier current at the call.
void SetWidthExpression(InGameUILayoutComponent& ui, const std::string& expression);
void SetHeightExpression(InGameUILayoutComponent& ui, const std::string& expression);
void SetBlockInput(InGameUILayoutComponent& ui, bool value);

// ---- Tooltip
// Sets the frame's tooltip and makes the frame catch pointer input.
void SetTooltipText(InGameUILayoutComponent& ui, const std::string& text);

}  // namespace FrameProperties
}  // namespace VORN::Engine::Ui
