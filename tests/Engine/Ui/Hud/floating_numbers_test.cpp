// The damage numbers and floating texts over the sample's HUD asset: text, colour and pinning to
// the world point, the timings and the return to the pool, the pause with the presentation's
// animation time scale, the hub's teardown; and in a drawn game of the sample, paused with the
// game itself.

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/World/DebugToggle.h"
#include "Engine/Ui/Hud/FloatingNumbers.h"
#include "Engine/Ui/InGame/NumberFormat.h"
#include "platform/log/Log.h"
#include "tests/Engine/Ui/Hud/HubTesting.h"

namespace VORN::Engine::QVBridge {
namespace {

using HubTesting::Hud;
using HubTesting::HubPlay;
using Platform::Canvas::Node;
using Platform::Host::Color;

Node& OnlyText(FloatingTextsBase& texts) {
  const std::vector<Node*> live = texts.LiveTexts();
  EXPECT_EQ(live.size(), 1u);
  return *live.at(0);
}

void ExpectColor(const Color& actual, const Color& expected, const std::string& what) {
  EXPECT_EQ(actual.r, expected.r) << what;
  EXPECT_EQ(actual.g, expected.g) << what;
  EXPECT_EQ(actual.b, expected.b) << what;
  EXPECT_EQ(actual.a, expected.a) << what;
}

TEST(DamageNumbers, TextOfTheAmountInTheHittingPlayersColourAtTheWorldPoint) {
  struct Case {
    float Number;
    std::int32_t Player;
    const char* Text;
    Color Expected;
  };
  const Case cases[] = {
      {12.345f, 1, "-12.3", DamageNumberController::PlayerColor},
      {12.345f, 2, "-12.3", DamageNumberController::OtherColor},
      {12.345f, -1, "-12.3", DamageNumberController::OtherColor},
      {0.05f, 1, "-0.1", DamageNumberController::PlayerColor},  // a half rounds away from zero
      {1000.0f, 0, "-1000.0", DamageNumberController::OtherColor},
  };
  for (const Case& c : cases) {
    Hud hud;
    const std::string what = std::string(c.Text) + " by player " + std::to_string(c.Player);
    hud.hub->ShowDamageNumber({10.0f, -20.0f, 0.0f}, c.Number, c.Player);
    DamageNumberController& numbers = hud.hub->DamageNumbers();
    Node& text = OnlyText(numbers);
    EXPECT_EQ(text.TextComponent->Value, c.Text) << what;
    ExpectColor(text.TextComponent->Style.Color, c.Expected, what);
    ASSERT_NE(text.Parent(), nullptr);
    EXPECT_TRUE(text.Parent()->ActiveSelf()) << what;
    // The piece's own rectangle sits at the screen point of (10, -20, 0).
    EXPECT_NEAR(text.Parent()->WorldPosition().x, 677.0f, 0.01f) << what;
    EXPECT_NEAR(text.Parent()->WorldPosition().y, 355.0f, 0.01f) << what;
  }
}

// The amount's text against the number format it stands in for, on the pinned cases (halves of
// tenths that a float holds exactly, signs, zeros, the largest float, the special values) and a
// sweep over the float bit patterns.
TEST(DamageNumbers, TheAmountsTextIsTheNumberFormatsF1) {
  std::vector<float> values = {0.0f, -0.0f, 0.05f, 0.25f, -0.25f, 0.75f, 2.25f, 1e-30f, -0.04f, -0.05f, 12.345f,
                               999999.94f, 16777215.0f, 1e20f, std::numeric_limits<float>::max(),
                               -std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min(),
                               std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN()};
  std::uint32_t bits = 12345u;
  for (int i = 0; i < 20000; ++i) {
    bits = bits * 1664525u + 1013904223u;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    values.push_back(f);
    values.push_back(static_cast<float>(bits % 100000u) / 100.0f);  // the usual amounts
  }
  std::string text;
  for (const float f : values) {
    DamageNumberController::FormatAmount(f, text);
    EXPECT_EQ(text, "-" + Ui::NumberFormat::FormatNumber(static_cast<double>(f), "F1")) << f;
  }
}

TEST(DamageNumbers, RiseForASecondThenGoBackToThePoolWhichGrowsToTheMostAliveAtOnce) {
  Hud hud;
  DamageNumberController& numbers = hud.hub->DamageNumbers();
  for (int i = 0; i < 3; ++i) hud.hub->ShowDamageNumber({0.0f, 0.0f, 0.0f}, 5.0f, 1);
  EXPECT_EQ(numbers.LiveCount(), 3u);
  Node* first = numbers.LiveTexts().front();
  hud.tweens.Update(0.5f);
  EXPECT_NEAR(first->LocalPosition().y, 50.0f * 0.70710678f, 0.01f) << "halfway through its 50-unit out-sine rise";
  hud.tweens.Update(0.51f);
  EXPECT_EQ(numbers.LiveCount(), 0u);
  EXPECT_EQ(numbers.Pool()->FreeCount(), 3u);
  EXPECT_FALSE(first->Parent()->ActiveSelf());

  // The next texts reuse the pieces and the slots: nothing new is made.
  hud.hub->ShowDamageNumber({0.0f, 0.0f, 0.0f}, 7.0f, 2);
  hud.hub->ShowDamageNumber({0.0f, 0.0f, 0.0f}, 8.0f, 2);
  EXPECT_EQ(numbers.LiveCount(), 2u);
  EXPECT_EQ(numbers.Pool()->FreeCount(), 1u);
  EXPECT_EQ(numbers.LiveTexts().front()->TextComponent->Value, "-8.0") << "the piece put back last comes first";
  EXPECT_EQ(numbers.LiveTexts().front()->LocalPosition().y, 0.0f) << "a reused piece starts its rise again";
}

TEST(DamageNumbers, PauseWhileTheAnimationTimeScaleIsZeroAndResumeWhereTheyStopped) {
  Hud hud;
  DamageNumberController& numbers = hud.hub->DamageNumbers();
  hud.hub->ShowDamageNumber({0.0f, 0.0f, 0.0f}, 5.0f, 1);
  Node& rising = OnlyText(numbers);
  hud.tweens.Update(0.2f);
  const float before = rising.LocalPosition().y;
  numbers.Update(0.0f);
  // A number shown while paused stands still from the next update on.
  hud.hub->ShowDamageNumber({0.0f, 0.0f, 0.0f}, 6.0f, 1);
  numbers.Update(0.0f);
  Node* late = numbers.LiveTexts().back();
  ASSERT_NE(late, &rising);
  hud.tweens.Update(5.0f);
  EXPECT_EQ(rising.LocalPosition().y, before);
  EXPECT_EQ(late->LocalPosition().y, 0.0f);
  EXPECT_EQ(numbers.LiveCount(), 2u) << "paused numbers stay on screen";
  numbers.Update(-1.0f);  // still paused: nothing toggles back
  hud.tweens.Update(1.0f);
  EXPECT_EQ(rising.LocalPosition().y, before);

  numbers.Update(1.0f);
  hud.tweens.Update(0.3f);
  EXPECT_GT(rising.LocalPosition().y, before);
  EXPECT_GT(late->LocalPosition().y, 0.0f);
  hud.tweens.Update(1.0f);
  EXPECT_EQ(numbers.LiveCount(), 0u);
}

TEST(FloatingTexts, OffsetsMoveThePointAndTheTextStaysPinnedWhileTheCameraMoves) {
  Hud hud;
  hud.hub->ShowFloatingText({10.0f, 0.0f, 0.0f}, "Watch <b>out</b> ü", 3.0, 2.0, 0.0, 2.0f, 1, 1.0f);
  FloatingTextController& texts = hud.hub->FloatingTexts();
  Node& text = OnlyText(texts);
  EXPECT_EQ(text.TextComponent->Value, "Watch <b>out</b> ü") << "the content unchanged";
  EXPECT_NEAR(text.Parent()->WorldPosition().x, 680.0f, 0.01f);
  EXPECT_NEAR(text.Parent()->WorldPosition().y, 377.0f, 0.01f) << "2 world units above the point";
  hud.camera.Position.x += 100.0f;
  texts.Update(1.0f);
  EXPECT_NEAR(text.Parent()->WorldPosition().x, 580.0f, 0.01f);
  EXPECT_NEAR(text.Parent()->WorldPosition().y, 377.0f, 0.01f);
  // Behind the camera the text keeps its last place.
  hud.camera.Position.z = 10.0f;
  texts.Update(1.0f);
  EXPECT_NEAR(text.Parent()->WorldPosition().x, 580.0f, 0.01f);
}

TEST(FloatingTexts, RisingAndPoppingTextsEndAfterTheirStayAndFadeAndGoBackToThePool) {
  struct Case {
    std::int32_t Type;
    float Duration, Stay;
    float AliveAt, GoneAt;  // seconds after the show
  };
  // Rising: the fade-out starts at 0.5 T + S and takes T; popping: at 0.4 T + S.
  const Case cases[] = {{1, 1.0f, 2.0f, 3.45f, 3.55f}, {0, 1.0f, 2.0f, 3.35f, 3.45f}, {7, 2.0f, 0.0f, 2.75f, 2.85f}};
  for (const Case& c : cases) {
    Hud hud;
    FloatingTextController& texts = hud.hub->FloatingTexts();
    hud.hub->ShowFloatingText({0.0f, 0.0f, 0.0f}, "hello", 0.0, 0.0, 0.0, c.Stay, c.Type, c.Duration);
    Node& text = OnlyText(texts);
    hud.tweens.Update(c.AliveAt);
    EXPECT_EQ(texts.LiveCount(), 1u) << "type " << c.Type;
    EXPECT_TRUE(text.Parent()->ActiveSelf()) << "type " << c.Type;
    hud.tweens.Update(c.GoneAt - c.AliveAt);
    EXPECT_EQ(texts.LiveCount(), 0u) << "type " << c.Type;
    EXPECT_FALSE(text.Parent()->ActiveSelf()) << "type " << c.Type;
    EXPECT_EQ(texts.Pool()->FreeCount(), 1u) << "type " << c.Type;
  }
}

TEST(FloatingTexts, ReleaseStopsEveryTextAndTheirCallbacksGiveThePiecesBack) {
  Hud hud;
  for (int i = 0; i < 3; ++i) hud.hub->ShowDamageNumber({0.0f, 0.0f, 0.0f}, 1.0f, 1);
  hud.hub->ShowFloatingText({0.0f, 0.0f, 0.0f}, "a", 0.0, 0.0, 0.0, 1.0f, 1, 1.0f);
  hud.hub->DamageNumbers().Update(0.0f);  // paused tweens are stopped too
  ASSERT_GT(hud.tweens.Count(), 0u);
  hud.hub->DamageNumbers().Release();
  hud.hub->FloatingTexts().Release();
  EXPECT_EQ(hud.hub->DamageNumbers().LiveCount(), 0u);
  EXPECT_EQ(hud.hub->DamageNumbers().Pool()->FreeCount(), 3u);
  EXPECT_EQ(hud.hub->FloatingTexts().Pool()->FreeCount(), 1u);
  EXPECT_EQ(hud.tweens.Count(), 0u);
  hud.hub->DamageNumbers().Release();  // again: nothing left to do

  // The hub going with live texts leaves no tween behind that would write to its pieces.
  hud.hub->ShowDamageNumber({0.0f, 0.0f, 0.0f}, 1.0f, 1);
  hud.hub->ShowFloatingText({0.0f, 0.0f, 0.0f}, "b", 0.0, 0.0, 0.0, 1.0f, 0, 1.0f);
  hud.hub.reset();
  EXPECT_EQ(hud.tweens.Count(), 0u);
  hud.tweens.Update(5.0f);
}

TEST(FloatingTexts, ATemplateOrTextChildThatIsGoneShowsNothingAndSaysWhy) {
  struct Case {
    const char* Cut;
    const char* Logged;
  };
  const Case cases[] = {
      {"WorldUi/InGameObjectsLayer/DamageNumber/Text", "A floating text template has no text child \"Text\"."},
      {"WorldUi/InGameObjectsLayer/DamageNumber", "A floating text cannot be shown: "},
  };
  for (const Case& c : cases) {
    Platform::CapturingLogSink log;
    Hud hud;
    hud.canvas.Destroy(hud.At(c.Cut));
    hud.hub->ShowDamageNumber({0.0f, 0.0f, 0.0f}, 1.0f, 1);
    hud.hub->DamageNumbers().Update(1.0f);
    EXPECT_EQ(hud.hub->DamageNumbers().LiveCount(), 0u) << c.Cut;
    bool found = false;
    for (const auto& entry : log.Entries()) found = found || entry.message.rfind(c.Logged, 0) == 0;
    EXPECT_TRUE(found) << c.Cut;
  }
}

TEST(DamageNumbersInAGame, TheirRiseStopsWhileTheGameIsPausedAndResumesAfter) {
  HubPlay p;
  // Ticks have run, so the presentation clock plays.
  p.Frames(30);
  ASSERT_GT(p.hud.hub->PresentationAnimationTimeScale(), 0.0f);
  p.hud.hub->ShowDamageNumber({0.0f, 0.0f, 0.0f}, 3.0f, 1);
  Node& text = OnlyText(p.hud.hub->DamageNumbers());
  const auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      p.Frames(1);
      p.hud.tweens.Update(1.0f / 60.0f);
    }
  };
  frames(10);
  const float risen = text.LocalPosition().y;
  EXPECT_GT(risen, 0.0f);

