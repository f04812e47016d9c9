/*
 * Runs an SDL window with an OpenGL ES 3 context and turns SDL's event queue into the engine's
 * InputEvents. Create fills Impl step by step (SDL, window, context, renderer, audio), and Impl's
 * destructor takes down whatever exists, so a throw halfway cleans up as well. After that,
 * PollEvents drains the queue and EndFrame shows the picture. Sound is either pulled from a Mixer
 * by SDL's audio thread or advanced by EndFrame through a HeadlessDevice. Both halves of the frame
 * watch the lost flag in SdlX11: once it is set, PollEvents adds one Quit for it and EndFrame
 * stops swapping.
 */
#include "platform/host/sdl/SdlBackend.h"

#include <SDL.h>
#include <GLES3/gl3.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/host/HeadlessDevice.h"
#include "platform/host/HostError.h"
#include "platform/host/gles/GlesRenderer.h"
#include "platform/host/sdl/SdlKeys.h"
#include "platform/host/sdl/SdlX11.h"
#include "platform/log/Log.h"

namespace VORN::Platform::Host {

// After Create exactly one of `mixer` and `silent` is set. A null window, context or renderer
// means that Create did not get that far, which the destructor relies on.
struct SdlBackend::Impl {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  SDL_AudioDeviceID audio = 0;
  bool audioSubsystem = false;
  std::unique_ptr<Mixer> mixer;           // on the device's callback
  std::unique_ptr<HeadlessDevice> silent;  // without a device
  std::unique_ptr<GlesRenderer> renderer;
  std::string rendererName;
  // The index into these two arrays is the Id that touch events carry. An entry of `fingers`
  // counts only while `fingerUsed` is true at the same index, since a finger id has no value
  // reserved for "none".
  std::array<SDL_FingerID, InputState::MaxTouches> fingers{};
  std::array<bool, InputState::MaxTouches> fingerUsed{};
  SDL_Cursor* cursor = nullptr;  // the colour cursor shown, owned
  bool textInput = false;
  std::string typed;  // the text of the last poll
  bool lostReported = false;  // the quit of a window destroyed from outside was given

  ~Impl() {
    if (cursor) {
      // The default cursor is put in place first, so that the one being freed is no longer shown.
      SDL_SetCursor(SDL_GetDefaultCursor());
      SDL_FreeCursor(cursor);
    }
    if (audio) SDL_CloseAudioDevice(audio);  // the callback stops before the mixer goes
    if (context) {
      // The renderer's GL objects belong to this context, so it must be current while the renderer
      // goes, and the renderer must go before the context. Left to the member destructors, the
      // renderer would outlive both the context and SDL.
      SDL_GL_MakeCurrent(window, context);
      renderer.reset();
      SDL_GL_DeleteContext(context);
    }
    if (window) SdlX11::DestroyWindow(window);
    SDL_Quit();
  }

  // Runs on SDL's audio thread, not on the thread that polls events. `length` is in bytes: 1024
  // stereo frames of 4-byte floats arrive as 8192 bytes and become a span of 2048 floats.
  static void AudioCallback(void* user, Uint8* stream, int length) {
    auto* mixer = static_cast<Mixer*>(user);
    mixer->Mix(std::span<float>(reinterpret_cast<float*>(stream), static_cast<std::size_t>(length) / sizeof(float)));
  }

  // Failure here is not an error for the program: it is logged and `mixer` stays null, which makes
  // Create fall back to the HeadlessDevice.
  void OpenAudio() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      Log::Warning(std::string("No audio: ") + SDL_GetError());
      return;
    }
    audioSubsystem = true;
    SDL_AudioSpec want{};
    want.freq = Mixer::DefaultSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = Mixer::OutputChannels;
    want.samples = 1024;
    want.callback = &AudioCallback;
    SDL_AudioSpec have{};
    // The mixer exists before the device starts calling back; the rate is the device's.
    auto pending = std::make_unique<Mixer>(Mixer::DefaultSampleRate);
    want.userdata = pending.get();
    // The last 0 allows no deviation from `want`: SDL converts to what the hardware runs at, so
    // the callback gets floats at the rate the Mixer was built with.
    audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (audio == 0) {
      Log::Warning(std::string("No audio device: ") + SDL_GetError());
      return;
    }
    // The device opens paused, so ownership moves before the first callback. The move leaves the
    // Mixer at the same address, and `userdata` stays valid.
    mixer = std::move(pending);
    SDL_PauseAudioDevice(audio, 0);
  }

  // Finds the slot of a finger, or with `create` gives it the lowest free one. A finger keeps its
  // slot until it lifts: with A in 0 and B in 1, lifting A lets a new finger C take 0 while B
  // stays 1. The result is -1 for an unknown finger without `create`, or when all slots are taken.
  int FingerSlot(SDL_FingerID id, bool create) {
    for (int i = 0; i < InputState::MaxTouches; ++i) {
      if (fingerUsed[static_cast<std::size_t>(i)] && fingers[static_cast<std::size_t>(i)] == id) return i;
    }
    if (!create) return -1;
    for (int i = 0; i < InputState::MaxTouches; ++i) {
      if (!fingerUsed[static_cast<std::size_t>(i)]) {
        fingerUsed[static_cast<std::size_t>(i)] = true;
        fingers[static_cast<std::size_t>(i)] = id;
        return i;
      }
    }
    return -1;
  }
};

