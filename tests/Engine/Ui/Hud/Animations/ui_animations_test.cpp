// The HUD animation presets: every preset's start, end, duration and curve from one table, then
// the presets whose callbacks, repeats or several tweens make their own behaviour: the floating
// text, the last-wave banner, hide-then-show, repeated shakes and pop-ups, the chained presets
// and missing parts.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Ui/Hud/Animations/UiAnimations.h"
#include "platform/log/Log.h"

namespace VORN::Engine::QVBridge {
namespace {

using Animation::Tweening::Ease;
using Animation::Tweening::Evaluate;
using Animation::Tweening::TweenEngine;

// A HUD object with every optional part, named children made on demand by the fixture.
class FakeElement final : public AnimatedElement {
 public:
  // Half scale differs from both 0 and 1, the usual ends of the presets, so a tween that starts
  // from the current scale can be told from one that sets its own start.
  Vector3 scale{0.5f, 0.5f, 0.5f};
  Vector3 position{3.0f, 4.0f, 0.0f};
  bool active = false;
  std::vector<bool> activeCalls;  // every SetActive, in order
  Color image{0.0f, 0.0f, 0.0f, 0.0f};
  Color text{0.2f, 0.4f, 0.6f, 1.0f};
  float groupAlpha = 1.0f;
  // One switch for image, text and canvas group together; children are not affected by it and are
  // missing until added.
  bool hasParts = true;
  std::map<std::string, std::unique_ptr<FakeElement>, std::less<>> children;

  // Adding a name a second time replaces the child and destroys the old one, so references
  // returned earlier for that name become invalid.
  FakeElement& Add(const std::string& name) { return *(children[name] = std::make_unique<FakeElement>()); }

  Vector3 LocalScale() const override { return scale; }
  void SetLocalScale(Vector3 s) override { scale = s; }
  Vector3 LocalPosition() const override { return position; }
  void SetLocalPosition(Vector3 p) override { position = p; }
  bool IsActive() const override { return active; }
  // Records repeated values too, so a test can check the order of hiding and showing when the
  // final state alone would not reveal it.
  void SetActive(bool a) override {
    active = a;
    activeCalls.push_back(a);
  }
  AnimatedElement* FindChild(std::string_view name) override {
    // The map's transparent comparator lets the string view be looked up without building a
    // string.
    const auto it = children.find(name);
    return it == children.end() ? nullptr : it->second.get();
  }
  bool HasImage() const override { return hasParts; }
  Color ImageColor() const override { return image; }
  void SetImageColor(Color c) override { image = c; }
  bool HasText() const override { return hasParts; }
  Color TextColor() const override { return text; }
  void SetTextColor(Color c) override { text = c; }
  bool HasCanvasGroup() const override { return hasParts; }
  float GroupAlpha() const override { return groupAlpha; }
  void SetGroupAlpha(float a) override { groupAlpha = a; }
};

// Collects warnings while alive.
class LogCapture final : public Platform::LogSink {
 public:
  // Installs itself as the sink and keeps the one it replaced, which the destructor puts back.
  // Captures must therefore end in the reverse order of their creation.
  LogCapture() : m_previous(Platform::Log::SetSink(this)) {}
  ~LogCapture() override { Platform::Log::SetSink(m_previous); }
  void Write(Platform::LogLevel, std::string_view message) override { lines.emplace_back(message); }
  std::vector<std::string> lines;

 private:
  Platform::LogSink* m_previous;
};

// The engine has to be declared before the presets, because members are initialised in declaration
// order and the presets are constructed from it.
struct Hud {
  TweenEngine tweens;
  UiAnimations animations{tweens};
  FakeElement element;
  FakeElement other;

  // Advanced only by Run. A direct call to the engine's Update passes it by, so a test that uses
  // RunTo has to move time through Run and RunTo alone, and towards later times.
  double clock = 0.0;  // seconds run so far

