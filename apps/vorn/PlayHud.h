#pragma once
// The HUD of `vorn play`: the built-in HUD asset on a canvas the size of the frame, its hub
// (bound by the level host like any scene's hub), and the drawing of the canvas over the scene
// through the canvas drawer, the text engine and the renderer's UI pass.
//
// Update runs the HUD's tweens on the frame's unscaled time (they run while the game is paused)
// and then the hub's per-frame pass, after every per-frame update of the scene. Draw appends the
// canvas to one draw list, reused every frame, and hands it to the renderer.

#include <memory>

#include "Animation/Tweening/TweenEngine.h"
#include "Engine/Ui/Hud/HudAsset.h"
#include "Engine/Ui/Hud/UiManager.h"
#include "platform/canvas/CanvasDraw.h"
#include "platform/canvas/CanvasDrawer.h"
#include "platform/canvas/CanvasTree.h"
#include "platform/text/TextEngine.h"

namespace VORN::Platform {
class AssetCatalog;
}

namespace VORN::App {

class PlayHud {
 public:
  // Loads the HUD asset from the catalogue; a HUD asset that cannot be read throws
  // Engine::QVBridge::HudAssetError naming the file and line, and nothing is made.
  PlayHud(Platform::Host::Renderer& renderer, const Platform::AssetCatalog& catalog, Platform::Vector2 screenSize,
          Engine::Host::CameraController* cameraRig, bool developerSwitch);
  ~PlayHud();

  Engine::QVBridge::UiManager& Hub() noexcept { return *m_hub; }
  void Update(float unscaledDeltaTime);
  void Draw(Platform::Host::Renderer& renderer);

 private:
  Platform::Host::Renderer& m_renderer;
  std::vector<Platform::Host::TextureId> m_textures;
  Platform::Canvas::Canvas m_canvas;
  Platform::Text::TextEngine m_text;
  Animation::Tweening::TweenEngine m_tweens;
  std::unique_ptr<Engine::QVBridge::HudAsset> m_asset;
  std::unique_ptr<Engine::QVBridge::UiManager> m_hub;
  Platform::Canvas::CanvasDrawer m_drawer;
  Platform::Canvas::UiDrawList m_list;
};

}  // namespace VORN::App