SdlBackend::SdlBackend() : m_impl(std::make_unique<Impl>()) {}
SdlBackend::~SdlBackend() = default;

void SdlBackend::SetCursor(const ImageView& image, int hotX, int hotY) {
  Impl& impl = *m_impl;
  SDL_Cursor* next = nullptr;
  // An image that CursorFits turns down, or a failure in SDL below, leaves `next` null, and the
  // default cursor is shown instead.
  if (CursorFits(image, hotX, hotY)) {
    // SDL copies the pixels into the cursor, so the surface only borrows them.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(image.Pixels.data()), image.Width,
                                                              image.Height, 32, image.Width * 4, SDL_PIXELFORMAT_RGBA32);
    if (surface != nullptr) {
      next = SDL_CreateColorCursor(surface, hotX, hotY);
      SDL_FreeSurface(surface);
    }
  }
  // The new cursor is shown before the old one is freed; `impl.cursor` then owns the new one, or
  // is null while the default is in use.
  SDL_SetCursor(next != nullptr ? next : SDL_GetDefaultCursor());
  if (impl.cursor) SDL_FreeCursor(impl.cursor);
  impl.cursor = next;
}

std::unique_ptr<SdlBackend> SdlBackend::Create(const SdlOptions& options) {
  // Both hints turn off SDL's emulation between touch and mouse, so that one touch or click is not
  // reported a second time as the other kind.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  // On X11 the context comes through EGL rather than GLX. Mesa's GLX software path asks the X
  // server for the window's size on every frame and, when the window was destroyed from outside
  // meanwhile, goes on with a size it never received: its drawing threads then write past the
  // buffers and the process dies. Its EGL path checks the answer. The environment's
  // SDL_VIDEO_X11_FORCE_EGL still decides where it is set.
  SDL_SetHintWithPriority(SDL_HINT_VIDEO_X11_FORCE_EGL, "1", SDL_HINT_DEFAULT);
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) throw HostError(std::string("No window: ") + SDL_GetError());
  // From here on a throw destroys the backend, and with it the window and context made so far.
  std::unique_ptr<SdlBackend> backend(new SdlBackend());
  backend->SetDesktop(true);  // a window on a desktop
  Impl& impl = *backend->m_impl;
  // The GL attributes shape the window's pixel format as well as the context, so they have to be
  // set before SDL_CreateWindow.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);  // the UI's reverse masks
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  impl.window = SDL_CreateWindow(options.Title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 options.Size.Width, options.Size.Height,
                                 SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!impl.window) throw HostError(std::string("No window: ") + SDL_GetError());
  // Needs SDL's video driver to be running. It comes before the context and the first drawing, so
  // that an X error for a vanished window is already caught there.
  SdlX11::WatchForLostWindow();
  impl.context = SDL_GL_CreateContext(impl.window);
  if (!impl.context) throw HostError(std::string("No OpenGL ES 3 context: ") + SDL_GetError());
  SDL_GL_MakeCurrent(impl.window, impl.context);
  SDL_GL_SetSwapInterval(options.VSync ? 1 : 0);
  // The renderer and glGetString both need the context made current above.
  impl.renderer = std::make_unique<GlesRenderer>(0);
  if (const GLubyte* name = glGetString(GL_RENDERER)) impl.rendererName = reinterpret_cast<const char*>(name);
  // SDL starts with text input on; it stays off until an input field takes the keyboard.
  SDL_StopTextInput();
  impl.OpenAudio();
  if (!impl.mixer) impl.silent = std::make_unique<HeadlessDevice>(InputTimeline{}, std::nullopt);
  return backend;
}

