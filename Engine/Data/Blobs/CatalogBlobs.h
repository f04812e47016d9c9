#pragma once
// The blob records of the unit-type, ability, weapon and behaviour catalogs, built from the
// catalogs' records in id order: slot 0 and pruned ids stay all zero.

#include <memory>

#include "Engine/Data/Blobs/BlobData.h"
#include "Engine/Data/Blobs/UnitInfoBlob.h"
#include "Engine/Data/ProtoBlobAsset/AbilityBlob.h"
#include "Engine/Data/ProtoBlobAsset/BehaviorBlob.h"
#include "Engine/Data/ProtoBlobAsset/WeaponBlob.h"

namespace VORN::Engine::Data {

class UnitTypeData;
class AbilityData;
class WeaponData;
class BehaviorData;

std::unique_ptr<BlobData<UnitInfoBlob>> BuildUnitTypeBlob(const UnitTypeData& units, const BlobSharedData& sharedData);
std::unique_ptr<BlobData<ProtoBlobAsset::Ability>> BuildAbilityBlob(const AbilityData& abilities, const BlobSharedData& sharedData);
std::unique_ptr<BlobData<ProtoBlobAsset::Weapon>> BuildWeaponBlob(const WeaponData& weapons, const BlobSharedData& sharedData);
std::unique_ptr<BlobData<ProtoBlobAsset::Behavior>> BuildBehaviorBlob(const BehaviorData& behaviors,
                                                                      const BlobSharedData& sharedData);

}  // namespace VORN::Engine::Data
