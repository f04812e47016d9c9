#pragma once
// The level scene's level drawn in the shell's window: the scene pieces of `vorn play`, made at
// the first level and kept for the next, each level with its own HUD, which reports the end of
// the game to the level's game controller. The frame loop's fixed steps tick it (a drawn game
// admits its ticks by the frames' time, so --level-steps fast-forwards only an undrawn level).

#include <memory>
#include <optional>

#include "Engine/Host/ResourceCollection.h"
#include "Shell/Debug/DebugOverlays.h"
#include "Shell/Levels/LevelLaunch.h"
#include "apps/vorn/LevelView.h"
#include "platform/canvas/CanvasTree.h"

namespace VORN::App {

class PlayHud;

class ShellLevelPresenter final : public BrackMoor::LevelPresenter {
 public:
  ShellLevelPresenter(Platform::Host::HostBackend& backend, Platform::Host::FrameLoop& loop, Platform::AssetCatalog& art,
                      bool headless, Platform::Canvas::Canvas& canvas, bool developer);
  ~ShellLevelPresenter() override;

  // The view while a level is drawn in it; none between levels.
  LevelView* Drawn() noexcept { return m_view && m_view->Attached() != nullptr ? &*m_view : nullptr; }
  Platform::AssetCatalog& Art() const noexcept { return m_art; }

  Engine::QVBridge::HostScene Open() override;
  void Attach(Engine::QVBridge::VORNPlayer& host, Scenes::LevelPlayer::GameController& controller) override;
  void Detach() noexcept override;
  // Once a rendered frame while a level is drawn.
  void UpdateOverlays();
  void Close() noexcept override;
  bool HudReportsEnd() const override { return m_hub != nullptr; }
  bool TicksLevel() const override { return true; }
  Platform::AssetCatalog* Catalog() const override { return &m_art; }

 private:
  Platform::Host::HostBackend& m_backend;
  Platform::Host::FrameLoop& m_loop;
  Platform::AssetCatalog& m_art;
  const Engine::QVBridge::ResourceCollection m_collection;
  bool m_headless;
  Platform::Canvas::Canvas& m_canvas;
  bool m_developer;  // developer mode: the camera's debug bounds
  std::optional<LevelView> m_view;
  std::unique_ptr<PlayHud> m_hub;
  Platform::Canvas::NodeHandle m_propLayerText;
  std::optional<BrackMoor::PropLayerInfo> m_propLayers;
};

}  // namespace VORN::App
