/*
 * Decides which of two units under the pointer wins by walking a fixed chain of comparisons from
 * the strongest rule to the weakest. A rule that finds no difference passes the pair on, so the
 * order of the lines is the order of importance. GetSelectPriority feeds one link of that chain,
 * while IsPreSelectable is a separate test of a single unit.
 */
#include "Engine/Host/Selection/SelectionPreference.h"

namespace VORN::Engine::Simulation {

namespace pb = ::vorn::engine::proto;

std::int32_t SelectionPreference::GetSelectPriority(const Components::UnitComponent&, const TdBehaviorComponent* behavior) {
  if (behavior == nullptr || !behavior->Enabled) return 0;
  switch (behavior->TdBehaviorType) {
    case pb::BehaviorComponent_BehaviorType_TD_HERO: return 1;
    case pb::BehaviorComponent_BehaviorType_TD_HERO_PET:
    case pb::BehaviorComponent_BehaviorType_TD_TOWER_TROOP: return -1;
    default: return 0;
  }
}

bool SelectionPreference::IsPreSelectable(const Components::UnitComponent& unit, const Components::UnitStatsComponent& stats) {
  if (unit.UnitType() == pb::UnitComponent_UnitType_MISSILE) return false;
  return stats.Alive();
}

// Unit and Stats must be set in both candidates, since they are dereferenced at once; only
// Behavior may be null.
bool SelectionPreference::Prefer(std::int32_t playerId, const PreferenceCandidate& candidate, const PreferenceCandidate& current) {
  const auto& unit1 = *candidate.Unit;
  const auto& unit2 = *current.Unit;
  const auto& stats1 = *candidate.Stats;
  const auto& stats2 = *current.Stats;
  if (stats1.Alive() && !stats2.Alive()) return true;
  if (stats1.CanBeSelected() != stats2.CanBeSelected()) return stats1.CanBeSelected();
  // Between two foreign teams the current unit stays: for player 1, a candidate of team 3 against
  // a current unit of team 2 gives false.
  if (unit1.TeamId != unit2.TeamId) return unit1.TeamId == playerId;
  if (stats1.SelectionPriority != stats2.SelectionPriority) return stats1.SelectionPriority > stats2.SelectionPriority;
  const std::int32_t behavior1 = GetSelectPriority(unit1, candidate.Behavior);
  const std::int32_t behavior2 = GetSelectPriority(unit2, current.Behavior);
  // A hero (1) beats an ordinary unit (0), which beats a tower troop (-1).
  if (behavior1 != behavior2) return behavior1 > behavior2;
  // At equal distance the result is false, so the current unit stays.
  if (unit1.UnitType() == unit2.UnitType()) return candidate.Distance < current.Distance;
  return unit1.UnitType() == pb::UnitComponent_UnitType_UNIT ||
         (unit1.UnitType() == pb::UnitComponent_UnitType_STRUCTURE && unit2.UnitType() == pb::UnitComponent_UnitType_MISSILE);
}

}  // namespace VORN::Engine::Simulation
