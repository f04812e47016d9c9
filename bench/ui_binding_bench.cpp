// The script-built UI's binding pass over 500 text frames, each bound to the template
// "Gold: {gold.a<i>:K1} / {gold.cap}" of a data-binding variable, made by a windowless host with
// a Lua interpreter of its own that registers the variable and its paths. The values come from the
// host's data-binding snapshot, which the benchmark writes itself as the end of a tick would.
//
// Three timings of one rendered frame's pass (UpdateBinding):
//   - unchanged: no value moved since the last pass; reports heap allocations per pass
//     (operator new; the goal: none);
//   - changing: every frame's first value moved, so each template formats that part again and
//     its text is set anew;
//   - the floor: the same 500 numbers formatted with snprintf ("%.1fK" of the value over 1000)
//     into a buffer, reported as `ratio_to_snprintf` of the changing pass (the goal: within 3x).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Scripting/Lua/BundledLuaFiles.h"
#include "Engine/Scripting/Lua/LuaScriptingEngine.h"
#include "Engine/Ui/InGame/InGameUi.h"
#include "Engine/Ui/InGameUILayoutComponent.h"
#include "platform/log/Log.h"
#include "tests/CountingAllocator.h"

namespace {

namespace Scripting = VORN::Engine::Scripting;
using VORN::Engine::Ui::InGameUi;
using VORN::Engine::Ui::InGameUILayoutComponent;
using LuaEngine = VORN::Scenes::LevelPlayer::QuarneScriptingEngineProvider::QuarneScriptingEngine;

constexpr int Frames = 500;

struct BoundPanel {
  VORN::Scenes::LevelPlayer::BundledLuaEngineHost luaHost;
  LuaEngine engine{std::string(VORN::Scenes::LevelPlayer::DefaultTriggerBuiltIn()), {}, &luaHost};
  std::unique_ptr<InGameUi> ui = InGameUi::CreateStandalone();
  std::map<std::string, Scripting::ScriptValue> values;
  std::vector<Scripting::ScriptValue*> amounts;  // each frame's first value, in frame order
  std::vector<InGameUILayoutComponent*> texts;

  BoundPanel() {
    const std::vector<Scripting::NamedScript> none;
    engine.Initialize(&none, &none, nullptr, "", 0, nullptr, nullptr);
    ui->SetScriptingEngine(&engine);
    ui->RegisterBinding("gold", engine.Evaluate("return {}", "bench"));
    std::string error;
    InGameUi::Node& stack = ui->NewVStack(ui->GetRoot(), error);
    values["gold.cap"] = Scripting::ScriptValue(20000.0);
    for (int i = 0; i < Frames; ++i) {
      const std::string path = "gold.a" + std::to_string(i);
      values[path] = Scripting::ScriptValue(12500.0 + i);
      InGameUILayoutComponent& text = *InGameUILayoutComponent::Of(ui->NewText(stack, error));
      text.SetTextExpression(ui->ParseStringExpression("Gold: {" + path + ":K1} / {gold.cap}"));
      texts.push_back(&text);
    }
    for (int i = 0; i < Frames; ++i) amounts.push_back(&values["gold.a" + std::to_string(i)]);
    ui->UpdateDataBindingValues(&values);
    // The first passes format every part and size the texts' buffers.
    for (int pass = 0; pass < 4; ++pass) ui->UpdateBinding();
  }
  ~BoundPanel() { ui->UpdateDataBindingValues(nullptr); }
};

// Moves every frame's first value by `step`, keeping the formatted width (12.5K to 99.9K).
void MoveAmounts(BoundPanel& panel, std::int64_t pass) {
  const double base = 12500.0 + static_cast<double>(pass % 800) * 100.0;
  for (std::size_t i = 0; i < panel.amounts.size(); ++i) panel.amounts[i]->NumberValue = base + static_cast<double>(i);
}

// The floor: the same numbers through snprintf.
[[gnu::noinline]] std::size_t FormatWithSnprintf(const std::vector<Scripting::ScriptValue*>& amounts, char* buffer, std::size_t size) {
  std::size_t written = 0;
  for (const Scripting::ScriptValue* amount : amounts)
    written += static_cast<std::size_t>(std::snprintf(buffer, size, "%.1fK", amount->NumberValue / 1000.0));
  return written;
}

// Runs `body` once as a probe: a pass that the build cannot run yet (its parts still missing)
// skips the benchmark with the reason instead of aborting the whole run.
template <class Body>
bool Runs(benchmark::State& state, Body&& body) {
  try {
    body();
    return true;
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
    return false;
  }
}

void BM_BindingPassUnchanged(benchmark::State& state) {
  const bool logging = VORN::Platform::Log::IsEnabled();
  VORN::Platform::Log::SetEnabled(false);
  std::unique_ptr<BoundPanel> panel;
  if (Runs(state, [&panel] { panel = std::make_unique<BoundPanel>(); })) {
    std::int64_t allocations = 0;
    {
      const VORN::Testing::AllocationCount::Scope counting;
      for (auto _ : state) panel->ui->UpdateBinding();
      allocations = counting.Count();
    }
    state.counters["frames"] = Frames;
    state.counters["allocs_per_pass"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
  }
  panel.reset();
  VORN::Platform::Log::SetEnabled(logging);
}

void BM_BindingPassChanging(benchmark::State& state) {
  const bool logging = VORN::Platform::Log::IsEnabled();
  VORN::Platform::Log::SetEnabled(false);
  std::unique_ptr<BoundPanel> panel;
  if (Runs(state, [&panel] { panel = std::make_unique<BoundPanel>(); })) {
    std::int64_t pass = 0;
    std::int64_t allocations = 0;
    double passSeconds = 0;
    {
      const VORN::Testing::AllocationCount::Scope counting;
      for (auto _ : state) {
        MoveAmounts(*panel, ++pass);
        const auto start = std::chrono::steady_clock::now();
        panel->ui->UpdateBinding();
        passSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      }
      allocations = counting.Count();
    }
    // The floor over the same values, as many times.
    char buffer[64];
    std::size_t sink = 0;
    const auto floorStart = std::chrono::steady_clock::now();
    for (std::int64_t i = 0; i < state.iterations(); ++i) {
      MoveAmounts(*panel, i + 1);
      sink += FormatWithSnprintf(panel->amounts, buffer, sizeof buffer);
      benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(sink);
    const auto floorEnd = std::chrono::steady_clock::now();
    // The floor's own time includes moving the values, as the pass's loop does outside its timing;
    // the values are moved once more alone to take that part out.
    const auto moveStart = std::chrono::steady_clock::now();
    for (std::int64_t i = 0; i < state.iterations(); ++i) {
      MoveAmounts(*panel, i + 1);
      benchmark::ClobberMemory();
    }
    const auto moveEnd = std::chrono::steady_clock::now();
    const double floorSeconds = std::chrono::duration<double>(floorEnd - floorStart).count() -
                                std::chrono::duration<double>(moveEnd - moveStart).count();
    const double passes = static_cast<double>(state.iterations());
    state.counters["frames"] = Frames;
    state.counters["pass_ns_per_frame"] = passSeconds * 1e9 / (passes * Frames);
    state.counters["snprintf_ns_per_frame"] = floorSeconds * 1e9 / (passes * Frames);
    state.counters["ratio_to_snprintf"] = floorSeconds > 0.0 ? passSeconds / floorSeconds : 0.0;
    state.counters["allocs_per_pass"] = static_cast<double>(allocations) / passes;
  }
  panel.reset();
  VORN::Platform::Log::SetEnabled(logging);
}

BENCHMARK(BM_BindingPassUnchanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BindingPassChanging)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
