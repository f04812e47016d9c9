#!/usr/bin/env bash
# Builds one tree and runs its whole test suite a few test programs at a time, removing each
# group's programs once their tests have passed, so that the tree never holds more than one group
# of test programs. For builds whose programs are too large to keep all at once (the sanitizer
# build: every program links the libraries it uses whole).
# usage: tools/test-slices.sh <build-dir> <programs-per-group> [cmake options...]
# Environment: CC/CXX as usual; the sanitizers' options pass through to the tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1
group=$2
shift 2
jobs=$(nproc)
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
done_count=0
for ((start = 0; start < total; start += group)); do
  targets=()
  files=()
  for line in "${lines[@]:start:group}"; do
    targets+=("${line%% *}")
    files+=("${line#* }")
  done
  labels=$(IFS='|'; echo "${targets[*]}")
  # The build's output is kept only to show why a group did not build (a compiler error, or a
  # compiler the system killed for lack of memory).
  build_log="$dir/test-slices-build.log"
  if ! cmake --build "$dir" --parallel "$jobs" $(printf -- '--target %s ' "${targets[@]}") >"$build_log" 2>&1; then
    echo "test-slices: programs $((start + 1))-$((start + ${#targets[@]})) did not build; the end of the build's output:" >&2
    tail -n 60 "$build_log" >&2
    exit 1
  fi
  done_count=$((done_count + ${#targets[@]}))
  echo "test-slices: programs $((start + 1))-$done_count of $total ($(du -sh "$dir" | cut -f1) on disk)"
  (cd "$dir" && ctest --output-on-failure --no-tests=error --parallel "$jobs" -L "^($labels)\$")
  rm -f "${files[@]}"
done
echo "test-slices: all $total test programs passed"
