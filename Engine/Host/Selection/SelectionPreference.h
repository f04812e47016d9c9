#pragma once
// The preference rules between units under the pointer: which of two units a tap or click would
// pick. Used by target picking (the preferred unit among every hit) and pre-selection. Pure
// functions of the units' records; no state.

#include <cstdint>

#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Components/Components.h"

namespace VORN::Engine::Simulation {

// One unit as the rules see it: its simulation records and its distance along the ray.
struct PreferenceCandidate {
  const Components::UnitComponent* Unit = nullptr;
  const Components::UnitStatsComponent* Stats = nullptr;
  const TdBehaviorComponent* Behavior = nullptr;  // null: the unit has none (counts as disabled)
  FP Distance;
};

struct SelectionPreference {
  // True when `candidate` is preferred over `current` for the local player `playerId`. The first
  // rule that tells them apart decides: alive over dead; selectable over not; the local player's
  // team; higher SelectionPriority; higher behaviour priority; for the same unit type the
  // strictly nearer; else a Unit, or a Structure over a Missile.
  static bool Prefer(std::int32_t playerId, const PreferenceCandidate& candidate, const PreferenceCandidate& current);
  // 0 for a disabled (or absent) behaviour, 1 for a hero, -1 for a hero's pet and a tower troop,
  // 0 for every other behaviour type.
  static std::int32_t GetSelectPriority(const Components::UnitComponent& unit, const TdBehaviorComponent* behavior);
  // False for a missile, otherwise whether the unit is alive.
  static bool IsPreSelectable(const Components::UnitComponent& unit, const Components::UnitStatsComponent& stats);
};

}  // namespace VORN::Engine::Simulation
