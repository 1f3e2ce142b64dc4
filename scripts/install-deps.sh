#!/usr/bin/env bash
# Installs the Debian packages Sky Chain needs, by what it is for. Idempotent: quiet when nothing
# is missing; runs apt-get update once, only when something must be installed. Everything comes
# from Debian's archive except the browser test's driver (playwright-core, from npm).
#   install-deps.sh [run|dev|package|web|test|bench]...
# run      building the game (release, GCC) and playing it: make run, make soak
# dev      the dev build (clang 14 with the sanitizers, the tests, the benchmarks): make build
# package  the .deb: make package
# web      the browser build and its server: make web, make serve-web
# test     all of the above, and what the tests run besides (Xvfb, D-Bus, lintian, Chromium,
#          playwright-core from npm): make test
# bench    dev and godot3-server, the other engine of bench/engine_compare (skipped with a line
#          when it cannot be installed): make bench
# With no profile: test.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

RUN=(
  cmake ninja-build g++ pkg-config
  libsdl2-dev libepoxy-dev libbullet-dev libglm-dev nlohmann-json3-dev
  libsqlite3-dev libcurl4-openssl-dev libssl-dev libcpp-httplib-dev libspdlog-dev libcli11-dev
  libstb-dev fonts-dejavu-core libtweeny-dev libglib2.0-dev
  libgl1-mesa-dri libegl-mesa0 libgles-dev libegl-dev
)
# clang-format and clang-tidy: make lint.
DEV=(ccache clang-14 libclang-rt-14-dev clang-format-14 clang-tidy-14 libgtest-dev libgmock-dev libbenchmark-dev)
# CPack works out the package's library dependencies with dpkg-shlibdeps, and finds the
# programs among the installed files with `file`.
PACKAGE=(dpkg-dev file)
WEB=(emscripten node-acorn tcl nodejs)
# python3: the layer check (scripts/check-layers.py).
TEST=(xvfb xauth dbus-daemon desktop-file-utils appstream lintian chromium python3)

profiles=("$@")
[[ ${#profiles[@]} -gt 0 ]] || profiles=(test)
wanted=() bench=0 web=0 npm=0
for p in "${profiles[@]}"; do
  case "$p" in
    run) wanted+=("${RUN[@]}") ;;
    dev) wanted+=("${RUN[@]}" "${DEV[@]}") ;;
    package) wanted+=("${RUN[@]}" "${PACKAGE[@]}") ;;
    web) wanted+=("${RUN[@]}" "${WEB[@]}"); web=1 ;;
    test) wanted+=("${RUN[@]}" "${DEV[@]}" "${PACKAGE[@]}" "${WEB[@]}" "${TEST[@]}"); web=1 npm=1 ;;
    bench) wanted+=("${RUN[@]}" "${DEV[@]}"); bench=1 ;;
    *) echo "install-deps: unknown profile \"$p\" (profiles: run dev package web test bench)" >&2; exit 2 ;;
  esac
done

missing=()
for p in $(printf '%s\n' "${wanted[@]}" | sort -u); do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
# npm comes with some builds of nodejs; Debian's own nodejs has it as a package of its own.
[[ $npm -eq 0 ]] || command -v npm >/dev/null || missing+=(npm)

SUDO=()
[[ $(id -u) -eq 0 ]] || SUDO=(sudo)
export DEBIAN_FRONTEND=noninteractive
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "install-deps: installing ${missing[*]}"
  "${SUDO[@]}" apt-get update -qq
  "${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# A bench-only package that cannot be installed (another architecture, no network) leaves its
# comparison skipped; the bench runs without it.
if [[ $bench -eq 1 ]]; then
  status=$(dpkg-query -W -f='${Status}' godot3-server 2>/dev/null || true)
  if [[ "$status" != "install ok installed" ]]; then
    echo "install-deps: installing godot3-server (for bench/engine_compare)"
    if ! { "${SUDO[@]}" apt-get update -qq && "${SUDO[@]}" apt-get install -y -qq --no-install-recommends godot3-server >/dev/null; }; then
      echo "install-deps: could not install godot3-server; make bench will skip the Godot comparison"
    fi
  fi
fi

# The browser test's driver, from npm at the version in tests/web/package-lock.json (one that
# runs on Debian 12's Node.js 18; a copy of another version from an earlier checkout is
# replaced), pointed at Debian's Chromium (no browser download).
if [[ $npm -eq 1 ]]; then
  tests_web="$here/../tests/web"
  want=$(sed -n 's/.*"playwright-core": *"\([^"]*\)".*/\1/p' "$tests_web/package.json")
  have=$(sed -n 's/^  "version": *"\([^"]*\)".*/\1/p' "$tests_web/node_modules/playwright-core/package.json" 2>/dev/null || true)
  if [[ "$have" != "$want" ]]; then
    echo "install-deps: installing playwright-core into tests/web/node_modules"
    (cd "$tests_web" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error >/dev/null)
  fi
fi

# The browser build's Bullet and SQLite sources, from Debian's source packages, so that building
# the page downloads nothing (does nothing once build/web-deps is ready).
if [[ $web -eq 1 ]]; then
  bash "$here/web-deps.sh" "$here/../build/web-deps"
fi
