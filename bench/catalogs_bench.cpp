// Building the catalogs of a generated level (5,000 definitions and a route file of ten routes),
// against parsing the same definitions from their JSON text into the data file, measured in the
// same run.
#include <benchmark/benchmark.h>

#include <string>
#include <nlohmann/json.hpp>

#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Data/Catalogs/ActorData.h"
#include "Engine/Data/Catalogs/BehaviorData.h"
#include "Engine/Data/Catalogs/CatalogSet.h"
#include "Engine/Data/Catalogs/EffectData.h"
#include "Engine/Data/Catalogs/SpawnData.h"
#include "Engine/Data/Catalogs/UpgradeData.h"
#include "Engine/Data/Catalogs/WaypointsData.h"
#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Data/Catalogs/WeaponData.h"
#include "platform/log/Log.h"
#include "proto/support/Json.h"
#include "vorn/engine/data.pb.h"

namespace {

namespace pb = vorn::engine::proto;
using namespace VORN::Engine::Data;

// Names in mixed case with numbers, as authors write them.
std::string NameOf(const char* kind, int i) {
  // The word depends on the index alone, so the same kind and index give the same name wherever
  // they are used; that is how a reference made in one loop matches a key set in another.
  // NameOf("Effect", 10) is "Stone Effect 10", since 10 % 8 = 2. The index must not be negative,
  // or the lookup would read before the array.
  static const char* const kWords[] = {"Fire", "ice", "Stone", "arcane", "Wind", "shadow", "Holy", "poison"};
  return std::string(kWords[i % 8]) + " " + kind + " " + std::to_string(i);
}

// 1,000 each of effects, abilities, weapons and units, 650 behaviours, 100 spawn patterns, 50
// each of spawn groups, waves, upgrades, movers and unit actors (5,000 definitions), each
// naming others.
pb::DataFile GenerateLevel() {
  // Later loops rely on this size: behaviours name effects and weapons up to 649 and wrap with a
  // literal 1000, so a smaller value would leave names that no definition carries.
  constexpr int kEach = 1000;
  pb::DataFile file;
  for (int i = 0; i < kEach; ++i) {
    auto* effect = file.add_effects();
    effect->set_key(NameOf("Effect", i));
    // A set lists the two effects after it, by name and before they are added: effect 8 lists 9 (a
    // tag effect) and 10 (a damage effect). Sets stand at multiples of four, so a set never
    // contains another set and no cycle can arise.
    if (i % 4 == 0 && i + 2 < kEach) {
      auto* list = effect->mutable_value()->mutable_set()->mutable_effect_list();
      *list->Add() = NameOf("Effect", i + 1);
      *list->Add() = NameOf("Effect", i + 2);
    } else if (i % 4 == 1) {
      effect->mutable_value()->mutable_apply_tag()->set_tag_name("tag " + std::to_string(i % 50));
    } else {
      // Calling the mutable accessor is what marks the effect as damage; its own fields stay
      // unset.
      effect->mutable_value()->mutable_damage();
    }
    auto* ability = file.add_abilities();
    ability->set_key(NameOf("Ability", i));
    ability->mutable_value()->set_effect(NameOf("Effect", i));
    ability->mutable_value()->set_family("Family " + std::to_string(i % 40));
    ability->mutable_value()->mutable_stats()->set_range(5.5 + i % 7);
    auto* weapon = file.add_weapons();
    weapon->set_key(NameOf("Weapon", i));
    // 7 shares no factor with 1,000, so the weapons reach every effect exactly once, in scattered
    // order: weapon 143 names effect 1001 % 1000 = 1.
    weapon->mutable_value()->set_effect(NameOf("Effect", (i * 7) % kEach));
    weapon->mutable_value()->set_family("Family " + std::to_string(i % 25));
    weapon->mutable_value()->mutable_stats()->set_range(8);
    weapon->mutable_value()->mutable_stats()->set_period(1.25);
    auto* unit = file.add_units();
    unit->set_key(NameOf("Unit", i));
    auto* components = unit->mutable_value()->mutable_components();
    components->mutable_health()->set_max_health(100 + i);
    components->mutable_movement()->set_move_speed(2.5);
    components->mutable_behavior()->set_behavior_type(pb::BehaviorComponent::TD_CREEP);
    auto* references = unit->mutable_value()->mutable_references();
    references->add_weapon_list(NameOf("Weapon", i));
    // The same scattering with a step of 3: each ability lands on exactly one unit, for instance
    // ability 2 on unit 334 (1002 % 1000).
    references->add_ability_list(NameOf("Ability", (i * 3) % kEach));
    // The 650 must equal the length of the behaviour loop below. Units 650 to 999 wrap round and
    // share behaviours 0 to 349 with the first units.
    references->add_behavior_list(NameOf("Behavior", i % 650));
    references->add_tag_list()->set_name("unit tag " + std::to_string(i % 30));
  }
  for (int i = 0; i < 50; ++i) {
    auto* group = file.add_spawn_pattern_groups();
    group->set_key(NameOf("Group", i));
    auto* unit = group->mutable_value()->add_spawn_group_pattern();
    unit->set_unit(NameOf("Unit", i));
    unit->set_delay(0.5);
    auto* wave = file.add_spawn_waves();
    wave->set_key(NameOf("Wave", i));
    wave->mutable_value()->set_total_gold(100);
    auto* lane = wave->mutable_value()->add_spawn_lanes();
    lane->set_name("Lane");
    // Ten names, matching the ten keys that GenerateRoutes makes with the same NameOf call; the
    // two must change together.
    lane->set_route_name(NameOf("Route", i % 10));
    for (int k = 0; k < 4; ++k) {
      auto* sub = lane->add_sub_waves();
      sub->set_name("s" + std::to_string(k));
      sub->set_pattern_name(NameOf("Pattern", k));
      sub->set_count(5);
      // Even sub-waves name a unit directly, odd ones a group plus the sub-wave before them: s1
      // yields to s0 and s3 to s2. As k is odd there, k - 1 never falls below 0.
      if (k % 2 == 0) {
        sub->set_unit_type(NameOf("Unit", i + k));
      } else {
        sub->set_group_pattern(NameOf("Group", i));
        sub->add_yield_group("s" + std::to_string(k - 1));
      }
    }
    auto* upgrade = file.add_upgrades();
    upgrade->set_key(NameOf("Upgrade", i));
    auto* change = upgrade->mutable_value()->add_effect_modifications();
    // The index i * 4 + 2 picks damage effects only (2, 6, up to 198), so the damage path set
    // below exists on the effect it modifies.
    change->set_effect(NameOf("Effect", i * 4 + 2));
    change->mutable_modification()->add_path("damage");
    change->mutable_modification()->add_path("damage_amount");
    change->mutable_modification()->set_type(pb::Modification::ADD);
    change->mutable_modification()->mutable_value()->set_double_value(2);
    auto* actor = file.add_actors();
    // The actor's key is the unit's own name, and its event names weapon i, the one that unit i
    // carries.
    actor->set_key(NameOf("Unit", i));
    auto* body = actor->mutable_value()->mutable_unit_actor();
    body->mutable_resource()->set_type("GpuAnimation");
    body->mutable_resource()->set_name("model " + std::to_string(i));
    body->add_events()->mutable_actor_term()->mutable_unit_weapon_start()->set_weapon(NameOf("Weapon", i));
    auto* mover = file.add_movers();
    mover->set_key(NameOf("Mover", i));
    mover->mutable_value()->mutable_ballistic()->set_speed(4);
  }
  for (int i = 0; i < 650; ++i) {
    auto* behavior = file.add_behaviors();
    behavior->set_key(NameOf("Behavior", i));
    behavior->mutable_value()->set_start_effect(NameOf("Effect", i));
    // Multiples of four stay multiples of four after % 1000, so a death response names an effect
    // set: behaviour 251 gives 1004 % 1000 = 4.
    behavior->mutable_value()->mutable_death_response()->set_effect(NameOf("Effect", (i * 4) % 1000));
    behavior->mutable_value()->mutable_modifiers()->add_disabled_weapons(NameOf("Weapon", i));
    behavior->mutable_value()->add_behavior_tag_list("buff " + std::to_string(i % 20));
  }
  for (int i = 0; i < 100; ++i) {
    auto* pattern = file.add_spawn_patterns();
    pattern->set_key(NameOf("Pattern", i));
    pattern->mutable_value()->mutable_interval()->set_max(1.5);
  }
  return file;
}

// Drops messages, so that writing them out does not count in the catalog timing.
class NoLog final : public VORN::Platform::LogSink {
 public:
  void Write(VORN::Platform::LogLevel, std::string_view) override {}
};

void BM_ParseLevelJson(benchmark::State& state) {
  // Generating the level and turning it into text happen once, outside the timed loop.
  const std::string text = VORN::Proto::ToJson(GenerateLevel());
  for (auto _ : state) {
    // A new message each round keeps repeated fields from piling up over iterations; its
    // destruction is part of the measured time.
    pb::DataFile file;
    const auto result = VORN::Proto::ParseJson(text, file);
    benchmark::DoNotOptimize(result);
    benchmark::DoNotOptimize(file);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseLevelJson)->Unit(benchmark::kMillisecond);

// The route file of the level: ten straight routes of 20 nodes.
nlohmann::ordered_json GenerateRoutes() {
  nlohmann::ordered_json routes = nlohmann::ordered_json::object();
  for (int r = 0; r < 10; ++r) {
    nlohmann::ordered_json pairs = nlohmann::ordered_json::array();
    for (int k = 0; k < 20; ++k) {
      // The JSON library reads a braced list as an object when each element is a pair that starts
      // with a string. Route 3, node 2 becomes left (30, 10) and right (34, 10): routes are 4 wide
      // and start 10 apart.
      pairs.push_back({{"LeftPoint", {{"X", r * 10}, {"Z", k * 5}}}, {"RightPoint", {{"X", r * 10 + 4}, {"Z", k * 5}}}});
    }
    routes[NameOf("Route", r)] = {{"PointPairs", pairs}};
  }
  return {{"RoutesData", routes}};
}

void BM_BuildLevelCatalogs(benchmark::State& state) {
  const pb::DataFile file = GenerateLevel();
  const nlohmann::ordered_json routeFile = GenerateRoutes();
  NoLog quiet;
  // The former sink is kept so that it can be put back at the end.
  VORN::Platform::LogSink* previous = VORN::Platform::Log::SetSink(&quiet);
  for (auto _ : state) {
    // Catalogs are built anew each round, so construction and destruction are timed along with
    // loading and validation.
    UnitTypeData units;
    UnitSpawnPatternData patterns;
    EffectData effects;
    AbilityData abilities;
    WeaponData weapons;
    BehaviorData behaviors;
    SpawnGroupPatternData groups;
    SpawnData waves;
    UpgradeData upgrades;
    MoverData movers;
    ActorData actors;
    WaypointsData routes;
    // The set holds plain addresses of the catalogs above. Being declared last, it is destroyed
    // first and does not outlive them.
    CatalogSet set;
    set.Units = &units;
    set.UnitSpawnPatterns = &patterns;
    set.Effects = &effects;
    set.Abilities = &abilities;
    set.Weapons = &weapons;
    set.Behaviors = &behaviors;
    set.SpawnGroups = &groups;
    set.Waypoints = &routes;
    set.Movers = &movers;
    // Every catalog is loaded before the first Validate, because definitions refer to each other
    // across kinds: units name behaviours, and behaviours name weapons and effects. Validating
    // earlier would look at catalogs in the set that are still empty.
    units.Load(file);
    patterns.Load(file);
    effects.Load(file);
    abilities.Load(file);
    weapons.Load(file);
    behaviors.Load(file);
    groups.Load(file);
    waves.Load(file);
    upgrades.Load(file);
    movers.Load(file);
    actors.Load(file);
    routes.Load(routeFile);
    bool ok = units.Validate(set);
    // The &= operator does not short-circuit, so a failure in one catalog still leaves the others
    // validated and the work per round the same.
    ok &= effects.Validate(set);
    ok &= weapons.Validate(set);
    ok &= abilities.Validate(set);
    ok &= behaviors.Validate(set);
    ok &= patterns.Validate(set);
    ok &= upgrades.Validate(set);
    ok &= movers.Validate(set);
    ok &= waves.Validate(set);
    ok &= groups.Validate(set);
    ok &= actors.Validate(set);
    ok &= routes.Validate(set);
    benchmark::DoNotOptimize(ok);
    state.counters["valid"] = ok ? 1 : 0;  // the generated level holds no data error
  }
  // The quiet sink is a local, so the log must let go of it before this function returns.
  VORN::Platform::Log::SetSink(previous);
}
BENCHMARK(BM_BuildLevelCatalogs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
