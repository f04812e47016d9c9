#!/usr/bin/env bash
# Runs a built tree's whole test suite while stress-ng keeps twice the machine's cores busy, to
# show that no test depends on the machine's load: tests are bounded by their own work, and a
# test's time limit only catches a hang.
# usage: tools/test-under-load.sh [build-dir] [ctest options...]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tools/jobs.sh"
dir=${1:-$root/build}
shift || true
command -v stress-ng >/dev/null || { echo "test-under-load: stress-ng is missing (tools/install-deps.sh installs it)" >&2; exit 1; }
workers=$((2 * $(nproc)))
stress-ng --cpu "$workers" --quiet &
stress=$!
trap 'kill "$stress" 2>/dev/null; wait "$stress" 2>/dev/null || true' EXIT
echo "test-under-load: $workers CPU workers of stress-ng beside the suite"
start=$SECONDS
status=0
(cd "$dir" && ctest --output-on-failure --no-tests=error --parallel "$(vorn_jobs)" "$@") || status=$?
echo "test-under-load: the suite took $((SECONDS - start)) s beside the load, status $status"
exit "$status"
