/*
 * Runs the pop-up menu that stands over a selected unit and offers its abilities as a ring of
 * buttons. The constructor collects the menu's nodes once, and Update then takes a frame of
 * abilities per pass: it binds when the unit changes, places the menu on the screen, picks one
 * ability per button and opens the help pop-ups. The status kept per button is what a later tap is
 * judged by, so OnButtonClick needs no frame. FinishUpdate has to follow Update in the same pass,
 * because it hides a menu that got no frame, advances the pass counter and replays postponed taps.
 * The last part holds the hub's calls into this controller.
 */
#include "Engine/Ui/Hud/TowerMenu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Host/Camera/CameraController.h"
#include "Engine/Simulation/Flow/SpawnSystem.h"
#include "Engine/Simulation/World/Bootstrap.h"
#include "Engine/Ui/Hud/HudNodeHelpers.h"
#include "Engine/Ui/Hud/HudSoundManager.h"
#include "Engine/Ui/Hud/HudTranslations.h"
#include "Engine/Ui/Hud/UiManager.h"
#include "platform/analytics/EventLogger.h"
#include "platform/canvas/CanvasWalk.h"
#include "platform/log/Log.h"

namespace VORN::Engine::QVBridge {

using Common::FixedPointMath::FP;
using Platform::Canvas::Node;
using Platform::Canvas::NodeHandle;
using Translations = Ui::Hud::HudTranslations;

namespace {

// A node that was not found becomes an empty handle, which the setters below skip, so an asset may
// lack optional parts.
NodeHandle HandleOf(Node* node) { return node != nullptr ? node->Handle() : NodeHandle(); }

using HudNodes::SetShown;
using Platform::Canvas::UiClip;

// Works on the corners and turns them back into a size: {0, 0, 10, 10} and {5, 5, 10, 10} give {0,
// 0, 15, 15}.
UiClip Union(const UiClip& a, const UiClip& b) {
  const float x0 = std::min(a.X, b.X), y0 = std::min(a.Y, b.Y);
  return {x0, y0, std::max(a.X + a.Width, b.X + b.Width) - x0, std::max(a.Y + a.Height, b.Y + b.Height) - y0};
}

// The shared span has to exceed half a unit on both axes. Rectangles that merely touch do not
// count, so a menu moved exactly to the edge of another rectangle is not moved again because of
// float rounding.
bool Overlap(const UiClip& a, const UiClip& b) {
  return std::min(a.X + a.Width, b.X + b.Width) - std::max(a.X, b.X) > 0.5f &&
         std::min(a.Y + a.Height, b.Y + b.Height) - std::max(a.Y, b.Y) > 0.5f;
}

// Moves the position and keeps the size; MenuShift uses it to try a move before accepting it.
UiClip Shifted(const UiClip& r, Platform::Vector2 by) { return {r.X + by.x, r.Y + by.y, r.Width, r.Height}; }

// The screen rectangles of the graphics that take rays for an element a press reaches (a
// button, press handlers, a text field), outside `besides`.
std::vector<UiClip> InteractiveRectsBesides(Node& besides) {
  std::vector<UiClip> rects;
  std::vector<Platform::Canvas::Walk::Frame> stack;
  Platform::Canvas::Walk::ForEachActive(besides.OwnerCanvas(), stack, [&](const Platform::Canvas::Walk::Visit& v) {
    // The menu itself must not count as an obstacle, or it would be pushed away from its own
    // buttons. Nodes that let rays through or are fully transparent cannot take a press either.
    if (v.At == &besides || !v.BlocksRaycasts || v.Alpha <= 0.0f) return false;
    const Node& node = *v.At;
    // An image, a raw image or a text counts when it is enabled and is a raycast target; one such
    // component on the node is enough.
    const bool graphic = (node.ImageComponent && node.ImageComponent->Enabled && node.ImageComponent->RaycastTarget) ||
                         (node.RawImageComponent && node.RawImageComponent->Enabled && node.RawImageComponent->RaycastTarget) ||
                         (node.TextComponent && node.TextComponent->Enabled && node.TextComponent->RaycastTarget);
    if (!graphic) return true;
    // The graphic takes presses for the nearest element at or above it that handles them.
    bool takesPresses = false;
    // The handler is often on a parent, such as the button above its icon, so the search climbs
    // from the graphic to the root and stops at the first element that reacts.
    for (const Node* at = &node; at != nullptr && !takesPresses; at = at->Parent())
      takesPresses = at->ButtonComponent.has_value() || at->InputComponent || (at->Handlers && (at->Handlers->Down || at->Handlers->Up));
    if (takesPresses) {
      // Only the part left by the clip area can be pressed. A graphic scrolled completely out of
      // its clip area ends up without width or height and is dropped.
      const UiClip rect = Platform::Canvas::Walk::Intersect(v.Clip, Platform::Canvas::Walk::ScreenBounds(v.ToScreen, v.Local));
      if (rect.Width > 0.0f && rect.Height > 0.0f) rects.push_back(rect);
    }
    return true;
  });
  return rects;
}

// How far the menu whose buttons cover `menu` moves: first in onto a screen of `size` (a menu
// larger than the screen keeps its left and bottom edges on it), then out of each rectangle of
// `others` it overlaps, by the shortest move along one axis that keeps it on the screen (a few
// rounds, as moving out of one may move it onto another).
Platform::Vector2 MenuShift(const UiClip& menu, const std::vector<UiClip>& others, Platform::Vector2 size) {
  // Gives the move along one axis. With a limit of 100, a span from 80 to 120 moves by -20. A span
  // from 10 to 130 is too long, so max(-30, -10) moves it by -10 and its low edge lands on 0.
  const auto inward = [](float low, float high, float limit) {
    if (high > limit) return std::max(limit - high, -low);
    return low < 0.0f ? -low : 0.0f;
  };
  Platform::Vector2 shift{inward(menu.X, menu.X + menu.Width, size.x), inward(menu.Y, menu.Y + menu.Height, size.y)};
  // The tolerance of half a unit keeps a menu that lies exactly on the screen's edge from being
  // refused through rounding.
  const auto onScreen = [&](const UiClip& r) {
    return r.X >= -0.5f && r.Y >= -0.5f && r.X + r.Width <= size.x + 0.5f && r.Y + r.Height <= size.y + 0.5f;
  };
  // The limit on rounds ends the search when two rectangles keep pushing the menu back and forth;
  // the result may then still overlap one of them.
  for (int round = 0; round < 4; ++round) {
    bool moved = false;
    for (const UiClip& other : others) {
      // Taken anew for each rectangle, because an earlier one in the same round may already have
      // changed the shift.
      const UiClip at = Shifted(menu, shift);
      if (!Overlap(at, other)) continue;
      // The moves that just clear the rectangle to its right, left, top and bottom. For an
      // obstacle from x 100 to 150 and a menu from 130 to 170 the first is 150 - 130 = 20 and the
      // second 100 - 130 - 40 = -70.
      const Platform::Vector2 moves[4] = {{other.X + other.Width - at.X, 0.0f}, {other.X - at.X - at.Width, 0.0f},
                                          {0.0f, other.Y + other.Height - at.Y}, {0.0f, other.Y - at.Y - at.Height}};
      const Platform::Vector2* best = nullptr;
      for (const Platform::Vector2& move : moves) {
        // A move that would leave the screen is no candidate, so staying on the screen ranks above
        // being clear of other buttons.
        if (!onScreen(Shifted(at, move))) continue;
        // One component of a move is zero, so the sum of both is its length. Of two equally short
        // moves the earlier in the list wins.
        if (best == nullptr || std::abs(move.x) + std::abs(move.y) < std::abs(best->x) + std::abs(best->y)) best = &move;
      }
      // No move fits, so the overlap with this rectangle is accepted and the next one is tried.
      if (best == nullptr) continue;
      shift = {shift.x + best->x, shift.y + best->y};
      moved = true;
    }
    // A round without a move means that the remaining rounds would find the same, so the search
    // ends early.
    if (!moved) break;
  }
  return shift;
}

// This setter and the three after it do nothing for an empty handle or a node without the
// component, so callers need not check what the asset contains.
void SetText(const NodeHandle& node, const std::string& text) {
  if (node && node->TextComponent) node->TextComponent->Value = text;
}

void SetTextColor(const NodeHandle& node, Platform::Host::Color color) {
  if (node && node->TextComponent) node->TextComponent->Style.Color = color;
}

void SetImageColor(const NodeHandle& node, Platform::Host::Color color) {
  if (node && node->ImageComponent) node->ImageComponent->Color = color;
}

void SetFill(const NodeHandle& node, float amount) {
  if (node && node->ImageComponent) node->ImageComponent->FillAmount = amount;
}

// Read once at construction to remember the authored colour; white stands in for a missing text.
Platform::Host::Color TextColorOf(const NodeHandle& node) {
  return node && node->TextComponent ? node->TextComponent->Style.Color : Platform::Host::Color{1.0f, 1.0f, 1.0f, 1.0f};
}

// A missing translation and an empty one both come back as an empty string, so callers need a
// single check.
std::string Translate(std::string_view key) { return Translations::GetTranslationResolvingReferences(key).value_or(""); }

// Whether `key` has a non-empty text, read from the translations' cache once the key is in it, so
// the per-pass check copies no string.
bool HasTranslation(std::string_view key) {
  const Translations::Cache& cache = Translations::CachedTranslations();
  // A key that is cached without a text counts as having none and causes no further look-up.
  if (const auto found = cache.find(key); found != cache.end()) return found->second && !found->second->empty();
  return !Translate(key).empty();
}

bool HasTag(const Data::AbilityInfo& ability, std::string_view tag) {
  for (const std::string& t : ability.AbilityTags)
    if (t == tag) return true;
  return false;
}

// Splits on whitespace of any length, so doubled spaces give no empty words and an empty text
// gives an empty list.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The digit value of a word's second character (its code minus that of '0').
std::int64_t RankOf(const std::string& word) { return static_cast<std::int64_t>(word[1]) - '0'; }

// A float written as the invariant general format with 7 significant digits writes it.
std::string FloatText(float value) {
  char buffer[32];
  // The %g format drops trailing zeros: 12.3 becomes "12.3" and 4.0 becomes "4". Seven digits hide
  // the float's rounding noise.
  std::snprintf(buffer, sizeof buffer, "%.7g", static_cast<double>(value));
  return buffer;
}

// To one decimal place, halves to even (the default rounding mode of nearbyint).
std::string OneDecimal(FP value) {
  // Rounds on tenths: 0.25 is 2.5 tenths and becomes 2, written "0.2", while 0.75 is 7.5 tenths
  // and becomes 8, written "0.8".
  const double tenths = std::nearbyint(static_cast<double>(value.AsFloat()) * 10.0);
  return FloatText(static_cast<float>(tenths / 10.0));
}

// The 0-based slot of the pop-ups' anchors ("InfoPopup/Slot{n}", n from 1).
constexpr std::size_t Slot(int n) { return static_cast<std::size_t>(n - 1); }

}  // namespace

// ---- Construction ----

TowerMenuController::TowerMenuController(UiManager& manager) : m_manager(manager) {
  HudAsset& asset = manager.Asset();
  Node* menu = asset.Reference("m_towerPopup");
  // Without the menu node the handle stays empty and there are no buttons, which makes Update
  // return at once.
  if (menu == nullptr) return;
  m_towerPopup = menu->Handle();
  // 1. Every button on the menu and its active descendants, depth first in child order; the menu
  // itself counts whatever its own state (it is hidden between binds).
  std::vector<Node*> stack{menu};
  // The order in this list fixes the button indices used everywhere below. Command-card position c
  // means index c - 1, so reordering the menu's children in the asset changes which button an
  // ability lands on.
  std::vector<Node*> buttons;
  while (!stack.empty()) {
    Node* node = stack.back();
    stack.pop_back();
    if (node->ButtonComponent) buttons.push_back(node);
    // Pushed last to first, because the stack hands back the latest entry first and the first
    // child must be visited first. An inactive child is left out together with what lies below it.
    for (std::size_t i = node->ChildCount(); i-- > 0;)
      if (node->Child(i).ActiveSelf()) stack.push_back(&node->Child(i));
  }
  // The list gets its final size here. Lock tweens keep the address of a field inside its
  // elements, so resizing it later would leave them pointing at freed memory.
  m_towerButtons.resize(buttons.size());
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    Node& root = *buttons[i];
    TowerMenuButton& button = m_towerButtons[i];
    button.Root = root.Handle();
    // The resting position, handed to the tap animations as the place the button belongs to.
    button.LocalPosition = root.LocalPosition();
    button.Image = HandleOf(root.Find("image"));
    button.Cost = HandleOf(root.Find("text_cost"));
    button.Charge = HandleOf(root.Find("text_charge"));
    button.Fill = HandleOf(root.Find("image/cooldown"));
    button.FillText = HandleOf(root.Find("image/text"));
    button.EnhancementImage = HandleOf(root.Find("enhancement_level"));
    button.Ornament = HandleOf(root.Find("ornament"));
    button.PriceBackground = HandleOf(root.Find("slot_price"));
    button.BuildLimitBackground = HandleOf(root.Find("affinity"));
    button.BuildLimitText = HandleOf(root.Find("text_counter"));
    // The authored colours are read before anything tints the texts; they are what the texts
    // return to once gold or build slots suffice again.
    button.BuildLimitTextColor = TextColorOf(button.BuildLimitText);
    button.CostTextColor = TextColorOf(button.Cost);
  }
  // 2. One pointing hand per button, at the button's resting place.
  Node* clickHelper = asset.Reference("m_clickHelper");
  // Sized even when there is no hand template, so that a button index is valid here too and just
  // finds an empty handle.
  m_towerPointers.resize(m_towerButtons.size());
  if (clickHelper != nullptr) {
    for (std::size_t i = 0; i < m_towerButtons.size(); ++i) {
      // The hands are added under the menu after the buttons were collected, so they cannot become
      // menu buttons themselves.
      Node& pointer = manager.HudCanvas().Instantiate(*clickHelper, *menu);
      pointer.SetName("TowerPointer" + std::to_string(i + 1));
      pointer.SetActive(false);
      pointer.SetLocalPosition(m_towerButtons[i].LocalPosition);
      // The hand lies over its button: it must not take the tap it asks for.
      pointer.ForEachInChildren(true, [](Node& part) {
        if (part.ImageComponent) part.ImageComponent->RaycastTarget = false;
        if (part.TextComponent) part.TextComponent->RaycastTarget = false;
        return true;
      });
      m_towerPointers[i] = pointer.Handle();
    }
  }
  // 3. Hidden; the gold counter's resting place.
  menu->SetActive(false);
  // Kept so that the gold counter can be put back before it is animated on a tap that costs too
  // much.
  if (Node* gold = asset.Reference("m_goldText")) m_goldTextLocalPosition = gold->LocalPosition();
  // 4. The help pop-ups and their six anchors.
  m_infoPopup = HandleOf(menu->Find("InfoPopup"));
  // Fills one pop-up from its named node. If the node is missing, the pop-up's handle stays empty,
  // and RefreshPopup and AnchorPopups pass over it.
  const auto popup = [this](TowerHelpPopup& target, const char* name) {
    Node* root = m_infoPopup ? m_infoPopup->Find(name) : nullptr;
    if (root == nullptr) return;
    target.GO = root->Handle();
    target.Icon = HandleOf(root->Find("image_enhancement"));
    target.Title = HandleOf(root->Find("text_title"));
    target.Content = HandleOf(root->Find("text_content"));
    // Placed on its parent's origin, because AnchorPopups keeps the local position when it moves
    // the pop-up to another slot.
    root->SetLocalPosition({0.0f, 0.0f});
  };
  popup(m_leftPopup, "InfoPopup_left");
  popup(m_rightPopup, "InfoPopup_right");
  popup(m_upPopup, "InfoPopup_up");
  // A missing anchor still takes its place in the list as an empty handle, so the numbers passed
  // to Slot stay right.
  for (int n = 1; n <= 6; ++n) m_popUpSlots.push_back(HandleOf(menu->Find("InfoPopup/Slot" + std::to_string(n))));
}

