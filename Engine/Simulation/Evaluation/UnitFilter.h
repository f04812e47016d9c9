#pragma once
// UnitFilter: the value record of a target filter (twelve three-state conditions and two sort
// keys) and its inclusion test. Definitions carry filters as SearchFilter messages; callers
// convert them once with ToUnitFilter and test candidates with Includes. Sorting and shuffling
// candidates are not part of this file.

#include <cstdint>

#include "Engine/Data/Validators/ValidatorData.h"
#include "Engine/Simulation/Components/Components.h"
#include "vorn/engine/effect.pb.h"

namespace VORN::Engine::Simulation {

using Data::UnitFilterFlag;

struct UnitFilter {
  ::vorn::engine::proto::SearchFilter::FilterSortMethod PrimarySortKey{};
  ::vorn::engine::proto::SearchFilter::FilterSortOrder PrimarySortOrder{};
  ::vorn::engine::proto::SearchFilter::FilterSortMethod SecondarySortKey{};
  ::vorn::engine::proto::SearchFilter::FilterSortOrder SecondarySortOrder{};
  UnitFilterFlag Player = UnitFilterFlag::Allowed;  // same player as the searcher
  UnitFilterFlag Ally = UnitFilterFlag::Allowed;    // same team, other player
  UnitFilterFlag Enemy = UnitFilterFlag::Allowed;   // another team that is not team 0
  UnitFilterFlag Neutral = UnitFilterFlag::Allowed; // team 0
  UnitFilterFlag Unit = UnitFilterFlag::Allowed;
  UnitFilterFlag Missile = UnitFilterFlag::Allowed;
  UnitFilterFlag Structure = UnitFilterFlag::Allowed;
  UnitFilterFlag Air = UnitFilterFlag::Allowed;
  UnitFilterFlag Ground = UnitFilterFlag::Allowed;
  UnitFilterFlag Invulnerable = UnitFilterFlag::Allowed;
  UnitFilterFlag Alive = UnitFilterFlag::Allowed;
  UnitFilterFlag Stealth = UnitFilterFlag::Allowed;
};

struct UnitFilterExtensions {
  // The same number for ALLOWED, REQUIRED and EXCLUDED. Any other number (possible on the wire)
  // logs a data error once and tests nothing (Allowed).
  static UnitFilterFlag ToUnitFilterFlag(::vorn::engine::proto::SearchFilter::Flag proto);
  // Null gives the all-zero filter; an absent sort key gives None with HighestFirst.
  static UnitFilter ToUnitFilter(const ::vorn::engine::proto::SearchFilter* proto);
  // Whether candidate `target` (with its stats) passes `filter` for the searcher `self`: false
  // when the candidate is not in the Normal state, else every flag that is not Allowed is tested.
  static bool Includes(const UnitFilter& filter, const Components::UnitComponent& self, const Components::UnitComponent& target,
                       const Components::UnitStatsComponent& targetStats) noexcept;
};

}  // namespace VORN::Engine::Simulation
