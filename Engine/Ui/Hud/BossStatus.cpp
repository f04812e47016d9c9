#include "Engine/Ui/Hud/BossStatus.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Ui/Hud/HudTranslations.h"
#include "Engine/Ui/Hud/UiManager.h"

namespace VORN::Engine::QVBridge {

namespace {

using Common::FixedPointMath::FP;
using Platform::Canvas::Node;
using Platform::Canvas::NodeHandle;

NodeHandle HandleIn(Node& root, std::string_view path) {
  Node* node = root.Find(path);
  return node != nullptr ? node->Handle() : NodeHandle();
}

void SetLabel(const NodeHandle& handle, std::string text) {
  if (Node* node = handle.Get())
    if (Platform::Canvas::Text* label = node->FirstTextInChildren(true)) label->Value = std::move(text);
}

// The unit type's display name through the HUD's translations; the key itself when it has none.
std::string DisplayName(const Ui::UnitStatusFrame& frame) {
  if (frame.Info == nullptr || frame.Info->Proto == nullptr) return {};
  const std::string& key = frame.Info->Proto->display_name();
  if (key.empty()) return {};
  return Ui::Hud::HudTranslations::GetTranslationResolvingReferences(key).value_or(key);
}

// cur / max as a percentage rounded up, within 0 to 100 (0 without a maximum, as the fraction).
std::int32_t HealthPercentage(FP cur, FP max) {
  if (!(max > FP::Zero)) return 0;
  // In double over the raw values: exact for whole percentages, and no overflow for any health.
  const double percent = std::ceil(static_cast<double>(cur.RawValue()) * 100.0 / static_cast<double>(max.RawValue()));
  return static_cast<std::int32_t>(std::clamp(percent, 0.0, 100.0));
}

}  // namespace

// ---- One entry ----

BossStatusUi::BossStatusItem::BossStatusItem(UiManager&, const Ui::UnitStatusFrame& frame, BossInfoFrame info,
                                             bool showAbsoluteHealth)
    : Entity(frame.UnitEntity), Info(std::move(info)), m_showAbsoluteHealth(showAbsoluteHealth) {
  SetLabel(Info.Name, DisplayName(frame));
  if (Node* fill = Info.HealthFill.Get(); fill != nullptr && fill->Parent() != nullptr) {
    m_parentRect = fill->Parent()->Handle();
    const Platform::Canvas::Rect bar = fill->Parent()->LocalRect();
    fill->Transform.SizeDelta = {bar.Width, bar.Height};
  }
  SetLabel(Info.HealthText, "100%");
}

void BossStatusUi::BossStatusItem::Update(std::int32_t counter, Ui::UnitStatusFrame& frame) {
  m_updateCounter = counter;
  const auto& health = frame.UnitHealth();
  const FP fraction = health.Fraction();
  if (Node* fill = Info.HealthFill.Get(); fill != nullptr && m_parentRect) {
    const Platform::Canvas::Rect bar = m_parentRect->LocalRect();
    fill->Transform.SizeDelta = {fraction.AsFloat() * bar.Width, bar.Height};
  }
  if (m_showAbsoluteHealth) {
    SetLabel(Info.HealthText, std::to_string(health.CurHealth().AsInt()) + "/" + std::to_string(health.MaxHealth.AsInt()));
    return;
  }
  // Rounded up, from the health itself rather than the rounded fraction: a sliver of health left
  // never reads 0%, and 290 of 1000 reads 29%, not 30%.
  const std::int32_t percentage = HealthPercentage(health.CurHealth(), health.MaxHealth);
  if (percentage == m_lastPercentage) return;
  m_lastPercentage = percentage;
  SetLabel(Info.HealthText, std::to_string(percentage) + "%");
}

// ---- The list ----

BossStatusUi::BossStatusUi(UiManager& manager, std::int32_t mode) : m_manager(manager), m_useAbsoluteHealth(mode == 1) {
  Node* info = manager.Asset().Reference("m_bossInfo");
  if (info == nullptr) return;
  // Both lists hide both templates; each clones its own.
  for (const char* name : {"Item", "Item2"})
    if (Node* item = info->Find(name)) item->SetActive(false);
  if (Node* item = info->Find(m_useAbsoluteHealth ? "Item2" : "Item")) m_itemTemplate = item->Handle();
}

BossStatusUi::~BossStatusUi() {
  for (const BossStatusItem& item : m_items)
    if (Node* root = item.Info.Root.Get()) root->OwnerCanvas().Destroy(*root);
}

void BossStatusUi::Update(Ui::UnitStatusFrame& frame) {
  const std::int32_t counter = m_manager.UpdateCounter();
  for (BossStatusItem& item : m_items) {
    if (item.Entity == frame.UnitEntity) {
      item.Update(counter, frame);
      return;
    }
  }
  Node* source = m_itemTemplate.Get();
  if (source == nullptr || source->Parent() == nullptr) return;
  Node& root = m_manager.HudCanvas().Instantiate(*source, *source->Parent());
  BossInfoFrame info{root.Handle(), HandleIn(root, "Name"), HandleIn(root, "HealthBar/fill"), HandleIn(root, "HealthBar/text")};
  BossStatusItem& item = m_items.emplace_back(m_manager, frame, std::move(info), m_useAbsoluteHealth);
  item.Update(counter, frame);
  root.SetActive(true);
  // The boss area shows while it has an entry.
  source->Parent()->SetActive(true);
  AdjustPositions();
}

void BossStatusUi::AdjustPositions() {
  const float largest = 2.0f / static_cast<float>(m_items.size() + 1);
  m_scale = std::min(m_scale, largest);
  float sum = 0.0f;
  for (BossStatusItem& item : m_items) {
    Node* root = item.Info.Root.Get();
    if (root == nullptr) continue;
    root->Transform.LocalScale = {m_scale, m_scale};
    root->Transform.AnchoredPosition = {0.0f, -m_scale * sum};
    sum += root->LocalRect().Height;  // the entry's own, unscaled height
  }
}

void BossStatusUi::FinishUpdate() {
  const std::int32_t counter = m_manager.UpdateCounter();
  const std::size_t before = m_items.size();
  std::erase_if(m_items, [&](const BossStatusItem& item) {
    if (item.FinishUpdate(counter)) return false;
    if (Node* root = item.Info.Root.Get()) m_manager.HudCanvas().Destroy(*root);
    return true;
  });
  if (m_items.size() == before) return;
  AdjustPositions();
  // The last entry of both lists gone: the boss area hides again.
  const BossStatusUi* other = this == m_manager.m_bossStatusUi.get() ? m_manager.m_bigBossStatusUi.get()
                                                                      : m_manager.m_bossStatusUi.get();
  if (m_items.empty() && (other == nullptr || other->m_items.empty()))
    if (Node* source = m_itemTemplate.Get(); source != nullptr && source->Parent() != nullptr)
      source->Parent()->SetActive(false);
}

}  // namespace VORN::Engine::QVBridge
