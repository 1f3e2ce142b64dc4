#!/usr/bin/env bash
# Prepares what the browser build compiles besides our own code, offline from then on:
# Bullet's and SQLite's sources from Debian's source packages (a deb-src entry for the same
# archive, then apt-get source), SQLite's single-file amalgamation made with tclsh, and a folder
# of symlinks to the header-only libraries (never the whole system include folder: it would
# pull the host's libc headers into the wasm build). Idempotent: does nothing when ready.
set -euo pipefail
out=${1:-build/web-deps}
mkdir -p "$out"
out=$(cd "$out" && pwd)
[[ -f "$out/.ready" ]] && exit 0

SUDO=()
[[ $(id -u) -eq 0 ]] || SUDO=(sudo)
if ! apt-get source --print-uris -qq bullet >/dev/null 2>&1; then
  echo "web-deps: adding a deb-src entry for Debian's archive"
  . /etc/os-release
  printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "${VERSION_CODENAME:-bookworm}" | "${SUDO[@]}" tee /etc/apt/sources.list.d/skychain-deb-src.sources >/dev/null
  "${SUDO[@]}" apt-get update -qq
fi

cd "$out"
rm -rf src && mkdir src && cd src
echo "web-deps: fetching the Bullet and SQLite source packages"
apt-get source -qq --download-only bullet sqlite3 2>/dev/null
tar xf bullet_*.orig.tar.xz
tar xf sqlite3_*.orig.tar.xz --exclude='*/test/*'
rm -f ./*.tar.xz ./*.dsc
mv bullet3-* bullet
mv sqlite3-* sqlite
(cd sqlite && ./configure -q >/dev/null && make -s sqlite3.c >/dev/null)

cd "$out"
rm -rf include && mkdir include
for lib in glm nlohmann spdlog fmt CLI tweeny; do ln -s "/usr/include/$lib" "include/$lib"; done
for h in stb_image.h stb_image_write.h stb_truetype.h; do ln -s "/usr/include/stb/$h" "include/$h"; done
touch .ready
echo "web-deps: ready in $out"
