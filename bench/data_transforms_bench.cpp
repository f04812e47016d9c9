// The level data transforms against a baseline measured in the same run: normalizing three
// modules, merging them and laying the defaults under the result, against a plain deep copy
// of the same three modules' data.
//
// The level is generated: three modules of several thousand definitions each (units, weapons,
// abilities, behaviours, effects, actors, spawn waves with lanes and sub-waves), the later
// modules redefining a third of the earlier names and adding their own, with template parents
// and a sprinkling of deprecated fields for the normalizer to migrate.

#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "Engine/Data/Loading/DataDefaults.h"
#include "Engine/Data/Loading/DataDependencyResolver.h"
#include "Engine/Data/Loading/DataNormalizer.h"
#include "platform/log/Log.h"
#include "vorn/engine/data.pb.h"

namespace {

namespace pb = vorn::engine::proto;
using VORN::Engine::Data::DataDefaults;
using VORN::Engine::Data::DataNormalizer;
using VORN::Engine::Data::LogLevel;
using VORN::Engine::Data::NormalizeLevel;
using VORN::Engine::Data::Normalizer::DataDependencyResolver;

template <class Map>
auto& Put(Map& map, const std::string& key) {
  auto* entry = map.Add();
  entry->set_key(key);
  return *entry->mutable_value();
}

// Module `m` of 3: names 0..count of each kind, shifted so that module m redefines the upper
// third of module m-1's names and adds new ones.
pb::DataFile MakeModule(int m) {
  pb::DataFile file;
  const int first = m * 1000;
  for (int i = first; i < first + 1500; ++i) {
    const std::string n = std::to_string(i);
    auto& unit = Put(*file.mutable_units(), "unit" + n);
    unit.set_level(m + 1);
    unit.set_display_name("Unit " + n);
    if (i % 10 == 1) unit.set_parent("unit" + std::to_string(i - 1));
    auto* components = unit.mutable_components();
    components->mutable_health()->set_max_health(100 + i);
    components->mutable_unit_stats()->set_radius(0.25 + (i % 3));
    auto* references = unit.mutable_references();
    references->add_weapon_list("weapon" + n);
    references->add_ability_list("ability" + std::to_string(i % 300));
    if (i % 50 == 0) references->add_deprecated_passive_list("old");

    auto& weapon = Put(*file.mutable_weapons(), "weapon" + n);
    weapon.mutable_stats()->set_range(2 + i % 5);
    if (i % 20 == 0) weapon.mutable_stats()->set_deprecated_damage_point(0.3);
    weapon.mutable_target_filter()->set_enemy(pb::SearchFilter::REQUIRED);
    weapon.set_effect("effect" + n);

    auto& effect = Put(*file.mutable_effects(), "effect" + n);
    if (i % 2 == 0) {
      auto* search = effect.mutable_area_search();
      search->set_effect("effect" + std::to_string(i + 1));
      if (i % 40 == 0) search->set_deprecated_range(3);
      search->add_required_tag_names("tag" + std::to_string(i % 7));
    } else {
      effect.mutable_damage()->set_damage_amount(10 + i);
    }
  }
  for (int i = first / 5; i < first / 5 + 300; ++i) {
    const std::string n = std::to_string(i);
    auto& ability = Put(*file.mutable_abilities(), "ability" + n);
    ability.mutable_stats()->set_cooldown(1 + i % 4);
    ability.set_command_card_icon("Icon" + n);
    auto& behavior = Put(*file.mutable_behaviors(), "behavior" + n);
    behavior.set_update_duration_while_disabled(true);
    behavior.add_behavior_tag_list("stun");
    auto& actor = Put(*file.mutable_actors(), "actor" + n);
    auto* unitActor = actor.mutable_unit_actor();
    auto* event = unitActor->add_events();
    event->mutable_actor_term()->mutable_unit_spawn();
    event->add_actions()->mutable_play_animation()->set_clip_id(i);
  }
  for (int w = 0; w < 40; ++w) {
    auto& wave = Put(*file.mutable_spawn_waves(), "Wave" + std::to_string(w + 1 + m * 10));
    wave.set_total_gold(100 * w);
    for (int l = 0; l < 3; ++l) {
      auto* lane = wave.add_spawn_lanes();
      lane->set_route_name("route" + std::to_string(l));
      for (int g = 0; g < 4; ++g) {
        auto* sub = lane->add_sub_waves();
        sub->set_name("s" + std::to_string(g));
        sub->set_unit_type("unit" + std::to_string(first + g));
        sub->set_count(5);
        if (g > 0) sub->add_yield_group("s" + std::to_string(g - 1));
      }
    }
  }
  file.mutable_music_settings()->add_music_names("track" + std::to_string(m));
  file.mutable_camera_settings()->set_focal_point_x(10 + m);
  return file;
}

const std::vector<pb::DataFile>& Modules() {
  static const std::vector<pb::DataFile> modules = [] {
    std::vector<pb::DataFile> all;
    for (int m = 0; m < 3; ++m) all.push_back(MakeModule(m));
    return all;
  }();
  return modules;
}

// The transforms discard their messages: only their cost is measured here.
class QuietLog final : public VORN::Platform::LogSink {
 public:
  void Write(VORN::Platform::LogLevel, std::string_view) override {}
};

void BM_NormalizeMergeDefaults(benchmark::State& state) {
  QuietLog quiet;
  VORN::Platform::LogSink* previous = VORN::Platform::Log::SetSink(&quiet);
  std::size_t definitions = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<DataDependencyResolver::ModuleData> modules;
    for (std::size_t m = 0; m < Modules().size(); ++m) modules.push_back({"module" + std::to_string(m), Modules()[m]});
    state.ResumeTiming();
    for (auto& module : modules) {
      DataNormalizer::Normalize(module.data, NormalizeLevel::UpdateAndResolveConflict, LogLevel::WarningLog,
                                LogLevel::ErrorLog);
    }
    auto result = DataDependencyResolver::ResolveDependencies(std::move(modules));
    DataDefaults::ApplyDefaults(result.data);
    definitions = static_cast<std::size_t>(result.data.units_size() + result.data.weapons_size() +
                                           result.data.effects_size() + result.data.abilities_size() +
                                           result.data.behaviors_size() + result.data.actors_size() +
                                           result.data.spawn_waves_size());
    benchmark::DoNotOptimize(result);
    state.PauseTiming();
    { auto discard = std::move(result); }
    state.ResumeTiming();
  }
  VORN::Platform::Log::SetSink(previous);
  state.counters["definitions"] = static_cast<double>(definitions);
}

void BM_DeepCopyBaseline(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<pb::DataFile> copies(Modules().begin(), Modules().end());
    benchmark::DoNotOptimize(copies);
    state.PauseTiming();
    { auto discard = std::move(copies); }
    state.ResumeTiming();
  }
}

}  // namespace

BENCHMARK(BM_NormalizeMergeDefaults)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeepCopyBaseline)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
