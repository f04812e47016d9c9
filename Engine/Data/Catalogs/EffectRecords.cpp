/*
 * Derives the run-time fields of effect records from the definition in force and turns names into
 * record pointers or ids. NewEffectRecord picks the class for a kind while the catalog loads;
 * EffectBase::Validate later calls that class's BuildDataAndReferences, after loading and again
 * whenever upgrades are applied or cleared. A build can therefore meet a record that is already
 * filled, and overwrites or resets old results. The helpers in the unnamed namespace do the shared
 * lookups; a failed lookup appends a line to the output and makes the result false, while the
 * record's other names are still checked.
 */
#include "Engine/Data/Catalogs/EffectRecords.h"

#include <algorithm>

#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Data/Catalogs/BehaviorData.h"
#include "Engine/Data/Catalogs/CatalogSet.h"
#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Data/Catalogs/UpgradeData.h"
#include "Engine/Data/Catalogs/WaypointsData.h"
#include "Engine/Data/Validators/ValidatorData.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Data {

namespace pb = vorn::engine::proto;
using Common::FixedPointMath::FP;
using Common::FixedPointMath::FVector;
using Platform::Log;

namespace {

// During validation the effect catalog puts itself into the set when the caller named none, so
// links normally resolve among the records being built.
const EffectData& Effects(const CatalogSet& sharedData) { return CatalogOrEmpty(sharedData.Effects); }

// An effect link by name, for every name (the empty one included).
bool Resolve(const CatalogSet& sharedData, const std::string& name, EffectBase*& link, const EffectBase& self,
             std::string& output) {
  // The record passes itself as the error context, so its DebugName opens the error line. A failed
  // lookup leaves the link null.
  return Effects(sharedData).ResolveEffect(name, link, self, output);
}

// An effect link for a non-empty name; the empty name leaves the link null and passes.
bool ResolveWhenSet(const CatalogSet& sharedData, const std::string& name, EffectBase*& link, const EffectBase& self,
                    std::string& output) {
  // Cleared first, so a rebuild after an upgrade emptied the name does not keep the former link.
  link = nullptr;
  return name.empty() || Resolve(sharedData, name, link, self, output);
}

// Resolves every name of `names` in order into `links`; names that fail are skipped.
template <class Names>
bool ResolveList(const CatalogSet& sharedData, const Names& names, std::vector<EffectBase*>& links,
                 const EffectBase& self, std::string& output) {
  // A rebuild runs on the same vector, so without this the links would pile up with every upgrade.
  links.clear();
  links.reserve(static_cast<size_t>(names.size()));
  bool ok = true;
  // Three names with the second unknown give two links, one error line and false. Positions in
  // links may thus differ from positions in names after a failure.
  for (const std::string& name : names) {
    EffectBase* link = nullptr;
    if (Resolve(sharedData, name, link, self, output)) {
      links.push_back(link);
    } else {
      ok = false;
    }
  }
  return ok;
}

bool ValidatorExists(const CatalogSet& sharedData, const std::string& name) {
  // True implies that the Validators pointer is set; callers rely on this when they use the
  // pointer right after the test.
  return sharedData.Validators != nullptr && sharedData.Validators->Exists(name);
}

// The tag effects: the tag must be named.
bool CheckTagName(const std::string& tagName, const EffectBase& self, std::string& output) {
  if (!tagName.empty()) return true;
  output += self.DebugName() + " : Tag name must not be empty.\n";
  return false;
}

bool BuildBehaviorReference(const CatalogSet& sharedData, const std::string& behavior, DataReference& reference,
                            const EffectBase& self, std::string& output) {
  // Set up with id 0 first, so after a failure the reference still carries the name and reads as
  // unresolved.
  reference = DataReference(behavior, 0);
  const BehaviorData& behaviors = CatalogOrEmpty(sharedData.Behaviors);
  // Exists guards the Get below, whose result is dereferenced. An empty name gets no exemption
  // here, unlike in ResolveWhenSet.
  if (behaviors.Exists(behavior)) {
    reference.SetId(behaviors.Get(behavior)->Id);
    return true;
  }
  output += self.DebugName() + " : Invalid behavior reference <" + behavior + ">.\n";
  return false;
}

// A template because the two morph messages are separate types that share these field names, as do
// the two record classes.
template <class Morph, class Message>
bool BuildMorph(const CatalogSet& sharedData, const Message& message, Morph& self, std::string& output) {
  self.TargetEntityRef = DataReference(message.target_unit(), 0);
  // The definition says what to reset, the record what to preserve, hence the negation:
  // reset_health_percentage = true gives PreserveHealthPercentage = false.
  self.PreserveHealthPercentage = !message.parameters().reset_health_percentage();
  self.PreserveManaPercentage = !message.parameters().reset_mana_percentage();
  const UnitTypeData& units = CatalogOrEmpty(sharedData.Units);
  if (units.Exists(message.target_unit())) {
    self.TargetEntityRef.SetId(units.Get(message.target_unit())->Id);
    return true;
  }
  output += self.DebugName() + " : Invalid unit reference <" + message.target_unit() + ">.\n";
  return false;
}

// The ability choice of the two ability changes of a unit modification.
template <class Message>
bool BuildAbilityChoice(const CatalogSet& sharedData, const Message& message, EffectModifyUnit& self,
                        std::string& output) {
  // No choice at all means all abilities. Any other choice than a name passes unchanged, with
  // ApplyToAllAbilities left false, so the reader must look at the definition for it.
  if (message.oneof_ability_name_type_case() != Message::kAbilityName) {
    if (message.oneof_ability_name_type_case() == Message::ONEOF_ABILITY_NAME_TYPE_NOT_SET) {
      self.ApplyToAllAbilities = true;
    }
    return true;
  }
  const std::string& name = message.ability_name();
  // A name that is chosen but empty counts the same as no choice.
  if (name.empty()) {
    self.ApplyToAllAbilities = true;
    return true;
  }
  // Only the existence of the ability is checked; no id is stored in the record.
  if (CatalogOrEmpty(sharedData.Abilities).Exists(name)) return true;
  output += self.DebugName() + " : Invalid ability reference <" + name + ">.\n";
  return false;
}

template <class Message>
pb::EffectModifyUnit::ModifyType ModifyTypeOr(const Message& message, pb::EffectModifyUnit::ModifyType fallback) {
  // NONE_MODIFY_TYPE means the field was left unset, and the caller supplies the default for its
  // kind of change.
  return message.modify_type() == pb::EffectModifyUnit::NONE_MODIFY_TYPE ? fallback : message.modify_type();
}

}  // namespace

