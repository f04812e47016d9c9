/*
 * Keeps the level's cursor images and passes each request to the host's cursor operation; the
 * image goes as a pointer into this object, not as a copy.
 */
#include "Engine/Host/Selection/SelectionController.h"

#include <utility>

namespace VORN::Engine::Host {

// The centre is read from MouseDefault, not from the moved-from parameter, so that member must
// stay declared before m_cursorCenterOffset. A 33 by 32 image gives (16.5, 16).
SelectionController::SelectionController(CursorImage mouseDefault, CursorImage mouseInvalid, CursorImage mouseSelectLocatin,
                                         CursorImage mouseSelectUnit, CursorSetter setCursor, bool isMobilePlatform)
    : MouseDefault(std::move(mouseDefault)),
      MouseInvalid(std::move(mouseInvalid)),
      MouseSelectLocatin(std::move(mouseSelectLocatin)),
      MouseSelectUnit(std::move(mouseSelectUnit)),
      m_cursorCenterOffset(static_cast<float>(MouseDefault.Width) / 2.0f, static_cast<float>(MouseDefault.Height) / 2.0f),
      m_setCursor(std::move(setCursor)),
      m_isMobilePlatform(isMobilePlatform) {}

void SelectionController::SetCursor(const CursorImage* image, Platform::Vector2 hotspot, CursorMode mode) {
  // Calling an empty std::function would throw, so a missing operation is skipped.
  if (m_isMobilePlatform || !m_setCursor) return;
  m_setCursor(image, hotspot, mode);
}

}  // namespace VORN::Engine::Host
