#pragma once
// UiManager: the hub of the built-in level HUD. It owns the HUD's canvas tree as loaded from the
// HUD asset, binds to a level's worlds and scripting runtime through the host (LevelHud), and once
// per rendered frame, after every per-frame update of the scene, reads the UI frames and messages
// the UI state system produced: it shows the player's gold, counts the waves, keeps one view per
// unit status and abilities frame (dropping a view in the first pass without its frame), turns
// deaths and gold effects into gold pop-ups, the wave-call bonus into its reward text and wave
// starts into analytics. It is the scripting runtime's image finder.
//
// The hub makes its controllers once (the tower menu, the ship spell and joystick ability bars,
// the wave indicator, the command indicators, the damage numbers and floating texts, the hero,
// ship and boss status views) and routes each frame to the one that shows it; last, the pause
// and system menus, the notification line, the objective banner, the message board and the
// talking head (PauseMenu.h, MessageBoard.h). The selected unit panel and card statistics are
// not part of this hub yet: their frames and calls are skipped. Views of unit
// status and abilities frames are made through UnitStatusViews and UpgradableAbilityViews.
//
// The HUD never writes simulation state: what it sends back goes through UI commands for the
// next rendered frame. Ownership: the canvas, the asset, the tween engine, the camera rig, the
// worlds and the scripting runtime are borrowed; the hub owns its pools, views, helpers and
// caches. Main thread only, except the FocusChange handler chain (swapped atomically).

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Engine/Host/HostSeams.h"
#include "Engine/Host/Input/InputController.h"
#include "Engine/Scripting/Api/JoystickOptions.h"
#include "Engine/Scripting/Api/ScriptSimulation.h"
#include "Engine/Scripting/Runtime/ScriptingSystem.h"
#include "Engine/Ui/Hud/Animations/UiAnimations.h"
#include "Engine/Ui/Hud/GameController.h"
#include "Engine/Ui/Hud/HudAsset.h"
#include "Engine/Ui/Hud/HudAssetLookup.h"
#include "Engine/Ui/Hud/HudPiecePool.h"
#include "Engine/Ui/Hud/HudViews.h"
#include "Engine/Ui/InGame/InGameUi.h"
#include "Engine/Ui/State/UiFrames.h"
#include "platform/canvas/CanvasTree.h"
#include "platform/host/Camera.h"

namespace VORN::Platform {
class Preferences;
}
namespace VORN::Platform::Host {
class Mixer;
class InputState;
}
namespace VORN::Platform::Canvas {
class EventSystem;
}
namespace VORN::Engine::Host {
class CameraController;
class LocalInputSystem;
}
namespace VORN::Engine::Simulation {
class InputSystem;
class TagSystem;
}
namespace VORN::Engine::Data {
class AbilityInfo;
}
namespace VORN::Engine::Ui {
class UiStateSystem;
}
namespace VORN::Engine::Ui::Hud {
class HudSoundManager;
}

