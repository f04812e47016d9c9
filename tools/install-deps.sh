#!/usr/bin/env bash
# Installs every Debian 12 package that the build, the tests and the CI checks need.
# Idempotent: asks dpkg first and runs apt-get only when something is missing.
set -euo pipefail

packages=(
  build-essential g++ clang lld cmake ninja-build pkg-config ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  libprotobuf-dev protobuf-compiler
  nlohmann-json3-dev libfmt-dev libicu-dev libcli11-dev
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libsndfile1-dev
  libclang-rt-14-dev
  g++-aarch64-linux-gnu qemu-user
  python3 python3-numpy python3-scipy
  lua5.4 liblua5.4-dev
  libmpfr-dev
  librecast-dev
  libzip-dev libasio-dev unzip
  libtinygltf-dev
  libsdl2-dev libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri xvfb xauth xdotool imagemagick glslang-tools
  libpugixml-dev
  libfreetype-dev libharfbuzz-dev fonts-dejavu-core
  # the app shell: signatures and digests of downloaded content, the outside services' ledger,
  # the HTTP client and the loopback stand-ins
  libssl-dev openssl libsqlite3-dev libsqlitecpp-dev libcurl4-openssl-dev libcpp-httplib-dev
  # tools/test-under-load.sh: the suite beside a CPU load of twice the cores
  stress-ng
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
