// The push channel's frame cutter: one 4 KiB frame pushed a byte at a time, against the same
// frame pushed in one piece. Goal: byte-wise pushing within 20x of the single push.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>
#include <vector>

#include "Shell/Net/PushPackagePacker.h"

namespace {

using VORN::BrackMoor::PackagePacker;

std::vector<std::uint8_t> Frame() {
  std::vector<std::uint8_t> payload(4096);
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 31);
  return PackagePacker::Pack(payload);
}

void BM_PushFrameByteAtATime(benchmark::State& state) {
  const std::vector<std::uint8_t> frame = Frame();
  std::size_t delivered = 0;
  PackagePacker packer([&](std::vector<std::uint8_t> message) { delivered += message.size(); });
  for (auto _ : state) {
    for (std::size_t i = 0; i < frame.size(); ++i) packer.Push(std::span(frame).subspan(i, 1));
  }
  benchmark::DoNotOptimize(delivered);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.size()));
}
BENCHMARK(BM_PushFrameByteAtATime);

void BM_PushFrameWhole(benchmark::State& state) {
  const std::vector<std::uint8_t> frame = Frame();
  std::size_t delivered = 0;
  PackagePacker packer([&](std::vector<std::uint8_t> message) { delivered += message.size(); });
  for (auto _ : state) packer.Push(frame);
  benchmark::DoNotOptimize(delivered);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.size()));
}
BENCHMARK(BM_PushFrameWhole);

}  // namespace

BENCHMARK_MAIN();
