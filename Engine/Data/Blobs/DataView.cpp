/*
 * Collects raw pointers to the roots of the blobs that exist at construction. They are read once,
 * so after a blob is rebuilt a new DataView is needed.
 */
#include "Engine/Data/Blobs/DataView.h"

#include "Engine/Data/Blobs/LevelBlobs.h"
#include "Engine/Data/Expressions/ExpressionData.h"
#include "Engine/Data/Validators/ValidatorData.h"

namespace VORN::Engine::Data {

namespace {

template <class T>
BlobRoot<T> RootOf(const BlobData<T>* data) {
  return data == nullptr ? nullptr : data->BlobAssetReference().GetUnsafePtr();
}

}  // namespace

// The route blob is not among the arguments: WaypointBlobAssetReference stays null here and is for
// the holder to assign.
DataView::DataView(const ValidatorData* validators, const ExpressionData* expressions, const LevelBlobs* blobs) {
  if (validators != nullptr) ValidatorBlobAssetReference = RootOf(validators->GetBlobData());
  if (expressions != nullptr) ExpressionBlobAssetReference = RootOf(expressions->GetBlobData());
  if (blobs != nullptr) {
    UnitInfoBlobAssetReference = RootOf(blobs->UnitInfo.get());
    WeaponBlobAssetReference = RootOf(blobs->Weapons.get());
    BehaviorBlobAssetReference = RootOf(blobs->Behaviors.get());
    AbilityBlobAssetReference = RootOf(blobs->Abilities.get());
  }
}

}  // namespace VORN::Engine::Data
