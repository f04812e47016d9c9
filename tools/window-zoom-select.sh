#!/usr/bin/env bash
# The camera and the picking in a real window: once the camera's entrance has ended, scroll the
# wheel over the view a little left of its middle (the zoom keeps the barracks on the screen),
# then click the sample's barracks (the big red roof at the bottom left). Run on an X display
# (CI: xvfb-run with a 1280x720 screen): tools/window-zoom-select.sh VORN OUT. The window is
# captured before the wheel, a second later (the game alone moves a few units), after the wheel
# and after the click (OUT/zoom-*.png); the game records itself to OUT/zoom-select.replay. The
# checks: the wheel changed the whole view (many more pixels than a second of play) and left the
# HUD's gold counter as it was, and the click selected the barracks (a recorded select command)
# and opened its menu over it.
set -euo pipefail
vorn=$1
out=$2
root=$(cd "$(dirname "$0")/.." && pwd)
err="$out/zoom-select.err"
started=$SECONDS
"$vorn" play "$root/levels/sample" --frames 3000 --size 1280x720 --record "$out/zoom-select.replay" \
  > "$out/zoom-select.txt" 2> "$err" &
pid=$!
win=$(xdotool search --sync --onlyvisible --name "VORN - sample" | tail -1)
# Loaded, then the camera's entrance (a second's wait and four seconds' zoom): gestures wait
# for its end.
for _ in $(seq 1200); do grep -q '(100%)' "$err" && break; sleep 0.1; done
sleep 6
shot() { import -window "$win" "$out/zoom-$1.png"; }
shot before
sleep 1
shot still
xdotool mousemove --window "$win" 560 460
for _ in 1 2 3; do
  xdotool click 4
  sleep 0.1
done
sleep 1.5
shot wheel
xdotool mousemove --window "$win" 120 660
sleep 0.2
xdotool mousedown 1
sleep 0.1
xdotool mouseup 1
sleep 1.5
shot click
# SDL turns the terminate signal into a quit: the game ends its loop and saves its record. (The
# frame count only bounds a game that hangs.)
kill -TERM "$pid"
wait "$pid"

# Pixels that differ by more than 15 percent between two captures, in the given region
# (WxH+X+Y).
differ() {
  convert "$out/zoom-$1.png" -crop "$3" +repage "$out/crop-a.png"
  convert "$out/zoom-$2.png" -crop "$3" +repage "$out/crop-b.png"
  compare -metric AE -fuzz 15% "$out/crop-a.png" "$out/crop-b.png" null: 2>&1 || true
}
scene=1280x400+0+120
gold=190x60+24+16
played=$(differ before still "$scene")
zoomed=$(differ still wheel "$scene")
bar=$(differ still wheel "$gold")
echo "the wheel: $zoomed pixels of the scene changed (a second of play alone: $played), $bar of the gold counter"
test "$zoomed" -gt $((played * 4 + 20000))
test "$bar" -lt 200
"$vorn" replay --inputs "$out/zoom-select.replay" > "$out/zoom-select-inputs.txt"
# The barracks is the level's second placed unit: entity 1.
grep -q 'select_unit { Entity: 1 }' "$out/zoom-select-inputs.txt"
menu=$(differ wheel click 500x320+0+400)
echo "the click: $(grep -c select_unit "$out/zoom-select-inputs.txt") select command, $menu pixels changed around the barracks"
test "$menu" -gt 3000
echo "zoomed and selected in a window in $((SECONDS - started)) s"