  // Runs `seconds` in frames of at most `step`.
  void Run(float seconds, float step = 0.01f) {
    // The last frame is cut to what is left, so 0.025 s runs as 0.01, 0.01 and 0.005. The small
    // threshold keeps the rounding left by repeated subtraction from causing one more tiny frame.
    for (float left = seconds; left > 1e-6f; left -= step) tweens.Update(std::min(step, left));
    clock += seconds;
  }
  // Runs until `seconds` since the start.
  void RunTo(double seconds) { Run(static_cast<float>(seconds - clock)); }
};

// The tolerance absorbs float rounding from tweens advanced in several frames. Where a preset must
// land exactly on its end value, the tests compare with EXPECT_EQ instead.
void ExpectNear(Vector3 actual, Vector3 expected, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
  EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

// The share is not clamped: a curve that overshoots gives a value above 1, and the result then has
// to lie beyond the end point, just as the tweened value does.
Vector3 Lerp(Vector3 a, Vector3 b, float s) {
  return {a.x + (b.x - a.x) * s, a.y + (b.y - a.y) * s, a.z + (b.z - a.z) * s};
}

constexpr Vector3 Zero{0.0f, 0.0f, 0.0f};
constexpr Vector3 One{1.0f, 1.0f, 1.0f};
// Many presets scale only x and y and end with z at 0. Keeping this apart from One lets the table
// catch a change in the third axis.
constexpr Vector3 FlatOne{1.0f, 1.0f, 0.0f};
// Has to stay equal to the default scale in FakeElement, as StartPosition has to equal its default
// position; the table rows that begin from the current value rely on both.
constexpr Vector3 Start{0.5f, 0.5f, 0.5f};  // the fake's scale before any preset
constexpr Vector3 StartPosition{3.0f, 4.0f, 0.0f};

TEST(UiAnimationsTest, EveryPresetTweensFromItsStartToItsEndWithItsDurationAndCurve) {
  enum class What { Scale, Position };
  // One row describes one tween, not one preset. A preset with several tweens has several rows,
  // each giving the delay after which its tween begins and the values it moves between from there.
  struct Case {
    const char* name;
    std::function<void(Hud&)> play;
    const char* child;  // the moved child of the element, or null for the element itself
    What what;
    Vector3 from, to;
    float delay, duration;
    Ease ease;
    bool repeats;
  };
  using U = UiAnimations;
  const Ease none = Animation::Tweening::DefaultEase;
  // The children have to exist before the preset is played, since it looks them up by name when
  // called. The waves container goes on the second object, which ShowInGameUi receives as its own
  // argument.
  const auto withFinger = [](Hud& h) { h.element.Add("hint_finger"); };
  const auto withPages = [](Hud& h) {
    h.element.Add("Top");
    h.element.Add("Bottom");
    h.other.Add("WaveBtnContainer");
  };
  // Rows whose start differs from the fake's defaults prove that the preset sets the start itself.
  // The "Top" page, for example, is created at scale 0.5 but has to begin at 1. Rows that begin at
  // Start prove the opposite, that the current scale is used. CollectGold shows the chaining: it
  // grows from 0 to 0.2 s, and its second row waits out that 0.2 s before it measures the
  // settling.
  const std::vector<Case> cases = {
      {"ShowMessage", [](Hud& h) { h.animations.ShowMessage(h.element); }, nullptr, What::Scale, Zero, FlatOne, 0.0f, 0.2f, Ease::OutBack, false},
      {"ShowMessage move", [](Hud& h) { h.animations.ShowMessage(h.element); }, nullptr, What::Position, StartPosition, {3.0f, 1.0f, 0.0f}, 0.2f, 1.0f, none, false},
      {"PauseButtonClick", [](Hud& h) { h.animations.PauseButtonClick(h.element); }, nullptr, What::Scale, {0.8f, 0.8f, 0.0f}, Start, 0.0f, 0.4f, Ease::OutBack, false},
      {"SpeedButtonClick", [](Hud& h) { h.animations.SpeedButtonClick(h.element); }, nullptr, What::Scale, Start, {0.8f, 0.8f, 0.0f}, 0.0f, 0.1f, none, false},
      {"SpellActivate", [](Hud& h) { h.animations.SpellActivate(h.element, h.other, h.other); }, nullptr, What::Scale, Start, {1.1f, 1.1f, 1.1f}, 0.0f, 0.2f, Ease::OutBack, false},
      {"SpellDeactivate", [](Hud& h) { h.animations.SpellDeactivate(h.element, h.other, h.other); }, nullptr, What::Scale, Start, One, 0.0f, 0.2f, Ease::OutBack, false},
      {"ShowTowerMenu", [](Hud& h) { h.animations.ShowTowerMenu(h.element); }, nullptr, What::Scale, Zero, One, 0.0f, 0.15f, Ease::OutSine, false},
      {"HideTowerMenu", [](Hud& h) { h.animations.HideTowerMenu(h.element); }, nullptr, What::Scale, Start, Zero, 0.0f, 0.1f, Ease::InSine, false},
      {"HeroSelected", [](Hud& h) { h.animations.HeroSelected(h.element); }, nullptr, What::Scale, Start, {1.1f, 1.1f, 1.1f}, 0.0f, 0.2f, Ease::OutBack, false},
      {"HeroDeselected", [](Hud& h) { h.animations.HeroDeselected(h.element); }, nullptr, What::Scale, Start, One, 0.0f, 0.2f, Ease::OutBack, false},
      {"ShowWaveIndicator", [](Hud& h) { h.animations.ShowWaveIndicator(h.element); }, nullptr, What::Scale, {0.85f, 0.85f, 0.0f}, FlatOne, 0.0f, 1.0f, Ease::InOutSine, true},
      {"HideWaveIndicator", [](Hud& h) { h.animations.HideWaveIndicator(h.element); }, nullptr, What::Scale, Start, Zero, 0.0f, 0.3f, Ease::InBack, false},
      {"PopupGold", [](Hud& h) { h.animations.PopupGold(h.element, 2.0f); }, nullptr, What::Scale, Zero, {2.0f, 2.0f, 0.0f}, 0.0f, 0.3f, Ease::OutBack, false},
      {"CollectGold grow", [](Hud& h) { h.animations.CollectGold(h.element); }, nullptr, What::Scale, Start, {1.1f, 1.1f, 0.0f}, 0.0f, 0.2f, Ease::OutSine, false},
      {"CollectGold settle", [](Hud& h) { h.animations.CollectGold(h.element); }, nullptr, What::Scale, {1.1f, 1.1f, 0.0f}, FlatOne, 0.2f, 0.2f, Ease::InSine, false},
      {"GetBonus", [](Hud& h) { h.animations.GetBonus(h.element, 0.5f); }, nullptr, What::Scale, Start, FlatOne, 0.5f, 0.5f, Ease::OutBack, false},
      {"HideInGameUi", [=](Hud& h) { withPages(h); h.animations.HideInGameUi(h.element, 0.7f); }, "Top", What::Scale, One, {1.0f, 0.0f, 1.0f}, 0.0f, 0.7f, Ease::InExpo, false},
      {"ShowInGameUi", [=](Hud& h) { withPages(h); h.animations.ShowInGameUi(h.element, h.other, 1.0f, 3.3f); }, "Bottom", What::Scale, {1.0f, 0.0f, 1.0f}, One, 3.3f, 1.0f, Ease::OutExpo, false},
      {"ShowMessageBoard", [](Hud& h) { h.animations.ShowMessageBoard(h.element, nullptr); }, nullptr, What::Scale, Zero, One, 0.0f, 0.15f, Ease::OutSine, false},
      {"HideMessageBoard", [](Hud& h) { h.animations.HideMessageBoard(h.element); }, nullptr, What::Scale, Start, Zero, 0.0f, 0.1f, Ease::InSine, false},
      {"ShowHandHelper grow", [=](Hud& h) { withFinger(h); h.animations.ShowHandHelper(h.element); }, "hint_finger", What::Scale, Zero, {1.5f, 1.5f, 0.0f}, 0.0f, 0.2f, none, false},
      {"ShowHandHelper bob", [=](Hud& h) { withFinger(h); h.animations.ShowHandHelper(h.element); }, "hint_finger", What::Position, Zero, {40.0f, 40.0f, 0.0f}, 0.0f, 0.5f, none, true},
      {"HideHandHelper", [=](Hud& h) { withFinger(h); h.animations.HideHandHelper(h.element); }, "hint_finger", What::Scale, Start, Zero, 0.0f, 0.3f, Ease::InBack, false},
      {"ShowHeroSkillButton", [](Hud& h) { h.animations.ShowHeroSkillButton(h.element); }, nullptr, What::Scale, Zero, One, 0.0f, 0.15f, Ease::OutSine, false},
      {"HideHeroSkillButton", [](Hud& h) { h.animations.HideHeroSkillButton(h.element); }, nullptr, What::Scale, Start, Zero, 0.0f, 0.1f, Ease::InSine, false},
      {"ShowShipSpellMenu", [](Hud& h) { h.animations.ShowShipSpellMenu(h.other, h.element); }, nullptr, What::Scale, Zero, One, 0.0f, 0.15f, Ease::OutSine, false},
      {"HideShipSpellMenu", [](Hud& h) { h.animations.HideShipSpellMenu(h.other, h.element); }, nullptr, What::Scale, Start, Zero, 0.0f, 0.1f, Ease::InSine, false},
      {"ShowShipSpellButton", [](Hud& h) { h.animations.ShowShipSpellButton(h.element); }, nullptr, What::Scale, Zero, One, 0.0f, 0.15f, Ease::OutSine, false},
      {"HideShipSpellButton", [](Hud& h) { h.animations.HideShipSpellButton(h.element); }, nullptr, What::Scale, Start, Zero, 0.0f, 0.1f, Ease::InSine, false},
      {"EnlargePointDown", [](Hud& h) { U::OnSelectableEnlargePointDown(h.tweens, h.element, {2.0f, 3.0f, 1.0f}); }, nullptr, What::Scale, Start, {2.2f, 3.3f, 1.1f}, 0.0f, 0.1f, Ease::OutBack, false},
      {"ShrinkPointDown", [](Hud& h) { U::OnSelectableShrinkPointDown(h.tweens, h.element); }, nullptr, What::Scale, Start, {0.85f, 0.85f, 0.0f}, 0.0f, 0.1f, Ease::OutBack, false},
      {"ShrinkPointUp", [](Hud& h) { U::OnSelectableShrinkPointUp(h.tweens, h.element); }, nullptr, What::Scale, Start, FlatOne, 0.0f, 0.1f, Ease::OutBack, false},
      {"ShowSpeechBubble", [](Hud& h) { h.animations.ShowSpeechBubble(h.element); }, nullptr, What::Scale, Zero, One, 0.0f, 0.15f, Ease::OutSine, false},
      {"HideSpeechBubble", [](Hud& h) { h.animations.HideSpeechBubble(h.element, [] {}); }, nullptr, What::Scale, Start, Zero, 0.0f, 0.1f, Ease::InSine, false},
      {"ShowDamageText", [](Hud& h) { h.animations.ShowDamageText(h.element, [] {}); }, nullptr, What::Position, Zero, {0.0f, 50.0f, 0.0f}, 0.0f, 1.0f, none, false},
      {"ShowBigHeadMessage", [](Hud& h) { h.animations.ShowBigHeadMessage(h.element); }, nullptr, What::Scale, Zero, One, 0.0f, 0.15f, Ease::OutSine, false},
      {"ReplaceBigHeadMessageText", [](Hud& h) { h.animations.ReplaceBigHeadMessageText(h.element); }, nullptr, What::Scale, Zero, One, 0.0f, 0.15f, Ease::OutSine, false},
      {"HideBigHeadMessage", [](Hud& h) { h.animations.HideBigHeadMessage(h.element); }, nullptr, What::Scale, Start, Zero, 0.0f, 0.1f, Ease::InSine, false},
      {"ShowLastWave", [](Hud& h) { U::ShowLastWave(h.tweens, h.element); }, nullptr, What::Scale, {2.0f, 2.0f, 0.0f}, One, 0.0f, 0.3f, Ease::OutBounce, false},
      {"ShowLastWaveBoss", [](Hud& h) { U::ShowLastWaveBoss(h.tweens, h.element); }, nullptr, What::Scale, {2.0f, 2.0f, 0.0f}, One, 0.0f, 0.3f, Ease::OutBounce, false},
  };
  for (const Case& c : cases) {
    // A new set of objects for each row, so no tween or changed scale from one preset reaches the
    // next.
    Hud hud;
    c.play(hud);
    // Looked up only after the preset was played, because the row's own play function creates the
    // child.
    FakeElement& moved = c.child ? *hud.element.children.at(c.child) : hud.element;
    const auto value = [&] { return c.what == What::Scale ? moved.scale : moved.position; };
    // Spends the whole delay in one frame, which leaves the measured tween exactly at its start;
    // the quarters below are then counted from there.
    if (c.delay > 0.0f) hud.tweens.Update(c.delay);
    for (const float share : {0.25f, 0.5f, 0.75f}) {
      // Three inner points are needed because different curves share the same ends. PopupGold,
      // lasting 0.3 s, is read every 0.075 s, and at the second reading x has to be 2 times the
      // OutBack curve's value at 0.5.
      hud.tweens.Update(c.duration * 0.25f);
      ExpectNear(value(), Lerp(c.from, c.to, Evaluate(c.ease, share)), std::string(c.name) + " at " + std::to_string(share));
    }
    hud.tweens.Update(c.duration * 0.25f);
    if (c.repeats) {
      ExpectNear(value(), c.to, c.name);
      // A repeating tween runs back and forth rather than jumping to its start. The wave indicator
      // takes 1 s per swing, so at 1.5 s it is halfway back, where the curve's value at 0.5
      // applies again.
      hud.tweens.Update(c.duration * 0.5f);  // swinging back
      ExpectNear(value(), Lerp(c.from, c.to, Evaluate(c.ease, 0.5f)), std::string(c.name) + " back");
      // A hundred more swings, after which the tween must still be in the engine: the repeat has
      // no end of its own and lasts until something stops it.
      hud.Run(100.0f * c.duration, 0.1f);
      EXPECT_GT(hud.tweens.Count(), 0u) << c.name;
    } else if (std::string(c.name) != "GetBonus") {  // its end hides it (below)
      ExpectNear(value(), c.to, std::string(c.name) + " at the end");
    }
  }
}

TEST(UiAnimationsTest, RisingFloatingTextFadesInRisesStaysAndFadesOutBeforeItsAction) {
  Hud hud;
  int actions = 0;
  hud.element.scale = One;
  // The second argument selects the kind of text: 1 rises, 0 pops. The scale is set to 1
  // beforehand so that the last checks can show it was left alone.
  hud.animations.ShowFloatingText(hud.element, 1, 1.0f, 2.0f, [&] { ++actions; });
  EXPECT_EQ(hud.element.position, Zero);
  // The start values are applied by the call itself, before any frame has run, so the text is not
  // drawn once at full opacity or in its old place. Only the alpha is changed, the colour stays as
  // the caller set it.
  EXPECT_EQ(hud.element.text.a, 0.0f);
  EXPECT_EQ(hud.element.text.r, 0.2f);  // colour kept
  hud.RunTo(0.1);
  EXPECT_GT(hud.element.text.a, 0.0f);
  EXPECT_LT(hud.element.text.a, 1.0f);
  hud.RunTo(0.2);
  EXPECT_FLOAT_EQ(hud.element.text.a, 1.0f);  // faded in at 0.2 s
  hud.RunTo(1.0);
  EXPECT_GT(hud.element.position.y, 0.0f);
  EXPECT_LT(hud.element.position.y, 100.0f);
  hud.RunTo(2.0);
  EXPECT_FLOAT_EQ(hud.element.position.y, 100.0f);  // risen at 2 s
  // The times 2.45 and 2.55 enclose the start of the fade-out at 2.5 s, and 3.45 and 3.5 enclose
  // its end. Changing a duration in the preset means moving both sides of the pair.
  hud.RunTo(2.45);
  EXPECT_FLOAT_EQ(hud.element.text.a, 1.0f);  // still fully visible at 2.45 s
  hud.RunTo(2.55);
  EXPECT_LT(hud.element.text.a, 1.0f);  // fading from 2.5 s
  hud.RunTo(3.45);
  EXPECT_EQ(actions, 0);  // 3.45 s
  hud.RunTo(3.5);
  EXPECT_EQ(actions, 1);  // ended at 3.5 s
  EXPECT_EQ(hud.element.text.a, 0.0f);
  EXPECT_EQ(hud.element.text.b, 0.6f);
  EXPECT_EQ(hud.element.scale, One);  // type 1 never scales
  EXPECT_EQ(hud.tweens.Count(), 0u);
}

// The starting size is three times the scale the element has at the call, (1, 2, 1) giving (3, 6,
// 3), but the pop ends at (1, 1, 1) and not at that earlier scale. The uneven y makes the
// difference visible.
TEST(UiAnimationsTest, PoppingFloatingTextShrinksFromThreeTimesAndItsActionRunsWhenStopped) {
  Hud hud;
  int actions = 0;
  hud.element.scale = {1.0f, 2.0f, 1.0f};
  hud.animations.ShowFloatingText(hud.element, 0, 1.0f, 2.0f, [&] { ++actions; });
  EXPECT_EQ(hud.element.scale, (Vector3{3.0f, 6.0f, 3.0f}));
  hud.RunTo(0.3);
  ExpectNear(hud.element.scale, One, "popped");
  EXPECT_EQ(hud.element.position, Zero);  // the popping text does not rise
  hud.RunTo(2.39);
  EXPECT_FLOAT_EQ(hud.element.text.a, 1.0f);  // the fade-out waits 0.4 T + S = 2.4 s
  hud.RunTo(2.45);
  EXPECT_LT(hud.element.text.a, 1.0f);
  // Kill takes the element as the key and stops what runs on it. The action hangs on the stop of a
  // tween, which covers an early stop as well as a normal end, so the caller hears of it in both
  // cases.
  hud.tweens.Kill(&hud.element);  // a stop before the end still runs the action, once
  EXPECT_EQ(actions, 1);
  hud.Run(2.0f);
  EXPECT_EQ(actions, 1);
}

TEST(UiAnimationsTest, LastWaveBannerIsVisibleFromAFifthOfASecondToThreeAndClearFromThreeAndAHalf) {
  Hud hud;
  UiAnimations::ShowLastWave(hud.tweens, hud.element);
  EXPECT_TRUE(hud.element.active);
  EXPECT_EQ(hud.element.groupAlpha, 0.0f);
  // Inside the fade-in, which is complete by 0.2 s, so the alpha has to lie strictly between its
  // two ends.
  hud.RunTo(0.15);
  EXPECT_GT(hud.element.groupAlpha, 0.0f);
  EXPECT_LT(hud.element.groupAlpha, 1.0f);
  // Samples the whole plateau every tenth of a second, from 0.3 to 3.0 s, so a dip in between
  // would be noticed. Each time is computed afresh from the integer, which keeps rounding from
  // building up over the loop.
  for (int tenth = 3; tenth <= 30; ++tenth) {
    hud.RunTo(tenth / 10.0);
    EXPECT_FLOAT_EQ(hud.element.groupAlpha, 1.0f) << tenth;
  }
  // Halfway through the fade-out between 3.0 and 3.5 s.
  hud.RunTo(3.25);
  EXPECT_GT(hud.element.groupAlpha, 0.0f);
  EXPECT_LT(hud.element.groupAlpha, 1.0f);
  hud.RunTo(3.5);
  EXPECT_EQ(hud.element.groupAlpha, 0.0f);
  hud.RunTo(5.0);
  EXPECT_EQ(hud.element.groupAlpha, 0.0f);
  EXPECT_TRUE(hud.element.active);  // stays active, transparent
  EXPECT_EQ(hud.element.scale, One);
}

TEST(UiAnimationsTest, HideThenShowTowerMenuEndsVisibleAtFullScale) {
  Hud hud;
  hud.animations.ShowTowerMenu(hud.element);
  hud.Run(0.2f);
  // Forgets the activation made by the first show, so the list checked below holds only what the
  // interrupted hide and the second show do.
  hud.element.activeCalls.clear();
  hud.animations.HideTowerMenu(hud.element);
  hud.Run(0.05f);
  // The hide lasts 0.1 s and is cut at half. The order inside the show matters: it has to stop the
  // old tween first, whose stop callback deactivates the menu, and activate afterwards. The other
  // way round the menu would grow while inactive.
  hud.animations.ShowTowerMenu(hud.element);
  // The hide's stop deactivated the menu; the show activated it again.
  EXPECT_EQ(hud.element.activeCalls, (std::vector<bool>{false, true}));
  // The show begins again from zero instead of from the partly shrunk size the hide had reached.
  EXPECT_EQ(hud.element.scale, Zero);
  hud.Run(0.2f);
  EXPECT_TRUE(hud.element.active);
  EXPECT_EQ(hud.element.scale, One);
  EXPECT_EQ(hud.tweens.Count(), 0u);

  // A hide left to finish deactivates the menu at its end.
  hud.animations.HideTowerMenu(hud.element);
  hud.Run(0.1f);
  EXPECT_FALSE(hud.element.active);
  EXPECT_EQ(hud.element.scale, Zero);
}

TEST(UiAnimationsTest, StoppedCallbacksHidePopupsAndBonusesAndReportSpeechAndDamage) {
  Hud hud;
  // Set by the test because the pop-up does not activate its text; that is left to the caller, who
  // has to do it after the call, since the call may stop an earlier pop-up and hide the text.
  hud.element.active = true;
  hud.animations.PopupGold(hud.element, 1.5f);
  hud.Run(0.1f);
  hud.animations.PopupGold(hud.element, 1.5f);
  EXPECT_FALSE(hud.element.active);  // the first pop-up's stop hid the text; nothing shows it again
  hud.Run(0.5f);
  EXPECT_FALSE(hud.element.active);

  // The bonus waits 0.5 s and grows for another 0.5 s, but it is active from the call on, so its
  // waiting time is spent visible at the old scale.
  hud.animations.GetBonus(hud.other, 0.5f);
  EXPECT_TRUE(hud.other.active);
  hud.Run(1.0f);
  EXPECT_FALSE(hud.other.active);  // ending counts as stopping: scale 0 and hidden
  EXPECT_EQ(hud.other.scale, Zero);

  int done = 0;
  // The callback is tied to the stop of the hide, so a show that interrupts it reports completion
  // at once, and letting the time run on does not report it again.
  hud.animations.HideSpeechBubble(hud.element, [&] { ++done; });
  hud.Run(0.05f);
  hud.animations.ShowSpeechBubble(hud.element);  // stops the hide: done runs
  EXPECT_EQ(done, 1);
  hud.Run(1.0f);
  EXPECT_EQ(done, 1);

  int damage = 0;
  hud.animations.ShowDamageText(hud.other, [&] { ++damage; });
  // The damage text lasts 1 s; 0.99 s and then 0.02 s more enclose the moment its callback runs.
  hud.Run(0.99f);
  EXPECT_EQ(damage, 0);
  hud.Run(0.02f);
  EXPECT_EQ(damage, 1);
}

// The resting position is passed in with every call rather than read from the object. During a
// shake the object stands off its place, and taking that as the new rest would move it a little
// further with each press.
TEST(UiAnimationsTest, RepeatedShakesSnapBackFirstSoTheyNeverDrift) {
  Hud hud;
  const Vector3 home{10.0f, 20.0f, 0.0f};
  hud.other.position = {99.0f, 99.0f, 0.0f};
  hud.animations.SpellNotEnoughMana(hud.other, hud.other.position, hud.element, home);
  EXPECT_EQ(hud.other.position, (Vector3{99.0f, 99.0f, 0.0f}));  // the button is not touched
  // Each call comes 0.13 s into the previous shake, while the object is displaced by at most 5
  // units. The preset has to put it back at home immediately, before a frame runs, and then start
  // the new shake from there.
  for (int call = 0; call < 5; ++call) {
    hud.Run(0.13f);
    const float dx = hud.element.position.x - home.x, dy = hud.element.position.y - home.y;
    EXPECT_GT(std::hypot(dx, dy), 0.0f);
    EXPECT_LE(std::hypot(dx, dy), 5.0f + 1e-4f);
    hud.animations.SpellNotEnoughMana(hud.other, hud.other.position, hud.element, home);
    EXPECT_EQ(hud.element.position, home);
  }
  hud.Run(0.6f);
  EXPECT_EQ(hud.element.position, home);
  EXPECT_EQ(hud.tweens.Count(), 0u);

  // Unlike the mana preset, this one shakes both objects, each around its own resting position,
  // hence two tweens in the engine.
  hud.animations.TowerMenuButtonNotEnoughGold(hud.other, {1.0f, 1.0f, 0.0f}, hud.element, home);
  EXPECT_EQ(hud.tweens.Count(), 2u);
  hud.Run(0.6f);
  EXPECT_EQ(hud.other.position, (Vector3{1.0f, 1.0f, 0.0f}));
  EXPECT_EQ(hud.element.position, home);
}

TEST(UiAnimationsTest, ChainedPresetsRunTheirSecondPartAtTheEndOfTheFirst) {
  Hud hud;
  // The press takes 0.1 s and the return 0.2 s, so the second reading falls in the middle of the
  // return. The end is scale 1, whatever the scale was before the click; here it was 0.5.
  hud.animations.SpeedButtonClick(hud.element);
  hud.Run(0.1f);
  ExpectNear(hud.element.scale, {0.8f, 0.8f, 0.0f}, "pressed");
  hud.Run(0.1f);
  ExpectNear(hud.element.scale, Lerp({0.8f, 0.8f, 0.0f}, One, Evaluate(Ease::OutBack, 0.5f)), "springing back");
  hud.Run(0.1f);
  EXPECT_EQ(hud.element.scale, One);

  // The release: 0.9x in 0.1 s, 1.05x in 0.08 s, then the original scale in 0.05 s.
  const Vector3 original{2.0f, 2.0f, 0.0f};
  // The steps are multiples of the original passed in, not of the current scale: 0.9 times 2 is
  // 1.8 and 1.05 times 2 is 2.1, with z staying 0. The frames end exactly on the step boundaries,
  // and the 0.04 s reading is the middle of the 0.08 s step.
  UiAnimations::OnSelectableEnlargePointUp(hud.tweens, hud.other, original);
  hud.tweens.Update(0.1f);
  ExpectNear(hud.other.scale, {1.8f, 1.8f, 0.0f}, "first step");
  hud.tweens.Update(0.04f);
  ExpectNear(hud.other.scale, Lerp({1.8f, 1.8f, 0.0f}, {2.1f, 2.1f, 0.0f}, Evaluate(Ease::InSine, 0.5f)), "second");
  hud.tweens.Update(0.04f);
  ExpectNear(hud.other.scale, {2.1f, 2.1f, 0.0f}, "second step");
  hud.tweens.Update(0.05f);
  EXPECT_EQ(hud.other.scale, original);

  // The in-game pages: the wave buttons wait for the bottom bar.
  FakeElement& waves = hud.other.Add("WaveBtnContainer");
  waves.active = true;
  hud.element.Add("Top");
  hud.element.Add("Bottom");
  // The call hides the wave buttons at once and brings them back when the bar has finished: 0.5 s
  // of delay and 1 s of growth make 1.5 s, which the runs of 1.49 s and 0.02 s enclose.
  hud.animations.ShowInGameUi(hud.element, hud.other, 1.0f, 0.5f);
  EXPECT_FALSE(waves.active);
  hud.Run(1.49f);
  EXPECT_FALSE(waves.active);
  hud.Run(0.02f);
  EXPECT_TRUE(waves.active);

  // The message board starts the hint finger on its helper once grown.
  FakeElement board;
  FakeElement helper;
  FakeElement& finger = helper.Add("hint_finger");
  // A position away from the origin, so the check after the board has grown shows that starting
  // the hint resets the helper's place.
  helper.position = {7.0f, 7.0f, 7.0f};
  hud.animations.ShowMessageBoard(board, &helper);
  EXPECT_TRUE(board.active);
  hud.Run(0.15f);
  EXPECT_EQ(helper.position, Zero);
  EXPECT_TRUE(helper.active);
  // The finger grows for 0.2 s and bobs for 0.5 s per swing, so after 0.1 s both tweens are under
  // way and both values have left zero.
  hud.Run(0.1f);
  EXPECT_GT(finger.scale.x, 0.0f);
  EXPECT_GT(finger.position.x, 0.0f);

  // Only the finger shrinks; the helper itself is deactivated when that tween ends after 0.3 s.
  hud.animations.HideHandHelper(helper);
  hud.Run(0.3f);
  EXPECT_FALSE(helper.active);
  EXPECT_EQ(finger.scale, Zero);
}

TEST(UiAnimationsTest, ScreenBackgroundFadesTheImageColour) {
  Hud hud;
  hud.animations.ShowScreenBackground(hud.element, {0.0f, 0.0f, 0.0f, 0.8f}, 0.5f);
  hud.Run(0.25f);
  // The image starts fully transparent black and the target is black too, so the alpha alone moves
  // and equals 0.8 times the default curve's value.
  EXPECT_NEAR(hud.element.image.a, 0.8f * Evaluate(Animation::Tweening::DefaultEase, 0.5f), 1e-5f);
  hud.Run(0.25f);
  EXPECT_EQ(hud.element.image, (Color{0.0f, 0.0f, 0.0f, 0.8f}));
}

TEST(UiAnimationsTest, MissingPartsAreReportedAndSkippedWithoutLosingCallbacks) {
  // Declared before the Hud and therefore destroyed after it, so the capture is in place for the
  // whole life of the engine.
  LogCapture log;
  Hud hud;
  hud.element.hasParts = false;
  int actions = 0;
  // Without a text there is nothing to fade and no tween whose end could run the action, so it
  // runs within the call. A caller that waits for it to release the object would otherwise wait
  // forever.
  hud.animations.ShowFloatingText(hud.element, 1, 1.0f, 2.0f, [&] { ++actions; });
  EXPECT_EQ(actions, 1);
  hud.animations.ShowHandHelper(hud.element);
  EXPECT_TRUE(hud.element.active);
  hud.animations.HideHandHelper(hud.element);
  EXPECT_FALSE(hud.element.active);
  hud.other.children["WaveBtnContainer"] = std::make_unique<FakeElement>();
  hud.animations.ShowInGameUi(hud.element, hud.other, 1.0f, 0.0f);  // no "Top" nor "Bottom"
  // Checked without running a frame: with both bars missing no tween can bring the wave buttons
  // back, so the call has to activate them itself.
  EXPECT_TRUE(hud.other.children["WaveBtnContainer"]->active);
  // Lacking a canvas group costs the banner only its fade; the scale tween still runs and ends at
  // 1.
  UiAnimations::ShowLastWave(hud.tweens, hud.element);
  hud.Run(0.3f);
  EXPECT_EQ(hud.element.scale, One);
  hud.animations.ShowScreenBackground(hud.element, {}, 1.0f);
  // The total fits one warning per missing part: the text, the finger on showing and again on
  // hiding, the two bars, the canvas group and the image. A new preset call in this test changes
  // the count.
  EXPECT_EQ(log.lines.size(), 7u);
  EXPECT_EQ(log.lines[0], "ShowFloatingText: the object has no text.");
  EXPECT_EQ(log.lines[1], "ShowHandHelper: the object has no child \"hint_finger\".");
}

// The presets carry this colour as a value of their own, opaque red until someone sets it, and no
// tween is needed to read it.
TEST(UiAnimationsTest, CostColourDefaultsToRed) {
  TweenEngine tweens;
  EXPECT_EQ(UiAnimations(tweens).TowerMenuCostTextNotEnoughColor, (Color{1.0f, 0.0f, 0.0f, 1.0f}));
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
