// What the shared targeting values of effects name, independent of any running effect.
//
// A running effect has three ends: its caster (always a unit), its source and its target
// (each a unit or a location). The selectors name one end and say whether a unit, a
// position, or either is wanted; the readers resolve them against the effect's ends.
#pragma once

#include "vorn/engine/effect.pb.h"

namespace VORN::Engine::Data {

// The end of a running effect that a selector names.
enum class EffectEnd {
  None,    // NONE, or a number the enumeration does not declare.
  Target,
  Source,
  Caster,
};

// What the player is asked to pick when aiming an ability by hand.
enum class TargetPick {
  UnitOrLocation,
  Unit,
  Location,
};

EffectEnd EndOf(vorn::engine::proto::EffectTarget::Type value);
EffectEnd EndOf(vorn::engine::proto::EffectUnitTarget::Type value);

// True for the values that name a unit: the *_UNIT and *_UNIT_OR_LOCATION values. The
// *_LOCATION values and NONE name no unit.
bool NamesUnit(vorn::engine::proto::EffectTarget::Type value);

// True for TARGET_UNIT only: as a position it needs a target that is a unit, where every
// other value also takes a target or source location. (The caster is always a unit.)
bool PositionNeedsUnit(vorn::engine::proto::EffectTarget::Type value);

// The pick for an effect's aiming mode: UNIT a unit, LOCATION a location, otherwise either.
TargetPick PickFor(vorn::engine::proto::EffectTargetType::Type value);

// The pick for the location field of an area search, persistent or spawn effect: the three
// *_UNIT values a unit, the three *_LOCATION values a location, otherwise either.
TargetPick PickForLocation(vorn::engine::proto::EffectTarget::Type value);

}  // namespace VORN::Engine::Data
