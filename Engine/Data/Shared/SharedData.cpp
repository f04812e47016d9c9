/*
 * Ties a loaded level's catalogs together: it numbers tags, turns record names into ids, builds
 * the blobs that jobs read and prunes unused records. The catalogs have to be filled first, and
 * CollectUsedTags has to run before the blobs are built, because tag references are answered from
 * TagDic. The blob builders receive this object as their resolver, so they call back into
 * GetReferenceId for names, and View then exposes the results through raw pointers.
 * CollectUsedResources only returns its findings: ClearUnusedData takes them as an argument, while
 * NotUsed and the accessors see them once they are stored in Used.
 */
#include "Engine/Data/Shared/SharedData.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "Engine/Data/Blobs/DataView.h"
#include "Engine/Data/Blobs/LevelBlobs.h"
#include "Engine/Data/Blobs/WaypointsBlob.h"
#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Data/Catalogs/ActorData.h"
#include "Engine/Data/Catalogs/BehaviorData.h"
#include "Engine/Data/Catalogs/EffectData.h"
#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Data/Catalogs/UpgradeData.h"
#include "Engine/Data/CultureCompare.h"
#include "Engine/Data/Shared/UsedResourceAnalyzer.h"
#include "Engine/Data/Validators/ValidatorData.h"
#include "math/Utilities/VivideUtil.h"

namespace VORN::Engine::Simulation {
namespace {

// Indexed by the numeric value of ActorResourceType, so the order here has to follow the enum's
// values.
constexpr std::array<std::string_view, 7> kResourceTypeNames = {"None", "GpuAnimation", "BeamAnimation", "ParticleAnimation",
                                                                "Sound", "PropModel", "Sprite"};

// std::tolower is undefined for negative values other than EOF, and a plain char can be negative
// for non-ASCII bytes, hence the cast.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// An empty text counts as blank too, since all_of holds over no characters.
bool IsBlank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
}

// The kinds of record a drop-down list draws from. A new kind needs at least one row in kDropDowns
// and its own case in GetReferenceId.
enum class DropDown { Ability, Unit, Weapon, Behavior, Effect, Actor, Mover, Validator, Expression, Waypoint, SpawnPattern,
                      SpawnGroup, DataUpgrade, Tag, Icon };

struct DropDownRow {
  std::string_view name;
  DropDown list;
};

// The names are keys compared byte for byte, so their spelling has to match what callers pass.
// Variants such as WithNull share one kind because the id lookup is the same for them.
constexpr DropDownRow kDropDowns[] = {
    {"SupportedAbilityNames", DropDown::Ability},
    {"SupportedAbilityNamesWithNull", DropDown::Ability},
    {"SupportedAbilityNamesWithNullWithTemplate", DropDown::Ability},
    {"SupportedAbilityListNames", DropDown::Ability},
    {"SupportedBaseUnitNames", DropDown::Unit},
    {"SupportedBaseUnitNamesWithNull", DropDown::Unit},
    {"SupportedWeaponNames", DropDown::Weapon},
    {"SupportedWeaponNamesWithNull", DropDown::Weapon},
    {"SupportedWeaponNamesWithNullWithTemplate", DropDown::Weapon},
    {"SupportedWeaponListNames", DropDown::Weapon},
    {"SupportedBehaviorNames", DropDown::Behavior},
    {"SupportedBehaviorNamesWithNull", DropDown::Behavior},
    {"SupportedBehaviorNamesWithNullWithTemplate", DropDown::Behavior},
    {"SupportedEffectListNames", DropDown::Effect},
    {"SupportedEffectListNamesWithNull", DropDown::Effect},
    {"SupportedActorListNamesWithNull", DropDown::Actor},
    {"SupportedMoverNames", DropDown::Mover},
    {"SupportedMoverNamesWithNull", DropDown::Mover},
    {"SupportedValidatorNames", DropDown::Validator},
    {"SupportedValidatorNamesWithNull", DropDown::Validator},
    {"SupportedExpressionNames", DropDown::Expression},
    {"SupportedWaypointNameList", DropDown::Waypoint},
    {"SupportedSpawnPatterListNames", DropDown::SpawnPattern},
    {"SupportedSpawnPatternGroupNames", DropDown::SpawnGroup},
    {"SupportedDataUpgrades", DropDown::DataUpgrade},
    {"SupportedTagNames", DropDown::Tag},
    {"SupportedInGameIcons", DropDown::Icon},
};

// The list names fall in distinct slots of a 64-slot table by their length and their 10th and
// 11th characters. The table is built while compiling: a list name that is too short or shares a
// slot with another stops the build here.
constexpr std::size_t kDropDownSlotMinLength = 11;
// Reads name[10], so the caller checks kDropDownSlotMinLength first. For "SupportedMoverNames" the
// length is 19 and the characters are 'M' (77) and 'o' (111): 171 + 308 + 111 = 590, and 590 & 63
// gives slot 14. The WithNull variant is 8 longer, which adds 72 and lands in slot 22.
constexpr std::size_t DropDownSlot(std::string_view name) {
  return (name.size() * 9 + static_cast<unsigned char>(name[9]) * 4U + static_cast<unsigned char>(name[10])) & 63U;
}
// Each entry is an index into kDropDowns, or -1 for a slot that no list name falls in.
constexpr std::array<int, 64> kDropDownSlots = [] {
  std::array<int, 64> table{};
  table.fill(-1);
  for (std::size_t i = 0; i < std::size(kDropDowns); ++i) {
    const std::string_view name = kDropDowns[i].name;
    // The length test has to stand first: it short-circuits before DropDownSlot would read past a
    // short name. A name listed twice is caught as well, because it meets its own slot already
    // filled.
    if (name.size() < kDropDownSlotMinLength || table[DropDownSlot(name)] >= 0) {
      throw std::logic_error("Two drop-down lists share a lookup slot.");
    }
    table[DropDownSlot(name)] = static_cast<int>(i);
  }
  return table;
}();

}  // namespace

