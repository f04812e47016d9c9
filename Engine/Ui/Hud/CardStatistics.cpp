/*
 * Turns damage statistics into rich text for a panel and into a number floating over a unit. On
 * each pass the controller checks the debug switch, reads the statistics through the game world's
 * services and rebuilds the whole text in Format, whose Print helpers append to one shared string.
 * The unit label is handed its frame instead: Update moves the label and rewrites its text only
 * when the damage, counted in tenths, changes. Both views keep node handles and resolve them on
 * each use, so a node that is gone means an early return.
 */
#include "Engine/Ui/Hud/CardStatistics.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "Engine/Simulation/Effects/EffectWorldServices.h"
#include "Engine/Ui/Hud/HudNodeHelpers.h"
#include "Engine/Ui/State/BuiltInUnitStatusPass.h"

namespace VORN::Engine::QVBridge {

using Platform::Canvas::Node;
using HudNodes::HandleOf;

namespace {

// The first node below `root` (itself included) with a text, preferring the child "Text".
Node* TextOf(Node* root) {
  // Null is accepted because the controller's constructor passes the panel reference on unchecked.
  if (root == nullptr) return nullptr;
  if (Node* text = HudNodes::ChildNamed(root, "Text"); text != nullptr && text->TextComponent) return text;
  return root->FirstNodeWithTextInChildren(true);
}

std::string OneDecimal(float value) { return fmt::format("{:.1f}", value); }

}  // namespace

// ---- Card statistics

UiManager::CardStatisticsController::CardStatisticsController(UiManager& manager) : m_manager(manager) {
  Node* panel = manager.Asset().Reference("m_cardStatisticsUi");
  m_cardStatistics = HandleOf(panel);
  m_text = HandleOf(TextOf(panel));
}

void UiManager::CardStatisticsController::PrintTitle(std::string_view name, std::string_view value, std::string& builder) {
  builder += "<b><color=#EFEFEF>";
  builder += name;
  builder += "</color></b><pos=50%><color=yellow>";
  builder += value;
  builder += "</color>\n";
}

// Two leading spaces set the row under its title. An empty second value leaves an empty green
// span, which is how the count rows use it.
void UiManager::CardStatisticsController::PrintField(std::string_view name, std::string_view value1, std::string_view value2,
                                                     std::string& builder) {
  builder += "  ";
  builder += name;
  builder += "<pos=50%><color=yellow>";
  builder += value1;
  builder += "</color><pos=75%><color=green>";
  builder += value2;
  builder += "</color>\n";
}

void UiManager::CardStatisticsController::PrintStats(std::string_view title, const Simulation::CardMap<float>& values,
                                                     std::string& builder) {
  // Sorting works on a local vector, so the order of the map itself stays as it was.
  std::vector<std::pair<std::string, float>> sorted = values.Entries();
  // Largest first; equal values keep the order the cards came in.
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  // The sum has to be complete before the rows, since the title carries it and the shares divide
  // by it: 30 and 10 give a total of 40.0 and shares of 75.0% and 25.0%.
  float total = 0.0f;
  for (const auto& [card, value] : sorted) total += value;
  PrintTitle(title, OneDecimal(total), builder);
  for (const auto& [card, value] : sorted) {
    // A total of 0 has no shares: each prints as 0 rather than as a division by zero.
    const float share = total != 0.0f ? value / total * 100.0f : 0.0f;
    // An infinite value makes the total infinite too, and their quotient is not a number; that
    // share prints as 0.0%.
    PrintField(card, OneDecimal(value), OneDecimal(std::isfinite(share) ? share : 0.0f) + "%", builder);
  }
}

std::string UiManager::CardStatisticsController::Format(const Simulation::GameStatistics& statistics) {
  std::string text;
  PrintTitle("Mana Consumed", fmt::format("{:.0f}", statistics.ManaConsumed), text);
  const std::pair<const char*, const Simulation::CardMap<float>*> damage[] = {{"Damage Dealt", &statistics.CardDamageDealt},
                                                                              {"Damage Taken", &statistics.CardDamageTaken},
                                                                              {"Damage Healed", &statistics.CardDamageHealed},
                                                                              {"Damage Barrier", &statistics.CardDamageBarrier}};
  // An empty map adds no line at all, not even its title, whereas the mana line above is
  // unconditional.
  for (const auto& [title, values] : damage)
    if (values->Count() > 0) PrintStats(title, *values, text);
  const std::pair<const char*, const Simulation::CardMap<std::int32_t>*> counts[] = {{"Tower Built", &statistics.CardTowerBuilt},
                                                                                     {"Death Count", &statistics.CardDeathCount}};
  for (const auto& [title, values] : counts) {
    if (values->Count() == 0) continue;
    // No total is computed for the counts, so the title's value stays empty.
    PrintTitle(title, "", text);
    for (const auto& [card, count] : values->Entries()) PrintField(card, std::to_string(count), "", text);
  }
  return text;
}

void UiManager::CardStatisticsController::Update() {
  Node* panel = m_cardStatistics.Get();
  if (panel == nullptr) return;
  if (!Ui::UiDebugToggle::ShowDamageStats) {
    if (panel->ActiveSelf()) panel->SetActive(false);
    return;
  }
  if (!panel->ActiveSelf()) panel->SetActive(true);
  // Stands in when no game is bound or it has no services, so the panel text is still replaced
  // instead of keeping the last game's figures.
  static const Simulation::GameStatistics none;
  Simulation::EffectWorldServices* services = m_manager.m_gameWorld != nullptr ? m_manager.m_gameWorld->Services() : nullptr;
  m_lastText = Format(services != nullptr ? services->Effects().Statistics() : none);
  HudNodes::SetText(m_text, m_lastText);
}

// ---- Damage label over a unit

UnitDamageStats::UnitDamageStats(UiManager& manager) : UnitStatusFrameUi(manager) {
  // Without a template the root handle stays empty, and the other methods then find no label to
  // work on.
  Node* prototype = manager.DamageStatsTemplate();
  if (prototype == nullptr || prototype->Parent() == nullptr) return;
  Node& label = prototype->OwnerCanvas().Instantiate(*prototype, *prototype->Parent());
  m_root = label.Handle();
  m_text = HandleOf(TextOf(&label));
  label.SetActive(true);
  // The count is still 0 here, so this call hides the label that was just activated.
  UpdateDamage();
}

void UnitDamageStats::Update(Ui::UnitStatusFrame& frame) {
  Stamp();
  Node* label = m_root.Get();
  if (label == nullptr) return;
  const Presentation::UnitSelectionComponent& selection = frame.Selection();
  // When the point has no screen position, the label stays where it was last placed.
  if (const auto screen = Manager.WorldToScreen({selection.Center.x, selection.Top + Manager.DamageStatsHeight(), selection.Center.z}))
    label->SetWorldPosition(*screen);
  // Rounds down to whole tenths: 12.37 becomes 123 and reads 12.3, and anything from 0 up to just
  // below 0.1 counts as 0 and hides the label.
  const double tenths = std::floor(static_cast<double>(frame.DamageStats().Damage.AsFloat()) * 10.0);
  // Converting a double outside the integer's range is undefined, so the value is first clamped to
  // limits that fit in 32 bits. Infinity and not-a-number become 0.
  const std::int32_t damage10 = std::isfinite(tenths) ? static_cast<std::int32_t>(std::clamp(tenths, -2.0e9, 2.0e9)) : 0;
  if (damage10 != m_damage10) {
    m_damage10 = damage10;
    UpdateDamage();
  }
}

void UnitDamageStats::UpdateDamage() {
  Node* label = m_root.Get();
  if (label == nullptr) return;
  if (m_damage10 == 0) {
    label->SetActive(false);
    return;
  }
  label->SetActive(true);
  HudNodes::SetText(m_text, OneDecimal(static_cast<float>(m_damage10) / 10.0f));
}

void UnitDamageStats::Remove() {
  Node* label = m_root.Get();
  if (label == nullptr) return;
  label->SetActive(false);
  label->OwnerCanvas().Destroy(*label);
  // With the handle cleared, a second Remove or a late Update returns early.
  m_root = {};
}

}  // namespace VORN::Engine::QVBridge
