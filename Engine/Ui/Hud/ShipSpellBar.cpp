/*
 * Draws and drives the ship's ability buttons and its mana and health displays, and turns button
 * clicks into spell requests, aim cancels or a refusal with a message and a shake. A bar binds its
 * buttons to the abilities of a frame, then compares each new ability state with the values it
 * cached and redraws mainly what changed. The status view publishes the ship's mana to the hub,
 * and the bars read it back from there to judge costs. Updates and the closing FinishUpdate calls
 * are tied together by the hub's update counter: a bar or view not updated in the current pass
 * drops its ship or hides its health bar. The hub's own operations at the end forward to the ship
 * bar and show, hide or sound what surrounds it.
 */
#include "Engine/Ui/Hud/ShipSpellBar.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Host/Input/LocalInputSystem.h"
#include "Engine/Presentation/Interpolation/InterpolationSystem.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Ui/Hud/HudNodeHelpers.h"
#include "Engine/Ui/Hud/HudSoundManager.h"
#include "Engine/Ui/Hud/HudTranslations.h"
#include "Engine/Ui/Hud/UiManager.h"
#include "Engine/Ui/InGame/NumberFormat.h"
#include "Engine/Ui/State/UiStateSystem.h"
#include "platform/log/Log.h"

namespace VORN::Engine::QVBridge {

using Common::FixedPointMath::FP;
using Platform::Canvas::Node;
using Platform::Canvas::NodeHandle;

namespace {

// A failed lookup becomes an empty handle, so optional HUD nodes can be stored like present ones.
// The helpers below resolve a handle at each use and do nothing, or return a default, when it
// yields no node.
NodeHandle HandleOf(Node* node) { return node != nullptr ? node->Handle() : NodeHandle(); }

// The node at a slash path below `root`; none without a root.
NodeHandle Child(Node* root, std::string_view path) { return HandleOf(root != nullptr ? root->Find(path) : nullptr); }

// The first node named `name` below `root` (depth first, in child order, inactive ones too).
NodeHandle Descendant(Node* root, std::string_view name) {
  if (root == nullptr) return {};
  Node* found = nullptr;
  // The root itself is skipped even if it carries the name. The visitor returns true until a match
  // is found and false from then on, which is what keeps the first match.
  root->ForEachInChildren(true, [&](Node& node) {
    if (&node != root && node.Name() == name) found = &node;
    return found == nullptr;
  });
  return HandleOf(found);
}

using HudNodes::SetShown;

// A missing node counts as inactive.
bool IsActive(const NodeHandle& node) {
  const Node* target = node.Get();
  return target != nullptr && target->ActiveSelf();
}

// Writes a text only when it differs, so a text that stays keeps its buffer.
void SetText(const NodeHandle& node, std::string_view text) {
  Node* target = node.Get();
  if (target == nullptr || !target->TextComponent) return;
  if (target->TextComponent->Value != text) target->TextComponent->Value.assign(text);
}

// Read once at construction, before any recolouring, so the asset's own colour can be put back
// when a cost becomes affordable again.
Platform::Host::Color TextColor(const NodeHandle& node) {
  const Node* target = node.Get();
  return target != nullptr && target->TextComponent ? target->TextComponent->Style.Color : Platform::Host::Color{};
}

void SetTextColor(const NodeHandle& node, Platform::Host::Color color) {
  if (Node* target = node.Get(); target != nullptr && target->TextComponent) target->TextComponent->Style.Color = color;
}

void SetImageColor(const NodeHandle& node, Platform::Host::Color color) {
  if (Node* target = node.Get(); target != nullptr && target->ImageComponent) target->ImageComponent->Color = color;
}

// A sprite of the HUD's look-up, which owns it: handed to the image without ownership.
void SetSprite(const NodeHandle& node, const Platform::Canvas::UiSprite* sprite) {
  Node* target = node.Get();
  if (target == nullptr || !target->ImageComponent) return;
  // The aliasing constructor with an empty owner makes a shared pointer that never deletes the
  // sprite. The look-up must therefore keep the sprite alive for as long as an image shows it. A
  // null sprite clears the image.
  target->ImageComponent->Sprite =
      sprite != nullptr ? std::shared_ptr<const Platform::Canvas::UiSprite>(std::shared_ptr<void>(), sprite) : nullptr;
}

// Fill shares stay within the image: a unit without maxima divides by zero (fixed point gives
// -1), and a float quotient may be infinite or NaN.
float Clamped(float share) { return std::isfinite(share) ? std::clamp(share, 0.0f, 1.0f) : 0.0f; }

float FillOf(const NodeHandle& node) {
  const Node* target = node.Get();
  return target != nullptr && target->ImageComponent ? target->ImageComponent->FillAmount : 0.0f;
}

// Callers may pass raw quotients, since the share is clamped here: -1 becomes 0, 1.3 becomes 1 and
// NaN becomes 0.
void SetFill(const NodeHandle& node, float share) {
  if (Node* target = node.Get(); target != nullptr && target->ImageComponent) target->ImageComponent->FillAmount = Clamped(share);
}

Platform::Vector3 LocalPositionOf(const Node* node) {
  if (node == nullptr) return {};
  const Platform::Vector2 at = node->LocalPosition();
  return {at.x, at.y, 0.0f};
}

// A cost as the bar writes it: the value's float in its default text form, nothing for 0.
void WriteCost(std::string& text, FP cost) {
  // Clearing first matters because a cost of 0 returns early with the text empty. A cost of 2.5
  // gives "2.5" and one of 40 gives "40".
  text.clear();
  if (cost == FP::Zero) return;
  Ui::NumberFormat::FormatNumber(static_cast<double>(cost.AsFloat()), "G7", text);
}

// The ability's mana and gold costs through the live state's cost modifiers.
FP ManaCostOf(const Data::AbilityInfo& ability, const Simulation::AbilityBufferElement& state) {
  return state.AbilityModifiers.AbilityManaCostModifier.Apply(FP(ability.ManaCost));
}
FP GoldCostOf(const Data::AbilityInfo& ability, const Simulation::AbilityBufferElement& state) {
  return state.AbilityModifiers.AbilityGoldCostModifier.Apply(FP(ability.GoldCost));
}

// The translated text in the hub's notification line; a text the level does not translate
// shows empty, like the simulation's own feedback texts.
void ShowNotification(UiManager& manager, std::string_view key) {
  manager.ShowNotification(Ui::Hud::HudTranslations::GetTranslationResolvingReferences(key).value_or(std::string()));
}

// The length of the rendered frame as the game's clock scales it; 0 without a game.
float FrameDuration(const UiManager& manager) {
  // With no clock the result of 0 freezes what depends on it: the trailing cost fill does not
  // drain and the mana-gain effect does not run out.
  const Ui::UiStateSystem* ui = manager.UiState();
  const Presentation::InterpolationSystem* clock = ui != nullptr ? ui->Interpolation() : nullptr;
  return clock != nullptr ? clock->ScaledDeltaTime() : 0.0f;
}

}  // namespace

// ---- The bars ----

ShipSpellController::ShipSpellController(UiManager& manager, std::int32_t mode)
    : m_manager(manager), m_asJoystickButtons(mode == 1) {
  // Mode 1 builds the joystick bar and any other value the ship bar. The two differ in their asset
  // field, button count and three node paths; the rest of the class treats them alike.
  HudAsset& asset = manager.Asset();
  const std::string_view field = m_asJoystickButtons ? "m_shipSpellButtonsRight" : "m_shipSpellButtons";
  // Null references are skipped, so positions in this list can differ from the indices in the
  // asset's field.
  std::vector<Node*> roots;
  for (std::size_t i = 0; i < asset.ReferenceCount(field); ++i)
    if (Node* button = asset.Reference(field, i)) roots.push_back(button);
  // The first button is the template for copies and its parent receives them, so the bar cannot be
  // built without both.
  if (roots.empty() || roots.front()->Parent() == nullptr) {
    Platform::Log::Error(std::string("The HUD asset has no button for the ") +
                         (m_asJoystickButtons ? "joystick ability bar." : "ship spell bar."));
    // The bar stays without buttons. Bind then takes the smaller of the ability and button counts,
    // which is 0, and the update loops have nothing to do.
    return;
  }
  // 1-2. The bar's buttons, topped up with copies of the first under its parent.
  const std::size_t target = m_asJoystickButtons ? JoystickButtonCount : MaxShipSpellButtonCount;
  // This refers to the node and not to its slot in the vector, so it stays valid when push_back
  // reallocates. If the target were 4 and the asset named 2 buttons, two copies would be added; an
  // asset with more than the target keeps them all.
  Node& first = *roots.front();
  while (roots.size() < target) roots.push_back(&manager.HudCanvas().Instantiate(first, *first.Parent()));
  const char* imagePath = m_asJoystickButtons ? JoystickImagePath : SpellImagePath;
  const char* highlightPath = m_asJoystickButtons ? JoystickHighlightPath : SpellHighlightPath;
  const char* activePath = m_asJoystickButtons ? JoystickActivePath : SpellActivePath;
  m_spellButtons.reserve(roots.size());
  for (Node* root : roots) {
    ShipSpellButton button;
    button.Root = root->Handle();
    button.Charge = Child(root, "text_charge");
    button.SkillReady = Child(root, "skill_ready");
    button.Mask = Child(root, "mask_cd");
    button.Image = Child(root, imagePath);
    button.Highlight = Child(root, highlightPath);
    button.ActiveMask = Child(root, activePath);
    button.ManaBackground = Child(root, "mana_info");
    button.ManaText = Child(root, "mana_info/text");
    // The resting colour must be taken now, because UpdateButton overwrites the text's colour
    // while the cost cannot be paid.
    button.ManaTextColor = TextColor(button.ManaText);
    button.Affinity = Child(root, "Afinity");
    // The refusal animations receive this resting position and not the current one, so a click
    // during a running shake does not take a displaced position as the place to return to.
    button.LocalPosition = LocalPositionOf(root);
    button.CoinBackground = Child(root, "coin_info");
    button.CoinText = Child(root, "coin_info/text");
    button.CoinTextColor = TextColor(button.CoinText);
    m_spellButtons.push_back(std::move(button));
  }
  // 3. One pointing hand per button, at the button, under its grandparent; all hidden.
  Node* helper = asset.Reference("m_clickHelper");
  // Runs parallel to m_spellButtons: the pointer at an index belongs to the button at the same
  // index.
  m_buttonPointers.reserve(roots.size());
  for (Node* root : roots) {
    Node* above = root->Parent()->Parent() != nullptr ? root->Parent()->Parent() : root->Parent();
    if (helper != nullptr) {
      Node& pointer = manager.HudCanvas().Instantiate(*helper, *above);
      pointer.SetWorldPosition(root->WorldPosition());
      pointer.SetActive(false);
      m_buttonPointers.push_back(pointer.Handle());
    } else {
      // The empty handle keeps the indices of the two lists aligned when the asset has no hand to
      // copy.
      m_buttonPointers.emplace_back();
    }
    // Buttons stay hidden until Bind finds an ability for them.
    root->SetActive(false);
  }
  // 4. Where the mana number and the gold counter rest, for their shakes.
  Node* mana = asset.Reference("m_shipMana");
  m_manaLocalPosition = LocalPositionOf(mana != nullptr ? mana->Find("image/text") : nullptr);
  m_goldLocalPosition = LocalPositionOf(asset.Reference("m_goldText"));
}

ShipSpellController::~ShipSpellController() {
  // The canvas may outlive the bar: its buttons must not call back into it.
  for (const ShipSpellButton& button : m_spellButtons)
    if (Node* root = button.Root.Get(); root != nullptr && root->ButtonComponent) root->ButtonComponent->RemoveAllListeners();
}

// Null both for an index past the list and for a button that got no pointer, so callers need only
// one test.
Node* ShipSpellController::Pointer(std::size_t index) const {
  return index < m_buttonPointers.size() ? m_buttonPointers[index].Get() : nullptr;
}

// Attaches the buttons to the frame's unit and resets their cached values. Update calls it when
// the instance or the unit data revision changes, or when the bar holds no ship. Helper and the
// cooldown mask are left as they are; the next UpdateButton compares them with the live state.
void ShipSpellController::Bind(Ui::AbilitiesFrame& frame) {
  m_instanceId = frame.InstanceId;
  m_unitDataRevision = frame.UnitDataRevision;
  m_shipEntity = frame.BindingEntity;
  const std::size_t count = std::min(frame.Abilities.size(), m_spellButtons.size());
  // Stands in for the state of an ability whose slot has no entry in AbilityStates. It must
  // outlive the loop, since the loop binds a reference to it.
  const Simulation::AbilityBufferElement none;
  std::size_t bound = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const Data::AbilityInfo* ability = frame.Abilities[i];
    // A null entry ends the list instead of leaving a gap: abilities A, B, null, C bind two
    // buttons and C is not shown. This keeps the first m_buttonCount buttons all bound to an
    // ability.
    if (ability == nullptr) break;
    const Simulation::AbilityBufferElement& state = i < frame.AbilityStates.size() ? frame.AbilityStates[i] : none;
    ShipSpellButton& button = m_spellButtons[i];
    SetShown(button.Root, true);
    button.Ability = ability;
    const std::string& icon = ability->Proto.command_card_icon();
    button.EnabledSprite = m_manager.AssetLookup().FindSprite(icon);
    if (button.EnabledSprite == nullptr)
      Platform::Log::Error("Cannot find icon \"" + icon + "\" for ability " + ability->Name);
    const FP manaCost = ManaCostOf(*ability, state);
    const FP goldCost = GoldCostOf(*ability, state);
    SetCostText(button.ManaText, manaCost);
    SetCostText(button.CoinText, goldCost);
    button.ManaCost = manaCost;
    button.GoldCost = goldCost;
    SetShown(button.ManaBackground, manaCost != FP::Zero);
    SetShown(button.CoinBackground, goldCost != FP::Zero);
    // Agrees with the root having just been shown. UpdateButton acts only when the state's Hide
    // differs from this value, so a mismatch would leave the button in the wrong visibility.
    button.Hide = false;
    button.Active = false;
    SetShown(button.ActiveMask, false);
    // Drawn as enabled and affordable; the update that follows settles the flags.
    button.Enabled = true;
    // These flags have to match what is drawn below. If the ship cannot pay, the next UpdateButton
    // sees false against true here and greys the button; starting from false would leave it drawn
    // as affordable.
    button.EnoughMana = true;
    button.EnoughCoin = true;
    button.Ready = true;
    // Goes with the empty text. A spell whose count is 0 right after binding shows nothing, while
    // one that later falls from 2 to 0 shows "0".
    button.ChargeCount = 0;
    SetText(button.Charge, "");
    SetSprite(button.Image, button.EnabledSprite);
    SetImageColor(button.Image, UiManager::ButtonEnableColor);
    SetTextColor(button.ManaText, button.ManaTextColor);
    SetTextColor(button.CoinText, button.CoinTextColor);
    // Indices 1 to 6 select names 0 to 5, so 3 reads entry 2. Values outside that range get no
    // badge and never reach the array.
    const std::int32_t affinity = ability->Proto.affinity_index();
    const Platform::Canvas::UiSprite* badge =
        affinity >= 1 && affinity <= 6 ? m_manager.AssetLookup().FindSprite(UiManager::AffinityIconNames[affinity - 1]) : nullptr;
    SetSprite(button.Affinity, badge);
    SetShown(button.Affinity, badge != nullptr);
    if (Node* root = button.Root.Get(); root != nullptr && root->ButtonComponent) {
      // Bind can run many times for the same node. Without this, every rebinding would add a
      // listener and one click would run OnButtonClick several times.
      root->ButtonComponent->RemoveAllListeners();
      const auto index = static_cast<std::int32_t>(i);
      // The index is captured by value and the ability looked up at click time. The listener also
      // holds this bar's address, which is why the destructor removes it.
      root->ButtonComponent->AddListener([this, index] { OnButtonClick(index); });
    }
    bound = i + 1;
  }
  m_buttonCount = static_cast<std::int32_t>(bound);
  for (std::size_t i = bound; i < m_spellButtons.size(); ++i) {
    // Buttons past the bound count lose their old ability, so nothing can act on one from the
    // previous unit.
    m_spellButtons[i].Ability = nullptr;
    SetShown(m_spellButtons[i].Root, false);
  }
}