TowerMenuController::~TowerMenuController() {
  // The lock tweens write into the buttons.
  for (TowerMenuButton& button : m_towerButtons) m_manager.Tweens().Kill(&button.TowerMenuCommonCooldown);
}

// ---- Queries ----

Node* TowerMenuController::ButtonNode(std::size_t index) const {
  // An index out of range gives null, as it does in PointerNode and ShownAbility.
  return index < m_towerButtons.size() ? m_towerButtons[index].Root.Get() : nullptr;
}

Node* TowerMenuController::PointerNode(std::size_t index) const {
  return index < m_towerPointers.size() ? m_towerPointers[index].Get() : nullptr;
}

const Data::AbilityInfo* TowerMenuController::ShownAbility(std::size_t index) const {
  // The status list is empty until the first bind, so it is checked by its own size and not by the
  // number of buttons.
  return index < m_buttonStatus.size() ? m_buttonStatus[index].Ability : nullptr;
}

// Returns indices into the bound frame's abilities, in frame order, and an empty list for a button
// without any.
std::vector<std::int32_t> TowerMenuController::AbilitiesOnButton(std::size_t index) const {
  for (const auto& [button, abilities] : m_menuButtonToAbilityMap)
    if (button == index) return abilities;
  return {};
}

bool TowerMenuController::IsInfoButton(std::size_t index) const {
  return index < m_buttonStatus.size() && m_buttonStatus[index].ShowHelpInfo;
}

