// Defaults of unset effect target fields, and offsets as fixed-point vectors.
#include <gtest/gtest.h>

#include "Engine/Data/Catalogs/EffectProtoExtensions.h"

namespace VORN::Engine::Data {
namespace {

namespace pb = vorn::engine::proto;
using E = EffectProtoExtensions;
using Common::FixedPointMath::FP;
using Common::FixedPointMath::FVector;

// Checks the accessors that stand in for unset target fields and the helpers that turn offsets
// into fixed-point vectors. The defaults are looked up per message kind and per field, so one
// accessor name can give different enums for different kinds. A field that was set wins over its
// default, and setting one field leaves the defaults of its neighbours alone. The offset helpers
// accept null and treat it as no offset.
TEST(EffectProtoExtensions, UnsetFieldsReadAsTheKindsDefault) {
  pb::EffectLaunchMissile missile;
  EXPECT_EQ(E::LaunchLocationOrDefault(missile), pb::EffectTarget::SOURCE_UNIT_OR_LOCATION);
  EXPECT_EQ(E::ImpactLocationOrDefault(missile), pb::EffectTarget::TARGET_UNIT_OR_LOCATION);
  missile.set_launch_location(pb::EffectTarget::CASTER_UNIT);
  EXPECT_EQ(E::LaunchLocationOrDefault(missile), pb::EffectTarget::CASTER_UNIT);

  pb::EffectPersistent persistent;
  EXPECT_EQ(E::LocationOrDefault(persistent), pb::EffectTarget::TARGET_UNIT_OR_LOCATION);
  EXPECT_EQ(E::OffsetStartOrDefault(persistent), pb::EffectTarget::SOURCE_UNIT_OR_LOCATION);
  EXPECT_EQ(E::OffsetEndOrDefault(persistent), pb::EffectTarget::TARGET_UNIT_OR_LOCATION);
  pb::EffectAreaSearch search;
  // Only the end of the offset is set, so the location and the start must still give their
  // defaults.
  search.set_offset_end(pb::EffectTarget::SOURCE_LOCATION);
  EXPECT_EQ(E::LocationOrDefault(search), pb::EffectTarget::TARGET_UNIT_OR_LOCATION);
  EXPECT_EQ(E::OffsetStartOrDefault(search), pb::EffectTarget::SOURCE_UNIT_OR_LOCATION);
  EXPECT_EQ(E::OffsetEndOrDefault(search), pb::EffectTarget::SOURCE_LOCATION);

  pb::EffectSpawn spawn;
  // The owner of a spawn falls back to the caster, while the unit locations checked next fall back
  // to the target.
  EXPECT_EQ(E::OwnerOrDefault(spawn), pb::EffectUnitTarget::CASTER_UNIT);
  EXPECT_EQ(E::LocationOrDefault(spawn), pb::EffectTarget::TARGET_UNIT_OR_LOCATION);
  EXPECT_EQ(E::LocationOrDefault(pb::EffectHeal()), pb::EffectUnitTarget::TARGET_UNIT);
  EXPECT_EQ(E::LocationOrDefault(pb::EffectDamage()), pb::EffectUnitTarget::TARGET_UNIT);
  EXPECT_EQ(E::LocationOrDefault(pb::EffectDisengage()), pb::EffectUnitTarget::TARGET_UNIT);
  EXPECT_EQ(E::TargetOrDefault(pb::EffectAddGold()), pb::EffectUnitTarget::TARGET_UNIT);
  pb::EffectIssueAbility issue;
  // Only the ability's target is set; the caster of the same message must not pick that value up.
  issue.set_ability_target(pb::EffectUnitTarget::SOURCE_UNIT);
  EXPECT_EQ(E::AbilityCasterOrDefault(issue), pb::EffectUnitTarget::TARGET_UNIT);
  EXPECT_EQ(E::AbilityTargetOrDefault(issue), pb::EffectUnitTarget::SOURCE_UNIT);
  pb::EffectStop stop;
  stop.set_which_unit(pb::EffectUnitTarget::CASTER_UNIT);
  EXPECT_EQ(E::TargetOrDefault(stop), pb::EffectUnitTarget::CASTER_UNIT);
}

TEST(EffectProtoExtensions, UnitOrLocationAndOffsets) {
  for (int v = 0; v <= 9; ++v) {
    const auto type = static_cast<pb::EffectTarget::Type>(v);
    // The three combined values are written out here as the expected answer, so each other number
    // from 0 to 9 has to give false.
    const bool either = type == pb::EffectTarget::TARGET_UNIT_OR_LOCATION ||
                        type == pb::EffectTarget::SOURCE_UNIT_OR_LOCATION ||
                        type == pb::EffectTarget::CASTER_UNIT_OR_LOCATION;
    EXPECT_EQ(E::IsUnitOrLocation(type), either) << v;
  }
  pb::EffectOffset offset;
  offset.set_forward(1.5);
  offset.set_right(-2);
  offset.set_up(0);
  // Right becomes x, up becomes y and forward becomes z: forward 1.5, right -2, up 0 gives (-2, 0,
  // 1.5).
  EXPECT_EQ(E::ToFVector(&offset), FVector(FP(-2), FP::Zero, FP(1.5)));
  EXPECT_FALSE(E::IsEmpty(&offset));
  EXPECT_EQ(E::ToFVector(nullptr), FVector::zero());
  // The cast picks the overload that takes an offset message; the next check goes through the one
  // that takes a vector, and both have to agree on null.
  EXPECT_TRUE(E::IsEmpty(static_cast<const pb::EffectOffset*>(nullptr)));
  EXPECT_TRUE(E::IsEmpty(E::ToFVector(nullptr)));
  pb::EffectOffset up;
  // One component other than zero is enough to make an offset count, in the message and in its
  // vector.
  up.set_up(0.25);
  EXPECT_FALSE(E::IsEmpty(&up));
  EXPECT_FALSE(E::IsEmpty(E::ToFVector(&up)));
}

}  // namespace
}  // namespace VORN::Engine::Data