// Nothing is derived: the tag stays in the definition, and the build only decides whether the
// record is valid.
bool EffectApplyTag::BuildDataAndReferences(const CatalogSet&, std::string& output) {
  return CheckTagName(Proto()->apply_tag().tag_name(), *this, output);
}

bool EffectRemoveTag::BuildDataAndReferences(const CatalogSet&, std::string& output) {
  return CheckTagName(Proto()->remove_tag().tag_name(), *this, output);
}

bool EffectSet::BuildDataAndReferences(const CatalogSet& sharedData, std::string& output) {
  bool ok = ResolveList(sharedData, Proto()->set().effect_list(), EffectList, *this, output);
  // Tested before self links are removed, so a set that lists only itself is reported for the self
  // link and not as empty. A list whose names all failed does get this line, after the lines of
  // the names.
  if (EffectList.empty()) {
    output += DebugName() + " : Empty Effect List.\n";
    ok = false;
  }
  for (const EffectBase* link : EffectList) {
    if (link->EffectId == EffectId) {
      output += DebugName() + " : Cannot reference self in List.\n";
      ok = false;
    }
  }
  // Removed so that running the list cannot lead straight back into the same set. Longer loops, A
  // listing B and B listing A, stay in the lists; the catalog's kind-set walk ends them by its
  // marks.
  std::erase_if(EffectList, [this](const EffectBase* link) { return link->EffectId == EffectId; });
  return ok;
}

