// What the shared targeting values name, for every declared value and an undeclared one.
#include <gtest/gtest.h>

#include "Engine/Data/EffectTargeting.h"

namespace VORN::Engine::Data {
namespace {

namespace pb = vorn::engine::proto;
using End = EffectEnd;
using Pick = TargetPick;

// Four lookups are pinned per selector. The unit and unit-or-location rows all name a unit, but
// TARGET_UNIT is the one row whose position needs that unit: SOURCE_UNIT and CASTER_UNIT expect
// false there, so the three ends are not interchangeable.
TEST(EffectTargeting, PointOrUnitSelectors) {
  struct Case {
    pb::EffectTarget::Type value;
    End end;
    bool namesUnit;
    bool positionNeedsUnit;
    Pick pick;  // as the location of an area search, persistent or spawn effect
  };
  const Case cases[] = {
      {pb::EffectTarget::NONE, End::None, false, false, Pick::UnitOrLocation},
      {pb::EffectTarget::TARGET_UNIT, End::Target, true, true, Pick::Unit},
      {pb::EffectTarget::TARGET_LOCATION, End::Target, false, false, Pick::Location},
      {pb::EffectTarget::TARGET_UNIT_OR_LOCATION, End::Target, true, false, Pick::UnitOrLocation},
      {pb::EffectTarget::SOURCE_UNIT, End::Source, true, false, Pick::Unit},
      {pb::EffectTarget::SOURCE_LOCATION, End::Source, false, false, Pick::Location},
      {pb::EffectTarget::SOURCE_UNIT_OR_LOCATION, End::Source, true, false, Pick::UnitOrLocation},
      {pb::EffectTarget::CASTER_UNIT, End::Caster, true, false, Pick::Unit},
      {pb::EffectTarget::CASTER_LOCATION, End::Caster, false, false, Pick::Location},
      {pb::EffectTarget::CASTER_UNIT_OR_LOCATION, End::Caster, true, false, Pick::UnitOrLocation},
      {static_cast<pb::EffectTarget::Type>(12), End::None, false, false, Pick::UnitOrLocation},
  };
  for (const Case& c : cases) {
    // The four expectations below do not say which row they belong to, so the trace adds the
    // selector's number to a failure. A trace of 12 means the undeclared value, which is expected
    // to read just like NONE.
    SCOPED_TRACE(static_cast<int>(c.value));
    EXPECT_EQ(EndOf(c.value), c.end);
    EXPECT_EQ(NamesUnit(c.value), c.namesUnit);
    EXPECT_EQ(PositionNeedsUnit(c.value), c.positionNeedsUnit);
    EXPECT_EQ(PickForLocation(c.value), c.pick);
  }
}

// EndOf is overloaded for this second enum, whose numbering is its own. NONE and an undeclared
// value, here a negative one, both give End::None instead of an error.
TEST(EffectTargeting, UnitSelectorsAndAimingModes) {
  const std::pair<pb::EffectUnitTarget::Type, End> units[] = {
      {pb::EffectUnitTarget::NONE, End::None},
      {pb::EffectUnitTarget::TARGET_UNIT, End::Target},
      {pb::EffectUnitTarget::SOURCE_UNIT, End::Source},
      {pb::EffectUnitTarget::CASTER_UNIT, End::Caster},
      {static_cast<pb::EffectUnitTarget::Type>(-4), End::None},
  };
  for (const auto& [value, end] : units) EXPECT_EQ(EndOf(value), end) << value;

  // The fallback is the widest pick, not an empty one: NONE and the undeclared 7 both give
  // UnitOrLocation, the same answer as the mode that names both.
  const std::pair<pb::EffectTargetType::Type, Pick> modes[] = {
      {pb::EffectTargetType::NONE, Pick::UnitOrLocation},
      {pb::EffectTargetType::UNIT, Pick::Unit},
      {pb::EffectTargetType::LOCATION, Pick::Location},
      {pb::EffectTargetType::UNIT_OR_LOCATION, Pick::UnitOrLocation},
      {static_cast<pb::EffectTargetType::Type>(7), Pick::UnitOrLocation},
  };
  for (const auto& [value, pick] : modes) EXPECT_EQ(PickFor(value), pick) << value;
}

}  // namespace
}  // namespace VORN::Engine::Data
