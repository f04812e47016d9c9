#!/usr/bin/env bash
# The cross-compiler and cross-architecture determinism check. Builds the full determinism digest
# (every math sweep, the path-finding queries and the simulated levels) with g++ -O0, g++ -O2,
# clang -O2 and for aarch64 (Debian's cross g++ -O2, linked against Debian's arm64 libraries that
# tools/aarch64-sysroot.sh unpacks, run under qemu-aarch64), and fails unless every build prints
# the same hash for every section. `--with NAME=PROGRAM` adds a digest built elsewhere to the
# comparison; `--gcc PROGRAM` takes the optimised g++ digest from a build made elsewhere (CI's
# tested build, at -O3) instead of building g++ -O2, and `--clang PROGRAM` the clang digest from a
# clang build made elsewhere (CI's sanitizer stage) instead of building one; with
# `--wait-for-clang` that program is still being built by a job running beside this script, which
# takes its digest last, once the program is there (whoever runs the two ends this script if that
# job fails; the program must appear whole, by a rename). Then a replay
# recorded on x86-64 with its checkpoints is verified by the aarch64 `vorn replay --verify`: the
# file given with `--replay`, else the sample's whole game recorded here with the optimised g++
# build. Once the aarch64 build is made, two players play one game of the duel through `vorn serve`
# (tools/multiplayer-game.sh) while the rest is checked:
# player 1 an x86-64 `vorn` (the one given with `--vorn`, CI's tested build, else the optimised
# g++ build's), player 2 the aarch64 `vorn` under qemu-aarch64 (headless undrawn, as a build
# without EGL plays); both must end on the same tick and hashes and both recordings verify on
# x86-64. Each build tree is removed once its results are taken.
#
# usage: tools/determinism.sh [out-dir] [--with NAME=PROGRAM]... [--gcc PROGRAM] [--clang PROGRAM]
#        [--wait-for-clang] [--replay FILE] [--vorn PROGRAM]
# VORN_JOBS sets the build parallelism (default: the cores and memory, tools/jobs.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build-determinism
replay=
x86vorn=
gcc=
clang=
wait_for_clang=0
declare -a names=() programs=()
usage="usage: tools/determinism.sh [out-dir] [--with NAME=PROGRAM]... [--gcc PROGRAM] [--clang PROGRAM] [--wait-for-clang] [--replay FILE] [--vorn PROGRAM]"
while (($#)); do
  case $1 in
    --with|--gcc|--clang|--replay|--vorn) [ $# -ge 2 ] || { echo "$usage" >&2; exit 2; } ;;&
    --with) names+=("${2%%=*}"); programs+=("$(realpath "${2#*=}")"); shift 2 ;;
    --gcc) gcc=$(realpath "$2"); shift 2 ;;
    --clang) clang=$(realpath -m "$2"); shift 2 ;;
    --wait-for-clang) wait_for_clang=1; shift ;;
    --replay) replay=$(realpath "$2"); shift 2 ;;
    --vorn) x86vorn=$(realpath "$2"); shift 2 ;;
    -*) echo "$usage" >&2; exit 2 ;;
    *) out=$1; shift ;;
  esac
done
if ((wait_for_clang)) && [ -z "$clang" ]; then echo "$usage" >&2; exit 2; fi
mkdir -p "$out"
out=$(cd "$out" && pwd)
source "$root/tools/jobs.sh"
jobs=$(vorn_jobs)
qemu=(qemu-aarch64 -L /usr/aarch64-linux-gnu)
declare -A digest=()

seconds() { echo $((SECONDS - $1)); }

