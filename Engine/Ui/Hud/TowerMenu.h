#pragma once
// TowerMenuController: the ring of command buttons round the selected tower. The hub hands it the
// abilities frame of the selected unit (TypeId 0) in each pass that frame exists and calls
// FinishUpdate once a pass after the frames; the first pass without the frame closes the menu.
//
// Each ability goes on the button of its command-card position (1-based; 0: the first free
// button), several may share one button, and the last of them not hidden is shown. A tap that
// the player can afford goes to the hub's OnSpellButtonClicked, which queues the local input
// event; an ability with a confirmation icon needs two taps; a tap that comes within
// QuickRepeatPasses hub passes of the last accepted one is replayed once that many passes have
// gone by, if the menu still shows the same ability on the same unit. A tap on an ability that
// keeps the menu open locks its button for EnhancementButtonCooldown seconds of rendered time
// (the HUD's tween clock), shown by the button's radial fill.
//
// Ownership: the menu's nodes belong to the HUD asset; the controller keeps handles to them and
// to the pointers it copies from the click-helper template. Ability records are borrowed from the
// game's catalogues for as long as the bound game lives. Main thread only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Ui/Hud/HudViews.h"
#include "Engine/Ui/State/UiFrames.h"
#include "platform/canvas/CanvasTree.h"

namespace VORN::Engine::QVBridge {

class UiManager;

class TowerMenuController {
 public:
  using Node = Platform::Canvas::Node;
  using NodeHandle = Platform::Canvas::NodeHandle;
  using Entity = Platform::Ecs::Entity;
  using UiSprite = Platform::Canvas::UiSprite;

  // Seconds a button ignores taps after an accepted tap on an ability that keeps the menu open.
  static constexpr float EnhancementButtonCooldown = 0.25f;
  // Hub passes that must separate two accepted taps; a quicker tap is replayed later.
  static constexpr std::int32_t QuickRepeatPasses = 4;
  // The info button's position (0-based), and the fewest buttons that can hold it.
  static constexpr std::size_t InfoButtonIndex = 3;

  explicit TowerMenuController(UiManager& manager);
  ~TowerMenuController();
  TowerMenuController(const TowerMenuController&) = delete;
  TowerMenuController& operator=(const TowerMenuController&) = delete;

  // Once per hub pass while the frame exists.
  void Update(Ui::AbilitiesFrame& frame);
  // Once per hub pass, after every frame was dispatched.
  void FinishUpdate();
  // The hub changed worlds: the next frame binds afresh, even one whose instance id and revision
  // match the last bound frame (a new UI state system counts its ids from 1 again), and taps
  // still waiting are dropped. An open menu closes in the next pass.
  void Unbind();

  // The tutorial pointer on one ability of one unit; and off again.
  void ShowHelpPointer(Entity entity, std::int32_t abilityId);
  void HideHelpPointer();
  // While blocked, only the pointed button reacts.
  void Block(bool block) noexcept { m_block = block; }
  // The sprite icon + "_" + the affinity's short name for affinities 1 to 6 when there is one,
  // else the sprite icon; null when neither is found.
  const UiSprite* FindImageWithAffinity(const std::string& icon, std::int32_t affinityIndex);
  // A tap on button `index` (0-based). Buttons call this through their click listeners.
  void OnButtonClick(std::size_t index);

  // ---- What the menu shows ----
  bool IsShowing() const noexcept { return m_showing; }
  bool IsShowingInfo() const noexcept { return m_showInfo; }
  std::size_t ButtonCount() const noexcept { return m_towerButtons.size(); }
  Node* ButtonNode(std::size_t index) const;
  Node* PointerNode(std::size_t index) const;
  // The ability shown on a button; null when none (or when the button is the info button).
  const Data::AbilityInfo* ShownAbility(std::size_t index) const;
  // The indices (into the bound frame's lists) of the abilities placed on a button, in order.
  std::vector<std::int32_t> AbilitiesOnButton(std::size_t index) const;
  bool IsInfoButton(std::size_t index) const;
  // Seconds left of a button's tap lock.
  float ButtonLock(std::size_t index) const;
  Entity BoundEntity() const noexcept { return m_towerEntity; }

