#!/usr/bin/env bash
# ThreadSanitizer runs of the replay's worker threads:
# - the piece inflater's test: a recording's record is inflated on worker threads that hand their
#   output to the reading thread in order, stop and wait on one another;
# - the spool's test: a recording's chunks are compressed on worker threads, and whichever
#   finishes the oldest one writes it and those waiting behind it, while the recording thread
#   goes on appending.
# Both need only zlib (and the spool the logger and the thread pool), so their tests are
# compiled here straight from their sources (no build tree of the whole simulation library);
# the folder is removed after.
# Usage: tools/tsan-replay-workers.sh [folder]   (default: build-tsan-replay)
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-build-tsan-replay}"
mkdir -p "$out"
flags=(-std=c++20 -O1 -g1 -DNDEBUG -fsanitize=thread -I.)
libs=(-lgtest_main -lgtest -lz -pthread)
g++ "${flags[@]}" Engine/Simulation/Replay/PieceInflater.cpp Engine/Simulation/Replay/RunCrc32.cpp \
  tests/Engine/Simulation/piece_inflater_test.cpp "${libs[@]}" -o "$out/piece_inflater_test" &
inflater=$!
g++ "${flags[@]}" Engine/Simulation/Replay/DeflateSpool.cpp Engine/Simulation/Replay/QuickDeflate.cpp \
  Engine/Simulation/Replay/RunCrc32.cpp platform/threads/ThreadPool.cpp platform/log/Log.cpp \
  tests/Engine/Simulation/deflate_spool_test.cpp "${libs[@]}" -o "$out/deflate_spool_test"
wait "$inflater"
for test in piece_inflater_test deflate_spool_test; do
  TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" "$out/$test"
done
rm -rf "$out"