// A value outside the table yields "None". A negative one is covered by the same test, since the
// conversion to size_t makes it huge.
std::string_view ToString(ActorResourceType type) {
  const auto index = static_cast<std::size_t>(type);
  return index < kResourceTypeNames.size() ? kResourceTypeNames[index] : "None";
}

// The first differing byte decides, compared as unsigned so that non-ASCII bytes sort after ASCII
// ones. If one text is a prefix of the other, the shorter comes first: "Fire" and "fire" are
// equivalent, and both precede "fire2".
bool OrdinalIgnoreCaseLess::operator()(std::string_view a, std::string_view b) const noexcept {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(Lower(a[i]));
    const auto y = static_cast<unsigned char>(Lower(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

// Every catalog starts as a default-constructed object instead of null, because methods such as
// CollectUsedTags and ClearUnusedData dereference these pointers without a check. Blobs,
// WaypointsBlobData and Used stay null until something fills them.
SharedData::SharedData()
    : PlayerData(std::make_shared<Data::PlayerData>()),
      AbilityData(std::make_shared<Data::AbilityData>()),
      UnitTypeData(std::make_shared<Data::UnitTypeData>()),
      ActorData(std::make_shared<Data::ActorData>()),
      WeaponData(std::make_shared<Data::WeaponData>()),
      EffectData(std::make_shared<Data::EffectData>()),
      UnitSpawnPatternData(std::make_shared<Data::UnitSpawnPatternData>()),
      WaypointsData(std::make_shared<Data::WaypointsData>()),
      SpawnWaveData(std::make_shared<Data::SpawnData>()),
      BehaviorData(std::make_shared<Data::BehaviorData>()),
      UpgradeData(std::make_shared<Data::UpgradeData>()),
      DataUpgradeData(std::make_shared<Data::DataUpgradeData>()),
      MoverData(std::make_shared<Data::MoverData>()),
      ValidatorData(std::make_shared<Data::ValidatorData>()),
      ExpressionData(std::make_shared<Data::ExpressionData>()),
      ActorEventMacroData(std::make_shared<Data::ActorEventMacroData>()),
      SpawnGroupPatternData(std::make_shared<Data::SpawnGroupPatternData>()) {}

SharedData::~SharedData() = default;

// Emptying a std::function destroys its target along with whatever that captured. The store
// callbacks go together with the save, map entry and ad ones, while the catalogs, blobs and
// settings stay readable for other holders of this object.
void SharedData::Dispose() {
  CommitMapSaveData = nullptr;
  SetMapEntry = nullptr;
  IsAdsReady = nullptr;
  ShowAds = nullptr;
  InitializeInAppPurchase = nullptr;
  PurchaseIapProduct = nullptr;
  GetIapProductLocalizedPrice = nullptr;
}

bool SharedData::LogTimeData() {
  // This program is never the editor nor a desktop player of the original kind: only the flag.
  return VivideUtil::Logging::EnableDebugLog().Value();
}

// The set borrows raw pointers and keeps nothing alive. It has to be taken again after one of the
// catalog fields is given another object.
Data::CatalogSet SharedData::Catalogs() const {
  Data::CatalogSet set;
  set.Validators = ValidatorData.get();
  set.Units = UnitTypeData.get();
  set.UnitSpawnPatterns = UnitSpawnPatternData.get();
  set.Abilities = AbilityData.get();
  set.Weapons = WeaponData.get();
  set.Behaviors = BehaviorData.get();
  set.Effects = EffectData.get();
  set.Waypoints = WaypointsData.get();
  set.SpawnGroups = SpawnGroupPatternData.get();
  set.Movers = MoverData.get();
  return set;
}

void SharedData::CollectUsedTags() {
  auto tags = std::make_shared<TagDictionary>();
  // Sorting before numbering makes the ids depend on the names alone, not on which catalog
  // mentioned a tag first.
  std::set<std::string, Data::CultureLess> sorted;
  for (const auto* used : {&BehaviorData->UsedTags(), &EffectData->UsedTags(), &UnitTypeData->UsedTags()}) {
    sorted.insert(used->begin(), used->end());
  }
  // The trigger settings are optional; without them only the catalogs contribute tags.
  if (TriggerSettings != nullptr) sorted.insert(TriggerSettings->used_tags().begin(), TriggerSettings->used_tags().end());
  // The loop increments before it assigns, so the first tag gets 2 and id 1 is never handed out.
  // With "Air", "air" and "Boss", whichever spelling of "air" sorts first gets 2, the other is
  // skipped, and "Boss" gets 3.
  std::int32_t counter = 1;
  for (const std::string& name : sorted) {
    if (name.empty() || IsBlank(name)) continue;
    // A name equal to an earlier one but for letter case has that one's key: skipped without
    // using an id, so that ids stay consecutive and the tag system's "count + 1" stays free.
    if (tags->count(name) != 0) continue;
    tags->emplace(name, ++counter);
  }
  (*tags)[""] = 0;
  // The new dictionary replaces the old one only when complete. The old one is not modified, so
  // another holder of its shared pointer keeps consistent ids.
  TagDic = std::move(tags);
}

// Leaves Used untouched; the result takes effect for NotUsed and the accessors only after it is
// assigned there.
std::shared_ptr<const SharedData::UsedData> SharedData::CollectUsedResources(
    const std::optional<std::vector<std::string>>& additionalUsedUnits) const {
  UsedResourceAnalayzer analyzer(*this);
  return std::make_shared<const UsedData>(analyzer.Analyze(additionalUsedUnits));
}

// Works from the argument, not from Used, so the analysis must have finished over the full
// catalogs beforehand. Catalogs not named here, such as movers and validators, keep all their
// records.
void SharedData::ClearUnusedData(const UsedData& used, bool /*backgroundMode*/) {
  // Memory is reclaimed as the records go; there is no separate collection pass to skip.
  UnitTypeData->ClearUnusedData(used.UsedUnits);
  AbilityData->ClearUnusedData(used.UsedAbilities);
  WeaponData->ClearUnusedData(used.UsedWeapons);
  EffectData->ClearUnusedData(used.UsedEffects);
  BehaviorData->ClearUnusedData(used.UsedBehaviors);
  ActorData->ClearUnusedData(used.UsedActors);
}

std::int32_t SharedData::GetReferenceId(std::string_view dropDownName, std::string_view dataName) const {
  // Every blob reference asks here, most with an empty name, so finding the list is most of the
  // cost: one slot of kDropDownSlots, then the slot's name compared whole (size, then bytes, kept
  // inline here), so only a listed name is accepted.
  const int slot = dropDownName.size() < kDropDownSlotMinLength ? -1 : kDropDownSlots[DropDownSlot(dropDownName)];
  // A name that is too short and a name whose slot is empty both arrive here as -1 and end in the
  // exception below.
  const DropDownRow* const row = slot < 0 ? nullptr : &kDropDowns[slot];
  // The slot alone proves nothing, because unlisted names can share it. "SupportedModelNames" also
  // has 19 characters and 'M', 'o' in the tested places, so it reaches the mover row in slot 14
  // and is rejected only by the byte comparison.
  if (row == nullptr || row->name.size() != dropDownName.size() ||
      std::memcmp(row->name.data(), dropDownName.data(), dropDownName.size()) != 0) {
    throw std::invalid_argument("Doesn't support dropdown list: " + std::string(dropDownName));
  }
  switch (row->list) {
    case DropDown::Ability: return Data::LiveRecordId(AbilityData.get(), dataName);
    case DropDown::Unit: return Data::LiveRecordId(UnitTypeData.get(), dataName);
    case DropDown::Weapon: return Data::LiveRecordId(WeaponData.get(), dataName);
    case DropDown::Behavior: return Data::LiveRecordId(BehaviorData.get(), dataName);
    case DropDown::Effect: return Data::LiveRecordId(EffectData.get(), dataName);
    case DropDown::Mover: return Data::LiveRecordId(MoverData.get(), dataName);
    case DropDown::Waypoint: return Data::LiveRecordId(WaypointsData.get(), dataName);
    case DropDown::SpawnPattern: return Data::LiveRecordId(UnitSpawnPatternData.get(), dataName);
    case DropDown::SpawnGroup: return Data::LiveRecordId(SpawnGroupPatternData.get(), dataName);
    case DropDown::DataUpgrade: return Data::LiveRecordId(DataUpgradeData.get(), dataName);
    case DropDown::Actor: return Data::LiveRecordId(ActorData.get(), dataName);
    case DropDown::Validator: return Data::LiveRecordId(ValidatorData.get(), dataName);
    case DropDown::Expression: return Data::LiveRecordId(ExpressionData.get(), dataName);
    // The lookup ignores letter case, so both spellings of a tag give one id. An unknown tag gives
    // -1, which stays distinct from the 0 that CollectUsedTags stores for the empty name.
    case DropDown::Tag: {
      auto it = TagDic->find(dataName);
      return it == TagDic->end() ? -1 : it->second;
    }
    // Every icon name gets the same constant; dataName is not looked at.
    case DropDown::Icon: return Data::BlobSharedData::kIconId;
  }
  // Reached only for a value outside the enum, since each enumerator returns above.
  return 0;
}

// An upgrade that is not found reads as level 0 and is not reported as an error.
std::int32_t SharedData::GetDataUpgradeLevel(std::string_view name) const {
  const Data::DataUpgradeInfo* upgrade = DataUpgradeData->GetDataUpgrade(name);
  return upgrade == nullptr ? 0 : upgrade->Proto->level();
}

void SharedData::BuildBlobData() {
  // Both results are cleared before any building, so an exception below cannot leave blobs of
  // earlier catalogs in place.
  Blobs = nullptr;
  WaypointsBlobData = nullptr;
  const Data::CatalogSet catalogs = Catalogs();
  // blobShared stores the address of catalogs, so that local has to live until the last builder
  // has returned.
  const Data::BlobSharedData blobShared = BlobLookup(catalogs);
  std::shared_ptr<const Data::BlobData<Data::WaypointsBlob>> waypoints = Data::BuildWaypointsBlob(*WaypointsData, blobShared);
  auto blobs = std::make_shared<Data::LevelBlobs>();
  blobs->BuildBlobData(blobShared, ValidatorData.get(), ExpressionData.get());
  // Publishing waits until both builds are done, and moving the shared pointers cannot throw, so
  // the two fields change together.
  WaypointsBlobData = std::move(waypoints);
  Blobs = std::move(blobs);
}

void SharedData::BuildWaypointsBlobData() {
  // Only the route blob is dropped. If the rebuild throws, Blobs remains set, yet View returns an
  // empty view because it requires both.
  WaypointsBlobData = nullptr;
  const Data::CatalogSet catalogs = Catalogs();
  WaypointsBlobData = Data::BuildWaypointsBlob(*WaypointsData, BlobLookup(catalogs));
}

// Keeps a pointer to the argument, so the caller has to pass a named set that outlives the result,
// not a temporary.
Data::BlobSharedData SharedData::BlobLookup(const Data::CatalogSet& catalogs) const {
  Data::BlobSharedData blobShared;
  blobShared.Catalogs = &catalogs;
  blobShared.References = this;
  return blobShared;
}

// The view owns nothing: its pointers hold only while the catalogs and blobs behind them live, so
// take a fresh one after a rebuild.
Data::DataView SharedData::View() const {
  if (!Blobs || !WaypointsBlobData) return {};
  Data::DataView view(ValidatorData.get(), ExpressionData.get(), Blobs.get());
  view.WaypointBlobAssetReference = WaypointsBlobData->BlobAssetReference().GetUnsafePtr();
  return view;
}

// True needs both conditions: a sound listed in Available.SoundNames but missing from the used set
// gives true, while one that is used, or that the app does not have, gives false. None and Sprite
// never give true. While Used is null, every available resource of the other types counts as not
// used.
bool SharedData::NotUsed(const ActorResource& resource) const {
  const auto& used = UsedResources();
  if (auto it = used.find(resource.ResourceType); it != used.end() && it->second.count(resource.Name) != 0) return false;
  switch (resource.ResourceType) {
    case ActorResourceType::GpuAnimation: return Available.GpuAnimationNames.count(resource.Name) != 0;
    case ActorResourceType::BeamAnimation: return Available.BeamAnimationNames.count(resource.Name) != 0;
    case ActorResourceType::ParticleAnimation: return Available.ParticleAnimationNames.count(resource.Name) != 0;
    case ActorResourceType::Sound: return Available.SoundNames.count(resource.Name) != 0;
    case ActorResourceType::PropModel: return Available.PropModelNames.count(resource.Name) != 0;
    case ActorResourceType::None:
    case ActorResourceType::Sprite: return false;
  }
  return false;
}

// The static empty set lets callers hold a reference even before an analysis is stored. A
// reference into *Used is valid only as long as that object is kept alive.
const SharedData::UsedData& SharedData::UsedOrEmpty() const {
  static const UsedData empty;
  return Used ? *Used : empty;
}

}  // namespace VORN::Engine::Simulation
