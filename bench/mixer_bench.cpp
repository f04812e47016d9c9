// The audio mixer at 32 voices against copying the same samples, in the same run.
//   Mix32Voices / CopySamples32: target at most 10
// Each iteration produces one block of 1024 stereo frames. The copy reads the 32 clips' samples
// for one block and writes them out, which is the least any mixer must do; the mixer adds them
// up at each source's volume (and resamples a clip of another rate).

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/host/Mixer.h"

namespace {

using VORN::Platform::Host::ClipSamples;
using VORN::Platform::Host::Mixer;

constexpr int Voices = 32;
constexpr std::size_t Block = 1024;

ClipSamples StereoClip(int frequency, float level) {
  auto samples = std::make_shared<std::vector<float>>(static_cast<std::size_t>(frequency) * 2);
  for (std::size_t i = 0; i < samples->size(); ++i) (*samples)[i] = level * static_cast<float>(i % 97) / 97.0f;
  return {samples, *samples, 2, frequency};
}

void Mix32(benchmark::State& state, int clipRate) {
  Mixer mixer(48000, 64);
  for (int v = 0; v < Voices; ++v) {
    const Mixer::SourceId source = mixer.CreateSource();
    mixer.SetClip(source, StereoClip(clipRate, 0.02f));
    mixer.SetLoop(source, true);
    mixer.SetVolume(source, 0.5f + 0.01f * static_cast<float>(v));
    mixer.Play(source);
  }
  std::vector<float> out(Block * 2);
  for (auto _ : state) {
    mixer.Mix(out);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(Block) * Voices);
}

void BM_Mix32Voices(benchmark::State& state) { Mix32(state, 48000); }
void BM_Mix32VoicesResampled(benchmark::State& state) { Mix32(state, 44100); }

void BM_CopySamples32(benchmark::State& state) {
  std::vector<ClipSamples> clips;
  for (int v = 0; v < Voices; ++v) clips.push_back(StereoClip(48000, 0.02f));
  std::vector<float> out(Block * 2 * Voices);
  std::size_t offset = 0;
  for (auto _ : state) {
    for (int v = 0; v < Voices; ++v) {
      std::memcpy(out.data() + static_cast<std::size_t>(v) * Block * 2, clips[static_cast<std::size_t>(v)].Samples.data() + offset,
                  Block * 2 * sizeof(float));
    }
    offset = (offset + Block * 2) % (clips[0].Samples.size() - Block * 2);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(Block) * Voices);
}

BENCHMARK(BM_CopySamples32);
BENCHMARK(BM_Mix32Voices);
BENCHMARK(BM_Mix32VoicesResampled);

}  // namespace

BENCHMARK_MAIN();
