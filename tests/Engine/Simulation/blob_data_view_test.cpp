// The level's blob set and the view jobs read it through: every catalog blob built in one go,
// slot 0 all zero, ids outside a blob answered with null rather than read.
#include <gtest/gtest.h>

#include "tests/Engine/Data/BlobTesting.h"
#include "tests/Engine/Simulation/BlobEvaluationTesting.h"

namespace VORN::Engine::Data {
namespace {

using Test::AllZero;
using Test::BlobLevel;

TEST(DataView, EmptyLevelHasOneZeroRecordPerBlob) {
  const BlobLevel level("{}");
  const DataView& view = level.view;
  ASSERT_NE(view.ValidatorBlobAssetReference, nullptr);
  ASSERT_NE(view.ExpressionBlobAssetReference, nullptr);
  ASSERT_NE(view.UnitInfoBlobAssetReference, nullptr);
  ASSERT_NE(view.WeaponBlobAssetReference, nullptr);
  ASSERT_NE(view.BehaviorBlobAssetReference, nullptr);
  ASSERT_NE(view.AbilityBlobAssetReference, nullptr);
  EXPECT_EQ(view.WaypointBlobAssetReference, nullptr);  // the route catalog's own blob
  EXPECT_EQ(DataView::Length(view.ValidatorBlobAssetReference), 1);
  EXPECT_EQ(DataView::Length(view.AbilityBlobAssetReference), 1);
  EXPECT_TRUE(AllZero(view.UnitInfoBlobAssetReference->Items[0]));
  EXPECT_TRUE(AllZero(view.WeaponBlobAssetReference->Items[0]));
  EXPECT_TRUE(AllZero(view.BehaviorBlobAssetReference->Items[0]));
}

TEST(DataView, RecordsByIdAndIdsOutsideTheBlob) {
  BlobLevel level(R"({"units": {"Archer": {"level": 3}, "Knight": {"level": 5}},
      "abilities": {"Blink": {"level": 2}}, "validators": {"Wave": {"waveStarted": {}}}})");
  const DataView& view = level.view;
  const std::int32_t knight = level.units.Get("Knight")->Id;
  const auto* record = DataView::Item<UnitInfoBlob>(view.UnitInfoBlobAssetReference, knight);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->Id, knight);
  EXPECT_EQ(record->Level, 5);
  EXPECT_EQ(DataView::Length(view.UnitInfoBlobAssetReference), 3);
  for (const std::int32_t id : {-1, 3, INT32_MAX, INT32_MIN}) {
    EXPECT_EQ(DataView::Item<UnitInfoBlob>(view.UnitInfoBlobAssetReference, id), nullptr) << id;
  }
  const auto* wave = DataView::Item<ProtoBlobAsset::Validator>(view.ValidatorBlobAssetReference, level.ValidatorId("Wave"));
  ASSERT_NE(wave, nullptr);
  EXPECT_EQ(wave->OneofValidatorTypeCase, ProtoBlobAsset::Validator::OneofValidatorType::WaveStarted);

  // A view of nothing answers null for every id, and copies of a view share the blocks.
  const DataView none;
  EXPECT_EQ(DataView::Item<UnitInfoBlob>(none.UnitInfoBlobAssetReference, 0), nullptr);
  EXPECT_EQ(DataView::Length(none.ValidatorBlobAssetReference), 0);
  const DataView copy = view;
  EXPECT_EQ(copy.AbilityBlobAssetReference, view.AbilityBlobAssetReference);

  // Building again replaces the blobs: a view taken afterwards points at the new blocks.
  level.blobs.BuildBlobData(level.shared, &level.validators, &level.expressions);
  const DataView fresh(&level.validators, &level.expressions, &level.blobs);
  EXPECT_EQ(DataView::Item<UnitInfoBlob>(fresh.UnitInfoBlobAssetReference, knight)->Level, 5);
}

}  // namespace
}  // namespace VORN::Engine::Data
