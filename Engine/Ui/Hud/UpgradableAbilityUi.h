#pragma once
// Two small ability views of the HUD.
//
// HeroSkillController is the skill button of one hero slot (HeroStatus.h): shown while the hero
// has a manually cast skill that is ready and that its mana pays for, it hands that skill to the
// hub's OnSpellButtonClicked when tapped (or cancels aiming while the skill is being aimed), marks
// the skill while it is aimed ("Target") and can carry a tutorial pointing hand.
//
// UpgradableAbilityUi is the marker over a tower the player can upgrade right now: the view of an
// abilities frame of TypeId 3, made on first sight by MakeUpgradableAbilityView, shown while one
// of the tower's upgrade abilities is enabled, visible and paid for by the gold last shown. Its
// marker comes from the hub's tower-upgrade pool and goes back there on Remove.
//
// Both borrow the hub and its canvas. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "Engine/Ui/Hud/HudViews.h"
#include "Engine/Ui/State/UiFrames.h"
#include "platform/canvas/CanvasTree.h"

namespace VORN::Engine::Data {
class AbilityInfo;
}

namespace VORN::Engine::QVBridge {

class UiManager;

// The tutorial pointing hand of a hero slot or skill: a hidden copy of the hub's click-helper
// template under the third ancestor of `beside` (the nearest ancestor there is, in a shallower
// tree); empty without the template.
Platform::Canvas::NodeHandle MakeHeroClickHelper(UiManager& manager, Platform::Canvas::Node& beside);
// Shows the hand over `over`, mirrored (it points from the other side), or hides it.
void ShowHeroClickHelper(UiManager& manager, const Platform::Canvas::NodeHandle& helper, const Platform::Canvas::Node* over,
                         bool show);

// The skill button: its node (with the button component) and the skill it shows.
struct HeroSkillButton {
  Platform::Canvas::NodeHandle Root;
  const Data::AbilityInfo* LastAbility = nullptr;  // catalog record; none before the first show
};

class HeroSkillController {
 public:
  using ShowStatusHandler = std::function<void(bool)>;

  // Takes the skill button node (none: a controller that never shows anything), hides it, puts a
  // copy of the hub's click-helper template under its great-grandparent and listens to its clicks.
  HeroSkillController(UiManager& manager, Platform::Canvas::Node* skillButton);
  ~HeroSkillController();
  HeroSkillController(const HeroSkillController&) = delete;
  HeroSkillController& operator=(const HeroSkillController&) = delete;

  // The hero's abilities frame (TypeId 2), once a pass while it lives.
  void Update(Ui::AbilitiesFrame& frame);
  // The slot's end-of-pass step: hides the button in the first pass without the hero's frame.
  void FinishUpdate();
  void OnClick();
  void ShowHelper(bool show) noexcept { m_showHelper = show; }
  void Block(bool block) noexcept { m_block = block; }
  void UpdateHelper();

  // ShowStatusChanged: called with true when the button is shown and false when it is hidden.
  std::size_t AddShowStatusChanged(ShowStatusHandler handler);
  void RemoveShowStatusChanged(std::size_t id);

  bool Showing() const noexcept { return m_showing; }
  bool HelperIsShown() const noexcept { return m_helperIsShown; }
  const Data::AbilityInfo* LastAbility() const noexcept { return m_button.LastAbility; }
  Platform::Ecs::Entity HeroEntity() const noexcept { return m_entity; }
  Platform::Canvas::Node* Root() const noexcept { return m_button.Root.Get(); }
  Platform::Canvas::Node* TargetMode() const noexcept { return m_targetMode.Get(); }
  Platform::Canvas::Node* ClickHelper() const noexcept { return m_clickHelper.Get(); }

 private:
  void ShowIcon(const Data::AbilityInfo& skill);
  void Hide();
  void Raise(bool showing);

  UiManager& m_manager;
  HeroSkillButton m_button;
  Platform::Canvas::NodeHandle m_clickHelper;
  Platform::Canvas::NodeHandle m_targetMode;
  Platform::Canvas::NodeHandle m_icon;  // the child "image": the skill's icon
  Platform::Ecs::Entity m_entity;
  std::int32_t m_updateCounter = 0;
  bool m_showing = false;
  bool m_showHelper = false;
  bool m_helperIsShown = false;
  bool m_block = false;
  std::uint64_t m_listener = 0;
  std::vector<std::pair<std::size_t, ShowStatusHandler>> m_showStatusChanged;
  std::size_t m_nextHandlerId = 1;
};

class UpgradableAbilityUi final : public AbilityFrameUi {
 public:
  // Takes a marker from the hub's tower-upgrade pool and hides it.
  explicit UpgradableAbilityUi(UiManager& manager);
  void Update(Ui::AbilitiesFrame& frame) override;
  // Places the marker below and beside the unit's selection centre, by half the column's height.
  void UpdatePosition(const Presentation::UnitSelectionComponent& selection);
  // Gives the marker back to the pool.
  void Remove() override;

  Platform::Canvas::Node* Marker() const noexcept { return m_upgradable.Get(); }

 private:
  Platform::Canvas::NodeHandle m_upgradable;
};

// The default factory of the hub: an upgrade marker for the frame, none when the HUD asset has no
// marker template.
std::unique_ptr<AbilityFrameUi> MakeUpgradableAbilityView(UiManager& manager, Ui::AbilitiesFrame& frame);

}  // namespace VORN::Engine::QVBridge
