#pragma once
// HudPresenter: puts a canvas on the screen of a drawn game and lets it take the pointer first.
//
// Each rendered frame, in the program's order:
//   1. RouteInput, before the level's input controller updates: the frame's mouse and finger
//      presses, drags and releases go to the canvas's event system, so that IsPointerOverUi
//      already answers for this frame when the controller asks (a tap on a HUD button then does
//      not also act in the world; Hud() is the controller's view of it); then the frame's typed
//      text and editing keys go to a focused input field, and scroll views glide on;
//   2. whoever fills the canvas (the UI hub) updates the tree;
//   3. RenderFrameCameras, before the main camera renders the scene: the second cameras of the
//      script-built UI draw the queued scene into their render textures (FrameCameraRenderer);
//   4. Render, in the frame loop's GUI pass (after the scene, before the frame ends): the canvas
//      takes the drawable size as its screen size, the tree is drawn into the draw list (raw
//      images showing those render textures) and the list goes to Renderer::DrawUi.
//
// Ownership: the presenter owns its event system, drawer and draw list; the canvas and the text
// drawer are its own unless borrowed at construction (a borrowed one must outlive it). Its own
// text drawer is a TextEngine whose atlas pages go to the renderer, started (BeginFrame) each
// frame before the tree draws; the texts it lays out are kept from frame to frame, so a steady
// tree presents without allocating once the draw list has grown to its size. The renderer must
// outlive the presenter.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Host/FrameCameraRenderer.h"
#include "Engine/Host/Input/InputController.h"
#include "Engine/Ui/InGame/InGameUi.h"
#include "platform/canvas/CanvasDraw.h"
#include "platform/canvas/CanvasDrawer.h"
#include "platform/canvas/CanvasTree.h"
#include "platform/canvas/EventSystem.h"
#include "platform/canvas/RenderTextureTargets.h"
#include "platform/host/Input.h"
#include "platform/host/Renderer.h"
#include "platform/text/TextEngine.h"

namespace VORN::Engine::QVBridge {

class HudPresenter {
 public:
  // `canvas` null: a canvas of the presenter's own (landscape reference). `texts` null: the
  // presenter's own TextEngine over `renderer`; a canvas given with a text drawer set keeps it.
  explicit HudPresenter(Platform::Host::Renderer& renderer, Platform::Canvas::Canvas* canvas = nullptr,
                        Platform::Canvas::TextDrawer* texts = nullptr);
  ~HudPresenter();
  HudPresenter(const HudPresenter&) = delete;
  HudPresenter& operator=(const HudPresenter&) = delete;

  Platform::Canvas::Canvas& Canvas() noexcept { return *m_canvas; }
  Platform::Canvas::EventSystem& Events() noexcept { return m_events; }
  // The presenter's own text engine; null when the text drawer was borrowed.
  Platform::Text::TextEngine* TextEngine() noexcept { return m_ownText.get(); }
  // What the last Render drew.
  const Platform::Canvas::UiDrawList& DrawList() const noexcept { return m_list; }

  // Hands the frame's pointer to the canvas: the mouse (left button) as MousePointerId, each
  // finger by its id. A press, then the drags of a held pointer, then its release; the mouse's
  // moves also move the hover highlight. Then, while an input field has the focus, `typed` (the
  // frame's text input, UTF-8) and the frame's Backspace, Return, keypad Enter and Escape presses
  // go to it. Last, scroll views glide on by `deltaTime` seconds.
  void RouteInput(const Platform::Host::InputState& input, float deltaTime = 0.0f, std::string_view typed = {});
  // Whether an input field has the focus (the window should deliver text input meanwhile).
  bool WantsTextInput() noexcept { return m_events.FocusedInput() != nullptr; }

  // Draws the live frame cameras into their render textures (see FrameCameraRenderer).
  void RenderFrameCameras() { m_frameCameras.RenderLive(); }
  FrameCameraRenderer& FrameCameras() noexcept { return m_frameCameras; }
  Platform::Canvas::RenderTextureTargets& RenderTextures() noexcept { return m_renderTextures; }
  // Whether the pointer (a finger id, or MousePointerId) lies over a canvas element. A finger
  // lifted in this frame answers for where it lifted, so the level's input, which sees the
  // release in the same frame, leaves a release on the HUD alone too.
  bool IsPointerOverUi(int pointerId);

  // Draws the canvas over the frame: `width` × `height` is the drawable area in pixels (a side
  // of 0 or less keeps the canvas's previous size).
  void Render(int width, int height);

  // The frame's pointer as RouteInput last routed it, for the script-built UI's tooltip and
  // inspector: the mouse's position while a mouse is present, the touches' positions in the
  // order they began, and the time step RouteInput was given (seconds). Copied at each
  // RouteInput, so it never reads an input state that has gone; nothing before the first.
  const Ui::InGameUiInput& UiInput() const noexcept { return m_uiInput; }

  // The input controller's HUD seam answered by this canvas: the pointer-over-UI question, text
  // input while an input field has the focus (the level's keys wait meanwhile); the joysticks and
  // the hub's own text-command question go to the hub set here (null: no joysticks). The hub
  // must outlive the presenter or be unset first.
  InputHud& Hud() noexcept { return m_hud; }
  void SetJoystickHud(InputHud* hub) noexcept { m_joystickHud = hub; }

