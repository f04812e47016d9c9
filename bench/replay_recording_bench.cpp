// Recording and verifying replays, as a user runs them: the built `vorn` program on the sample
// level's whole game and on a generated level of 1,000 units (the sample with 996 arrow towers
// on a grid and an enemy tower that keeps the game going) played for 5 minutes of game time
// (4,800 ticks). For each level, in order: `vorn simulate` alone (the baseline), with --record,
// with --record-checkpoints, and `vorn replay --verify` of the checkpoint recording. Each run is
// one iteration of wall time (repeated: the medians count); the counters give its peak memory
// (the child's maximum resident set), the file it wrote, its CPU time (cpu_s, all threads) and
// its wall and CPU times as multiples of the median of the baseline's repetitions so far (of the
// recording for the verification). Long: the 1,000-unit checkpoint recording holds about 150 GB
// of record (a few GB on disk) and takes minutes.
//
// usage: replay_recording_bench [--benchmark_filter=...]; VORN_BENCH_DIR picks the scratch
// folder (default: the system's temporary folder; it needs a few GB). On a shared machine,
// --benchmark_enable_random_interleaving=true mixes the runs of the baseline and the others, so
// that a change of load hits both alike.
//   Measured (Release, the sample's whole game, 4,223 ticks, 2.9 GB of record, each program run
//   alternately with the build before; a machine shared with other builds): the snapshot text
//   compressed by the recorder's own quick encoder, its runs of 'A' named by the base64 writer
//   and never read again, against zlib at level 3 before. At a load of 26 on 15 cores:
//   checkpoint recording 3.7x the plain game's wall time against 5.7x (0.85 s to 0.89 s against
//   1.30 s to 1.48 s), 11.8x its CPU time against 30x (2.6 s against 6.6 s); on 4 cores alone
//   the same wall time at 2.1 s of CPU (9x: with more workers at once each runs slower). At a load
//   of 12: 3.7x the wall time against 6.6x (0.75 s to 0.77 s against 1.36 s, plain 0.20 s to
//   0.21 s), 9.6x the CPU time against 27.5x (1.95 s against 5.6 s). At a load of 39 to 80: 9.1x
//   to 9.7x the CPU time against 29x to 31x. The file: 38.9 MB against 46.6 MB.
//   Then (the same game; the two builds run alternately in one run, plain game and recording
//   each time, median of 5 to 9 rounds; the machine shared with other helpers' builds, load 23
//   to 66): stretches of 'A' coded whole and never read, so the base64 writer leaves the text of
//   zero runs unwritten (it wrote 2.8 GB of 'A' before), the CRC-32 of the text between runs
//   eight bytes a step instead of zlib's short calls, and records told their stretches copied
//   as they are and searched for zero runs on a worker. Plain 0.22 s to 0.25 s; recording at a
//   load of 40: 1.25 s wall and 1.85 s CPU against 1.37 s and 1.98 s; at 60: 1.38 s and 1.94 s
//   against 1.44 s and 2.01 s; at 23 to 28: 0.98 s to 1.38 s and 2.5 s for both (10x to 11x
//   the CPU time: under that load the differences are within the noise). A whole game's
//   sampled worker time fell by a tenth (7,149 to 6,392 samples). The file: 41.5 MB (40.8 MB).
//   What is left: on the game's thread the snapshot walk (records assigned, hashed and packed
//   into a map, then their stretches copied: about 0.25 s of a game), the chunks' writes to the
//   spool files and the archive's assembly (0.07 s); on the workers the encoder's parse and bit
//   writing, the base64 of the text between runs, and the CRC-32 of the runs of 'A'.
//   Then (each build's `vorn simulate` run alternately with the build before, median of 3 to 5,
//   the same file written byte for byte): the CRC-32 of the text between runs folded with
//   carry-less multiplication, short runs of 'A' summed a power-of-two block per bit of their
//   length, and the compressing workers run as batch threads. At a load of 18 to 24 on 15
//   cores, the sample: 1.56 s to 1.61 s of CPU against 1.65 s to 1.75 s (8.2x to 8.8x the plain
//   game's 0.19 s); the 1,000-unit lane level (tools/lanes, 8 lanes of 125, 400 ticks): 1.92 s
//   against 1.99 s. The game's thread was preempted by its own workers 850 times in the
//   sample's game, and 63 times by batch workers. Wall time on that machine follows the CPU time: the
//   session's processes share one scheduling group, so workers and game thread take from one
//   share (the sample 4.4x to 5.9x, the lane level about 9x to 10x, at every worker count from
//   3 to 14, and noisier beside a load of 10). What is left is the work itself: the quick
//   encoder's parse and bit writing (about 35 % of all the time, spread over the tokens), the
//   base64 (5 %), the CRC-32 of short spans and runs (10 %), and on the game's thread the
//   snapshot walk and the copies into the map and the batch (about 2.3 times the plain tick on
//   the lane level, so that thread alone is past 3x there).
//   Then (each build's `vorn simulate` run alternately with the build before, pinned to the same
//   5 cores, median of 3 to 5, the same file written byte for byte): the quick encoder's bit
//   writer stores a word per code without a branch (it kept its state in memory behind a call
//   per code), a match's length and distance go out in one write and the middle of a long run
//   of 'A' as many repeats as fill 48 bits at once; a run of 'A' below 1 KB steps the CRC-32 with
//   one carry-less product by x^(8n) mod P instead of up to seven table steps. The lane level
//   (lanes-1000, 3,000 ticks, plain game 1.27 s wall and CPU, 611 MB file), load 22 to 36:
//   10.7 s of CPU against 13.2 s (8.4x the plain game against 10.4x), 4.8 s wall against 5.7 s
//   (3.8x against 4.5x); load 77 to 106: 12.2 s of CPU against 14.3 s, wall 10.3 s against 10.5 s
//   (within the noise there). The sample's whole game (plain 0.11 s of CPU, 0.13 s wall), load
//   120: 0.82 s of CPU against 1.01 s, 0.66 s wall against 0.80 s; load 43: 0.76 s of CPU against
//   0.95 s, 0.44 s wall against 0.49 s. Sampled on the lane level's first 400 ticks: the encoder
//   with its bit writing 1,123 samples against 1,625, the CRC-32 of runs of 'A' 158 against 246,
//   all 4,324 against 4,923. What is left: on the game's thread, which bounds the wall time, the
//   snapshot walk (its records hashed, packed and assigned into the map: about a third of that
//   thread), the copy of the records' stretches into the batch (about a sixth: their bytes
//   were written to the map long before and come from memory) and the wake of a worker per batch
//   (about 6 %); on the workers the encoder's match search, its scan for stretches of 'A' and
//   its bit writing (about a third of it each), the base64 of the text between runs and its CRC-32.
//   Then (each build's plain game and checkpoint recording run alternately with the build
//   before, pinned to the same 6 cores, which other builds shared; median of 3 or 4 rounds; the
//   same file written byte for byte): the quick encoder counts its symbols as its parse makes the
//   tokens (no second pass over them) and finds stretches of 'A' and measures short runs sixteen
//   bytes at a compare; the workers write a record's base64 straight from its stretches (no form
//   without zero runs written and read again); the workers are one fewer than the CPUs the
//   process may run on (it took the machine's 15 under taskset: 14 workers on 6 cores), and a
//   spool queues 64 chunks before the game's thread waits for the oldest (as many as there were
//   workers before). The lane level (lanes-1000, 3,000 ticks, plain game 1.21 s to 1.25 s),
//   load 50 to 53: 9.8 s of CPU against 11.7 s (8.1x the plain game against 9.4x), 4.4 s wall
//   against 6.0 s (3.6x against 4.8x); beside 6 stress-ng workers on the same cores (load 38 to
//   53, the plain game 2.5 s wall): 9.8 s of CPU against 11.4 s (7.8x against 8.9x), 10.1 s
//   wall against 13.6 s (4.0x against 5.3x). The quick encoder alone, on 1 MB chunks of the
//   lane level's text: 0.089 ms against 0.111 ms a chunk. Sampled on the lane level's first
//   600 ticks: the game's thread is a third of the samples, of which the copy of the records'
//   stretches into the batch is 18 %, the snapshot walk 20 % and waking a worker 8 %; on the
//   workers the encoder is 22 % of all, the base64 of the text between runs
//   16 %, the CRC-32 of it and of the runs 11 %.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/apps/MeasuredRun.h"

