// The text, input, image, tooltip and scroll functions of the scripting interface: what a frame
// of the script-built UI shows and how its scroll view behaves. The frame property functions do
// the work (the UI.xml attributes call the same ones); here frames arrive as weak handles and
// leave as errors that name the function.
//
// The scroll positions and an input field's text differ between devices and a script may
// branch on them inside the tick, so they are read through the replay log, and refused in a
// multiplayer game.
#include <stdexcept>
#include <string>

#include "Engine/Scripting/Api/ApiSupport.h"
#include "Engine/Scripting/Api/ScriptingApiRegistry.h"
#include "Engine/Scripting/Lua/ScriptingApiTables.h"
#include "Engine/Ui/InGame/FrameProperties.h"
#include "Engine/Ui/InGame/InGameUi.h"
#include "Engine/Ui/InGameUILayoutComponent.h"

namespace VORN::Engine::Scripting {

namespace {
using Api = ScriptingSystem::ScriptingApi;
using Float2 = ScriptingSystem::Float2;
using Layout = Ui::InGameUILayoutComponent;
using Node = Platform::Canvas::Node;
namespace Properties = Ui::FrameProperties;

// Serves the tooltip functions that take no frame. The pointer is tested on every call, so a game
// without such a UI raises on the first of these calls instead of dereferencing null.
Ui::InGameUi& UiObject() {
  if (Api::m_inGameUi == nullptr) throw std::runtime_error("This game has no script-built UI.");
  return *Api::m_inGameUi;
}

// The live frame a function needs; raises for nil, a destroyed frame and a node that is no frame.
Layout& Need(const ApiFrame& frame, const char* function) {
  // The weak handle is turned into a pointer once and that pointer is used from here on. A handle
  // that never had a node and one whose node has gone both come out as null, which is why they
  // share one message.
  Node* node = frame.Node.Get();
  if (node == nullptr) throw std::runtime_error(std::string(function) + ": the frame is nil or destroyed.");
  // A live node is not enough: the functions work on the layout component, and a canvas node may
  // lack one.
  Layout* layout = Layout::Of(*node);
  // The node's name goes into the text so that a script author can find the wrong object. For a
  // node named Panel handed to SetTextColor the message reads "SetTextColor: Panel is not a UI
  // frame."
  if (layout == nullptr) throw std::runtime_error(std::string(function) + ": " + node->Name() + " is not a UI frame.");
  return *layout;
}

// A function of one frame and its further arguments, passed on to the frame property function.
template <auto Property, class... A>
void Set(const char* function, const ApiFrame& ui, A... arguments) {
  // Need runs while the arguments are being formed, so a bad frame raises before the property
  // function has touched anything. Property is fixed at compile time and the types in A are
  // deduced from the caller: SetTextColor gives three floats. Whatever Property returns is dropped
  // here, so a function whose result matters has to be called directly.
  Property(Need(ui, function), arguments...);
}

// ---- Text frames

void SetTextExpression(ApiFrame text, std::string content) {
  // The name appears twice for different ends: the template argument chooses the work, the string
  // only labels errors. The compiler does not compare the two, so keep them the same when copying
  // a wrapper. The content is handed over as text and is not evaluated here.
  Set<&Properties::SetTextExpression>("SetTextExpression", text, content);
}
void SetTextRtlSupport(ApiFrame text, bool value) { Set<&Properties::SetTextRtlSupport>("SetTextRtlSupport", text, value); }
// The alignment stays a string on its way through; the words it may hold are a matter for the
// property function, which the UI.xml attributes share.
void SetTextAlignment(ApiFrame text, std::string alignment) {
  Set<&Properties::SetTextAlignment>("SetTextAlignment", text, alignment);
}
void SetTextWrapping(ApiFrame text, bool enable) { Set<&Properties::SetTextWrapping>("SetTextWrapping", text, enable); }
void SetTextOverflow(ApiFrame text, bool enable) { Set<&Properties::SetTextOverflow>("SetTextOverflow", text, enable); }
// The size, the minimum and the maximum are three independent calls. Each wrapper passes its one
// number on as given and does not compare it with the other two.
void SetTextFontSize(ApiFrame text, float size) { Set<&Properties::SetTextFontSize>("SetTextFontSize", text, size); }
void SetTextFontSizeMin(ApiFrame text, float size) {
  Set<&Properties::SetTextFontSizeMin>("SetTextFontSizeMin", text, size);
}
void SetTextFontSizeMax(ApiFrame text, float size) {
  Set<&Properties::SetTextFontSizeMax>("SetTextFontSizeMax", text, size);
}
// Text colours have three components and no alpha, unlike the outline and shadow colours, which
// take four. The registered parameter list must show the same difference.
void SetTextColor(ApiFrame text, float r, float g, float b) {
  Set<&Properties::SetTextColor>("SetTextColor", text, r, g, b);
}
void SetTextOutline(ApiFrame text, bool outline) { Set<&Properties::SetTextOutline>("SetTextOutline", text, outline); }
void SetTextOutlineOutside(ApiFrame text, bool outside) {
  Set<&Properties::SetTextOutlineOutside>("SetTextOutlineOutside", text, outside);
}
// The four floats are interchangeable to the compiler, so the order r, g, b, a has to agree here,
// in the property function and in the registration.
void SetTextOutlineColor(ApiFrame text, float r, float g, float b, float a) {
  Set<&Properties::SetTextOutlineColor>("SetTextOutlineColor", text, r, g, b, a);
}
void SetTextOutlineWidth(ApiFrame text, float width) {
  Set<&Properties::SetTextOutlineWidth>("SetTextOutlineWidth", text, width);
}
void SetTextOutlineSoftness(ApiFrame text, float softness) {
  Set<&Properties::SetTextOutlineSoftness>("SetTextOutlineSoftness", text, softness);
}
// Turning the shadow on and describing it are separate calls: the colour, width, softness and
// direction functions below do not pass an enable flag themselves.
void SetTextShadow(ApiFrame text, bool enableShadow) {
  Set<&Properties::SetTextShadow>("SetTextShadow", text, enableShadow);
}
void SetTextShadowColor(ApiFrame text, float r, float g, float b, float a) {
  Set<&Properties::SetTextShadowColor>("SetTextShadowColor", text, r, g, b, a);
}
void SetTextShadowWidth(ApiFrame text, float width) {
  Set<&Properties::SetTextShadowWidth>("SetTextShadowWidth", text, width);
}
void SetTextShadowSoftness(ApiFrame text, float softness) {
  Set<&Properties::SetTextShadowSoftness>("SetTextShadowSoftness", text, softness);
}
// The direction comes as two plain numbers, whereas SetScrollPosition2D takes one Float2. Changing
// either form changes the arguments that scripts must write.
void SetTextShadowDirection(ApiFrame text, float x, float y) {
  Set<&Properties::SetTextShadowDirection>("SetTextShadowDirection", text, x, y);
}

// ---- Input and user-input text frames

std::string GetInputText(ApiFrame text) {
  // The frame is resolved before the logged read begins. A nil or destroyed frame therefore raises
  // under this function's name whichever way the value is then obtained.
  Layout& frame = Need(text, "GetInputText");
  // The lambda does the real reading, and the key tells this read apart from the two scroll reads.
  // It captures the frame by reference, which is enough as long as it is run before this function
  // returns; it must not be stored for later.
  return GetLoggedTriggerValue<std::string>(LoggedReadKeys::GetInputText,
                                            [&frame] { return Properties::GetInputText(frame); });
}
// Writing needs no log entry: the content comes from the script, and only what is read back can
// differ between devices.
void SetInputText(ApiFrame text, std::string content) { Set<&Properties::SetInputText>("SetInputText", text, content); }
void SetInputTextFontSize(ApiFrame text, float size) {
  Set<&Properties::SetInputTextFontSize>("SetInputTextFontSize", text, size);
}
void SetInputTextColor(ApiFrame text, float r, float g, float b) {
  Set<&Properties::SetInputTextColor>("SetInputTextColor", text, r, g, b);
}
void SetInputTextOutline(ApiFrame text, bool outline) {
  // The one setter here whose property function result is used: it goes to ReportError. Set would
  // discard it, so the call is written out. A bad frame still raises from Need and never gets as
  // far as the report.
  ApiSupport::ReportError(Properties::SetInputTextOutline(Need(text, "SetInputTextOutline"), outline));
}
void SetInputTextWrapping(ApiFrame text, bool enable) {
  Set<&Properties::SetInputTextWrapping>("SetInputTextWrapping", text, enable);
}
// The placeholder has its own content, size, colour and outline functions beside those of the
// typed text, so restyling one through these wrappers does not pass anything on to the other.
void SetInputPlaceholder(ApiFrame text, std::string content) {
  Set<&Properties::SetInputPlaceholder>("SetInputPlaceholder", text, content);
}
void SetInputPlaceholderFontSize(ApiFrame text, float size) {
  Set<&Properties::SetInputPlaceholderFontSize>("SetInputPlaceholderFontSize", text, size);
}
void SetInputPlaceholderColor(ApiFrame text, float r, float g, float b) {
  Set<&Properties::SetInputPlaceholderColor>("SetInputPlaceholderColor", text, r, g, b);
}
void SetInputPlaceholderOutline(ApiFrame text, bool outline) {
  Set<&Properties::SetInputPlaceholderOutline>("SetInputPlaceholderOutline", text, outline);
}
// The user-input text functions form a family of their own with separate property functions. They
// differ from the input functions above by a single word, so check both the template argument and
// the error name when editing either.
void SetUserInputText(ApiFrame text, std::string content) {
  Set<&Properties::SetUserInputText>("SetUserInputText", text, content);
}
void SetUserInputTextFontSize(ApiFrame text, float size) {
  Set<&Properties::SetUserInputTextFontSize>("SetUserInputTextFontSize", text, size);
}
void SetUserInputTextColor(ApiFrame text, float r, float g, float b) {
  Set<&Properties::SetUserInputTextColor>("SetUserInputTextColor", text, r, g, b);
}
void SetUserInputTextWrapping(ApiFrame text, bool enable) {
  Set<&Properties::SetUserInputTextWrapping>("SetUserInputTextWrapping", text, enable);
}

// ---- Background image

void SetBackgroundImage(ApiFrame ui, std::string name) {
  Set<&Properties::SetBackgroundImage>("SetBackgroundImage", ui, name);
}
void SetBackgroundImageTiled(ApiFrame ui, bool setTiled) {
  Set<&Properties::SetBackgroundImageTiled>("SetBackgroundImageTiled", ui, setTiled);
}
void SetPixelsPerUnitMultiplier(ApiFrame ui, float pixelsPerUnitMultiplier) {
  Set<&Properties::SetPixelsPerUnitMultiplier>("SetPixelsPerUnitMultiplier", ui, pixelsPerUnitMultiplier);
}
// The amount is passed on unchanged; no clamping happens at this level.
void SetBackgroundImageFillAmount(ApiFrame ui, float fill) {
  Set<&Properties::SetBackgroundImageFillAmount>("SetBackgroundImageFillAmount", ui, fill);
}
// A nil or destroyed frame reads 0 like a frame without a filled image.
float GetBackgroundImageFillAmount(ApiFrame ui) {
  // This test has to come before Need, which would raise for the same handle. Only the nil or
  // destroyed case is softened: a live node that is no frame still raises below. The value is read
  // directly and not through the replay log.
  if (!ui.Node.Alive()) return 0.0f;
  return Properties::GetBackgroundImageFillAmount(Need(ui, "GetBackgroundImageFillAmount"));
}
// The fill kind is chosen by which function is called, not by an argument. The argument pack of
// Set is then empty and the property function receives the frame alone.
void SetBackgroundImageFillHorizontal(ApiFrame ui) {
  Set<&Properties::SetBackgroundImageFillHorizontal>("SetBackgroundImageFillHorizontal", ui);
}
void SetBackgroundImageFillVertical(ApiFrame ui) {
  Set<&Properties::SetBackgroundImageFillVertical>("SetBackgroundImageFillVertical", ui);
}
void SetBackgroundImageFillRadial(ApiFrame ui) {
  Set<&Properties::SetBackgroundImageFillRadial>("SetBackgroundImageFillRadial", ui);
}
// The origin travels as a bare integer. Its meaning is settled in the property function, so
// nothing here ties it to the fill kind set by the three functions above.
void SetBackgroundImageFillOrigin(ApiFrame ui, std::int32_t origin) {
  Set<&Properties::SetBackgroundImageFillOrigin>("SetBackgroundImageFillOrigin", ui, origin);
}
void SetBackgroundImageColor(ApiFrame ui, float r, float g, float b, float a) {
  Set<&Properties::SetBackgroundImageColor>("SetBackgroundImageColor", ui, r, g, b, a);
}
void SetBackgroundImageGrayScale(ApiFrame ui, bool isGrayScale) {
  Set<&Properties::SetBackgroundImageGrayScale>("SetBackgroundImageGrayScale", ui, isGrayScale);
}
// The expression functions hand over source text where their plain counterparts hand over a value.
// Nothing is computed at the time of this call in this layer.
void SetBackgroundImageExpression(ApiFrame ui, std::string expression) {
  Set<&Properties::SetBackgroundImageExpression>("SetBackgroundImageExpression", ui, expression);
}
void SetBackgroundImageGrayScaleExpression(ApiFrame ui, std::string expression) {
  Set<&Properties::SetBackgroundImageGrayScaleExpression>("SetBackgroundImageGrayScaleExpression", ui, expression);
}
void SetBackgroundImageColorExpression(ApiFrame ui, std::string r, std::string g, std::string b, std::string a) {
  // Each colour channel has its own expression, in the order r, g, b, a. The call bypasses Set but
  // behaves the same way: Need is an argument, so the frame is checked first.
  Properties::SetBackgroundImageColorExpression(Need(ui, "SetBackgroundImageColorExpression"), r, g, b, a);
}
void SetBackgroundImageFillAmountExpression(ApiFrame ui, std::string expression, bool inverse) {
  // The inverse flag goes along with the expression in one call, so a script that changes only the
  // flag has to give the expression again.
  Properties::SetBackgroundImageFillAmountExpression(Need(ui, "SetBackgroundImageFillAmountExpression"), expression,
                                                     inverse);
}
void SetEnableButtonExpression(ApiFrame ui, std::string expression) {
  Set<&Properties::SetEnableButtonExpression>("SetEnableButtonExpression", ui, expression);
}
void SetWidthExpression(ApiFrame ui, std::string expression) {
  Set<&Properties::SetWidthExpression>("SetWidthExpression", ui, expression);
}
void SetHeightExpression(ApiFrame ui, std::string expression) {
  Set<&Properties::SetHeightExpression>("SetHeightExpression", ui, expression);
}
void SetBlockInput(ApiFrame ui, bool value) { Set<&Properties::SetBlockInput>("SetBlockInput", ui, value); }

// ---- Tooltip (one for the whole UI)

void SetTooltipText(ApiFrame ui, std::string text) { Set<&Properties::SetTooltipText>("SetTooltipText", ui, text); }
// Scripts give whole numbers for the tooltip's measures while the UI works in floats, hence the
// casts here and in the size, padding and width functions. Style and position are passed on as the
// integers they are.
void SetTooltipOffset(std::int32_t offset) { UiObject().SetTooltipOffset(static_cast<float>(offset)); }
void SetTooltipStyle(std::int32_t style) { UiObject().SetTooltipStyle(style); }
void SetTooltipPosition(std::int32_t position) { UiObject().SetTooltipPosition(position); }
void SetTooltipBackgroundImage(std::string name) { UiObject().SetTooltipBackgroundImage(name); }
void SetTooltipFontSize(std::int32_t size) { UiObject().SetTooltipFontSize(static_cast<float>(size)); }
// The order is left, right, top, bottom. All four are integers, so a swapped pair would compile
// and show only on screen.
void SetTooltipPadding(std::int32_t left, std::int32_t right, std::int32_t top, std::int32_t bottom) {
  UiObject().SetTooltipPadding(static_cast<float>(left), static_cast<float>(right), static_cast<float>(top),
                               static_cast<float>(bottom));
}
void SetTooltipMaxWidth(std::int32_t width) { UiObject().SetTooltipMaxWidth(static_cast<float>(width)); }
void SetTooltipTextColor(float r, float g, float b) { UiObject().SetTooltipTextColor(r, g, b); }

// ---- Scroll frames (the setters do nothing on frames of other kinds)

ApiFrame GetScrollContent(ApiFrame parent) {
  // A bad parent raises here, but a frame that simply has no scroll content gives null, which is
  // no error.
  const Layout* content = Need(parent, "GetScrollContent").GetScrollContent();
  // The content goes back to the script as a handle, never as a pointer, so a later call can
  // notice that the frame has been destroyed. Without content the script receives an empty handle.
  return content != nullptr ? ApiFrame{content->Handle()} : ApiFrame{};
}
// The scroll functions call methods of the layout itself instead of the frame property functions.
// Set cannot serve them, because it calls its template argument as a free function.
void SetScrollPosition(ApiFrame ui, float position) { Need(ui, "SetScrollPosition").SetScrollPosition(position); }
float GetScrollPosition(ApiFrame ui) {
  Layout& frame = Need(ui, "GetScrollPosition");
  // Read in the same way as GetInputText, under a key of its own. Calling the frame directly would
  // let a device-dependent number into the script's decisions without a record.
  return GetLoggedTriggerValue<float>(LoggedReadKeys::GetScrollPosition, [&frame] { return frame.GetScrollPosition(); });
}
void SetScrollPosition2D(ApiFrame ui, Float2 position) {
  // The script's Float2 is split here because the layout takes two floats; the matching getter
  // returns both values as one Float2.
  Need(ui, "SetScrollPosition2D").SetScrollPosition2D(position.x, position.y);
}
Float2 GetScrollPosition2D(ApiFrame ui) {
  Layout& frame = Need(ui, "GetScrollPosition2D");
  // Both axes are logged as one value, so a replay cannot pair an x from one read with a y from
  // another.
  return GetLoggedTriggerValue<Float2>(LoggedReadKeys::GetScrollPosition2D,
                                       [&frame] { return frame.GetScrollPosition2D(); });
}
void SetScrollInertia(ApiFrame ui, bool value) { Need(ui, "SetScrollInertia").SetScrollInertia(value); }
void SetEnableScroll(ApiFrame ui, bool value) { Need(ui, "SetEnableScroll").SetEnableScroll(value); }
void SetScrollDecelerationRate(ApiFrame ui, float value) {
  Need(ui, "SetScrollDecelerationRate").SetScrollDecelerationRate(value);
}
void SetScrollContentAlignment(ApiFrame ui, std::string value) {
  Need(ui, "SetScrollContentAlignment").SetScrollContentAlignment(value);
}

}  // namespace

// The functions above have internal linkage, so this is their only way out of the file: a new
// wrapper cannot be reached by scripts until it has a line here. Each entry gives the script name,
// the parameter names in order and the function; the count must match the signature, as with the
// five names of SetTextOutlineColor.
void RegisterUiTextFunctions(ScriptingApiRegistry& r) {
  r.Add("SetTextExpression", {"text", "content"}, &SetTextExpression);
  r.Add("SetTextRtlSupport", {"text", "value"}, &SetTextRtlSupport);
  r.Add("SetTextAlignment", {"text", "alignment"}, &SetTextAlignment);
  r.Add("SetTextWrapping", {"text", "enable"}, &SetTextWrapping);
  r.Add("SetTextOverflow", {"text", "enable"}, &SetTextOverflow);
  r.Add("SetTextFontSize", {"text", "size"}, &SetTextFontSize);
  r.Add("SetTextFontSizeMin", {"text", "size"}, &SetTextFontSizeMin);
  r.Add("SetTextFontSizeMax", {"text", "size"}, &SetTextFontSizeMax);
  r.Add("SetTextColor", {"text", "r", "g", "b"}, &SetTextColor);
  r.Add("SetTextOutline", {"text", "outline"}, &SetTextOutline);
  r.Add("SetTextOutlineOutside", {"text", "outside"}, &SetTextOutlineOutside);
  r.Add("SetTextOutlineColor", {"text", "r", "g", "b", "a"}, &SetTextOutlineColor);
  r.Add("SetTextOutlineWidth", {"text", "width"}, &SetTextOutlineWidth);
  r.Add("SetTextOutlineSoftness", {"text", "softness"}, &SetTextOutlineSoftness);
  r.Add("SetTextShadow", {"text", "enableShadow"}, &SetTextShadow);
  r.Add("SetTextShadowColor", {"text", "r", "g", "b", "a"}, &SetTextShadowColor);
  r.Add("SetTextShadowWidth", {"text", "width"}, &SetTextShadowWidth);
  r.Add("SetTextShadowSoftness", {"text", "softness"}, &SetTextShadowSoftness);
  r.Add("SetTextShadowDirection", {"text", "x", "y"}, &SetTextShadowDirection);
  // The three logged getters are registered like any setter. Their logging sits in the function
  // bodies, so nothing in this table marks them as special.
  r.Add("GetInputText", {"text"}, &GetInputText);
  r.Add("SetInputText", {"text", "content"}, &SetInputText);
  r.Add("SetInputTextFontSize", {"text", "size"}, &SetInputTextFontSize);
  r.Add("SetInputTextColor", {"text", "r", "g", "b"}, &SetInputTextColor);
  r.Add("SetInputTextOutline", {"text", "outline"}, &SetInputTextOutline);
  r.Add("SetInputTextWrapping", {"text", "enable"}, &SetInputTextWrapping);
  r.Add("SetInputPlaceholder", {"text", "content"}, &SetInputPlaceholder);
  r.Add("SetInputPlaceholderFontSize", {"text", "size"}, &SetInputPlaceholderFontSize);
  r.Add("SetInputPlaceholderColor", {"text", "r", "g", "b"}, &SetInputPlaceholderColor);
  r.Add("SetInputPlaceholderOutline", {"text", "outline"}, &SetInputPlaceholderOutline);
  r.Add("SetUserInputText", {"text", "content"}, &SetUserInputText);
  r.Add("SetUserInputTextFontSize", {"text", "size"}, &SetUserInputTextFontSize);
  r.Add("SetUserInputTextColor", {"text", "r", "g", "b"}, &SetUserInputTextColor);
  r.Add("SetUserInputTextWrapping", {"text", "enable"}, &SetUserInputTextWrapping);
  r.Add("SetBackgroundImage", {"ui", "name"}, &SetBackgroundImage);
  r.Add("SetBackgroundImageTiled", {"ui", "setTiled"}, &SetBackgroundImageTiled);
  r.Add("SetPixelsPerUnitMultiplier", {"ui", "pixelsPerUnitMultiplier"}, &SetPixelsPerUnitMultiplier);
  r.Add("SetBackgroundImageFillAmount", {"ui", "fill"}, &SetBackgroundImageFillAmount);
  r.Add("GetBackgroundImageFillAmount", {"ui"}, &GetBackgroundImageFillAmount);
  r.Add("SetBackgroundImageFillHorizontal", {"ui"}, &SetBackgroundImageFillHorizontal);
  r.Add("SetBackgroundImageFillVertical", {"ui"}, &SetBackgroundImageFillVertical);
  r.Add("SetBackgroundImageFillRadial", {"ui"}, &SetBackgroundImageFillRadial);
  r.Add("SetBackgroundImageFillOrigin", {"ui", "origin"}, &SetBackgroundImageFillOrigin);
  r.Add("SetBackgroundImageColor", {"ui", "r", "g", "b", "a"}, &SetBackgroundImageColor);
  r.Add("SetBackgroundImageGrayScale", {"ui", "isGrayScale"}, &SetBackgroundImageGrayScale);
  r.Add("SetBackgroundImageExpression", {"ui", "expression"}, &SetBackgroundImageExpression);
  r.Add("SetBackgroundImageGrayScaleExpression", {"ui", "expression"}, &SetBackgroundImageGrayScaleExpression);
  r.Add("SetBackgroundImageColorExpression", {"ui", "r", "g", "b", "a"}, &SetBackgroundImageColorExpression);
  r.Add("SetBackgroundImageFillAmountExpression", {"ui", "expression", "inverse"}, &SetBackgroundImageFillAmountExpression);
  r.Add("SetEnableButtonExpression", {"ui", "expression"}, &SetEnableButtonExpression);
  r.Add("SetWidthExpression", {"ui", "expression"}, &SetWidthExpression);
  r.Add("SetHeightExpression", {"ui", "expression"}, &SetHeightExpression);
  r.Add("SetBlockInput", {"ui", "value"}, &SetBlockInput);
  r.Add("SetTooltipText", {"ui", "text"}, &SetTooltipText);
  // From here to SetTooltipTextColor the entries have no frame parameter, because they address the
  // single tooltip of the UI.
  r.Add("SetTooltipOffset", {"offset"}, &SetTooltipOffset);
  r.Add("SetTooltipStyle", {"style"}, &SetTooltipStyle);
  r.Add("SetTooltipPosition", {"position"}, &SetTooltipPosition);
  r.Add("SetTooltipBackgroundImage", {"name"}, &SetTooltipBackgroundImage);
  r.Add("SetTooltipFontSize", {"size"}, &SetTooltipFontSize);
  r.Add("SetTooltipPadding", {"left", "right", "top", "bottom"}, &SetTooltipPadding);
  r.Add("SetTooltipMaxWidth", {"width"}, &SetTooltipMaxWidth);
  r.Add("SetTooltipTextColor", {"r", "g", "b"}, &SetTooltipTextColor);
  r.Add("GetScrollContent", {"parent"}, &GetScrollContent);
  r.Add("SetScrollPosition", {"ui", "position"}, &SetScrollPosition);
  r.Add("GetScrollPosition", {"ui"}, &GetScrollPosition);
  r.Add("SetScrollPosition2D", {"ui", "position"}, &SetScrollPosition2D);
  r.Add("GetScrollPosition2D", {"ui"}, &GetScrollPosition2D);
  r.Add("SetScrollInertia", {"ui", "value"}, &SetScrollInertia);
  r.Add("SetEnableScroll", {"ui", "value"}, &SetEnableScroll);
  r.Add("SetScrollDecelerationRate", {"ui", "value"}, &SetScrollDecelerationRate);
  r.Add("SetScrollContentAlignment", {"ui", "value"}, &SetScrollContentAlignment);
}

}  // namespace VORN::Engine::Scripting
