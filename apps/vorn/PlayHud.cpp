#include "PlayHud.h"

#include "platform/assets/AssetCatalog.h"
#include "platform/host/Renderer.h"

namespace VORN::App {

PlayHud::PlayHud(Platform::Host::Renderer& renderer, const Platform::AssetCatalog& catalog, Platform::Vector2 screenSize,
                 Engine::Host::CameraController* cameraRig, bool developerSwitch)
    : m_renderer(renderer), m_canvas(screenSize), m_drawer(Platform::Canvas::GeometryImageSink()) {
  m_text.SetRenderer(&renderer);
  m_canvas.SetTextDrawer(&m_text);
  m_asset = Engine::QVBridge::HudAsset::Load(catalog, m_canvas.Root(), [this](const Platform::Host::ImageView& image) {
    const Platform::Host::TextureId id = m_renderer.CreateTexture(image, Platform::Host::TextureFilter::Bilinear);
    if (id != 0) m_textures.push_back(id);
    return id;
  });
  Engine::QVBridge::UiManager::Setup setup;
  setup.Canvas = &m_canvas;
  setup.Asset = m_asset.get();
  setup.Tweens = &m_tweens;
  setup.CameraRig = cameraRig;
  setup.DeveloperSwitch = developerSwitch;
  m_hub = std::make_unique<Engine::QVBridge::UiManager>(setup);
}

PlayHud::~PlayHud() {
  m_hub.reset();
  m_text.SetRenderer(nullptr);
  for (const Platform::Host::TextureId id : m_textures) m_renderer.DestroyTexture(id);
}

void PlayHud::Update(float unscaledDeltaTime) {
  m_tweens.Update(unscaledDeltaTime);
  m_hub->LateUpdate();
}

void PlayHud::Draw(Platform::Host::Renderer& renderer) {
  m_text.BeginFrame();
  m_list.Clear();
  m_drawer.Draw(m_canvas, m_list);
  if (!m_list.Empty()) renderer.DrawUi(m_list.Vertices(), m_list.Batches());
}

}  // namespace VORN::App
