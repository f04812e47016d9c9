#pragma once
// The X11 side of the SDL window. A window can be destroyed from outside the program (a window
// manager's kill, `xdotool windowclose`): the next picture shown into it fails with BadDrawable
// or BadWindow, and Xlib's default handler ends the process on the spot (exit 1, nothing saved).
// Here the window's destruction is seen in its events and such a failure only marks the window
// lost; the backend then shows nothing more and reports a quit, and the program ends as it does
// when its window is closed.

union SDL_Event;
struct SDL_Window;

namespace VORN::Platform::Host::SdlX11 {

// Installs the handler (again, where something else set its own meanwhile) and asks SDL for the
// window system's events, when SDL's video driver is X11; errors of other kinds go on to the
// handler that was there first.
void WatchForLostWindow();

// Marks the window lost when `event` is the window system's news of its destruction.
void SeeEvent(const SDL_Event& event);

// Whether the window is gone: from then on nothing is shown.
bool WindowLost();

// SDL_DestroyWindow; for a window that is gone, under the handler and with X's answer taken at
// once, so that the process ends as it should.
void DestroyWindow(SDL_Window* window);

}  // namespace VORN::Platform::Host::SdlX11
