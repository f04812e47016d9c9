#!/usr/bin/env bash
# A purchase in `vorn shell` in a real window: the store's dialog must take the click over the
# scripts' store page. Run on an X display at least 960 pixels tall (CI: xvfb-run with a 1280x1024
# screen): tools/window-store-click.sh VORN OUT. It starts `vorn serve` in OUT/serve, then the shell
# in a window with its data in OUT/data, clicks through the update popup, taps to continue, opens
# the store, picks the first pack and clicks the dialog's "Buy"; the check is that the game server
# granted the pack (its gems reached the profile) and the store page never said it was busy.
set -euo pipefail
vorn=$1
out=$2
mkdir -p "$out"
serve_out="$out/store-serve.txt"
shell_out="$out/store-shell.txt"
shell_err="$out/store-shell.err"
"$vorn" serve --state "$out/serve" --for 180 > "$serve_out" 2>&1 &
serve=$!
shell=
cleanup() {
  [ -n "$shell" ] && kill "$shell" 2> /dev/null || true
  kill "$serve" 2> /dev/null || true
  wait 2> /dev/null || true
}
trap cleanup EXIT
# Waits up to $2 seconds for the text $1 in the file $3.
await() {
  for _ in $(seq $(($2 * 10))); do
    grep -qF -- "$1" "$3" 2> /dev/null && return 0
    sleep 0.1
  done
  echo "window-store-click: \"$1\" never came in $3" >&2
  tail -n 40 "$3" >&2 || true
  return 1
}
await "push server:" 60 "$serve_out"
# A window's frames are not paced by a display here: the run is ended by the script, and its
# standard output is line-buffered so that the launch states can be waited for.
VORN_DATA_DIR="$out/data" stdbuf -oL "$vorn" shell --deployment "$out/serve/deployment.json" --frames 2000000000 \
  > "$shell_out" 2> "$shell_err" &
shell=$!
xdotool search --sync --onlyvisible --name "VORN - shell" > /dev/null
# The window is looked up for each click: the one found first may be replaced as the GL context
# comes up.
click() {
  local win
  win=$(xdotool search --onlyvisible --name "VORN - shell" | tail -1)
  xdotool mousemove --window "$win" "$1" "$2"
  sleep 0.2
  xdotool mousedown 1
  sleep 0.1
  xdotool mouseup 1
}
# The update popup ("Download"), then "tap to continue" once loaded.
await "state: FetchResDownloadUrl" 60 "$shell_out"
sleep 4
click 375 582
await "state: LoadingCompleted" 60 "$shell_out"
sleep 1
click 270 700
# Online on the home page: the bar's "Store", then the first pack's row.
await "NetworkManager: gems: " 60 "$shell_err"
sleep 1
click 440 905
await "Store: 4 offered" 30 "$shell_err"
sleep 1
click 270 300
await "Going to buy product: gems.small" 30 "$shell_err"
sleep 1
# The dialog's "Buy" (its panel in the middle of the screen, "Buy" on the right).
click 346 568
await "DataManager: gems.small granted 80 gems (0 -> 80)" 30 "$shell_err"
if grep -q "Please wait, purchase in progress" "$shell_err"; then
  echo "window-store-click: the click reached the store page under the dialog" >&2
  exit 1
fi
echo "a purchase from the store's dialog in a window: $(grep -c 'granted 80 gems' "$shell_err") grant"
