#pragma once
// SelectionController: the level's mouse cursors. The level host owns one and hands it to the
// worlds (HostServices::SelectionController); it may be absent, and every user checks for that.
// It sets cursors through the host layer's cursor operation, given when it is made; on a mobile
// platform every operation does nothing.

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/types/Vector.h"

namespace VORN::Engine::Host {

// One cursor image: RGBA8 pixels, row by row from the top.
struct CursorImage {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::vector<std::uint8_t> Rgba;
};

enum class CursorMode : std::int32_t { Auto = 0, ForceSoftware = 1 };

class SelectionController {
 public:
  // Sets the device's cursor: the image (null: the system's default arrow), its hot spot in
  // pixels from the top left, and the mode.
  using CursorSetter = std::function<void(const CursorImage*, Platform::Vector2, CursorMode)>;

  // The four cursors of the scene. The hot spot of the invalid and select-location cursors is
  // the centre of the default cursor, computed here.
  SelectionController(CursorImage mouseDefault, CursorImage mouseInvalid, CursorImage mouseSelectLocatin, CursorImage mouseSelectUnit,
                      CursorSetter setCursor, bool isMobilePlatform = false);

  void ShowDefaultCursor() { SetCursor(&MouseDefault, {}, CursorMode::Auto); }
  void ShowSelectUnitCursor() { SetCursor(&MouseSelectUnit, {}, CursorMode::Auto); }
  void ShowInvalidCursor() { SetCursor(&MouseInvalid, m_cursorCenterOffset, CursorMode::Auto); }
  void ShowSelectLocationCursor() { SetCursor(&MouseSelectLocatin, m_cursorCenterOffset, CursorMode::Auto); }
  void SetCursor(const CursorImage* image, Platform::Vector2 hotspot, CursorMode mode);

  CursorImage MouseDefault;
  CursorImage MouseInvalid;
  CursorImage MouseSelectLocatin;  // spelled as the scene names it
  CursorImage MouseSelectUnit;

 private:
  Platform::Vector2 m_cursorCenterOffset;
  CursorSetter m_setCursor;
  bool m_isMobilePlatform = false;
};

}  // namespace VORN::Engine::Host