// Formats into the bar's shared m_costText, which the charge text uses too. Its content is good
// only until the next formatting call.
void ShipSpellController::SetCostText(const NodeHandle& text, FP cost) {
  Node* target = text.Get();
  if (target == nullptr || !target->TextComponent) return;
  WriteCost(m_costText, cost);
  SetText(text, m_costText);
}

// Finds the first and last bound buttons other than the given one, for the animations that move
// the neighbours. With three buttons, index 1 gives {0, 2} and index 0 gives {1, 2}; with two,
// index 0 gives {1, 1}. A lone button gets its own index twice. With four, index 1 gives {0, 3},
// so the one between is left out.
std::pair<std::size_t, std::size_t> ShipSpellController::OtherButtons(std::size_t index) const {
  const auto count = static_cast<std::size_t>(m_buttonCount);
  std::size_t first = index, last = index;
  for (std::size_t i = 0; i < count; ++i)
    if (i != index) {
      if (first == index) first = i;
      last = i;
    }
  return {first, last};
}

void ShipSpellController::Update(Ui::AbilitiesFrame& frame) {
  // A bar that dropped its unit binds again when the frame comes back.
  if (frame.InstanceId != m_instanceId || frame.UnitDataRevision != m_unitDataRevision || m_shipEntity.IsNull()) Bind(frame);
  // Marks the bar as updated in this pass; FinishUpdate compares it with the hub's counter.
  m_lastUpdateCounter = m_manager.UpdateCounter();
  const Host::LocalInputSystem* local = m_manager.LocalInput();
  // All three tests are needed: target selection may be running for another kind of source or for
  // another unit, and then no button here may be marked as aimed.
  const bool aiming = local != nullptr && local->Status.Mode == Simulation::SelectionMode::TargetSelection &&
                      local->Status.TargetingSourceType == Simulation::TargetingSourceType::Unit &&
                      local->Status.TargetingEntity == m_shipEntity;
  const std::int32_t aimed = local != nullptr ? local->Status.TargetingAbility : 0;
  // States may be fewer than the bound buttons; a button without one keeps its last look.
  const std::size_t count = std::min(frame.AbilityStates.size(), static_cast<std::size_t>(m_buttonCount));
  for (std::size_t i = 0; i < count; ++i) UpdateButton(i, frame.AbilityStates[i], aiming, aimed);
  bool anyActive = false;
  for (std::size_t i = 0; i < static_cast<std::size_t>(m_buttonCount); ++i) anyActive = anyActive || m_spellButtons[i].Active;
  // Acts on the change only, so the looping sound is requested once when aiming starts and stopped
  // once when it ends, not on every update.
  if (anyActive != m_isThereActiveButton) {
    m_isThereActiveButton = anyActive;
    m_manager.SetShipSpellTargetingSound(anyActive);
  }
}

