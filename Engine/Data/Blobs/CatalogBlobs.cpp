/*
 * Turns four catalogs into blobs by the same two steps. SourceList lays out pointers to the items
 * in a vector indexed by id, then BlobData::Build runs the record type's static Build on each
 * entry that is not null. The pointers are borrowed from the catalog, so its records must stay in
 * place until Build returns.
 */
#include "Engine/Data/Blobs/CatalogBlobs.h"

#include <vector>

#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Data/Catalogs/BehaviorData.h"
#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Data/Catalogs/WeaponData.h"

namespace VORN::Engine::Data {

namespace {

// The catalog's records by id with `source(record)` as item; slot 0 and pruned slots null.
template <class Catalog, class Select>
auto SourceList(const Catalog& catalog, Select source) {
  const auto records = catalog.GetCopyAsList(true);
  // The decltype operand is not evaluated, so an empty list or a null slot 0 is never dereferenced
  // here.
  std::vector<decltype(source(*records[0]))> items(records.size(), nullptr);
  // Starting at 1 keeps slot 0 null even if the catalog holds a record there: records {r0, r1,
  // null, r3} give {null, p1, null, p3}.
  for (size_t id = 1; id < records.size(); ++id) {
    if (records[id] != nullptr) items[id] = source(*records[id]);
  }
  return items;
}

}  // namespace

std::unique_ptr<BlobData<UnitInfoBlob>> BuildUnitTypeBlob(const UnitTypeData& units, const BlobSharedData& sharedData) {
  // The lambda returns its parameter's address, so it must take the record by reference; a copy
  // would leave a dangling pointer.
  const auto source = SourceList(units, [](const UnitInfo& unit) { return &unit; });
  return BlobData<UnitInfoBlob>::Build(source, sharedData, &UnitInfoBlob::Build);
}

std::unique_ptr<BlobData<ProtoBlobAsset::Ability>> BuildAbilityBlob(const AbilityData& abilities,
                                                                    const BlobSharedData& sharedData) {
  const auto source = SourceList(abilities, [](const AbilityInfo& ability) { return &ability.Proto; });
  return BlobData<ProtoBlobAsset::Ability>::Build(source, sharedData, &ProtoBlobAsset::Ability::Build);
}

std::unique_ptr<BlobData<ProtoBlobAsset::Weapon>> BuildWeaponBlob(const WeaponData& weapons, const BlobSharedData& sharedData) {
  // Proto is itself a pointer here; a record whose Proto is null therefore leaves its slot zeroed,
  // like a pruned one.
  const auto source = SourceList(weapons, [](const WeaponInfo& weapon) { return weapon.Proto; });
  return BlobData<ProtoBlobAsset::Weapon>::Build(source, sharedData, &ProtoBlobAsset::Weapon::Build);
}

std::unique_ptr<BlobData<ProtoBlobAsset::Behavior>> BuildBehaviorBlob(const BehaviorData& behaviors,
                                                                      const BlobSharedData& sharedData) {
  const auto source = SourceList(behaviors, [](const BehaviorInfo& behavior) { return behavior.Proto; });
  return BlobData<ProtoBlobAsset::Behavior>::Build(source, sharedData, &ProtoBlobAsset::Behavior::Build);
}

}  // namespace VORN::Engine::Data
