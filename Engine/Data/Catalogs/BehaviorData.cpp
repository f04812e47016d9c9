/*
 * Builds the behaviour catalog, then turns the names each behaviour uses into references with ids
 * and checks the effect tree that its death response starts. Load stores pointers and collects
 * tags without looking at other catalogs; Validate comes second because it reads the effect,
 * ability, weapon and validator catalogs, which must be filled by then. The death check is
 * recursive: Examine judges one effect, and Sub looks up a named child and hands it back to
 * Examine. Both share one DeathWalk, which holds the current path, the step count, the trace and
 * the reason for giving up. The flag hasDelay travels down the tree and marks effects that may run
 * too late to rely on their caster.
 */
#include "Engine/Data/Catalogs/BehaviorData.h"

#include <algorithm>

#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Data/Catalogs/CatalogSet.h"
#include "Engine/Data/Validators/ValidatorData.h"
#include "Engine/Data/Catalogs/EffectData.h"
#include "Engine/Data/Catalogs/WeaponData.h"
#include "platform/log/Log.h"
#include "vorn/engine/data.pb.h"

namespace VORN::Engine::Data {

namespace pb = vorn::engine::proto;
using Platform::Log;

// Ids count up from 1 in the order DefinitionsInIdOrder yields, which keeps id 0 free to mean no
// behaviour. Each record keeps a pointer to its definition, so the merged file must outlive the
// catalog.
void BehaviorData::Load(const pb::DataFile& fileProto) {
  ResetContainers(nullptr, fileProto.behaviors_size());
  // Without this, a second load would keep the tags of the previous one.
  m_usedTags.clear();
  std::int32_t id = 1;
  for (const auto& definition : DefinitionsInIdOrder(fileProto.behaviors())) {
    // Tags come in two forms, plain strings and named items; both end in one set, so a tag used
    // twice is stored once.
    for (const std::string& tag : definition.proto->behavior_tag_list()) m_usedTags.insert(tag);
    for (const auto& item : definition.proto->behavior_tag_array()) m_usedTags.insert(item.name());
    Append(definition.name, std::make_shared<BehaviorInfo>(id++, definition.name, *definition.proto));
  }
}

// Goes on after a failure so that one run logs the problems of all behaviours. Empty slots are
// skipped, and slot 0 is not visited.
bool BehaviorData::Validate(const CatalogSet& sharedData) {
  bool result = true;
  for (size_t i = 1; i < DataList.size(); ++i) {
    if (DataList[i] != nullptr && !DataList[i]->Validate(sharedData)) result = false;
  }
  return result;
}

namespace {

// ---- The death-response walk ----

constexpr int kMaxExaminations = 100000;

// State of one walk. The path holds just the ancestors of the current effect, not everything
// visited, so an effect shared by two branches is examined once for each.
struct DeathWalk {
  const EffectData& effects;
  std::vector<std::int32_t> path;  // effects being examined, outermost first
  int examinations = 0;
  std::string failure;  // set when the walk gave up
  std::vector<std::string> lines;  // in the order examinations end; the trace reads them backwards
};

// Declared early because Sub and Examine call each other.
bool Examine(DeathWalk& walk, const EffectBase& effect, bool hasDelay);

// A named sub-effect: empty names pass; a name without a record ends the walk.
bool Sub(DeathWalk& walk, const std::string& name, bool hasDelay) {
  // Once a failure is set, each further call returns false without a lookup, so the whole
  // recursion unwinds quickly.
  if (name.empty() || !walk.failure.empty()) return walk.failure.empty();
  const EffectBase* effect = walk.effects.GetEffect(name);
  if (effect == nullptr) {
    walk.failure = "no effect record named \"" + name + "\"";
    return false;
  }
  return Examine(walk, *effect, hasDelay);
}

// Returns whether the effect and the children it reaches pass under the given flag. In each case
// the checks run in order and the first one to fail supplies the reason, so later children are
// then not entered.
bool Examine(DeathWalk& walk, const EffectBase& effect, bool hasDelay) {
  if (std::find(walk.path.begin(), walk.path.end(), effect.EffectId) != walk.path.end()) return true;
  // Shared effects are examined again on each route, so the work can double per level: 17 levels
  // of sets that each name the next one twice need 131071 examinations, which is over the limit,
  // while 16 levels need 65535. Returning before the push keeps the path balanced.
  if (++walk.examinations > kMaxExaminations) {
    walk.failure = "the effect tree is too large to check";
    return false;
  }
  walk.path.push_back(effect.EffectId);
  // An effect without a definition is read as an empty message; it has no kind and so lands in the
  // default case.
  const pb::Effect& d = effect.Proto() ? *effect.Proto() : pb::Effect::default_instance();
  constexpr auto kCasterAt = pb::EffectTarget::CASTER_UNIT;
  constexpr auto kCaster = pb::EffectUnitTarget::CASTER_UNIT;
  bool pass = true;
  // Says whether this effect adds a trace line. Passing effects can add one too, so a line alone
  // does not prove that its effect failed.
  bool line = true;
  std::string reason;
  auto fail = [&](const char* why) {
    pass = false;
    reason = why;
  };
  auto sub = [&](const std::string& name, bool flag) { return Sub(walk, name, flag); };
  switch (d.oneof_effect_type_case()) {
    case pb::Effect::kLaunchMissile: {
      const auto& m = d.launch_missile();
      // An impact located at the caster counts as delayed for the impact effect alone. With
      // hasDelay false and that location, a damage effect fails as the impact effect but passes as
      // the start effect.
      if (!sub(m.impact_effect(), hasDelay || m.impact_location() == kCasterAt)) {
        fail(" : Impact Location & Effect");
      } else if (!sub(m.start_effect(), hasDelay)) {
        fail(" : Start Effect");
      } else if (hasDelay && m.offset_start() == kCasterAt) {
        fail(" : Offset Start type shouldn't be CASTER_UNIT");
      } else if (hasDelay && m.offset_end() == kCasterAt) {
        fail(" : Offset End type shouldn't be CASTER_UNIT");
      }
      break;
    }
    case pb::Effect::kDamage:
      pass = !hasDelay;
      // Set whether or not the check passes; several cases below do the same.
      reason = " : Damage caster needed";
      break;
    case pb::Effect::kAreaSearch:
      if (!sub(d.area_search().effect(), hasDelay)) {
        fail(" : Effect");
      } else if (!sub(d.area_search().missing_effect(), hasDelay)) {
        fail(" : Missing Effect");
      }
      break;
    case pb::Effect::kPersistent: {
      const auto& p = d.persistent();
      // An unset location counts as the target, so it does not cause a delay by itself.
      const auto location = p.location() == pb::EffectTarget::NONE ? pb::EffectTarget::TARGET_UNIT_OR_LOCATION : p.location();
      const bool atTarget = location == pb::EffectTarget::TARGET_UNIT || location == pb::EffectTarget::TARGET_LOCATION ||
                            location == pb::EffectTarget::TARGET_UNIT_OR_LOCATION;
      // One positive duration is enough; a list of zeros, or an empty one, does not last.
      const bool lasts = std::any_of(p.periodic_durations().begin(), p.periodic_durations().end(),
                                     [](double duration) { return duration > 0; });
      // Periodic and final effects become delayed when the effect lasts and sits away from the
      // target. At the caster with durations 0 and 0.5 this is true; at the target with the same
      // durations it stays equal to hasDelay. The start effect keeps the incoming flag in both.
      const bool later = hasDelay || (!atTarget && lasts);
      for (const std::string& periodic : p.periodic_effects()) {
        if (!sub(periodic, later)) {
          fail(" : Periodic Effect");
          break;
        }
      }
      // Testing pass first keeps the reason of a failed periodic effect from being overwritten.
      if (pass && !sub(p.start_effect(), hasDelay)) {
        fail(" : Start Effect");
      } else if (pass && !sub(p.final_effect(), later)) {
        fail(" : Final Effect");
      }
      break;
    }
    // Passes with or without a delay; the reason merely labels its trace line.
    case pb::Effect::kKill:
      reason = " : Caster";
      break;
    case pb::Effect::kSpawn: {
      const auto& s = d.spawn();
      // The spawn's own fields are tested before its child effect, so a bad field ends the case
      // without walking the child.
      if (hasDelay && s.owner() == kCaster) {
        fail(" : Owner type shouldn't be CASTER_UNIT");
      } else if (hasDelay && s.location() == kCasterAt) {
        fail(" : Location type shouldn't be CASTER_UNIT");
      } else if (hasDelay && s.offset_start() == kCasterAt) {
        fail(" : Offset Start type shouldn't be CASTER_UNIT");
      } else if (hasDelay && s.offset_end() == kCasterAt) {
        fail(" : Offset End type shouldn't be CASTER_UNIT");
      } else if (!sub(s.effect(), hasDelay)) {
        fail(" : Effect");
      }
      break;
    }
    case pb::Effect::kSpawnTroop:
      pass = !hasDelay;
      reason = " : SpawnTroop Caster needed";
      break;
    case pb::Effect::kApplyBehavior:
    case pb::Effect::kRemoveBehavior: {
      // Two kinds share this case, so the target is read from whichever message is set.
      const auto target = d.has_apply_behavior() ? d.apply_behavior().target() : d.remove_behavior().target();
      if (hasDelay && target == kCaster) {
        fail(" : Target type shouldn't be CASTER_UNIT");
      } else if (!hasDelay) {
        reason = " : Target";
      } else {
        // Passes without a trace line: the effect is delayed but does not use the caster.
        line = false;
      }
      break;
    }
    case pb::Effect::kApplyTag:
      pass = !hasDelay;
      reason = " : ApplyTag Caster needed";
      break;
    // Every branch has to pass, since the walk does not work out which one would be chosen. The
    // reason names the first branch that fails.
    case pb::Effect::kSwitchEffect:
      for (const auto& branch : d.switch_effect().cases()) {
        if (!sub(branch.effect(), hasDelay)) {
          pass = false;
          reason = " : " + branch.effect();
          break;
        }
      }
      break;
    case pb::Effect::kSet:
      for (const std::string& entry : d.set().effect_list()) {
        if (!sub(entry, hasDelay)) {
          pass = false;
          reason = " : " + entry;
          break;
        }
      }
      break;
    case pb::Effect::kSetWaypoints: {
      const auto& w = d.set_waypoints().waypoints();
      // Only waypoints that start from the caster unit depend on it; the other forms pass under a
      // delay.
      pass = !(hasDelay && w.oneof_waypoints_type_case() == pb::EffectSetWaypoints::Waypoints::kFromUnit &&
               w.from_unit() == kCaster);
      reason = " : From Unit";
      break;
    }
    case pb::Effect::kHeal:
      pass = !(hasDelay && d.heal().which_unit() == kCaster);
      reason = " : Which Unit";
      break;
    case pb::Effect::kAddGold:
      pass = !(hasDelay && d.add_gold().target() == kCaster);
      reason = " : Target";
      break;
    case pb::Effect::kTeleport: {
      const auto& t = d.teleport();
      if (hasDelay && t.which_unit() == kCaster) {
        fail(" : Which Unit type shouldn't be CASTER_UNIT");
      } else if (hasDelay && t.to() == kCasterAt) {
        fail(" : To type shouldn't be CASTER_UNIT");
      } else if (hasDelay && t.offset_end() == kCasterAt) {
        fail(" : Offset End type shouldn't be CASTER_UNIT");
      } else if (hasDelay && t.offset_start() == kCasterAt) {
        fail(" : Offset Start type shouldn't be CASTER_UNIT");
      } else {
        line = false;
      }
      break;
    }
    case pb::Effect::kTeleportAlongWaypoint:
      if (hasDelay && d.teleport_along_waypoint().which_unit() == kCaster) {
        fail(" : Which Unit type shouldn't be CASTER_UNIT");
      } else {
        line = false;
      }
      break;
    case pb::Effect::kSetRallyPoint:
      if (hasDelay && d.set_rally_point().which_unit() == kCaster) {
        fail(" : Which Unit type shouldn't be CASTER_UNIT");
      } else if (hasDelay && d.set_rally_point().location() == kCasterAt) {
        fail(" : Location type shouldn't be CASTER_UNIT");
      } else {
        line = false;
      }
      break;
    case pb::Effect::kSetBounty:
    case pb::Effect::kRemove: {
      const auto which = d.has_set_bounty_() ? d.set_bounty_().which_unit() : d.remove().which_unit();
      if (hasDelay && which == kCaster) {
        fail(" : Which Unit type shouldn't be CASTER_UNIT");
      } else if (!hasDelay) {
        reason = " : Which Unit";
      } else {
        line = false;
      }
      break;
    }
    case pb::Effect::kStop:
      // Stopping the caster fails even without a delay, unlike the other unit checks here. Any
      // other unit passes only while hasDelay is false.
      if (d.stop().which_unit() == kCaster) {
        fail(" : Which Unit type shouldn't be CASTER_UNIT");
      } else {
        pass = !hasDelay;
        reason = " : Which Unit";
      }
      break;
    // These kinds pass under either flag and leave a line with just their name.
    case pb::Effect::kMorph:
    case pb::Effect::kMorphTroop:
    case pb::Effect::kRemoveTag:
    case pb::Effect::kDisengage:
    case pb::Effect::kSell:
    case pb::Effect::kEnumerateUnitList:
      break;
    default:  // no kind, modify_unit, issue_ability, consume_mana, issue_command
      pass = !hasDelay;
      line = false;
      break;
  }
  // Leaves the path before returning, or a sibling that uses the same effect would be mistaken for
  // a cycle.
  walk.path.pop_back();
  if (!walk.failure.empty()) return false;
  // Added after the children, so a parent's line follows theirs.
  if (line) walk.lines.push_back(" \n >> " + effect.Name + reason);
  return pass;
}

// Resolves `names` into `list` through a catalog's (exists, id) pair; logs every miss.
template <class Exists, class IdOf>
bool AddReferences(const std::string& behaviorName, const google::protobuf::RepeatedPtrField<std::string>& names,
                   std::vector<DataReference>& list, const char* what, Exists exists, IdOf idOf) {
  bool ok = true;
  for (const std::string& name : names) {
    if (exists(name)) {
      // The id is asked for only after the name was found. Some callers depend on this: their id
      // function dereferences a map entry or a catalog pointer without checking it. A name listed
      // twice is stored twice.
      list.emplace_back(name, idOf(name));
    } else {
      Log::Error(std::string("Invalid ") + what + " name " + name + " used in behavior " + behaviorName);
      ok = false;
    }
  }
  return ok;
}

}  // namespace

// The trace is appended to outString, while failure is overwritten and ends up empty when the walk
// ran to its end.
bool ValidateDeathResponseEffects(const EffectData& effects, const EffectBase& effect, bool hasDelay,
                                  std::string& outString, std::string& failure) {
  DeathWalk walk{effects, {}, 0, {}, {}};
  const bool pass = Examine(walk, effect, hasDelay);
  // Reading backwards puts parents first, and also reverses siblings: a set A of B and C records
  // B, C, A and prints A, C, B.
  for (auto line = walk.lines.rbegin(); line != walk.lines.rend(); ++line) outString += *line;
  failure = walk.failure;
  return pass && failure.empty();
}

bool BehaviorInfo::Validate(const CatalogSet& sharedData) {
  const EffectData& effects = CatalogOrEmpty(sharedData.Effects);
  const AbilityData& abilities = CatalogOrEmpty(sharedData.Abilities);
  const WeaponData& weapons = CatalogOrEmpty(sharedData.Weapons);
  const pb::Behavior& d = *Proto;

  // An empty name is valid and clears the field. An unknown name is logged and leaves the field as
  // it was.
  auto findEffect = [&](const std::string& name, const char* role, DataReference& field) {
    if (name.empty()) {
      field = DataReference();
      return true;
    }
    if (effects.Exists(name)) {
      field = DataReference(name, effects.GetEffectId(name));
      return true;
    }
    Log::Error(std::string("Invalid ") + role + " effect " + name + " on behavior " + Name);
    return false;
  };

  // Each lookup gets its own variable so that all of them run and log; chaining the calls with &&
  // would stop at the first miss.
  const bool start = findEffect(d.start_effect(), "start", StartEffect);
  const bool periodic = findEffect(d.periodic_effect(), "periodicEffect", PeriodicEffect);
  bool r = start && periodic;
  // Id 0 means no effect, so an interval is refused both when the periodic effect is unnamed and
  // when its name was not found.
  if (d.periodic_interval() != 0 && PeriodicEffect.Id() == 0) {
    Log::Error("Behavior \"" + Name + "\" don't have a valid periodic effect.");
    r = false;
  }
  const bool expire = findEffect(d.expire_effect(), "expire", ExpireEffect);
  const bool refresh = findEffect(d.refresh_effect(), "refreshEffect", RefreshEffect);
  const bool final = findEffect(d.final_effect(), "final", FinalEffect);
  const bool damage = findEffect(d.damage_response().effect(), "damage response effect", DamageResponseEffect);
  const bool death = findEffect(d.death_response().effect(), "death response effect", DeathResponseEffect);
  if (!death) {
    r = false;
  } else {
    r = r && expire && refresh && final && damage;
    if (DeathResponseEffect.Id() != 0) {
      const EffectBase* root = effects.GetEffect(DeathResponseEffect.Id());
      std::string trace;
      std::string failure;
      // The walk starts without a delay, so the root effect may still use its caster. Its outcome
      // is logged but does not change the returned result.
      if (root != nullptr && !ValidateDeathResponseEffects(effects, *root, false, trace, failure)) {
        if (!failure.empty()) {
          Log::Error("Behavior Data Validation Exception: " + failure);
        } else {
          Log::Error("Death response has invalid data: " + trace);
        }
      }
    }
  }

  // The calls below append, so a second validation would otherwise double the entries. It also
  // leaves the modifier lists empty for a behaviour without modifiers.
  for (auto* list : {&DisabledWeapons, &EnabledWeapons, &DisabledWeaponFamilies, &EnabledWeaponFamilies,
                     &DisabledAbilities, &EnabledAbilities, &ShowAbilities, &HideAbilities, &HighlightAbilities,
                     &RemoveHighlightAbilities, &BehaviorValidatorsRemove, &BehaviorValidatorsDisable,
                     &BehaviorValidatorsApply}) {
    list->clear();
  }
  auto validatorExists = [&](const std::string& n) { return sharedData.Validators && sharedData.Validators->Exists(n); };
  auto validatorId = [&](const std::string& n) { return sharedData.Validators->GetValidatorId(n); };
  // The call stands to the left of && so that it runs even when r is already false; swapped, an
  // earlier error would leave the later lists empty.
  r = AddReferences(Name, d.behavior_validators_remove(), BehaviorValidatorsRemove, "validator", validatorExists, validatorId) && r;
  r = AddReferences(Name, d.behavior_validators_disable(), BehaviorValidatorsDisable, "validator", validatorExists, validatorId) && r;
  r = AddReferences(Name, d.behavior_validators_apply(), BehaviorValidatorsApply, "validator", validatorExists, validatorId) && r;

  if (d.has_modifiers()) {
    const pb::BehaviorModifiers& m = d.modifiers();
    auto weaponExists = [&](const std::string& n) { return weapons.Exists(n); };
    auto weaponId = [&](const std::string& n) { return weapons.GetWeaponId(n); };
    // Weapon families have no records of their own here; the weapon catalog maps each family name
    // to its id.
    auto familyExists = [&](const std::string& n) { return weapons.WeaponFamilyData().count(n) != 0; };
    auto familyId = [&](const std::string& n) { return weapons.WeaponFamilyData().find(n)->second; };
    auto abilityExists = [&](const std::string& n) { return abilities.Exists(n); };
    auto abilityId = [&](const std::string& n) { return abilities.GetAbilityId(n); };
    r = AddReferences(Name, m.disabled_weapons(), DisabledWeapons, "weapon", weaponExists, weaponId) && r;
    r = AddReferences(Name, m.enabled_weapons(), EnabledWeapons, "weapon", weaponExists, weaponId) && r;
    r = AddReferences(Name, m.disabled_weapon_families(), DisabledWeaponFamilies, "weapon family", familyExists, familyId) && r;
    r = AddReferences(Name, m.enabled_weapon_families(), EnabledWeaponFamilies, "weapon family", familyExists, familyId) && r;
    r = AddReferences(Name, m.disabled_abilities(), DisabledAbilities, "ability", abilityExists, abilityId) && r;
    r = AddReferences(Name, m.enabled_abilities(), EnabledAbilities, "ability", abilityExists, abilityId) && r;
    r = AddReferences(Name, m.show_abilities(), ShowAbilities, "ability", abilityExists, abilityId) && r;
    r = AddReferences(Name, m.hide_abilities(), HideAbilities, "ability", abilityExists, abilityId) && r;
    r = AddReferences(Name, m.add_highlight_to_abilities(), HighlightAbilities, "ability", abilityExists, abilityId) && r;
    r = AddReferences(Name, m.remove_highlight_from_abilities(), RemoveHighlightAbilities, "ability", abilityExists, abilityId) && r;
  }

  // Tests the resolved reference, so a refresh name that was not found is reported above and not
  // again here. Being last, the early return still leaves the lists filled.
  if (d.persist_through_morph() && RefreshEffect.Id() != 0) {
    Log::Error("Behavior Data Validation Failed: Behavior <" + Name +
               "> with \"Persist Through Morph\" cannot have refresh effect");
    return false;
  }
  return r;
}

}  // namespace VORN::Engine::Data