// Brings one button in line with its live state. The index must be below m_buttonCount, because
// the ability is dereferenced without a test and only Bind guarantees it there. The cached fields
// say what is on screen, so a change to one must go with the matching redraw.
void ShipSpellController::UpdateButton(std::size_t index, const Simulation::AbilityBufferElement& state, bool aiming,
                                       std::int32_t aimed) {
  ShipSpellButton& button = m_spellButtons[index];
  const Data::AbilityInfo& ability = *button.Ability;
  Node* root = button.Root.Get();
  // 1. Hidden or shown.
  if (static_cast<bool>(state.Hide) != button.Hide) {
    button.Hide = static_cast<bool>(state.Hide);
    SetShown(button.Root, !button.Hide);
  }
  // 2. The costs of the live state.
  const FP manaCost = ManaCostOf(ability, state);
  const FP goldCost = GoldCostOf(ability, state);
  // Forces the redraw of step 3 even when the three flags stay the same: a mana cost going from 0
  // to 20 that the ship can pay must still bring up the cost's background.
  bool costChanged = false;
  if (manaCost != button.ManaCost) {
    button.ManaCost = manaCost;
    SetCostText(button.ManaText, manaCost);
    costChanged = true;
  }
  if (goldCost != button.GoldCost) {
    button.GoldCost = goldCost;
    SetCostText(button.CoinText, goldCost);
    costChanged = true;
  }
  // 3. Affordability, against the ship's last mana and the hub's last gold (none shown yet
  // counts as none).
  const bool enabled = static_cast<bool>(state.Enabled);
  const bool enoughMana = m_manager.LastShipMana() >= manaCost;
  // Raising negative gold to 0 keeps free spells affordable: -1 would fail against a cost of 0,
  // while 0 passes.
  const bool enoughCoin = FP(std::max(m_manager.LastPlayerGold(), 0)) >= goldCost;
  if (enabled != button.Enabled || enoughMana != button.EnoughMana || enoughCoin != button.EnoughCoin || costChanged) {
    button.Enabled = enabled;
    button.EnoughMana = enoughMana;
    button.EnoughCoin = enoughCoin;
    SetImageColor(button.Image, enabled && enoughMana && enoughCoin ? UiManager::ButtonEnableColor : UiManager::ButtonDisableColor);
    // A disabled spell hides its costs altogether, as does a cost of 0.
    SetShown(button.ManaBackground, enabled && manaCost != FP::Zero);
    SetShown(button.CoinBackground, enabled && goldCost != FP::Zero);
    const Platform::Host::Color shortColor = m_manager.Animations().TowerMenuCostTextNotEnoughColor;
    SetTextColor(button.ManaText, enoughMana ? button.ManaTextColor : shortColor);
    SetTextColor(button.CoinText, enoughCoin ? button.CoinTextColor : shortColor);
  }
  // 4. Ready and the highlight glow.
  button.Ready = state.Stage == Simulation::AbilityStage::Ready;
  SetShown(button.Highlight, static_cast<bool>(state.Highlight));
  // 5. The mark of the spell being aimed.
  const bool active = aiming && ability.Id == aimed;
  if (active != button.Active) {
    button.Active = active;
    SetShown(button.ActiveMask, active);
    if (root != nullptr) {
      // The animations always take three elements. Where a neighbour is lacking, the button's own
      // element fills its place.
      const auto [first, last] = OtherButtons(index);
      Node* one = m_spellButtons[first].Root.Get();
      Node* two = m_spellButtons[last].Root.Get();
      AnimatedElement& self = m_manager.Element(*root);
      AnimatedElement& other1 = one != nullptr ? m_manager.Element(*one) : self;
      AnimatedElement& other2 = two != nullptr ? m_manager.Element(*two) : self;
      if (active) m_manager.Animations().SpellActivate(self, other1, other2);
      else m_manager.Animations().SpellDeactivate(self, other1, other2);
    }
  }
  // 6. Charges, written only for spells that hold more than one.
  if (state.CurrentCharge != button.ChargeCount) {
    button.ChargeCount = state.CurrentCharge;
    // Other spells keep the empty text that Bind wrote, although their count is still cached.
    if (ability.MaxCharge > 1) {
      Ui::NumberFormat::FormatNumber(static_cast<double>(button.ChargeCount), "D", m_costText);
      SetText(button.Charge, m_costText);
    }
  }
  // 7. The cooldown mask, filled by the remaining share of the modified period.
  if (state.Cooldown > FP::Zero) {
    const float period = state.PeriodModified().AsFloat();
    // A cooldown of 2 in a period of 8 fills a quarter of the mask. A period of 0 or less cannot
    // be divided by and covers the button fully.
    SetFill(button.Mask, period > 0.0f ? state.Cooldown.AsFloat() / period : 1.0f);
    // The mask's own active flag serves as the memory of the last state, so the two nodes are
    // switched at the start and end of a cooldown while the fill is written at each update.
    if (!IsActive(button.Mask)) {
      SetShown(button.Mask, true);
      SetShown(button.SkillReady, false);
    }
  } else if (IsActive(button.Mask)) {
    SetShown(button.Mask, false);
    SetShown(button.SkillReady, true);
  }
  // 8. The tutorial pointer.
  const bool wanted = !m_shipEntity.IsNull() && m_shipEntity == m_showPointerEntity && ability.Id == m_showPointerAbility;
  Node* pointer = Pointer(index);
  // The hand's animations start only when the wish changes. While it stays wanted, the branch
  // below just moves the hand along with its button.
  if (wanted != button.Helper) {
    button.Helper = wanted;
    if (pointer != nullptr) {
      if (wanted) {
        // The button may have moved since construction, so the hand is placed before it appears.
        if (root != nullptr) pointer->SetWorldPosition(root->WorldPosition());
        m_manager.Animations().ShowHandHelper(m_manager.Element(*pointer));
      } else {
        m_manager.Animations().HideHandHelper(m_manager.Element(*pointer));
      }
    }
  } else if (wanted && pointer != nullptr && root != nullptr) {
    pointer->SetWorldPosition(root->WorldPosition());
  }
}

