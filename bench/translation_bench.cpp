// The HUD's translation of a text with two references: resolved every call (a call with
// parameters, which the cache never answers) against answered from the cache (a call without).
// Goal: the cached call at least 10x faster.
#include <benchmark/benchmark.h>

#include "Engine/Ui/Hud/HudTranslations.h"
#include "platform/prefs/PersistentData.h"
#include "vorn/engine/data.pb.h"

namespace {

using VORN::Engine::Ui::Hud::HudTranslations;

void Setup() {
  static VORN::Platform::ScopedDataFolder folder;
  vorn::engine::proto::DataFile data;
  const auto add = [&data](const char* key, const char* text) {
    auto* entry = data.add_localization_entries();
    entry->set_key(key);
    entry->mutable_value()->set_text(text);
  };
  add("wave.banner", "{{wave.word}} incoming: defend the {{wave.place}}!");
  add("wave.word", "Wave");
  add("wave.place", "bridge");
  HudTranslations::SetDataTranslationEntries(data);
}

void BM_TranslationUncached(benchmark::State& state) {
  Setup();
  const HudTranslations::Parameters none;
  for (auto _ : state) benchmark::DoNotOptimize(HudTranslations::GetTranslationResolvingReferences("wave.banner", &none));
}
BENCHMARK(BM_TranslationUncached);

void BM_TranslationCached(benchmark::State& state) {
  Setup();
  for (auto _ : state) benchmark::DoNotOptimize(HudTranslations::GetTranslationResolvingReferences("wave.banner"));
}
BENCHMARK(BM_TranslationCached);

}  // namespace

BENCHMARK_MAIN();
