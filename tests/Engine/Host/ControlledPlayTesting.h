#pragma once
// A drawn level with the local player's controls, as the level host's input tests play it: the
// host in a frame loop on the recording backend (Testing::FramePlay) with a camera rig on the
// loop's main camera and the input controller over the loop's device, bound to the host's local
// input system. Each frame runs the loop, then the rig and the input controller, as `vorn play`
// does; the tests queue device events on play.backend (Mouse points at a ground point). The host
// is made, not started: a test sets the level source and the host's options, then starts it.

#include <cstdint>
#include <memory>
#include <optional>

#include "Engine/Host/Camera/CameraController.h"
#include "Engine/Host/Input/LocalInputSystem.h"
#include "Engine/Host/LocalPlayerControls.h"
#include "Engine/Presentation/Actors/ModelActorComponents.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Units/UnitPresentationComponents.h"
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
  Common::FixedPointMath::FVector Position(Platform::Ecs::Entity e) {
    return Entities().GetComponentData<Simulation::Components::PositionComponent>(e).Value;
  }
  // Queues a mouse move to the window point (pixels from the top-left) showing a ground point
  // and, for another event type, that event there.
  void Mouse(Platform::Host::InputEventType type, std::int32_t button, Common::FixedPointMath::FVector ground) {
    using Platform::Host::InputEvent;
    const Platform::Vector3 world{ground.x.AsFloat(), ground.y.AsFloat(), ground.z.AsFloat()};
    const Platform::Vector3 screen = play.loop.MainCamera().WorldToScreenPoint(world);
    const float y = static_cast<float>(play.loop.MainCamera().PixelHeight) - screen.y;
    play.backend.QueueEvent(InputEvent{Platform::Host::InputEventType::MouseMove, 0, screen.x, y, 0.0f});
    if (type != Platform::Host::InputEventType::MouseMove) play.backend.QueueEvent(InputEvent{type, button, screen.x, y, 0.0f});
  }
  // An own unit of the given kind that the player may select.
  std::optional<Platform::Ecs::Entity> OwnUnit(::vorn::engine::proto::UnitComponent_UnitType kind) {
    using namespace Simulation::Components;
    Platform::Ecs::EntityManager& entities = Entities();
    for (Platform::Ecs::Entity e : entities.CreateEntityQuery<UnitComponent>().ToEntityArray()) {
      if (!entities.HasComponent<UnitStatsComponent>(e) || !entities.HasComponent<PositionComponent>(e)) continue;
      const auto unit = entities.GetComponentData<UnitComponent>(e);
      if (unit.PlayerId == Game().Level().CurrentPlayerId && unit.UnitType() == kind &&
          entities.GetComponentData<UnitStatsComponent>(e).CanBeSelected())
        return e;
    }
    return std::nullopt;
  }
  // The recording renderers have no model art, so bodies have no bounds to pick; the test gives
  // the unit's body the radius its model would.
  void GiveBodyBounds(Platform::Ecs::Entity unit) {
    Platform::Ecs::EntityManager& actors = Game().World().PresentationWorld().EntityManager();
    for (Platform::Ecs::Entity a : actors.CreateEntityQuery<Presentation::ActorComponent>().ToEntityArray()) {
      auto actor = actors.GetComponentData<Presentation::ActorComponent>(a);
      if (actor.SourceEntity != unit || !actor.IsUnitBody || !actors.HasComponent<Presentation::ModelActorComponent>(a)) continue;
      actor.BoundRadius = 1.0f;
      actors.SetComponentData(a, actor);
      auto model = actors.GetComponentData<Presentation::ModelActorComponent>(a);
      if (model.ModelScale == 0.0f) model.ModelScale = 1.0f;
      actors.SetComponentData(a, model);
    }
  }

  FramePlay play{60};
  Host::CameraController rig{&play.loop.MainCamera(), &play.loop.Time()};
  LocalPlayerInput input{play.loop.Input(), rig, true, [this]() -> Host::LocalInputSystem* {
                           return play.host && play.host->Controls() ? play.host->Controls()->LocalInput() : nullptr;
                         }};
};

}  // namespace VORN::Engine::QVBridge::Testing