bool EffectLaunchMissile::BuildDataAndReferences(const CatalogSet& sharedData, std::string& output) {
  const pb::EffectLaunchMissile& message = Proto()->launch_missile();
  // Both references start unresolved, which is also their final state when the definition names no
  // missile unit or no mover.
  MissileUnit = DataReference(message.missile_unit(), 0);
  Mover = DataReference(message.mover(), 0);
  bool ok = ResolveWhenSet(sharedData, message.impact_effect(), FinalEffect, *this, output);
  // The &= evaluates its right side even when ok is already false; with && a first bad name would
  // hide the later ones and leave their links from the previous build.
  ok &= ResolveWhenSet(sharedData, message.missile_effect(), MissileEffect, *this, output);
  ok &= ResolveWhenSet(sharedData, message.start_effect(), StartEffect, *this, output);
  ok &= ResolveWhenSet(sharedData, message.area_search_effect(), AreaSearchEffect, *this, output);
  // The unit is optional, and the guard keeps an empty name from being looked up and reported as
  // an error.
  if (!message.missile_unit().empty()) {
    ok &= CatalogOrEmpty(sharedData.Units).ResolveDataReference(message.missile_unit(), MissileUnit, *this, output);
  }
  if (!message.mover().empty()) {
    const MoverData& movers = CatalogOrEmpty(sharedData.Movers);
    // Checked with Exists first because the lookup below reads Id from the result directly.
    if (movers.Exists(message.mover())) {
      Mover.SetId(movers[message.mover()].Id);
    } else {
      output += DebugName() + " : Invalid mover reference <" + message.mover() + ">.\n";
      ok = false;
    }
  }
  return ok;
}

bool EffectDamage::BuildDataAndReferences(const CatalogSet&, std::string& output) {
  DamageAmount = FP(Proto()->damage().damage_amount());
  // Zero is allowed: 0 passes and -0.5 fails. The field keeps the negative value even though the
  // record is reported as failed.
  if (DamageAmount >= FP::Zero) return true;
  output += DebugName() + " : Invalid damage amount " + DamageAmount.ToString() + ".\n";
  return false;
}

bool EffectAreaSearch::BuildDataAndReferences(const CatalogSet& sharedData, std::string& output) {
  const pb::EffectAreaSearch& message = Proto()->area_search();
  SearchFilter = message.filter();
  MaxUnitCount = message.max_unit_count();
  CasterFlag = message.caster();
  SourceFlag = message.source();
  TargetFlag = message.target();
  // Two things must hold: the message is there and one of its shapes is chosen. A present but
  // empty message is treated like an absent one.
  if (message.has_area_search_type() &&
      message.area_search_type().oneof_area_search_type_case() != pb::AreaSearchType::ONEOF_AREA_SEARCH_TYPE_NOT_SET) {
    AreaSearchType = message.area_search_type();
  } else {
    // Drops the shape of an earlier build. This case is logged at once but does not fail the
    // record, so users of AreaSearchType must expect it to be empty.
    AreaSearchType.reset();
    Log::Error("Effect Data Load Error: missing area search type \"" + Name + "\".");
  }
  // Both links are optional and may end up null, either because no name was given or because the
  // name is unknown.
  bool ok = ResolveWhenSet(sharedData, message.effect(), FinalEffect, *this, output);
  ok &= ResolveWhenSet(sharedData, message.missing_effect(), MissingEffect, *this, output);
  return ok;
}

