#!/usr/bin/env bash
# Installs the Debian packages Sky Chain builds and tests with. Idempotent: quiet when nothing is
# missing; runs apt-get update once, only when something must be installed.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ pkg-config ccache
  libsdl2-dev libepoxy-dev libbullet-dev libglm-dev nlohmann-json3-dev
  libsqlite3-dev libcurl4-openssl-dev libssl-dev libcpp-httplib-dev libspdlog-dev libcli11-dev
  libstb-dev fonts-dejavu-core libtweeny-dev libglib2.0-dev dbus-daemon
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth libgl1-mesa-dri libegl-mesa0 libgles-dev libegl-dev
  dpkg-dev desktop-file-utils appstream
  clang-14 libclang-rt-14-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "install-deps: installing ${missing[*]}"
SUDO=()
[[ $(id -u) -eq 0 ]] || SUDO=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
