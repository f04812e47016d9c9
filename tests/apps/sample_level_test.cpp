// The bundled sample level plays as its names say: what the player can build is loaded, every
// enemy can reach its goal, formulas find the values they read, and abilities keep to their charges.
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "proto/support/Json.h"
#include "proto/support/Maps.h"
#include "proto/support/Message.h"
#include "tests/apps/RunVorn.h"
#include "vorn/engine/data.pb.h"
#include "vorn/engine/terrain.pb.h"

namespace {

namespace fs = std::filesystem;
namespace pb = vorn::engine::proto;
using ::testing::IsEmpty;
using ::testing::Not;
using VORN::Testing::ReadText;

const fs::path kSample = VORN_SAMPLE_LEVEL;

struct Sample {
  pb::DataFile data;  // the section files merged in load order
  pb::GameEntityListContainer entities;
};

// The value that a map field holds for `key`, or null.
template <class Entry>
const auto* Find(const google::protobuf::RepeatedPtrField<Entry>& map, const std::string& key) {
  const Entry* entry = VORN::Proto::FindEntry(map, key);
  return entry != nullptr ? &entry->value() : nullptr;
}

Sample LoadSample() {
  Sample sample;
  for (const char* file : {"Unit.json", "Actor.json", "Weapon.json", "Effect.json", "Behavior.json", "Upgrade.json",
                           "SpawnPatterns.json", "Ability.json", "Mover.json", "Validator.json", "Settings.json",
                           "SpawnWaves.json", "Localization.json", "UserData.json"}) {
    pb::DataFile section;
    EXPECT_TRUE(VORN::Proto::ParseJson(ReadText(kSample / file), section)) << file;
    VORN::Proto::Merge(sample.data, section);
  }
  EXPECT_TRUE(VORN::Proto::ParseJson(ReadText(kSample / "GameEntityList.json"), sample.entities));
  return sample;
}

// The unit and its template parents, nearest first (as far as they exist; a cycle ends the chain).
std::vector<const pb::Unit*> Lineage(const pb::DataFile& data, const std::string& name) {
  std::vector<const pb::Unit*> chain;
  std::set<const pb::Unit*> seen;
  for (const pb::Unit* unit = Find(data.units(), name); unit != nullptr && seen.insert(unit).second;) {
    chain.push_back(unit);
    unit = unit->has_parent() ? Find(data.units(), unit->parent()) : nullptr;
  }
  return chain;
}

// The weapons a unit carries: its own list, or the nearest parent's.
std::vector<std::string> Weapons(const pb::DataFile& data, const std::string& unit) {
  for (const pb::Unit* u : Lineage(data, unit)) {
    const auto& list = u->references().weapon_list();
    if (!list.empty()) return {list.begin(), list.end()};
  }
  return {};
}

// Calls `visit` for each damage effect that the effect leads to (cases, missile impacts, area searches).
void ForEachDamage(const pb::DataFile& data, const std::string& name, const std::function<void(const pb::Effect&)>& visit,
                   std::set<std::string>& seen) {
  const pb::Effect* found = Find(data.effects(), name);
  if (found == nullptr || !seen.insert(name).second) return;
  const pb::Effect& effect = *found;
  if (effect.has_damage()) visit(effect);
  for (const auto& c : effect.switch_effect().cases()) ForEachDamage(data, c.effect(), visit, seen);
  if (effect.has_launch_missile()) ForEachDamage(data, effect.launch_missile().impact_effect(), visit, seen);
  if (effect.has_area_search()) ForEachDamage(data, effect.area_search().effect(), visit, seen);
}

// The level's roots for what it loads: placed units and the units the trigger settings declare.
// Build limits are not roots, so a tower the player may build must be declared or placed.
TEST(SampleLevel, EveryBuildableTowerIsLoaded) {
  const Sample sample = LoadSample();
  std::set<std::string> roots(sample.data.trigger_settings().used_units().begin(),
                              sample.data.trigger_settings().used_units().end());
  for (const auto& entity : sample.entities.gameentitylist()) roots.insert(entity.unitname());
  std::vector<std::string> missing;
  for (const auto& limit : sample.data.ingame_settings().tower_build_limits()) {
    if (!roots.contains(limit.card_name())) missing.push_back(limit.card_name());
  }
  EXPECT_THAT(missing, IsEmpty());
}

// Each unit a wave sends carries a weapon whose filter admits the flagship and whose effect does damage.
TEST(SampleLevel, EveryEnemyCanHarmTheShip) {
  const Sample sample = LoadSample();
  const pb::DataFile& data = sample.data;
  ASSERT_NE(Find(data.units(), "PlayerShip"), nullptr);
  const pb::Unit& ship = *Find(data.units(), "PlayerShip");
  const bool shipAir = ship.components().unit_stats().air(), shipGround = ship.components().unit_stats().ground();
  const bool shipStructure = ship.components().unit().unit_type() == pb::UnitComponent::STRUCTURE;
  const auto admits = [](pb::SearchFilter::Flag flag, bool has) {
    return flag == pb::SearchFilter::ALLOWED || (flag == pb::SearchFilter::REQUIRED) == has;
  };

  std::set<std::string> enemies;
  for (const auto& wave : data.spawn_waves()) {
    for (const auto& lane : wave.value().spawn_lanes()) {
      for (const auto& sub : lane.sub_waves()) {
        if (sub.has_unit_type()) enemies.insert(sub.unit_type());
      }
    }
  }
  for (const auto& group : data.spawn_pattern_groups()) {
    for (const auto& unit : group.value().spawn_group_pattern()) enemies.insert(unit.unit());
  }
  ASSERT_THAT(enemies, Not(IsEmpty()));

  std::vector<std::string> harmless;
  for (const std::string& enemy : enemies) {
    bool harms = false;
    for (const std::string& name : Weapons(data, enemy)) {
      const pb::Weapon* found = Find(data.weapons(), name);
      if (found == nullptr) continue;
      const pb::Weapon& weapon = *found;
      const pb::SearchFilter& filter = weapon.target_filter();
      if (!admits(filter.enemy(), true) || !admits(filter.alive(), true) || !admits(filter.air(), shipAir) ||
          !admits(filter.ground(), shipGround) || !admits(filter.structure(), shipStructure) ||
          !admits(filter.missile(), false) || !admits(filter.unit(), !shipStructure)) {
        continue;
      }
      std::set<std::string> seen;
      ForEachDamage(data, weapon.effect(), [&](const pb::Effect&) { harms = true; }, seen);
    }
    if (!harms) harmless.push_back(enemy);
  }
  EXPECT_THAT(harmless, IsEmpty());
}

// A damage formula that reads the level of the unit that deals it needs that unit to have one:
// without, the level is 0 and the formula adds nothing.
TEST(SampleLevel, FormulasOnTheDealersLevelHaveALevelToRead) {
  const Sample sample = LoadSample();
  const pb::DataFile& data = sample.data;
  const std::function<bool(const nlohmann::json&)> readsCasterLevel = [&](const nlohmann::json& node) {
    if (node.is_object() && node.contains("unitLevel") && node["unitLevel"].value("unit", "") == "CASTER_UNIT") return true;
    if (node.is_structured()) {
      for (const auto& child : node) {
        if (readsCasterLevel(child)) return true;
      }
    }
    return false;
  };

  int formulas = 0;
  std::vector<std::string> levelless;
  for (const auto& entry : data.units()) {
    const std::string& name = entry.key();
    if (entry.value().template_()) continue;
    bool hasLevel = false;
    for (const pb::Unit* u : Lineage(data, name)) {
      if (u->has_level()) {
        hasLevel = u->level() > 0;
        break;
      }
    }
    for (const std::string& weapon : Weapons(data, name)) {
      if (Find(data.weapons(), weapon) == nullptr) continue;
      std::set<std::string> seen;
      ForEachDamage(data, Find(data.weapons(), weapon)->effect(), [&](const pb::Effect& effect) {
        for (const auto& formula : effect.damage().expressions()) {
          const std::string& expression = formula.named_expression().name();
          const auto* found = Find(data.expressions(), expression);
          if (!formula.has_named_expression() || found == nullptr) continue;
          if (!readsCasterLevel(nlohmann::json::parse(VORN::Proto::ToJson(*found)))) continue;
          ++formulas;
          if (!hasLevel) levelless.push_back(name + " -> " + expression);
        }
      }, seen);
    }
  }
  EXPECT_GT(formulas, 0) << "the sample exercises a formula on the dealer's level";
  EXPECT_THAT(levelless, IsEmpty());
}

// A negative maximum charge is unlimited: the ability gains one charge per cooldown, so without a
// cooldown its charges would grow every tick.
TEST(SampleLevel, UnlimitedChargesComeWithACooldown) {
  const Sample sample = LoadSample();
  std::vector<std::string> unbounded;
  for (const auto& entry : sample.data.abilities()) {
    const auto& stats = entry.value().stats();
    if (stats.has_max_charge() && stats.max_charge() < 0 && stats.cooldown() <= 0) unbounded.push_back(entry.key());
  }
  EXPECT_THAT(unbounded, IsEmpty());
}

}  // namespace
