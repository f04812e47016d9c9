#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
# usage: tools/fuzz.sh [build-dir] [seconds-per-target]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build-fuzz}
seconds=${2:-20}
CC=clang CXX=clang++ bash "$root/tools/build.sh" "$dir" -DCMAKE_BUILD_TYPE=Release -DVORN_FUZZ=ON \
  -DVORN_BUILD_TESTS=OFF -DVORN_BUILD_BENCH=OFF
shopt -s nullglob
targets=("$dir"/fuzz/*_fuzz)
if ((${#targets[@]} == 0)); then
  echo "fuzz: no fuzz targets were built in $dir/fuzz" >&2
  exit 1
fi
for t in "${targets[@]}"; do
  name=$(basename "$t")
  corpus="$root/fuzz/corpus/$name"
  work=$(mktemp -d)
  args=("$work")
  [ -d "$corpus" ] && args+=("$corpus")
  echo "fuzz $name (${seconds}s)"
  "$t" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=0 "${args[@]}" >"$work.log" 2>&1 || {
    tail -n 40 "$work.log"; echo "fuzz: $name found a failure" >&2; exit 1; }
  rm -rf "$work" "$work.log"
done
echo "fuzz: ${#targets[@]} targets clean"
