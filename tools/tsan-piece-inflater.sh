#!/usr/bin/env bash
# ThreadSanitizer run of the piece inflater's test: a recording's record is inflated on worker
# threads that hand their output to the reading thread in order, stop and wait on one another.
# The inflater needs only zlib, so its test is compiled here straight from its three sources
# (no build tree of the whole simulation library); the folder is removed after.
# Usage: tools/tsan-piece-inflater.sh [folder]   (default: build-tsan-inflater)
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-build-tsan-inflater}"
mkdir -p "$out"
g++ -std=c++20 -O1 -g1 -DNDEBUG -fsanitize=thread -I. \
  Engine/Simulation/Replay/PieceInflater.cpp Engine/Simulation/Replay/RunCrc32.cpp \
  tests/Engine/Simulation/piece_inflater_test.cpp \
  -lgtest_main -lgtest -lz -pthread -o "$out/piece_inflater_test"
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" "$out/piece_inflater_test"
rm -rf "$out"
