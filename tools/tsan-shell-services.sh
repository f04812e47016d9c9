#!/usr/bin/env bash
# ThreadSanitizer run of the crash-reporting service's worker-thread test: the service's
# dependency check completes on a worker thread while the main thread keeps using the service.
# The test program links only the service and its facades (not the kernel), so a cold build of
# this tree stays short enough for CI.
# Usage: tools/tsan-shell-services.sh [build-folder]   (default: build-tsan; it is removed after)
set -euo pipefail
cd "$(dirname "$0")/.."
tree="${1:-build-tsan}"
# At -O1 with line tables only: the reports keep their file and line, and the build is cheaper.
# Only the one test program and what it links are built.
cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DCMAKE_C_FLAGS="-fsanitize=thread" -DCMAKE_CXX_FLAGS="-fsanitize=thread" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" \
  -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
ninja -C "$tree" -j"${JOBS:-3}" shell_crash_service_test
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" "$tree/tests/Shell/Services/shell_crash_service_test"
rm -rf "$tree"
