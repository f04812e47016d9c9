#include "Engine/Data/SearchFilters.h"

namespace VORN::Engine::Data {

namespace pb = vorn::engine::proto;

pb::SearchFilter DefaultWeaponTargetFilter() {
  pb::SearchFilter filter;
  filter.set_player(pb::SearchFilter::EXCLUDED);
  filter.set_ally(pb::SearchFilter::EXCLUDED);
  filter.set_missile(pb::SearchFilter::EXCLUDED);
  filter.set_stealth(pb::SearchFilter::EXCLUDED);
  filter.set_invulerable(pb::SearchFilter::EXCLUDED);
  filter.set_alive(pb::SearchFilter::REQUIRED);
  // Both parts of the key are present, so an authored key that sets only its order still
  // sorts by distance.
  auto* primary = filter.mutable_primary_sort_keys();
  primary->set_key(pb::SearchFilter::DISTANCE_TO_SEARCH_CENTER);
  primary->set_order(pb::SearchFilter::LOWEST_FIRST);
  return filter;
}

pb::SearchFilter ConvertOldSearchFilter(const pb::OldSearchFilter& old) {
  pb::SearchFilter filter;
  // The old `ally` covered own and allied units alike.
  if (!old.ally()) {
    filter.set_ally(pb::SearchFilter::EXCLUDED);
    filter.set_player(pb::SearchFilter::EXCLUDED);
  }
  if (!old.enemy()) filter.set_enemy(pb::SearchFilter::EXCLUDED);
  if (!old.neutral()) filter.set_neutral(pb::SearchFilter::EXCLUDED);
  // The old filter found plain units unless it named missiles or structures.
  if (old.missile() || old.structure()) {
    filter.set_unit(pb::SearchFilter::EXCLUDED);
    if (!old.missile()) filter.set_missile(pb::SearchFilter::EXCLUDED);
    if (!old.structure()) filter.set_structure(pb::SearchFilter::EXCLUDED);
  } else {
    filter.set_unit(pb::SearchFilter::REQUIRED);
  }
  // Naming neither air nor ground meant both.
  if (old.air() || old.ground()) {
    if (!old.air()) filter.set_air(pb::SearchFilter::EXCLUDED);
    if (!old.ground()) filter.set_ground(pb::SearchFilter::EXCLUDED);
  }
  if (!old.invulerable()) filter.set_invulerable(pb::SearchFilter::EXCLUDED);
  filter.set_alive(pb::SearchFilter::REQUIRED);
  return filter;
}

}  // namespace VORN::Engine::Data