ScreenSize SdlBackend::Size() const {
  int width = 0, height = 0;
  SDL_GL_GetDrawableSize(m_impl->window, &width, &height);
  return {width, height};
}

// The limits apply to drawable pixels, before the conversion to window units. With a 1280-unit
// window of 2560 pixels the scale is 2, so a width of 1921 becomes 960.5 and rounds to 961 units.
// A side never drops below 1 unit.
bool SdlBackend::Resize(ScreenSize size) {
  if (size.Width <= 0 || size.Height <= 0 || size.Width > MaxWindowSide || size.Height > MaxWindowSide) return false;
  const ScreenSize drawable = Size();
  int windowWidth = 0, windowHeight = 0;
  SDL_GetWindowSize(m_impl->window, &windowWidth, &windowHeight);
  // A high-density display has more drawable pixels than window units.
  const double scaleX = windowWidth > 0 && drawable.Width > 0 ? static_cast<double>(drawable.Width) / windowWidth : 1.0;
  const double scaleY = windowHeight > 0 && drawable.Height > 0 ? static_cast<double>(drawable.Height) / windowHeight : 1.0;
  SDL_SetWindowSize(m_impl->window, std::max(1, static_cast<int>(size.Width / scaleX + 0.5)),
                    std::max(1, static_cast<int>(size.Height / scaleY + 0.5)));
  return true;
}

void SdlBackend::PollEvents(std::int32_t, std::vector<InputEvent>& events) {
  Impl& impl = *m_impl;
  // The sizes are read once per poll, so all positions of this batch use the same scale even if a
  // resize is among the events.
  const ScreenSize drawable = Size();
  int windowWidth = 1, windowHeight = 1;
  SDL_GetWindowSize(impl.window, &windowWidth, &windowHeight);
  // Mouse positions come in window units, touches normalised; both become drawable pixels.
  const float scaleX = windowWidth > 0 ? static_cast<float>(drawable.Width) / static_cast<float>(windowWidth) : 1.0f;
  const float scaleY = windowHeight > 0 ? static_cast<float>(drawable.Height) / static_cast<float>(windowHeight) : 1.0f;
  // A touch at 1.0 must land on the last pixel, not one past it: for a width of 1280 the factor is
  // 1279, so 1.0 gives 1279 and 0.5 gives 639.5.
  const float touchWidth = static_cast<float>(drawable.Width > 1 ? drawable.Width - 1 : 1);
  const float touchHeight = static_cast<float>(drawable.Height > 1 ? drawable.Height - 1 : 1);
  // Clearing here means that a view from TypedText holds only until the next poll.
  impl.typed.clear();
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_TEXTINPUT: {
        // SDL ends the text with a NUL inside its fixed buffer.
        const std::string_view text(e.text.text, strnlen(e.text.text, sizeof e.text.text));
        // A piece that would pass the limit is dropped whole, so no UTF-8 character is cut. With
        // 4090 bytes held, a piece of 10 is dropped, while a later one of 3 still fits.
        if (impl.textInput && impl.typed.size() + text.size() <= MaxTypedBytes) impl.typed.append(text);
        break;
      }
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        // Only a finger going down may claim a slot. A finger that found none stays ignored
        // through its moves and its lift.
        const int slot = impl.FingerSlot(e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
        if (slot < 0) break;
        InputEvent event;
        event.Type = e.type == SDL_FINGERDOWN   ? InputEventType::FingerDown
                     : e.type == SDL_FINGERUP ? InputEventType::FingerUp
                                              : InputEventType::FingerMove;
        event.Id = slot;
        event.X = e.tfinger.x * touchWidth;
        event.Y = e.tfinger.y * touchHeight;
        events.push_back(event);
        // The slot is released after its FingerUp is queued, so a finger landing later in the same
        // batch can reuse the Id without the two overlapping.
        if (e.type == SDL_FINGERUP) impl.fingerUsed[static_cast<std::size_t>(slot)] = false;
        break;
      }
      case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;
        events.push_back({InputEventType::MouseMove, 0, static_cast<float>(e.motion.x) * scaleX,
                          static_cast<float>(e.motion.y) * scaleY, 0.0f});
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        if (e.button.which == SDL_TOUCH_MOUSEID) break;
        int button = -1;
        switch (e.button.button) {
          case SDL_BUTTON_LEFT: button = 0; break;
          case SDL_BUTTON_RIGHT: button = 1; break;
          case SDL_BUTTON_MIDDLE: button = 2; break;
          case SDL_BUTTON_X1: button = 3; break;
          case SDL_BUTTON_X2: button = 4; break;
          default: break;
        }
        if (button < 0) break;
        events.push_back({e.type == SDL_MOUSEBUTTONDOWN ? InputEventType::MouseDown : InputEventType::MouseUp, button,
                          static_cast<float>(e.button.x) * scaleX, static_cast<float>(e.button.y) * scaleY, 0.0f});
        break;
      }
      case SDL_MOUSEWHEEL: {
        // A flipped wheel reports the opposite sign, which is undone here: 1.5 from a flipped
        // device becomes -1.5.
        const float y = e.wheel.preciseY * (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f);
        events.push_back({InputEventType::Wheel, 0, 0.0f, 0.0f, y});
        break;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        // Key repeats are dropped, so a held key gives one KeyDown and, when released, one KeyUp.
        if (e.key.repeat) break;
        const KeyCode key = KeyCodeFromScancode(e.key.keysym.scancode);
        if (key == KeyCode::None) break;
        events.push_back({e.type == SDL_KEYDOWN ? InputEventType::KeyDown : InputEventType::KeyUp,
                          static_cast<std::int32_t>(key), 0.0f, 0.0f, 0.0f});
        break;
      }
      case SDL_WINDOWEVENT:
        // Focus events carry their state in the last value: 1 for gained, 0 for lost.
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
          events.push_back({InputEventType::Focus, 0, 0.0f, 0.0f, 1.0f});
        } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
          events.push_back({InputEventType::Focus, 0, 0.0f, 0.0f, 0.0f});
        } else if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
          events.push_back({InputEventType::Quit, 0, 0.0f, 0.0f, 0.0f});
        }
        break;
      case SDL_QUIT:
        events.push_back({InputEventType::Quit, 0, 0.0f, 0.0f, 0.0f});
        break;
      default:
        // The window system's own messages end up here, and they are one way the lost flag gets
        // set.
        SdlX11::SeeEvent(e);
        break;
    }
  }
  // A window destroyed from outside: the program ends as if it had been closed.
  if (SdlX11::WindowLost() && !impl.lostReported) {
    impl.lostReported = true;
    events.push_back({InputEventType::Quit, 0, 0.0f, 0.0f, 0.0f});
  }
}