// Has to run after the pass's updates. A bar that was not updated forgets its ship: clicks are
// then ignored, and the next Update binds afresh even for the same instance and revision.
void ShipSpellController::FinishUpdate() {
  if (!m_shipEntity.IsNull() && m_lastUpdateCounter != m_manager.UpdateCounter()) m_shipEntity = Platform::Ecs::Entity();
}

// The order of the tests decides the outcome: blocked spells end silently, an aimed spell is
// cancelled, and only then do readiness and cost count. Cost is judged by the flags of the last
// update, not computed anew.
void ShipSpellController::OnButtonClick(std::int32_t index) {
  if (index < 0 || index >= m_buttonCount || m_shipEntity.IsNull()) return;
  ShipSpellButton& button = m_spellButtons[static_cast<std::size_t>(index)];
  if (button.Ability == nullptr) return;
  const std::int32_t id = button.Ability->Id;
  // While m_block is set, only the spell that the help pointer marks on this very ship gets
  // through. It must still pass the list of blocked abilities below.
  if (m_block && (m_showPointerEntity != m_shipEntity || m_showPointerAbility != id)) return;
  if (m_blockAbilities.count(id) != 0) return;
  // Clicking the spell being aimed a second time leaves targeting, whatever its cost or readiness
  // is by now.
  if (button.Active) {
    if (Host::LocalInputSystem* local = m_manager.LocalInput()) local->EnqueueExitTargetingMode();
    return;
  }
  Node* root = button.Root.Get();
  if (button.Enabled && button.Ready) {
    if (button.EnoughMana && button.EnoughCoin) {
      m_manager.OnSpellButtonClicked(m_shipEntity, *button.Ability);
    } else if (button.EnoughMana) {
      // Reached only when mana suffices. If both mana and gold are short, the player sees the mana
      // message alone.
      ShowNotification(m_manager, "ui/general/need_gear");
      Node* gold = m_manager.Asset().Reference("m_goldText");
      if (root != nullptr && gold != nullptr)
        m_manager.Animations().SpellNotEnoughGold(m_manager.Element(*root), button.LocalPosition, m_manager.Element(*gold),
                                                  m_goldLocalPosition);
    } else {
      ShowNotification(m_manager, "ui/ingame/not_enough_mana");
      // The mana number shakes once the ship status view has shown it.
      const ShipStatusUi* view = m_manager.LastShipManaView();
      Node* mana = view != nullptr ? view->ManaFrame().Text.Get() : nullptr;
      if (root != nullptr && mana != nullptr)
        m_manager.Animations().SpellNotEnoughMana(m_manager.Element(*root), button.LocalPosition, m_manager.Element(*mana),
                                                  m_manaLocalPosition);
    }
    return;
  }
  ShowNotification(m_manager, "ui/ingame/spell_is_not_ready");
  if (root != nullptr) m_manager.Animations().SpellNotReady(m_manager.Element(*root), button.LocalPosition);
}

