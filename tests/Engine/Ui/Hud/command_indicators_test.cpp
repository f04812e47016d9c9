// The command markers over the sample's HUD asset: one marker per kind, moved and restarted by a
// second order, expiring on the presentation's scaled time, looping until hidden; and in a drawn
// game of the sample, reached by the ability system's feedback to manual casts and timed by the
// game's own clock (paused, double speed).

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Engine/Host/Input/LocalInputSystem.h"
#include "Engine/Simulation/Combat/AbilitySystem.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Movement/MovementComponents.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Ui/Hud/CommandIndicators.h"
#include "tests/Engine/Ui/Hud/HubTesting.h"

namespace VORN::Engine::QVBridge {
namespace {

using HubTesting::Hud;
using HubTesting::HubPlay;
using Platform::Canvas::Node;

TEST(CommandIndicators, ASecondOrderMovesTheOneMarkerRestartsItAndResetsItsLifetime) {
  Hud hud;
  CommandIndicator& move = hud.hub->CommandMoveIndicator();
  EXPECT_EQ(move.Marker(), nullptr);
  hud.hub->ShowCommandMove({-100.0f, 50.0f, 0.0f});
  Node* marker = move.Marker();
  ASSERT_NE(marker, nullptr);
  EXPECT_TRUE(marker->ActiveSelf());
  EXPECT_NEAR(marker->WorldPosition().x, 567.0f, 0.01f);
  EXPECT_NEAR(marker->WorldPosition().y, 425.0f, 0.01f);
  EXPECT_EQ(marker->Transform.LocalScale.x, 0.0f) << "the marker grows from nothing";

  move.Update(0.2f);
  hud.tweens.Update(0.2f);
  EXPECT_NEAR(move.RemainingTime(), move.TotalTime() - 0.2f, 1e-6f);
  hud.hub->ShowCommandMove({30.0f, 0.0f, 0.0f});
  EXPECT_EQ(move.PlayingCount(), 1u);
  EXPECT_EQ(move.Marker(), marker) << "the same marker, moved";
  EXPECT_EQ(move.RemainingTime(), move.TotalTime());
  EXPECT_NEAR(marker->WorldPosition().x, 697.0f, 0.01f);
  EXPECT_EQ(marker->Transform.LocalScale.x, 0.0f) << "its animation starts again";
  hud.tweens.Update(CommandIndicator::PlayTime);
  EXPECT_NEAR(marker->Transform.LocalScale.x, 1.0f, 1e-5f);

  // The three kinds are apart: a failed order leaves the move marker alone.
  hud.hub->ShowCommandFail({0.0f, 0.0f, 0.0f});
  EXPECT_NE(hud.hub->CommandFailIndicator().Marker(), marker);
  EXPECT_EQ(move.Marker(), marker);
  EXPECT_EQ(move.Pool()->FreeCount(), 0u);
}

TEST(CommandIndicators, AMarkerExpiresAfterItsTotalTimeOfScaledTimeOnly) {
  Hud hud;
  CommandIndicator& fail = hud.hub->CommandFailIndicator();
  hud.hub->ShowCommandFail({0.0f, 0.0f, 0.0f});
  Node* marker = fail.Marker();
  ASSERT_NE(marker, nullptr);
  // No time passes while paused, nor for a step that is negative or not a number.
  for (const float step : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    fail.Update(step);
  EXPECT_EQ(fail.RemainingTime(), fail.TotalTime());
  for (int i = 0; i < 9; ++i) fail.Update(fail.TotalTime() / 10.0f);
  EXPECT_EQ(fail.PlayingCount(), 1u);
  EXPECT_TRUE(marker->ActiveSelf());
  fail.Update(fail.TotalTime() / 10.0f + 1e-4f);
  EXPECT_EQ(fail.PlayingCount(), 0u);
  EXPECT_FALSE(marker->ActiveSelf());
  EXPECT_EQ(fail.Pool()->FreeCount(), 1u);
  // The next order takes the piece back from the pool.
  hud.hub->ShowCommandFail({1.0f, 0.0f, 0.0f});
  EXPECT_EQ(fail.Marker(), marker);
  EXPECT_EQ(fail.Pool()->FreeCount(), 0u);
}

TEST(CommandIndicators, ALoopingMarkerReplaysUntilHidden) {
  Hud hud;
  CommandIndicator& rally = hud.hub->CommandRallyIndicator();
  rally.SetLoop(true);
  hud.hub->ShowCommandRally({0.0f, 0.0f, 0.0f});
  Node* marker = rally.Marker();
  for (int i = 0; i < 50; ++i) {
    rally.Update(0.3f);
    hud.tweens.Update(0.3f);
  }
  EXPECT_EQ(rally.Marker(), marker);
  EXPECT_TRUE(marker->ActiveSelf());
  EXPECT_GT(rally.RemainingTime(), 0.0f);
  rally.Hide();
  EXPECT_EQ(rally.PlayingCount(), 0u);
  EXPECT_FALSE(marker->ActiveSelf());
  EXPECT_EQ(rally.Pool()->FreeCount(), 1u);
  EXPECT_EQ(hud.tweens.Count(), 0u) << "hiding stops the animation";
  rally.Hide();
}

TEST(CommandIndicators, WithoutATemplateOrAfterItsPieceWentNothingBreaks) {
  Hud hud;
  CommandIndicator none(*hud.hub, nullptr, -3.0f);
  EXPECT_EQ(none.TotalTime(), CommandIndicator::DefaultTotalTime);
  none.Show({0.0f, 0.0f, 0.0f});
  none.Update(1.0f);
  none.Hide();
  EXPECT_EQ(none.PlayingCount(), 0u);

  // The marker destroyed with its layer: the next update drops it, the next order makes nothing
  // from a template that went with it.
  CommandIndicator& move = hud.hub->CommandMoveIndicator();
  hud.hub->ShowCommandMove({0.0f, 0.0f, 0.0f});
  hud.canvas.Destroy(hud.At("WorldUi/InGameObjectsLayer"));
  move.Update(0.1f);
  EXPECT_EQ(move.PlayingCount(), 0u);
  hud.hub->ShowCommandMove({0.0f, 0.0f, 0.0f});
  EXPECT_EQ(move.PlayingCount(), 0u);
}

TEST(CommandIndicatorsInAGame, TheAbilitySystemsFeedbackShowsTheMarkersTimedByTheGamesClock) {
  HubPlay p;
  p.Frames(30);
  auto* abilities = p.play.host->Game()->World().GetExistingSimulationSystem<Simulation::AbilitySystem>();
  ASSERT_NE(abilities, nullptr);
  Simulation::AbilityServices& services = abilities->Services();
  ASSERT_TRUE(services.ShowCommandFail) << "the level host hands the HUD's markers to the ability system";
  ASSERT_TRUE(services.ShowCommandRally);

  CommandIndicator& rally = p.hud.hub->CommandRallyIndicator();
  CommandIndicator& fail = p.hud.hub->CommandFailIndicator();
  services.ShowCommandRally(20.0f, 10.0f, 0.0f);
  services.ShowCommandFail(-20.0f, 0.0f, 0.0f);
  ASSERT_NE(rally.Marker(), nullptr);
  ASSERT_NE(fail.Marker(), nullptr);
  Simulation::InputSystem& input = p.play.host->Game()->Input();

  // Paused: the marker stays and does not expire (the clock stops once it has caught up with
  // the last tick).
  input.SystemPause();
  p.Frames(30);
  services.ShowCommandRally(20.0f, 10.0f, 0.0f);
  p.Frames(120);
  EXPECT_EQ(rally.RemainingTime(), rally.TotalTime());
  EXPECT_TRUE(rally.Marker()->ActiveSelf());
  input.SystemResume();

  // At normal speed a marker lives about TotalTime seconds; at double speed half of that.
  const auto framesToExpire = [&](float speed) {
    input.SetSpeedFactor(speed);
    p.Frames(3);
    services.ShowCommandRally(20.0f, 10.0f, 0.0f);
    int frames = 0;
    while (rally.PlayingCount() > 0 && frames < 600) {
      p.Frames(1);
      ++frames;
    }
    return frames;
  };
  const int normal = framesToExpire(1.0f);
  const int doubled = framesToExpire(2.0f);
  EXPECT_NEAR(normal, 60, 6);
  EXPECT_NEAR(doubled, 30, 4);
  EXPECT_EQ(fail.PlayingCount(), 0u) << "the failed-order marker expired meanwhile";
  // The markers follow their ground point through the game's camera.
  services.ShowCommandFail(-20.0f, 0.0f, 0.0f);
  const auto screen = p.hud.hub->WorldToScreen({-20.0f, 0.0f, 0.0f});
  ASSERT_TRUE(screen.has_value());
  EXPECT_NEAR(fail.Marker()->WorldPosition().x, screen->x, 0.5f);
  EXPECT_NEAR(fail.Marker()->WorldPosition().y, screen->y, 0.5f);
}

TEST(CommandIndicatorsInAGame, TheLocalInputsMoveAndFailedOrdersShowTheirMarkers) {
  HubPlay p;
  // A unit of its own (no parent) that can move: the move goes to it and shows its marker.
  auto& entities = p.play.host->Game()->World().SimulationWorld().EntityManager();
  Platform::Ecs::Entity unit;
  for (int i = 0; i < 1200 && unit.IsNull(); ++i) {
    p.Frames(1);
    for (const auto e : entities.CreateEntityQuery<Simulation::Components::UnitComponent>().ToEntityArray()) {
      const bool child = entities.HasComponent<Simulation::ChildrenComponent>(e) &&
                         !entities.GetComponentData<Simulation::ChildrenComponent>(e).Parent.IsNull();
      if (!child && entities.HasComponent<Simulation::Movement::MovementComponent>(e) &&
          entities.GetComponentData<Simulation::Movement::MovementComponent>(e).ModifiedMoveSpeed() > Common::FixedPointMath::FP::Zero) {
        unit = e;
        break;
      }
    }
  }
  ASSERT_FALSE(unit.IsNull()) << "no moving unit in twenty seconds";
  Host::LocalInputSystem* input = p.hud.hub->LocalInput();
  ASSERT_NE(input, nullptr);
  // Confirming an aim without a valid target is a failed order; the aim is not given up.
  input->UseAbilityAndExitTargetingMode();
  EXPECT_EQ(p.hud.hub->CommandFailIndicator().PlayingCount(), 1u);
  using Common::FixedPointMath::FP;
  const Common::FixedPointMath::FVector to(FP(3), FP(0), FP(4));
  input->MoveToLocation(unit, to);
  CommandIndicator& move = p.hud.hub->CommandMoveIndicator();
  ASSERT_EQ(move.PlayingCount(), 1u) << "a unit that can move was ordered";
  p.Frames(1);
  const auto screen = p.hud.hub->WorldToScreen({3.0f, 0.0f, 4.0f});
  ASSERT_TRUE(screen.has_value());
  EXPECT_NEAR(move.Marker()->WorldPosition().x, screen->x, 0.5f);
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
