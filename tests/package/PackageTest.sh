#!/usr/bin/env bash
# Builds the .deb from this build tree, unpacks it into a temporary root and plays a level with
# the unpacked binary, the source and build trees hidden, so it can only use what it carries.
# Usage: PackageTest.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
tmp=$(mktemp -d /tmp/skychain-package.XXXXXX)
trap 'rm -rf "$tmp"' EXIT

fail() { echo "package test: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1 || { cat "$tmp/cpack.log"; fail "cpack failed"; }
debs=("$tmp"/out/skychain_*.deb)
[[ -f "${debs[0]}" ]] || fail "no skychain_*.deb in $tmp/out"
deb=${debs[0]}

# Library dependencies are worked out by dpkg-shlibdeps, not listed by hand.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libsdl2 libsqlite3 libbullet libc6; do
  [[ "$depends" == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done

root="$tmp/root"
dpkg-deb -x "$deb" "$root"
for f in usr/games/skychain usr/share/skychain/scenes/GameScene.json usr/share/man/man6/skychain.6.gz \
  usr/share/applications/org.skychain.SkyChain.desktop usr/share/metainfo/org.skychain.SkyChain.metainfo.xml \
  usr/share/doc/skychain/copyright usr/share/doc/skychain/changelog.gz usr/share/doc/skychain/README.md; do
  [[ -s "$root/$f" ]] || fail "the package lacks $f"
done
for f in usr/share/skychain/scenes/MoversTest.json usr/share/skychain/scenes/RenderTest.json; do
  [[ ! -e "$root/$f" ]] || fail "the package holds the test scene $f"
done

# The man page names every command and every flag that --help lists.
page=$(gzip -dc "$root/usr/share/man/man6/skychain.6.gz")
bin="$root/usr/games/skychain"
for cmd in "" play sim preview validate report; do
  # shellcheck disable=SC2086
  help=$("$bin" $cmd --help 2>&1) || fail "skychain $cmd --help failed"
  [[ -z "$cmd" || "$page" == *"skychain $cmd"* ]] || fail "the man page lacks the command $cmd"
  for flag in $(grep -oE '(^|[ ,])--[a-z][a-z-]*' <<<"$help" | tr -d ' ,' | sort -u); do
    [[ "$page" == *"${flag//-/\\-}"* ]] || fail "the man page lacks $flag of skychain $cmd"
  done
done

# Lintian, where it is installed (install-deps installs it for make test): no error, no warning.
if command -v lintian >/dev/null; then
  lintian --fail-on error,warning --no-tag-display-limit "$deb" >"$tmp/lintian.log" 2>&1 ||
    { cat "$tmp/lintian.log"; fail "lintian reports errors or warnings on $(basename "$deb")"; }
  echo "package test: lintian passes $(basename "$deb")"
else
  echo "package test: lintian is not installed; the package was not checked with it"
fi
for size in 32 48 64 128 256; do
  [[ -s "$root/usr/share/icons/hicolor/${size}x${size}/apps/org.skychain.SkyChain.png" ]] || fail "no ${size}px icon"
done
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/usr/share/applications/org.skychain.SkyChain.desktop"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$root/usr/share/metainfo/org.skychain.SkyChain.metainfo.xml" >"$tmp/appstream.log" 2>&1 ||
    { cat "$tmp/appstream.log"; fail "the metainfo does not validate"; }
fi

# Runs in a mount namespace where empty folders cover the source and build trees, when the
# kernel allows one; otherwise as is (the --version check below still shows where data comes from).
cat >"$tmp/play.sh" <<'PLAY'
set -euo pipefail
root=$1 tmp=$2
shift 2
for dir in "$@"; do mount -t tmpfs none "$dir"; done
cd "$tmp"
bin="$root/usr/games/skychain"
"$bin" --version
"$bin" sim --autoplay --levels 1 --user-dir "$tmp/user" --report -
"$bin" validate
PLAY
hide=("$src")
[[ "$build" == "$src"/* ]] || hide+=("$build")
if unshare -rm true 2>/dev/null; then
  runner=(unshare -rm bash "$tmp/play.sh" "$root" "$tmp" "${hide[@]}")
else
  echo "package test: no mount namespace here; the source tree stays visible"
  runner=(bash "$tmp/play.sh" "$root" "$tmp")
fi
out=$(SDL_AUDIODRIVER=dummy "${runner[@]}" 2>&1) || { echo "$out"; fail "the unpacked game failed"; }
echo "$out"
grep -q "^data: $root/usr/share/skychain (installed)$" <<<"$out" || fail "the unpacked game does not use its own data"
grep -q '^{"level":1,' <<<"$out" || fail "no level was played"
grep -q "no errors" <<<"$out" || fail "validate did not pass"
echo "package test: $(basename "$deb") plays from a folder that holds nothing but the package"
