/*
 * Resolves names to the ids and levels that blob records store. An id request goes to the
 * ReferenceResolver when one is set; otherwise the list name selects a ListKind, and the kind
 * selects the catalog or tag map to search. Upgrade levels take the same two routes, while ability
 * levels are read from the catalog set in either case.
 */
#include "Engine/Data/Blobs/BlobSharedData.h"

#include <array>
#include <stdexcept>
#include <utility>

#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Data/Catalogs/ActorData.h"
#include "Engine/Data/Catalogs/BehaviorData.h"
#include "Engine/Data/Catalogs/EffectData.h"
#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Data/Catalogs/UpgradeData.h"
#include "Engine/Data/Catalogs/WeaponData.h"
#include "Engine/Data/Expressions/ExpressionData.h"
#include "Engine/Data/Validators/ValidatorData.h"

namespace VORN::Engine::Data {

namespace {

using Detail::kLists;
using Detail::ListKind;

// A null map and an unknown name both give `missing`, so the caller cannot tell them apart.
std::int32_t IdIn(const BlobSharedData::NameIds* ids, std::string_view name, std::int32_t missing) {
  if (ids == nullptr) return missing;
  const auto it = ids->find(name);
  return it == ids->end() ? missing : it->second;
}

}  // namespace

std::int32_t BlobSharedData::GetReferenceId(std::string_view dropDownName, std::string_view dataName) const {
  if (References != nullptr) return References->GetReferenceId(dropDownName, dataName);
  const ListKind* kind = nullptr;
  // The names in kLists are distinct, so at most one entry matches and the loop needs no early
  // exit. `listKind` refers into the static table, which keeps the pointer valid after the loop.
  for (const auto& [name, listKind] : kLists) {
    if (name == dropDownName) kind = &listKind;
  }
  if (kind == nullptr) throw std::invalid_argument("Doesn't support dropdown list: " + std::string(dropDownName));
  // `set` may refer to this local, so it has to live until the switch has returned.
  const CatalogSet empty;
  const CatalogSet& set = Catalogs ? *Catalogs : empty;
  switch (*kind) {
    case ListKind::Abilities: return LiveRecordId(set.Abilities, dataName);
    case ListKind::Units: return LiveRecordId(set.Units, dataName);
    case ListKind::Behaviors: return LiveRecordId(set.Behaviors, dataName);
    case ListKind::Weapons: return LiveRecordId(set.Weapons, dataName);
    case ListKind::Effects: return LiveRecordId(set.Effects, dataName);
    case ListKind::Validators: return LiveRecordId(set.Validators, dataName);
    case ListKind::Expressions: return LiveRecordId(Expressions, dataName);
    case ListKind::Actors: return LiveRecordId(Actors, dataName);
    case ListKind::DataUpgrades: return LiveRecordId(DataUpgrades, dataName);
    case ListKind::Tags: return IdIn(TagIds, dataName, -1);
    case ListKind::Icons: return kIconId;
  }
  // Each enumerator returns above; this line serves only a value outside the enumeration.
  return 0;
}

std::int32_t BlobSharedData::GetDataUpgradeLevel(std::string_view name) const {
  if (References != nullptr) return References->GetDataUpgradeLevel(name);
  const DataUpgradeInfo* upgrade = CatalogOrEmpty(DataUpgrades).GetDataUpgrade(name);
  return upgrade ? upgrade->Proto->level() : 0;
}

// Reads the catalog even when References is set, because ReferenceResolver has no call for ability
// levels.
std::int32_t BlobSharedData::GetAbilityLevel(std::string_view name) const {
  const AbilityData& abilities = CatalogOrEmpty(Catalogs ? Catalogs->Abilities : nullptr);
  const AbilityInfo* ability = abilities.Get(name);
  return ability ? ability->Proto.level() : 0;
}

}  // namespace VORN::Engine::Data
