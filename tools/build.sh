#!/usr/bin/env bash
# Configures and builds one tree. usage: tools/build.sh <build-dir> [--target <name>]... [cmake options...]
# Without --target everything is built. Environment: CC/CXX choose the compiler as usual; the
# parallel jobs follow the cores and the memory (tools/jobs.sh; VORN_JOBS overrides).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tools/jobs.sh"
dir=$1
shift
options=()
targets=()
while (($#)); do
  if [ "$1" = "--target" ]; then
    targets+=(--target "$2")
    shift 2
  else
    options+=("$1")
    shift
  fi
done
cmake -S "$root" -B "$dir" -G Ninja "${options[@]}" >/dev/null
# A tree configured with -DVORN_UNIT_MEMORY=ON logs each compile's peak memory: the log holds this
# build's compiles only, and the largest are listed after it. VORN_UNIT_MEMORY_LIMIT_MB, where
# set, fails the build when a compiled unit needed more.
rm -f "$dir/unit-memory.log"
cmake --build "$dir" --parallel "$(vorn_jobs)" "${targets[@]}"
if [ -f "$dir/unit-memory.log" ]; then
  python3 "$root/tools/unit-memory.py" report "$dir/unit-memory.log" ${VORN_UNIT_MEMORY_LIMIT_MB:+--limit-mb "$VORN_UNIT_MEMORY_LIMIT_MB"}
fi
