#pragma once
// What the unit, wave, behaviour and effect functions reach in the running game: the action
// system, unit life, the direct state actions, the unit searches, effects, tags, waves, the end
// of game, the input clock and the shared random generator, filled in by the level host. Any
// member may be null; a function that needs a missing one raises "This level has no <part>.".
//
// The parts of the game that change abilities, weapons, passive behaviours, navigation and
// actors at once are reached through ScriptCombat. Its defaults queue the matching action where
// one exists (so the change happens later in the same drain) and otherwise change nothing; the
// systems that own those parts override it when they are wired in.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Engine/Scripting/Api/JoystickOptions.h"
#include "Engine/Scripting/Runtime/ScriptingSystem.h"
#include "math/FRandom.h"
#include "math/FQuaternion.h"
#include "math/FVector.h"

namespace VORN::Engine::Simulation {
class ActionSystem;
class UnitInitialization;
class DirectStateActions;
class ScriptQueries;
class EffectExecution;
class TagSystem;
class SpawnSystem;
class EndGameSystem;
class InputSystem;
class SharedDataSystem;
class SharedData;
class WeaponSystem;
class AbilitySystem;
class ActorSystem;
class TowerBuildLimitSystem;
class UpgradeSystem;
}  // namespace VORN::Engine::Simulation

namespace VORN::Engine::Scripting {

class ScriptPlatform;
class ScriptEnvironment;

using FVector = Common::FixedPointMath::FVector;
using FQuaternion = Common::FixedPointMath::FQuaternion;

class ScriptCombat {
 public:
  virtual ~ScriptCombat() = default;

  // Passive behaviours at once. The defaults queue the same change for later in the drain.
  virtual void ApplyPassiveBehaviorCount(std::int32_t behaviorId, Entity caster, Entity source, Entity target,
                                         std::int32_t count);
  virtual void ApplyPassiveBehaviorWithDuration(std::int32_t behaviorId, Entity unit, FP duration, bool extendDuration);
  virtual void RemovePassiveBehavior(std::int32_t behaviorId, Entity unit, std::int32_t count);

  // Abilities at once; false when the unit carries no element of the ability. The defaults
  // write the unit's first element of the ability directly.
  virtual bool SetAbilityCooldown(Entity unit, std::int32_t abilityId, FP seconds);
  virtual bool SetAbilityPeriod(Entity unit, std::int32_t abilityId, FP seconds);
  virtual void SetAbilityCurrentCharge(Entity unit, std::int32_t abilityId, std::int32_t count, bool clamp);
  // Requests a cancel of every ability the unit casts; the default changes nothing.
  virtual void CancelAbilities(Entity /*unit*/) {}
  // The ability effect as if the caster had cast it; the default queues the ability's effect.
  virtual void ApplyAbilityEffect(std::int32_t abilityId, Entity caster, Entity target, std::optional<FVector> location);

  // Unit-type weapon and ability lists; `queued` asks for the change at the start of the owning
  // system's next update. With the owning system set below, the change goes through it (so the
  // units of the type follow); without it the defaults change the catalog entry at once.
  virtual void ChangeUnitTypeWeapon(std::int32_t unitTypeId, std::int32_t weaponId, bool add, bool queued);
  virtual void ChangeUnitTypeAbility(std::int32_t unitTypeId, std::int32_t abilityId, bool add, bool queued);

  // Whether the unit's element of the ability is ready (Ready with a charge left), and the
  // ability's cost check for the unit: 0 when met, else the ability system's code (10 gold,
  // 11 health, 12 mana, others). The defaults read the element and check nothing of the cost.
  virtual bool AbilityIsReady(Entity unit, std::int32_t abilityId);
  virtual std::int32_t CheckAbilityCost(Entity /*unit*/, std::int32_t /*abilityId*/) { return 0; }

