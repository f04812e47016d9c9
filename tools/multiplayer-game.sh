#!/usr/bin/env bash
# Two people play one game on this machine, as CI shows it: `vorn serve` runs the lobby and the
# relay, then two headless `vorn play levels/duel --multiplayer` players, each with its own input
# timeline, play the two-player level to its end. They must end on the same tick, end, hashes
# and match result, and each one's checkpoint recording must verify with `vorn replay --verify`.
#
#   tools/multiplayer-game.sh VORN OUT [--second-player 'PROGRAM...'] [vorn serve options, e.g.
#                             --relay-loss 20 --relay-reorder]
#
# OUT receives the servers' and players' output and the two recordings. --second-player plays
# player 2 with another `vorn` (words split at spaces, e.g. 'qemu-aarch64 -L /usr/aarch64-linux-gnu
# build/apps/vorn/vorn' for the aarch64 build under emulation); VORN serves, plays player 1 and
# verifies both recordings. Players run from the repository's root.
set -euo pipefail
vorn=$(realpath "$1")
out=$2
shift 2
second=("$vorn")
if [ "${1:-}" = --second-player ]; then
  read -r -a second <<<"$2"
  shift 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$out"
out=$(cd "$out" && pwd)
cd "$root"
state="$out/serve"
"$vorn" serve --state "$state" --for 900 "$@" > "$out/serve.txt" 2> "$out/serve.err" &
serve=$!
trap 'kill "$serve" 2> /dev/null || true' EXIT
for _ in $(seq 600); do grep -q '^serving for' "$out/serve.txt" && break; sleep 0.1; done
grep -q '^multiplayer lobby: ' "$out/serve.txt"
pids=()
for n in 1 2; do
  player=("$vorn")
  if [ "$n" = 2 ]; then player=("${second[@]}"); fi
  "${player[@]}" play "$root/levels/duel" --multiplayer --deployment "$state/deployment.json" --headless --frames 30000 --call-waves \
    --size 640x360 --input "$root/tests/apps/testdata/timelines/duel-$n.json" --exit-on-end \
    --record "$out/player$n.replay" --record-checkpoints > "$out/player$n.txt" 2> "$out/player$n.err" &
  pids+=("$!")
  # The lobby matches players in the order they came: the first one waits before the second
  # comes, so that each timeline builds on its own player's slots.
  if [ "$n" = 1 ]; then
    for _ in $(seq 600); do grep -q '^lobby: 1 of 2 players wait' "$out/serve.txt" && break; sleep 0.1; done
  fi
done
# Exit 0 after a victory, 3 after a defeat: either is the end of the game.
for pid in "${pids[@]}"; do
  code=0
  wait "$pid" || code=$?
  if [ "$code" != 0 ] && [ "$code" != 3 ]; then
    echo "a player ended with exit code $code" >&2
    tail -n 20 "$out"/player*.err >&2
    exit 1
  fi
done
ends() { sed -n '/^ticks run:/p;/^game ended:/p;/^checkpoint hash:/p;/^state hash:/p;/^match result:/p' "$1"; }
diff <(ends "$out/player1.txt") <(ends "$out/player2.txt")
if grep -q '^game ended: no$' "$out/player1.txt"; then
  echo "the game did not end" >&2
  exit 1
fi
for n in 1 2; do
  (cd "$out" && "$vorn" replay --verify "player$n.replay" 2> /dev/null > "replay$n.txt")
  grep -q ', no mismatch$' "$out/replay$n.txt"
  diff <(sed -n '/^state hash:/p' "$out/player$n.txt") <(sed -n '/^state hash:/p' "$out/replay$n.txt")
done
echo "$(grep '^match result:' "$out/player1.txt") after $(sed -n 's/^ticks run: //p' "$out/player1.txt") ticks;" \
  "both recordings verified ($(tail -n 1 "$out/replay1.txt"))"