# build <name> <env...> -- <cmake options...>: configures and builds the digest (and `vorn` where
# a replay is recorded or verified with it) without tests or benchmarks.
build() {
  local name=$1; shift
  local envs=()
  while [ "$1" != "--" ]; do envs+=("$1"); shift; done
  shift
  local targets=(--target vorn-digest)
  if [ "$name" = aarch64 ] || { [ "$name" = gcc ] && { [ -z "$replay" ] || [ -z "$x86vorn" ]; }; }; then targets+=(--target vorn); fi
  local start=$SECONDS
  env "${envs[@]}" cmake -S "$root" -B "$out/$name" -G Ninja -DVORN_BUILD_TESTS=OFF -DVORN_BUILD_BENCH=OFF "$@" >/dev/null
  env "${envs[@]}" cmake --build "$out/$name" --parallel "$jobs" "${targets[@]}" >/dev/null
  echo "determinism: $name built in $(seconds "$start") s"
}

# sections <name> <command...>: the build's digest, one "<section> <hash>" line per section.
sections() {
  local name=$1; shift
  local start=$SECONDS
  digest[$name]=$("$@" --sections)
  echo "determinism: $name digest in $(seconds "$start") s"
}

if [ -n "$gcc" ]; then
  sections gcc "$gcc"
else
  build gcc CC=gcc CXX=g++ -- -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O2
  sections gcc "$out/gcc/tools/digest/vorn-digest"
fi
if [ -z "$replay" ]; then
  # The sample's whole game with the checkpoints of every tick.
  mkdir -p "$out/replay"
  vorn=$out/gcc/apps/vorn/vorn
  if [ -n "$gcc" ]; then
    # The digest's own tree: <tree>/tools/digest/vorn-digest beside <tree>/apps/vorn/vorn.
    vorn=$(dirname "$gcc")/../../apps/vorn/vorn
    if [ ! -x "$vorn" ]; then
      echo "determinism: no vorn beside $gcc to record the sample's game with; give --replay FILE" >&2
      exit 2
    fi
  fi
  start=$SECONDS
  "$vorn" simulate "$root/levels/sample" --record "$out/replay/sample.replay" --record-checkpoints >/dev/null 2>&1
  echo "determinism: sample game recorded on x86-64 in $(seconds "$start") s"
  replay=$out/replay/sample.replay
fi
# The x86-64 player of the two-player game: the optimised g++ build's `vorn` outlives its tree.
if [ -z "$x86vorn" ]; then
  if [ -n "$gcc" ]; then
    x86vorn=$(dirname "$gcc")/../../apps/vorn/vorn
    if [ ! -x "$x86vorn" ]; then
      echo "determinism: no vorn beside $gcc to play the two-player game with; give --vorn PROGRAM" >&2
      exit 2
    fi
    x86vorn=$(realpath "$x86vorn")
  else
    cp "$out/gcc/apps/vorn/vorn" "$out/vorn-x86-64"
    x86vorn=$out/vorn-x86-64
  fi
fi
rm -rf "$out/gcc"

build gcc-O0 CC=gcc CXX=g++ -- -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0
# The unoptimised digest takes minutes on one core: it runs while the other builds compile.
o0_start=$SECONDS
"$out/gcc-O0/tools/digest/vorn-digest" --sections >"$out/gcc-O0.sections" 2>"$out/gcc-O0.err" &
o0_pid=$!

if [ -n "$clang" ]; then
  ((wait_for_clang)) || sections clang "$clang"
else
  build clang CC=clang CXX=clang++ -- -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O2
  sections clang "$out/clang/tools/digest/vorn-digest"
  rm -rf "$out/clang"
fi

start=$SECONDS
bash "$root/tools/aarch64-sysroot.sh" "$out/aarch64-sysroot"
echo "determinism: aarch64 sysroot in $(seconds "$start") s"
build aarch64 -- -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O2 \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" -DVORN_AARCH64_SYSROOT="$out/aarch64-sysroot"
# The two-player game keeps the relay's clock (about two minutes) and needs little of the
# machine: it plays while the aarch64 digest, the comparison and the replay check run.
rm -rf "$out/two-players"
two_start=$SECONDS
bash "$root/tools/multiplayer-game.sh" "$x86vorn" "$out/two-players" \
  --second-player "${qemu[*]} $out/aarch64/apps/vorn/vorn" >"$out/two-players.txt" 2>&1 &