  p.play.host->Game()->Input().SystemPause();
  frames(30);  // the clock stops once it has caught up with the last tick
  const float paused = text.LocalPosition().y;
  frames(60);
  EXPECT_EQ(text.LocalPosition().y, paused);
  EXPECT_EQ(p.hud.hub->DamageNumbers().LiveCount(), 1u);

  p.play.host->Game()->Input().SystemResume();
  frames(120);
  EXPECT_EQ(p.hud.hub->DamageNumbers().LiveCount(), 0u) << "the rise finished after the pause";
  EXPECT_EQ(p.hud.hub->DamageNumbers().Pool()->FreeCount(), 1u);
}

TEST(DamageNumbersInAGame, TheDamageStepShowsThemWhileTheSwitchIsOn) {
  struct Switch {
    Switch() { Simulation::DebugToggle::ShowDamageNumber = true; }
    ~Switch() { Simulation::DebugToggle::ShowDamageNumber = false; }
  };
  HubPlay p;
  DamageNumberController& numbers = p.hud.hub->DamageNumbers();
  {
    const Switch on;
    int frames = 0;
    for (; frames < 20000 && numbers.LiveCount() == 0; ++frames) p.Frames(1);
    ASSERT_GT(numbers.LiveCount(), 0u) << "no damage in " << frames << " frames";
    const Node& text = *numbers.LiveTexts().front();
    const std::string& value = text.TextComponent->Value;
    ASSERT_GE(value.size(), 4u);
    EXPECT_EQ(value[0], '-');
    EXPECT_EQ(value[value.size() - 2], '.') << value;
  }
  // Off: the numbers shown finish their rise and no new one comes.
  for (int i = 0; i < 120; ++i) {
    p.Frames(1);
    p.hud.tweens.Update(1.0f / 60.0f);
  }
  EXPECT_EQ(numbers.LiveCount(), 0u);
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
