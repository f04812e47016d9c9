// Data upgrades: ApplyAllDataUpgrades with 1,000 field upgrades on a level's data (100 units,
// ten upgrade levels of 100 field upgrades each, every path resolved by name through the
// schema), against the same writes through the generated accessors (the unit found by key, the
// same fixed-point arithmetic). Goal: within 10x of the baseline.

#include <benchmark/benchmark.h>

#include <string>

#include "Shell/Data/DataUpgrades.h"
#include "proto/support/Maps.h"
#include "vorn/engine/data.pb.h"

namespace {

namespace pb = vorn::engine::proto;
using VORN::BrackMoor::Data::FP;

// Builds the same starting message for both benchmarks. Unit i has max health 100 + i and
// regeneration 1.5, and the ten upgrade entries carry levels 1 to 10.
pb::DataFile LevelData() {
  pb::DataFile data;
  for (int i = 0; i < 100; ++i) {
    pb::Unit& unit = *VORN::Proto::PutEntry(*data.mutable_units(), "Unit" + std::to_string(i)).mutable_value();
    unit.set_comment("a unit of the benchmark");
    pb::HealthComponent& health = *unit.mutable_components()->mutable_health();
    health.set_max_health(100 + i);
    health.set_regeneration(1.5);
  }
  for (int level = 0; level < 10; ++level) {
    pb::DataUpgrade& upgrade =
        *VORN::Proto::PutEntry(*data.mutable_data_upgrades(), "Level" + std::to_string(level)).mutable_value();
    upgrade.set_level(level + 1);
    for (int i = 0; i < 100; ++i) {
      pb::DataFieldUpgrade& field = *upgrade.add_upgrades();
      field.set_value_type(pb::DataFieldUpgrade::ADDITIVE);
      field.set_value_gains_per_level(0.5f);
      // 7 and 100 share no factor, so the hundred upgrades of one level reach a hundred different
      // units. With level 2 and i = 3 the path names Unit23 and regeneration. The field alternates
      // with i, so a unit that gets max_health at one level gets regeneration at the next.
      for (const std::string& segment : {std::string("units"), "Unit" + std::to_string((i * 7 + level) % 100),
                                         std::string("components"), std::string("health"),
                                         std::string(i % 2 == 0 ? "max_health" : "regeneration")}) {
        field.add_path(segment);
      }
    }
  }
  return data;
}

void BM_ApplyAllDataUpgrades(benchmark::State& state) {
  // Built once, so set-up stays out of the timing and the same message is passed in on every
  // iteration.
  pb::DataFile data = LevelData();
  for (auto _ : state) {
    VORN::BrackMoor::Data::ApplyAllDataUpgrades(data);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ApplyAllDataUpgrades);

void BM_GeneratedAccessors(benchmark::State& state) {
  pb::DataFile data = LevelData();
  for (auto _ : state) {
    for (const auto& entry : data.data_upgrades()) {
      const pb::DataUpgrade& upgrade = entry.value();
      for (const pb::DataFieldUpgrade& field : upgrade.upgrades()) {
        // Segment 1 of the path is the unit's key. The entry is dereferenced without a check,
        // which relies on LevelData naming just the units it created.
        pb::HealthComponent& health =
            *VORN::Proto::FindEntry(*data.mutable_units(), field.path(1))->mutable_value()->mutable_components()->mutable_health();
        // The gain scales with the level: at level 3 this is 0.5 * 3 = 1.5.
        const FP added(field.value_gains_per_level() * static_cast<float>(upgrade.level()));
        if (field.path(4) == "max_health") {
          const FP x = FP(health.max_health());
          // The shift drops the 32 fraction bits, so 107 + 1.5 is stored as 108. Regeneration
          // below keeps its fraction.
          health.set_max_health(static_cast<std::int32_t>((x + added).RawValue() >> 32));
        } else {
          health.set_regeneration((FP(health.regeneration()) + added).AsDouble());
        }
      }
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_GeneratedAccessors);

}  // namespace

BENCHMARK_MAIN();
