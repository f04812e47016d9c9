#!/usr/bin/env bash
# Unpacks Debian's arm64 builds of the libraries that the engine links into a sysroot folder,
# for the full aarch64 cross build (cmake/aarch64-linux-gnu.cmake with VORN_AARCH64_SYSROOT).
# usage: tools/aarch64-sysroot.sh <sysroot-dir>
#
# Nothing is installed and the machine's package state is left alone: apt reads the machine's
# own sources (and keys) for arm64 into a private state under <sysroot-dir>/.apt, and the
# packages are unpacked with dpkg-deb -x. No root is needed. Each package is taken at the
# version installed natively, so both builds link the same library code; where the archive no
# longer carries that exact version (the native one is older than the archive's), the
# archive's build of the same upstream version is taken and named on the output; a root whose
# upstream version is not in the arm64 archive at all takes the archive's one of the same
# release series, named too, and another series is an error. The C library, the C++ runtime
# and the kernel headers are the cross toolchain's (libc6-dev-arm64-cross,
# libstdc++-12-dev-arm64-cross), as in the lean cross build, so the closure stops there. A
# sysroot that is complete for the same packages and versions is kept as it is.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: tools/aarch64-sysroot.sh <sysroot-dir>" >&2
  exit 2
fi
mkdir -p "$1"
sysroot=$(cd "$1" && pwd)
arch=arm64
native=$(dpkg --print-architecture)

# The development packages of every library that `vorn` and the full digest link, and the
# header-only ones they include; their library dependencies follow.
roots=(
  libprotobuf-dev liblua5.4-dev libicu-dev libfmt-dev zlib1g-dev libpng-dev
  libjpeg62-turbo-dev libsndfile1-dev libzip-dev librecast-dev
  nlohmann-json3-dev libcli11-dev libasio-dev libpugixml-dev libtinygltf-dev
  libfreetype-dev libharfbuzz-dev
  libssl-dev libcurl4-openssl-dev libcpp-httplib-dev libsqlite3-dev libsqlitecpp-dev
)
# What the cross toolchain provides: the closure does not enter these.
toolchain=(
  libc6 libc6-dev libc-dev-bin libcrypt1 libcrypt-dev libnsl2 libnsl-dev libtirpc3 libtirpc-dev
  libgcc-s1 libstdc++6 gcc-12-base linux-libc-dev
)

state=$sysroot/.apt
apt_options=(
  -o "APT::Architecture=$arch" -o "APT::Architectures=$arch"
  -o "Dir::State=$state" -o "Dir::State::Lists=$state/lists" -o "Dir::State::status=$state/status"
  -o "Dir::Cache=$state/cache" -o "Dir::Etc::Preferences=/dev/null"
  -o "Dir::Etc::PreferencesParts=$state/preferences.d" -o Acquire::Languages=none
  -o Debug::NoLocking=1 -o APT::Get::List-Cleanup=0
)
mkdir -p "$state/lists/partial" "$state/cache/archives/partial" "$state/preferences.d" "$state/debs"
touch "$state/status"
# apt drops to its own user for downloads; it cannot write into a folder that root owns.
if [ "$(id -u)" -eq 0 ]; then apt_options+=(-o APT::Sandbox::User=root); fi

echo "aarch64 sysroot: reading Debian's $arch package lists"
apt-get "${apt_options[@]}" -qq update

is_toolchain() {
  local p
  for p in "${toolchain[@]}"; do [ "$p" = "$1" ] && return 0; done
  return 1
}

# One "name multi-arch architecture" line per package of the list, from the archive's candidate.
describe() {
  apt-cache "${apt_options[@]}" show --no-all-versions "$@" |
    awk '/^Package:/ {p=$2; m="no"; a=""} /^Multi-Arch:/ {m=$2} /^Architecture:/ {a=$2}
         /^$/ {if (p != "") print p, m, a; p=""} END {if (p != "") print p, m, a}'
}