bool EffectPersistent::BuildDataAndReferences(const CatalogSet& sharedData, std::string& output) {
  const pb::EffectPersistent& message = Proto()->persistent();
  // An empty list of periodic effects is valid here, in contrast to the list of a set effect.
  bool ok = ResolveList(sharedData, message.periodic_effects(), PeriodicEffects, *this, output);
  ok &= ResolveWhenSet(sharedData, message.start_effect(), StartEffect, *this, output);
  ok &= ResolveWhenSet(sharedData, message.final_effect(), FinalEffect, *this, output);
  // Compared after resolving, when the link is known to be a record. The link is cleared so that
  // starting the effect cannot start it again without end.
  if (StartEffect != nullptr && StartEffect->EffectId == EffectId) {
    output += DebugName() + " : Cannot reference self as start effect.\n";
    StartEffect = nullptr;
    ok = false;
  }
  return ok;
}

bool EffectSpawn::BuildDataAndReferences(const CatalogSet& sharedData, std::string& output) {
  const pb::EffectSpawn& message = Proto()->spawn();
  // Looked up with no test for an empty name, since a spawn needs a unit, while the effect below
  // is optional.
  bool ok = CatalogOrEmpty(sharedData.Units).ResolveDataReference(message.unit(), Unit, *this, output);
  Effect = DataReference(std::string(), 0);
  if (!message.effect().empty()) ok &= Effects(sharedData).ResolveDataReference(message.effect(), Effect, *this, output);
  Count = message.count();
  SpawnOnNavmesh = message.spawn_on_navmesh();
  // The smallest valid count is 1. A count of 0 fails the record, unlike in a troop spawn, where
  // it is only logged.
  if (Count <= 0) {
    output += DebugName() + ": invalid count.\n";
    ok = false;
  }
  return ok;
}

bool EffectSpawnTroop::BuildDataAndReferences(const CatalogSet& sharedData, std::string& output) {
  const pb::EffectSpawnTroop& message = Proto()->spawn_troop();
  const bool ok = CatalogOrEmpty(sharedData.Units).ResolveDataReference(message.unit(), Unit, *this, output);
  const pb::EffectSpawnTroop::Offset& offset = message.offset();  // all zero when absent
  PositionOffset = FVector(FP(offset.x()), FP(offset.y()), FP(offset.z()));
  // Both fields are reset because the last branch below sets neither.
  SpawnUpTo = false;
  Count = 0;
  // A maximum wins over a spawn count: max_count 5 with spawn_count 3 gives SpawnUpTo true and
  // Count 5; with max_count 0 it is false and 3.
  if (message.max_count() != 0) {
    SpawnUpTo = true;
    Count = message.max_count();
  } else if (message.spawn_count() != 0) {
    Count = message.spawn_count();
  } else {
    // Logged only: Count stays 0 and the result still depends on the unit alone.
    Log::Error("Effect Data Error: SpawnTroopEffect with name \"" + Name + "\" must have <MaxCount> or <SpawnCount> defined.");
  }
  return ok;
}

bool EffectMorph::BuildDataAndReferences(const CatalogSet& sharedData, std::string& output) {
  // The result is written into this record's public fields through the template, which is why the
  // record itself is passed.
  return BuildMorph(sharedData, Proto()->morph(), *this, output);
}

bool EffectMorphTroop::BuildDataAndReferences(const CatalogSet& sharedData, std::string& output) {
  return BuildMorph(sharedData, Proto()->morph_troop(), *this, output);
}

bool EffectApplyBehavior::BuildDataAndReferences(const CatalogSet& sharedData, std::string& output) {
  return BuildBehaviorReference(sharedData, Proto()->apply_behavior().behavior(), PassiveBehavior, *this, output);
}

// Removing needs a known behavior just as applying does, so both go through the same lookup.
bool EffectRemoveBehavior::BuildDataAndReferences(const CatalogSet& sharedData, std::string& output) {
  return BuildBehaviorReference(sharedData, Proto()->remove_behavior().behavior(), PassiveBehavior, *this, output);
}

