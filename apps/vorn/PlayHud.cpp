#include "PlayHud.h"

#include <utility>

#include "Engine/Host/HudPresenter.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/host/Renderer.h"

namespace VORN::App {

PlayHud::PlayHud(Engine::QVBridge::HudPresenter& presenter, Platform::Host::Renderer& renderer,
                 const Platform::AssetCatalog& catalog, Platform::Vector2 screenSize, Engine::Host::CameraController* cameraRig,
                 Platform::Host::Mixer* mixer)
    : m_renderer(renderer), m_canvas(presenter.Canvas()) {
  Platform::Canvas::Canvas& canvas = m_canvas;
  // The hub fits the canvas to the screen's shape as it sets up.
  canvas.SetScreenSize(screenSize);
  // The HUD's atlases and the level's own images: the textures are this HUD's, destroyed with it.
  const Engine::QVBridge::HudAsset::TextureUploader upload = [this](const Platform::Host::ImageView& image) {
    const Platform::Host::TextureId id = m_renderer.CreateTexture(image, Platform::Host::TextureFilter::Bilinear);
    if (id != 0) m_textures.push_back(id);
    return id;
  };
  m_asset = Engine::QVBridge::HudAsset::Load(catalog, canvas.Root(), upload);
  Engine::QVBridge::UiManager::Setup setup;
  setup.Canvas = &canvas;
  setup.Asset = m_asset.get();
  setup.Tweens = &m_tweens;
  setup.CameraRig = cameraRig;
  setup.Mixer = mixer;  // the HUD's own sounds (button clicks, the tower menu, the wave calls)
  setup.Input = &presenter.UiInput();  // the pointer the presenter routes, for the script-built UI
  setup.UploadTexture = upload;
  m_hub = std::make_unique<Engine::QVBridge::UiManager>(setup);
  // The in-game pages wait for the level: the top and bottom bars lie folded and the wave
  // buttons hidden, as the hub's show animation starts them, until the loaded level's
  // OnLevelLoaded unfolds them. A world that binds no hub (the simple world) never shows them.
  m_hub->FoldInGameUi();
  m_loadingScreen = std::make_unique<PlayLoadingScreen>(canvas.Root());
}

PlayHud::~PlayHud() {
  m_loadingScreen.reset();
  m_endScreen.reset();
  m_hub.reset();
  // The HUD leaves the presenter's canvas before its atlases' textures go.
  if (Platform::Canvas::Node* root = m_asset->Root()) root->OwnerCanvas().Destroy(*root);
  for (const Platform::Host::TextureId id : m_textures) m_renderer.DestroyTexture(id);
}

PlayEndScreen& PlayHud::AddEndScreen(std::function<void(const Engine::QVBridge::GameStats&)> playAgain,
                                     std::function<void(const Engine::QVBridge::GameStats&)> quit) {
  if (!m_endScreen) m_endScreen = std::make_unique<PlayEndScreen>(m_canvas.Root(), std::move(playAgain), std::move(quit));
  return *m_endScreen;
}

void PlayHud::Update(float unscaledDeltaTime) {
  m_tweens.Update(unscaledDeltaTime);
  m_hub->LateUpdate();
}

}  // namespace VORN::App
