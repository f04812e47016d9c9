#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
# usage: tools/fuzz.sh [build-dir] [seconds-per-target]
# A tree already configured with -DVORN_FUZZ=ON (CI's clang tree, whose sanitizer build also runs
# the test suite) keeps its configuration and only has its fuzz targets brought up to date; any
# other folder is configured for the fuzz targets alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tools/jobs.sh"
dir=${1:-$root/build-fuzz}
seconds=${2:-20}
if grep -q '^VORN_FUZZ:BOOL=ON$' "$dir/CMakeCache.txt" 2>/dev/null; then
  cmake --build "$dir" --parallel "$(vorn_jobs)" --target vorn_fuzz_targets
else
  CC=clang CXX=clang++ bash "$root/tools/build.sh" "$dir" -DCMAKE_BUILD_TYPE=Release -DVORN_FUZZ=ON \
    -DVORN_BUILD_TESTS=OFF -DVORN_BUILD_BENCH=OFF
fi
shopt -s nullglob
targets=("$dir"/fuzz/*_fuzz)
if ((${#targets[@]} == 0)); then
  echo "fuzz: no fuzz targets were built in $dir/fuzz" >&2
  exit 1
fi
# The targets run side by side, as many at a time as the machine has cores and the memory holds
# at each one's bound of 2 GB; each is bounded by its time and memory, so the stage takes about
# `seconds` per batch.
jobs=$(VORN_JOB_MEMORY_MB=2048 vorn_jobs)
run_one() {
  local t=$1 name corpus work
  name=$(basename "$t")
  corpus="$root/fuzz/corpus/$name"
  work=$(mktemp -d)
  local args=("$work")
  [ -d "$corpus" ] && args+=("$corpus")
  if "$t" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=0 "${args[@]}" >"$work.log" 2>&1; then
    echo "fuzz $name (${seconds}s): clean"
    rm -rf "$work" "$work.log"
  else
    tail -n 40 "$work.log"
    echo "fuzz: $name found a failure" >&2
    rm -rf "$work"
    return 1
  fi
}
pids=()
failed=0
for t in "${targets[@]}"; do
  run_one "$t" &
  pids+=($!)
  if ((${#pids[@]} >= jobs)); then
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
if ((failed)); then exit 1; fi
echo "fuzz: ${#targets[@]} targets clean"
