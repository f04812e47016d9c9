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
. "$(dirname "$0")/window-shell.sh"
shell_home store "$vorn" "$out"
# Online on the home page: the bar's "Store", then the first pack's row.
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