namespace {

namespace fs = std::filesystem;

fs::path Scratch() {
  static const fs::path folder = [] {
    const char* chosen = std::getenv("VORN_BENCH_DIR");
    fs::path path = fs::path(chosen ? chosen : fs::temp_directory_path().string()) / "vorn_replay_recording_bench";
    fs::remove_all(path);
    fs::create_directories(path / "levels");
    fs::create_symlink(VORN_PACKAGES, path / "packages");
    return path;
  }();
  return folder;
}

// The sample with 1,000 placed units: the ship, the barracks, an enemy arrow tower out of every
// tower's reach (the game never ends while it stands) and 997 of the player's arrow towers.
fs::path GeneratedLevel() {
  const fs::path level = Scratch() / "levels" / "thousand";
  if (fs::exists(level)) return level;
  fs::create_directories(level);
  for (const auto& entry : fs::directory_iterator(VORN_SAMPLE_LEVEL)) fs::copy(entry.path(), level / entry.path().filename());
  std::string units =
      R"({ "UnitName": "PlayerShip", "Position": [45, 0, 12], "Rotation": [0, -0.70710678, 0, 0.70710678], "Team": "PLAYER" },
{ "UnitName": "Barracks", "Position": [15, 0, 4], "Rotation": [0, 0, 0, 1], "Player": 1 },
{ "UnitName": "ArrowTower", "Position": [48, 0, 24], "Rotation": [0, 0, 0, 1], "Team": "ENEMY" })";
  int placed = 3;
  for (int row = 0; row < 25 && placed < 1000; ++row) {
    for (int column = 0; column < 42 && placed < 1000; ++column) {
      const double x = 0.5 + column * 0.9, z = 0.5 + row;
      if (x > 38 && z > 17) continue;  // out of the enemy tower's reach
      char text[128];
      std::snprintf(text, sizeof text, R"(,
{ "UnitName": "ArrowTower", "Position": [%.1f, 0, %.1f], "Rotation": [0, 0, 0, 1], "Player": 1 })", x, z);
      units += text;
      ++placed;
    }
  }
  std::ofstream(level / "GameEntityList.json") << "{ \"GameEntityList\": [\n" << units << "\n] }\n";
  return level;
}

