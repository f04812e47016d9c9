#pragma once
// What building the blob records asks of a level's shared data: the catalog id of a name through
// a named list, and the levels that a few value records store.
//
// Holds pointers only; the catalogs and the tag table it names must outlive it. A null
// pointer reads as a catalog that holds no record.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "Engine/Data/Catalogs/CatalogSet.h"

namespace VORN::Engine::Data {

class DataUpgradeData;
class ExpressionData;

// The level's own name lookup. When BlobSharedData has one, every id and level it gives comes from
// here, so that the blobs and the rest of the engine resolve a name (a tag name in any letter
// case included) to the same id.
class ReferenceResolver {
 public:
  virtual ~ReferenceResolver() = default;
  virtual std::int32_t GetReferenceId(std::string_view dropDownName, std::string_view dataName) const = 0;
  virtual std::int32_t GetDataUpgradeLevel(std::string_view name) const = 0;
};

namespace Detail {

enum class ListKind { Abilities, Units, Behaviors, Weapons, Effects, Validators, Expressions, Actors, DataUpgrades, Tags, Icons };

// The named lists that BlobSharedData resolves without a ReferenceResolver.
inline constexpr std::array<std::pair<std::string_view, ListKind>, 16> kLists{{
    {"SupportedAbilityListNames", ListKind::Abilities},
    {"SupportedAbilityNamesWithNullWithTemplate", ListKind::Abilities},
    {"SupportedBaseUnitNames", ListKind::Units},
    {"SupportedBaseUnitNamesWithNull", ListKind::Units},
    {"SupportedBehaviorNames", ListKind::Behaviors},
    {"SupportedBehaviorNamesWithNullWithTemplate", ListKind::Behaviors},
    {"SupportedWeaponListNames", ListKind::Weapons},
    {"SupportedWeaponNamesWithNullWithTemplate", ListKind::Weapons},
    {"SupportedEffectListNames", ListKind::Effects},
    {"SupportedEffectListNamesWithNull", ListKind::Effects},
    {"SupportedValidatorNames", ListKind::Validators},
    {"SupportedExpressionNames", ListKind::Expressions},
    {"SupportedActorListNamesWithNull", ListKind::Actors},
    {"SupportedDataUpgrades", ListKind::DataUpgrades},
    {"SupportedTagNames", ListKind::Tags},
    {"SupportedInGameIcons", ListKind::Icons},
}};

}  // namespace Detail

// The name of a list of catalog records (every list of Detail::kLists but the tag and icon
// lists), checked while compiling. In such a list the empty name is id 0 for the level's resolver
// and for the catalogs alike, which lets GetRecordId answer it without a lookup.
class RecordList {
 public:
  consteval RecordList(const char* name) : m_name(name) {  // NOLINT(google-explicit-constructor)
    bool listed = false;
    for (const auto& [listName, kind] : Detail::kLists) {
      if (listName == m_name && kind != Detail::ListKind::Tags && kind != Detail::ListKind::Icons) listed = true;
    }
    if (!listed) throw "not the name of a list of catalog records";
  }
  constexpr std::string_view Name() const { return m_name; }

 private:
  std::string_view m_name;
};

struct BlobSharedData {
  using NameIds = std::map<std::string, std::int32_t, std::less<>>;

  // The id of every name of the in-game icon list: icons have no catalog.
  static constexpr std::int32_t kIconId = -1;

  const CatalogSet* Catalogs = nullptr;
  const ActorData* Actors = nullptr;
  const DataUpgradeData* DataUpgrades = nullptr;
  const NameIds* TagIds = nullptr;         // the level's used tags and their ids
  const ExpressionData* Expressions = nullptr;
  // When set, GetReferenceId and GetDataUpgradeLevel ask it and ignore the pointers above.
  const ReferenceResolver* References = nullptr;

  // The catalog id of `dataName` in the catalog `dropDownName` selects: 0 when no record bears
  // the name (the empty name and pruned records included), -1 for a tag the level does not use
  // and for every icon name. Raises std::invalid_argument "Doesn't support dropdown list: " and
  // the list name for a list it does not know.
  std::int32_t GetReferenceId(std::string_view dropDownName, std::string_view dataName) const;
  // GetReferenceId in a list of catalog records; most references of a definition are left
  // empty, and those give 0 here without asking the resolver.
  std::int32_t GetRecordId(RecordList list, std::string_view dataName) const {
    return dataName.empty() ? 0 : GetReferenceId(list.Name(), dataName);
  }
  // The `level` of the named data upgrade; 0, with the upgrade catalog's message, when none.
  std::int32_t GetDataUpgradeLevel(std::string_view name) const;
  // The `level` of the named ability's definition; 0 when the ability catalog holds no record of
  // that name (a name that is not a key also logs the catalog's lookup message).
  std::int32_t GetAbilityLevel(std::string_view name) const;
};

}  // namespace VORN::Engine::Data