  // Navigation: the nearest navigable point to (x, 0, z); none without a navigation mesh.
  virtual std::optional<FVector> NearestNavigablePoint(FVector /*point*/) { return std::nullopt; }
  // Props and the navmesh cuts shaped like them, by prop tag; the defaults change nothing.
  virtual void AddNavmeshCut(const std::string& /*propTag*/) {}
  virtual void EnableNavmeshCut(const std::string& /*propTag*/, bool /*enable*/) {}
  virtual void SetPropVisibility(const std::string& /*propTag*/, bool /*visible*/) {}

  // Actors: parses one actor action from its JSON form, keeps it in the world's actor system and
  // returns its index (from 0); raises the parser's error for text that is not such JSON. Without
  // an actor system the text is still checked and only a count kept.
  virtual std::int32_t CompileActorAction(const std::string& json);
  // Queues the compiled action for the unit's actors (nothing without an actor system); raises
  // for a target name over 31 bytes and for an index CheckActorActionIndex refuses.
  virtual void SendActorAction(Entity unit, std::int32_t actionIndex, const std::string& targetActorName);
  // Raises std::out_of_range for an index CompileActorAction never returned, with or without an
  // actor system, so that a script fails the same way everywhere.
  void CheckActorActionIndex(std::int32_t actionIndex) const;

  // Set by the host before any call.
  Simulation::ActionSystem* Actions = nullptr;
  const Simulation::SharedData* Level = nullptr;
  Simulation::WeaponSystem* Weapons = nullptr;
  Simulation::AbilitySystem* Abilities = nullptr;
  Simulation::ActorSystem* Actors = nullptr;

