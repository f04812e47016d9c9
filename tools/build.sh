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
cmake --build "$dir" --parallel "$(vorn_jobs)" "${targets[@]}"
