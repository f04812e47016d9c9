/*
 * Lends one LevelView, made on the first Open and kept, to one level after another. Open must come
 * before Attach, which uses the view unchecked and passes it the HUD that Open made. Detach takes
 * down the overlay and the view's link to the level, and Close then frees the HUD, so the next
 * level starts without one.
 */
#include "apps/vorn/ShellLevelPresenter.h"

#include "Engine/Host/GameController/LevelGameController.h"
#include "Engine/Host/VORNPlayer.h"
#include "apps/vorn/PlayHud.h"

namespace VORN::App {

namespace Host = Platform::Host;
namespace Canvas = Platform::Canvas;

ShellLevelPresenter::ShellLevelPresenter(Host::HostBackend& backend, Host::FrameLoop& loop, Platform::AssetCatalog& art,
                                         bool headless, Canvas::Canvas& canvas, bool developer)
    : m_backend(backend), m_loop(loop), m_art(art), m_collection(Engine::QVBridge::ResourceCollection::FromCatalog(art)),
      m_headless(headless), m_canvas(canvas), m_developer(developer) {}

// Defaulted here, where PlayHud is a complete type: the header only declares it, and unique_ptr
// needs the full type to delete it.
ShellLevelPresenter::~ShellLevelPresenter() = default;

Engine::QVBridge::HostScene ShellLevelPresenter::Open() {
  if (!m_view) m_view.emplace(m_backend, m_loop, m_art, m_collection, LevelViewOptions{m_developer, true});
  // A view without a HUD leaves m_hub null after a Close, so HudReportsEnd() answers false.
  if (m_view->HasHud()) m_hub = m_view->MakeHud();
  return m_view->Scene(m_hub.get());
}

void ShellLevelPresenter::Attach(Engine::QVBridge::VORNPlayer& host, Scenes::LevelPlayer::GameController& controller) {
  m_view->Attach(host, m_hub.get());
  if (m_hub) m_hub->Hub().SetGameController(&controller);
  // The level scene's prop-layer overlay (the "ShowPropLayerInfo" debug switch), over the
  // level's top-left corner; it lives as long as this level.
  Canvas::Node& text = m_canvas.Root().CreateChild("PropLayerInfo");
  text.Transform.AnchorMin = {0.0f, 1.0f};
  text.Transform.AnchorMax = {0.0f, 1.0f};
  text.Transform.Pivot = {0.0f, 1.0f};
  text.Transform.AnchoredPosition = {12.0f, -160.0f};
  text.Transform.SizeDelta = {420.0f, 320.0f};
  text.TextComponent.emplace();
  text.TextComponent->Style.FontSize = 24.0f;
  text.TextComponent->Style.Color = {1.0f, 1.0f, 0.4f, 1.0f};
  text.TextComponent->Style.RichText = false;
  text.TextComponent->Style.OutlineWidth = 0.2f;
  // Keeps the text from catching pointer input meant for what lies beneath it.
  text.TextComponent->RaycastTarget = false;
  m_propLayerText = text.Handle();
  // The placement is looked up through `host` at each call, not stored, so `host` must outlive
  // m_propLayers; Detach ends that use.
  m_propLayers.emplace(text, [&host]() -> const TileSystem::PropPlacementControl* { return host.Props().Placement(); });
}

void ShellLevelPresenter::Detach() noexcept {
  // The overlay goes before the text node it was built on.
  m_propLayers.reset();
  if (Canvas::Node* text = m_propLayerText.Get()) m_canvas.Destroy(*text);
  if (m_view) m_view->Detach();
}

void ShellLevelPresenter::UpdateOverlays() {
  if (m_propLayers) m_propLayers->Update();
}

void ShellLevelPresenter::Close() noexcept { m_hub.reset(); }

}  // namespace VORN::App