two_pid=$!
trap 'kill "$two_pid" 2>/dev/null || true' EXIT
sections aarch64 "${qemu[@]}" "$out/aarch64/tools/digest/vorn-digest"

for i in "${!names[@]}"; do sections "${names[$i]}" "${programs[$i]}"; done
if ((wait_for_clang)); then
  start=$SECONDS
  until [ -x "$clang" ]; do sleep 2; done
  echo "determinism: the clang digest waited for $(seconds "$start") s"
  sections clang "$clang"
fi

if ! wait "$o0_pid"; then
  echo "determinism: the gcc-O0 digest failed:" >&2
  tail -n 5 "$out/gcc-O0.err" >&2
  exit 1
fi
digest[gcc-O0]=$(cat "$out/gcc-O0.sections")
echo "determinism: gcc-O0 digest done $(seconds "$o0_start") s after its build"
rm -rf "$out/gcc-O0" "$out/gcc-O0.sections" "$out/gcc-O0.err"

status=0
builds=(gcc-O0 gcc clang aarch64 "${names[@]}")
reference=${digest[gcc]}
for name in "${builds[@]}"; do
  echo "digest $name: $(printf '%s' "${digest[$name]}" | sha256sum | cut -c1-16)"
done
printf '%s\n' "$reference" | while read -r section hash; do
  line="  $section"
  for name in "${builds[@]}"; do
    line+=" $name=$(awk -v s="$section" '$1 == s {print $2}' <<<"${digest[$name]}")"
  done
  echo "$line"
done
for name in "${builds[@]}"; do
  if [ "${digest[$name]}" != "$reference" ]; then
    echo "determinism: the digest of $name differs from the optimised g++ build's in:" \
      "$(diff <(echo "$reference") <(echo "${digest[$name]}") | awk '/^>/ {printf " %s", $2}')" >&2
    status=1
  fi
done
# The sections that play whole levels must be there: a digest without them agrees everywhere.
for section in LevelSimulation LevelSimulationCrowd LevelScripts; do
  if ! grep -q "^$section " <<<"$reference"; then
    echo "determinism: the digest has no $section section" >&2
    status=1
  fi
done

# The replay recorded on x86-64, verified on aarch64 (mismatch dumps go to replay-check/Frames/).
rm -rf "$out/replay-check"
mkdir -p "$out/replay-check"
start=$SECONDS
verified=0
if (cd "$out/replay-check" && "${qemu[@]}" "$out/aarch64/apps/vorn/vorn" replay --verify "$replay" >verify.txt 2>verify.err); then
  verified=1
fi
result=$(grep -E '^checkpoints compared|^checkpoint mismatch' "$out/replay-check/verify.txt" || true)
echo "determinism: replay verified on aarch64 in $(seconds "$start") s: ${result:-no result}"
compared=$(sed -n 's/^checkpoints compared: \([0-9]*\), no mismatch$/\1/p' <<<"$result")
if [ "$verified" -ne 1 ] || [ -z "$compared" ] || [ "$compared" -eq 0 ]; then
  echo "determinism: the replay recorded on x86-64 does not verify on aarch64 (see $out/replay-check)" >&2
  tail -n 5 "$out/replay-check/verify.err" >&2 || true
  status=1
else
  rm -rf "$out/replay-check" "$out/replay"
fi

# One game of two players, x86-64 and aarch64, through the lobby and the relay of `vorn serve`
# (started above).
two_status=0
wait "$two_pid" || two_status=$?
trap - EXIT
if [ "$two_status" -eq 0 ]; then
  echo "determinism: a two-player game of x86-64 and aarch64 in $(seconds "$two_start") s: $(tail -n 1 "$out/two-players.txt")"
  rm -rf "$out/two-players" "$out/two-players.txt"
else
  echo "determinism: the x86-64 and the aarch64 player of one game did not end alike (see $out/two-players)" >&2
  tail -n 20 "$out/two-players.txt" >&2 || true
  status=1
fi
rm -rf "$out/aarch64" "$out/vorn-x86-64"
if [ $status -ne 0 ]; then echo "determinism: FAILED" >&2; fi
exit $status
