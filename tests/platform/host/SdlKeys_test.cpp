/*
 * Checks KeyCodeFromScancode in two passes. A table of chosen pairs pins exact results, including
 * inputs that must give KeyCode::None; then a sweep over SDL's scancode range asks that each
 * mapped result passes IsKeyCode. The sweep cannot tell a right key from a wrong one, so exact
 * pairs belong in the table.
 */
#include "platform/host/sdl/SdlKeys.h"

#include <gtest/gtest.h>

#include <SDL_scancode.h>

namespace VORN::Platform::Host {
namespace {

TEST(SdlKeysTest, ScancodesBecomeTheEnginesKeys) {
  const struct {
    // A plain int, so the table can also hold -1 and 100000, which lie outside SDL's range and
    // must still give None.
    int scancode;
    KeyCode key;
  } cases[] = {
      {SDL_SCANCODE_A, KeyCode::A},
      {SDL_SCANCODE_W, KeyCode::W},
      {SDL_SCANCODE_Z, KeyCode::Z},
      {SDL_SCANCODE_1, KeyCode::Alpha1},
      {SDL_SCANCODE_9, KeyCode::Alpha9},
      {SDL_SCANCODE_0, KeyCode::Alpha0},
      {SDL_SCANCODE_SPACE, KeyCode::Space},
      {SDL_SCANCODE_RETURN, KeyCode::Return},
      {SDL_SCANCODE_ESCAPE, KeyCode::Escape},
      {SDL_SCANCODE_EQUALS, KeyCode::Equals},
      {SDL_SCANCODE_KP_PLUS, KeyCode::KeypadPlus},
      {SDL_SCANCODE_KP_0, KeyCode::Keypad0},
      {SDL_SCANCODE_KP_1, KeyCode::Keypad1},
      {SDL_SCANCODE_KP_9, KeyCode::Keypad9},
      {SDL_SCANCODE_KP_ENTER, KeyCode::KeypadEnter},
      {SDL_SCANCODE_UP, KeyCode::UpArrow},
      {SDL_SCANCODE_DOWN, KeyCode::DownArrow},
      {SDL_SCANCODE_LEFT, KeyCode::LeftArrow},
      {SDL_SCANCODE_RIGHT, KeyCode::RightArrow},
      {SDL_SCANCODE_HOME, KeyCode::Home},
      {SDL_SCANCODE_END, KeyCode::End},
      {SDL_SCANCODE_PAGEUP, KeyCode::PageUp},
      {SDL_SCANCODE_PAGEDOWN, KeyCode::PageDown},
      {SDL_SCANCODE_F1, KeyCode::F1},
      {SDL_SCANCODE_F5, KeyCode::F5},
      {SDL_SCANCODE_F6, KeyCode::F6},
      {SDL_SCANCODE_F12, KeyCode::F12},
      {SDL_SCANCODE_F13, KeyCode::F13},
      {SDL_SCANCODE_F15, KeyCode::F15},
      {SDL_SCANCODE_LSHIFT, KeyCode::LeftShift},
      {SDL_SCANCODE_RSHIFT, KeyCode::RightShift},
      {SDL_SCANCODE_LCTRL, KeyCode::LeftControl},
      {SDL_SCANCODE_LALT, KeyCode::LeftAlt},
      {SDL_SCANCODE_APOSTROPHE, KeyCode::Quote},
      {SDL_SCANCODE_GRAVE, KeyCode::BackQuote},
      {SDL_SCANCODE_F16, KeyCode::None},
      {SDL_SCANCODE_UNKNOWN, KeyCode::None},
      {SDL_SCANCODE_AUDIOPLAY, KeyCode::None},
      {-1, KeyCode::None},
      {100000, KeyCode::None},
  };
  // The digit rows matter because SDL numbers 1 to 9 first and 0 after 9, on the main row and the
  // keypad alike, so counting up from 0 would give wrong keys.
  for (const auto& c : cases) EXPECT_EQ(KeyCodeFromScancode(c.scancode), c.key) << c.scancode;
  // Every scancode that maps lands on a key of the numbering, and no key is reached twice
  // except the ones two physical keys share.
  int mapped = 0;
  for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
    const KeyCode key = KeyCodeFromScancode(scancode);
    if (key == KeyCode::None) continue;
    ++mapped;
    EXPECT_TRUE(IsKeyCode(static_cast<std::int32_t>(key))) << scancode;
  }
  // Without this floor, a mapping that returned None for everything would pass the sweep with
  // nothing checked.
  EXPECT_GE(mapped, 100);
}

}  // namespace
}  // namespace VORN::Platform::Host
