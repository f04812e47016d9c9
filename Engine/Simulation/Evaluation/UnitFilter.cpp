#include "Engine/Simulation/Evaluation/UnitFilter.h"

#include <string>

#include "Engine/Simulation/Evaluation/DataErrors.h"

namespace VORN::Engine::Simulation {

namespace pb = ::vorn::engine::proto;

UnitFilterFlag UnitFilterExtensions::ToUnitFilterFlag(pb::SearchFilter::Flag proto) {
  switch (proto) {
    case pb::SearchFilter::ALLOWED: return UnitFilterFlag::Allowed;
    case pb::SearchFilter::REQUIRED: return UnitFilterFlag::Required;
    case pb::SearchFilter::EXCLUDED: return UnitFilterFlag::Excluded;
    default: break;
  }
  ReportDataError("Unhandled flag type: " + std::to_string(static_cast<int>(proto)));
  return UnitFilterFlag::Allowed;
}

UnitFilter UnitFilterExtensions::ToUnitFilter(const pb::SearchFilter* proto) {
  UnitFilter filter;
  if (proto == nullptr) return filter;
  filter.Player = ToUnitFilterFlag(proto->player());
  filter.Ally = ToUnitFilterFlag(proto->ally());
  filter.Enemy = ToUnitFilterFlag(proto->enemy());
  filter.Neutral = ToUnitFilterFlag(proto->neutral());
  filter.Unit = ToUnitFilterFlag(proto->unit());
  filter.Missile = ToUnitFilterFlag(proto->missile());
  filter.Structure = ToUnitFilterFlag(proto->structure());
  filter.Air = ToUnitFilterFlag(proto->air());
  filter.Ground = ToUnitFilterFlag(proto->ground());
  filter.Invulnerable = ToUnitFilterFlag(proto->invulerable());
  filter.Alive = ToUnitFilterFlag(proto->alive());
  filter.Stealth = ToUnitFilterFlag(proto->stealth());
  filter.PrimarySortKey = proto->has_primary_sort_keys() ? proto->primary_sort_keys().key() : pb::SearchFilter::FilterSortMethod{};
  filter.PrimarySortOrder = proto->has_primary_sort_keys() ? proto->primary_sort_keys().order() : pb::SearchFilter::HIGHEST_FIRST;
  filter.SecondarySortKey = proto->has_secondary_sort_keys() ? proto->secondary_sort_keys().key() : pb::SearchFilter::FilterSortMethod{};
  filter.SecondarySortOrder =
      proto->has_secondary_sort_keys() ? proto->secondary_sort_keys().order() : pb::SearchFilter::HIGHEST_FIRST;
  return filter;
}

namespace {
// False when `flag` rejects a candidate whose property is `has`.
bool Passes(UnitFilterFlag flag, bool has) noexcept {
  switch (flag) {
    case UnitFilterFlag::Required: return has;
    case UnitFilterFlag::Excluded: return !has;
    case UnitFilterFlag::Allowed: return true;
  }
  return true;
}
}  // namespace

bool UnitFilterExtensions::Includes(const UnitFilter& filter, const Components::UnitComponent& self,
                                    const Components::UnitComponent& target,
                                    const Components::UnitStatsComponent& targetStats) noexcept {
  using Components::UnitStateFlags;
  if (targetStats.EntityState != Components::EntityState::Normal) return false;
  const auto& state = targetStats.UnitState;
  return Passes(filter.Player, self.PlayerId == target.PlayerId) &&
         Passes(filter.Ally, self.TeamId == target.TeamId && self.PlayerId != target.PlayerId) &&
         Passes(filter.Enemy, target.TeamId != 0 && target.TeamId != self.TeamId) &&
         Passes(filter.Neutral, target.TeamId == 0) &&
         Passes(filter.Unit, target.UnitType() == pb::UnitComponent_UnitType_UNIT) &&
         Passes(filter.Missile, target.UnitType() == pb::UnitComponent_UnitType_MISSILE) &&
         Passes(filter.Structure, target.UnitType() == pb::UnitComponent_UnitType_STRUCTURE) &&
         Passes(filter.Invulnerable, state.Immortal.Count() != 0) && Passes(filter.Alive, !state[UnitStateFlags::Dead]) &&
         Passes(filter.Ground, state[UnitStateFlags::Ground]) && Passes(filter.Air, state[UnitStateFlags::Air]) &&
         Passes(filter.Stealth, state.Stealth.Count() != 0);
}

}  // namespace VORN::Engine::Simulation