namespace VORN::Engine::QVBridge {

class TowerMenuController;
class ShipSpellController;
class ShipStatusUi;
class HeroStatusUi;
class WaveIndicatorController;
class BossStatusUi;
class DamageNumberController;
class FloatingTextController;
class CommandIndicator;
class JoystickPositionController;
class DebugToggle;
class PauseMenuController;
class SystemMenuController;
class NotificationController;
class ObjectiveController;
class MessageBoardController;
class BigHeadMessageController;

class UiManager final : public LevelHud,
                        public Scripting::ScriptingSystem::ImageFinder,
                        public Ui::InGameUiHud,
                        public Scripting::ScriptHud {
 public:
  using Node = Platform::Canvas::Node;
  using Color = Platform::Host::Color;
  using HudPiecePool = QVBridge::HudPiecePool;
  using HudPiecePoolFixedSize = QVBridge::HudPiecePoolFixedSize;
  using UnitStatusFrameUi = QVBridge::UnitStatusFrameUi;
  using AbilityFrameUi = QVBridge::AbilityFrameUi;
  using ClickHelper = QVBridge::ClickHelper;
  using PositionHelperController = QVBridge::PositionHelperController;
  using GameController = QVBridge::GameController;
  using GameStats = QVBridge::GameStats;

  // ---- Static data ----
  static constexpr Color ButtonEnableColor{1.0f, 1.0f, 1.0f, 1.0f};
  static constexpr Color ButtonDisableColor{0.0f, 0.0f, 0.53333336f, 1.0f};
  static const std::array<std::string, 6> AffinityIconShortNames;  // "brown" ... "purple"
  static const std::array<std::string, 6> AffinityIconNames;       // "icon_affinity_" + short name
  static const std::array<std::string, 6> TowerSlotAffinityIconNames;
  static const std::array<std::string, 6> TowerSlotPriceIconNames;

  // The TypeIds of abilities frames and of unit status frames (the latter double as the
  // Property of general unit status frames).
  static constexpr std::int32_t AbilityFrameTowerMenu = Ui::UiTypeIds::AbilityFrameTowerMenu;
  static constexpr std::int32_t AbilityFrameShipSpell = Ui::UiTypeIds::AbilityFrameShipSpell;
  static constexpr std::int32_t AbilityFrameHero = Ui::UiTypeIds::AbilityFrameHero;
  static constexpr std::int32_t AbilityFrameUpgradable = Ui::UiTypeIds::AbilityFrameUpgradable;
  static constexpr std::int32_t AbilityJoystickButtons = Ui::UiTypeIds::AbilityJoystickButtons;
  static constexpr std::int32_t UnitStatusTypeGeneral = Ui::UiTypeIds::UnitStatusTypeGeneral;
  static constexpr std::int32_t UnitStatusTypeSelected = Ui::UiTypeIds::UnitStatusTypeSelected;
  static constexpr std::int32_t UnitStatusTypeShip = Ui::UiTypeIds::UnitStatusTypeShip;
  static constexpr std::int32_t UnitStatusTypeHero = Ui::UiTypeIds::UnitStatusTypeHero;
  static constexpr std::int32_t UnitStatusTypeClickHelper = Ui::UiTypeIds::UnitStatusTypeClickHelper;
  static constexpr std::int32_t UnitStatusTypeBoss = Ui::UiTypeIds::UnitStatusTypeBoss;
  static constexpr std::int32_t UnitStatusTypeSpeechBubble = Ui::UiTypeIds::UnitStatusTypeSpeechBubble;
  static constexpr std::int32_t UnitStatusTypeDamageStats = Ui::UiTypeIds::UnitStatusTypeDamageStats;
  static constexpr std::int32_t UnitStatusTypeDotManaBar = Ui::UiTypeIds::UnitStatusTypeDotManaBar;
  static constexpr std::int32_t UnitStatusTypeDotHealthBar = Ui::UiTypeIds::UnitStatusTypeDotHealthBar;
  static constexpr std::int32_t UnitStatusTypeUnitLabel = Ui::UiTypeIds::UnitStatusTypeUnitLabel;
  static constexpr std::int32_t UnitStatusTypeBossBig = Ui::UiTypeIds::UnitStatusTypeBossBig;
  static constexpr std::int32_t UnitStatusTypeUiBinding = Ui::UiTypeIds::UnitStatusTypeUiBinding;
  static constexpr std::int32_t UnitStatusTypeHealthWithMana = Ui::UiTypeIds::UnitStatusTypeHealthWithMana;

  static constexpr std::size_t RewardMessageCount = 15;
  static constexpr float InGameUiShowDuration = 1.0f;  // seconds
  static constexpr float InGameUiShowDelay = 3.3f;     // seconds, 0 when the intro is skipped
  static constexpr float WaveRewardGoldDelay = 0.5f;   // seconds

  // What the hub is made with. Canvas, Asset (loaded into Canvas) and Tweens are required.
  struct Setup {
    Platform::Canvas::Canvas* Canvas = nullptr;
    HudAsset* Asset = nullptr;
    Animation::Tweening::TweenEngine* Tweens = nullptr;
    Host::CameraController* CameraRig = nullptr;  // none: no camera moves, no intro skip
    const Platform::Host::Camera* Camera = nullptr;  // none: the rig's camera
    Platform::Preferences* Preferences = nullptr;     // none: the shared store
    Platform::Host::Mixer* Mixer = nullptr;           // none: no HUD sound
    // The device's pointer for the script-built UI's tooltip and inspector (a drawn game: the
    // HUD presenter's UiInput); it must outlive the hub. None: no pointer and no time step.
    const Ui::InGameUiInput* Input = nullptr;
    // Uploads the level's own images (its declared sprites) for the HUD to draw; the textures
    // belong to the uploader's owner. None: they draw as their colour (headless).
    HudAsset::TextureUploader UploadTexture;
  };

  // Runs the set-up steps over the loaded HUD asset. Throws std::invalid_argument without a
  // canvas, an asset or a tween engine.
  explicit UiManager(const Setup& setup);
  ~UiManager() override;
  UiManager(const UiManager&) = delete;
  UiManager& operator=(const UiManager&) = delete;

  // Fits a canvas to a portrait-shaped screen: when its screen is taller than wide, the scaler
  // matches the height against a reference of width x height and the result is true; otherwise
  // nothing changes and the result is false.
  static bool SetupCanvasForPortraitMode(Platform::Canvas::Canvas& canvas, float width, float height);

  // ---- Binding (LevelHud) ----
  void SetWorld(Simulation::Bootstrap::GameWorld* world) override;
  void SetScriptingSystem(Scripting::ScriptingSystem* scripting) override;
  void SetDataTranslationEntries(const vorn::engine::proto::DataFile* data) override;
  // The level's declared atlases (their textures read beside them in the current asset
  // catalogue), sprites, fonts and font materials become the look-ups' level sources, searched
  // after the HUD's atlases and sprites; every texture goes through Setup::UploadTexture.
  void SetLevelResources(const LevelResources& resources) override;
  void OnLevelLoaded() override;
  void SetUiXmls(std::int32_t currentPlayerId, std::size_t documents) override;
  // The script-built UI's host on the asset's "InGameUI" node; null when the asset has none.
  Ui::InGameUi* InGameUiHost() noexcept override { return m_inGameUiHost.get(); }

  // Takes the level's name and entry from the level source and shows the in-game pages.
  void ShowInGameUi();
  // The in-game pages as they wait for a level: the top and bottom bars folded and the wave
  // buttons hidden, the state ShowInGameUi starts its animation from.
  void FoldInGameUi();
  bool IsDev() const noexcept { return m_isDev; }

  // ---- The per-frame pass: once per rendered frame, after the scene's updates ----
  // First the script-built UI's own step (tooltip, then the inspector overlay, switched by
  // UiDebugToggle::CustomUiInspector), with or without a world; then the views and the
  // script-built UI's passes while a world and its scripts are bound.
  void LateUpdate();

  // ---- Focus ----
  using FocusHandler = std::function<void(bool)>;
  // Adds a handler of the app's focus changes; the id removes it.
  std::int32_t AddFocusChange(FocusHandler handler);
  void RemoveFocusChange(std::int32_t id);
  // The app gained (true) or lost (false) focus: every handler, in the order added.
  void OnApplicationFocus(bool focus);

  // ---- Look-ups ----
  const void* FindImage(const std::string& name) override;
  Ui::Hud::HudAssetLookup& AssetLookup() noexcept { return m_lookup; }

  // ---- Script-facing operations this hub serves ----
  void ShowPositionHelper(Platform::Vector3 position);
  void HidePositionHelper();
  void ShowQuestionButton() override;
  void ShowSlowMotionEffect(bool show);
  void ShowScreenMask(Color color, float duration);
  void HideScreenMask();
  // Part 0: the wave counter's parent, 1: the gold counter's parent, 2: the fast-forward button.
  void SetShowSystemUi(bool show, std::int32_t part);
  void SetUnitHealthBarUiScale(float scale) noexcept { m_unitHealthBarUiScale = scale; }
  void SetGoldRewardTextScale(float scale) noexcept { m_goldRewardTextScale = scale; }
  void RegisterEntityForUiBinding(Platform::Ecs::Entity entity) override;
  void UnregisterEntityForUiBinding(Platform::Ecs::Entity entity);
  void UpdateWaveStatusFrame(const Ui::WaveStatusFrame& frame);
  // The developer drop-down: activated with one option per text, in order; a click opens its
  // list, and the choice stays where the new options still have it. Level scripts reach it.
  void UpdateDropDownOptions(const std::vector<std::string>& options) override;
  const std::vector<std::string>& DropDownOptions() const noexcept { return m_dropDownOptions; }
  // The developer input field: activated, showing the text.
  void UpdateInputField(const std::string& text) override;
  void OnInputFieldValueChanged(const std::string&) {}
  void OnDropDownValueChanged(std::int32_t) {}

  // ---- What views and controllers use ----
  Platform::Canvas::Canvas& HudCanvas() const noexcept { return *m_canvas; }
  HudAsset& Asset() const noexcept { return *m_asset; }
  UiAnimations& Animations() noexcept { return m_animations; }
  Animation::Tweening::TweenEngine& Tweens() const noexcept { return *m_tweens; }
  // The element the animations move for a node; one per node for the hub's life.
  AnimatedElement& Element(Node& node);
  // The screen point of a world point through the game camera; none without a camera or behind it.
  std::optional<Platform::Vector2> WorldToScreen(Platform::Vector3 world) const;
  HudPiecePool* ClickHelperPool() noexcept { return m_clickHelperPool.get(); }
  // The pools of the unit status views; null where the asset lacks the template.
  HudPiecePool* UnitLabelPool() noexcept { return m_unitLabelPool.get(); }
  HudPiecePool* CreepHealthBarPool() noexcept { return m_creepHealthBarPool.get(); }
  HudPiecePool* TroopHealthBarPool() noexcept { return m_troopHealthBarPool.get(); }
  HudPiecePool* HeroHealthBarPool() noexcept { return m_heroHealthBarPool.get(); }
  HudPiecePool* ShipHealthBarPool() noexcept { return m_shipHealthBarPool.get(); }
  HudPiecePool* HealthWithManaBarPool() noexcept { return m_healthWithManaBarPool.get(); }
  HudPiecePool* DotBarPool() noexcept { return m_dotManaPool.get(); }
  HudPiecePool* SpeechBubblePool() noexcept { return m_speechBubblePool.get(); }
  // World units above a unit's selection top: speech bubbles, and damage statistics and dot bars.
  float SpeechBubbleHeight() const noexcept { return m_speechBubbleHeight; }
  float DamageStatsHeight() const noexcept { return m_damageStatsHeight; }
  Ui::UiStateSystem* UiState() const noexcept { return m_uiStateSystem; }
  std::int32_t UpdateCounter() const noexcept { return m_updateCounter; }

  // Views made on first sight of their frame while set: unit status frames of TypeIds other
  // than the fixed views (2, 3, 5, 11), the click helper (4) and the UI binding (12), by default
  // the health bars, dot bars, labels and speech bubbles (MakeUnitStatusView, UnitStatusBars.h);
  // abilities frames of TypeId 3, which later HUD features bring.
  // Which view a unit status frame gets on first sight, by its TypeId and, for general frames
  // (TypeId 0), by its Property and the unit's owner: a troop bar for an owned unit, a creep bar
  // for an unowned one (PlayerId -1). None: the frame gets no view (the fixed ship, hero and
  // boss views, the click helper and the UI binding are handled before).
  enum class UnitStatusViewKind : std::uint8_t {
    CreepHealthBar, TroopHealthBar, ShipHealthBar, HeroHealthBar, HealthWithManaBar,
    DotManaBar, DotHealthBar, SelectedUnit, SpeechBubble, DamageStats, UnitLabel,
  };
  static std::optional<UnitStatusViewKind> UnitStatusViewKindFor(const Ui::UnitStatusFrame& frame);
  using UnitStatusViewFactory =
      std::function<std::unique_ptr<UnitStatusFrameUi>(UiManager&, Ui::UnitStatusFrame&, UnitStatusViewKind)>;
  using AbilityViewFactory = std::function<std::unique_ptr<AbilityFrameUi>(UiManager&, Ui::AbilitiesFrame&)>;
  UnitStatusViewFactory UnitStatusViews;
  AbilityViewFactory UpgradableAbilityViews;

  // ---- State, for the result statistics and the HUD's controllers ----
  std::int32_t GoldEarned() const noexcept { return m_goldEarned; }
  std::int32_t GoldUsed() const noexcept { return m_goldUsed; }
  // The gold as last shown; -1 before the first player frame.
  std::int32_t LastPlayerGold() const noexcept { return m_lastPlayerGold; }
  const std::string& LevelName() const noexcept { return m_levelName; }
  const std::string& Level() const noexcept { return m_level; }
  bool NoPauseMenu() const noexcept { return m_noPauseMenu; }
  float GoldRewardTextScale() const noexcept { return m_goldRewardTextScale; }
  float UnitHealthBarUiScale() const noexcept { return m_unitHealthBarUiScale; }
  std::size_t UnitStatusViewCount() const noexcept { return m_unitStatusFrames.size(); }
  std::size_t AbilityViewCount() const noexcept { return m_abilityFrameUis.size(); }
  const UnitStatusFrameUi* UnitStatusView(std::int32_t instanceId) const;
  const AbilityFrameUi* AbilityView(std::int32_t instanceId) const;
  const HudPiecePoolFixedSize* RewardMessages() const noexcept { return m_rewardMsgPool.get(); }

  // ==== Tower menu (TowerMenu.cpp) ====
  TowerMenuController& TowerMenu() noexcept;
  // The scripts' tutorial hand on one ability of a unit's tower menu, and the block that leaves
  // only that button working.
  void ShowTowerMenuHelper(Platform::Ecs::Entity entity, std::int32_t abilityId);
  void HideTowerMenuHelper();
  void BlockTowerMenu(bool block);
  // The camera rig and the HUD's sounds; null when the hub has none.
  Host::CameraController* CameraRig() const noexcept { return m_cameraController; }
  Ui::Hud::HudSoundManager* HudSound() const noexcept { return m_soundManager.get(); }
  // The spawn system's current wave id; 0 while unbound.
  std::int32_t CurrentWaveId() const;
  // Shows a text in the notification panel ("m_messageText"), which pops up and hides itself.
  void ShowNotification(const std::string& text) override;
  // The text last shown there.
  const std::string& LastNotification() const noexcept { return m_lastNotification; }

  // ==== end of tower menu ====

  // ==== Ship spell bar and ship status (ShipSpellBar.cpp) ====
  // The ship spell bar (mode 0), the joystick ability bar (mode 1) and the ship status view.
  ShipSpellController& ShipSpellBar() noexcept;
  ShipSpellController& JoystickAbilityBar() noexcept;
  ShipStatusUi& ShipStatus() noexcept;
  // The scripts' operations of the ship spell bar: the tutorial pointer on one unit's spell;
  // taps of one, every bound or no spell ignored; the tutorial block (only the pointed spell
  // reacts).
  void ShowShipSpellHelper(Platform::Ecs::Entity entity, std::int32_t abilityId);
  void HideShipSpellHelper();
  void UnblockShipSpell(std::int32_t abilityId);
  void BlockAllShipSpells();
  void UnblockAllShipSpells();
  void BlockSpellUI(bool block);
  // The ship mana display and the ship spell menu (the parent of the first ship spell button),
  // at once or animated. An asset without either logs an error and nothing changes.
  void ShowShipSpellMenu(bool animated) override;
  void HideShipSpellMenu(bool animated) override;
  // What the ship status view publishes for the spell bars: the ship's mana as last shown (0
  // before the first ship frame) and the view whose mana number shakes when a spell lacks mana.
  void PublishShipMana(Common::FixedPointMath::FP mana, const ShipStatusUi* view) noexcept;
  Common::FixedPointMath::FP LastShipMana() const noexcept { return m_lastShipMana; }
  const ShipStatusUi* LastShipManaView() const noexcept { return m_lastShipManaView; }
  // World units above the ship's selection top where its health bar sits.
  float ShipHealthBarHeight() const noexcept { return m_shipHealthBarHeight; }
  // Starts (looping) or stops the targeting sound while a ship spell is being aimed.
  void SetShipSpellTargetingSound(bool on);

  // ==== end of ship spell bar ====

  // ==== Hero slots, skill button and upgrade marker (HeroStatus.cpp, UpgradableAbilityUi.cpp) ====
  // The hero status slots; the scripts' operations on them: block the slots' and skills' taps
  // unless a pointing hand is shown, show a pointing hand on a slot or on its skill, show or hide
  // a slot's portrait.
  HeroStatusUi& HeroStatus() noexcept;
  void BlockHeroUI(bool block);
  void ShowHeroClickHelper(std::int32_t slot, bool show);
  void ShowHeroSkillClickHelper(std::int32_t slot, bool show);
  void SetHeroStatusVisible(std::int32_t slotKey, bool visible) override;
  // The pool of the upgrade markers; null where the asset lacks the template.
  HudPiecePool* TowerUpgradePool() noexcept { return m_towerUpgradePool.get(); }

  // ==== end of hero slots ====

  // ==== Wave indicator, call-wave buttons and boss bars (WaveIndicator.cpp, BossStatus.cpp) ====
  // The level has a boss wave: its last wave plays the boss banner instead of the last-wave one.
  void SetHasBoss(bool hasBoss);
  // The pointing hand on the call-wave buttons, and the buttons themselves (allowed at start).
  void ShowWaveIndicatorHelper();
  void HideWaveIndicatorHelper();
  void ShowCallWaveIndicators();
  void HideCallWaveIndicators();
  const WaveIndicatorController& WaveIndicator() const noexcept { return *m_waveIndicatorController; }
  // The boss bars: the percentage list (TypeId 5) and the large list of absolute health (11).
  const BossStatusUi& BossStatus() const noexcept { return *m_bossStatusUi; }
  const BossStatusUi& BigBossStatus() const noexcept { return *m_bigBossStatusUi; }

  // ==== end of wave indicator ====

  // ==== Damage numbers, floating text and command indicators (FloatingNumbers.cpp, CommandIndicators.cpp) ====
  // A damage number: "-{0:F1}" with `number` at a world point, green for player 1, red otherwise.
  void ShowDamageNumber(Platform::Vector3 position, float number, std::int32_t playerId);
  void ShowDamageNumber(float x, float y, float z, float number, std::int32_t playerId) override {
    ShowDamageNumber(Platform::Vector3{x, y, z}, number, playerId);
  }
  // A script's floating text at `position` plus the offsets (right, up, front added to x, y, z);
  // animation type 1 rises, any other pops; durations in seconds.
  void ShowFloatingText(Platform::Vector3 position, std::string_view content, double offsetRight, double offsetUp,
                        double offsetFront, float stayDuration, std::int32_t animationType, float animationDuration);
  // The move, failed-order and rally markers at a ground point; the rally marker also plays
  // HudSounds::RallyPointPlaced once.
  void ShowCommandMove(Platform::Vector3 position);
  void ShowCommandFail(Platform::Vector3 position);
  void ShowCommandRally(Platform::Vector3 position);
  void ShowCommandMove(float x, float y, float z) override { ShowCommandMove(Platform::Vector3{x, y, z}); }
  void ShowCommandFail(float x, float y, float z) override { ShowCommandFail(Platform::Vector3{x, y, z}); }
  void ShowCommandRally(float x, float y, float z) override { ShowCommandRally(Platform::Vector3{x, y, z}); }
  // The presentation clock of the bound game (its interpolation system): the animation time
  // scale (1 without one, so nothing reads as paused) and this frame's scaled time in seconds
  // (0 without one).
  float PresentationAnimationTimeScale() const;
  float PresentationScaledDeltaTime() const;
  DamageNumberController& DamageNumbers() noexcept { return *m_damageNumberController; }
  FloatingTextController& FloatingTexts() noexcept { return *m_floatingTextController; }
  CommandIndicator& CommandMoveIndicator() noexcept { return *m_commandMove; }
  CommandIndicator& CommandFailIndicator() noexcept { return *m_commandFail; }
  CommandIndicator& CommandRallyIndicator() noexcept { return *m_commandRally; }

  // ==== end of damage numbers ====

  // ==== HUD input and script joysticks (UiManagerInput.cpp) ====
  // The local input events of the HUD's buttons (the tower menu, the ship spell bar, the hero
  // skills and slots): an instant ability is used at once, any other starts aiming; a hero is
  // selected or deselected. Queued on the game's local input system; nothing without one.
  void OnSpellButtonClicked(Platform::Ecs::Entity entity, const Data::AbilityInfo& ability);
  void OnUnitSelected(Platform::Ecs::Entity entity);
  void OnUnitDeselected(Platform::Ecs::Entity entity);
  // The wave button: records the start of the waves for the current player.
  void StartSpawningWaves();
  // The bound game's local input system and input system; null while unbound (or, for the
  // local input system, in a game without a local player).
  Host::LocalInputSystem* LocalInput() const;
  Simulation::InputSystem* Input() const;
  // The player this HUD shows (SharedData.CurrentPlayerId); 0 while unbound.
  std::int32_t CurrentPlayerId() const;

  // Recorded inputs of the current player: the built-in joystick buttons (and the keyboard's
  // joystick-button keys), the script joysticks' movements, taps, swipes and releases. Nothing
  // while unbound.
  void OnJoystickButtonDown(std::int32_t buttonId);
  void OnJoystickButtonUp(std::int32_t buttonId);
  void OnJoystick(std::int32_t joystickId, float horizontal, float vertical);
  void OnJoystickTap(std::int32_t joystickId);
  void OnJoystickSwipe(std::int32_t joystickId, float horizontal, float vertical);
  void OnJoystickReleased(std::int32_t joystickId);

  // Script joysticks, copies of the asset's joystick template, in creation order; never
  // destroyed by the hub (hiding one only deactivates it).
  // Makes the joystick with the options' id (under `parent` through the script-built UI, else
  // beside the template) or reconfigures the first one that has it; `error` gets the script-built
  // UI's warning, or why no joystick could be made.
  void SetOrCreateJoystick(const Scripting::JoystickOptions& options, std::string& error);
  // Tap and swipe detection on the first joystick with the id; nothing when there is none.
  void SetOrAddJoystickTap(std::int32_t joystickId, float validDuration, float validRadius);
  void SetOrAddJoystickSwipe(std::int32_t joystickId, float validDuration);
  // Shows or hides the first joystick with the id; false when there is none.
  bool SetShowJoystick(std::int32_t joystickId, bool show);
  std::size_t JoystickCount() const;
  JoystickPositionController* FindJoystick(std::int32_t joystickId) const;

  // The built-in joystick buttons (index = button id).
  std::int32_t SupportedJoystickButtonCount() const;
  // Ids outside 0..count-1 log "SetShowJoystickButton error: Invalid joystick button id {0}".
  void SetShowJoystickButton(std::int32_t buttonId, bool set);
  // Shows the button and, for a non-empty icon, puts FindImage(icon) in its "mask/Image"; other
  // ids do nothing.
  void BindJoystickButton(std::int32_t buttonId, const std::string& icon);

  // Keyboard directions for the script joysticks that listen to the keys they came from.
  void FakeJoystickInput(float horizontal, float vertical, bool fromWasd, bool fromArrowKeys);
  // The developer text-command field (developer mode only) is shown: typed keys are its.
  bool IsCommandTextInputActive() const;
  // The device keys and the canvas's event system the text-command field reads: Return toggles
  // the field (recording its text as a text command when it closes). None: no text commands.
  // Both must outlive the hub or be unset first.
  void SetTextCommandInput(const Platform::Host::InputState* keys, Platform::Canvas::EventSystem* events);

  // What the input controller asks of the HUD (vorn play's HUD presenter passes the joystick
  // calls and the text-command question on to it) and what the level's scripts configure
  // through the level host.
  InputHud& JoystickInputHud();
  Scripting::ScriptJoysticks* ScriptJoysticks() override;

  // ==== end of HUD input ====

  // ==== Game controller and end of game (UiManagerGameController.cpp) ====
  // Everything that leaves the level or reaches beyond it goes to the game controller, which
  // the level's game controller sets once as the level scene starts (it must outlive the hub or
  // be unset). Without one a request is logged and dropped, and SendCommand answers nothing.
  void SetGameController(GameController* controller) noexcept { m_gameController = controller; }
  GameController* GetGameController() const noexcept override { return m_gameController; }
  // OnCommand with the same arguments; its answer.
  Scripting::ScriptObject SendCommand(const std::string& command, const std::vector<Scripting::ScriptObject>& args) override;
  // The controller's PlayLevel and PlayLevelWithData with Level() (the entry of the level being
  // played, empty before it has loaded) first. A path that could leave the levels folder is
  // refused with a log line, and the level goes on.
  void PlayLevel(const std::string& path, const std::string& displayName) override;
  void PlayLevelWithData(const std::string& path, const std::string& displayName, const std::string& data,
                         const std::vector<std::string>& usedUnits) override;
  void EnterMultiplayerLevel(const std::string& level, const std::string& data) override;
  void ExitMultiplayerLevel(const std::string& result) override;
  void SetButtonClickSound(const void* ui, const std::string& clip);
  // In a multiplayer game nothing; otherwise the controller's Restart with fresh statistics, once:
  // a second request while one is under way is ignored.
  void Restart() override;
  // The input proxy's quit (InputSystem::Quit), then the controller's Quit with fresh statistics.
  void Quit() override;
  // The flags handed with the victory or the defeat call; never cleared.
  void ShowVictoryContinueHelper() noexcept { m_showVictoryContinueHelper = true; }
  void ShowDefeatReplayHelper() noexcept { m_showDefeatReplayHelper = true; }
  // When set, the end-of-game routine leaves the simulation running.
  bool SuppressEndgamePause = false;
  void SetSuppressEndgamePause(bool suppress) noexcept override { SuppressEndgamePause = suppress; }
  // The engine's scaled frame time step of the current frame, which the end-of-game routine's
  // wait counts (the simulation's pause does not stop it). None: the steady clock's seconds.
  std::function<float()> EngineDeltaTime;
  // The statistics as they stand: the ship's health percentage, the game time, the wave, the
  // gold figures and the end-game statistics.
  GameStats CurrentGameStats() const;
  // The end-of-game routine has started (once per hub); a restart has been asked for.
  bool GameEnded() const noexcept { return m_gameEnded; }
  bool Restarting() const noexcept { return m_restarting; }

  // ==== end of game controller ====

  // ==== The scripts' button click sounds and the device's input (UiManagerGameController.cpp,
  // UiManagerInput.cpp) ====
  // The frame's node goes to the game controller as the button's owner.
  void SetScriptButtonClickSound(const Ui::InGameUILayoutComponent& frame, const std::string& clip) override;
  // Read from the device's key state the host hands with SetTextCommandInput; false without one.
  bool HasUserInput() const override;
  // ==== end of click sounds and input ====

  // ==== The scripts' HUD: UI commands and direct calls (UiManagerScriptHud.cpp) ====
  // The scripts' UI commands go to the bound game's UI state system for its next update
  // (nothing while unbound); the click helper's unit joins the local input's whitelist.
  Scripting::ScriptHud* ScriptingHud() noexcept override { return this; }
  void EnqueueUiCommand(const Scripting::ScriptHud::UiCommand& command) override;
  bool WhitelistUnit(Platform::Ecs::Entity unit) override;
  // ShowShipSpellMenu and HideShipSpellMenu: the ship spell bar's (above).
  std::optional<std::int32_t> HeroStatusSlotOf(Platform::Ecs::Entity unit) override;
  // The direct calls: each reaches the hub's operation of the same purpose above.
  void SetSystemUiShown(std::int32_t typeId, bool show) override;
  void SetHealthBarUiScale(float scale) override;
  void SetGoldRewardUiScale(float scale) override;
  void ShowScriptFloatingText(Scripting::ScriptingSystem::Float3 position, const std::string& content,
                              const Scripting::ScriptingSystem::Offset& offset, float stayDuration,
                              std::int32_t animationType, float animationDuration) override;
  // The unit's attachment point from its presentation twin (the selection centre, the centre at
  // the selection top, or the unit's position), the offset turned by the twin's rotation.
  void ShowScriptFloatingTextAtUnit(Platform::Ecs::Entity unit, const std::string& content,
                                    const Scripting::ScriptingSystem::UnitLabelOptions& options, float stayDuration,
                                    std::int32_t animationType, float animationDuration) override;
  bool SetJoystickShown(std::int32_t joystickId, bool show) override;
  void SetJoystickButtonShown(std::int32_t buttonId, bool show) override;
  void SetWaveIndicatorHelperShown(bool show) override;
  void SetCallWaveIndicatorsShown(bool show) override;
  void UseBossWaveIndicator() override;
  void SetPositionHelperShown(bool show, Scripting::ScriptingSystem::Float3 position) override;
  void SetTowerMenuHelper(bool show, Platform::Ecs::Entity unit, std::int32_t abilityId) override;
  void SetShipSpellHelper(bool show, Platform::Ecs::Entity unit, std::int32_t abilityId) override;
  void SetHeroHelperShown(std::int32_t slot, bool show) override;
  void SetHeroSkillHelperShown(std::int32_t slot, bool show) override;
  void ShowEndGameHelper(bool victory) override;
  void UnblockShipSpellButton(std::int32_t abilityId) override;
  void SetAllShipSpellsBlocked(bool block) override;
  void SetScreenMaskShown(bool show, Scripting::ColorRGBA color, float duration) override;
  void SetSlowMotionEffectShown(bool show) override;
  // The local input (when the game has one), the hero slots, the tower menu and the ship spells.
  void SetGameWorldBlocked(bool block) override;
  void WhitelistPosition(Common::FixedPointMath::FVector position, Common::FixedPointMath::FP radius) override;
  // Through the HUD's translation function (HudTranslations).
  std::optional<std::string> GetTranslation(const std::string& key, const TranslationParameters& parameters) override;
  // ==== end of the scripts' HUD ====

  // ==== Pause and system menus, message boxes, notifications, objectives, talking heads (PauseMenu.cpp, MessageBoard.cpp) ====
  // The pause flow. Opening (not while open, not unbound, not before the first simulation frame)
  // lowers the music, pauses the game and shows the built-in menu, or with a script-built custom
  // menu activates it on top and tells its handler true (without a handler the game pauses), and
  // hides the script joysticks; closing undoes each step (the handler is told false). Every pause
  // of this flow is matched by one resume.
  void ShowPauseMenu() override;
  void HidePauseMenu() override;
  bool PauseMenuShown() const noexcept { return m_showPauseMenu; }
  // The platform's back button: the scripts' handler when they set one (its run is recorded for
  // the next tick), otherwise it closes an open pause menu or opens it when the HUD has one.
  void OnBackButton() override;
  // The app went to the background (true) or came back (false); coming back opens the pause
  // menu unless suppressed or the HUD has none.
  void OnApplicationPause(bool paused);
  void SuppressPauseMenuOnGamePause() noexcept { m_suppressPauseMenuOnApplicationPause = true; }
  void SuppressPauseMenuOnApplicationPause() override { SuppressPauseMenuOnGamePause(); }
  // The scripts' pause menu: a frame's button opens the menu (the built-in pause button hides);
  // a script-built frame becomes the custom menu (an open menu closes first; the frame is
  // deactivated); the custom menu's handler (none without a custom menu: logged, nothing kept);
  // an action on a click of a frame's button.
  void SetPauseButton(Ui::InGameUILayoutComponent& frame) override;
  void SetPauseMenu(Ui::InGameUILayoutComponent& frame) override;
  void SetPauseMenuCallback(std::function<void(bool)> handler) override;
  void AddPauseMenuButton(Ui::InGameUILayoutComponent& frame, std::function<void()> action) override;
  // The built-in menu's music and sound switches follow their preferences.
  void UpdateMusicState() override;
  // The help button: the scripts' question-button callback (recorded for the next tick).
  void OnQuestionButton();
  // Fast-forward on the input clock (time scale 2 while on).
  void SetFastForward(bool on);
  void DisableQuitButton() override;
  void HideFastForwardButton();
  void SetSpeedTurbo(bool turbo) override;
  void ShowObjective(const std::string& text, const std::string& image) override;
  void HideObjective() override;
  // Message boxes, the talking head and the message box button's click helper (MessageBoard.cpp).
  void ShowMessage(const std::string& title, const std::string& content, const std::string& button,
                   const std::vector<std::string>& images) override;
  void ShowBigHeadMessage(const std::string& title, const std::string& message, const std::string& image,
                          const Scripting::ScriptHud::BigHeadMessage& options) override;
  void HideBigHeadMessage() override;
  void ShowMessageClickHelper(bool show) override;
  PauseMenuController& PauseMenu() noexcept { return *m_pauseMenuController; }
  SystemMenuController& SystemMenu() noexcept { return *m_systemMenuController; }
  ObjectiveController& Objective() noexcept { return *m_objectiveController; }
  MessageBoardController& MessageBoard() noexcept { return *m_messageBoardController; }
  BigHeadMessageController& BigHeadMessage() noexcept { return *m_bigHeadMessageController; }
  // ==== end of pause and system menus ====

  // ==== Developer panel, performance overlay and debug overlays (DeveloperPanel.cpp, PerformanceOverlay.cpp, DebugOverlays.cpp) ====
  // The developer panel on the asset's debug panel node (DebugToggle), made with the hub; null
  // when the asset has no such node. Its switches act while its node is active (developer mode).
  // Its toggles are the children of "Toggles" (canvas toggles showing their state on the child
  // "Box/On"), its buttons
  // those of "Buttons"; the debug HUD text shows in its "HudText/Viewport/Content/text".
  DebugToggle* DeveloperPanel() const noexcept;
  // Clicks the panel's toggle or button of that name; false when it has none.
  bool ClickDeveloperControl(std::string_view name);
  // ==== end of developer panel ====

  // ==== Selected-unit info, card statistics, minimap and snapshots (InfoPanels.cpp, MiniMapView.cpp) ====
  // The developer read-outs: the selected-unit panel shows while DebugToggle::ShowUnitInfo is on
  // (the developer panel's switch; the damage statistics follow Ui::UiDebugToggle::ShowDamageStats).
  class CardStatisticsController;
  class MiniMapView;
  // The damage-statistics panel, refreshed every pass (CardStatistics.h).
  CardStatisticsController& CardStatistics() noexcept { return *m_cardStatisticsController; }
  // The corner minimap over the level's ground (MiniMapView.h); null without its asset piece.
  MiniMapView* MiniMap() noexcept { return m_miniMapView.get(); }
  // The screenshots the level's scripts take, handed to the game controller with the statistics.
  SnapshotsCapturer& Snapshots() noexcept { return *m_snapshots; }
  std::int32_t TakeScreenShot(float delay) override;
  bool DeleteScreenShot(std::int32_t key) override;
  // The hub's pause menu object is showing.
  bool IsPauseMenuOpen() const;
  // The bound game's tag system (its tag names); null while unbound.
  const Simulation::TagSystem* BoundTagSystem() const;
  // The asset's selected-unit panel (none when the asset lacks it).
  Node* SelectedUnitPanel() const noexcept { return m_selectedUnitStatusUi.Get(); }
  // The asset's damage label template, its parent holding every copy (none when it lacks it).
  Node* DamageStatsTemplate() const noexcept { return m_damageStatsTemplate.Get(); }
  // ==== end of info panels ====

 private:
  void UpdateForPlayerFrame(const Ui::PlayerFrame& frame);
  void UpdateForAbilitiesFrame(Ui::AbilitiesFrame& frame);
  void UpdateForUnitStatusFrame(Ui::UnitStatusFrame& frame);
  void UpdateCameraFocusFrame(const Ui::CameraFocusFrame& frame);
  void HandleUiMessages();
  // Removes and forgets every unit status and ability view not stamped in the current pass, in
  // the order of their ids, and starts the next pass's status views from the first.
  void DropStaleViews();
  void ShowGoldPopup(const Common::FixedPointMath::FVector& position, Common::FixedPointMath::FP amount);
  void SetText(Node* node, std::string text);
  std::unique_ptr<HudPiecePool> MakePool(Node* prototype);

  Platform::Canvas::Canvas* m_canvas;
  HudAsset* m_asset;
  Animation::Tweening::TweenEngine* m_tweens;
  UiAnimations m_animations;
  Host::CameraController* m_cameraController;
  const Platform::Host::Camera* m_camera;
  Platform::Preferences* m_preferences;

  // Asset references the hub itself uses (empty where the asset lacks them).
  Platform::Canvas::NodeHandle m_inGamePage, m_worldUi, m_inGameUi;
  std::unique_ptr<Ui::InGameUi> m_inGameUiHost;
  Platform::Canvas::NodeHandle m_playerStatusUi, m_waveText, m_goldText, m_questionButton, m_pauseButton, m_speedButton;
  Platform::Canvas::NodeHandle m_waveRewardGold, m_waveRewardMana, m_screenMask, m_debugToggle, m_slowMotionEffect;
  Platform::Canvas::NodeHandle m_dropDownMenu, m_inputField;
  std::vector<std::string> m_dropDownOptions;

  Simulation::Bootstrap::GameWorld* m_gameWorld = nullptr;
  Ui::UiStateSystem* m_uiStateSystem = nullptr;
  Scripting::ScriptingSystem* m_scriptingSystem = nullptr;

  std::unique_ptr<Ui::Hud::HudSoundManager> m_soundManager;
  std::unique_ptr<WaveIndicatorController> m_waveIndicatorController;
  std::unique_ptr<PositionHelperController> m_positionHelperController;
  std::unique_ptr<HudPiecePool> m_unitLabelPool, m_creepHealthBarPool, m_troopHealthBarPool, m_heroHealthBarPool,
      m_shipHealthBarPool, m_speechBubblePool, m_dotManaPool, m_healthWithManaBarPool, m_towerUpgradePool, m_clickHelperPool;
  std::unique_ptr<HudPiecePoolFixedSize> m_rewardMsgPool;
  Ui::Hud::HudAssetLookup m_lookup;
  HudAsset::TextureUploader m_uploadTexture;

  std::map<std::int32_t, std::unique_ptr<AbilityFrameUi>> m_abilityFrameUis;
  // The unit status views by frame instance id, in ascending order. The pass visits the frames in
  // that order too, so it finds each view by moving a cursor forward (new frames, with the
  // highest ids, append at the end).
  std::vector<std::pair<std::int32_t, std::unique_ptr<UnitStatusFrameUi>>> m_unitStatusFrames;
  std::size_t m_unitStatusCursor = 0;  // the first view not yet passed in this pass
  std::unordered_map<const Node*, std::unique_ptr<AnimatedElement>> m_elements;

  std::string m_levelName;
  std::string m_level;
  std::int32_t m_goldEarned = 0;
  std::int32_t m_goldUsed = 0;
  std::int32_t m_lastPlayerGold = -1;
  float m_goldRewardTextScale = 1.0f;
  float m_unitHealthBarUiScale = 1.0f;
  float m_speechBubbleHeight = 0.2f;
  float m_damageStatsHeight = 0.4f;
  std::int32_t m_updateCounter = 0;
  bool m_noPauseMenu = false;
  bool m_isDev = false;

  struct FocusChain {
    std::vector<std::pair<std::int32_t, FocusHandler>> Handlers;
  };
  std::atomic<std::shared_ptr<const FocusChain>> m_focusChange;
  std::atomic<std::int32_t> m_lastFocusId{0};

  // ---- The controllers, made once in the set-up's step 4 and 6 ----
  std::unique_ptr<TowerMenuController> m_towerMenuController;
  std::unique_ptr<ShipSpellController> m_shipSpellController;        // mode 0
  std::unique_ptr<ShipSpellController> m_joystickAbilityController;  // mode 1
  std::unique_ptr<CommandIndicator> m_commandMove, m_commandFail, m_commandRally;
  std::unique_ptr<DamageNumberController> m_damageNumberController;
  std::unique_ptr<FloatingTextController> m_floatingTextController;
  std::unique_ptr<HeroStatusUi> m_heroStatusUi;
  std::unique_ptr<ShipStatusUi> m_shipStatusUi;
  std::unique_ptr<BossStatusUi> m_bossStatusUi;     // mode 0
  std::unique_ptr<BossStatusUi> m_bigBossStatusUi;  // mode 1

  // The per-pass hooks of the HUD input (UiManagerInput.cpp) and of the game controller
  // (UiManagerGameController.cpp).
  void UpdateCommandTextInput();
  void UpdateEndOfGame();

  // ==== Tower menu: private state ====
  std::string m_lastNotification;

  // ==== Ship spell bar: private state ====
  void SetShipSpellMenuShown(bool show, bool animated);
  Common::FixedPointMath::FP m_lastShipMana;
  const ShipStatusUi* m_lastShipManaView = nullptr;
  float m_shipHealthBarHeight = 1.66f;

  // ==== Hero slots: private state ====

  // ==== Wave indicator: private state ====
  // The controllers work on the hub's own pieces (the wave and reward texts, the sound, the camera).
  friend class WaveIndicatorController;
  friend class BossStatusUi;

  // ==== Damage numbers: private state ====

  // ==== HUD input: private state ====
  // The asset's joystick template, buttons and text-command field, the script joysticks and the
  // ports the input controller and the level host reach the hub through; made on first use
  // (UiManagerInput.cpp). Shared ownership only so the type can stay incomplete here.
  struct HudInputState;
  HudInputState& HudInputs() const;
  void UpdateScriptJoysticks();
  mutable std::shared_ptr<HudInputState> m_hudInputState;

  // ==== Game controller: private state ====
  Platform::Routine EndGame(Simulation::EndStatus status);
  GameStats MakeGameStats(float shipHp, std::int32_t gameTime, std::int32_t wave) const;
  GameController* m_gameController = nullptr;
  bool m_gameEnded = false;
  bool m_restarting = false;
  bool m_showVictoryContinueHelper = false;
  bool m_showDefeatReplayHelper = false;
  std::int32_t m_lastDevCounter = 0;
  Simulation::Bootstrap::GameWorld* m_endGameWorld = nullptr;  // the world the routine runs for
  Platform::RoutineRunner m_endGameRoutine;

  // ==== Pause and system menus: private state ====
  friend class PauseMenuController;
  void MakeMenus();
  void UpdateMenus();
  // Every script joystick (UiManagerInput.cpp, where their list lives).
  void ForEachScriptJoystick(const std::function<void(JoystickPositionController&)>& visit);
  // The custom menu's layout, while its frame lives.
  Ui::InGameUILayoutComponent* CustomPauseMenu() const;
  std::unique_ptr<PauseMenuController> m_pauseMenuController;
  std::unique_ptr<SystemMenuController> m_systemMenuController;
  std::unique_ptr<NotificationController> m_notificationController;
  std::unique_ptr<ObjectiveController> m_objectiveController;
  std::unique_ptr<MessageBoardController> m_messageBoardController;
  std::unique_ptr<BigHeadMessageController> m_bigHeadMessageController;
  Platform::Canvas::NodeHandle m_customPauseMenu;
  std::function<void(bool)> m_customPauseMenuCallback;
  bool m_showPauseMenu = false;
  // How the open menu was opened: the custom menu (its handler told, or the game paused), so
  // that closing undoes exactly that even when the frame or the world has gone meanwhile.
  bool m_openedCustomMenu = false;
  bool m_pausedForMenu = false;
  bool m_applicationPaused = false;
  bool m_suppressPauseMenuOnApplicationPause = false;
  // ==== Developer panel: private state ====
  // Made once in the set-up; each pass follows the node's activity, binds the bound game's
  // debug HUD to the panel and shows the debug HUD text (DeveloperPanel.cpp).
  struct DeveloperPanelState;
  void SetUpDeveloperPanel();
  void UpdateDeveloperPanel();
  std::shared_ptr<DeveloperPanelState> m_developerPanel;
  // ==== Info panels: private state ====
  // Made in the set-up's step 10 and stepped every bound pass (InfoPanels.cpp).
  void SetUpInfoPanels();
  void UpdateInfoPanels();
  std::unique_ptr<SnapshotsCapturer> m_snapshots;
  std::unique_ptr<CardStatisticsController> m_cardStatisticsController;
  std::unique_ptr<MiniMapView> m_miniMapView;
  Platform::Canvas::NodeHandle m_selectedUnitStatusUi, m_damageStatsTemplate, m_pauseMenu;
  // ==== end of private state ====
};

}  // namespace VORN::Engine::QVBridge