// Only records the target; the hand appears or vanishes in the next UpdateButton. The same pair
// also names the spell that OnButtonClick lets through while m_block is set.
void ShipSpellController::ShowHelpPointer(Platform::Ecs::Entity entity, std::int32_t ability) {
  m_showPointerEntity = entity;
  m_showPointerAbility = ability;
}

void ShipSpellController::HideHelpPointer() { ShowHelpPointer(Platform::Ecs::Entity(), 0); }

// Blocks by ability id, and only those bound at this moment. The ids stay blocked when the bar
// binds another unit, and abilities bound later are not added.
void ShipSpellController::BlockAll() {
  for (std::size_t i = 0; i < static_cast<std::size_t>(m_buttonCount); ++i)
    if (const Data::AbilityInfo* ability = m_spellButtons[i].Ability) m_blockAbilities.insert(ability->Id);
}

void ShipSpellController::UnblockAll() { m_blockAbilities.clear(); }

// An id that is not blocked is ignored.
void ShipSpellController::Unblock(std::int32_t abilityId) { m_blockAbilities.erase(abilityId); }

// ---- The ship status view ----

ShipStatusUi::ShipStatusUi(UiManager& manager) : UnitStatusFrameUi(manager) {
  // The mana gauge and the health bar are each optional; with one absent, its handles stay empty
  // and its updates do nothing.
  if (Node* root = manager.Asset().Reference("m_shipMana")) {
    m_shipMana.Root = root->Handle();
    m_shipMana.Fill = Child(root, "fill");
    m_shipMana.Text = Child(root, "image/text");
    m_shipMana.PlusText = Child(root, "message_wave_reward_mana");
    m_shipMana.FillCost = Child(root, "fill_cost");
    m_shipMana.ManaIncrease = Child(root, "vfx_mana_increase");
    SetText(m_shipMana.Text, "0");
  }
  if (HudPiecePool* pool = manager.ShipHealthBarPool()) {
    Node& bar = pool->Allocate(nullptr);
    m_shipHealth.Root = bar.Handle();
    // The bar's parts are searched by name at any depth, whereas the mana gauge's parts have fixed
    // paths.
    m_shipHealth.Fill = Descendant(&bar, "fill");
    m_shipHealth.Shield = Descendant(&bar, "shield");
    m_shipHealth.Text = Descendant(&bar, "text");
    UpdateShipHealthBarPosition();
    SetText(m_shipHealth.Text, "0");
    SetShown(m_shipHealth.Text, false);
  }
}

