#pragma once
// What the commands that show a picture share: the display (EGL without one, or an SDL window),
// the frames shown with the last one captured, and the PNG written out.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/host/FrameLoop.h"
#include "platform/host/HostBackend.h"

namespace VORN::App {

// A backend of `size` without input or audio: headless (EGL) or a window titled `title`. Throws
// std::runtime_error saying why when this build or machine has none.
std::unique_ptr<Platform::Host::HostBackend> OpenDisplay(bool headless, Platform::Host::ScreenSize size, const std::string& title);

// Runs `step` for `frames` frames (0: until the window is closed), stopping early when quit is
// asked; with `png` the last frame is captured into it as PNG.
void ShowFrames(Platform::Host::FrameLoop& loop, std::int32_t frames, const std::function<void()>& step, std::string* png);

// Reads a picture or window size written WIDTHxHEIGHT ("1280x720"); false unless both sides are
// whole numbers from 16 to 8192 pixels.
bool ParseScreenSize(const std::string& text, Platform::Host::ScreenSize& size);

// Writes `bytes` to `path`; false when the file cannot be written completely.
bool WriteFileBytes(const std::string& path, const std::string& bytes);

}  // namespace VORN::App