bool EffectSwitch::BuildDataAndReferences(const CatalogSet& sharedData, std::string& output) {
  Cases.clear();
  for (const pb::EffectSwitch::EffectCase& message : Proto()->switch_effect().cases()) {
    // Each case keeps its own copy of the message beside the two references, so it does not depend
    // on an upgraded definition that BeginUpgrade frees.
    Cases.push_back({DataReference(message.effect(), 0), DataReference(message.validator(), 0), message});
  }
  const EffectData& effects = Effects(sharedData);
  bool ok = true;
  for (EffectCase& effectCase : Cases) {
    const std::string& effectName = effectCase.Effect.Name();
    // Asked before GetEffectId because that call logs an error for an unknown name, and here the
    // line belongs in output.
    if (effects.Exists(effectName)) {
      effectCase.Effect.SetId(effects.GetEffectId(effectName));
    } else {
      output += DebugName() + " : Invalid effect reference in switch <" + effectName + ">.\n";
      ok = false;
    }
    const std::string& validatorName = effectCase.Validator.Name();
    // A case without a validator is valid; its reference keeps the empty name and id 0. The case
    // is still in the list, and the loop goes on to the next one.
    if (validatorName.empty()) continue;
    // An effect error above does not skip this test, so one faulty case can yield two lines.
    if (ValidatorExists(sharedData, validatorName)) {
      effectCase.Validator.SetId(sharedData.Validators->GetValidatorId(validatorName));
    } else {
      output += DebugName() + " : Invalid validator reference in switch <" + validatorName + ">.\n";
      ok = false;
    }
  }
  return ok;
}

bool EffectSetWaypoints::BuildDataAndReferences(const CatalogSet& sharedData, std::string& output) {
  // A full copy, so later readers need not hold on to a definition that an upgrade cycle may free.
  SetWaypointsProto = Proto()->set_waypoints();
  UseNaturalDispersal = SetWaypointsProto.use_natural_dispersal();
  // The result of an earlier build is dropped before the choice is read, as an upgrade may have
  // switched from a named route to the nearest one.
  Waypoints = DataReference();
  AllowedRoutes.reset();
  const pb::EffectSetWaypoints::Waypoints& choice = SetWaypointsProto.waypoints();
  // A missing choice is logged but passes, leaving Waypoints without a name and AllowedRoutes
  // unset.
  if (!SetWaypointsProto.has_waypoints() ||
      choice.oneof_waypoints_type_case() == pb::EffectSetWaypoints::Waypoints::ONEOF_WAYPOINTS_TYPE_NOT_SET) {
    Log::Error("Invalid waypoints in effect \"" + Name + "\".");
    return true;
  }
  const WaypointsData& routes = CatalogOrEmpty(sharedData.Waypoints);
  bool ok = true;
  if (choice.has_waypoints_name()) {
    Waypoints = DataReference(choice.waypoints_name(), 0);
    if (routes.Exists(choice.waypoints_name())) {
      Waypoints.SetId(routes.GetWaypointsId(choice.waypoints_name()));
    } else {
      output += DebugName() + " : Invalid waypoint reference in switch <" + choice.waypoints_name() + ">.\n";
      ok = false;
    }
  } else if (choice.has_nearest_waypoint() && choice.nearest_waypoint().allowed_routes_size() > 0) {
    // Created before the names are checked: an unset AllowedRoutes means that no list was given,
    // while an empty one means that none of the listed routes exists. The two must stay distinct
    // for the reader.
    AllowedRoutes.emplace();
    for (const std::string& route : choice.nearest_waypoint().allowed_routes()) {
      if (routes.Exists(route)) {
        AllowedRoutes->insert(routes.GetWaypointsId(route));
      } else {
        output += DebugName() + " : Invalid waypoint reference in AllowedRoutes <" + route + ">.\n";
        ok = false;
      }
    }
  }
  return ok;
}

