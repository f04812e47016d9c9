// The whole level load pipeline over a generated large level (read from a level folder, merged,
// defaults laid under it, catalogs built and validated, the used-resource analysis and the
// pruning), in its binary form and in its JSON form, against bare parses of the same bytes in the
// same run: the engine's binary parse (`ParseBinary`: the protobuf library's parse and the
// canonical-form scan), the library's parse alone, and the engine's JSON parse. The library's
// JSON parser has no baseline here: the level's JSON form writes each definition list as an
// object keyed by name, which that parser does not read.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

#include "Engine/Data/Loading/SharedDataLoader.h"
#include "Engine/Data/Shared/LevelLoad.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/log/Log.h"
#include "proto/support/Binary.h"
#include "proto/support/Json.h"
#include "vorn/engine/data.pb.h"

namespace {

namespace fs = std::filesystem;
namespace pb = vorn::engine::proto;
using VORN::Engine::QVBridge::SharedDataLoader;

constexpr int kUnits = 1500;

// Every unit carries a weapon and an ability whose effects chain into a set, has an actor with
// a resource, and is named by the trigger settings, so the analysis reaches all of it.
pb::DataFile GenerateLargeLevel() {
  pb::DataFile file;
  auto* trigger = file.mutable_trigger_settings();
  for (int i = 0; i < kUnits; ++i) {
    const std::string id = std::to_string(i);
    auto* unit = file.add_units();
    unit->set_key("Unit_" + id);
    auto* refs = unit->mutable_value()->mutable_references();
    *refs->add_weapon_list() = "Weapon_" + id;
    *refs->add_ability_list() = "Ability_" + id;
    auto* tag = refs->add_tag_list();
    tag->set_name("Tag" + std::to_string(i % 64));
    tag->set_count(1);
    unit->mutable_value()->mutable_components()->mutable_health()->set_max_health(100 + i);
    auto* weapon = file.add_weapons();
    weapon->set_key("Weapon_" + id);
    weapon->mutable_value()->set_effect("Set_" + id);
    weapon->mutable_value()->mutable_stats()->set_range(6 + i % 5);
    auto* ability = file.add_abilities();
    ability->set_key("Ability_" + id);
    ability->mutable_value()->set_effect("Damage_" + id);
    auto* set = file.add_effects();
    set->set_key("Set_" + id);
    *set->mutable_value()->mutable_set()->add_effect_list() = "Damage_" + id;
    *set->mutable_value()->mutable_set()->add_effect_list() = "Damage_" + std::to_string((i + 1) % kUnits);
    auto* damage = file.add_effects();
    damage->set_key("Damage_" + id);
    damage->mutable_value()->mutable_damage();
    auto* actor = file.add_actors();
    actor->set_key("Unit_" + id);
    auto* resource = actor->mutable_value()->mutable_unit_actor()->mutable_resource();
    resource->set_type("GpuAnimation");
    resource->set_name("anim_" + std::to_string(i % 200));
    *trigger->add_used_units() = "Unit_" + id;
  }
  file.mutable_player_settings()->set_player_count(4);
  return file;
}

struct LargeLevel {
  fs::path root;
  std::string bytes;  // data.bytes
  std::string json;   // the same data as protobuf JSON
};

// Removes a folder when the program ends.
struct RemovedAtExit {
  fs::path path;
  ~RemovedAtExit() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

const LargeLevel& Level() {
  static const LargeLevel level = [] {
    LargeLevel made;
    std::random_device random;
    made.root = fs::temp_directory_path() / ("vorn_level_bench_" + std::to_string(random()));
    const pb::DataFile data = GenerateLargeLevel();
    made.bytes = VORN::Proto::ToBinary(data);
    made.json = VORN::Proto::ToJson(data);
    fs::create_directories(made.root / "binary" / "large");
    std::ofstream(made.root / "binary" / "large" / "data.bytes", std::ios::binary) << made.bytes;
    fs::create_directories(made.root / "json" / "large");
    for (const std::string& file : SharedDataLoader::DataModuleFiles()) {
      std::ofstream(made.root / "json" / "large" / file, std::ios::binary) << (file == "Unit.json" ? made.json : "{}");
    }
    return made;
  }();
  static const RemovedAtExit removed{level.root};
  return level;
}

VORN::Platform::Routine Drive(VORN::Platform::Routine inner, bool* done) {
  co_await inner;
  *done = true;
}

void LoadFolder(benchmark::State& state, const char* form) {
  const LargeLevel& level = Level();
  VORN::Platform::Log::SetEnabled(false);
  for (auto _ : state) {
    SharedDataLoader::Builder builder("large");
    builder.LoadFromDisk((level.root / form).generic_string(), std::nullopt);
    auto loader = builder.Build();
    SharedDataLoader::MapData replay;
    bool done = false;
    VORN::Platform::RoutineRunner runner;
    runner.Start(Drive(loader->Load([](float) {}, &replay), &done));
    while (!done) {
      VORN::Platform::AssetCatalog::Current().Pump();
      runner.Pump();
    }
    benchmark::DoNotOptimize(loader->SharedData.get());
  }
  VORN::Platform::Log::SetEnabled(true);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(std::string_view(form) == "binary" ? level.bytes.size() : level.json.size()));
}

void BM_LoadLevelBinary(benchmark::State& state) { LoadFolder(state, "binary"); }
void BM_LoadLevelJson(benchmark::State& state) { LoadFolder(state, "json"); }

// Parses `text` into a new DataFile and drops it, every iteration.
template <class Parse>
void BareParse(benchmark::State& state, const std::string& text, Parse parse) {
  for (auto _ : state) {
    pb::DataFile data;
    benchmark::DoNotOptimize(parse(text, data));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_BareBinaryParse(benchmark::State& state) {
  BareParse(state, Level().bytes, [](const std::string& bytes, pb::DataFile& data) { return VORN::Proto::ParseBinary(bytes, data); });
}
// The protobuf library's own parse of the same bytes, without the canonical-form scan that
// ParseBinary adds (repeated map keys, unknown fields): the floor under BM_BareBinaryParse.
void BM_ProtobufBinaryParse(benchmark::State& state) {
  BareParse(state, Level().bytes, [](const std::string& bytes, pb::DataFile& data) {
    return data.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()));
  });
}
void BM_BareJsonParse(benchmark::State& state) {
  BareParse(state, Level().json, [](const std::string& json, pb::DataFile& data) { return VORN::Proto::ParseJson(json, data); });
}

BENCHMARK(BM_ProtobufBinaryParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareBinaryParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLevelBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareJsonParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLevelJson)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
