#pragma once
// The hub's developer read-outs and its screenshots: the selected-unit info panel (this file),
// the card statistics and damage labels (CardStatistics.h), the corner minimap (MiniMapView.h)
// and the snapshot capturer (Engine/Host/SnapshotsCapturer.h) that the level's scripts fill.
//
// SelectedUnitUi is the view of the selected-unit frame (unit status TypeId 1, which the UI state
// system shows from its start, in the pre-selected mode): while DebugToggle::ShowUnitInfo is on it
// writes a rich-text report on the frame's one unit into the hub's panel ("No selection" for none,
// "Selected {0} units." for several); with the switch off the panel is hidden and its text left as
// it was. The report reads the frame's views of the simulation only. Main thread only.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Engine/Host/SnapshotsCapturer.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Ui/Hud/CardStatistics.h"
#include "Engine/Ui/Hud/HudViews.h"
#include "Engine/Ui/Hud/MiniMapView.h"
#include "Engine/Ui/Hud/UiManager.h"

namespace VORN::Engine::Simulation {
class TagSystem;
}

namespace VORN::Engine::QVBridge {

class SelectedUnitUi final : public UnitStatusFrameUi {
 public:
  using UnitStateFlags = Simulation::Components::UnitStateFlags;
  static constexpr const char* LabelColor = "#8900FF";

  explicit SelectedUnitUi(UiManager& manager);
  void Update(Ui::UnitStatusFrame& frame) override;
  // The panel belongs to the hub: nothing to give back.
  void Remove() override {}

  // The text for a frame: by its unit count, the report of its one unit.
  std::string Text(Ui::UnitStatusFrame& frame) const;
  std::string Report(Ui::UnitStatusFrame& frame) const;

  std::string FormatUnitBehavior(Ui::UnitStatusFrame& frame) const;
  std::string FormatUnitStats(const Simulation::Components::UnitStatsComponent& stats) const;
  static std::string FormatUnitTags(const Simulation::TagSystem* tags,
                                    const std::vector<Simulation::Components::UnitTagBufferElement>& buffer);
  static std::string FormatBehaviors(const Ui::UnitStatusFrame& frame, const std::vector<Simulation::PassiveBehaviorBufferElement>& buffer);
  static std::string FormatWeapons(const Ui::UnitStatusFrame& frame, const std::vector<Simulation::WeaponBufferElement>& buffer);
  static std::string FormatAbilities(const Ui::UnitStatusFrame& frame, const std::vector<Simulation::AbilityBufferElement>& buffer);
  static std::string FormatMovement(const Presentation::InterpolatedPosition& position, const Simulation::Movement::MovementComponent& movement);
  static std::string FormatWaypoint(const Ui::UnitStatusFrame& frame, const Simulation::Movement::WaypointsMoveComponent& waypoint);

  // The text of a tag's duration: " 12.50)" below 9999 in magnitude, "Inf" otherwise.
  static std::string TagDuration(float seconds);

 private:
  std::array<UnitStateFlags, 4> m_flagValues;
};

// The damage-statistics and selected-unit views, then the hub's other views.
std::unique_ptr<UnitStatusFrameUi> MakeInfoPanelView(UiManager& manager, Ui::UnitStatusFrame& frame, UiManager::UnitStatusViewKind kind,
                                                     const UiManager::UnitStatusViewFactory& others);

}  // namespace VORN::Engine::QVBridge
