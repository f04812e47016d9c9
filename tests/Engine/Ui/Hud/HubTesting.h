#pragma once
// The HUD tests' fixtures: the sample's HUD asset on a canvas with the hub over it (Hud, from
// HudTesting.h), and a drawn game of the sample level bound to that hub by the level host
// (HubPlay), whose frames run the scene's updates and then the hub's pass.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Animation/Tweening/TweenEngine.h"
#include "Engine/Data/Loading/CustomMedia.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Ui/Hud/HudAsset.h"
#include "Engine/Ui/Hud/UiManager.h"
#include "Engine/Ui/State/UiStateSystem.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/prefs/PersistentData.h"
#include "platform/prefs/Preferences.h"
#include "tests/Engine/Host/HostTesting.h"
#include "tests/Engine/Ui/Hud/HudTesting.h"

namespace VORN::Engine::QVBridge::HubTesting {

struct HubPlay {
  struct Options {
    // The game calls each wave as soon as it waits to be called (off: the player does).
    bool CallWaves = true;
    std::optional<LevelSource> Source;  // none: the sample
    // The hub's uploader of the level's own images; none: they draw as colours.
    HudAsset::TextureUploader UploadTexture;
    // The catalogue's art the level may declare (it must outlive the play); none: nothing loads.
    const ResourceCollection* Resources = nullptr;
    Platform::Vector2 Screen = {1334.0f, 750.0f};  // the HUD canvas's screen
  };
  explicit HubPlay(bool callWaves = true, Platform::Vector2 screen = {1334.0f, 750.0f})
      : HubPlay(WithCallWaves(callWaves, screen)) {}
  static Options WithCallWaves(bool callWaves, Platform::Vector2 screen = {1334.0f, 750.0f}) {
    Options options;
    options.CallWaves = callWaves;
    options.Screen = screen;
    return options;
  }
  explicit HubPlay(Options options) : hud(options.Screen, nullptr, std::move(options.UploadTexture)) {
    VORNPlayer::OverridingLevelSource = options.Source ? *options.Source : Testing::SampleSource();
    play.host->RandomSeed = 5;
    play.host->CallWaves = options.CallWaves;
    play.host->Resources = options.Resources;
    play.host->WriteLoadingTimeFile = false;
    play.host->Start();
    while (!play.host->LoadFailed() && !play.host->IsRunning()) Frames(1);
  }
  ~HubPlay() {
    play.host.reset();
    VORNPlayer::OverridingLevelSource.reset();
  }
  // One rendered frame: the scene's updates, then the hub's pass.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      play.loop.RunFrame();
      play.clock.Advance(1.0 / 60.0);
      hud.hub->LateUpdate();
    }
  }
  Ui::UiStateSystem& Ui() { return *Ui::FindUiStateSystem(play.host->Game()->World()); }
  const Ui::PlayerFrame& PlayerFrame() {
    for (const auto& [id, frame] : Ui().UiFrames())
      if (frame->Type == Ui::UiFrameType::PlayerFrame) return static_cast<const Ui::PlayerFrame&>(*frame);
    throw std::logic_error("no player frame");
  }
  // The first unit of the game, once there is one.
  Platform::Ecs::Entity AnyUnit() {
    auto& entities = play.host->Game()->World().SimulationWorld().EntityManager();
    for (int i = 0; i < 600; ++i) {
      const auto units = entities.CreateEntityQuery<Simulation::Components::UnitComponent>().ToEntityArray();
      if (!units.empty()) return units.front();
      Frames(1);
    }
    throw std::logic_error("no unit in ten seconds");
  }

  Hud hud;
  Testing::FramePlay play{60, [this] {
    HostScene scene;
    scene.Hud = hud.hub.get();
    return scene;
  }()};
};

inline Ui::UiCommand Command(Ui::UiCommandType type, std::int32_t typeId, Platform::Ecs::Entity e) {
  Ui::UiCommand command;
  command.Type = type;
  command.TypeId = typeId;
  command.BindingEntity = e;
  return command;
}

}  // namespace VORN::Engine::QVBridge::HubTesting
