// The launch diagnoser's batch payload: CombinePayload of 1,000 queued records, against the JSON
// library dumping the same strings as one array. Goal: within 2x of the baseline.

#include <benchmark/benchmark.h>

#include <deque>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Shell/Launch/GameLaunchDiagnoser.h"

namespace {

// 1,000 state records like the diagnoser's own.
std::vector<std::string> Records() {
  std::vector<std::string> records;
  for (int i = 0; i < 1000; ++i) {
    records.push_back(R"({"key":"2f1c6a8e-93b1-4c55-8a57-0d7d3c1f9b42","time":"2026-01-01 00:00:05Z","type":"event",)"
                      R"("event":{"time":)" + std::to_string(i) + R"(.5,"state":"Loading )" + std::to_string(i % 100) +
                      R"(%"}})");
  }
  return records;
}

void BM_CombinePayload(benchmark::State& state) {
  const std::vector<std::string> records = Records();
  for (auto _ : state) {
    state.PauseTiming();
    std::deque<std::string> queue(records.begin(), records.end());
    state.ResumeTiming();
    std::string payload = VORN::BrackMoor::GameLaunchDiagnoser::CombinePayload(queue);
    benchmark::DoNotOptimize(payload);
  }
}
BENCHMARK(BM_CombinePayload);

void BM_JsonArrayOfStrings(benchmark::State& state) {
  const std::vector<std::string> records = Records();
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::string> copy = records;
    state.ResumeTiming();
    const nlohmann::json array(std::move(copy));
    std::string payload = array.dump();
    benchmark::DoNotOptimize(payload);
  }
}
BENCHMARK(BM_JsonArrayOfStrings);

}  // namespace

BENCHMARK_MAIN();
