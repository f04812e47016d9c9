#pragma once
// A drawn level with the local player's controls, as the level host's input tests play it: the
// host in a frame loop on the recording backend (Testing::FramePlay) with a camera rig on the
// loop's main camera and the input controller over the loop's device, bound to the host's local
// input system. Each frame runs the loop, then the rig and the input controller, as `vorn play`
// does; the tests queue device events on play.backend. The host is made, not started: a test
// sets the level source and the host's options, then starts it.

#include <memory>

#include "Engine/Host/Camera/CameraController.h"
#include "Engine/Host/Input/LocalInputSystem.h"
#include "Engine/Host/LocalPlayerControls.h"
#include "platform/ecs/EntityManager.h"
#include "platform/ecs/World.h"
#include "tests/Engine/Host/HostTesting.h"

namespace VORN::Engine::QVBridge::Testing {

struct ControlledFramePlay {
  // `hud`: what the input controller asks of the HUD (none: no HUD); it must outlive the play.
  explicit ControlledFramePlay(InputHud* hud = nullptr) {
    HostScene scene;
    scene.Time = &play.loop.Time();
    scene.Platform = &play.platform;
    scene.Device = &play.device;
    scene.Camera = &rig;
    scene.Input = &input;
    scene.Backend = &play.backend;
    if (hud != nullptr) input.SetHud(hud);
    play.host = std::make_unique<VORNPlayer>(scene);
    play.host->RandomSeed = 5;
    play.host->WriteLoadingTimeFile = false;
  }
  ~ControlledFramePlay() {
    play.host.reset();
    VORNPlayer::OverridingLevelSource.reset();
  }
  ControlledFramePlay(const ControlledFramePlay&) = delete;
  ControlledFramePlay& operator=(const ControlledFramePlay&) = delete;

  void Frame() {
    play.loop.RunFrame();
    play.clock.Advance(1.0 / 60.0);
    rig.Update();
    input.Update();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  Simulation::HeadlessGame& Game() { return *play.host->Game(); }
  Platform::Ecs::EntityManager& Entities() { return Game().World().SimulationWorld().EntityManager(); }

  FramePlay play{60};
  Host::CameraController rig{&play.loop.MainCamera(), &play.loop.Time()};
  LocalPlayerInput input{play.loop.Input(), rig, true, [this]() -> Host::LocalInputSystem* {
                           return play.host && play.host->Controls() ? play.host->Controls()->LocalInput() : nullptr;
                         }};
};

}  // namespace VORN::Engine::QVBridge::Testing
