#pragma once
// The performance overlay's immediate-mode GUI in `vorn play`: each frame's GUI pass lays the
// overlay's button row and labels out from the top-left corner of the screen, draws them and the
// graph's quads as UI triangles over everything (after the HUD), and answers a button whose
// rectangle the frame's left click landed in. Text goes through the HUD presenter's text
// drawer. The renderer and the text drawer must outlive it.

#include <string_view>

#include "Engine/Host/Debug/PerformanceOverlay.h"
#include "platform/canvas/CanvasDraw.h"
#include "platform/canvas/TextDrawer.h"
#include "platform/host/Input.h"
#include "platform/host/Renderer.h"

namespace VORN::App {

class PerformanceOverlayGui final : public Engine::QVBridge::OverlayGui {
 public:
  PerformanceOverlayGui(Platform::Host::Renderer& renderer, Platform::Canvas::TextDrawer& texts)
      : m_renderer(renderer), m_texts(texts) {}

  // One pass over a screen of width x height pixels; `input` gives the frame's click (none:
  // no click).
  void Begin(float width, float height, const Platform::Host::InputState* input);
  // Draws what the pass laid out.
  void End();

  float ScreenWidth() const override { return m_width; }
  float ScreenHeight() const override { return m_height; }
  bool Repaint() const override { return true; }
  void BeginButtonRow(int fontSize) override;
  bool Button(std::string_view label) override;
  void EndButtonRow() override;
  void Label(std::string_view text, int fontSize) override;
  void Quads(const Engine::QVBridge::GuiRect& rect, const std::vector<Engine::QVBridge::GraphQuad>& quads) override;

 private:
  // A quad given from the top-left corner, drawn in the screen's bottom-left pixels.
  void Fill(float x, float top, float width, float height, Platform::Host::Color color);
  float Text(std::string_view text, float x, float top, float height, int fontSize, Platform::Host::Color color, bool bold);

  Platform::Host::Renderer& m_renderer;
  Platform::Canvas::TextDrawer& m_texts;
  Platform::Canvas::UiDrawList m_list;
  float m_width = 0.0f, m_height = 0.0f;
  bool m_clicked = false;
  Platform::Vector2 m_click{};  // from the top-left corner
  float m_rowX = 0.0f, m_rowHeight = 0.0f, m_cursorY = 0.0f;
  int m_rowFont = 16;
};

}  // namespace VORN::App
