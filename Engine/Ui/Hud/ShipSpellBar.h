#pragma once
// The ship's spell bar (mode 0, abilities frames of TypeId 1) and the joystick ability bar
// (mode 1, TypeId 4), and the ship status view (unit status frames of TypeId 2). The hub hands
// each its frames every pass they exist and then calls FinishUpdate once a pass (the joystick
// ability bar has none). Main thread only.
//
// A bar is a row of spell buttons taken from the hub's button references (the ship bar's
// "m_shipSpellButtons", the joystick bar's "m_shipSpellButtonsRight"), topped up with copies of
// the first button to 12 or 4 buttons. It binds to whichever unit's frame it is handed and binds
// again when the frame's instance or unit data revision changes: button i shows ability i (icon,
// mana and gold cost, affinity badge); every pass it follows the abilities' states (hidden,
// enabled, affordable, ready, highlighted, aimed, charges, cooldown) and the tutorial pointer.
// A tap uses or aims the spell through the hub, cancels the aiming of the spell being aimed, or
// tells the player why the spell cannot be cast. Costs are the ability's whole mana and gold
// costs passed through the live ability state's cost modifiers; mana is judged against the mana
// the ship status view last published, gold against the gold the hub last showed.
//
// The ship status view shows the ship's health bar over the ship (taken from the hub's ship
// health bar pool) and the ship's mana gauge (the hub's "m_shipMana"), and publishes the ship's
// mana and its gauge to the hub. Fills are kept within [0, 1]: a unit with neither health nor
// shield maxima divides by zero, which fixed point answers with -1.
//
// The bars and the view only read frames and the hub; what a tap asks for goes through local
// input as events for the next rendered frame.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Ui/Hud/HudViews.h"
#include "Engine/Ui/State/UiFrames.h"
#include "math/FP.h"
#include "platform/canvas/CanvasTree.h"
#include "platform/types/Vector.h"

namespace VORN::Engine::Data {
class AbilityInfo;
}

namespace VORN::Engine::QVBridge {

class UiManager;

// One button of a spell bar and what it shows. The nodes are found by name below the button;
// a missing one is skipped.
struct ShipSpellButton {
  Platform::Canvas::NodeHandle Root;            // the button; its Button is the click source
  Platform::Canvas::NodeHandle Charge;          // "text_charge": charges left
  Platform::Canvas::NodeHandle SkillReady;      // "skill_ready": shown while no cooldown runs
  Platform::Canvas::NodeHandle Mask;            // "mask_cd": filled by the cooldown's remaining share
  Platform::Canvas::NodeHandle Image;           // "image" / "image_slot/mask/image": the icon
  Platform::Canvas::NodeHandle Highlight;       // "image/ready" / "image_slot/mask/ready": the glow
  Platform::Canvas::NodeHandle ActiveMask;      // "image/select" / "image_slot/select": being aimed
  Platform::Canvas::NodeHandle ManaBackground;  // "mana_info": the mana cost badge
  Platform::Canvas::NodeHandle ManaText;        // "mana_info/text"
  Platform::Host::Color ManaTextColor;          // its colour as authored
  Platform::Canvas::NodeHandle Affinity;        // "Afinity": the affinity badge
  Platform::Vector3 LocalPosition;              // the button's resting local position
  Platform::Canvas::NodeHandle CoinBackground;  // "coin_info": the gold cost badge
  Platform::Canvas::NodeHandle CoinText;        // "coin_info/text"
  Platform::Host::Color CoinTextColor;
  const Platform::Canvas::UiSprite* EnabledSprite = nullptr;  // the spell's icon; none when not found
  const Data::AbilityInfo* Ability = nullptr;                 // the bound spell
  Common::FixedPointMath::FP ManaCost, GoldCost;             // its costs as shown
  bool Hide = false;
  bool Active = false;  // the spell is being aimed
  bool Enabled = false;
  std::int32_t ChargeCount = 0;
  bool Ready = false;
  bool EnoughMana = false;
  bool EnoughCoin = false;
  bool Helper = false;  // the tutorial pointer is on this button
};

class ShipSpellController {
 public:
  static constexpr std::int32_t MaxShipSpellButtonCount = 12;
  static constexpr std::int32_t JoystickButtonCount = 4;
  // Where the icon, glow and aim mark sit below a button of each kind of bar.
  static constexpr const char* SpellImagePath = "image";
  static constexpr const char* SpellHighlightPath = "image/ready";
  static constexpr const char* SpellActivePath = "image/select";
  static constexpr const char* JoystickImagePath = "image_slot/mask/image";
  static constexpr const char* JoystickHighlightPath = "image_slot/mask/ready";
  static constexpr const char* JoystickActivePath = "image_slot/select";

  // Mode 0: the ship spell bar; mode 1: the joystick ability bar. Wraps the mode's button
  // references, copies the first to the bar's button count, and makes one hidden pointing hand
  // per button from the hub's click-helper template. An asset without a button for the mode
  // leaves the bar empty (logged).
  ShipSpellController(UiManager& manager, std::int32_t mode);
  ~ShipSpellController();
  ShipSpellController(const ShipSpellController&) = delete;
  ShipSpellController& operator=(const ShipSpellController&) = delete;

  void Update(Ui::AbilitiesFrame& frame);
  // Once a pass after the frames (the ship bar only): a bar whose frame did not come drops its
  // unit, and taps are ignored until the next bind.
  void FinishUpdate();
  // The tap of button `index` (any index; one without a bound spell does nothing).
  void OnButtonClick(std::int32_t index);