 private:
  class CanvasHud final : public InputHud {
   public:
    explicit CanvasHud(HudPresenter& owner) : m_owner(&owner) {}
    bool IsPointerOverUi(std::int32_t pointerId) const override { return m_owner->IsPointerOverUi(pointerId); }
    bool IsCommandTextInputActive() const override {
      return m_owner->WantsTextInput() || (m_owner->m_joystickHud != nullptr && m_owner->m_joystickHud->IsCommandTextInputActive());
    }
    void OnJoystickButtonDown(std::int32_t id) override {
      if (m_owner->m_joystickHud != nullptr) m_owner->m_joystickHud->OnJoystickButtonDown(id);
    }
    void OnJoystickButtonUp(std::int32_t id) override {
      if (m_owner->m_joystickHud != nullptr) m_owner->m_joystickHud->OnJoystickButtonUp(id);
    }
    void FakeJoystickInput(float horizontal, float vertical, bool wasd, bool arrows) override {
      if (m_owner->m_joystickHud != nullptr) m_owner->m_joystickHud->FakeJoystickInput(horizontal, vertical, wasd, arrows);
    }

   private:
    HudPresenter* m_owner;
  };

  class RoutedInput final : public Ui::InGameUiInput {
   public:
    RoutedInput() { m_touches.reserve(Platform::Host::InputState::MaxTouches); }
    void Take(const Platform::Host::InputState& input, float deltaTime);
    std::optional<Platform::Vector2> PointerPosition() const override { return m_pointer; }
    std::vector<Platform::Vector2> TouchPositions() const override { return m_touches; }
    float DeltaTime() const override { return m_deltaTime; }

   private:
    std::optional<Platform::Vector2> m_pointer;
    std::vector<Platform::Vector2> m_touches;  // kept for its capacity
    float m_deltaTime = 0.0f;
  };

  // The own text engine behind a cache of the frame's texts: a text drawn with the same value,
  // style, rectangle, transform, alpha and clip as the text drawn in the same place of the
  // previous frame's order, while the atlas pages keep their textures, appends the triangles
  // laid out then instead of laying the text out again (which allocates).
  class TextCache final : public Platform::Canvas::TextDrawer {
   public:
    explicit TextCache(Platform::Text::TextEngine& engine) : m_engine(&engine) {}
    // Starts a frame: the engine's (retiring replaced pages) and the cache's walk.
    void BeginFrame();
    Platform::Canvas::TextMetrics Measure(std::string_view text, const Platform::Canvas::TextStyle& style, float width,
                                          float height) override {
      return m_engine->Measure(text, style, width, height);
    }
    Platform::Canvas::TextMetrics Append(std::string_view text, const Platform::Canvas::TextStyle& style, float x, float y,
                                         float width, float height, const Platform::Canvas::Affine2D& toScreen, float alpha,
                                         const Platform::Canvas::UiClip& clip, Platform::Canvas::UiDrawList& out) override;

   private:
    struct Entry {
      bool Valid = false;
      std::string Text;
      Platform::Canvas::TextStyle Style;
      float X = 0.0f, Y = 0.0f, Width = 0.0f, Height = 0.0f, Alpha = 0.0f;
      Platform::Canvas::Affine2D ToScreen;
      Platform::Canvas::UiClip Clip;
      std::uint64_t Pages = 0;  // the atlas pages' textures when it was laid out
      Platform::Canvas::TextMetrics Metrics;
      Platform::Text::TextLayout Layout;  // the text laid out in the entry's style, width and height
      std::vector<Platform::Canvas::UiVertex> Vertices;
      std::vector<Platform::Canvas::UiBatch> Batches;  // FirstVertex counted in Vertices
    };
    std::uint64_t PageSignature() const;

    Platform::Text::TextEngine* m_engine;
    std::vector<Entry> m_entries;  // in the order of the last frames' Append calls
    std::size_t m_next = 0;
  };

  Platform::Host::Renderer& m_renderer;
  std::unique_ptr<Platform::Canvas::Canvas> m_ownCanvas;
  Platform::Canvas::Canvas* m_canvas;
  std::unique_ptr<Platform::Text::TextEngine> m_ownText;
  std::unique_ptr<TextCache> m_textCache;
  Platform::Canvas::EventSystem m_events;
  Platform::Canvas::RenderTextureTargets m_renderTextures;
  FrameCameraRenderer m_frameCameras;
  Platform::Canvas::CanvasDrawer m_drawer;
  Platform::Canvas::UiDrawList m_list;
  struct Lifted {
    int Id = 0;
    bool OverUi = false;
  };
  std::array<Lifted, Platform::Host::InputState::MaxTouches> m_lifted{};  // fingers lifted this frame
  int m_liftedCount = 0;
  InputHud* m_joystickHud = nullptr;
  CanvasHud m_hud{*this};
  RoutedInput m_uiInput;
};

}  // namespace VORN::Engine::QVBridge