 private:
  std::int32_t m_compiledActorActions = 0;
};

// The local player's side of the game that scripts reach: its input system's events (ability
// targeting), its feedback line, and its HUD: the speed control and the commands of its menus,
// the level it plays and the requests to leave it for another level or a multiplayer level. A game without a local
// player (headless, replays) has none, and the functions that need it change nothing.
class ScriptLocalPlayer {
 public:
  virtual ~ScriptLocalPlayer() = default;
  // Handled in the local input system's next update.
  virtual void EnqueueExitTargetingMode() = 0;
  virtual void EnqueueActivateAbilityForUnit(std::int32_t abilityId, Entity unit) = 0;
  // Hands the local player's pointer events of one kind to the scripts (the trigger
  // registrations call these): a mouse button (0 left, 1 right, 2 middle) going down (0) or up
  // (1), a touch going down or up, and touches reported as swipes.
  virtual void SetMouseOverride(std::int32_t /*mouseButtonId*/, std::int32_t /*mouseEventType*/) {}
  virtual void SetTouchDownOverride() {}
  virtual void SetTouchUpOverride() {}
  virtual void EnableTouchSwipe() {}
  // `text` is a translation key when `translate`, else shown as it is.
  virtual void ShowFeedbackMessage(const std::string& text, bool translate) = 0;
  virtual void SetSpeedTurbo(bool turbo) = 0;
  // Sets the respawn countdown, in seconds, that the hero status slot of `unit` starts when the
  // unit dies; false when the unit has no hero status frame.
  virtual bool SetHeroRespawnDuration(Entity /*unit*/, float /*duration*/) { return false; }
  // The level its HUD plays: the path (the level's entry) and the display name, both empty until
  // the level is loaded.
  virtual std::string Level() { return {}; }
  virtual std::string LevelName() { return {}; }
  // Calls `handler` with the new state each time the app gains or loses focus, until the level
  // ends. Without a HUD (headless games, replays) nothing calls it.
  virtual void AddFocusChangeHandler(std::function<void(bool hasFocus)> /*handler*/) {}
  // Asks the game controller to leave this level and play the one at `path`; the second form
  // also starts it with the data and the unit types it uses (absent when the script gave none).
  virtual void PlayLevel(const std::string& /*path*/, const std::string& /*displayName*/) {}
  virtual void PlayLevelWithData(const std::string& /*path*/, const std::string& /*displayName*/,
                                 const std::optional<std::string>& /*data*/,
                                 const std::optional<std::vector<std::string>>& /*usedUnits*/) {}
  // Leaves this level for a multiplayer level started with `data`; leaves a multiplayer level
  // with its result for the level that entered it.
  virtual void EnterMultiplayerLevel(const std::string& /*level*/, const std::string& /*data*/) {}
  virtual void ExitMultiplayerLevel(const std::string& /*result*/) {}
  // The pause menu's commands: hide the menu, quit the game, start the level again.
  virtual void HidePauseMenu() {}
  virtual void Quit() {}
  virtual void Restart() {}
  // Passes a named command with its arguments to the game controller and returns its answer,
  // empty when it gives none ("ShowSettings" opens the settings).
  virtual ScriptObject SendCommand(const std::string& /*command*/, const std::vector<ScriptObject>& /*args*/) {
    return {};
  }
  // The HUD's on-screen joysticks and joystick buttons as the joystick trigger registrations set
  // them up. A game without a HUD (headless, replays) shows none and these change nothing; the
  // registrations themselves never depend on them, so every game keeps the same triggers.
  // SetOrCreateJoystick answers a warning text for the script, empty when there is none.
  // JoystickButtonCount: the built-in joystick buttons every HUD offers (ids 0 to 3).
  static constexpr std::int32_t JoystickButtonCount = 4;
  virtual std::string SetOrCreateJoystick(const JoystickOptions& /*options*/) { return {}; }
  virtual void SetOrAddJoystickTap(std::int32_t /*joystickId*/, float /*validDuration*/, float /*validRadius*/) {}
  virtual void SetOrAddJoystickSwipe(std::int32_t /*joystickId*/, float /*validDuration*/) {}
  virtual void BindJoystickButton(std::int32_t /*buttonId*/, const std::string& /*icon*/) {}
};

// The device the app runs on, as scripts reach it: its screen-sleep switch (SetScreenSleep). The
// level host fills it from its scene's device; a game without one (headless commands) has none,
// and the functions that need it change nothing. Nothing here is simulation state: a replay
// asks the device again, and the game plays the same with or without one.
class ScriptDevice {
 public:
  virtual ~ScriptDevice() = default;
  // true: the device's own screen-sleep timeout applies; false: the screen stays on while the
  // app runs.
  virtual void SetScreenSleep(bool allowed) = 0;
};

// The level's weather and time of day as scripts reach them (the weather manager of a drawn
// game). The level host fills it; a game without one (headless commands, replays) has none: the
// getters answer 0 and the setters change nothing. Presentation only: nothing here reaches the
// simulation, so a game plays the same with or without one. Colours are RGBA, 0..1.
class ScriptWeather {
 public:
  struct Color {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
  };
  virtual ~ScriptWeather() = default;
  virtual std::int32_t GetCurrentWeather() const = 0;
  // False, changing nothing, for the current weather or an unknown id (likewise below).
  virtual bool SetWeather(std::int32_t weatherStateId, float duration) = 0;
  virtual std::int32_t GetCurrentTimeOfTheDay() const = 0;
  virtual bool SetTimeOfTheDay(std::int32_t timeOfTheDayId, float duration) = 0;
  virtual Color GetCurrentAmbientColor() const = 0;
  virtual void SetOverrideLightColor(Color ambientColor, float duration) = 0;
  virtual void SetOverrideBackgroundColor(Color destColor, float totalTime) = 0;
  virtual void ResetToWeatherBackgroundColor(float totalTime) = 0;
  virtual void SetBlurredScreenAsBackground(bool set, float duration) = 0;
};

// The built-in HUD as scripts reach it (the HUD hub of a drawn game): the UI commands of the
// unit-bound widgets, queued for the HUD model's next update, and the HUD operations the
// scripts call at once. The level host fills it from its scene's HUD; a game without one
// (headless commands, replays) has none, and the functions change nothing. Presentation only:
// nothing here enters the frame inputs, so a game plays the same with or without one.
class ScriptHud {
 public:
  // A UI command as the scripts build it; the values of the HUD model's own command
  // (Engine/Ui/State/UiCommand.h), which this library cannot reach.
  struct UiCommand {
    enum class Type : std::int32_t { ShowAbilitiesUi = 1, HideAbilitiesUi = 2, ShowUnitStatusUi = 5, HideUnitStatusUi = 6 };
    enum class Attachment : std::int32_t { Center = 0, Top = 1, Origin = 2 };
    Type CommandType = Type::ShowAbilitiesUi;
    std::int32_t TypeId = 0;
    Entity BindingEntity;
    std::int32_t PlayerId = 0;  // 0: every device
    std::int32_t UiSlotKey = 0;
    std::int32_t Property = 0;
    std::string Title;
    std::string Text;
    float OffsetRight = 0.0f, OffsetUp = 0.0f, OffsetFront = 0.0f;
    Attachment AttachmentPosition = Attachment::Center;
  };
  virtual ~ScriptHud() = default;
  // Appends the command to the HUD model's queue; it runs at the model's next update.
  virtual void EnqueueUiCommand(const UiCommand& command) = 0;
  // Lets local input on the unit through while the game world is blocked; false when this game
  // has no local input to whitelist it on.
  virtual bool WhitelistUnit(Entity /*unit*/) { return false; }
  // The ship's mana bar and spell buttons, at once or with the HUD's animation.
  virtual void ShowShipSpellMenu(bool /*animated*/) {}
  virtual void HideShipSpellMenu(bool /*animated*/) {}
  // The hero status of a slot of the HUD's hero panel.
  virtual void SetHeroStatusVisible(std::int32_t /*slotKey*/, bool /*visible*/) {}
  // The slot of the unit's hero status frame (mode Unit); none when it has none.
  virtual std::optional<std::int32_t> HeroStatusSlotOf(Entity /*unit*/) { return std::nullopt; }