ShipStatusUi::~ShipStatusUi() = default;

// Copies one frame of the ship's health, shield and mana to the HUD. The early return for a dead
// ship comes before the stamp, so FinishUpdate then hides the health bar.
void ShipStatusUi::Update(Ui::UnitStatusFrame& frame) {
  // 1. A dead ship shows nothing new (and the view counts as not updated).
  if (!frame.UnitStats().Alive()) return;
  // 2. The health in percent, for the hub's analytics.
  Stamp();
  const auto& health = frame.UnitHealth();
  const FP fraction = std::clamp(health.Fraction(), FP::Zero, FP::One);
  // Clamping first keeps this within 0 to 100: a fraction of 0.5 gives 50.
  m_shipHpPercentage = (FP(100) * fraction).AsInt();
  // 3. Health and health plus shield over both maxima (-1 each when both are 0).
  const auto& shield = frame.UnitShield();
  // With health 60 of 100 and shield 20 of 50 the total is 150: health fills 0.4 and the shield
  // fill reaches 80/150, about 0.53, so it extends past the health by the shield's part. With both
  // maxima 0, the shares of -1 leave the bar shown but empty.
  const FP total = health.MaxHealth + shield.MaxShield;
  const FP healthShare = health.CurHealth() / total;
  const FP shieldShare = (health.CurHealth() + shield.CurShield()) / total;
  // 4. The health bar, hidden while health and shield are full.
  if (Node* bar = m_shipHealth.Root.Get()) {
    if (shieldShare >= FP::One) {
      bar->SetActive(false);
    } else {
      bar->SetActive(true);
      SetFill(m_shipHealth.Fill, healthShare.AsFloat());
      SetFill(m_shipHealth.Shield, shieldShare.AsFloat());
      const Presentation::UnitSelectionComponent& selection = frame.Selection();
      m_shipHealth.LastPosition = {selection.Center.x, selection.Top, selection.Center.z};
      UpdateShipHealthBarPosition();
      // LastHealth is updated only while the bar is shown. A change that happened while it was
      // hidden is therefore still noticed, and written, when it returns.
      if (health.CurHealth() != m_shipHealth.LastHealth) {
        m_shipHealth.LastHealth = health.CurHealth();
        SetText(m_shipHealth.Text, std::to_string(m_shipHealth.LastHealth.AsInt()));
      }
    }
  }
  // 5. The gauge; the trailing cost fill drains towards it and jumps up to it.
  const float frameDuration = FrameDuration(Manager);
  const auto& mana = frame.UnitMana();
  const float manaShare = Clamped(mana.Fraction().AsFloat());
  SetFill(m_shipMana.Fill, manaShare);
  // With mana at 0.4, a trailing fill of 0.9 and a frame's drain of 0.05 the fill goes to 0.85;
  // from 0.42 it stops at 0.4, because the maximum keeps it from passing below the gauge.
  const float cost = FillOf(m_shipMana.FillCost);
  if (cost > manaShare) SetFill(m_shipMana.FillCost, std::max(manaShare, cost - frameDuration * FillCostDrainPerSecond));
  else if (cost < manaShare) SetFill(m_shipMana.FillCost, manaShare);
  // 6. A gain of a whole point or more plays the mana-gain effect; the number follows the mana.
  if (mana.CurMana() != m_shipMana.LastMana) {
    // Measured against the previous update, not the last effect, since LastMana follows every
    // change. Regeneration of 0.3 per update never triggers it, while a single gain of 5 does. A
    // further gain during the effect restarts its full duration.
    if (mana.CurMana() - m_shipMana.LastMana >= FP::One) {
      m_playingManaIncrease = ManaIncreaseDuration;
      RestartManaIncrease();
    }
    m_shipMana.LastMana = mana.CurMana();
    // The string is rebuilt only when the whole number changes, not for each fraction of
    // regenerated mana.
    if (m_shipMana.LastMana.AsInt() != m_shipMana.LastManaInt) {
      m_shipMana.LastManaInt = m_shipMana.LastMana.AsInt();
      SetText(m_shipMana.Text, std::to_string(m_shipMana.LastManaInt));
    }
  }
  // 7. The effect runs out.
  if (m_playingManaIncrease > 0.0f) {
    m_playingManaIncrease -= frameDuration;
    if (m_playingManaIncrease <= 0.0f) StopManaIncrease();
  }
  // 8. The spell bars judge their mana costs by this.
  Manager.PublishShipMana(mana.CurMana(), this);
}

