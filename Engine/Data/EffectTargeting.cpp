/*
 * Translates the targeting enumerations of effects into the end they name, whether they name a
 * unit, and what the player has to pick. The functions are stateless switches that answer separate
 * questions about the same value: SOURCE_LOCATION gives Source from EndOf, false from NamesUnit
 * and Location from PickForLocation. An enumerator without a case takes the default silently, so
 * adding one means visiting each switch here.
 */
#include "Engine/Data/EffectTargeting.h"

namespace VORN::Engine::Data {

namespace pb = vorn::engine::proto;

// Values are held as read, so numbers outside the enumerations reach these switches and
// fall to the defaults.

EffectEnd EndOf(pb::EffectTarget::Type value) {
  switch (value) {
    case pb::EffectTarget::TARGET_UNIT:
    case pb::EffectTarget::TARGET_LOCATION:
    case pb::EffectTarget::TARGET_UNIT_OR_LOCATION: return EffectEnd::Target;
    case pb::EffectTarget::SOURCE_UNIT:
    case pb::EffectTarget::SOURCE_LOCATION:
    case pb::EffectTarget::SOURCE_UNIT_OR_LOCATION: return EffectEnd::Source;
    case pb::EffectTarget::CASTER_UNIT:
    case pb::EffectTarget::CASTER_LOCATION:
    case pb::EffectTarget::CASTER_UNIT_OR_LOCATION: return EffectEnd::Caster;
    default: return EffectEnd::None;
  }
}

EffectEnd EndOf(pb::EffectUnitTarget::Type value) {
  switch (value) {
    case pb::EffectUnitTarget::TARGET_UNIT: return EffectEnd::Target;
    case pb::EffectUnitTarget::SOURCE_UNIT: return EffectEnd::Source;
    case pb::EffectUnitTarget::CASTER_UNIT: return EffectEnd::Caster;
    default: return EffectEnd::None;
  }
}

bool NamesUnit(pb::EffectTarget::Type value) {
  switch (value) {
    case pb::EffectTarget::TARGET_UNIT:
    case pb::EffectTarget::TARGET_UNIT_OR_LOCATION:
    case pb::EffectTarget::SOURCE_UNIT:
    case pb::EffectTarget::SOURCE_UNIT_OR_LOCATION:
    case pb::EffectTarget::CASTER_UNIT:
    case pb::EffectTarget::CASTER_UNIT_OR_LOCATION: return true;
    default: return false;
  }
}

// Not interchangeable with NamesUnit: SOURCE_UNIT gives true there and false here.
bool PositionNeedsUnit(pb::EffectTarget::Type value) { return value == pb::EffectTarget::TARGET_UNIT; }

TargetPick PickFor(pb::EffectTargetType::Type value) {
  switch (value) {
    case pb::EffectTargetType::UNIT: return TargetPick::Unit;
    case pb::EffectTargetType::LOCATION: return TargetPick::Location;
    // The fallback is the widest pick, whereas EndOf falls back to no end at all.
    default: return TargetPick::UnitOrLocation;
  }
}

TargetPick PickForLocation(pb::EffectTarget::Type value) {
  switch (value) {
    case pb::EffectTarget::TARGET_UNIT:
    case pb::EffectTarget::SOURCE_UNIT:
    case pb::EffectTarget::CASTER_UNIT: return TargetPick::Unit;
    case pb::EffectTarget::TARGET_LOCATION:
    case pb::EffectTarget::SOURCE_LOCATION:
    case pb::EffectTarget::CASTER_LOCATION: return TargetPick::Location;
    // The three *_UNIT_OR_LOCATION values arrive here along with NONE, so CASTER_UNIT_OR_LOCATION
    // leaves the pick open.
    default: return TargetPick::UnitOrLocation;
  }
}

}  // namespace VORN::Engine::Data