float TowerMenuController::ButtonLock(std::size_t index) const {
  // The time left in which taps on this button are ignored; 0 when it is free or the index is out
  // of range.
  return index < m_towerButtons.size() ? m_towerButtons[index].TowerMenuCommonCooldown : 0.0f;
}

// ---- Script-facing settings ----

void TowerMenuController::ShowHelpPointer(Entity entity, std::int32_t abilityId) {
  // Only stores the target. The next Update compares it with the bound unit and starts or stops
  // the hand.
  m_showPointerEntity = entity;
  m_showPointerAbility = abilityId;
}

void TowerMenuController::HideHelpPointer() {
  // An empty entity matches no bound unit, which also lets the help pop-ups consider the unit's
  // other abilities again.
  m_showPointerEntity = Entity();
  m_showPointerAbility = 0;
}

const Platform::Canvas::UiSprite* TowerMenuController::FindImageWithAffinity(const std::string& icon,
                                                                           std::int32_t affinityIndex) {
  auto& lookup = m_manager.AssetLookup();
  // Tries the icon's affinity variant first, named by the icon, an underscore and the short name
  // at affinity - 1. An affinity outside 1 to 6, or a variant without a sprite, falls back to the
  // plain icon.
  if (affinityIndex >= 1 && affinityIndex <= 6) {
    const std::string name = icon + "_" + UiManager::AffinityIconShortNames[static_cast<std::size_t>(affinityIndex - 1)];
    if (const UiSprite* sprite = lookup.FindSprite(name)) return sprite;
  }
  return lookup.FindSprite(icon);
}

// Reports whether a sprite exists for the affinity, and callers show the badge by that answer.
// When there is none the node keeps its old picture, which is why the badge has to be hidden then.
bool TowerMenuController::ApplyBadge(const NodeHandle& badge, const std::array<std::string, 6>& names,
                                     std::int32_t affinity) {
  if (affinity < 1 || affinity > 6) return false;
  const UiSprite* sprite = m_manager.AssetLookup().FindSprite(names[static_cast<std::size_t>(affinity - 1)]);
  if (sprite != nullptr) SetSprite(badge, sprite);
  return sprite != nullptr;
}

// The shared pointer is built from an empty owner, so it points at the sprite without counting
// references or ever deleting it. A null sprite clears the image.
void TowerMenuController::SetSprite(const NodeHandle& node, const UiSprite* sprite) {
  // The look-up owns its sprites for the hub's life: the image borrows them.
  if (node && node->ImageComponent)
    node->ImageComponent->Sprite =
        sprite != nullptr ? std::shared_ptr<const UiSprite>(std::shared_ptr<void>(), sprite) : nullptr;
}

// ---- The per-pass update ----

void TowerMenuController::Update(Ui::AbilitiesFrame& frame) {
  if (!m_towerPopup) return;
  // Binding is the costly path and runs when there is no valid binding, when the instance differs
  // or when the unit's data was revised. In other passes the existing layout is kept and only its
  // state is refreshed.
  if (!m_bound || frame.InstanceId != m_instanceId || frame.UnitDataRevision != m_unitDataRevision) Bind(frame);
  // Repeated in each pass, since the unit or the camera may have moved since the last one.
  PlaceMenu(frame);
  const Data::AbilityInfo* left = nullptr;
  const Data::AbilityInfo* right = nullptr;
  const Data::AbilityInfo* up = nullptr;
  for (const auto& [index, abilities] : m_menuButtonToAbilityMap) {
    // The last ability on the button that is not hidden.
    std::optional<std::size_t> pick;
    // Later abilities replace earlier ones on the same button. With abilities 0 and 3 on it, 3 is
    // shown while it is not hidden, and 0 comes back once 3 is hidden.
    for (const std::int32_t i : abilities) {
      const auto at = static_cast<std::size_t>(i);
      if (at < frame.AbilityStates.size() && !frame.AbilityStates[at].Hide) pick = at;
    }
    MenuButtonStatus& status = m_buttonStatus[index];
    // Also covers a frame whose lists are shorter than at the bind. Clearing the ability makes the
    // button go through a full set-up when it appears again.
    if (!pick || *pick >= frame.Abilities.size() || frame.Abilities[*pick] == nullptr) {
      status.Ability = nullptr;
      HideButton(index);
      continue;
    }
    const Data::AbilityInfo* ability = frame.Abilities[*pick];
    // A missing cost counts as free.
    const FP cost = *pick < frame.AbilityCosts.size() ? frame.AbilityCosts[*pick] : FP::Zero;
    // Compared by id and not by address, so the same ability behind another pointer still takes
    // the cheaper refresh.
    const bool same = status.Ability != nullptr && status.Ability->Id == ability->Id;
    status.Ability = ability;
    // The status has to be complete before the calls below, which read the ability, its state and
    // its build limit from it and not from the frame.
    status.AbilityBuffer = frame.AbilityStates[*pick];
    status.LocalState = *pick < frame.AbilityLocalStates.size() ? frame.AbilityLocalStates[*pick] : Ui::AbilityLocalState{};
    if (same) RefreshButton(index, cost);
    else SetUpButton(index, cost);
    // A help candidate by its side of the ring.
    const bool pointerElsewhere = !PointerOnBoundUnit();
    // While the tutorial points at a spell of this unit, only that spell may explain itself. An
    // ability without a description offers no help.
    if ((pointerElsewhere || ability->Id == m_showPointerAbility) && HasTranslation(ability->Proto.description())) {
      // Two card positions share the left side and two the right; if both have a description, the
      // button that comes later in the map wins. Positions outside 1 to 5, including 0, get no
      // pop-up.
      switch (ability->Proto.command_card_index()) {
        case 1:
        case 4: left = ability; break;
        case 2:
        case 3: right = ability; break;
        case 5: up = ability; break;
        default: break;
      }
    }
  }
  // Has to come after the loop, which decides whether the info button is free and which ability
  // explains each side.
  ShowHelpInfo(left, right, up);
  // Marks the menu as fed in this pass; FinishUpdate hides it when the mark is older.
  m_updatedPass = m_pass;
}

