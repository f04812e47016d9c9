#pragma once
// The sixteen kinds of frame of the script-built UI, each made from one template of the HUD's
// asset by one creation operation of the host.

#include <cstdint>
#include <string_view>

namespace VORN::Engine::Ui {

enum class FrameType : std::int32_t {
  Frame = 0,
  Button = 1,
  Joystick = 2,
  Text = 3,
  Input = 4,
  VStack = 5,
  HStack = 6,
  VScroll = 7,
  HScroll = 8,
  Scroll = 9,
  Mask = 10,
  Highlight = 11,
  Camera = 12,
  UserInputText = 13,
  StencilMask = 14,
  Grid = 15,
};

inline constexpr int FrameTypeCount = 16;

// The names by kind, held once for the program: a table inside the function below would be
// written out anew by every call.
inline constexpr std::string_view FrameTypeNames[FrameTypeCount] = {
    "Frame",  "Button", "Joystick", "Text", "Input",  "VStack",        "HStack",      "VScroll",
    "HScroll", "Scroll", "Mask",     "Highlight", "Camera", "UserInputText", "StencilMask", "Grid"};

// "Frame", "Button", ... as the enumeration spells them; "" for a value outside it.
constexpr std::string_view FrameTypeName(FrameType type) noexcept {
  const auto index = static_cast<std::int32_t>(type);
  return index >= 0 && index < FrameTypeCount ? FrameTypeNames[index] : std::string_view{};
}

// The scroll kinds, whose children live under a content frame.
constexpr bool IsScrollType(FrameType type) noexcept {
  return type == FrameType::VScroll || type == FrameType::HScroll || type == FrameType::Scroll;
}

}  // namespace VORN::Engine::Ui
