/*
 * Draws the pieces that follow units on screen: health bars, dot bars, labels and speech bubbles.
 * MakeUnitStatusView chooses the view for a kind; the view takes a node from one of the hub's
 * pools in its constructor, moves it with the unit's frame in Update and gives it back in Remove.
 * Views hold their nodes by handle, and a view without a node draws nothing. Labels and bubbles
 * stay hidden until their first Update, which also writes their text; later updates only move
 * them. A bubble that was shown returns to its pool only after its hide animation.
 */
#include "Engine/Ui/Hud/UnitStatusBars.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Ui/Hud/HudNodeHelpers.h"
#include "platform/localization/Localization.h"

namespace VORN::Engine::QVBridge {

using Platform::Canvas::Node;
using Platform::Canvas::NodeHandle;

namespace {

using Common::FixedPointMath::FP;

using HudNodes::FindPart;
using HudNodes::HandleOf;
using HudNodes::SetFill;
using HudNodes::SetText;

// The first node below `root` (itself included) that has a text.
Node* FirstTextNode(Node* root) { return root != nullptr ? root->FirstNodeWithTextInChildren(true) : nullptr; }

// Resizes a rectangle whatever its anchors: the size delta takes the difference.
void SetSize(Node& node, Platform::Vector2 size) {
  // Read once before the changes, so both differences refer to the same rectangle. A node 80 wide
  // that should become 100 gets 20 added to its size delta.
  const Platform::Canvas::Rect rect = node.LocalRect();
  node.Transform.SizeDelta.x += size.x - rect.Width;
  node.Transform.SizeDelta.y += size.y - rect.Height;
}

void PlaceAt(const UiManager& manager, Node& node, Platform::Vector3 world) {
  // When the world point has no screen position, the node stays where it was.
  if (const auto screen = manager.WorldToScreen(world)) node.SetWorldPosition(*screen);
}

// `v` turned by the unit's displayed rotation, taken as a float quaternion and normalised (a
// zero quaternion, as a twin has before its first samples, leaves `v` as it is).
Platform::Vector3 Rotate(const Common::FixedPointMath::FQuaternion& rotation, Platform::Vector3 v) {
  float x = rotation.x.AsFloat(), y = rotation.y.AsFloat(), z = rotation.z.AsFloat(), w = rotation.w.AsFloat();
  const float length = std::sqrt(x * x + y * y + z * z + w * w);
  // The negated comparison also catches a NaN length, so a bad rotation cannot spread into the
  // node's position.
  if (!(length > 0.0f) || !std::isfinite(length)) return v;
  x /= length;
  y /= length;
  z /= length;
  w /= length;
  // v + 2w (q × v) + 2 q × (q × v), with q the vector part.
  const float tx = 2.0f * (y * v.z - z * v.y), ty = 2.0f * (z * v.x - x * v.z), tz = 2.0f * (x * v.y - y * v.x);
  // A half turn about y, q = (0, 1, 0) and w = 0, applied to (0, 0, 2) gives tx = 4 and ty = tz =
  // 0, so the result is (0, 0, 2 - 4) = (0, 0, -2).
  return {v.x + w * tx + (y * tz - z * ty), v.y + w * ty + (z * tx - x * tz), v.z + w * tz + (x * ty - y * tx)};
}

Platform::Vector3 Add(Platform::Vector3 a, Platform::Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

// The point over the unit's selection column: its centre, at the top plus `height`.
Platform::Vector3 OverTop(Ui::UnitStatusFrame& frame, float height) {
  const Presentation::UnitSelectionComponent& selection = frame.Selection();
  return {selection.Center.x, selection.Top + height, selection.Center.z};
}

const std::string& FrameText(const Ui::UnitStatusFrame& frame) {
  // A static empty string, so that the returned reference stays valid when the frame has no text.
  static const std::string none;
  return frame.TextAttributes ? frame.TextAttributes->Text : none;
}

// A title as the localisation package gives it, right to left where the language is; the title
// itself when it has no translation.
std::string TranslatedTitle(const std::string& title) {
  std::optional<std::string> text = Platform::LocalizationManager::GetTranslation(title);
  // An empty translation is treated like a missing one.
  if (!text || text->empty()) return title;
  return Platform::LocalizationManager::IsRight2Left() ? Platform::LocalizationManager::ApplyRTLfix(*text) : std::move(*text);
}

}  // namespace

// ---- Health bars ----

HudPiecePool* UnitHealthBarUi::SelectHealthBarPool(UiManager& manager, HealthBarType kind) {
  // Creep bars and any kind not listed share the creep pool. The result may be null, so callers
  // test it.
  switch (kind) {
    case HealthBarType::TroopHealthBar: return manager.TroopHealthBarPool();
    case HealthBarType::HeroHealthBar: return manager.HeroHealthBarPool();
    case HealthBarType::ShipHealthBar: return manager.ShipHealthBarPool();
    case HealthBarType::HealthWithMana: return manager.HealthWithManaBarPool();
    default: return manager.CreepHealthBarPool();
  }
}

bool UnitHealthBarUi::ShouldShow(Ui::UnitStatusFrame& frame) { return frame.UnitStats().Alive(); }

// Without a pool the handles stay empty and Update has no bar to draw.
UnitHealthBarUi::UnitHealthBarUi(UiManager& manager, HealthBarType kind, bool hideIfFull, bool showText)
    : UnitStatusFrameUi(manager), m_kind(kind), m_piecePool(SelectHealthBarPool(manager, kind)), m_hideIfFull(hideIfFull) {
  if (m_piecePool == nullptr) return;
  Node& bar = m_piecePool->Allocate();
  bar.SetActive(true);
  // This class applies the scale only here. It is set on each allocation because a pooled bar may
  // still carry an older one.
  const float scale = manager.UnitHealthBarUiScale();
  bar.Transform.LocalScale = {scale, scale};
  m_root = bar.Handle();
  m_fill = HandleOf(FindPart(&bar, "fill"));
  m_shield = HandleOf(FindPart(&bar, "shield"));
  // Stays empty for a bar without a mana part, and Update then skips the mana fill.
  m_mana = HandleOf(FindPart(FindPart(&bar, "ManaBackground"), "mana"));
  Node* text = FindPart(&bar, "text");
  if (text != nullptr && text->TextComponent) {
    m_text = text->Handle();
    // The shown text and the remembered value are reset together. A reused bar may still show
    // another unit's number, and Update writes only when the value differs from the remembered
    // one.
    SetText(m_text, "0");
    m_lastTextValue = 0;
    text->SetActive(showText);
  }
}

void UnitHealthBarUi::Update(Ui::UnitStatusFrame& frame) {
  // Returns before the stamp, so a dead unit's view is not marked as updated.
  if (!frame.UnitStats().Alive()) return;
  Stamp();
  Node* bar = m_root.Get();
  // A frame that does not stand for exactly one unit is stamped but leaves the bar untouched.
  if (frame.UnitCount != 1 || bar == nullptr) return;
  const auto& health = frame.UnitHealth();
  const auto& shield = frame.UnitShield();
  // Both fills are measured against health and shield together. With health 60 of 100 and shield
  // 20 of 50 the total is 150: the health fill is 0.4 and the shield fill 80/150, about 0.53, so
  // the shield's own share is the stretch between them.
  const FP total = health.MaxHealth + shield.MaxShield;
  const FP current = health.CurHealth() + shield.CurShield();
  // Full means that health and shield are both full; a damaged shield alone brings the bar back.
  if (current >= total && m_hideIfFull) {
    bar->SetActive(false);
  } else {
    bar->SetActive(true);
    PlaceAt(Manager, *bar, OverTop(frame, 0.2f));
    SetFill(m_fill, (health.CurHealth() / total).AsFloat());
    SetFill(m_shield, (current / total).AsFloat());
    if (m_mana) SetFill(m_mana, frame.UnitMana().Fraction().AsFloat());
  }
  // The value is compared before the text's handle is looked at: the look-up reads the node and
  // its reference count, two cache misses a bar, and the value rarely changes in a frame.
  const std::int32_t value = health.CurHealth().AsInt();
  if (value != m_lastTextValue && m_text) {
    m_lastTextValue = value;
    SetText(m_text, std::to_string(value));
  }
}

void UnitHealthBarUi::Remove() {
  if (Node* bar = m_root.Get(); bar != nullptr && m_piecePool != nullptr) m_piecePool->Deallocate(*bar);
  // Clearing the handle makes a second Remove harmless and leaves a later Update without a bar.
  m_root = {};
}

// ---- Dot bars ----

DotBarBase::DotBarBase(UiManager& manager) : UnitStatusFrameUi(manager) {
  // Health and mana dot bars draw from this same pool and differ only in GetValue.
  HudPiecePool* pool = manager.DotBarPool();
  if (pool == nullptr) return;
  Node& bar = pool->Allocate();
  bar.SetActive(true);
  m_root = bar.Handle();
  m_empty = HandleOf(FindPart(&bar, "empty"));
  m_fill = HandleOf(FindPart(&bar, "fill"));
}

void DotBarBase::Update(Ui::UnitStatusFrame& frame) {
  Stamp();
  Node* bar = m_root.Get();
  if (bar == nullptr) return;
  PlaceAt(Manager, *bar, OverTop(frame, Manager.DamageStatsHeight()));
  Node* empty = m_empty.Get();
  Node* fill = m_fill.Get();
  if (empty == nullptr || fill == nullptr) return;
  // Clamped so that the fill can neither pass the empty bar nor get a negative width.
  const float value = std::clamp(GetValue(frame), 0.0f, 1.0f);
  // The fill's width is a share of the empty bar's and its height is kept: a value of 0.25 on an
  // empty bar 80 wide gives 20.
  SetSize(*fill, {empty->LocalRect().Width * value, fill->LocalRect().Height});
}

void DotBarBase::Remove() {
  Node* bar = m_root.Get();
  HudPiecePool* pool = Manager.DotBarPool();
  if (bar != nullptr && pool != nullptr) pool->Deallocate(*bar);
  m_root = {};
}

// The comparison comes first, so 0 of 0 gives 1 without reaching the division.
float DotHealthBar::GetValue(Ui::UnitStatusFrame& frame) {
  const auto& health = frame.UnitHealth();
  return health.CurHealth() >= health.MaxHealth ? 1.0f : (health.CurHealth() / health.MaxHealth).AsFloat();
}

// Same rule as for health: 30 of 120 gives 0.25, and a full or 0 of 0 pool gives 1.
float DotManaBar::GetValue(Ui::UnitStatusFrame& frame) {
  const auto& mana = frame.UnitMana();
  return mana.CurMana() >= mana.MaxMana ? 1.0f : (mana.CurMana() / mana.MaxMana).AsFloat();
}

// ---- Labels ----

UnitLabel::UnitLabel(UiManager& manager) : UnitStatusFrameUi(manager) {
  HudPiecePool* pool = manager.UnitLabelPool();
  if (pool == nullptr) return;
  Node& label = pool->Allocate();
  // Hidden until the first Update has written the text and set the position, since a reused label
  // may still hold old text.
  label.SetActive(false);
  m_unitLabel.Root = label.Handle();
  Node* text = FindPart(&label, "text");
  // Prefers the part named "text" if it really has a text component, otherwise takes the first
  // node with a text in the label.
  m_unitLabel.Text = HandleOf(text != nullptr && text->TextComponent ? text : FirstTextNode(&label));
}

void UnitLabel::Update(Ui::UnitStatusFrame& frame) {
  Stamp();
  Node* label = m_unitLabel.Root.Get();
  if (label == nullptr) return;
  // The text is written only on the first update, so a later change of the frame's text does not
  // reach a label already shown.
  if (!m_show) {
    m_show = true;
    SetText(m_unitLabel.Text, FrameText(frame));
    label->SetActive(true);
  }
  const Platform::Vector3 anchor =
      Ui::UiStateSystemExtensions::GetPosition(frame.AttachmentPosition, frame.Selection(), frame.UnitPosition());
  // The offset is in the unit's own axes, so it is turned with the unit before it is added to the
  // attachment point.
  PlaceAt(Manager, *label, Add(anchor, Rotate(frame.UnitRotation().Value, frame.Offset)));
}

void UnitLabel::Remove() {
  m_show = false;
  Node* label = m_unitLabel.Root.Get();
  HudPiecePool* pool = Manager.UnitLabelPool();
  if (label != nullptr && pool != nullptr) pool->Deallocate(*label);
  m_unitLabel = {};
}

// ---- Speech bubbles ----

SpeechBubble::SpeechBubble(UiManager& manager) : UnitStatusFrameUi(manager) {
  HudPiecePool* pool = manager.SpeechBubblePool();
  if (pool == nullptr) return;
  Node& bubble = pool->Allocate();
  bubble.SetActive(false);
  SpeechBubbleFrame& parts = m_speechBubble;
  parts.Root = bubble.Handle();
  parts.MaxWidth = HandleOf(bubble.Find("Container/MaxWidth"));
  parts.Message = HandleOf(bubble.Find("Container/MaxWidth/Message"));
  if (Node* message = parts.Message.Get()) {
    parts.Text = HandleOf(message->Find("Text"));
    parts.TitleObject = HandleOf(message->Find("Title"));
    parts.TitleText = HandleOf(FirstTextNode(parts.TitleObject.Get()));
  }
  // The bubble has two message nodes. The one inside MaxWidth is used, and the one directly under
  // Container is switched off so that they do not both show.
  if (Node* maxWidth = parts.MaxWidth.Get()) maxWidth->SetActive(true);
  if (Node* message = bubble.Find("Container/Message")) message->SetActive(false);
}

void SpeechBubble::Update(Ui::UnitStatusFrame& frame) {
  Stamp();
  Node* bubble = m_speechBubble.Root.Get();
  if (bubble == nullptr) return;
  if (!m_show) {
    m_show = true;
    // The frame's Property carries the bubble's width here: a value of 300 makes the node 300 wide
    // and 0 high.
    if (Node* maxWidth = m_speechBubble.MaxWidth.Get()) SetSize(*maxWidth, {static_cast<float>(frame.Property), 0.0f});
    SetText(m_speechBubble.Text, FrameText(frame));
    bubble->SetActive(true);
    const bool hasTitle = frame.TextAttributes && !frame.TextAttributes->Title.empty();
    if (hasTitle) SetText(m_speechBubble.TitleText, TranslatedTitle(frame.TextAttributes->Title));
    // Set in both cases, because a reused bubble may still show the title of its previous use.
    if (Node* titleObject = m_speechBubble.TitleObject.Get()) titleObject->SetActive(hasTitle);
    Manager.Animations().ShowSpeechBubble(Manager.Element(*bubble));
  }
  // Turned on each update, so the offset follows the unit as it rotates.
  const Platform::Vector3 v = Rotate(frame.UnitRotation().Value, frame.Offset);
  const Presentation::UnitSelectionComponent& selection = frame.Selection();
  PlaceAt(Manager, *bubble,
          {selection.Center.x + v.x, selection.Top + Manager.SpeechBubbleHeight() + v.y, selection.Center.z + v.z});
}

void SpeechBubble::Remove() {
  Node* bubble = m_speechBubble.Root.Get();
  // A repeated Remove also ends here, with an empty handle, and does nothing more.
  if (!m_show || bubble == nullptr) {
    // Never shown: nothing to animate, the bubble goes straight back.
    if (bubble != nullptr && Manager.SpeechBubblePool() != nullptr) Manager.SpeechBubblePool()->Deallocate(*bubble);
    m_speechBubble = {};
    return;
  }
  m_show = false;
  // The view is gone when the animation ends: the callback holds only the pool and the bubble.
  HudPiecePool* pool = Manager.SpeechBubblePool();
  // Copied before the view's handles are cleared. The bubble goes back to the pool only when the
  // animation ends, so it cannot be handed out again while still fading; the handle is resolved
  // then, as the node may be gone by that time.
  NodeHandle handle = m_speechBubble.Root;
  Manager.Animations().HideSpeechBubble(Manager.Element(*bubble), [pool, handle] {
    if (Node* piece = handle.Get(); piece != nullptr && pool != nullptr) pool->Deallocate(*piece);
  });
  m_speechBubble = {};
}

// ---- The hub's default views ----

std::unique_ptr<UnitStatusFrameUi> MakeUnitStatusView(UiManager& manager, Ui::UnitStatusFrame& frame,
                                                      UiManager::UnitStatusViewKind kind) {
  using Kind = UiManager::UnitStatusViewKind;
  using Bar = UnitHealthBarUi::HealthBarType;
  // Set only by the health bar kinds. The other cases return from the switch, so the value read
  // below is always present.
  std::optional<Bar> bar;
  switch (kind) {
    case Kind::CreepHealthBar: bar = Bar::CreepHealthBar; break;
    case Kind::TroopHealthBar: bar = Bar::TroopHealthBar; break;
    case Kind::ShipHealthBar: bar = Bar::ShipHealthBar; break;
    case Kind::HeroHealthBar: bar = Bar::HeroHealthBar; break;
    case Kind::HealthWithManaBar: bar = Bar::HealthWithMana; break;
    // A missing pool gives no view at all, rather than one without a node.
    case Kind::DotManaBar: return manager.DotBarPool() != nullptr ? std::make_unique<DotManaBar>(manager) : nullptr;
    case Kind::DotHealthBar: return manager.DotBarPool() != nullptr ? std::make_unique<DotHealthBar>(manager) : nullptr;
    case Kind::UnitLabel: return manager.UnitLabelPool() != nullptr ? std::make_unique<UnitLabel>(manager) : nullptr;
    case Kind::SpeechBubble: return manager.SpeechBubblePool() != nullptr ? std::make_unique<SpeechBubble>(manager) : nullptr;
    default: return nullptr;  // the selected-unit panel and damage statistics come with their features
  }
  // A unit that is not alive gets no bar, and the pool is checked before the view is built on it.
  if (!UnitHealthBarUi::ShouldShow(frame) || UnitHealthBarUi::SelectHealthBarPool(manager, *bar) == nullptr) return nullptr;
  // Hidden when full unless the unit's definition asks for the bar when full.
  const auto* proto = frame.Info != nullptr ? frame.Info->Proto : nullptr;
  // Each missing step, from the unit's info to its health bar entry, counts as false, so the bar
  // is hidden when full by default.
  const bool showWhenFull = proto != nullptr && proto->has_health_bar() && proto->health_bar().show_when_full();
  // The last argument keeps the bar's number hidden, though Update still writes it.
  return std::make_unique<UnitHealthBarUi>(manager, *bar, !showWhenFull, false);
}

}  // namespace VORN::Engine::QVBridge