void TowerMenuController::Bind(Ui::AbilitiesFrame& frame) {
  m_bound = true;
  m_instanceId = frame.InstanceId;
  m_unitDataRevision = frame.UnitDataRevision;
  // The unit, its position and its data are copied for use outside Update, where no frame is at
  // hand: by taps, by affinity look-ups and by the build log.
  m_towerEntity = frame.BindingEntity;
  m_entityPos = frame.EntityPosition;
  m_unitInfo = frame.Info;
  // Emptying the status makes the following loop in Update treat each ability as new, so it is set
  // up and not just refreshed. It also takes the info role from the fourth button.
  m_buttonStatus.assign(m_towerButtons.size(), MenuButtonStatus{});
  for (std::size_t i = 0; i < m_towerButtons.size(); ++i) {
    Node* root = m_towerButtons[i].Root.Get();
    if (root == nullptr || !root->ButtonComponent) continue;
    // Bind runs repeatedly on the same nodes; without this a tap would fire once for each bind so
    // far.
    root->ButtonComponent->RemoveAllListeners();
    // The listener captures the index and not the ability, so a tap acts on what the button shows
    // at that moment.
    root->ButtonComponent->AddListener([this, i] { OnButtonClick(i); });
  }
  // Each ability on its button: command-card position c on button c - 1, 0 on the first free one.
  m_menuButtonToAbilityMap.clear();
  // Finds the list of a button already in use. The pointer is valid only until the map grows, so
  // it is used at once and not kept.
  const auto holds = [this](std::size_t button) -> std::vector<std::int32_t>* {
    for (auto& [index, abilities] : m_menuButtonToAbilityMap)
      if (index == button) return &abilities;
    return nullptr;
  };
  for (std::size_t i = 0; i < frame.Abilities.size(); ++i) {
    const Data::AbilityInfo* ability = frame.Abilities[i];
    if (ability == nullptr) continue;
    const std::int64_t card = ability->Proto.command_card_index();
    std::int64_t index = card - 1;
    // Position 0 takes the first button free at this moment, so frame order matters. With
    // positions 1, 0, 2 the first ability takes button 0, the second takes button 1, and the third
    // asks for button 1 as well and shares it.
    if (card == 0) {
      index = -1;
      for (std::size_t b = 0; b < m_towerButtons.size(); ++b)
        if (holds(b) == nullptr) {
          index = static_cast<std::int64_t>(b);
          break;
        }
    }
    // Reached when no button was free for position 0, and also for a negative position. The
    // ability is logged and left out, so the menu works without it.
    if (index < 0) {
      Platform::Log::Warning("Not enough menu buttons for abilities of unit " + (frame.Info != nullptr ? frame.Info->Name : std::to_string(frame.UnitType)));
    } else if (static_cast<std::size_t>(index) >= m_towerButtons.size()) {
      Platform::Log::Warning("Ability " + ability->Name + " has an invalid command card index: " + std::to_string(index));
    } else if (auto* list = holds(static_cast<std::size_t>(index))) {
      // Several abilities may share a button, such as the steps of an upgrade; Update shows the
      // last one that is not hidden.
      list->push_back(static_cast<std::int32_t>(i));
    } else {
      m_menuButtonToAbilityMap.emplace_back(static_cast<std::size_t>(index), std::vector<std::int32_t>{static_cast<std::int32_t>(i)});
    }
  }
  for (std::size_t b = 0; b < m_towerButtons.size(); ++b) {
    TowerMenuButton& button = m_towerButtons[b];
    if (holds(b) == nullptr) {
      HideButton(b);
      continue;
    }
    // The tween has to end before the field is cleared, or its next step would write the old
    // countdown back. This way a lock from the previous unit does not block taps on this one.
    m_manager.Tweens().Kill(&button.TowerMenuCommonCooldown);
    button.TowerMenuCommonCooldown = 0.0f;
    SetFill(button.Fill, 0.0f);
    SetText(button.FillText, "");
  }
  // Placed before the show animation starts, so the menu does not appear at the previous unit's
  // position first.
  PlaceMenu(frame);
  Node& menu = *m_towerPopup.Get();
  m_manager.Animations().ShowTowerMenu(m_manager.Element(menu));
  if (Host::CameraController* rig = m_manager.CameraRig()) rig->AdjustForTowerMenu(frame.UnitSelection.Center);
  // From here on taps are accepted; OnButtonClick and FinishUpdate both test this flag.
  m_showing = true;
  // Help opened for one unit does not stay open for the next.
  m_showInfo = false;
  SetShown(m_infoPopup, false);
  if (Ui::Hud::HudSoundManager* sound = m_manager.HudSound())
    sound->PlaySound(Ui::Hud::HudSounds::TowerSlotMenuOpen, false);
}

void TowerMenuController::PlaceMenu(const Ui::AbilitiesFrame& frame) {
  const auto screen = m_manager.WorldToScreen(frame.UnitSelection.Center);
  // Without a screen position the menu stays where it was.
  if (!screen) return;
  Node& menu = *m_towerPopup.Get();
  // The unshifted position has to be set first, because MenuBounds measures the nodes where they
  // stand. As each pass starts again from the unit, shifts do not add up over time.
  menu.SetWorldPosition(*screen);
  // The menu stands on the unit. A unit near the screen's edge (the camera held by its pan area
  // or by a script, or a menu drawn larger than the camera's margins) or next to one of the
  // HUD's buttons would put menu buttons off the screen or over that button, so the menu moves
  // just far enough for all its shown buttons to fit on the screen, clear of the others.
  // A unit panned off the screen takes its menu with it.
  const Platform::Vector2 size = menu.OwnerCanvas().ScreenSize();
  if (screen->x < 0.0f || screen->y < 0.0f || screen->x > size.x || screen->y > size.y) return;
  const std::optional<UiClip> bounds = MenuBounds();
  // With no backing or button to measure there is nothing to keep on the screen.
  if (!bounds) return;
  const Platform::Vector2 shift = MenuShift(*bounds, InteractiveRectsBesides(menu), size);
  // Moving the menu's root by the shift carries its buttons, hands and pop-ups along; only the
  // backing and the buttons were measured.
  if (shift.x != 0.0f || shift.y != 0.0f) menu.SetWorldPosition({screen->x + shift.x, screen->y + shift.y});
}

