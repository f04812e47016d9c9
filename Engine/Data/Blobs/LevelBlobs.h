#pragma once
// The blob records of a level that no catalog class keeps itself: unit types, weapons,
// behaviours and abilities. The validator and named-formula catalogs keep theirs
// (ValidatorData::BuildBlobData, ExpressionData::BuildBlobData); BuildBlobData below builds
// all of them in the load's order: validators, named formulas, unit types, weapons, behaviours,
// abilities (the route blob, BuildWaypointsBlob, comes first in the load's order and is kept
// beside the route catalog).
//
// Ownership: the holder of the level's catalogs owns this; DataView copies only pointers.

#include <memory>

#include "Engine/Data/Blobs/CatalogBlobs.h"

namespace VORN::Engine::Data {

class ValidatorData;
class ExpressionData;

struct LevelBlobs {
  std::unique_ptr<BlobData<UnitInfoBlob>> UnitInfo;
  std::unique_ptr<BlobData<ProtoBlobAsset::Weapon>> Weapons;
  std::unique_ptr<BlobData<ProtoBlobAsset::Behavior>> Behaviors;
  std::unique_ptr<BlobData<ProtoBlobAsset::Ability>> Abilities;

  // Builds every blob from `sharedData`'s catalogs; null catalogs are skipped. Each blob is
  // replaced only once its own build has finished: an exception of a build (an unknown list
  // name) propagates, the blobs built before it stay new and that one and the later ones keep
  // what they had.
  void BuildBlobData(const BlobSharedData& sharedData, ValidatorData* validators, ExpressionData* expressions);
};

}  // namespace VORN::Engine::Data
