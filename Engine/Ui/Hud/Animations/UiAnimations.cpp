/*
 * Starts the HUD's scale, move, fade and shake animations by registering tweens with one
 * TweenEngine, which later drives the elements through their getters and setters. Small helpers
 * build one tween each, keyed on the element's address, and PopIn, PopOut and ShakeAt combine them
 * into shapes that several presets reuse. A typical preset stops the element's running tweens,
 * sets a starting pose, then starts new tweens whose callbacks deactivate the element or begin the
 * next step. The calls return at once, so captured elements and the engine must still exist when
 * those callbacks run.
 */
#include "Engine/Ui/Hud/Animations/UiAnimations.h"

#include <algorithm>
#include <string>
#include <utility>

#include "platform/log/Log.h"

namespace VORN::Engine::QVBridge {

using Animation::Tweening::Ease;
using Animation::Tweening::LoopType;
using Animation::Tweening::Tween;
using Animation::Tweening::TweenEngine;

namespace {

constexpr Vector3 Zero{0.0f, 0.0f, 0.0f};
constexpr Vector3 One{1.0f, 1.0f, 1.0f};
// Full size in x and y with z at 0. Some presets end here and others at One, so an element's z
// scale depends on which preset ran last.
constexpr Vector3 FlatOne{1.0f, 1.0f, 0.0f};

// The shake every HUD warning uses: 0.5 s, 5 units, 50 moves a second, up to 90 degrees off,
// fading out.
constexpr float ShakeDuration = 0.5f;
constexpr float ShakeStrength = 5.0f;
constexpr float ShakeVibrato = 50.0f;
constexpr float ShakeRandomness = 90.0f;

Vector3 Times(Vector3 v, float s) { return {v.x * s, v.y * s, v.z * s}; }

// An alpha the curves overshot (out-back dips below 0) is kept within what a colour can hold.
float Alpha(float a) { return std::clamp(a, 0.0f, 1.0f); }

// Returns the engine's tween by reference so that the caller can chain its ease, delay and
// callbacks onto it.
Tween& ScaleTo(TweenEngine& tweens, AnimatedElement& e, Vector3 to, float duration) {
  AnimatedElement* p = &e;
  return tweens.To<Vector3>(
      p, [p] { return p->LocalScale(); }, [p](const Vector3& v) { p->SetLocalScale(v); }, to, duration);
}

Tween& MoveTo(TweenEngine& tweens, AnimatedElement& e, Vector3 to, float duration) {
  AnimatedElement* p = &e;
  return tweens.To<Vector3>(
      p, [p] { return p->LocalPosition(); }, [p](const Vector3& v) { p->SetLocalPosition(v); }, to, duration);
}

// Moves only the local y, leaving x and z to whatever else moves them.
Tween& MoveYTo(TweenEngine& tweens, AnimatedElement& e, float to, float duration) {
  AnimatedElement* p = &e;
  return tweens.To<float>(
      p, [p] { return p->LocalPosition().y; },
      [p](const float& y) {
        Vector3 position = p->LocalPosition();
        position.y = y;
        p->SetLocalPosition(position);
      },
      to, duration);
}

Tween& TextAlphaTo(TweenEngine& tweens, AnimatedElement& e, float to, float duration) {
  AnimatedElement* p = &e;
  return tweens.To<float>(
      p, [p] { return p->TextColor().a; },
      [p](const float& a) {
        // The colour is read again at each step and only its alpha replaced, so a change of red,
        // green or blue made during the fade survives.
        Color color = p->TextColor();
        color.a = Alpha(a);
        p->SetTextColor(color);
      },
      to, duration);
}

Tween& GroupAlphaTo(TweenEngine& tweens, AnimatedElement& e, float to, float duration) {
  AnimatedElement* p = &e;
  return tweens.To<float>(
      p, [p] { return p->GroupAlpha(); }, [p](const float& a) { p->SetGroupAlpha(Alpha(a)); }, to, duration);
}

// The element's present position is what the shake works from, so a caller that needs a fixed
// resting place must set it first, as ShakeAt does.
void Shake(TweenEngine& tweens, AnimatedElement& e) {
  AnimatedElement* p = &e;
  tweens.Shake(
      p, [p] { return p->LocalPosition(); }, [p](const Vector3& v) { p->SetLocalPosition(v); }, ShakeDuration,
      ShakeStrength, ShakeVibrato, ShakeRandomness, true);
}

// Returns null after logging a warning that names the calling preset; callers must check the
// result before use.
AnimatedElement* Child(AnimatedElement& parent, std::string_view name, std::string_view operation) {
  AnimatedElement* child = parent.FindChild(name);
  if (!child) {
    Platform::Log::Warning(std::string(operation) + ": the object has no child \"" + std::string(name) + "\".");
  }
  return child;
}

}  // namespace

// ---- Shared shapes ----

void UiAnimations::PopIn(AnimatedElement& element, bool activate) {
  // Stopping comes before activating: a hide still in progress carries a kill callback that
  // deactivates the element, and the activation here must have the last word.
  m_tweens->Kill(&element);
  if (activate) element.SetActive(true);
  element.SetLocalScale(Zero);
  ScaleTo(*m_tweens, element, One, 0.15f).SetEase(Ease::OutSine);
}

// Shrinks from whatever scale the element has now, so a pop-in interrupted halfway does not jump
// to full size first. The callback hangs on the tween's kill, not on its completion, so `then`
// must also be right for a shrink that is cut short.
void UiAnimations::PopOut(AnimatedElement& element, Callback then) {
  m_tweens->Kill(&element);
  ScaleTo(*m_tweens, element, Zero, 0.1f).SetEase(Ease::InSine).OnKill(std::move(then));
}

void UiAnimations::ShakeAt(AnimatedElement& element, Vector3 position) {
  m_tweens->Kill(&element);
  // A shake stopped midway can leave the element off its place. Putting it back before the next
  // one keeps repeated warnings from drifting away from `position`.
  element.SetLocalPosition(position);
  Shake(*m_tweens, element);
}

// ---- Notifications and menus ----

void UiAnimations::ShowMessage(AnimatedElement& message) {
  m_tweens->Kill(&message);
  message.SetActive(true);
  message.SetLocalScale(Zero);
  ScaleTo(*m_tweens, message, FlatOne, 0.2f).SetEase(Ease::OutBack);
  AnimatedElement* p = &message;
  // This move also times the message: it waits out the 0.2 s growth, runs for 1 s and then
  // deactivates the message, about 1.2 s after the call.
  MoveYTo(*m_tweens, message, 1.0f, 1.0f).SetDelay(0.2f).OnComplete([p] { p->SetActive(false); });
}

void UiAnimations::ShowPauseMenu(AnimatedElement& pauseMenu) { pauseMenu.SetActive(true); }

void UiAnimations::HidePauseMenu(AnimatedElement& pauseMenu) { pauseMenu.SetActive(false); }

void UiAnimations::PauseButtonClick(AnimatedElement& button) {
  // Read before the squash below, so the button springs back to the size it had and not to a fixed
  // one.
  const Vector3 current = button.LocalScale();
  button.SetLocalScale({0.8f, 0.8f, 0.0f});
  ScaleTo(*m_tweens, button, current, 0.4f).SetEase(Ease::OutBack);
}

void UiAnimations::SpeedButtonClick(AnimatedElement& button) {
  AnimatedElement* p = &button;
  TweenEngine* tweens = m_tweens;
  // The second step is created only when the first completes, so the button shrinks for 0.1 s and
  // then grows for 0.2 s. The lambda holds the engine and the element, not this component.
  ScaleTo(*m_tweens, button, {0.8f, 0.8f, 0.0f}, 0.1f).OnComplete([tweens, p] {
    ScaleTo(*tweens, *p, One, 0.2f).SetEase(Ease::OutBack);
  });
}

void UiAnimations::ShowTowerMenu(AnimatedElement& menu) { PopIn(menu, true); }

void UiAnimations::HideTowerMenu(AnimatedElement& menu) {
  AnimatedElement* p = &menu;
  // Deactivation waits for the end of the shrink; doing it here directly would hide the menu
  // before the animation could be seen.
  PopOut(menu, [p] { p->SetActive(false); });
}

void UiAnimations::ShowMessageBoard(AnimatedElement& menu, AnimatedElement* clickHelper) {
  m_tweens->Kill(&menu);
  menu.SetActive(true);
  menu.SetLocalScale(Zero);
  Tween& grow = ScaleTo(*m_tweens, menu, One, 0.15f).SetEase(Ease::OutSine);
  if (!clickHelper) return;
  // The engine, not this component, is captured: the callback may run after the component is gone.
  TweenEngine* tweens = m_tweens;
  // The hand appears only after the board has reached full size. The helper must still exist then,
  // and a temporary UiAnimations on the same engine is enough to start its tweens.
  grow.OnComplete([tweens, clickHelper] {
    clickHelper->SetLocalPosition(Zero);
    UiAnimations(*tweens).ShowHandHelper(*clickHelper);
  });
}

void UiAnimations::HideMessageBoard(AnimatedElement& menu) {
  AnimatedElement* p = &menu;
  PopOut(menu, [p] { p->SetActive(false); });
}

// Does not activate the bubble, unlike the menus: the caller must have done that.
void UiAnimations::ShowSpeechBubble(AnimatedElement& bubble) { PopIn(bubble, false); }

// The bubble is left active at scale zero; anything more, such as deactivating it, is up to
// `done`.
void UiAnimations::HideSpeechBubble(AnimatedElement& bubble, Callback done) { PopOut(bubble, std::move(done)); }

void UiAnimations::ShowBigHeadMessage(AnimatedElement& bigHeadMessage) { PopIn(bigHeadMessage, true); }

void UiAnimations::ReplaceBigHeadMessageText(AnimatedElement& text) {
  text.SetLocalScale(Zero);
  ScaleTo(*m_tweens, text, One, 0.15f).SetEase(Ease::OutSine);
}

void UiAnimations::HideBigHeadMessage(AnimatedElement& bigHeadMessage) {
  AnimatedElement* p = &bigHeadMessage;
  PopOut(bigHeadMessage, [p] { p->SetActive(false); });
}

void UiAnimations::ShowScreenBackground(AnimatedElement& root, Color toColor, float duration) {
  m_tweens->Kill(&root);
  // Without an image the running tweens have still been stopped, but no fade starts. With one, the
  // colour blends from its present value to toColor.
  if (!root.HasImage()) {
    Platform::Log::Warning("ShowScreenBackground: the object has no image.");
    return;
  }
  AnimatedElement* p = &root;
  m_tweens->To<Color>(
      p, [p] { return p->ImageColor(); }, [p](const Color& c) { p->SetImageColor(c); }, toColor, duration);
}

// ---- Spells, heroes and tower-menu buttons ----

void UiAnimations::SpellNotReady(AnimatedElement&, Vector3) {}

// Only the mana text shakes; the spell button and its position are accepted but not used.
// manaPosition must be the text's resting place, since the text is put there first.
void UiAnimations::SpellNotEnoughMana(AnimatedElement&, Vector3, AnimatedElement& manaText, Vector3 manaPosition) {
  ShakeAt(manaText, manaPosition);
}

void UiAnimations::SpellNotEnoughGold(AnimatedElement&, Vector3, AnimatedElement& goldText, Vector3 goldTextPosition) {
  ShakeAt(goldText, goldTextPosition);
}

void UiAnimations::SpellActivate(AnimatedElement& activeButton, AnimatedElement&, AnimatedElement&) {
  // The target is a fixed 1.1, not 1.1 times the present scale, so activating twice does not
  // enlarge the button further.
  ScaleTo(*m_tweens, activeButton, Times(One, 1.1f), 0.2f).SetEase(Ease::OutBack);
}

void UiAnimations::SpellDeactivate(AnimatedElement& activeButton, AnimatedElement&, AnimatedElement&) {
  ScaleTo(*m_tweens, activeButton, One, 0.2f).SetEase(Ease::OutBack);
}

void UiAnimations::TowerMenuButtonNotEnoughGold(AnimatedElement& button, Vector3 buttonPosition,
                                                AnimatedElement& goldText, Vector3 goldTextPosition) {
  m_tweens->Kill(&button);
  m_tweens->Kill(&goldText);
  ShakeAt(button, buttonPosition);
  ShakeAt(goldText, goldTextPosition);
}

void UiAnimations::TowerMenuButtonNotEnabled(AnimatedElement& button, Vector3 position) { ShakeAt(button, position); }

void UiAnimations::TowerMenuButtonClicked(AnimatedElement&, Vector3) {}

void UiAnimations::HeroSelected(AnimatedElement& hero) {
  ScaleTo(*m_tweens, hero, Times(One, 1.1f), 0.2f).SetEase(Ease::OutBack);
}

void UiAnimations::HeroDeselected(AnimatedElement& hero) { ScaleTo(*m_tweens, hero, One, 0.2f).SetEase(Ease::OutBack); }

void UiAnimations::OnHeroSkillUsed(AnimatedElement& button) {
  m_tweens->Kill(&button);
  Shake(*m_tweens, button);
}

void UiAnimations::ShowHeroSkillButton(AnimatedElement& button) { PopIn(button, true); }

void UiAnimations::HideHeroSkillButton(AnimatedElement& button) {
  AnimatedElement* p = &button;
  PopOut(button, [p] { p->SetActive(false); });
}

void UiAnimations::ShowShipSpellMenu(AnimatedElement& mana, AnimatedElement& spell) {
  ShowHeroSkillButton(mana);
  ShowHeroSkillButton(spell);
}

void UiAnimations::HideShipSpellMenu(AnimatedElement& mana, AnimatedElement& spell) {
  HideHeroSkillButton(mana);
  HideHeroSkillButton(spell);
}

void UiAnimations::ShowShipSpellButton(AnimatedElement& button) { ShowHeroSkillButton(button); }

void UiAnimations::HideShipSpellButton(AnimatedElement& button) { HideHeroSkillButton(button); }

// ---- Waves, gold and the in-game pages ----

void UiAnimations::ShowWaveIndicator(AnimatedElement& button) {
  m_tweens->Kill(&button);
  button.SetActive(true);
  button.SetLocalScale({0.85f, 0.85f, 0.0f});
  // Loops without end between 0.85 and 1, one second each way, until the element's tweens are
  // killed. HideWaveIndicator does so before it shrinks the button, or the two would fight over
  // the scale.
  ScaleTo(*m_tweens, button, FlatOne, 1.0f).SetEase(Ease::InOutSine).SetLoops(-1, LoopType::Yoyo);
}

void UiAnimations::HideWaveIndicator(AnimatedElement& button) {
  m_tweens->Kill(&button);
  AnimatedElement* p = &button;
  ScaleTo(*m_tweens, button, Zero, 0.3f).SetEase(Ease::InBack).OnKill([p] { p->SetActive(false); });
}

// The text must already be active, as this only sets its scale and deactivates it at the end.
void UiAnimations::PopupGold(AnimatedElement& text, float scale) {
  m_tweens->Kill(&text);
  text.SetLocalScale(Zero);
  AnimatedElement* p = &text;
  ScaleTo(*m_tweens, text, {scale, scale, 0.0f}, 0.3f).SetEase(Ease::OutBack).OnKill([p] { p->SetActive(false); });
}

void UiAnimations::CollectGold(AnimatedElement& text) {
  m_tweens->Kill(&text);
  ScaleTo(*m_tweens, text, {1.1f, 1.1f, 0.0f}, 0.2f).SetEase(Ease::OutSine);
  // The delay equals the length of the swell above, so the scale goes to 1.1 in the first 0.2 s
  // and settles back to 1 in the next 0.2 s.
  ScaleTo(*m_tweens, text, FlatOne, 0.2f).SetDelay(0.2f).SetEase(Ease::InSine);
}

void UiAnimations::GetBonus(AnimatedElement& text, float delay) {
  m_tweens->Kill(&text);
  text.SetActive(true);
  AnimatedElement* p = &text;
  ScaleTo(*m_tweens, text, FlatOne, 0.5f).SetDelay(delay).SetEase(Ease::OutBack).OnKill([p] {
    // The reset to zero prepares the next bonus, which grows from whatever scale the text has,
    // since no starting scale is set above.
    p->SetLocalScale(Zero);
    p->SetActive(false);
  });
}

void UiAnimations::HideInGameUi(AnimatedElement& inGamePage, float duration) {
  for (const char* name : {"Top", "Bottom"}) {
    AnimatedElement* part = Child(inGamePage, name, "HideInGameUi");
    if (!part) continue;
    part->SetLocalScale(One);
    // Only y goes to 0, so each bar folds flat while keeping its width. A missing bar is logged
    // and the other still folds.
    ScaleTo(*m_tweens, *part, {1.0f, 0.0f, 1.0f}, duration).SetEase(Ease::InExpo);
  }
}

void UiAnimations::HideScriptUi(AnimatedElement& scriptUi, float duration) {
  m_tweens->Kill(&scriptUi);
  // Only the alpha changes: the element stays active, and without a canvas group nothing visible
  // happens.
  GroupAlphaTo(*m_tweens, scriptUi, 0.0f, duration).SetEase(Ease::InExpo);
}

// Puts the page in ShowInGameUi's starting pose at once, without a tween: bars folded flat and
// wave buttons hidden.
void UiAnimations::FoldInGameUi(AnimatedElement& inGamePage, AnimatedElement& worldUi) {
  // Quiet about a missing part: ShowInGameUi, which starts here, names it.
  if (AnimatedElement* waveButtons = worldUi.FindChild("WaveBtnContainer")) waveButtons->SetActive(false);
  for (const char* name : {"Top", "Bottom"})
    if (AnimatedElement* part = inGamePage.FindChild(name)) part->SetLocalScale({1.0f, 0.0f, 1.0f});
}

void UiAnimations::ShowInGameUi(AnimatedElement& inGamePage, AnimatedElement& worldUi, float duration, float delay) {
  FoldInGameUi(inGamePage, worldUi);
  AnimatedElement* waveButtons = Child(worldUi, "WaveBtnContainer", "ShowInGameUi");
  // Copied into the tween's callback, so it holds the pointer itself and stays valid after this
  // function returns; the container must live until the bottom bar has opened.
  const auto showWaveButtons = [waveButtons] {
    if (waveButtons) waveButtons->SetActive(true);
  };
  for (const char* name : {"Top", "Bottom"}) {
    const bool bottom = name[0] == 'B';
    AnimatedElement* part = Child(inGamePage, name, "ShowInGameUi");
    if (!part) {
      if (bottom) showWaveButtons();  // nothing to wait for: the wave buttons are not lost
      continue;
    }
    Tween& tween = ScaleTo(*m_tweens, *part, One, duration).SetEase(Ease::OutExpo).SetDelay(delay);
    // The wave buttons wait for the bottom bar: with a delay of 0.5 and a duration of 1 they
    // appear after 1.5 s.
    if (bottom) tween.OnComplete(showWaveButtons);
  }
}

// ---- Hints and texts ----

void UiAnimations::ShowHandHelper(AnimatedElement& button) {
  AnimatedElement* finger = Child(button, "hint_finger", "ShowHandHelper");
  // Ends the endless move of an earlier call, and any hide still running, before the button is
  // activated below.
  if (finger) m_tweens->Kill(finger);
  button.SetActive(true);
  if (!finger) return;
  finger->SetLocalScale(Zero);
  ScaleTo(*m_tweens, *finger, {1.5f, 1.5f, 0.0f}, 0.2f);
  finger->SetLocalPosition(Zero);
  // The finger swings between the origin and (40, 40), half a second each way, until
  // HideHandHelper or another show kills it.
  MoveTo(*m_tweens, *finger, {40.0f, 40.0f, 0.0f}, 0.5f).SetLoops(-1, LoopType::Yoyo);
}

void UiAnimations::HideHandHelper(AnimatedElement& button) {
  AnimatedElement* finger = Child(button, "hint_finger", "HideHandHelper");
  AnimatedElement* p = &button;
  if (!finger) {
    button.SetActive(false);
    return;
  }
  m_tweens->Kill(finger);
  // The finger shrinks, but the callback deactivates its parent, the button. Without a finger
  // there is nothing to wait for, so the branch above does it at once.
  ScaleTo(*m_tweens, *finger, Zero, 0.3f).SetEase(Ease::InBack).OnKill([p] { p->SetActive(false); });
}

void UiAnimations::ShowDamageText(AnimatedElement& text, Callback action) {
  m_tweens->Kill(&text);
  text.SetLocalPosition(Zero);
  // Rises 50 units in one second from the origin set above; `action` hangs on the kill, so it is
  // the place to release or reuse the text.
  MoveYTo(*m_tweens, text, 50.0f, 1.0f).OnKill(std::move(action));
}

void UiAnimations::ShowFloatingText(AnimatedElement& textTrans, int animationType, float animationDuration,
                                    float stayDuration, Callback action) {
  const float t = animationDuration;
  const float s = stayDuration;
  m_tweens->Kill(&textTrans);
  textTrans.SetLocalPosition(Zero);
  if (!textTrans.HasText()) {
    Platform::Log::Warning("ShowFloatingText: the object has no text.");
    // No tween will carry the callback on this path, so it is called here and the caller still
    // hears that the text is finished.
    if (action) action();
    return;
  }
  Color color = textTrans.TextColor();
  color.a = 0.0f;
  // Alpha must be 0 before the fade-in starts, because the tween reads its starting value from the
  // element.
  textTrans.SetTextColor(color);
  TextAlphaTo(*m_tweens, textTrans, 1.0f, 0.2f * t);
  float fadeOutAfter;
  // With t = 1 and s = 2, type 1 rises 100 units over 2 s and fades from 2.5 to 3.5 s. Any other
  // type drops from three times its scale to 1 in 0.3 s and fades from 2.4 to 3.4 s.
  if (animationType == 1) {
    MoveYTo(*m_tweens, textTrans, 100.0f, s);
    fadeOutAfter = 0.5f * t + s;
  } else {
    textTrans.SetLocalScale(Times(textTrans.LocalScale(), 3.0f));
    ScaleTo(*m_tweens, textTrans, One, 0.3f * t).SetEase(Ease::OutBack);
    fadeOutAfter = 0.4f * t + s;
  }
  // Of the tweens started here only this last one carries `action`, so the callback is tied to the
  // end of the fade-out.
  TextAlphaTo(*m_tweens, textTrans, 0.0f, t).SetDelay(fadeOutAfter).SetEase(Ease::OutBack).OnKill(std::move(action));
}

// ---- Operations that need no component ----

void UiAnimations::OnSelectableEnlargePointDown(TweenEngine& tweens, AnimatedElement& obj, Vector3 originalScale) {
  // Scales from the caller's resting size rather than the present one, so quick repeated presses
  // do not add up.
  ScaleTo(tweens, obj, Times(originalScale, 1.1f), 0.1f).SetEase(Ease::OutBack);
}

void UiAnimations::OnSelectableEnlargePointUp(TweenEngine& tweens, AnimatedElement& obj, Vector3 originalScale) {
  // The steps run one after another, 0.23 s in all. A resting scale of 2 goes to 1.8, then 2.1,
  // then exactly 2.
  Tween& sequence = tweens.Sequence(&obj);
  sequence.Append(ScaleTo(tweens, obj, Times(originalScale, 0.9f), 0.1f).SetEase(Ease::OutSine));
  sequence.Append(ScaleTo(tweens, obj, Times(originalScale, 1.05f), 0.08f).SetEase(Ease::InSine));
  sequence.Append(ScaleTo(tweens, obj, originalScale, 0.05f).SetEase(Ease::OutSine));
}

void UiAnimations::OnSelectableShrinkPointDown(TweenEngine& tweens, AnimatedElement& obj) {
  ScaleTo(tweens, obj, {0.85f, 0.85f, 0.0f}, 0.1f).SetEase(Ease::OutBack);
}

void UiAnimations::OnSelectableShrinkPointUp(TweenEngine& tweens, AnimatedElement& obj) {
  // Always returns to 1 in x and y, so this pair suits only elements that rest at that scale.
  ScaleTo(tweens, obj, FlatOne, 0.1f).SetEase(Ease::OutBack);
}

void UiAnimations::ShowLastWave(TweenEngine& tweens, AnimatedElement& lastWave) {
  lastWave.SetActive(true);
  lastWave.SetLocalScale({2.0f, 2.0f, 0.0f});
  ScaleTo(tweens, lastWave, One, 0.3f).SetEase(Ease::OutBounce);
  if (!lastWave.HasCanvasGroup()) {
    Platform::Log::Warning("ShowLastWave: the banner has no canvas group.");
    // The banner still drops in, but with no alpha to fade it stays visible until the caller hides
    // it.
    return;
  }
  lastWave.SetGroupAlpha(0.0f);
  GroupAlphaTo(tweens, lastWave, 1.0f, 0.3f);
  // Fades out from 3.0 to 3.5 s after the call. The banner ends transparent but still active.
  GroupAlphaTo(tweens, lastWave, 0.0f, 0.5f).SetDelay(3.0f);
}

void UiAnimations::ShowLastWaveBoss(TweenEngine& tweens, AnimatedElement& lastWave) { ShowLastWave(tweens, lastWave); }

}  // namespace VORN::Engine::QVBridge
