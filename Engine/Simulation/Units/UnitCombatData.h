#pragma once
// The combat records a new unit takes from its definition: the tower-defence behaviour built
// from the catalog's behaviour value, and the weapon and ability slots built from their catalog
// records. Initialisation and the combat systems' list synchronisation share these builders so
// that a slot looks the same however it was added.

#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Data/Catalogs/WeaponData.h"
#include "Engine/Simulation/Combat/CombatComponents.h"

namespace VORN::Engine::Simulation {

// Enabled, the given type and, when battle data is given, the search, engage and reset radii,
// the defence-area flag and the forced re-search period. Everything else zero.
TdBehaviorComponent TdBehaviorFromProto(BehaviorType type, const ::vorn::engine::proto::UnitBattleData* battleData);

// The catalog's prepared behaviour: a value built from battle data (or from the definition's
// tower-defence settings) is enabled whatever its type; otherwise the value's own flag counts.
TdBehaviorComponent TdBehaviorFromValue(const Data::TdBehaviorComponentValue& value, const ::vorn::engine::proto::Unit& definition);

// Whether the player may aim the unit's abilities outside their range (the unit turns and moves
// to use them): the player-controlled kinds only. A value outside the enumeration logs an error.
bool TurnMoveToUseAbility(const TdBehaviorComponent& behavior);

// A weapon slot in its first stage: ready, or cooling down for the full period with an initial
// cooldown.
WeaponBufferElement NewWeaponElement(const Data::WeaponInfo& weapon);

// An ability slot: charges by the definition's maximum (below 0 unlimited, 0 never ready), ready
// or, with an initial cooldown, cooling down with no charge.
AbilityBufferElement NewAbilityElement(const Data::AbilityInfo& ability);

}  // namespace VORN::Engine::Simulation