bool EffectDisengage::BuildDataAndReferences(const CatalogSet&, std::string&) {
  // Taken as a copy for the same reason as in the waypoints effect: the definition in force may be
  // the upgraded one, which lives only until the next BeginUpgrade.
  DisengageProto = Proto()->disengage();
  return true;
}

bool EffectSell::BuildDataAndReferences(const CatalogSet&, std::string&) {
  const pb::EffectSell& message = Proto()->sell();
  ValueType = message.value_type();
  // Converted to fixed point once here, so later uses work on the FP value and not on the number
  // of the definition.
  Refund = FP(message.refund());
  UnitCostOnly = message.unit_cost_only();
  return true;
}

bool EffectHeal::BuildDataAndReferences(const CatalogSet&, std::string& output) {
  const pb::EffectHeal& message = Proto()->heal();
  HealAmount = FP(message.heal_amount());
  ValueType = message.value_type();
  // Same limit as for damage: zero passes and a negative amount fails the record.
  if (HealAmount >= FP::Zero) return true;
  output += DebugName() + " : Invalid heal amount " + HealAmount.ToString() + ".\n";
  return false;
}

bool EffectAddGold::BuildDataAndReferences(const CatalogSet&, std::string&) {
  // No range is checked, so a negative amount builds as well and reaches the field with its sign.
  Amount = FP(Proto()->add_gold().amount());
  return true;
}

bool EffectConsumeMana::BuildDataAndReferences(const CatalogSet&, std::string&) {
  Amount = FP(Proto()->consume_mana().amount());
  return true;
}

bool EffectSetBounty::BuildDataAndReferences(const CatalogSet&, std::string&) {
  Amount = FP(Proto()->set_bounty_().amount());
  return true;
}

bool EffectTeleportAlongWaypoint::BuildDataAndReferences(const CatalogSet&, std::string&) {
  // Needs no catalog, yet must run again after an upgrade, since the field does not follow the
  // definition by itself.
  Distance = FP(Proto()->teleport_along_waypoint().distance());
  return true;
}

bool EffectEnumerateUnitList::BuildDataAndReferences(const CatalogSet& sharedData, std::string& output) {
  const pb::EffectEnumerateUnitList& message = Proto()->enumerate_unit_list();
  StepCount = message.step_count();
  // Only the target-location mode carries a delay; in every other mode the delay is zero.
  StepDelay = message.has_use_target_location() ? FP(message.use_target_location().step_delay()) : FP::Zero;
  IterationMode = message.iteration_mode();
  RepeatList = message.repeat_list();
  UpdateSource = message.update_source_to_previous_target();
  // Cleared together at the start, so each failed or skipped lookup below leaves null and not a
  // link of the previous build.
  SearchEffect = ImpactEffect = MissingEffect = nullptr;
  ValidatorRef = DataReference();

  const EffectData& effects = Effects(sharedData);
  bool ok = true;
  // Find is used because ResolveEffect would append its own wording and could not tell an unknown
  // name from an effect of the wrong kind.
  EffectBase* search = effects.Find(message.search_effect());
  // Existence is not enough: naming a Damage effect here leaves SearchEffect null and reports that
  // an area search is required.
  if (search != nullptr && search->GetEffectType() == EffectType::AreaSearch) {
    SearchEffect = search;
  } else {
    output += DebugName() + " : Invalid search effect reference <" + message.search_effect() +
              (search == nullptr ? ">.\n" : ">. The effect must be an area search effect\n");
    ok = false;
  }
  // Required, so an empty name is looked up as well; the missing effect below is looked up only
  // when named.
  ImpactEffect = effects.Find(message.impact_effect());
  if (ImpactEffect == nullptr) {
    output += DebugName() + " : Invalid impact effect reference <" + message.impact_effect() + ">.\n";
    ok = false;
  }
  if (!message.missing_effect().empty()) {
    MissingEffect = effects.Find(message.missing_effect());
    if (MissingEffect == nullptr) {
      output += DebugName() + " : Invalid missing effect <" + message.missing_effect() + ">.\n ";
      ok = false;
    }
  }
  // Returns the result so far, since a validator is optional; the empty ValidatorRef from above
  // then means no condition.
  if (message.validator().empty()) return ok;
  if (!ValidatorExists(sharedData, message.validator())) {
    output += DebugName() + " : Invalid validator reference<" + message.validator() + ">.\n ";
    return false;
  }
  // Written only after the test above, so unlike other references this one does not keep the name
  // of an unknown validator.
  ValidatorRef = DataReference(message.validator(), sharedData.Validators->GetValidatorId(message.validator()));
  return ok;
}