struct Level {
  const char* name;
  fs::path folder;
  std::vector<std::string> ticks;  // the simulate options that bound the game
  int repetitions;                 // of the plain and the normal-replay runs (their medians count)
  int checkPointRepetitions;       // of the checkpoint recording and its verification
};

// Every repetition's times by level and run: a ratio is taken to the median of its baseline's
// repetitions (one repetition of the baseline alone is as noisy as the difference measured).
std::map<std::string, std::vector<double>> g_seconds;
std::map<std::string, std::vector<double>> g_cpuSeconds;  // the same in CPU time (all threads)

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  if (values.size() % 2 == 1) return *middle;
  return (*middle + *std::max_element(values.begin(), middle)) / 2;
}

void Measure(benchmark::State& state, const Level& level, const std::string& runName, std::vector<std::string> args,
             const std::string& baseline, const fs::path& written) {
  for (auto _ : state) {
    const auto run = VORN::Testing::RunMeasured(VORN_PROGRAM, args, (Scratch() / (std::string(level.name) + "-" + runName + ".log")).string(),
                                                Scratch().string());
    if (run.exitCode != 0) {
      state.SkipWithError(("vorn exited with " + std::to_string(run.exitCode) + "; see the log in " + Scratch().string()).c_str());
      return;
    }
    state.SetIterationTime(run.seconds);
    g_seconds[std::string(level.name) + runName].push_back(run.seconds);
    g_cpuSeconds[std::string(level.name) + runName].push_back(run.cpuSeconds);
    state.counters["peak_rss_MB"] = static_cast<double>(run.peakKilobytes) / 1024.0;
    state.counters["cpu_s"] = run.cpuSeconds;
    if (const std::string key = std::string(level.name) + baseline; !baseline.empty() && !g_seconds[key].empty()) {
      state.counters["x_" + baseline] = run.seconds / Median(g_seconds[key]);
      state.counters["x_cpu_" + baseline] = run.cpuSeconds / Median(g_cpuSeconds[key]);
    }
    if (!written.empty() && fs::exists(written)) state.counters["file_MB"] = static_cast<double>(fs::file_size(written)) / (1 << 20);
  }
}

void Register(const Level& level) {
  const std::string folder = level.folder.string();
  const fs::path normal = Scratch() / (std::string(level.name) + "-normal.replay");
  const fs::path checked = Scratch() / (std::string(level.name) + "-checkpoints.replay");
  auto simulate = [&](std::vector<std::string> extra) {
    std::vector<std::string> args{"simulate", folder};
    args.insert(args.end(), level.ticks.begin(), level.ticks.end());
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  };
  auto add = [&](const std::string& runName, std::vector<std::string> args, const std::string& baseline, const fs::path& written,
                 int repetitions) {
    benchmark::RegisterBenchmark((std::string("BM_") + level.name + "/" + runName).c_str(),
                                 [=](benchmark::State& state) { Measure(state, level, runName, args, baseline, written); })
        ->Iterations(1)
        ->Repetitions(repetitions)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
  };
  add("simulate", simulate({}), "", {}, level.repetitions);
  add("record", simulate({"--record", normal.string()}), "simulate", normal, level.repetitions);
  add("record_checkpoints", simulate({"--record", checked.string(), "--record-checkpoints"}), "simulate", checked,
      level.checkPointRepetitions);
  std::vector<std::string> verify{"replay", "--verify", checked.string()};
  verify.insert(verify.end(), level.ticks.begin(), level.ticks.end());
  add("verify", verify, "record_checkpoints", {}, level.checkPointRepetitions);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  static const Level sample{"sample", VORN_SAMPLE_LEVEL, {}, 9, 3};
  static const Level thousand{"thousand_units_5_minutes", GeneratedLevel(), {"--ticks", "4800"}, 3, 1};
  Register(sample);
  Register(thousand);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(Scratch());
  return 0;
}