// Hides the health bar of a ship that is dead or had no frame in this pass; the mana gauge keeps
// its last values. The next Update that finds damage shows the bar again.
void ShipStatusUi::FinishUpdate() {
  if (UpdateCounter() != Manager.UpdateCounter()) SetShown(m_shipHealth.Root, false);
}

void ShipStatusUi::UpdateShipHealthBarPosition() {
  Node* bar = m_shipHealth.Root.Get();
  if (bar == nullptr) return;
  const Platform::Vector3 at = m_shipHealth.LastPosition;
  // The point lies the configured height above the selection's top. When it has no screen
  // position, the bar stays where it was.
  if (const auto screen = Manager.WorldToScreen({at.x, at.y + Manager.ShipHealthBarHeight(), at.z})) bar->SetWorldPosition(*screen);
}

void ShipStatusUi::RestartManaIncrease() {
  Node* effect = m_shipMana.ManaIncrease.Get();
  if (effect == nullptr) return;
  // Switching off and on again makes an effect that is already active start over; setting it
  // active alone would change nothing.
  effect->SetActive(false);
  effect->SetActive(true);
}

void ShipStatusUi::StopManaIncrease() { SetShown(m_shipMana.ManaIncrease, false); }

// ---- The hub's operations of the ship spell bar ----

