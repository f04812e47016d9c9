#pragma once
// The local player's selection, picking and performance systems a drawn game's host puts in
// their slots of the local-player group, and the scripts' link to the performance statistics.
// A game no host draws (simulate, replay) keeps the placeholders, so its hashes are untouched:
// these systems read the simulation and write only presentation state.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "Engine/Host/Performance/PerformanceTrackingSystem.h"
#include "Engine/Host/Selection/PreSelectionSystem.h"
#include "Engine/Host/Selection/SelectedSystem.h"
#include "Engine/Host/Selection/SelectionStatus.h"
#include "Engine/Host/Targeting/SelectTargetSystem.h"
#include "Engine/Host/Targeting/TargetingSystem.h"
#include "Engine/Simulation/World/Bootstrap.h"

namespace VORN::Engine::Simulation::LocalPlayer {

struct LocalPlayerSources {
  // The local input system's selection status; empty or null: no local input yet (nothing is
  // picked or pre-selected).
  std::function<const SelectionStatus*()> Status;
  // The local input system's exit from targeting mode; empty: nothing to leave.
  std::function<void()> ExitTargetingMode;
  // The engine's delta time of the rendered frame, in seconds.
  std::function<float()> FrameDeltaTime;
};

// Appends the factories of the selected-units, picking, pre-selection and performance slots.
// Pre-selection reads the picking system of its own world.
inline void AppendLocalPlayerSlots(Bootstrap::SlotFactories& factories, const LocalPlayerSources& sources) {
  const auto status = [status = sources.Status]() -> const SelectionStatus* { return status ? status() : nullptr; };
  factories.push_back(Bootstrap::FillSlot<Simulation::SelectedSystem>([] { return std::make_unique<SelectedSystem>(); }));
  factories.push_back(Bootstrap::FillSlot<Simulation::SelectTargetSystem>([status] { return std::make_unique<SelectTargetSystem>(status); }));
  factories.push_back(Bootstrap::FillSlot<Simulation::PreSelectionSystem>([status] {
    return std::make_unique<PreSelectionSystem>(PreSelectionSystem::Sources{status, [](const Bootstrap::GameWorld& world) {
      const auto* picking = dynamic_cast<const SelectTargetSystem*>(world.GetExistingPresentationSystem<Simulation::SelectTargetSystem>());
      return picking != nullptr ? picking->TargetEntity() : Platform::Ecs::Entity();
    }});
  }));
  factories.push_back(Bootstrap::FillSlot<Simulation::TargetingSystem>([sources] {
    TargetingSystem::Sources targeting;
    targeting.Status = sources.Status;
    targeting.ExitTargetingMode = sources.ExitTargetingMode;
    targeting.Picking = [](const Bootstrap::GameWorld& world) {
      const auto* picking = dynamic_cast<const SelectTargetSystem*>(world.GetExistingPresentationSystem<Simulation::SelectTargetSystem>());
      return picking != nullptr ? PickedTarget{picking->TargetPositionValid(), picking->TargetPosition(), picking->TargetEntity()} : PickedTarget{};
    };
    targeting.SelectedEntities = [](const Bootstrap::GameWorld& world) -> const std::vector<Platform::Ecs::Entity>* {
      const auto* selected = dynamic_cast<const SelectedSystem*>(world.GetExistingPresentationSystem<Simulation::SelectedSystem>());
      return selected != nullptr ? &selected->SelectedEntities() : nullptr;
    };
    return std::make_unique<TargetingSystem>(std::move(targeting));
  }));
  factories.push_back(Bootstrap::FillSlot<Simulation::PerformanceTrackingSystem>(
      [delta = sources.FrameDeltaTime] { return std::make_unique<PerformanceTrackingSystem>(delta); }));
}

// The performance system of a game world, or null where the slot kept its placeholder.
inline PerformanceTrackingSystem* FindPerformanceTracking(const Bootstrap::GameWorld& world) {
  return dynamic_cast<PerformanceTrackingSystem*>(world.GetExistingPresentationSystem<Simulation::PerformanceTrackingSystem>());
}

}  // namespace VORN::Engine::Simulation::LocalPlayer
