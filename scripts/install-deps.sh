#!/usr/bin/env bash
# Installs the Debian packages Sky Chain builds and tests with. Idempotent: quiet when nothing is
# missing; runs apt-get update once, only when something must be installed.
#   install-deps.sh [--bench]
# --bench (make bench) also installs what only the benchmarks use: godot3-server, the other
# engine of bench/engine_compare. The tests never need it, so CI does not wait for it.
set -euo pipefail

bench=0
for arg in "$@"; do
  case "$arg" in
    --bench) bench=1 ;;
    *) echo "install-deps: unknown flag \"$arg\" (flags: --bench)" >&2; exit 2 ;;
  esac
done

PACKAGES=(
  cmake ninja-build g++ pkg-config ccache python3
  libsdl2-dev libepoxy-dev libbullet-dev libglm-dev nlohmann-json3-dev
  libsqlite3-dev libcurl4-openssl-dev libssl-dev libcpp-httplib-dev libspdlog-dev libcli11-dev
  libstb-dev fonts-dejavu-core libtweeny-dev libglib2.0-dev dbus-daemon
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth libgl1-mesa-dri libegl-mesa0 libgles-dev libegl-dev
  dpkg-dev desktop-file-utils appstream
  clang-14 libclang-rt-14-dev clang-format-14 clang-tidy-14
  emscripten node-acorn tcl nodejs chromium
)

missing=()
for p in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

# npm comes with some builds of nodejs; Debian's own nodejs has it as a package of its own.
command -v npm >/dev/null || missing+=(npm)

SUDO=()
[[ $(id -u) -eq 0 ]] || SUDO=(sudo)
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${SUDO[@]}" apt-get update -qq
  "${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# A bench-only package that cannot be installed (another architecture, no network) leaves its
# comparison skipped; the bench runs without it.
if [[ $bench -eq 1 ]]; then
  status=$(dpkg-query -W -f='${Status}' godot3-server 2>/dev/null || true)
  if [[ "$status" != "install ok installed" ]]; then
    echo "install-deps: installing godot3-server (for bench/engine_compare)"
    export DEBIAN_FRONTEND=noninteractive
    if ! { "${SUDO[@]}" apt-get update -qq && "${SUDO[@]}" apt-get install -y -qq --no-install-recommends godot3-server >/dev/null; }; then
      echo "install-deps: could not install godot3-server; make bench will skip the Godot comparison"
    fi
  fi
fi

# The browser test's driver, from npm at the version in tests/web/package-lock.json (one that
# runs on Debian 12's Node.js 18; a copy of another version from an earlier checkout is
# replaced), pointed at Debian's Chromium (no browser download).
web=$(cd "$(dirname "$0")/../tests/web" && pwd)
want=$(sed -n 's/.*"playwright-core": *"\([^"]*\)".*/\1/p' "$web/package.json")
have=$(sed -n 's/^  "version": *"\([^"]*\)".*/\1/p' "$web/node_modules/playwright-core/package.json" 2>/dev/null || true)
if [[ "$have" != "$want" ]]; then
  echo "install-deps: installing playwright-core into tests/web/node_modules"
  (cd "$web" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error >/dev/null)
fi

# The browser build's Bullet and SQLite sources, from Debian's source packages, so that building
# the page downloads nothing (does nothing once build/web-deps is ready).
bash "$(dirname "$0")/web-deps.sh" "$(dirname "$0")/../build/web-deps"
