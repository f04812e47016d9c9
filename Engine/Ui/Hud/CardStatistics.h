#pragma once
// The two developer read-outs of the damage statistics, shown only while the developer switch
// Ui::UiDebugToggle::ShowDamageStats is on.
//
// UiManager::CardStatisticsController fills the hub's statistics panel ("m_cardStatisticsUi",
// its child "Text") every pass with the level's per-card statistics (EffectExecution's
// GameStatistics): the mana consumed, then per damage map that is not empty its total and, by
// value from the largest, each card's amount and share, then the towers built and the deaths per
// card in the order the cards first came. The lines use the text labels' rich-text tags (bold,
// colour, pen positions). A map whose total is 0 prints every share as "0.0%".
//
// UnitDamageStats is the view of a damage-statistics frame (unit status TypeId 7): a copy of the
// hub's damage label template, beside it, showing the damage the unit has dealt in tenths
// ("{0:F1}") over its selection top, hidden while that is 0. Main thread only.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "Engine/Simulation/Effects/GameStatistics.h"
#include "Engine/Ui/Hud/HudViews.h"
#include "Engine/Ui/Hud/UiManager.h"

namespace VORN::Engine::QVBridge {

class UiManager::CardStatisticsController {
 public:
  explicit CardStatisticsController(UiManager& manager);

  // Hides the panel while the switch is off; otherwise rebuilds its text from the bound game's
  // statistics (none: every figure empty).
  void Update();
  // The text for a set of statistics.
  static std::string Format(const Simulation::GameStatistics& statistics);

  // Append one line each.
  static void PrintTitle(std::string_view name, std::string_view value, std::string& builder);
  static void PrintField(std::string_view name, std::string_view value1, std::string_view value2, std::string& builder);
  static void PrintStats(std::string_view title, const Simulation::CardMap<float>& values, std::string& builder);

  Node* Panel() const noexcept { return m_cardStatistics.Get(); }
  const std::string& Text() const noexcept { return m_lastText; }

 private:
  UiManager& m_manager;
  Platform::Canvas::NodeHandle m_cardStatistics, m_text;
  std::string m_lastText;
};

class UnitDamageStats final : public UnitStatusFrameUi {
 public:
  // A copy of the template under the template's parent, hidden until the unit has dealt damage.
  explicit UnitDamageStats(UiManager& manager);
  void Update(Ui::UnitStatusFrame& frame) override;
  // Shows "{tenths / 10:F1}", or hides the label for 0.
  void UpdateDamage();
  void Remove() override;

  Platform::Canvas::Node* Root() const noexcept { return m_root.Get(); }
  std::int32_t Damage10() const noexcept { return m_damage10; }

 private:
  Platform::Canvas::NodeHandle m_root, m_text;
  std::int32_t m_damage10 = 0;
};

}  // namespace VORN::Engine::QVBridge
