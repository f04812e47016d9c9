// A drawn frame of the real game at scale, without the GL driver: the generated lane level of
// 2,000 creeps played in-process as `vorn play --call-waves` plays it (the level view, the HUD
// with its health bars, the weather scene, the drawing managers, the stand-alone game
// controller) on the recording backend, every wave spawned first. Every timed iteration is one
// frame of the frame loop at 60 frames a second; a tick comes every fourth frame or so, and the
// frames that ran one are left out of `presentation_ms` (the presentation update alone: the
// frame's update, late update, the camera's model submission and the HUD), while `frame_ms`
// counts every frame. `allocations_per_frame` counts every allocation (malloc, realloc,
// operator new, Lua's) over the timed frames.
//   Measured (Release, 600 frames after the waves, three alternating runs of the earlier build and
//   this one at load 9 to 10): allocations a frame 246 before (the recording renderer's draw
//   records refilled across passes) against 0.018 after (11 in 600 frames: a HUD list growing as
//   more bars show, and the first arrivals' texts); presentation 4.0 to 5.3 ms a frame before and
//   4.5 to 5.1 ms after, no change beyond the noise; the 1 ms goal is not met. Profile of the
//   timed frames (perf): the health bars' pass leads (NodeHandle::Get 6.9 %, map walks 5.3 %,
//   UiManager::UpdateForUnitStatusFrame 4.8 %, the canvas walks for drawing and raycasts 4 %),
//   then copies (memmove 4.5 %), ActorDispatch::SnapshotScopes 3.0 %, the selection system's
//   UpdateUnitSelection 3.1 %, the GPU animator's matrices and collection 4.4 %.
//   Node handles that read the reference count instead of locking, the unit status views in a
//   flat list found by a cursor, and a flat table of the animation managers' unit ids (two
//   alternating runs of the earlier build and this one, uncontended at load 70 to 80):
//   presentation 2.96 and 3.15 ms before against 2.41 and 2.49 ms after, the HUD's late update
//   down from 21 % to 14 % of a frame. What leads now: the model actors' animation and host
//   sites (22 %), the selection columns (10 %), the dot and model drawing, the actor events.
//   Later (the actor dispatch's list of scopes kept from frame to frame while the scope map does
//   not change, and the empty scopes found on it rather than by a further walk of the map; a
//   health bar's text handle looked at only when the whole number changed): four alternating
//   runs pinned to one core at load 77 to 80, presentation 1.33, 1.04, 1.12 and 1.24 ms before
//   (median 1.18) against 1.15, 1.04, 1.04 and 1.19 ms after (median 1.09); no allocation added
//   (0.017 a frame both). Profile of the timed frames (perf, 840 and 520 samples): the actor
//   dispatch's update from 5.4 % to 1.9 %, the health bars' update from 7.4 % to 5.5 %. Three
//   more alternating runs at load 45: 1.14, 1.04 and 0.99 ms before (median 1.04) against 0.98,
//   0.98 and 1.06 ms after (median 0.98), at the 1 ms goal but within the noise of the machine. What leads now: the model actors' placement and renderer
//   updates (18 %: the GPU manager's transform updates and clip polls, the host sites' buffers),
//   the health bars, the selection columns, the dot drawing.
//   Later (a simulation entity's twin found in a table by its index rather than by hashing, for
//   every snapshot entry and every model actor's host and target; the GPU manager's unit table
//   pointing straight at its entries; an animator's fields of every frame laid out next to each
//   other, the tint stack and type names before them): eight alternating runs pinned to one core
//   at load 31 to 38, presentation median 1.25 ms before against 1.07 ms after (1.35, 1.27, 1.16,
//   1.19, 1.24, 1.26, 1.08, 1.28 against 1.43, 1.06, 1.05, 1.02, 1.06, 1.38, 1.16, 1.08); no
//   allocation added (0.017 a frame both). Profile of the frames without a tick (perf): the model
//   actors' update 25.1 % -> 23.5 % of them; within it the host look-up 7.9 % -> 3.1 %, the GPU
//   unit table's look-ups 6.1 % -> 2.1 %. What leads in it now: the renderer pass's own records
//   (17 %), the site operations and host sites' arithmetic (20 %), the GPU animators' matrices.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "Engine/Simulation/Flow/SpawnSystem.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "tests/CountingAllocator.h"
#include "tests/apps/SampleViewTesting.h"
#include "tools/lanes/LaneLevelWriter.h"

namespace {

namespace fs = std::filesystem;

void BM_PlayFrame(benchmark::State& state) {
  VORN::Tools::LaneLevelOptions options;
  options.Lanes = static_cast<std::int32_t>(state.range(0) / 125);
  options.CreepsPerLane = 125;
  const fs::path root = fs::temp_directory_path() / ("vorn-play-frame-bench-" + std::to_string(::getpid()));
  fs::remove_all(root);
  const fs::path level = VORN::Tools::WriteLaneLevelWithPackages(VORN_SAMPLE_LEVEL, VORN_PACKAGES, root, "lanes", options);
  {
    VORN::Testing::SampleView play({1280, 720}, level.string(), true, false, false, 1.0f, (root / "Packages").string());
    for (int i = 0; i < 3000 && !play.host->LoadFailed() && !play.host->IsRunning(); ++i) play.Frames(1);
    for (int i = 0; i < 6000 && play.host->IsRunning() &&
                    play.Game().Spawn().Status != VORN::Engine::Simulation::SpawnStatus::Finished;
         ++i)
      play.Frames(1);
    if (!play.host->IsRunning() || play.Game().Spawn().Status != VORN::Engine::Simulation::SpawnStatus::Finished) {
      state.SkipWithError("the lane level did not spawn its waves");
      return;
    }
    play.Frames(60);
    std::vector<double> presentation;
    double all = 0.0;
    std::int64_t frames = 0;
    const VORN::Testing::AllocationCount::Scope counting;
    for (auto _ : state) {
      const std::int32_t tick = play.Game().Input().FrameCount();
      const auto start = std::chrono::steady_clock::now();
      play.Frames(1);
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      state.SetIterationTime(ms / 1000.0);
      all += ms;
      ++frames;
      if (play.Game().Input().FrameCount() == tick) presentation.push_back(ms);
    }
    const auto allocations = static_cast<double>(counting.Count());
    std::sort(presentation.begin(), presentation.end());
    double sum = 0.0;
    for (const double ms : presentation) sum += ms;
    state.counters["presentation_ms"] = presentation.empty() ? 0.0 : sum / static_cast<double>(presentation.size());
    state.counters["presentation_median_ms"] = presentation.empty() ? 0.0 : presentation[presentation.size() / 2];
    state.counters["frame_ms"] = frames > 0 ? all / static_cast<double>(frames) : 0.0;
    state.counters["allocations_per_frame"] = frames > 0 ? allocations / static_cast<double>(frames) : 0.0;
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
}
// Frames before the first creeps reach their lanes' ends (at one tick in four, some 260 ticks).
BENCHMARK(BM_PlayFrame)->Arg(2000)->Iterations(600)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
