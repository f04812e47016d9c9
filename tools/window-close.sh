#!/usr/bin/env bash
# A window destroyed from outside the game (a window manager's kill, here `xdotool windowclose`)
# while `vorn play` plays in it: the game ends as if its window had been closed, with exit 0 and
# its recording saved, and the recording plays back to the same game. Run on an X display (CI:
# xvfb-run with a 1280x720 screen): tools/window-close.sh VORN OUT.
set -euo pipefail
vorn=$1
out=$2
root=$(cd "$(dirname "$0")/.." && pwd)
err="$out/window-close.err"
replay="$out/window-close.replay"
rm -f "$replay"
"$vorn" play "$root/levels/sample" --frames 100000 --size 640x360 --record "$replay" > "$out/window-close.txt" 2> "$err" &
pid=$!
win=$(xdotool search --sync --onlyvisible --name "VORN - sample" | tail -1)
for _ in $(seq 1200); do grep -q '(100%)' "$err" && break; sleep 0.1; done
sleep 3
xdotool windowclose "$win"
status=0
wait "$pid" || status=$?
if [ "$status" -ne 0 ] || grep -q 'X Error' "$err"; then
  echo "window-close: vorn play ended with status $status" >&2
  tail -n 5 "$err" >&2
  exit 1
fi
test -s "$replay"
"$vorn" replay "$replay" > "$out/window-close-replay.txt" 2>/dev/null
played=$(grep '^state hash:' "$out/window-close.txt")
replayed=$(grep '^state hash:' "$out/window-close-replay.txt")
test "$played" = "$replayed"
echo "a window destroyed from outside ended the game cleanly: $(grep '^ticks run:' "$out/window-close.txt"), replayed alike"
