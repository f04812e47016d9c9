#pragma once
// The HUD of `vorn play`: the built-in HUD asset loaded into the HUD presenter's canvas and its
// hub, which the level host binds like any scene's hub. The presenter draws the canvas over the
// scene and routes the pointer to it; this adds what fills the canvas.
//
// Update runs the HUD's tweens on the frame's unscaled time (they run while the game is paused)
// and then the hub's per-frame pass, after every per-frame update of the scene.

#include <memory>
#include <vector>

#include "Animation/Tweening/TweenEngine.h"
#include "Engine/Ui/Hud/HudAsset.h"
#include "Engine/Ui/Hud/UiManager.h"
#include "PlayEndScreen.h"
#include "PlayLoadingScreen.h"

namespace VORN::Platform {
class AssetCatalog;
}
namespace VORN::Platform::Host {
class Mixer;
class Renderer;
}
namespace VORN::Engine::QVBridge {
class HudPresenter;
}

namespace VORN::App {

class PlayHud {
 public:
  // Loads the HUD asset from the catalogue into the presenter's canvas, sized to the screen; a
  // HUD asset that cannot be read throws Engine::QVBridge::HudAssetError naming the file and
  // line, and nothing is made.
  PlayHud(Engine::QVBridge::HudPresenter& presenter, Platform::Host::Renderer& renderer, const Platform::AssetCatalog& catalog,
          Platform::Vector2 screenSize, Engine::Host::CameraController* cameraRig, Platform::Host::Mixer* mixer = nullptr);
  ~PlayHud();
  PlayHud(const PlayHud&) = delete;
  PlayHud& operator=(const PlayHud&) = delete;

  Engine::QVBridge::UiManager& Hub() noexcept { return *m_hub; }
  // The stand-alone game's end screen, over the HUD; made once, for the game controller to show.
  PlayEndScreen& AddEndScreen(std::function<void(const Engine::QVBridge::GameStats&)> playAgain,
                              std::function<void(const Engine::QVBridge::GameStats&)> quit);
  void Update(float unscaledDeltaTime);
  // The loading screen, over the HUD from its first frame until the level's game runs.
  PlayLoadingScreen& LoadingScreen() noexcept { return *m_loadingScreen; }

 private:
  Platform::Host::Renderer& m_renderer;
  std::vector<Platform::Host::TextureId> m_textures;  // the atlases' and the level's images'
  Animation::Tweening::TweenEngine m_tweens;
  std::unique_ptr<Engine::QVBridge::HudAsset> m_asset;
  std::unique_ptr<Engine::QVBridge::UiManager> m_hub;
  Platform::Canvas::Canvas& m_canvas;
  std::unique_ptr<PlayEndScreen> m_endScreen;
  std::unique_ptr<PlayLoadingScreen> m_loadingScreen;
};

}  // namespace VORN::App
