#pragma once
// The development overlays `vorn play` shows on request, on a canvas of their own drawn over the
// HUD: the engine log as a list of lines, newest on top (--log-view), and the screen statistics
// (--screen-stats: the resolution, the frames of the last whole second and the level world's
// own presentation rate).

#include <functional>
#include <memory>

#include "Engine/Host/HudPresenter.h"
#include "Shell/Debug/DebugOverlays.h"
#include "platform/canvas/CanvasTree.h"
#include "platform/host/Renderer.h"

namespace VORN::App {

class PlayDebugOverlays {
 public:
  // `worldFps`: the level world's presentation rate, 0 without a world.
  PlayDebugOverlays(Platform::Host::Renderer& renderer, Platform::Vector2 screen, bool logView, bool screenStats,
                    std::function<int()> worldFps);
  ~PlayDebugOverlays();
  PlayDebugOverlays(const PlayDebugOverlays&) = delete;
  PlayDebugOverlays& operator=(const PlayDebugOverlays&) = delete;

  // One rendered frame: the queued log lines and the statistics.
  void Update(float deltaTime, const BrackMoor::ScreenStats::Screen& screen);
  // Draws the overlays' canvas (the frame loop's GUI pass, after the HUD).
  void Render(int width, int height) { m_presenter.Render(width, height); }

 private:
  Platform::Canvas::Canvas m_canvas;
  Engine::QVBridge::HudPresenter m_presenter;
  Platform::Canvas::Node* m_list = nullptr;
  std::unique_ptr<BrackMoor::LogViewer> m_log;
  std::unique_ptr<BrackMoor::ScreenStats> m_stats;
};

}  // namespace VORN::App