  // ---- Pause menu, message boxes, talking heads, objectives, notifications ----
  // A talking-head message's options: whether it holds the game paused until a tap, the
  // one-shot trigger callback a tap reports (-1: none), the dismiss delay in seconds (at least
  // 0.1) and the two boxes' colours (RGBA 0..1; all zeros shows white).
  struct BigHeadMessage {
    bool Pause = false;
    std::int32_t DismissCallbackId = -1;
    double Delay = 0.0;
    ColorRGBA MessageBoxColor;
    ColorRGBA TitleBoxColor;
  };
  // The pause menu: a frame's button that opens it (the HUD's own pause button hides), a
  // script-built frame as the custom menu, opening and closing, and the custom menu's handler
  // (told true on opening and false on closing, instead of the game pausing). `frame` is a live
  // frame of the script-built UI.
  virtual void SetPauseButton(Ui::InGameUILayoutComponent& /*frame*/) {}
  virtual void SetPauseMenu(Ui::InGameUILayoutComponent& /*frame*/) {}
  virtual void ShowPauseMenu() {}
  virtual void HidePauseMenu() {}
  virtual void SetPauseMenuCallback(std::function<void(bool)> /*handler*/) {}
  // A click on the frame's button runs `action` (the pause menu's resume, quit, restart, play
  // level and settings buttons).
  virtual void AddPauseMenuButton(Ui::InGameUILayoutComponent& /*frame*/, std::function<void()> /*action*/) {}
  virtual void SuppressPauseMenuOnApplicationPause() {}
  virtual void DisableQuitButton() {}
  // The help button shows (its press runs the scripts' question-button callback).
  virtual void ShowQuestionButton() {}
  // Message boxes (queued; the game holds one pause while any shows), the talking head, the
  // objective banner, the notification line and the message box button's click helper.
  virtual void ShowMessage(const std::string& /*title*/, const std::string& /*content*/, const std::string& /*button*/,
                           const std::vector<std::string>& /*images*/) {}
  virtual void ShowBigHeadMessage(const std::string& /*title*/, const std::string& /*message*/, const std::string& /*image*/,
                                  const BigHeadMessage& /*options*/) {}
  virtual void HideBigHeadMessage() {}
  virtual void ShowObjective(const std::string& /*text*/, const std::string& /*image*/) {}
  virtual void HideObjective() {}
  virtual void ShowNotification(const std::string& /*text*/) {}
  virtual void ShowMessageClickHelper(bool /*show*/) {}
  // The fast-forward switch, as its button sets it.
  virtual void SetSpeedTurbo(bool /*turbo*/) {}
  // ---- end of pause menu ----