# The closure, breadth first: a root always; a dependency when it is an arm64 library
# (Multi-Arch: same) that the toolchain does not provide. Tools and architecture-independent
# dependencies are the native machine's business, as multiarch would have it.
declare -A chosen=()
frontier=("${roots[@]}")
while ((${#frontier[@]})); do
  next=()
  while read -r name multi architecture; do
    [ -n "${chosen[$name]:-}" ] && continue
    if ! printf '%s\n' "${roots[@]}" | grep -qx -- "$name"; then
      [ "$multi" = same ] && [ "$architecture" = "$arch" ] || continue
      is_toolchain "$name" && continue
    fi
    chosen[$name]=1
    next+=("$name")
  done < <(describe "${frontier[@]}")
  frontier=()
  ((${#next[@]})) || break
  mapfile -t frontier < <(
    apt-cache "${apt_options[@]}" depends --no-recommends --no-suggests --no-conflicts --no-breaks \
      --no-replaces --no-enhances "${next[@]}" |
      sed -n 's/^ *|\{0,1\}\(Pre\)\{0,1\}Depends: \([^<][^ ]*\)$/\2/p' | sed 's/:any$//' | sort -u |
      while read -r d; do [ -z "${chosen[$d]:-}" ] && ! is_toolchain "$d" && echo "$d"; done)
done
for root in "${roots[@]}"; do
  [ -n "${chosen[$root]:-}" ] || { echo "aarch64 sysroot: Debian has no $arch package $root" >&2; exit 1; }
done
mapfile -t packages < <(printf '%s\n' "${!chosen[@]}" | LC_ALL=C sort)

# The version of each: the native one when the archive still has it for arm64, else the
# archive's candidate, named on the output. A root (the libraries the engine links by name) keeps
# its native upstream version where the archive has it, else its release series: a root of
# another series is an error.
upstream() { local v=${1#*:}; echo "${v%-*}"; }
# The release series of a version: its upstream version without the last dotted part.
series() { local u; u=$(upstream "$1"); echo "${u%.*}"; }
declare -A native_version=()
while read -r name architecture status version; do
  if [ "$status" = installed ] && { [ "$architecture" = "$native" ] || [ "$architecture" = all ]; }; then
    native_version[$name]=$version
  fi
done < <(dpkg-query -W -f='${Package} ${Architecture} ${db:Status-Status} ${Version}\n' "${packages[@]}" 2>/dev/null || true)
declare -A candidates=()
while IFS='|' read -r name version _; do
  name=${name// /}
  version=${version// /}
  candidates[$name]+="$version "
done < <(apt-cache "${apt_options[@]}" madison "${packages[@]}")
declare -A candidate_of=()
while read -r name version; do
  candidate_of[$name]=$version
done < <(apt-cache "${apt_options[@]}" policy "${packages[@]}" |
           awk '/^[^ ].*:$/ {sub(/:$/, ""); p=$0} /^  Candidate:/ {print p, $2}')
wanted=()
for p in "${packages[@]}"; do
  read -r -a available <<<"${candidates[$p]:-}"
  ((${#available[@]})) || { echo "aarch64 sysroot: no $arch version of $p" >&2; exit 1; }
  candidate=${candidate_of[$p]:-${available[0]}}
  version=$candidate
  have=${native_version[$p]:-}
  if [ -n "$have" ] && [ "$have" != "$candidate" ]; then
    if printf '%s\n' "${available[@]}" | grep -qxF -- "$have"; then
      version=$have
    elif printf '%s\n' "${roots[@]}" | grep -qx -- "$p" && [ "$(upstream "$have")" != "$(upstream "$candidate")" ]; then
      # The archives of the two architectures are not always updated together: a root whose
      # native build is gone from the arm64 archive takes the candidate of the same release
      # series (a patch release, e.g. 3.0.19 natively and 3.0.22 for arm64), named on the
      # output; the digests of the stage still have to agree. Another series is an error.
      if [ "$(series "$have")" != "$(series "$candidate")" ]; then
        echo "aarch64 sysroot: $p is $have natively, but Debian's $arch archive has only ${available[*]}" >&2
        exit 1
      fi
      echo "aarch64 sysroot: $p $candidate (the native $have is not in the $arch archive; the same $(series "$have") series)"
    else
      echo "aarch64 sysroot: $p $candidate (the native $have is no longer in the archive)"
    fi
  fi
  wanted+=("$p=$version")
done

stamp=$sysroot/.complete
# The stamp names what the sysroot holds: its layout (bumped when what is kept changes) and the
# packages at their versions.
layout="layout 4: shared libraries, headers, and the archives of Lua, pugixml and SQLiteCpp"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$(printf '%s\n' "$layout" "${wanted[@]}")" ]; then
  echo "aarch64 sysroot: up to date (${#wanted[@]} packages)"
  exit 0
fi
rm -f "$stamp"
find "$sysroot" -mindepth 1 -maxdepth 1 ! -name .apt -exec rm -rf {} +

echo "aarch64 sysroot: ${#wanted[@]} packages"
rm -f "$state/debs"/*.deb
(cd "$state/debs" && apt-get "${apt_options[@]}" -qq download "${wanted[@]}")
for deb in "$state/debs"/*.deb; do dpkg-deb -x "$deb" "$sysroot"; done
rm -f "$state/debs"/*.deb
# The build links the shared libraries, but for Lua's archive, which platform/lua links
# statically (a copy with its number functions redirected): the other static archives and the
# documentation are dropped, except pugixml's and SQLiteCpp's (static only), whose CMake packages
# check that their archives exist.
rm -rf "$sysroot/usr/share/doc" "$sysroot/usr/share/man" "$sysroot/usr/share/info"
find "$sysroot" -path "$state" -prune -o -name '*.a' ! -name liblua5.4.a ! -name libpugixml.a ! -name libSQLiteCpp.a \
  -type f -print0 |
  xargs -0 rm -f

# Absolute links (libz.so -> /lib/aarch64-linux-gnu/...) are made relative inside the sysroot,
# so that nothing resolves into the host's own folders.
while IFS= read -r -d '' link; do
  target=$(readlink "$link")
  case $target in
    /*) ln -sfnr "$sysroot$target" "$link" ;;
  esac
done < <(find "$sysroot" -path "$state" -prune -o -type l -print0)

printf '%s\n' "$layout" "${wanted[@]}" > "$stamp"
echo "aarch64 sysroot: ready in $sysroot"