ShipSpellController& UiManager::ShipSpellBar() noexcept { return *m_shipSpellController; }
// Like the other accessors and forwarders here, this dereferences its controller without a test,
// so the hub must have created the controllers before any of them is called.
ShipSpellController& UiManager::JoystickAbilityBar() noexcept { return *m_joystickAbilityController; }
ShipStatusUi& UiManager::ShipStatus() noexcept { return *m_shipStatusUi; }

// Reaches the ship bar only, as do the block operations below. The joystick bar keeps its own
// pointer target and blocked abilities, which these calls leave alone.
void UiManager::ShowShipSpellHelper(Platform::Ecs::Entity entity, std::int32_t abilityId) {
  m_shipSpellController->ShowHelpPointer(entity, abilityId);
}
void UiManager::HideShipSpellHelper() { m_shipSpellController->HideHelpPointer(); }
void UiManager::UnblockShipSpell(std::int32_t abilityId) { m_shipSpellController->Unblock(abilityId); }
void UiManager::BlockAllShipSpells() { m_shipSpellController->BlockAll(); }
void UiManager::UnblockAllShipSpells() { m_shipSpellController->UnblockAll(); }
void UiManager::BlockSpellUI(bool block) { m_shipSpellController->Block(block); }

// Switches the mana display and the buttons' common parent together; if either is missing, neither
// changes. The buttons' own active flags are untouched, so the row comes back with the same
// buttons shown as the bar last decided.
void UiManager::SetShipSpellMenuShown(bool show, bool animated) {
  Node* mana = m_asset->Reference("m_shipMana");
  Node* first = m_asset->Reference("m_shipSpellButtons");
  Node* menu = first != nullptr ? first->Parent() : nullptr;
  if (mana == nullptr || menu == nullptr) {
    Platform::Log::Error("The HUD asset has no ship mana display or ship spell menu to show or hide.");
    return;
  }
  if (!animated) {
    mana->SetActive(show);
    menu->SetActive(show);
  } else if (show) {
    m_animations.ShowShipSpellMenu(Element(*mana), Element(*menu));
  } else {
    m_animations.HideShipSpellMenu(Element(*mana), Element(*menu));
  }
}

void UiManager::ShowShipSpellMenu(bool animated) { SetShipSpellMenuShown(true, animated); }
void UiManager::HideShipSpellMenu(bool animated) { SetShipSpellMenuShown(false, animated); }

// The last status view to publish wins. The view is kept as a plain pointer without ownership, and
// OnButtonClick reads its mana text to shake it, so it has to stay alive while it is stored here.
void UiManager::PublishShipMana(Common::FixedPointMath::FP mana, const ShipStatusUi* view) noexcept {
  m_lastShipMana = mana;
  m_lastShipManaView = view;
}

// One looping sound serves both bars. It runs until stopped, so a caller that turns it on must
// also turn it off; Update does so when its last aimed button clears.
void UiManager::SetShipSpellTargetingSound(bool on) {
  if (m_soundManager == nullptr) return;
  if (on) m_soundManager->PlaySound(Ui::Hud::HudSounds::TargetingLooping, true);
  else m_soundManager->StopSound(Ui::Hud::HudSounds::TargetingLooping);
}

}  // namespace VORN::Engine::QVBridge
