#!/usr/bin/env bash
# Installs what is missing, builds the vorn program, and runs the main job on the bundled sample level.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/install-deps.sh"
bash "$root/tools/build.sh" "$root/build" --target vorn -DCMAKE_BUILD_TYPE=Release
"$root/build/apps/vorn/vorn" info "$root/levels/sample"
"$root/build/apps/vorn/vorn" check "$root/levels/sample"
"$root/build/apps/vorn/vorn" simulate "$root/levels/sample" --ticks 1000
exec "$root/build/apps/vorn/vorn" play "$root/levels/sample" --headless --frames 600 --call-waves --screenshot "$root/build/sample.png"
