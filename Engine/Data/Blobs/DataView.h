#pragma once
// The blob records a job reads, bundled: one non-owning pointer to the root of each of the seven
// catalog blobs of a level. A job reads the record of id n as Items[n] of the matching root, with
// no lookup by name.
//
// Lifetime: DataView owns nothing. The blocks belong to the catalogs' BlobData (LevelBlobs for
// the unit-type, weapon, behaviour and ability blobs; the level's route blob beside the route
// catalog), so no DataView, and no job holding one,
// may outlive the catalogs it was made from. A null pointer reads as a catalog without a blob;
// Item() then gives null for every id.

#include <cstdint>

#include "Engine/Data/Blobs/BlobData.h"
#include "Engine/Data/Blobs/UnitInfoBlob.h"
#include "Engine/Data/Blobs/WaypointsBlob.h"
#include "Engine/Data/ProtoBlobAsset/AbilityBlob.h"
#include "Engine/Data/ProtoBlobAsset/BehaviorBlob.h"
#include "Engine/Data/ProtoBlobAsset/ExpressionBlob.h"
#include "Engine/Data/ProtoBlobAsset/ValidatorBlob.h"
#include "Engine/Data/ProtoBlobAsset/WeaponBlob.h"

namespace VORN::Engine::Data {

class ValidatorData;
class ExpressionData;
struct LevelBlobs;

template <class T>
using BlobRoot = const typename BlobData<T>::Container*;

struct DataView {
  BlobRoot<ProtoBlobAsset::Validator> ValidatorBlobAssetReference = nullptr;
  BlobRoot<ProtoBlobAsset::ValidatorExpressions::Expression> ExpressionBlobAssetReference = nullptr;
  BlobRoot<UnitInfoBlob> UnitInfoBlobAssetReference = nullptr;
  BlobRoot<WaypointsBlob> WaypointBlobAssetReference = nullptr;
  BlobRoot<ProtoBlobAsset::Weapon> WeaponBlobAssetReference = nullptr;
  BlobRoot<ProtoBlobAsset::Behavior> BehaviorBlobAssetReference = nullptr;
  BlobRoot<ProtoBlobAsset::Ability> AbilityBlobAssetReference = nullptr;

  DataView() = default;
  // Copies the references of the blobs built so far; catalogs given as null, or not built yet,
  // leave their reference null.
  DataView(const ValidatorData* validators, const ExpressionData* expressions, const LevelBlobs* blobs);

  // The record of `id` in `root`, or null when the root is null or the id lies outside it
  // (ids come from data and from peers, so they are checked here rather than trusted).
  template <class T>
  static const T* Item(const typename BlobData<T>::Container* root, std::int32_t id) noexcept {
    if (root == nullptr || id < 0 || id >= root->Items.Length()) return nullptr;
    return root->Items.GetUnsafePtr() + id;
  }
  // The number of records of `root`, slot 0 included; 0 for a null root.
  template <class Root>
  static std::int32_t Length(const Root* root) noexcept {
    return root == nullptr ? 0 : root->Items.Length();
  }
};

}  // namespace VORN::Engine::Data
