#!/usr/bin/env bash
# Builds the determinism digest with g++ -O0, g++ -O2, clang -O2 and for aarch64 (run under
# qemu), and fails unless all four print the same digest. Then builds the full digest (with the
# whole simulated sample level and its level scripts, which need the schema runtime, the level
# loader and the scripting library and so cannot be linked by the lean cross build) with g++ and
# clang and fails unless their LevelSimulation and LevelScripts sections agree.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build-determinism}
lean=(-DVORN_DIGEST_ONLY=ON)

build() {  # build <name> <env...> -- <cmake options...>
  local name=$1; shift
  local envs=()
  while [ "$1" != "--" ]; do envs+=("$1"); shift; done
  shift
  env "${envs[@]}" bash "$root/tools/build.sh" "$out/$name" "${lean[@]}" "$@" >/dev/null
}

build gcc-O0   CC=gcc CXX=g++ -- -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0
build gcc-O2   CC=gcc CXX=g++ -- -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O2
build clang-O2 CC=clang CXX=clang++ -- -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O2
build aarch64  X=1 -- -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O2 \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake"

declare -A digest
digest[gcc-O0]=$("$out/gcc-O0/tools/digest/vorn-digest")
digest[gcc-O2]=$("$out/gcc-O2/tools/digest/vorn-digest")
digest[clang-O2]=$("$out/clang-O2/tools/digest/vorn-digest")
digest[aarch64]=$(qemu-aarch64 -L /usr/aarch64-linux-gnu "$out/aarch64/tools/digest/vorn-digest")

status=0
for name in gcc-O0 gcc-O2 clang-O2 aarch64; do
  echo "digest $name: ${digest[$name]}"
  [ "${digest[$name]}" = "${digest[gcc-O0]}" ] || status=1
done
if [ $status -ne 0 ]; then echo "determinism: digests differ" >&2; fi

full=(-DCMAKE_BUILD_TYPE=Release -DVORN_BUILD_TESTS=OFF -DVORN_BUILD_BENCH=OFF --target vorn-digest)
level() { "$out/$1/tools/digest/vorn-digest" --sections | grep -E '^(LevelSimulation|LevelScripts) '; }
env CC=gcc CXX=g++ bash "$root/tools/build.sh" "$out/full-gcc" "${full[@]}" >/dev/null
env CC=clang CXX=clang++ bash "$root/tools/build.sh" "$out/full-clang" "${full[@]}" >/dev/null
level_gcc=$(level full-gcc)
level_clang=$(level full-clang)
echo "level digest gcc: $level_gcc"
echo "level digest clang: $level_clang"
if [ "$(echo "$level_gcc" | wc -l)" -ne 2 ] || [ "$level_gcc" != "$level_clang" ]; then
  echo "determinism: the simulated level differs between compilers" >&2
  status=1
fi
rm -rf "$out/full-gcc" "$out/full-clang"
exit $status
