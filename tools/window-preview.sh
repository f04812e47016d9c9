#!/usr/bin/env bash
# A unit previewed from the settings menu's debug command line of `vorn shell`, in a real window:
# the command typed on the keyboard (the window's text input), then "Run". The level host's preview
# world of the sample, the level's whole world with the unit loaded beside its own, is drawn in
# place of the home page. Run on an X display at least 960 pixels tall (CI: xvfb-run with a
# 1280x1024 screen): tools/window-preview.sh VORN OUT. The check is the scripts' log of the
# preview, the level's load, and a picture of the window with the sample's sky over the ground
# and the level HUD's gold counter, none of which the home page has.
set -euo pipefail
vorn=$1
out=$2
. "$(dirname "$0")/window-shell.sh"
shell_home preview "$vorn" "$out"
# The bar's "Settings", then the debug command line's field at the menu's foot.
click 443 50
sleep 2
click 175 900
sleep 1
xdotool type --window "$(shell_window)" --delay 50 "preview-unit sample Footman"
sleep 1
click 334 900
await "LevelPlay: previewing Footman in sample" 30 "$shell_err"
await "Loading data file Unit.json from module sample" 30 "$shell_err"
# The load, then the camera's entrance.
sleep 8
picture="$out/preview.png"
import -window "$(shell_window)" "$picture"
test "$(identify -format '%w %h' "$picture")" = "540 960"
# The sky above the map's far edge: light blue; the ground below it: green.
sky=$(convert "$picture" -crop 60x40+240+150 -format '%[fx:mean.b > 0.8 && mean.b > mean.r + 0.2 ? 1 : 0]' info:)
ground=$(convert "$picture" -crop 40x40+60+420 -format '%[fx:mean.g > mean.r && mean.g > mean.b ? 1 : 0]' info:)
# The gold counter's coin at the top left: gold (red and green well over blue).
coin=$(convert "$picture" -crop 8x8+18+15 -format '%[fx:mean.r > 0.6 && mean.g > 0.4 && mean.b < 0.4 ? 1 : 0]' info:)
if [ "$sky$ground$coin" != 111 ]; then
  echo "window-preview: the preview's picture lacks its sky ($sky), ground ($ground) or gold counter ($coin): $picture" >&2
  exit 1
fi
if grep -q "^\[Error\]\|^\[Exception\]" "$shell_err"; then
  echo "window-preview: the preview logged an error" >&2
  grep "^\[Error\]\|^\[Exception\]" "$shell_err" | head -n 5 >&2
  exit 1
fi
echo "a unit previewed from the debug command line in a window: the sample's preview world drawn"
