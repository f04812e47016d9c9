// Built-in search filters and the conversion of the earlier boolean filter.
#pragma once

#include "vorn/engine/effect.pb.h"

namespace VORN::Engine::Data {

// The filter laid under every weapon's `target_filter`: the weapon's own filter is merged
// over it, so a flag the weapon sets (an explicit ALLOWED included) replaces the default's
// and one it leaves absent keeps it. Excludes own and allied units, missiles, stealthed
// and invulnerable units, requires the living, and sorts nearest to the search centre first.
vorn::engine::proto::SearchFilter DefaultWeaponTargetFilter();

// Builds the current filter from an earlier one: each kind that the old filter does not
// let through becomes an EXCLUDED flag, and `alive` is always REQUIRED. `self`, `player`
// and `unit` of the old filter are not read; the result has no sort key. Unset old fields
// read as false.
vorn::engine::proto::SearchFilter ConvertOldSearchFilter(const vorn::engine::proto::OldSearchFilter& old);

}  // namespace VORN::Engine::Data