bool EffectModifyUnit::BuildDataAndReferences(const CatalogSet& sharedData, std::string& output) {
  const pb::EffectModifyUnit& message = Proto()->modify_unit();
  // BuildAbilityChoice only ever sets this to true, so it has to be false before each build.
  ApplyToAllAbilities = false;
  ModifyType = pb::EffectModifyUnit::NONE_MODIFY_TYPE;
  // Exactly one change is active per definition. An unset modify type becomes ADD for mana, shield
  // and charge count, but SET for a cooldown.
  switch (message.oneof_modify_unit_type_case()) {
    case pb::EffectModifyUnit::kModifyMana:
      ModifyType = ModifyTypeOr(message.modify_mana(), pb::EffectModifyUnit::ADD);
      return true;
    case pb::EffectModifyUnit::kModifyShield:
      ModifyType = ModifyTypeOr(message.modify_shield(), pb::EffectModifyUnit::ADD);
      return true;
    case pb::EffectModifyUnit::kModifyAbilityCooldown:
      // With modify_type unset, a cooldown value replaces the current one; the charge count below
      // is added instead.
      ModifyType = ModifyTypeOr(message.modify_ability_cooldown(), pb::EffectModifyUnit::SET);
      return BuildAbilityChoice(sharedData, message.modify_ability_cooldown(), *this, output);
    case pb::EffectModifyUnit::kModifyAbilityChargeCount:
      ModifyType = ModifyTypeOr(message.modify_ability_charge_count(), pb::EffectModifyUnit::ADD);
      return BuildAbilityChoice(sharedData, message.modify_ability_charge_count(), *this, output);
    // Leaves the switch for the error line, so a definition without a change fails with ModifyType
    // still NONE_MODIFY_TYPE.
    case pb::EffectModifyUnit::ONEOF_MODIFY_UNIT_TYPE_NOT_SET:
      break;
  }
  output += DebugName() + " : Invalid type <None>.\n";
  return false;
}

bool EffectIssueAbility::BuildDataAndReferences(const CatalogSet& sharedData, std::string& output) {
  const pb::EffectIssueAbility& message = Proto()->issue_ability();
  IssueType = message.oneof_ability_reference_case();
  // Tag and reference are both emptied, so after a build at most the one that IssueType names
  // holds a value.
  AbilityTag.clear();
  AbilityRef = DataReference();
  switch (IssueType) {
    case pb::EffectIssueAbility::kAbilityTag:
      AbilityTag = message.ability_tag();
      // Only emptiness is tested, since a tag is not looked up in the ability catalog; whether an
      // ability carries it is not known here.
      if (!AbilityTag.empty()) return true;
      output += DebugName() + " : Invalid ability tag: <" + AbilityTag + ">.\n ";
      return false;
    case pb::EffectIssueAbility::kAbilityName: {
      const AbilityData& abilities = CatalogOrEmpty(sharedData.Abilities);
      // A named ability must exist. On failure AbilityRef stays empty and does not keep the
      // unknown name.
      if (abilities.Exists(message.ability_name())) {
        AbilityRef = DataReference(message.ability_name(), abilities.Get(message.ability_name())->Id);
        return true;
      }
      output += DebugName() + " : Unknown ability with name: <" + message.ability_name() + ">.\n ";
      return false;
    }
    case pb::EffectIssueAbility::ONEOF_ABILITY_REFERENCE_NOT_SET:
      break;
  }
  output += DebugName() + " : Unsupported ability reference type: <None>.\n ";
  return false;
}