std::optional<UiClip> TowerMenuController::MenuBounds() const {
  std::optional<UiClip> all;
  // The menu's own backing takes presses too.
  if (const Node* menu = m_towerPopup.Get(); menu->ImageComponent && menu->ImageComponent->Enabled && menu->ImageComponent->RaycastTarget)
    all = Platform::Canvas::Walk::ScreenBounds(menu->LocalToScreen(), menu->LocalRect());
  for (const TowerMenuButton& button : m_towerButtons) {
    Node* root = button.Root.Get();
    // Hidden buttons take no part, so a menu with few abilities is not pushed around for the sake
    // of empty places.
    if (root == nullptr || !root->ActiveInHierarchy()) continue;
    root->ForEachInChildren(false, [&](Node& node) {
      const UiClip rect = Platform::Canvas::Walk::ScreenBounds(node.LocalToScreen(), node.LocalRect());
      // Nodes without an area are passed over, because the union would otherwise stretch to
      // wherever such a point lies.
      if (rect.Width > 0.0f && rect.Height > 0.0f) all = all ? Union(*all, rect) : rect;
      return true;
    });
  }
  return all;
}

void TowerMenuController::HideButton(std::size_t index) {
  // The hand is a child of the menu and not of the button, so it has to be hidden separately.
  SetShown(m_towerButtons[index].Root, false);
  SetShown(m_towerPointers[index], false);
}

std::int32_t TowerMenuController::AffinityOf(const MenuButtonStatus& status) const {
  // An affinity on the ability's own state ranks above that of the unit. The result is 0 when
  // neither is known, which ApplyBadge answers with no badge.
  if (status.LocalState.AffinityIndex != 0) return status.LocalState.AffinityIndex;
  return m_unitInfo != nullptr && m_unitInfo->Proto != nullptr ? m_unitInfo->Proto->affinity_index() : 0;
}

// Builds the look of an ability new to this button and needs a non-null status.Ability. It also
// records the shown values, such as the enabled flag and the remaining builds, which RefreshButton
// later compares with to write only what changed.
void TowerMenuController::SetUpButton(std::size_t index, FP cost) {
  TowerMenuButton& button = m_towerButtons[index];
  const MenuButtonStatus& status = m_buttonStatus[index];
  const Data::AbilityInfo& ability = *status.Ability;
  const auto& proto = ability.Proto;
  const bool enabled = status.AbilityBuffer.Enabled;
  // 1-4. Affinity, cost, price badge and the cost's colour.
  const std::int32_t affinity = AffinityOf(status);
  button.AbilityCost = cost;
  // Starting from false lets RefreshButton look the badges up later, if the ability is disabled
  // now and becomes enabled afterwards.
  button.HasPriceBadge = false;
  button.HasLimitBadge = false;
  // Written even if the cost is hidden now, because RefreshButton may show the text later without
  // setting it again.
  SetText(button.Cost, cost.ToString());
  if (cost != FP::Zero && enabled) {
    SetShown(button.Cost, true);
    button.HasPriceBadge = ApplyBadge(button.PriceBackground, UiManager::TowerSlotPriceIconNames, affinity);
    SetShown(button.PriceBackground, button.HasPriceBadge);
  } else {
    SetShown(button.Cost, false);
    SetShown(button.PriceBackground, false);
  }
  // Having exactly the price is enough: with a cost of 100, 99 gold is too little and 100 is not.
  // The flag is kept because OnButtonClick refuses the tap by it.
  button.NotEnoughGold = FP(m_manager.LastPlayerGold()) < cost;
  SetTextColor(button.Cost, button.NotEnoughGold ? m_manager.Animations().TowerMenuCostTextNotEnoughColor : button.CostTextColor);
  // 5-7. Build counter or enhancement mark.
  const auto* limit = status.LocalState.BuildLimit;
  // The counter and the enhancement mark exclude each other: an enabled ability with a build limit
  // shows the counter, one without shows the mark if it has one, and a disabled ability shows
  // neither.
  if (enabled && limit != nullptr) {
    // The remaining builds are kept both to notice changes and because OnButtonClick refuses the
    // tap when they are 0.
    button.LastAvailable = limit->Available();
    button.LastLimit = limit->Limit;
    SetShown(button.EnhancementImage, false);
    button.HasLimitBadge = ApplyBadge(button.BuildLimitBackground, UiManager::TowerSlotAffinityIconNames, affinity);
    SetShown(button.BuildLimitBackground, button.HasLimitBadge);
    SetText(button.BuildLimitText, std::to_string(button.LastAvailable));
    SetTextColor(button.BuildLimitText,
                 button.LastAvailable > 0 ? button.BuildLimitTextColor : m_manager.Animations().TowerMenuCostTextNotEnoughColor);
    SetShown(button.BuildLimitText, true);
  } else if (enabled) {
    SetShown(button.BuildLimitText, false);
    SetShown(button.BuildLimitBackground, false);
    if (proto.command_card_enhancement_icon().empty()) {
      SetShown(button.EnhancementImage, false);
    } else {
      const UiSprite* mark = m_manager.AssetLookup().FindSprite(proto.command_card_enhancement_icon());
      if (mark != nullptr) {
        // Remembered so that RefreshButton can tell whether there is a mark to show without
        // another look-up.
        button.LastEnhancementSprite = mark;
        SetSprite(button.EnhancementImage, mark);
      }
      SetShown(button.EnhancementImage, mark != nullptr);
    }
  } else {
    SetShown(button.EnhancementImage, false);
    SetShown(button.BuildLimitText, false);
    SetShown(button.BuildLimitBackground, false);
  }
  // 8. Charges.
  if (proto.show_charge_count_ui())
    SetText(button.Charge, std::to_string(status.AbilityBuffer.CurrentCharge) + "/" + std::to_string(status.AbilityBuffer.MaxCharge));
  // The text reads as current over maximum, for example "2/3", and is shown only for abilities
  // that ask for it.
  SetShown(button.Charge, proto.show_charge_count_ui());
  // 9. Ornament.
  const UiSprite* ornament =
      proto.command_card_ornament_icon().empty() ? nullptr : m_manager.AssetLookup().FindSprite(proto.command_card_ornament_icon());
  // Setting null as well removes the ornament of the ability shown before.
  SetSprite(button.Ornament, ornament);
  SetShown(button.Ornament, ornament != nullptr);
  // 10. The button and its icon.
  SetShown(button.Root, true);
  button.EnabledSprite = m_manager.AssetLookup().FindSprite(proto.command_card_icon());
  // Stays null when the ability names no confirm icon or its sprite is not found; a tap then acts
  // at once instead of asking for a second one.
  button.ConfirmSprite =
      proto.command_card_confirm_icon().empty() ? nullptr : m_manager.AssetLookup().FindSprite(proto.command_card_confirm_icon());
  button.Enabled = enabled;
  // A confirmation begun for the previous ability must not count for this one.
  button.ToConfirming = false;
  button.Confirming = false;
  SetSprite(button.Image, button.EnabledSprite);
  SetImageColor(button.Image, button.Enabled ? UiManager::ButtonEnableColor : UiManager::ButtonDisableColor);
  button.LockType = ability.LockType;
  // 11. The tutorial pointer.
  if (PointerOnBoundUnit()) {
    button.ShowPointer = ability.Id == m_showPointerAbility;
    // Started directly here, and the flag is recorded, so RefreshButton does not start the hand's
    // animation a second time.
    if (button.ShowPointer) ShowPointer(index);
    else SetShown(m_towerPointers[index], false);
  } else {
    button.ShowPointer = false;
    SetShown(m_towerPointers[index], false);
  }
}

