#!/usr/bin/env bash
# A person's first move in `vorn play`, in a real window: click the sample's tower slot at the
# left, then the arrow tower's button of the tower menu that opens over it. Run on an X display
# (CI: xvfb-run with a 1280x720 screen): tools/window-click.sh VORN OUT. The game records itself
# to OUT/window-click.replay and draws its last frame to OUT/window-click.png; the check is that
# the replay holds the build command and the picture shows the new tower's roof on the slot.
set -euo pipefail
vorn=$1
out=$2
root=$(cd "$(dirname "$0")/.." && pwd)
err="$out/window-click.err"
"$vorn" play "$root/levels/sample" --frames 1500 --call-waves --size 1280x720 --screenshot "$out/window-click.png" \
  --record "$out/window-click.replay" > "$out/window-click.txt" 2> "$err" &
pid=$!
win=$(xdotool search --sync --onlyvisible --name "VORN - sample" | tail -1)
# Loaded, then the camera's entrance (about three seconds) before the first click.
for _ in $(seq 1200); do grep -q '(100%)' "$err" && break; sleep 0.1; done
sleep 4
click() {
  xdotool mousemove --window "$win" "$1" "$2"
  sleep 0.2
  xdotool mousedown 1
  sleep 0.1
  xdotool mouseup 1
}
click 228 311  # the tower slot
sleep 1.5
click 128 258  # the menu's first button: an arrow tower for 70 gold
wait "$pid"
"$vorn" replay --inputs "$out/window-click.replay" > "$out/window-click-inputs.txt"
grep -q 'start_ability_with_entity' "$out/window-click-inputs.txt"
# The arrow tower's dark red roof stands where the slot's grey stone was.
roof=$(convert "$out/window-click.png" -crop 16x12+185+268 -format '%[fx:mean.r > 2*mean.g ? 1 : 0]' info:)
test "$roof" = 1
echo "a tower built from the tower menu in a window: $(grep -c . "$out/window-click-inputs.txt") recorded commands"
