#!/usr/bin/env bash
# Configures and builds one tree. usage: tools/build.sh <build-dir> [cmake options...]
# Environment: CC/CXX choose the compiler as usual.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1
shift
cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
cmake --build "$dir" --parallel "$(nproc)"