  // ---- Developer panel and debug overlays ----
  // The developer drop-down, shown with one option per text in order (its choice kept where the
  // new options still have it), and the developer input field, shown with the text.
  virtual void UpdateDropDownOptions(const std::vector<std::string>& /*options*/) {}
  virtual void UpdateInputField(const std::string& /*text*/) {}
  // ---- end of developer panel ----

  // ---- Info panels, minimap and snapshots ----
  // Reserves a screenshot of the screen `delay` seconds from now, kept for the end of the game:
  // its key, or -1 when none is taken (capacity used up, the spotlight setting off, no HUD).
  virtual std::int32_t TakeScreenShot(float /*delay*/) { return -1; }
  // Frees and forgets the screenshot of a key (also one still waiting); false for an unknown key.
  virtual bool DeleteScreenShot(std::int32_t /*key*/) { return false; }
  // ---- end of info panels ----

  // ---- Direct HUD calls: system UI, floating texts, joysticks, helpers, blocks, screen mask, translation; script-built UI layout and animation ----
  // The HUD operations the scripts call at once. Named apart from the hub's own operations,
  // which they reach. The wave counter (0), the gold counter (1) or the game-speed button (2);
  // callers check the id.
  virtual void SetSystemUiShown(std::int32_t /*typeId*/, bool /*show*/) {}
  virtual void SetHealthBarUiScale(float /*scale*/) {}
  virtual void SetGoldRewardUiScale(float /*scale*/) {}
  // A floating text at the world point plus the offset (right, up, front along x, y, z);
  // animation type 1 rises, any other pops; durations in seconds.
  virtual void ShowScriptFloatingText(ScriptingSystem::Float3 /*position*/, const std::string& /*content*/,
                                      const ScriptingSystem::Offset& /*offset*/, float /*stayDuration*/,
                                      std::int32_t /*animationType*/, float /*animationDuration*/) {}
  // The same at the unit's attachment point, the offset turned by the unit's rotation; nothing
  // while the unit has no presentation twin.
  virtual void ShowScriptFloatingTextAtUnit(Entity /*unit*/, const std::string& /*content*/,
                                            const ScriptingSystem::UnitLabelOptions& /*options*/, float /*stayDuration*/,
                                            std::int32_t /*animationType*/, float /*animationDuration*/) {}
  // Shows or hides the script joystick with the id; false when the HUD has none with it.
  virtual bool SetJoystickShown(std::int32_t /*joystickId*/, bool /*show*/) { return true; }
  virtual void SetJoystickButtonShown(std::int32_t /*buttonId*/, bool /*show*/) {}
  // The wave indicator's pointing hand, the call-wave buttons and the boss banner.
  virtual void SetWaveIndicatorHelperShown(bool /*show*/) {}
  virtual void SetCallWaveIndicatorsShown(bool /*show*/) {}
  virtual void UseBossWaveIndicator() {}
  // The pointing hand at a world point (ignored when hiding).
  virtual void SetPositionHelperShown(bool /*show*/, ScriptingSystem::Float3 /*position*/) {}
  // The tutorial hands on an ability's button of the unit's tower menu or of the ship spells
  // (unit and ability ignored when hiding).
  virtual void SetTowerMenuHelper(bool /*show*/, Entity /*unit*/, std::int32_t /*abilityId*/) {}
  virtual void SetShipSpellHelper(bool /*show*/, Entity /*unit*/, std::int32_t /*abilityId*/) {}
  // The click helpers on a hero slot's portrait and on its skill button.
  virtual void SetHeroHelperShown(std::int32_t /*slot*/, bool /*show*/) {}
  virtual void SetHeroSkillHelperShown(std::int32_t /*slot*/, bool /*show*/) {}
  // The helper of the end-of-game screen's continue (victory) or replay (defeat) button.
  virtual void ShowEndGameHelper(bool /*victory*/) {}
  virtual void UnblockShipSpellButton(std::int32_t /*abilityId*/) {}
  virtual void SetAllShipSpellsBlocked(bool /*block*/) {}
  // The full-screen mask in `color`: at once when duration <= 0, else faded from its colour
  // (colour and duration ignored when hiding).
  virtual void SetScreenMaskShown(bool /*show*/, ColorRGBA /*color*/, float /*duration*/) {}
  virtual void SetSlowMotionEffectShown(bool /*show*/) {}
  // The tutorial block of the game world: the local input to the map (its unit and position
  // whitelists emptied), the hero portraits, the tower menu and the ship spell menu. The
  // script-built UI's own block is the scripts' (it is no part of the HUD).
  virtual void SetGameWorldBlocked(bool /*block*/) {}
  // Lets local input at a ground point within `radius` through while the world is blocked.
  virtual void WhitelistPosition(FVector /*position*/, FP /*radius*/) {}
  // The text of a translation key with its references resolved and the named parameters
  // ("{[name]}") replaced in order; none when the key has no text. Without a HUD: none.
  using TranslationParameters = std::vector<std::pair<std::string, std::string>>;
  virtual std::optional<std::string> GetTranslation(const std::string& /*key*/, const TranslationParameters& /*parameters*/) {
    return std::nullopt;
  }
  // ---- end of direct HUD calls ----