void TowerMenuController::ShowPointer(std::size_t index) {
  Node* pointer = m_towerPointers[index].Get();
  if (pointer == nullptr) return;
  // The hand at command-card position 3 is mirrored along x, so it points from the other side.
  if (m_buttonStatus[index].Ability != nullptr && m_buttonStatus[index].Ability->Proto.command_card_index() == 3)
    pointer->Transform.LocalScale = {-1.0f, 1.0f};
  m_manager.Animations().ShowHandHelper(m_manager.Element(*pointer));
}

// Runs in each pass in which the button keeps its ability. Texts and colours are rewritten only
// when their value changed, while visibility is set again each time because ShowHelpInfo and
// HideButton change it as well.
void TowerMenuController::RefreshButton(std::size_t index, FP cost) {
  TowerMenuButton& button = m_towerButtons[index];
  const MenuButtonStatus& status = m_buttonStatus[index];
  const Data::AbilityInfo& ability = *status.Ability;
  const auto& proto = ability.Proto;
  const bool enabled = status.AbilityBuffer.Enabled;
  // 1-3. Tint, lock type, confirmation icon.
  if (enabled != button.Enabled) {
    button.Enabled = enabled;
    SetImageColor(button.Image, enabled ? UiManager::ButtonEnableColor : UiManager::ButtonDisableColor);
  }
  button.LockType = ability.LockType;
  // A tap only sets ToConfirming; the icon follows here in the next update, so the picture and the
  // recorded state change together.
  if (button.ToConfirming != button.Confirming) {
    button.Confirming = button.ToConfirming;
    SetSprite(button.Image, button.Confirming ? button.ConfirmSprite : button.EnabledSprite);
  }
  // 4. Charges (visibility stays as set up).
  if (proto.show_charge_count_ui())
    SetText(button.Charge, std::to_string(status.AbilityBuffer.CurrentCharge) + "/" + std::to_string(status.AbilityBuffer.MaxCharge));
  // 5. Build counter or enhancement mark.
  const auto* limit = status.LocalState.BuildLimit;
  if (enabled && limit != nullptr) {
    // A badge shows only with its affinity's sprite (the set-up may not have looked for it).
    if (!button.HasLimitBadge)
      button.HasLimitBadge = ApplyBadge(button.BuildLimitBackground, UiManager::TowerSlotAffinityIconNames, AffinityOf(status));
    SetShown(button.BuildLimitText, true);
    SetShown(button.BuildLimitBackground, button.HasLimitBadge);
    // The limit is compared too, since it can change while the number of available builds stays
    // the same.
    if (limit->Available() != button.LastAvailable || limit->Limit != button.LastLimit) {
      button.LastAvailable = limit->Available();
      button.LastLimit = limit->Limit;
      SetText(button.BuildLimitText, std::to_string(button.LastAvailable));
      SetTextColor(button.BuildLimitText,
                   button.LastAvailable > 0 ? button.BuildLimitTextColor : m_manager.Animations().TowerMenuCostTextNotEnoughColor);
    }
    SetShown(button.EnhancementImage, false);
  } else if (enabled) {
    SetShown(button.BuildLimitText, false);
    SetShown(button.BuildLimitBackground, false);
    SetShown(button.EnhancementImage, !proto.command_card_enhancement_icon().empty() && button.LastEnhancementSprite != nullptr);
  } else {
    SetShown(button.EnhancementImage, false);
    SetShown(button.BuildLimitText, false);
    SetShown(button.BuildLimitBackground, false);
  }
  // 6. Cost: the text keeps its value from the set-up; only the colour follows the gold.
  if (cost != FP::Zero && enabled) {
    SetShown(button.Cost, true);
    // Covers an ability that was disabled or free of badge art when set up: as long as no badge
    // was found, the look-up is repeated.
    if (!button.HasPriceBadge)
      button.HasPriceBadge = ApplyBadge(button.PriceBackground, UiManager::TowerSlotPriceIconNames, AffinityOf(status));
    SetShown(button.PriceBackground, button.HasPriceBadge);
    const bool notEnough = FP(m_manager.LastPlayerGold()) < cost;
    // The colour is touched only when the gold crosses the price, in either direction.
    if (notEnough != button.NotEnoughGold) {
      button.NotEnoughGold = notEnough;
      SetTextColor(button.Cost, notEnough ? m_manager.Animations().TowerMenuCostTextNotEnoughColor : button.CostTextColor);
    }
  } else {
    SetShown(button.Cost, false);
    SetShown(button.PriceBackground, false);
  }
  // 7. The tutorial pointer.
  const bool wanted = PointerOnBoundUnit() && ability.Id == m_showPointerAbility;
  // The hand's animation starts and ends on a change of state; calling it in each pass would
  // restart it over and over.
  if (wanted != button.ShowPointer) {
    button.ShowPointer = wanted;
    if (wanted) ShowPointer(index);
    else if (Node* pointer = m_towerPointers[index].Get()) m_manager.Animations().HideHandHelper(m_manager.Element(*pointer));
  }
  // 8. The fill: the tap lock while it runs (full right after the tap), else the cooldown.
  if (button.TowerMenuCommonCooldown > 0.0f) SetFill(button.Fill, 4.0f * button.TowerMenuCommonCooldown);
  else SetFill(button.Fill, status.AbilityBuffer.CooldownRatio().AsFloat());
}

// ---- Help pop-ups ----

void TowerMenuController::ShowHelpInfo(const Data::AbilityInfo* left, const Data::AbilityInfo* right,
                                       const Data::AbilityInfo* up) {
  // With nothing to explain, no info button is offered and the pop-ups are left alone.
  if (left == nullptr && right == nullptr && up == nullptr) return;
  const bool pointed = PointerOnBoundUnit();
  // The fourth button, when free, opens the help. Smaller menus have no info button.
  if (InfoButtonIndex < m_towerButtons.size() && m_buttonStatus[InfoButtonIndex].Ability == nullptr && !pointed) {
    TowerMenuButton& button = m_towerButtons[InfoButtonIndex];
    // This flag turns a tap on the button into opening and closing the help; it lasts until the
    // next bind.
    m_buttonStatus[InfoButtonIndex].ShowHelpInfo = true;
    // The button may still show parts of an ability from an earlier unit or state, so these are
    // hidden before the info icon is set.
    for (const NodeHandle* node : {&button.EnhancementImage, &button.Ornament, &button.Cost, &button.BuildLimitText,
                                   &button.BuildLimitBackground, &button.PriceBackground})
      SetShown(*node, false);
    SetSprite(button.Image, m_manager.AssetLookup().FindSprite("icon_ingame_towerslot_info"));
    SetImageColor(button.Image, UiManager::ButtonEnableColor);
    SetFill(button.Fill, 0.0f);
    SetText(button.FillText, "");
    SetShown(button.Root, true);
  }
  // The pop-ups stay closed until the info button is tapped, except while the tutorial points at a
  // spell of this unit, which opens them without a tap.
  if (!m_showInfo && !pointed) {
    SetShown(m_infoPopup, false);
    return;
  }
  SetShown(m_infoPopup, true);
  m_leftPopup.Info = left;
  m_rightPopup.Info = right;
  m_upPopup.Info = up;
  // The refresh decides which pop-ups are active, and AnchorPopups chooses the slots by that, so
  // the order matters.
  RefreshPopup(m_leftPopup);
  RefreshPopup(m_rightPopup);
  RefreshPopup(m_upPopup);
  AnchorPopups();
}