void SdlBackend::SetTextInput(bool on) {
  // `textInput` mirrors SDL's state, starting at off as Create leaves it. PollEvents tests it too,
  // so text still queued when input is turned off is discarded.
  if (m_impl->textInput == on) return;
  m_impl->textInput = on;
  if (on) SDL_StartTextInput();
  else SDL_StopTextInput();
}

std::string_view SdlBackend::TypedText() const { return m_impl->typed; }

Renderer& SdlBackend::GetRenderer() { return *m_impl->renderer; }

// The choice is made once in Create, so the same Mixer is returned for the backend's whole life.
Mixer& SdlBackend::GetMixer() { return m_impl->mixer ? *m_impl->mixer : m_impl->silent->GetMixer(); }

void SdlBackend::SetScreenSleep(bool allowed) {
  if (allowed) SDL_EnableScreenSaver();
  else SDL_DisableScreenSaver();
}

bool SdlBackend::ScreenSleep() const { return SDL_IsScreenSaverEnabled() == SDL_TRUE; }

bool SdlBackend::Drawable() const { return !SdlX11::WindowLost(); }

void SdlBackend::EndFrame(double seconds) {
  // Nothing is shown into a window that is gone.
  if (!SdlX11::WindowLost()) SDL_GL_SwapWindow(m_impl->window);
  // Runs even when the window is lost, so silent sounds still move forward by the frame's time.
  if (m_impl->silent) m_impl->silent->AdvanceAudio(seconds);
}

bool SdlBackend::HasAudioDevice() const noexcept { return m_impl->mixer != nullptr; }

const std::string& SdlBackend::RendererName() const noexcept { return m_impl->rendererName; }

}  // namespace VORN::Platform::Host
