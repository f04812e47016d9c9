#pragma once
// The keyboard's scancodes (the physical keys, whatever the layout) in the engine's key
// numbering. Scancodes are SDL's numbers, taken as plain integers so that this header needs
// no SDL type.

#include <cstdint>

#include "platform/host/KeyCode.h"

namespace VORN::Platform::Host {

// KeyCode::None for a scancode without an engine key.
KeyCode KeyCodeFromScancode(int scancode);

}  // namespace VORN::Platform::Host