void TowerMenuController::RefreshPopup(TowerHelpPopup& popup) {
  if (!popup.GO) return;
  // Update offers an ability because of its description, but the pop-up needs a title as well and
  // stays hidden without one.
  if (popup.Info == nullptr || Translate(popup.Info->Proto.title()).empty()) {
    popup.GO->SetActive(false);
    return;
  }
  popup.GO->SetActive(true);
  // The icon and the texts are kept while the pop-up explains the same ability, which saves the
  // look-ups in each pass.
  if (popup.Info == popup.LastInfo) return;
  popup.LastInfo = popup.Info;
  SetSprite(popup.Icon, m_manager.AssetLookup().FindSprite(popup.Info->Proto.command_card_icon()));
  SetText(popup.Title, Translate(popup.Info->Proto.title()));
  SetText(popup.Content, Translate(popup.Info->Proto.description()));
}

void TowerMenuController::AnchorPopups() {
  const auto anchor = [this](TowerHelpPopup& popup, std::size_t slot) {
    Node* root = popup.GO.Get();
    Node* parent = slot < m_popUpSlots.size() ? m_popUpSlots[slot].Get() : nullptr;
    // Nothing to do without a pop-up or an anchor, or when the pop-up already hangs on this one.
    if (root == nullptr || parent == nullptr || root->Parent() == parent) return;
    // Read before the change of parent and written back after it, so the pop-up has the same
    // offset from its new slot as from the old one.
    const Platform::Vector2 local = root->LocalPosition();
    root->SetParent(*parent);
    root->SetLocalPosition(local);
  };
  const Platform::Vector2 screen = m_manager.HudCanvas().ScreenSize();
  const Platform::Vector2 at = m_towerPopup->WorldPosition();
  // The menu's position as a share of the screen; a screen without a size counts as the middle.
  const float x = screen.x > 0.0f ? at.x / screen.x : 0.5f;
  const float y = screen.y > 0.0f ? at.y / screen.y : 0.5f;
  const auto active = [](const TowerHelpPopup& popup) { return popup.GO && popup.GO->ActiveSelf(); };
  // Two open pop-ups take neighbouring slots according to where the menu stands. On a screen 1000
  // wide, a menu at 200 uses slots 3 and 4, one at 500 uses slots 2 and 3, and one at 800 uses
  // slots 1 and 2.
  if (active(m_leftPopup) && active(m_rightPopup)) {
    if (x < 0.25f) {
      anchor(m_leftPopup, Slot(3));
      anchor(m_rightPopup, Slot(4));
    } else if (x < 0.75f) {
      anchor(m_leftPopup, Slot(2));
      anchor(m_rightPopup, Slot(3));
    } else {
      anchor(m_leftPopup, Slot(1));
      anchor(m_rightPopup, Slot(2));
    }
  } else if (active(m_leftPopup)) {
    anchor(m_leftPopup, x < 0.25f ? Slot(3) : Slot(2));
  } else {
    // Also reached when neither side pop-up is active; changing the anchor of a hidden one shows
    // nothing.
    anchor(m_rightPopup, x > 0.75f ? Slot(2) : Slot(3));
  }
  // The vertical anchor depends on the half of the screen the menu is in, independently of the two
  // at the sides.
  if (active(m_upPopup)) anchor(m_upPopup, y > 0.5f ? Slot(6) : Slot(5));
}

// ---- Taps ----

void TowerMenuController::OnButtonClick(std::size_t index) {
  // The order of the tests below decides what the player is told: block, lock, info button,
  // disabled, gold, build limit, confirmation and finally the gap between taps. A listener can
  // still fire while the menu is being hidden, so that is tested first.
  if (!m_showing || index >= m_towerButtons.size() || index >= m_buttonStatus.size()) return;
  TowerMenuButton& button = m_towerButtons[index];
  MenuButtonStatus& status = m_buttonStatus[index];
  // While blocked, a tap passes only if the hand is on this unit and on the very ability this
  // button shows; the info button is blocked as well.
  if (m_block && !(PointerOnBoundUnit() && !status.ShowHelpInfo && status.Ability != nullptr &&
                   status.Ability->Id == m_showPointerAbility))
    return;
  // The lock after an accepted tap swallows further taps without a message.
  if (button.TowerMenuCommonCooldown > 0.0f) return;
  if (status.ShowHelpInfo) {
    // Switches the pop-ups at once; their content and anchors follow in the next update through
    // ShowHelpInfo.
    m_showInfo = !m_showInfo;
    SetShown(m_infoPopup, m_showInfo);
    return;
  }
  if (status.Ability == nullptr) return;
  const Data::AbilityInfo& ability = *status.Ability;
  Node* root = button.Root.Get();
  // Passed to the animations as the place to return to, so a button tapped during an animation
  // does not drift.
  const Vector3 rest{button.LocalPosition.x, button.LocalPosition.y, 0.0f};
  if (!status.AbilityBuffer.Enabled) {
    if (button.LockType == 1) {
      const Translations::Parameters number{{"NUMBER", "2"}};
      ShowNotification("card/skillunlock", &number);
    } else {
      ShowNotification("ui/ingame/not_enabled");
    }
    if (root != nullptr) m_manager.Animations().TowerMenuButtonNotEnabled(m_manager.Element(*root), rest);
    return;
  }
  // Tested before the build limit, so a player short of both gold and builds hears about the gold.
  if (button.NotEnoughGold) {
    Node* gold = m_manager.Asset().Reference("m_goldText");
    // Puts the counter back first, as an animation from an earlier tap may have left it off its
    // place.
    if (gold != nullptr) gold->SetLocalPosition(m_goldTextLocalPosition);
    ShowNotification("ui/general/need_gear");
    if (root != nullptr && gold != nullptr)
      m_manager.Animations().TowerMenuButtonNotEnoughGold(m_manager.Element(*root), rest, m_manager.Element(*gold),
                                                          {m_goldTextLocalPosition.x, m_goldTextLocalPosition.y, 0.0f});
    return;
  }
  // Uses the number last shown on the button, so the refusal agrees with what the player sees.
  if (const auto* limit = status.LocalState.BuildLimit; limit != nullptr && button.LastAvailable == 0) {
    const Translations::Parameters tower{{"tower", Translate("card/" + limit->Name + "/display_name")}};
    ShowNotification("ui/ingame/tower_limit_reached", &tower);
    if (root != nullptr) m_manager.Animations().TowerMenuButtonNotEnabled(m_manager.Element(*root), rest);
    return;
  }
  // Abilities with a confirm icon need two taps. The first only arms the button, and the second
  // finds ToConfirming set and goes on.
  if (button.ConfirmSprite != nullptr && !button.ToConfirming) {
    button.ToConfirming = true;
    return;
  }
  // A tap too soon after an accepted one is postponed and not lost. If QuickRepeatPasses were 5,
  // with a tap accepted in pass 100 and another in pass 102, the wait would be 100 + 5 - 102 = 3
  // passes. The unit and the ability are stored to check later that the menu still shows them.
  if (m_pass - m_lastButtonClickCounter < QuickRepeatPasses) {
    m_pendingTaps.push_back(PendingTap{index, m_lastButtonClickCounter + QuickRepeatPasses - m_pass, m_towerEntity, ability.Id});
    return;
  }
  m_lastButtonClickCounter = m_pass;
  Accept(ability);
  // An ability that keeps the menu open, and is not at its last step, confirms the tap on the
  // button itself; for others neither the animation nor the lock is started.
  if (ability.Proto.preserve_menu() && ability.Proto.command_card_display_text() != "MAX") {
    if (root != nullptr) m_manager.Animations().TowerMenuButtonClicked(m_manager.Element(*root), rest);
    // The tag lets an ability be tapped again without the common lock.
    if (!HasTag(ability, "no_default_cooldown")) StartLock(index);
  }
}

