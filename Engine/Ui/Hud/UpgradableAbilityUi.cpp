/*
 * Picks a ready, affordable skill for a hero's button and decides when a tower's upgrade marker is
 * visible. HeroSkillController keeps its own shown state: Update stamps the hub's pass counter,
 * chooses the skill and starts the show or hide step, and FinishUpdate, which must run later in
 * the same pass, compares that stamp. Taps arrive through a button listener and act on the entity
 * and skill stored by the last Update. UpgradableAbilityUi keeps no such state; it works out
 * visibility afresh from each frame and holds nothing but a pooled node.
 */
#include "Engine/Ui/Hud/UpgradableAbilityUi.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Host/Input/LocalInputSystem.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Ui/Hud/HudNodeHelpers.h"
#include "Engine/Ui/Hud/UiManager.h"

namespace VORN::Engine::QVBridge {

using Common::FixedPointMath::FP;
using Platform::Canvas::Node;
using Platform::Canvas::NodeHandle;

namespace {

using HudNodes::HandleOf;

// An ability the player casts by hand; a definition without a cast type reads as manual.
bool IsManual(const Data::AbilityInfo& ability) {
  return ability.CastType == vorn::engine::proto::Ability::MANUAL ||
         ability.CastType == vorn::engine::proto::Ability::NONE_CAST_TYPE;
}

}  // namespace

// ---- The pointing hand of the hero slots and skills ----

NodeHandle MakeHeroClickHelper(UiManager& manager, Node& beside) {
  Node* helper = manager.Asset().Reference("m_clickHelper");
  if (helper == nullptr) return {};
  Node* parent = &beside;
  for (int i = 0; i < 3 && parent->Parent() != nullptr; ++i) parent = parent->Parent();
  // The copy hangs under an ancestor, not under the button, so hiding the button does not hide the
  // hand; UpdateHelper has to do that separately.
  Node& copy = manager.HudCanvas().Instantiate(*helper, *parent);
  copy.SetActive(false);
  return copy.Handle();
}

void ShowHeroClickHelper(UiManager& manager, const NodeHandle& helper, const Node* over, bool show) {
  Node* hand = helper.Get();
  if (hand == nullptr) return;
  if (!show) {
    manager.Animations().HideHandHelper(manager.Element(*hand));
    return;
  }
  if (over != nullptr) hand->SetWorldPosition(over->WorldPosition());
  // Taking the absolute value first keeps the hand mirrored however often it is shown; a plain
  // sign change would turn it back on every second call.
  hand->Transform.LocalScale.x = -std::abs(hand->Transform.LocalScale.x);
  manager.Animations().ShowHandHelper(manager.Element(*hand));
}

// ---- The hero skill button ----

HeroSkillController::HeroSkillController(UiManager& manager, Node* skillButton) : m_manager(manager) {
  // Without a node all handles stay empty and no listener is added; the other methods test the
  // handles before they use them.
  if (skillButton == nullptr) return;
  m_button.Root = skillButton->Handle();
  m_targetMode = HandleOf(HudNodes::ChildNamed(skillButton, "Target"));
  m_icon = HandleOf(HudNodes::ChildNamed(skillButton, "image"));
  skillButton->SetActive(false);
  m_clickHelper = MakeHeroClickHelper(manager, *skillButton);
  if (!skillButton->ButtonComponent) skillButton->ButtonComponent.emplace();
  // The listener captures this controller, so the destructor has to remove it: the button node can
  // outlive the controller.
  m_listener = skillButton->ButtonComponent->AddListener([this] { OnClick(); });
}

// The button's child "image" shows the skill's command-card icon (the HUD's look-up owns the
// sprite); a button without one, or a skill whose icon is not found, keeps the button's art.
void HeroSkillController::ShowIcon(const Data::AbilityInfo& skill) {
  Node* image = m_icon.Get();
  if (image == nullptr || !image->ImageComponent) return;
  const Platform::Canvas::UiSprite* sprite = m_manager.AssetLookup().FindSprite(skill.Proto.command_card_icon());
  // The shared_ptr is built on an empty owner, so it points at the sprite without owning or
  // freeing it. The look-up must keep the sprite alive for as long as the image uses it.
  image->ImageComponent->Sprite =
      sprite != nullptr ? std::shared_ptr<const Platform::Canvas::UiSprite>(std::shared_ptr<void>(), sprite) : nullptr;
  image->SetActive(sprite != nullptr);
}

HeroSkillController::~HeroSkillController() {
  if (Node* root = m_button.Root.Get(); root != nullptr && root->ButtonComponent) root->ButtonComponent->RemoveListener(m_listener);
}

std::size_t HeroSkillController::AddShowStatusChanged(ShowStatusHandler handler) {
  // Ids start at 1 and are not reused, so removing an id twice cannot drop another handler.
  const std::size_t id = m_nextHandlerId++;
  m_showStatusChanged.emplace_back(id, std::move(handler));
  return id;
}

void HeroSkillController::RemoveShowStatusChanged(std::size_t id) {
  std::erase_if(m_showStatusChanged, [id](const auto& entry) { return entry.first == id; });
}

void HeroSkillController::Raise(bool showing) {
  // The list is walked in place, so a handler must not add or remove handlers while it is being
  // called.
  for (const auto& entry : m_showStatusChanged)
    if (entry.second) entry.second(showing);
}

void HeroSkillController::Update(Ui::AbilitiesFrame& frame) {
  m_updateCounter = m_manager.UpdateCounter();
  // Aiming: local input targets for this hero (not for the selection), with the skill shown so far.
  bool aiming = false;
  if (const Host::LocalInputSystem* local = m_manager.LocalInput()) {
    const Simulation::SelectionStatus& status = local->Status;
    aiming = status.Mode == Simulation::SelectionMode::TargetSelection &&
             status.TargetingSourceType == Simulation::TargetingSourceType::Unit && status.TargetingEntity == m_entity &&
             m_button.LastAbility != nullptr && m_button.LastAbility->Id == status.TargetingAbility;
  }
  // The first hand-cast skill that is ready and that the hero's mana pays for, modifiers applied.
  const Data::AbilityInfo* found = nullptr;
  // Abilities and their states are parallel arrays; the shorter one sets the limit.
  const std::size_t count = std::min(frame.Abilities.size(), frame.AbilityStates.size());
  for (std::size_t i = 0; i < count && found == nullptr; ++i) {
    const Data::AbilityInfo* ability = frame.Abilities[i];
    const Simulation::AbilityBufferElement& state = frame.AbilityStates[i];
    if (ability == nullptr || !IsManual(*ability) || static_cast<bool>(state.Hide)) continue;
    if (state.Stage != Simulation::AbilityStage::Ready) continue;
    const FP cost = state.AbilityModifiers.AbilityManaCostModifier.Apply(FP(ability->ManaCost));
    // Order in the frame decides, not cost. With 50 mana and final costs of 60, 50 and 20, the
    // second skill is taken, since an exact match is enough.
    if (cost <= frame.UnitMana.CurMana()) found = ability;
  }
  Node* root = m_button.Root.Get();
  if (found == nullptr) {
    // LastAbility survives hiding, so the same skill can come back later without another icon
    // look-up.
    if (m_showing) Hide();
    return;
  }
  if (Node* target = m_targetMode.Get())
    target->SetActive(aiming);
  if (!m_showing || m_button.LastAbility != found) {
    m_entity = frame.BindingEntity;
    if (m_button.LastAbility != found) ShowIcon(*found);
    m_button.LastAbility = found;
  }
  // A change of skill on a button already showing swaps icon and skill in place, without a new
  // animation or a ShowStatusChanged call.
  if (m_showing) {
    UpdateHelper();
    return;
  }
  // Set before Raise, so a handler that asks Showing() gets the new state.
  m_showing = true;
  if (root != nullptr) m_manager.Animations().ShowHeroSkillButton(m_manager.Element(*root));
  Raise(true);
  UpdateHelper();
}

void HeroSkillController::Hide() {
  m_showing = false;
  if (Node* root = m_button.Root.Get()) m_manager.Animations().HideHeroSkillButton(m_manager.Element(*root));
  Raise(false);
  UpdateHelper();
}

void HeroSkillController::UpdateHelper() {
  // The hand follows the button while the helper is wanted and is taken away once it is not.
  // m_helperIsShown remembers the last state sent, so the animations start on a change and not on
  // every pass.
  if (m_showHelper) {
    if (m_helperIsShown == m_showing) return;
    m_helperIsShown = m_showing;
    ShowHeroClickHelper(m_manager, m_clickHelper, m_button.Root.Get(), m_showing);
  } else if (m_helperIsShown) {
    m_helperIsShown = false;
    ShowHeroClickHelper(m_manager, m_clickHelper, nullptr, false);
  }
}

void HeroSkillController::FinishUpdate() {
  // Update copied the hub's counter in this pass if the hero had a frame; a different value means
  // Update was not called, so the skill shown is out of date.
  if (m_showing && m_updateCounter != m_manager.UpdateCounter()) Hide();
}

void HeroSkillController::OnClick() {
  if (!m_showing || m_button.LastAbility == nullptr) return;
  // A blocked button still answers while the pointing hand is on it, so a blocked HUD leaves the
  // indicated skill usable.
  if (m_block && !m_helperIsShown) return;
  const Node* target = m_targetMode.Get();
  // The "Target" node's active flag, set by the last Update, tells a cast from a cancel. A button
  // without that node treats each tap as a cast.
  if (target == nullptr || !target->ActiveSelf()) {
    m_manager.OnSpellButtonClicked(m_entity, *m_button.LastAbility);
  } else if (Host::LocalInputSystem* local = m_manager.LocalInput()) {
    local->EnqueueExitTargetingMode();
  }
}

// ---- The upgrade marker ----

UpgradableAbilityUi::UpgradableAbilityUi(UiManager& manager) : AbilityFrameUi(manager) {
  if (HudPiecePool* pool = manager.TowerUpgradePool()) {
    Node& marker = pool->Allocate();
    marker.SetActive(false);
    m_upgradable = marker.Handle();
  }
}

void UpgradableAbilityUi::Update(Ui::AbilitiesFrame& frame) {
  Stamp();
  Node* marker = m_upgradable.Get();
  if (marker == nullptr) return;
  bool show = false;
  // Units whose name begins with "Tower Slot" get no marker, whatever their abilities cost.
  const bool towerSlot = frame.Info != nullptr && frame.Info->Name.starts_with("Tower Slot");
  if (!towerSlot) {
    const FP gold(Manager.LastPlayerGold());
    const std::size_t count = std::min({frame.Abilities.size(), frame.AbilityStates.size(), frame.AbilityCosts.size()});
    for (std::size_t i = 0; i < count && !show; ++i) {
      const Data::AbilityInfo* ability = frame.Abilities[i];
      const Simulation::AbilityBufferElement& state = frame.AbilityStates[i];
      // One qualifying upgrade is enough and ends the loop. Gold equal to the cost counts: 100
      // gold shows the marker for an upgrade costing 100.
      show = ability != nullptr && static_cast<bool>(state.Enabled) && !static_cast<bool>(state.Hide) &&
             ability->IsTowerUpgrade && gold >= frame.AbilityCosts[i];
    }
  }
  marker->SetActive(show);
  if (show) UpdatePosition(frame.UnitSelection);
}

void UpgradableAbilityUi::UpdatePosition(const Presentation::UnitSelectionComponent& selection) {
  Node* marker = m_upgradable.Get();
  if (marker == nullptr) return;
  // Half the distance from the centre to the top moves the marker along all three axes. With
  // centre (10, 1, 5) and top 3, h is 1 and the world point is (11, 0, 4).
  const float h = (selection.Top - selection.Center.y) * 0.5f;
  const Platform::Vector3 at{selection.Center.x + h, selection.Center.y - h, selection.Center.z - h};
  if (const auto screen = Manager.WorldToScreen(at)) marker->SetWorldPosition(*screen);
}

void UpgradableAbilityUi::Remove() {
  Node* marker = m_upgradable.Get();
  HudPiecePool* pool = Manager.TowerUpgradePool();
  if (marker != nullptr && pool != nullptr) pool->Deallocate(*marker);
  // Clearing the handle makes a second Remove do nothing, so the marker is not handed back twice.
  m_upgradable = {};
}

std::unique_ptr<AbilityFrameUi> MakeUpgradableAbilityView(UiManager& manager, Ui::AbilitiesFrame&) {
  if (manager.TowerUpgradePool() == nullptr) return nullptr;
  return std::make_unique<UpgradableAbilityUi>(manager);
}

}  // namespace VORN::Engine::QVBridge
