#pragma once
// UiAnimations: the HUD's catalogue of animations, one operation per visual reaction (a menu
// popping open, a button shaking, a hint finger bobbing, the gold counter popping, the last-wave
// banner). HUD controllers never animate anything themselves; they call these with the object to
// move, so every timing, scale and curve of the HUD lives here.
//
// Every operation is fire-and-forget: it starts tweens on the engine it was given and returns.
// The only feedback is the callbacks some operations take or run. "Stop" below means
// TweenEngine::Kill on that element: its running tweens end where they stand and their "when
// stopped" callbacks run, so the newest call on an element wins.
//
// Ownership: the engine is borrowed and must outlive this object and its tweens. Elements are
// borrowed too; see AnimatedElement for their lifetime. The component keeps no state beyond its
// one setting: the tweens belong to the engine, which finds them by element. Main thread only.
//
// A missing optional part (a child such as "hint_finger", an element's text or canvas group) is
// logged as a warning and that part of the animation is skipped; callbacks still run.

#include <functional>

#include "Animation/Tweening/TweenEngine.h"
#include "Engine/Ui/Hud/Animations/AnimatedElement.h"

namespace VORN::Engine::QVBridge {

class UiAnimations {
 public:
  using TweenEngine = Animation::Tweening::TweenEngine;
  using Callback = std::function<void()>;

  explicit UiAnimations(TweenEngine& tweens) : m_tweens(&tweens) {}

  // The colour of a tower-menu cost text the player cannot afford, and of a build counter at 0.
  Color TowerMenuCostTextNotEnoughColor{1.0f, 0.0f, 0.0f, 1.0f};

  // ---- Notifications and menus ----
  void ShowMessage(AnimatedElement& message);
  void ShowPauseMenu(AnimatedElement& pauseMenu);
  void HidePauseMenu(AnimatedElement& pauseMenu);
  void PauseButtonClick(AnimatedElement& button);
  void SpeedButtonClick(AnimatedElement& button);
  void ShowTowerMenu(AnimatedElement& menu);
  void HideTowerMenu(AnimatedElement& menu);
  void ShowMessageBoard(AnimatedElement& menu, AnimatedElement* clickHelper);
  void HideMessageBoard(AnimatedElement& menu);
  void ShowSpeechBubble(AnimatedElement& bubble);
  void HideSpeechBubble(AnimatedElement& bubble, Callback done);
  void ShowBigHeadMessage(AnimatedElement& bigHeadMessage);
  void ReplaceBigHeadMessageText(AnimatedElement& text);
  void HideBigHeadMessage(AnimatedElement& bigHeadMessage);
  void ShowScreenBackground(AnimatedElement& root, Color toColor, float duration);

  // ---- Spells, heroes and tower-menu buttons ----
  void SpellNotReady(AnimatedElement& transform, Vector3 position);
  void SpellNotEnoughMana(AnimatedElement& spellButton, Vector3 buttonPosition, AnimatedElement& manaText,
                          Vector3 manaPosition);
  void SpellNotEnoughGold(AnimatedElement& button, Vector3 buttonPosition, AnimatedElement& goldText,
                          Vector3 goldTextPosition);
  void SpellActivate(AnimatedElement& activeButton, AnimatedElement& otherButton1, AnimatedElement& otherButton2);
  void SpellDeactivate(AnimatedElement& activeButton, AnimatedElement& otherButton1, AnimatedElement& otherButton2);
  void TowerMenuButtonNotEnoughGold(AnimatedElement& button, Vector3 buttonPosition, AnimatedElement& goldText,
                                    Vector3 goldTextPosition);
  void TowerMenuButtonNotEnabled(AnimatedElement& button, Vector3 position);
  void TowerMenuButtonClicked(AnimatedElement& button, Vector3 position);
  void HeroSelected(AnimatedElement& hero);
  void HeroDeselected(AnimatedElement& hero);
  void OnHeroSkillUsed(AnimatedElement& button);
  void ShowHeroSkillButton(AnimatedElement& button);
  void HideHeroSkillButton(AnimatedElement& button);
  void ShowShipSpellMenu(AnimatedElement& mana, AnimatedElement& spell);
  void HideShipSpellMenu(AnimatedElement& mana, AnimatedElement& spell);
  void ShowShipSpellButton(AnimatedElement& button);
  void HideShipSpellButton(AnimatedElement& button);

  // ---- Waves, gold and the in-game pages ----
  void ShowWaveIndicator(AnimatedElement& button);
  void HideWaveIndicator(AnimatedElement& button);
  void PopupGold(AnimatedElement& text, float scale);
  void CollectGold(AnimatedElement& text);
  void GetBonus(AnimatedElement& text, float delay);
  // `duration` and `delay` in seconds; the pages' children "Top" and "Bottom" move.
  void HideInGameUi(AnimatedElement& inGamePage, float duration);
  // The bars folded and the wave buttons hidden: where ShowInGameUi starts.
  void FoldInGameUi(AnimatedElement& inGamePage, AnimatedElement& worldUi);
  void ShowInGameUi(AnimatedElement& inGamePage, AnimatedElement& worldUi, float duration, float delay);
  // Fades the script-built UI out in `duration` s in-expo, as the in-game page's bars shrink.
  void HideScriptUi(AnimatedElement& scriptUi, float duration);

  // ---- Hints and texts ----
  // `button` is the helper's root; its child "hint_finger" moves.
  void ShowHandHelper(AnimatedElement& button);
  void HideHandHelper(AnimatedElement& button);
  void ShowDamageText(AnimatedElement& text, Callback action);
  // Type 1 rises, any other pops; `animationDuration` and `stayDuration` in seconds. `action`
  // runs when the fade-out ends, by completing or by a stop.
  void ShowFloatingText(AnimatedElement& textTrans, int animationType, float animationDuration, float stayDuration,
                        Callback action);

  // ---- Operations that need no component ----
  static void OnSelectableEnlargePointDown(TweenEngine& tweens, AnimatedElement& obj, Vector3 originalScale);
  static void OnSelectableEnlargePointUp(TweenEngine& tweens, AnimatedElement& obj, Vector3 originalScale);
  static void OnSelectableShrinkPointDown(TweenEngine& tweens, AnimatedElement& obj);
  static void OnSelectableShrinkPointUp(TweenEngine& tweens, AnimatedElement& obj);
  static void ShowLastWave(TweenEngine& tweens, AnimatedElement& lastWave);
  static void ShowLastWaveBoss(TweenEngine& tweens, AnimatedElement& lastWave);

 private:
  // Grows `element` from nothing (stop; activate; scale 0; to 1 in 0.15 s out-sine).
  void PopIn(AnimatedElement& element, bool activate);
  // Shrinks `element` to nothing in 0.1 s in-sine; when stopped runs `then`.
  void PopOut(AnimatedElement& element, Callback then);
  // Stops `element`, puts it back at `position` and shakes it.
  void ShakeAt(AnimatedElement& element, Vector3 position);

  TweenEngine* m_tweens;
};

}  // namespace VORN::Engine::QVBridge
