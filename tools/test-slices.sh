#!/usr/bin/env bash
# Builds one tree and runs its whole test suite a few test programs at a time, removing each
# group's programs once their tests have passed, so that the tree never holds more than two
# groups of test programs (the one tested and the next, built meanwhile). For builds whose programs are too large to keep all at once (the sanitizer
# build: every program links the libraries it uses whole).
# usage: tools/test-slices.sh <build-dir> <programs-per-group> [cmake options...]
# Environment: CC/CXX as usual; the sanitizers' options pass through to the tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1
group=$2
shift 2
source "$root/tools/jobs.sh"
jobs=$(vorn_jobs)
# Everything but the test programs: the libraries, the programs the tests start (vorn, the
# helpers of the script-driven tests) and the list of test programs.
bash "$root/tools/build.sh" "$dir" -DVORN_TEST_SLICES=ON "$@"
programs="$dir/test-programs.txt"
test -s "$programs" || { echo "test-slices: no test programs listed in $programs" >&2; exit 1; }
total=$(wc -l < "$programs")
echo "test-slices: $total test programs, $group at a time"

# The tests no program label names: the script-driven checks beside the programs (a program not
# built yet stands in the list as "<name>_NOT_BUILT").
(cd "$dir" && ctest --output-on-failure --parallel "$jobs" -LE '.' -E '_NOT_BUILT$')

mapfile -t lines < "$programs"
# Group k+1 is built while group k's tests run (the tests leave cores idle as they end, the
# build has no tests to wait for), so the tree holds at most two groups at once. Only one build
# runs at a time in the tree; ctest reads no build state but the test lists.
build_group() {  # <first line> <log>: builds the group's programs
  local first=$1 log=$2 line
  local targets=()
  for line in "${lines[@]:first:group}"; do targets+=(--target "${line%% *}"); done
  cmake --build "$dir" --parallel "$jobs" "${targets[@]}" >"$log" 2>&1
}
build_log() { echo "$dir/test-slices-build-$1.log"; }
# The build's output is kept only to show why a group did not build (a compiler error, or a
# compiler the system killed for lack of memory).
built() {  # <first line> <status>
  if [ "$2" -ne 0 ]; then
    local last=$(($1 + group)); ((last > total)) && last=$total
    echo "test-slices: programs $(($1 + 1))-$last did not build; the end of the build's output:" >&2
    tail -n 60 "$(build_log "$1")" >&2
    exit 1
  fi
  rm -f "$(build_log "$1")"
}
status=0
build_group 0 "$(build_log 0)" || status=$?
built 0 "$status"
done_count=0
for ((start = 0; start < total; start += group)); do
  targets=()
  files=()
  for line in "${lines[@]:start:group}"; do
    targets+=("${line%% *}")
    files+=("${line#* }")
  done
  labels=$(IFS='|'; echo "${targets[*]}")
  next=$((start + group))
  builder=
  if ((next < total)); then
    build_group "$next" "$(build_log "$next")" &
    builder=$!
  fi
  done_count=$((done_count + ${#targets[@]}))
  echo "test-slices: programs $((start + 1))-$done_count of $total ($(du -sh "$dir" | cut -f1) on disk)"
  tested=0
  (cd "$dir" && ctest --output-on-failure --no-tests=error --parallel "$jobs" -L "^($labels)\$") || tested=$?
  if [ -n "$builder" ]; then
    status=0
    wait "$builder" || status=$?
    ((tested == 0)) && built "$next" "$status"
  fi
  ((tested == 0)) || exit "$tested"
  rm -f "${files[@]}"
done
echo "test-slices: all $total test programs passed"
