// The local player's controls in a drawn level: the sample played through the level host on the
// recording backend with mouse events queued on the device, as a person at a window makes them.
// A left click on an own unit selects it (the recorded select command reaches the simulation),
// the cursor follows what the pointer is over, and the scripts' local player reaches the local
// input system.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "tests/Engine/Host/ControlledPlayTesting.h"
#include "vorn/engine/unit.pb.h"

namespace VORN::Engine::QVBridge {
namespace {

namespace pb = ::vorn::engine::proto;
using Common::FixedPointMath::FVector;
using Platform::Ecs::Entity;
using Platform::Host::InputEventType;

struct ControlledPlay : Testing::ControlledFramePlay {
  ControlledPlay() {
    play.loop.MainCamera().PixelWidth = 640;
    play.loop.MainCamera().PixelHeight = 360;
  }
  bool Selected(Entity e) {
    return Entities().HasComponent<Simulation::SelectableComponent>(e) &&
           Entities().GetComponentData<Simulation::SelectableComponent>(e).State == Simulation::SelectableState::Selected;
  }
};

bool ShowsCursor(const Platform::Host::RecordingBackend& backend, const Host::CursorImage& image) {
  return backend.Cursor().has_value() && backend.Cursor()->Picture.Width == image.Width &&
         backend.Cursor()->Picture.Pixels == image.Rgba;
}

TEST(LocalPlayerControlsInALevel, AClickSelectsAnOwnUnitAndTheCursorFollowsThePointer) {
  VORNPlayer::OverridingLevelSource = Testing::SampleSource();
  ControlledPlay p;
  p.play.host->Start();
  p.play.RunUntilTicks(1);
  ASSERT_TRUE(p.play.host->IsRunning()) << p.play.host->LoadError;
  ASSERT_NE(p.play.host->Controls(), nullptr);
  ASSERT_NE(p.play.host->Controls()->LocalInput(), nullptr);
  // Until a troop has come out of its barracks.
  std::optional<Entity> troop;
  for (int i = 0; i < 4000 && !troop; ++i) {
    p.Frame();
    troop = p.OwnUnit(pb::UnitComponent_UnitType_UNIT);
  }
  ASSERT_TRUE(troop) << "the sample has no own troop";
  p.Frames(30);
  p.GiveBodyBounds(*troop);
  ASSERT_FALSE(p.Selected(*troop));

  // Hovering over it shows the select-unit cursor.
  p.Mouse(InputEventType::MouseMove, 0, p.Position(*troop));
  p.Frames(4);
  EXPECT_TRUE(ShowsCursor(p.play.backend, p.play.host->Controls()->Selection().MouseSelectUnit));

  p.Mouse(InputEventType::MouseDown, 0, p.Position(*troop));
  p.Frames(2);
  p.Mouse(InputEventType::MouseUp, 0, p.Position(*troop));
  p.Frames(20);
  EXPECT_TRUE(p.Selected(*troop));

  // Off every unit the cursor is the default arrow again.
  FVector away = p.Position(*troop);
  away.x = away.x + Common::FixedPointMath::FP(6);
  p.Mouse(InputEventType::MouseMove, 0, away);
  p.Frames(4);
  EXPECT_TRUE(ShowsCursor(p.play.backend, p.play.host->Controls()->Selection().MouseDefault));
}

TEST(LocalPlayerControlsInALevel, ScriptsReachTheLocalInputSystemAndHeadlessGamesHaveNone) {
  {
    VORNPlayer::OverridingLevelSource = Testing::SampleSource();
    ControlledPlay p;
    p.play.host->Start();
    p.play.RunUntilTicks(1);
    ASSERT_TRUE(p.play.host->IsRunning()) << p.play.host->LoadError;
    LocalPlayerControls* controls = p.play.host->Controls();
    ASSERT_NE(controls, nullptr);
    Host::LocalInputSystem* local = controls->LocalInput();
    ASSERT_NE(local, nullptr);
    const std::size_t queued = local->QueuedEventCount();
    controls->EnqueueExitTargetingMode();
    controls->EnqueueActivateAbilityForUnit(7, Entity::Null());
    ASSERT_EQ(local->QueuedEventCount(), queued + 2);
    EXPECT_EQ(local->QueuedEvents().back().Type, Simulation::InputEventType::ActivateAbilityForUnit);
    EXPECT_EQ(local->QueuedEvents().back().AbilityId, 7);
    controls->SetMouseOverride(1, 0);
    controls->SetTouchUpOverride();
    EXPECT_TRUE(local->IsOverridden(Simulation::InputEventType::MouseRightButtonDown));
    EXPECT_TRUE(local->IsOverridden(Simulation::InputEventType::TouchUp));
    EXPECT_NE(Scripting::CameraApiHost::Current, nullptr);
    p.play.host->RemoveWorld();
    EXPECT_EQ(controls->LocalInput(), nullptr);
    EXPECT_EQ(Scripting::CameraApiHost::Current, nullptr);
  }
  // A game no frame loop draws keeps the placeholders.
  VORNPlayer::OverridingLevelSource = Testing::SampleSource();
  VORNPlayer headless;
  headless.WriteLoadingTimeFile = false;
  headless.Start();
  Testing::PumpLoad(headless);
  ASSERT_TRUE(headless.IsRunning()) << headless.LoadError;
  EXPECT_EQ(headless.Controls(), nullptr);
  EXPECT_EQ(dynamic_cast<Host::LocalInputSystem*>(
                headless.Game()->World().GetExistingPresentationSystem<Simulation::LocalInputSystem>()),
            nullptr);
  VORNPlayer::OverridingLevelSource.reset();
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