  // Script-driven: the tutorial pointer on one unit's spell, or on none.
  void ShowHelpPointer(Platform::Ecs::Entity entity, std::int32_t ability);
  void HideHelpPointer();
  // While blocked, only the spell the pointer is on reacts to taps.
  void Block(bool block) noexcept { m_block = block; }
  // Taps of the bound spells (BlockAll) or of one spell id are ignored until unblocked.
  void BlockAll();
  void UnblockAll();
  void Unblock(std::int32_t abilityId);

  bool AsJoystickButtons() const noexcept { return m_asJoystickButtons; }
  const std::vector<ShipSpellButton>& Buttons() const noexcept { return m_spellButtons; }
  // The pointing hands, one per button in the same order.
  Platform::Canvas::Node* Pointer(std::size_t index) const;
  std::int32_t ButtonCount() const noexcept { return m_buttonCount; }
  Platform::Ecs::Entity ShipEntity() const noexcept { return m_shipEntity; }
  bool Blocked() const noexcept { return m_block; }
  const std::set<std::int32_t>& BlockedAbilities() const noexcept { return m_blockAbilities; }
  bool IsThereActiveButton() const noexcept { return m_isThereActiveButton; }

 private:
  void Bind(Ui::AbilitiesFrame& frame);
  void UpdateButton(std::size_t index, const Simulation::AbilityBufferElement& state, bool aiming, std::int32_t aimed);
  void SetCostText(const Platform::Canvas::NodeHandle& text, Common::FixedPointMath::FP cost);
  // The first and last bound buttons other than `index` (the button itself when it is alone).
  std::pair<std::size_t, std::size_t> OtherButtons(std::size_t index) const;

  UiManager& m_manager;
  bool m_asJoystickButtons;
  std::int32_t m_instanceId = 0;
  std::int32_t m_unitDataRevision = 0;
  Platform::Ecs::Entity m_shipEntity;
  std::vector<ShipSpellButton> m_spellButtons;
  std::vector<Platform::Canvas::NodeHandle> m_buttonPointers;
  std::int32_t m_buttonCount = 0;
  Platform::Vector3 m_manaLocalPosition;
  Platform::Vector3 m_goldLocalPosition;
  Platform::Ecs::Entity m_showPointerEntity;
  std::int32_t m_showPointerAbility = 0;
  std::set<std::int32_t> m_blockAbilities;
  bool m_block = false;
  bool m_isThereActiveButton = false;
  std::int32_t m_lastUpdateCounter = -1;
  std::string m_costText;  // kept for its buffer
};

// The ship's health bar over the ship.
struct ShipHealthBar {
  Platform::Canvas::NodeHandle Root;
  Platform::Canvas::NodeHandle Fill;    // "fill": the health share
  Platform::Canvas::NodeHandle Shield;  // "shield": the health plus shield share
  Platform::Canvas::NodeHandle Text;    // "text": whole health, kept up to date but hidden
  Platform::Vector3 LastPosition;       // the world anchor
  Common::FixedPointMath::FP LastHealth;
};

// The ship's mana gauge.
struct ShipManaFrame {
  Platform::Canvas::NodeHandle Root;
  Platform::Canvas::NodeHandle Fill;      // "fill": the mana share
  Platform::Canvas::NodeHandle Text;      // "image/text": whole mana
  Platform::Canvas::NodeHandle PlusText;  // "message_wave_reward_mana"
  Platform::Canvas::NodeHandle FillCost;  // "fill_cost": a trailing share that drains towards Fill
  Platform::Canvas::NodeHandle ManaIncrease;  // "vfx_mana_increase": active while the effect plays
  Common::FixedPointMath::FP LastMana;
  std::int32_t LastManaInt = 0;
};

class ShipStatusUi final : public UnitStatusFrameUi {
 public:
  // The share of the gauge that the trailing cost fill drains per second.
  static constexpr float FillCostDrainPerSecond = 0.1f;
  // Seconds the mana-gain effect plays after a gain of a whole point of mana or more.
  static constexpr float ManaIncreaseDuration = 1.0f;

  // Wraps the hub's mana gauge and takes a health bar from its ship health bar pool (none when
  // the asset lacks either).
  explicit ShipStatusUi(UiManager& manager);
  ~ShipStatusUi() override;

  // Nothing for a dead ship. Otherwise fills and places the health bar (hidden while health and
  // shield are full), fills the gauge, plays the mana-gain effect, and publishes the mana.
  void Update(Ui::UnitStatusFrame& frame) override;
  void Remove() override {}
  // Once a pass after the frames: without a live ship frame this pass the health bar hides.
  void FinishUpdate();
  // Places the health bar the hub's ship health bar height over its anchor.
  void UpdateShipHealthBarPosition();

  // The ship's health in percent as last shown (0 before the first frame).
  std::int32_t ShipHpPercentage() const noexcept { return m_shipHpPercentage; }
  const ShipManaFrame& ManaFrame() const noexcept { return m_shipMana; }
  const ShipHealthBar& HealthBar() const noexcept { return m_shipHealth; }
  float ManaIncreaseTimeLeft() const noexcept { return m_playingManaIncrease; }

 private:
  void RestartManaIncrease();
  void StopManaIncrease();

  ShipManaFrame m_shipMana;
  ShipHealthBar m_shipHealth;
  std::int32_t m_shipHpPercentage = 0;
  float m_playingManaIncrease = 0.0f;
};

}  // namespace VORN::Engine::QVBridge
