/*
 * Keeps one process-wide flag saying that the X11 window is gone, set either by an X error or by a
 * DestroyNotify event. Where SDL is built without X11, the flag stays false and DestroyWindow is
 * plain SDL_DestroyWindow.
 */
#include "platform/host/sdl/SdlX11.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <atomic>
#include <cstring>

namespace VORN::Platform::Host::SdlX11 {
namespace {

// Set once and never cleared. Relaxed order is enough, as no other data is published through it.
std::atomic<bool> g_lost{false};

#if defined(SDL_VIDEO_DRIVER_X11)
XErrorHandler g_previous = nullptr;

int OnXError(Display* display, XErrorEvent* error) {
  if (error->error_code == BadDrawable || error->error_code == BadWindow) {
    g_lost.store(true, std::memory_order_relaxed);
    return 0;
  }
  return g_previous != nullptr ? g_previous(display, error) : 0;
}
#endif

}  // namespace

void WatchForLostWindow() {
#if defined(SDL_VIDEO_DRIVER_X11)
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::strcmp(driver, "x11") != 0) return;
  const XErrorHandler current = XSetErrorHandler(&OnXError);
  // Our own handler is never saved as the previous one; otherwise OnXError would call itself
  // without end.
  if (current != &OnXError && g_previous == nullptr) g_previous = current;
  // SDL leaves these events off by default, and SeeEvent depends on them.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
#endif
}

void SeeEvent(const SDL_Event& event) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr || event.syswm.msg->subsystem != SDL_SYSWM_X11) return;
  if (event.syswm.msg->msg.x11.event.type == DestroyNotify) g_lost.store(true, std::memory_order_relaxed);
#else
  (void)event;
#endif
}

bool WindowLost() { return g_lost.load(std::memory_order_relaxed); }

void DestroyWindow(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (WindowLost()) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    // The display is fetched first, as it can't be asked of a destroyed window.
    Display* display = SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11 ? info.info.x11.display : nullptr;
    WatchForLostWindow();
    SDL_DestroyWindow(window);
    // X's refusal comes back now, to this handler, not later to whichever is set then.
    if (display != nullptr) XSync(display, False);
    return;
  }
#endif
  SDL_DestroyWindow(window);
}

}  // namespace VORN::Platform::Host::SdlX11