 private:
  struct TowerMenuButton {
    NodeHandle Root;
    Platform::Vector2 LocalPosition;
    NodeHandle Image, Cost, Charge, Fill, FillText, EnhancementImage, Ornament, PriceBackground,
        BuildLimitBackground, BuildLimitText;
    Platform::Host::Color BuildLimitTextColor, CostTextColor;
    const UiSprite* EnabledSprite = nullptr;
    const UiSprite* ConfirmSprite = nullptr;
    const UiSprite* LastEnhancementSprite = nullptr;
    Common::FixedPointMath::FP AbilityCost;
    bool Enabled = false;
    bool NotEnoughGold = false;
    std::int32_t LockType = 0;
    std::int32_t LastAvailable = 0;
    std::int32_t LastLimit = 0;
    bool ShowPointer = false;
    // The set-up found the affinity's badge for the price and for the build counter.
    bool HasPriceBadge = false;
    bool HasLimitBadge = false;
    float TowerMenuCommonCooldown = 0.0f;  // seconds, run down by a tween
    bool ToConfirming = false;
    bool Confirming = false;
  };
  struct MenuButtonStatus {
    const Data::AbilityInfo* Ability = nullptr;
    Simulation::AbilityBufferElement AbilityBuffer;
    Ui::AbilityLocalState LocalState;
    bool ShowHelpInfo = false;
  };
  struct TowerHelpPopup {
    NodeHandle GO, Icon, Title, Content;
    const Data::AbilityInfo* Info = nullptr;
    const Data::AbilityInfo* LastInfo = nullptr;
  };
  // A tap waiting for the quick-repeat gap to pass.
  struct PendingTap {
    std::size_t Index = 0;
    std::int32_t PassesLeft = 0;
    Entity Unit;
    std::int32_t AbilityId = 0;
  };

  void Bind(Ui::AbilitiesFrame& frame);
  void PlaceMenu(const Ui::AbilitiesFrame& frame);
  // The screen rectangle the menu's backing and shown buttons cover; none while it shows none.
  std::optional<Platform::Canvas::UiClip> MenuBounds() const;
  void SetUpButton(std::size_t index, Common::FixedPointMath::FP cost);
  void RefreshButton(std::size_t index, Common::FixedPointMath::FP cost);
  void ShowHelpInfo(const Data::AbilityInfo* left, const Data::AbilityInfo* right, const Data::AbilityInfo* up);
  void RefreshPopup(TowerHelpPopup& popup);
  void AnchorPopups();
  void ShowPointer(std::size_t index);
  void HideButton(std::size_t index);
  void StartLock(std::size_t index);
  void Accept(const Data::AbilityInfo& ability);
  void LogBuildTower(const Data::AbilityInfo& ability);
  void ShowNotification(const std::string& key, const std::vector<std::pair<std::string, std::string>>* parameters = nullptr);
  bool PointerOnBoundUnit() const noexcept { return m_showPointerEntity == m_towerEntity && m_towerEntity != Entity(); }
  std::int32_t AffinityOf(const MenuButtonStatus& status) const;
  void SetSprite(const NodeHandle& node, const UiSprite* sprite);
  // Gives a badge the sprite of an affinity (1 to 6) from one of the hub's icon lists; false when
  // the affinity is unknown or its sprite is not found.
  bool ApplyBadge(const NodeHandle& badge, const std::array<std::string, 6>& names, std::int32_t affinity);

  UiManager& m_manager;
  NodeHandle m_towerPopup;
  std::vector<TowerMenuButton> m_towerButtons;  // sized once: the lock tweens hold addresses into it
  std::vector<NodeHandle> m_towerPointers;
  Platform::Vector2 m_goldTextLocalPosition;
  bool m_showing = false;
  bool m_showInfo = false;
  std::int32_t m_instanceId = 0;
  std::int32_t m_unitDataRevision = 0;
  bool m_bound = false;
  Entity m_towerEntity;
  Common::FixedPointMath::FVector m_entityPos;
  const Data::UnitInfo* m_unitInfo = nullptr;
  std::vector<MenuButtonStatus> m_buttonStatus;
  TowerHelpPopup m_leftPopup, m_rightPopup, m_upPopup;
  std::vector<NodeHandle> m_popUpSlots;  // slots 1 to 6; empty handles where missing
  NodeHandle m_infoPopup;
  // Button index to the frame's ability indices placed on it; buttons in the order they first
  // received an ability.
  std::vector<std::pair<std::size_t, std::vector<std::int32_t>>> m_menuButtonToAbilityMap;
  // Passes are counted here (one per FinishUpdate): the stamp of the last Update and of the
  // last accepted tap.
  std::int32_t m_pass = 0;
  std::int32_t m_updatedPass = -1;
  std::int32_t m_lastButtonClickCounter = -QuickRepeatPasses;
  std::vector<PendingTap> m_pendingTaps;
  Entity m_showPointerEntity;
  std::int32_t m_showPointerAbility = 0;
  bool m_block = false;
};

}  // namespace VORN::Engine::QVBridge