// Maps a kind to its class; the record is not usable until Validate has built it. A new kind needs
// a case here as well as its name at the matching index of kEffectTypeNames, or its definitions
// load as None.
std::shared_ptr<EffectBase> NewEffectRecord(EffectType type, std::int32_t id, const std::string& name,
                                            const pb::Effect* definition) {
  switch (type) {
    case EffectType::None: return std::make_shared<EffectNone>(id, name, definition);
    case EffectType::Set: return std::make_shared<EffectSet>(id, name, definition);
    case EffectType::LaunchMissile: return std::make_shared<EffectLaunchMissile>(id, name, definition);
    case EffectType::Damage: return std::make_shared<EffectDamage>(id, name, definition);
    case EffectType::AreaSearch: return std::make_shared<EffectAreaSearch>(id, name, definition);
    case EffectType::Persistent: return std::make_shared<EffectPersistent>(id, name, definition);
    case EffectType::Kill: return std::make_shared<EffectKill>(id, name, definition);
    case EffectType::Spawn: return std::make_shared<EffectSpawn>(id, name, definition);
    case EffectType::SpawnTroop: return std::make_shared<EffectSpawnTroop>(id, name, definition);
    case EffectType::Morph: return std::make_shared<EffectMorph>(id, name, definition);
    case EffectType::MorphTroop: return std::make_shared<EffectMorphTroop>(id, name, definition);
    case EffectType::ApplyBehavior: return std::make_shared<EffectApplyBehavior>(id, name, definition);
    case EffectType::RemoveBehavior: return std::make_shared<EffectRemoveBehavior>(id, name, definition);
    case EffectType::ApplyTag: return std::make_shared<EffectApplyTag>(id, name, definition);
    case EffectType::RemoveTag: return std::make_shared<EffectRemoveTag>(id, name, definition);
    case EffectType::SwitchEffect: return std::make_shared<EffectSwitch>(id, name, definition);
    case EffectType::SetWaypoints: return std::make_shared<EffectSetWaypoints>(id, name, definition);
    case EffectType::Disengage: return std::make_shared<EffectDisengage>(id, name, definition);
    case EffectType::Sell: return std::make_shared<EffectSell>(id, name, definition);
    case EffectType::Heal: return std::make_shared<EffectHeal>(id, name, definition);
    case EffectType::AddGold: return std::make_shared<EffectAddGold>(id, name, definition);
    case EffectType::Teleport: return std::make_shared<EffectTeleport>(id, name, definition);
    case EffectType::TeleportAlongWaypoint: return std::make_shared<EffectTeleportAlongWaypoint>(id, name, definition);
    case EffectType::SetRallyPoint: return std::make_shared<EffectSetRallyPoint>(id, name, definition);
    case EffectType::EnumerateUnitList: return std::make_shared<EffectEnumerateUnitList>(id, name, definition);
    case EffectType::SetBounty: return std::make_shared<EffectSetBounty>(id, name, definition);
    case EffectType::ModifyUnit: return std::make_shared<EffectModifyUnit>(id, name, definition);
    case EffectType::Remove: return std::make_shared<EffectRemove>(id, name, definition);
    case EffectType::Stop: return std::make_shared<EffectStop>(id, name, definition);
    case EffectType::IssueAbility: return std::make_shared<EffectIssueAbility>(id, name, definition);
    case EffectType::ConsumeMana: return std::make_shared<EffectConsumeMana>(id, name, definition);
    case EffectType::IssueCommand: return std::make_shared<EffectIssueCommand>(id, name, definition);
  }
  // Reached only by a value outside the enumerators, which then gets a record of kind None like a
  // definition without a kind.
  return std::make_shared<EffectNone>(id, name, definition);
}

}  // namespace VORN::Engine::Data
