// The wave indicator over the sample's HUD asset: the call-wave buttons revealed per lane with
// their wings and badge, kept in the allowed bands of the screen with a pointer towards the lane,
// their countdown fills, hidden at once in a delay or when switched off and animated away when
// the waves spawn; a tap disables its button and moves the reward text there; the last-wave banner,
// or the boss banner, plays once. In a drawn game of the sample whose waves wait to be called, the
// button appears and a tap on it starts the first wave.
//
// The hub's camera looks along +z: a lane entry at ground (x, z) has the screen point
// (667 + x, 375) on the 1334 x 750 layer.

#include "Engine/Ui/Hud/WaveIndicator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/Engine/Ui/Hud/HubTesting.h"
#include "Engine/Simulation/Flow/SpawnSystem.h"

namespace VORN::Engine::QVBridge {
namespace {

using HubTesting::Hud;
using HubTesting::HubPlay;
using Platform::Canvas::Node;
using Simulation::SpawnStatus;
using Indicator = Simulation::SpawnSystem::WaveIndicator;
namespace pb = ::vorn::engine::proto;
using Common::FixedPointMath::FP;
using Common::FixedPointMath::FVector2;

Indicator At(float x, bool flyer = false, pb::SpawnLane::Affinity affinity = pb::SpawnLane::NONE) {
  Indicator indicator;
  indicator.Position = FVector2(FP(static_cast<double>(x)), FP(5));
  indicator.HasFlyer = flyer;
  indicator.Affinity = affinity;
  return indicator;
}

Node& Part(const Platform::Canvas::NodeHandle& handle) {
  if (!handle) throw std::logic_error("a part of the button is missing");
  return *handle.Get();
}

struct WaveHud : Hud {
  WaveHud() { VORNPlayer::OverridingLevelSource.reset(); }
  const WaveIndicatorController& Waves() { return hub->WaveIndicator(); }
  const WaveIndicatorController::WaveButton& Button(std::size_t i) { return Waves().Buttons().at(i); }
  Platform::Vector2 Place(std::size_t i) { return Part(Button(i).Root).Transform.AnchoredPosition; }
  // One wave status frame to the hub.
  void Send(SpawnStatus status, std::int32_t current, std::int32_t total,
            const std::vector<Indicator>* indicators = nullptr, float remaining = 0.0f, float period = 0.0f) {
    Ui::WaveStatusFrame frame(1, Ui::UiTypeIds::WaveStatusMain);
    frame.Status = status;
    frame.CurrentWave = current;
    frame.TotalWave = total;
    frame.WaveIndicators = indicators;
    frame.RemainingTime = remaining;
    frame.TotalTime = period;
    hub->UpdateWaveStatusFrame(frame);
  }
};

TEST(WaveIndicatorPlacement, KeepsButtonsInTheBandsAndEightyUnitsFromTheirPoint) {
  // The layer is 1334 x 750; bands: top x 401..1106, y 588..670; middle x 80..1254, y 226..588;
  // bottom x 451..(1334 - hero group - 80), y 80..226.
  struct Case {
    const char* What;
    Platform::Vector3 P;
    float HeroGroup;
    Platform::Vector2 Position;
    float Angle;
  };
  const std::vector<Case> cases = {
      {"inside the middle: 80 above", {667, 375, 3}, 200, {667, 455}, -90},
      {"inside the top band: the allowed point nearest to 80 above", {667, 600, 3}, 200, {667, 670}, -90},
      {"inside the bottom band: 80 above, still inside", {700, 100, 3}, 200, {700, 180}, -90},
      {"30 above the top band: 80 from the point towards it", {667, 700, 3}, 200, {667, 620}, 90},
      {"70 left of the middle: 80 from the point", {10, 375, 3}, 200, {90, 375}, 180},
      {"380 left of the middle: at the nearest allowed point", {-300, 375, 3}, 200, {80, 375}, 180},
      {"no bottom band beside a hero group as wide as the screen", {700, 100, 3}, 1334, {700, 226}, -90},
  };
  for (const Case& c : cases) {
    const auto placed = WaveIndicatorController::PlaceIndicator(1334, 750, c.P, c.HeroGroup);
    EXPECT_NEAR(placed.Position.x, c.Position.x, 1e-3f) << c.What;
    EXPECT_NEAR(placed.Position.y, c.Position.y, 1e-3f) << c.What;
    EXPECT_EQ(placed.Position.z, 3.0f) << c.What;
    EXPECT_NEAR(placed.Angle, c.Angle, 1e-3f) << c.What;
  }
  // A layer too small for any band leaves the point where it is.
  const Platform::Vector3 tiny = WaveIndicatorController::AdjustWaveIndicator(100, 100, {30, 40, 0}, 0);
  EXPECT_EQ(tiny.x, 30.0f);
  EXPECT_EQ(tiny.y, 40.0f);
}

TEST(WaveIndicatorButtons, ARevealPerLaneWithWingsBadgePointerAndFills) {
  WaveHud hud;
  EXPECT_FALSE(hud.asset->Reference("m_waveButtonTemplate")->ActiveSelf());
  EXPECT_FALSE(hud.asset->Reference("m_waveHelperTemplate")->ActiveSelf());
  const std::vector<Indicator> lanes = {At(0, true, pb::SpawnLane::FIRE), At(-657, false, pb::SpawnLane::PHYSICAL),
                                        At(-967, false, pb::SpawnLane::DARK)};
  hud.Send(SpawnStatus::CountDown, 3, 10, &lanes, 10.0f, 10.0f);
  ASSERT_EQ(hud.Waves().Buttons().size(), 3u);
  EXPECT_EQ(hud.Waves().ShowCount(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const Node& root = Part(hud.Button(i).Root);
    EXPECT_TRUE(root.ActiveSelf()) << i;
    EXPECT_EQ(root.Parent(), hud.asset->Reference("m_waveButtonTemplate")->Parent()) << "a copy beside the template";
    ASSERT_TRUE(root.ButtonComponent);
    EXPECT_TRUE(root.ButtonComponent->Interactable);
  }
  // The flying lane has wings; Fire shows red alone; Physical hides the badge; Dark is purple.
  EXPECT_TRUE(Part(hud.Button(0).FlyingWave).ActiveSelf());
  EXPECT_FALSE(Part(hud.Button(1).FlyingWave).ActiveSelf());
  const auto badge = [&](std::size_t i) {
    const auto& b = hud.Button(i);
    return std::vector<bool>{Part(b.AffinityGroup).ActiveSelf(), Part(b.AffinityGreen).ActiveSelf(),
                             Part(b.AffinityRed).ActiveSelf(),   Part(b.AffinityGold).ActiveSelf(),
                             Part(b.AffinityBlue).ActiveSelf(),  Part(b.AffinityPurple).ActiveSelf()};
  };
  EXPECT_EQ(badge(0), (std::vector<bool>{true, false, true, false, false, false}));
  EXPECT_FALSE(badge(1)[0]);
  EXPECT_EQ(badge(2), (std::vector<bool>{true, false, false, false, false, true}));

  // Lane 0 lies mid-screen: 80 above, pointing down, both wings. Lane 1 at x 10: 80 to its
  // right, pointing left, the right wing alone. Lane 2 off-screen at x -300: at the edge.
  EXPECT_NEAR(hud.Place(0).x, 667.0f, 0.01f);
  EXPECT_NEAR(hud.Place(0).y, 455.0f, 0.01f);
  EXPECT_NEAR(Part(hud.Button(0).Pointer).Transform.Rotation, 0.0f, 1e-3f);
  EXPECT_TRUE(Part(hud.Button(0).LeftWing).ActiveSelf());
  EXPECT_TRUE(Part(hud.Button(0).RightWing).ActiveSelf());
  EXPECT_NEAR(hud.Place(1).x, 90.0f, 0.01f);
  EXPECT_NEAR(hud.Place(1).y, 375.0f, 0.01f);
  EXPECT_NEAR(Part(hud.Button(1).Pointer).Transform.Rotation, 270.0f, 1e-3f);
  EXPECT_FALSE(Part(hud.Button(1).LeftWing).ActiveSelf());
  EXPECT_TRUE(Part(hud.Button(1).RightWing).ActiveSelf());
  EXPECT_NEAR(hud.Place(2).x, 80.0f, 0.01f);

  // Fills: 10 s of 10 leave red at 1 - 4/10, green full; 3 s both at 0.3; before the countdown
  // (the first wave waiting) both are full.
  const auto fills = [&] {
    return std::pair{Part(hud.Button(0).FillRed).ImageComponent->FillAmount,
                     Part(hud.Button(0).FillGreen).ImageComponent->FillAmount};
  };
  EXPECT_FLOAT_EQ(fills().first, 0.6f);
  EXPECT_FLOAT_EQ(fills().second, 1.0f);
  hud.Send(SpawnStatus::CountDown, 3, 10, &lanes, 3.0f, 10.0f);
  EXPECT_FLOAT_EQ(fills().first, 0.3f);
  EXPECT_FLOAT_EQ(fills().second, 0.3f);
  hud.Send(SpawnStatus::CountDown, 3, 10, &lanes, 1.0f, 2.0f);
  EXPECT_FLOAT_EQ(fills().first, 0.0f) << "a countdown shorter than 4 s has no red part, never a negative one";
  EXPECT_FLOAT_EQ(fills().second, 0.5f);
  hud.Send(SpawnStatus::NotStarted, 1, 10, &lanes, 3.0f, 10.0f);
  EXPECT_FLOAT_EQ(fills().first, 1.0f);
  EXPECT_FLOAT_EQ(fills().second, 1.0f);
  EXPECT_EQ(hud.Waves().ShowCount(), 3u) << "revealed once per countdown";
}

TEST(WaveIndicatorButtons, HiddenAtOnceInADelayOrSwitchedOffAndAnimatedAwayWhenTheWavesSpawn) {
  WaveHud hud;
  const std::vector<Indicator> one = {At(0)};
  const std::vector<Indicator> two = {At(0), At(100)};
  const auto shown = [&] {
    std::vector<bool> result;
    for (const auto& button : hud.Waves().Buttons()) result.push_back(Part(button.Root).ActiveSelf());
    return result;
  };
  // A second lane appearing during the countdown gets a second button.
  hud.Send(SpawnStatus::CountDown, 2, 5, &one, 5.0f, 10.0f);
  hud.Send(SpawnStatus::CountDown, 2, 5, &two, 5.0f, 10.0f);
  EXPECT_EQ(shown(), (std::vector<bool>{true, true}));
  hud.Send(SpawnStatus::Delay, 3, 5, &two);
  EXPECT_EQ(shown(), (std::vector<bool>{false, false})) << "a delay hides them at once";
  EXPECT_EQ(hud.Waves().ShowCount(), 0u);

  // Switched off during a countdown: gone in the next update; on again: all revealed again.
  hud.Send(SpawnStatus::CountDown, 3, 5, &two, 5.0f, 10.0f);
  hud.hub->HideCallWaveIndicators();
  hud.Send(SpawnStatus::CountDown, 3, 5, &two, 4.0f, 10.0f);
  EXPECT_EQ(shown(), (std::vector<bool>{false, false}));
  hud.tweens.Update(2.0f);
  EXPECT_EQ(shown(), (std::vector<bool>{false, false})) << "no show animation left running";
  hud.hub->ShowCallWaveIndicators();
  hud.Send(SpawnStatus::CountDown, 3, 5, &two, 3.0f, 10.0f);
  EXPECT_EQ(shown(), (std::vector<bool>{true, true}));

  // The waves spawn: the buttons shrink away over 0.3 s; the list is kept for the next countdown.
  hud.Send(SpawnStatus::Spawning, 3, 5, &two);
  EXPECT_EQ(shown(), (std::vector<bool>{true, true})) << "still shrinking";
  hud.tweens.Update(0.5f);
  EXPECT_EQ(shown(), (std::vector<bool>{false, false}));
  hud.Send(SpawnStatus::CountDown, 4, 5, &one, 5.0f, 10.0f);
  EXPECT_EQ(shown(), (std::vector<bool>{true, false}));
  EXPECT_EQ(hud.Waves().Buttons().size(), 2u);
}

TEST(WaveIndicatorButtons, TheHelperFollowsItsSwitchAndFacesIntoTheScreen) {
  WaveHud hud;
  const std::vector<Indicator> left = {At(-400)};   // x 267, in the left third
  const std::vector<Indicator> right = {At(400)};   // x 1067, in the right third
  hud.hub->ShowWaveIndicatorHelper();
  hud.Send(SpawnStatus::CountDown, 2, 5, &right, 5.0f, 10.0f);
  const Node& helper = Part(hud.Button(0).Helper);
  EXPECT_EQ(helper.Parent(), hud.asset->Reference("m_waveHelperTemplate")->Parent());
  EXPECT_TRUE(helper.ActiveSelf());
  EXPECT_TRUE(hud.Button(0).ReverseHelper);
  EXPECT_LT(helper.Transform.LocalScale.x, 0.0f) << "mirrored on the right";
  EXPECT_EQ(helper.Transform.AnchoredPosition.x, hud.Place(0).x);
  hud.Send(SpawnStatus::CountDown, 2, 5, &left, 5.0f, 10.0f);
  EXPECT_FALSE(hud.Button(0).ReverseHelper);
  EXPECT_GT(helper.Transform.LocalScale.x, 0.0f);
  hud.hub->HideWaveIndicatorHelper();
  hud.Send(SpawnStatus::CountDown, 2, 5, &left, 4.0f, 10.0f);
  hud.tweens.Update(1.0f);
  EXPECT_FALSE(helper.ActiveSelf());
}

TEST(WaveIndicatorButtons, ATapDisablesItsButtonAndBringsTheRewardTextToIt) {
  WaveHud hud;
  const std::vector<Indicator> lanes = {At(0)};
  hud.Send(SpawnStatus::CountDown, 2, 5, &lanes, 5.0f, 10.0f);
  Node& root = Part(hud.Button(0).Root);
  root.ButtonComponent->Click();
  EXPECT_FALSE(root.ButtonComponent->Interactable);
  const Node& reward = *hud.asset->Reference("m_waveRewardGold");
  EXPECT_NEAR(reward.WorldPosition().x, root.WorldPosition().x, 0.01f);
  EXPECT_NEAR(reward.WorldPosition().y, root.WorldPosition().y, 0.01f);
  // Enabled again at its next reveal.
  hud.Send(SpawnStatus::Spawning, 2, 5, &lanes);
  hud.Send(SpawnStatus::CountDown, 3, 5, &lanes, 5.0f, 10.0f);
  EXPECT_TRUE(root.ButtonComponent->Interactable);
  // The buttons call back into the controller: they leave the canvas with the hub.
  const Platform::Canvas::NodeHandle button = hud.Button(0).Root, helper = hud.Button(0).Helper;
  hud.hub.reset();
  EXPECT_FALSE(button);
  EXPECT_FALSE(helper);
}

TEST(WaveIndicatorLastWave, TheBannerPlaysOnceOrTheBossBannerInABossLevel) {
  for (const bool boss : {false, true}) {
    WaveHud hud;
    hud.hub->SetHasBoss(boss);
    Node& banner = hud.At("InGamePage/Top/message_last_wave");
    hud.Send(SpawnStatus::Spawning, 9, 10);
    EXPECT_FALSE(banner.ActiveSelf()) << boss;
    hud.Send(SpawnStatus::Delay, 10, 10);
    EXPECT_FALSE(banner.ActiveSelf()) << "not before the last wave starts";
    hud.Send(SpawnStatus::Spawning, 10, 10);
    EXPECT_EQ(hud.TextOf("m_waveText"), "10/10");
    EXPECT_EQ(banner.ActiveSelf(), !boss);
    ASSERT_EQ(hud.Waves().BossWaveBanners().size(), boss ? 1u : 0u);
    if (boss) {
      const Node& clone = *hud.Waves().BossWaveBanners()[0].Get();
      EXPECT_EQ(clone.Parent(), &hud.At("InGamePage/Top"));
      EXPECT_TRUE(clone.ActiveInHierarchy());
    }
    // Once: later frames of the same wave, and its end, play nothing more.
    banner.SetActive(false);
    hud.Send(SpawnStatus::Spawning, 10, 10);
    hud.Send(SpawnStatus::Finished, 10, 10);
    EXPECT_FALSE(banner.ActiveSelf());
    EXPECT_EQ(hud.Waves().BossWaveBanners().size(), boss ? 1u : 0u);
  }
  // An open-ended level has no last wave.
  WaveHud open;
  open.Send(SpawnStatus::Spawning, 0, 0);
  open.Send(SpawnStatus::Spawning, 4, -1);
  EXPECT_EQ(open.TextOf("m_waveText"), "4");
  open.Send(SpawnStatus::Finished, -1, -1);  // an open-ended level without waves at its end
  EXPECT_FALSE(open.At("InGamePage/Top/message_last_wave").ActiveSelf());
}

// The wave status frame of the game, once the UI state system has one.
const Ui::WaveStatusFrame* WaveFrame(HubPlay& p) {
  for (const auto& [id, frame] : p.Ui().UiFrames())
    if (frame->Type == Ui::UiFrameType::WaveStatusFrame) return static_cast<const Ui::WaveStatusFrame*>(frame.get());
  return nullptr;
}

TEST(WaveIndicatorInAGame, TheCallWaveButtonAppearsAndATapStartsTheFirstWave) {
  HubPlay p(/*callWaves=*/false);
  ASSERT_FALSE(p.play.host->LoadFailed()) << p.play.host->LoadError;
  const auto& waves = p.hud.hub->WaveIndicator();
  const auto buttonShown = [&] { return waves.ShowCount() > 0 && Part(waves.Buttons()[0].Root).ActiveSelf(); };
  // The first wave's start delay (15 s in the sample) passes; then it waits to be called.
  for (int i = 0; i < 1800 && !buttonShown(); ++i) p.Frames(1);
  ASSERT_TRUE(buttonShown()) << "no call-wave button in thirty seconds";
  const Ui::WaveStatusFrame* frame = WaveFrame(p);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->Status, SpawnStatus::NotStarted);
  ASSERT_EQ(frame->CurrentWave, 1);
  // Nothing starts while nobody taps.
  p.Frames(120);
  EXPECT_EQ(WaveFrame(p)->Status, SpawnStatus::NotStarted);
  const std::string before = p.hud.TextOf("m_waveText");
  EXPECT_EQ(before, "0/" + std::to_string(frame->TotalWave));

  Part(waves.Buttons()[0].Root).ButtonComponent->Click();
  for (int i = 0; i < 120 && WaveFrame(p)->Status == SpawnStatus::NotStarted; ++i) p.Frames(1);
  EXPECT_NE(WaveFrame(p)->Status, SpawnStatus::NotStarted) << "the recorded start reached the spawn system";
  p.Frames(60);
  EXPECT_EQ(p.hud.TextOf("m_waveText"), "1/" + std::to_string(frame->TotalWave));
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
