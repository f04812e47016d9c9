/*
 * Assembles a playable level session and takes it apart again. The constructor sets the
 * process-wide level source, then joins view, HUD, host and controller before starting the host.
 * Frames and input events go to the same backend, the drawn one if it exists.
 */
#include "tests/apps/SampleViewTesting.h"

#include "Engine/Host/GameController/LevelGameController.h"
#include "Engine/Host/HudPresenter.h"
#include "apps/vorn/BundledFolder.h"
#include "apps/vorn/PlayGameController.h"
#include "apps/vorn/PlayHud.h"
#include "platform/host/egl/EglBackend.h"

namespace VORN::Testing {

// Backend() is called while loop is being initialised, so both backends must stay declared before
// loop in the class.
SampleView::SampleView(Platform::Host::ScreenSize size, std::string level, bool callWaves, bool portrait, bool drawn, float speed,
                       std::string packages, std::uint32_t seed)
    : backend(size),
      drawnBackend(drawn ? Platform::Host::EglBackend::Create({size, {}, std::nullopt}) : nullptr),
      loop(Backend(), clock, *this) {
  App::LoadBundledLanguageSource();
  loop.MainCamera().PixelWidth = size.Width;
  loop.MainCamera().PixelHeight = size.Height;
  view.emplace(Backend(), loop, *catalog, collection, App::LevelViewOptions{false, true});
  // This static is shared by the process, so a second SampleView alive at the same time would
  // replace it; the destructor clears it.
  Engine::QVBridge::VORNPlayer::OverridingLevelSource =
      Engine::QVBridge::StandAloneSource(level, packages, Engine::QVBridge::LevelOrigin::Bundled);
  Engine::QVBridge::VORNPlayer::OverridingLevelSource->PortraitMode = portrait;
  if (speed != 1.0f) Engine::QVBridge::VORNPlayer::OverridingLevelSource->OverrideUpdateFrequency = speed;
  hud = view->MakeHud();
  host = std::make_unique<Engine::QVBridge::VORNPlayer>(view->Scene(hud.get()));
  view->Attach(*host, hud.get());
  host->RandomSeed = seed;
  host->CallWaves = callWaves;
  host->WriteLoadingTimeFile = false;
  host->RecordReplay = true;
  // Commands() reads the replay back under this same name.
  host->RecordPath = data.Path() / "game.replay";
  controller = std::make_unique<App::PlayGameController>(scenes, result);
  controller->Inner().Start(nullptr, host.get());
  hud->Hub().SetGameController(controller.get());
  controller->SetEndScreen(&hud->AddEndScreen([this](const Engine::QVBridge::GameStats& stats) { controller->Restart(stats); },
                                              [this](const Engine::QVBridge::GameStats&) { scenes.Quit(); }));
  host->Start();
}

SampleView::~SampleView() {
  // Detach comes first, while host and HUD still exist. The HUD goes before the controller because
  // its hub holds a raw pointer to it; default member destruction would end the controller first.
  view->Detach();
  host.reset();
  hud.reset();
  controller.reset();
  Engine::QVBridge::VORNPlayer::OverridingLevelSource.reset();
}

Platform::Host::HostBackend& SampleView::Backend() {
  return drawnBackend ? static_cast<Platform::Host::HostBackend&>(*drawnBackend) : backend;
}

void SampleView::QueueEvent(const Platform::Host::InputEvent& event) {
  if (drawnBackend) drawnBackend->Device().QueueEvent(event);
  else backend.QueueEvent(event);
}

Platform::Canvas::Canvas& SampleView::Canvas() { return view->Presenter().Canvas(); }

}  // namespace VORN::Testing