void TowerMenuController::StartLock(std::size_t index) {
  float* lock = &m_towerButtons[index].TowerMenuCommonCooldown;
  auto& tweens = m_manager.Tweens();
  // The address of the lock is the tween's key, the same one that Bind and the destructor use. An
  // older tween is ended first, or two of them would write to the field.
  tweens.Kill(lock);
  *lock = EnhancementButtonCooldown;
  tweens.To<float>(lock, [lock] { return *lock; }, [lock](float value) { *lock = value; }, 0.0f, EnhancementButtonCooldown)
      .SetEase(Animation::Tweening::Ease::Linear);
}

void TowerMenuController::Accept(const Data::AbilityInfo& ability) {
  // The name is taken apart only when development events are logged.
  if (Platform::EventLogger::LogDevEvents) LogBuildTower(ability);
  m_manager.OnSpellButtonClicked(m_towerEntity, ability);
}

void TowerMenuController::LogBuildTower(const Data::AbilityInfo& ability) {
  const std::string& name = ability.Name;
  const std::vector<std::string> words = Words(name);
  // Uses the position copied at the bind, its x and z, for example "(1.5, -3)".
  const std::string location = "(" + OneDecimal(m_entityPos.x) + ", " + OneDecimal(m_entityPos.z) + ")";
  const std::int64_t wave = m_manager.CurrentWaveId();
  // Handles names of the form "Morph Archer T2", which would log the tower "Archer" with rank 2.
  // The size tests come first because RankOf reads the second character of the word.
  if (name.find("Morph") != std::string::npos && words.size() >= 3 && words[2].size() >= 2) {
    Platform::EventLogger::LogEvent("Build Tower", {{"Wave", wave},
                                                    {"Stage", m_manager.Level()},
                                                    {"Tower", words[1]},
                                                    {"Rank", RankOf(words[2])},
                                                    {"Location", location}});
  }
  // Handles names such as "Enhance ArcherTower To Range L3", which would log the tower
  // "ArcherTower" with the enhancement "Range" and rank 3. Names containing "Max" and abilities
  // that close the menu are left out.
  if (name.find("Tower") != std::string::npos && name.find("Enhance") != std::string::npos &&
      name.find("Max") == std::string::npos && ability.Proto.preserve_menu() &&
      ability.Proto.command_card_display_text() != "MAX" && words.size() >= 4) {
    // The rank is optional: a name with four words, or with a fifth of a single character, logs
    // rank 0.
    const std::int64_t rank = words.size() >= 5 && words[4].size() >= 2 ? RankOf(words[4]) : 0;
    Platform::EventLogger::LogEvent("Build Tower", {{"Wave", wave},
                                                    {"Stage", m_manager.Level()},
                                                    {"Tower", words[1]},
                                                    {"Enhancement", words[3]},
                                                    {"Rank", rank},
                                                    {"Location", location}});
  }
}

void TowerMenuController::ShowNotification(const std::string& key, const Translations::Parameters* parameters) {
  // A key without a text shows itself, so a missing translation is seen rather than a blank.
  m_manager.ShowNotification(Translations::GetTranslationResolvingReferences(key, parameters).value_or(key));
}

// ---- End of pass ----

void TowerMenuController::FinishUpdate() {
  // No update came in this pass, so the unit is no longer shown. Clearing the flag first stops
  // taps during the hide animation and keeps that animation from being started again in the next
  // pass.
  if (m_showing && m_updatedPass != m_pass) {
    m_showing = false;
    if (Node* menu = m_towerPopup.Get()) m_manager.Animations().HideTowerMenu(m_manager.Element(*menu));
  }
  // Advanced before the postponed taps are looked at, so that a tap whose wait runs out now sees
  // the full gap. In the example of 3 passes from pass 102, the counter reads 105 here, 5 after
  // the accepted tap.
  ++m_pass;
  // Taps that came too quickly, once their gap has passed, if the menu still shows their ability.
  for (std::size_t i = 0; i < m_pendingTaps.size();) {
    PendingTap& tap = m_pendingTaps[i];
    // The index moves on only for taps that stay, because erasing one shifts the next into its
    // place.
    if (--tap.PassesLeft > 0) {
      ++i;
      continue;
    }
    // A copy, since erasing ends the reference, and the tap leaves the list before OnButtonClick
    // runs, which may add to that list.
    const PendingTap due = tap;
    m_pendingTaps.erase(m_pendingTaps.begin() + static_cast<std::ptrdiff_t>(i));
    // The menu may have closed, changed its unit or put another ability on the button while the
    // tap waited; the tap is then dropped.
    const Data::AbilityInfo* shown = ShownAbility(due.Index);
    if (m_showing && m_towerEntity == due.Unit && shown != nullptr && shown->Id == due.AbilityId)
      OnButtonClick(due.Index);
  }
}

void TowerMenuController::Unbind() {
  // Forces a bind at the next update even if the same instance comes back. Hiding the menu is
  // still left to FinishUpdate.
  m_bound = false;
  // Postponed taps belong to the binding that is given up.
  m_pendingTaps.clear();
}

// ---- The hub's side ----

TowerMenuController& UiManager::TowerMenu() noexcept { return *m_towerMenuController; }

// Scripts reach the controller through the hub; the setting takes effect at the menu's next
// update.
void UiManager::ShowTowerMenuHelper(Platform::Ecs::Entity entity, std::int32_t abilityId) {
  m_towerMenuController->ShowHelpPointer(entity, abilityId);
}

void UiManager::HideTowerMenuHelper() { m_towerMenuController->HideHelpPointer(); }

void UiManager::BlockTowerMenu(bool block) { m_towerMenuController->Block(block); }

std::int32_t UiManager::CurrentWaveId() const {
  // Reports wave 0 while there is no game world or it has no spawn system, so callers need no
  // check of their own.
  if (m_gameWorld == nullptr) return 0;
  const auto* spawn = m_gameWorld->GetExistingSimulationSystem<Simulation::SpawnSystem>();
  return spawn != nullptr ? spawn->GetCurrentWaveId() : 0;
}

}  // namespace VORN::Engine::QVBridge
