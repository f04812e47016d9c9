/*
 * Loads ability definitions into records numbered from 1 and then ties them to the other catalogs.
 * Load copies the fields and keeps references as names with id 0, except families, which it can
 * number by itself. Validate fills in the effect and validator ids, so it has to run after Load
 * and once those catalogs hold their records.
 */
#include "Engine/Data/Catalogs/AbilityData.h"

#include <algorithm>

#include "Engine/Data/Catalogs/CatalogSet.h"
#include "Engine/Data/Validators/ValidatorData.h"
#include "Engine/Data/Catalogs/EffectData.h"
#include "platform/log/Log.h"
#include "vorn/engine/data.pb.h"

namespace VORN::Engine::Data {

namespace pb = vorn::engine::proto;
using Common::FixedPointMath::FP;
using Platform::Log;

// "TowerMorph A" passes on its prefix alone. "Tower A Enhance 2" passes the second test, while
// "Tower A Enhance Max" fails it because of " Max".
bool AbilityInfo::CheckIsTowerUpgrade() const {
  const std::string_view name = Name;
  if (name.starts_with("TowerMorph ")) return true;
  return name.starts_with("Tower ") && name.find(" Enhance ") != std::string_view::npos &&
         name.find(" Max") == std::string_view::npos;
}

bool AbilityInfo::Validate(const CatalogSet& /*sharedData*/) {
  IsTowerUpgrade = CheckIsTowerUpgrade();
  const auto& tags = Proto.ability_tags();
  // The whole tag must match, letter case included.
  LockType = std::find(tags.begin(), tags.end(), "tower_enhance2") != tags.end() ? 1 : 0;
  return true;
}

AbilityData::AbilityData() { ResetContainers(std::make_shared<AbilityInfo>()); }

void AbilityData::Load(const pb::DataFile& fileProto) {
  ResetContainers(std::make_shared<AbilityInfo>(), fileProto.abilities_size());
  std::set<std::string, std::less<>> families;
  std::int32_t id = 1;
  for (const auto& definition : DefinitionsInIdOrder(fileProto.abilities())) {
    const pb::Ability& d = *definition.proto;
    auto ability = std::make_shared<AbilityInfo>();
    ability->Name = definition.name;
    // GetAbilityName uses the id as an index into DataList, so ids have to be handed out in the
    // same order as the Append calls below.
    ability->Id = id++;
    // An unset cast or ability type gets its default only in these fields. Proto keeps the raw
    // value, and Proto is what the blob build reads.
    ability->CastType = d.cast_type() == pb::Ability::NONE_CAST_TYPE ? pb::Ability::MANUAL : d.cast_type();
    ability->Type = d.ability_type() == pb::Ability::NONE_ABILITY_TYPE ? pb::Ability::INSTANT : d.ability_type();
    ability->Priority = d.priority();
    ability->EffectRef = DataReference(d.effect(), 0);
    ability->CriticalEffectRef = DataReference(d.critical_effect(), 0);
    ability->CriticalChance = FP(d.critical_chance());
    ability->UseUnitCostDifference = d.use_unit_cost_difference();
    ability->AddToUnitCost = d.add_to_unit_cost();
    ability->TargetRangeMode = d.target_range_mode();
    ability->AbilityTags.assign(d.ability_tags().begin(), d.ability_tags().end());
    ability->IsRallyAbility = d.is_rally_ability();
    // The set drops repeated names; ids must wait until every definition has been seen, since a
    // later family may sort before an earlier one.
    if (!d.family().empty()) {
      families.insert(d.family());
      ability->AbilityFamily = DataReference(d.family(), 0);
    }
    if (d.has_stats()) {
      ability->PrepTime = FP(d.stats().prep_time());
      ability->FinishTime = FP(d.stats().finish_time());
      ability->Period = FP(d.stats().cooldown());
      ability->Range = FP(d.stats().range());
      ability->Arc = FP(d.stats().arc());
      ability->MaxCharge = d.stats().max_charge();
    }
    for (const std::string& validator : d.validators()) ability->ValidatorRefs.emplace_back(validator, 0);
    if (d.has_cost()) {
      ability->HealthCost = d.cost().health();
      ability->ManaCost = d.cost().mana();
      ability->GoldCost = d.cost().gold();
    }
    ability->Proto = d;
    // The copy is the record's: its filter outlives the data file.
    ability->TargetFilter = &ability->Proto.target_filter();
    Append(definition.name, std::move(ability));
  }
  // Families get ids 1..k in name order.
  const auto familyIds = NumberNames(families);
  for (size_t i = 1; i < DataList.size(); ++i) {
    AbilityInfo& ability = *DataList[i];
    // The find cannot miss, as each non-empty family name was inserted above. Families "b", "a",
    // "b" give a = 1 and b = 2.
    if (!ability.AbilityFamily.Name().empty()) ability.AbilityFamily.SetId(familyIds.find(ability.AbilityFamily.Name())->second);
  }
}

// A failed ability does not stop the pass, so one run reports the failures of the whole catalog.
// Its `continue` also skips the steps further down, which leaves validator ids, IsTowerUpgrade and
// LockType as they were.
bool AbilityData::Validate(const CatalogSet& sharedData) {
  const EffectData& effects = CatalogOrEmpty(sharedData.Effects);
  bool result = true;
  for (size_t i = 1; i < DataList.size(); ++i) {
    AbilityInfo* ability = DataList[i].get();
    if (ability == nullptr) continue;
    // The failure message, built only for a failure.
    const auto failed = [ability] { return "Ability Data Validation Failed:Ability Name <" + ability->Name + ">."; };
    const EffectBase* effect = effects.GetEffect(ability->EffectRef.Name());
    if (effect == nullptr) {
      Log::Error(failed());
      result = false;
      continue;
    }
    ability->EffectRef.SetId(effect->EffectId);
    // The critical effect is optional, so an empty name is passed over. A name that does not
    // resolve fails the ability, although EffectRef already has its id by then.
    if (!ability->CriticalEffectRef.Name().empty()) {
      const EffectBase* critical = effects.GetEffect(ability->CriticalEffectRef.Name());
      if (critical == nullptr) {
        Log::Error(failed());
        result = false;
        continue;
      }
      ability->CriticalEffectRef.SetId(critical->EffectId);
      auto isMorph = [](const EffectBase& e) {
        return e.GetEffectType() == EffectType::Morph || e.GetEffectType() == EffectType::MorphTroop;
      };
      // This combination is only warned about; the result stays true.
      if (isMorph(*effect) || isMorph(*critical)) {
        Log::Warning("Ability <" + ability->Name +
                     "> Validation Failed: ability with critical hit has poor support for morph effect. The ability "
                     "may not function as expected.");
      }
    }
    // A rally effect, alone or inside a set, turns the flag on; nothing here turns off a flag that
    // came from the data.
    if (effect->GetEffectType() == EffectType::SetRallyPoint ||
        (effect->GetEffectType() == EffectType::Set && effect->HasEffectType(EffectType::SetRallyPoint))) {
      ability->IsRallyAbility = true;
    }
    for (DataReference& validator : ability->ValidatorRefs) {
      // The result of this lookup does not affect the return value; without a validator catalog
      // the id becomes 0.
      validator.SetId(sharedData.Validators ? sharedData.Validators->GetValidatorId(validator.Name()) : 0);
    }
    ability->Validate(sharedData);
  }
  return result;
}

std::int32_t AbilityData::GetAbilityId(std::string_view name) const {
  AbilityInfo* ability = nullptr;
  // An unknown name is logged, whereas a known name whose record is null gives 0 silently.
  if (!TryGet(name, ability)) {
    Log::Error("Ability Data Error: Invalid name <" + std::string(name) + "> to get ability.");
    return 0;
  }
  return ability ? ability->Id : 0;
}

std::string AbilityData::GetAbilityName(std::int32_t id) const {
  // With a Count() of 4, ids 1 to 3 are looked up; 0, negative ids, 4 and above, and null slots
  // give an empty string.
  if (id <= 0 || id >= Count() || DataList[static_cast<size_t>(id)] == nullptr) return std::string();
  return DataList[static_cast<size_t>(id)]->Name;
}

}  // namespace VORN::Engine::Data
