#pragma once
// The scripts' forms of an on-screen joystick's layout and of a joystick button's options, as
// the joystick trigger registrations hand them to the HUD. Plain records: every field keeps its
// default when the script's table leaves it out or gives another type.

#include <cstdint>
#include <string>

#include "platform/canvas/CanvasTree.h"

namespace VORN::Engine::Scripting {

struct ColorRGBA {
  float r = 0;
  float g = 0;
  float b = 0;
  float a = 0;
  // (0, 0, 0, 0) stands for "no colour given".
  bool IsZero() const noexcept { return r == 0 && g == 0 && b == 0 && a == 0; }
  friend bool operator==(const ColorRGBA&, const ColorRGBA&) = default;
};

// Insets of a joystick's touch area from its parent's edges, in canvas units, and the colour the
// area is drawn in (none: the area is invisible unless the stick is dynamic).
struct AreaOffset {
  float left = 0;
  float right = 0;
  float top = 0;
  float bottom = 0;
  ColorRGBA debug_draw_color;
  friend bool operator==(const AreaOffset&, const AreaOffset&) = default;
};

struct JoystickPoint {
  float x = 0;
  float y = 0;
  friend bool operator==(const JoystickPoint&, const JoystickPoint&) = default;
};

struct JoystickOptions {
  Platform::Canvas::NodeHandle parent;  // a frame of the script-built UI; empty: the HUD's own place
  JoystickPoint anchor{0, 0};
  JoystickPoint offset{256, 256};
  bool disable_wasd = false;
  bool disable_arrow_keys = false;
  std::int32_t joystick_id = 0;
  bool dynamic_position = false;
  bool always_show = false;
  float radius = 0;  // the base's radius; 0 or less keeps the template's size
  AreaOffset active_area_offset;
  std::string handle_icon;
  ColorRGBA handle_icon_color;
  std::string background_icon;
  ColorRGBA background_icon_color;
  bool handle_rotation = false;
};

struct JoystickButtonOptions {
  std::string icon;
  bool hide = false;
};

// The HUD's side of the joystick registrations: what the level host's local player passes on.
class ScriptJoysticks {
 public:
  virtual ~ScriptJoysticks() = default;
  // Answers a warning for the script, empty when there is none.
  virtual std::string SetOrCreateJoystick(const JoystickOptions& options) = 0;
  virtual void SetOrAddJoystickTap(std::int32_t joystickId, float validDuration, float validRadius) = 0;
  virtual void SetOrAddJoystickSwipe(std::int32_t joystickId, float validDuration) = 0;
  virtual void BindJoystickButton(std::int32_t buttonId, const std::string& icon) = 0;
};

}  // namespace VORN::Engine::Scripting