  // ---- Script-built UI buttons and the device's input ----
  // Hands the frame's button to the host with its click sound: a clip of the level, or none
  // when `clip` is empty.
  virtual void SetScriptButtonClickSound(const Ui::InGameUILayoutComponent& /*frame*/, const std::string& /*clip*/) {}
  // Whether any key or mouse button is held or any touch is on the screen this rendered frame;
  // false without a device.
  virtual bool HasUserInput() const { return false; }
  // ---- end of buttons and input ----
};

struct ScriptSimulation {
  Simulation::ActionSystem* Actions = nullptr;
  Simulation::UnitInitialization* Units = nullptr;
  Simulation::DirectStateActions* Direct = nullptr;
  Simulation::ScriptQueries* Queries = nullptr;
  Simulation::EffectExecution* Effects = nullptr;
  Simulation::TagSystem* Tags = nullptr;
  Simulation::SpawnSystem* Spawn = nullptr;
  Simulation::EndGameSystem* EndGame = nullptr;
  Simulation::InputSystem* Input = nullptr;
  Simulation::SharedDataSystem* Shared = nullptr;
  const Simulation::SharedData* Level = nullptr;
  ScriptCombat* Combat = nullptr;
  Simulation::TowerBuildLimitSystem* TowerLimits = nullptr;
  Simulation::UpgradeSystem* Upgrades = nullptr;
  ScriptLocalPlayer* LocalPlayer = nullptr;
  ScriptDevice* Device = nullptr;
  ScriptWeather* Weather = nullptr;
  ScriptHud* Hud = nullptr;

  // ---- Pause menu: a custom pause menu has been set (SetPauseMenu), with or without a HUD, so
  // that SetPauseMenuCallback fails the same way in every game of the level.
  bool CustomPauseMenuSet = false;
  // ---- end of pause menu ----

  // The generators scripts made with NewRandomGenerator, by the index their handles carry. They
  // are simulation state: a replay makes and draws them again in the same order.
  std::vector<Common::FixedPointMath::FRandom> RandomGenerators;

  // ---- The host app and the device's presentation (ScriptPlatform.h) ----
  ScriptPlatform* Platform = nullptr;
  ScriptEnvironment* Environment = nullptr;
  // ---- end of the host app and the device's presentation ----

  // The simulation of the running level; raises when the level host bound none.
  static ScriptSimulation& Current();
};

}  // namespace VORN::Engine::Scripting
