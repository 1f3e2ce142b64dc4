#!/usr/bin/env bash
# What the game says and where it keeps its files when it starts: a display that cannot be
# opened is refused with one line and exit 1 (not played on offscreen, where nobody sees it); a
# headless run without --user-dir plays in a temporary user dir of its own and leaves the
# player's untouched; a relative XDG_DATA_HOME is ignored.
# Usage: StartUp.sh SKYCHAIN TMPDIR
set -uo pipefail
bin=$1
tmp=$2
rm -rf "$tmp"
mkdir -p "$tmp/run" "$tmp/cwd"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# DISPLAY | WAYLAND_DISPLAY | what the line names
while IFS='|' read -r x11 wayland named; do
  [[ -z "$named" ]] && continue
  out=$(cd "$tmp/cwd" && DISPLAY=$x11 WAYLAND_DISPLAY=$wayland XDG_RUNTIME_DIR=$tmp/run SDL_VIDEODRIVER= \
    timeout 20 "$bin" play --user-dir "$tmp/user" 2>&1)
  rc=$?
  lines=$(printf '%s\n' "$out" | wc -l)
  if [[ $rc -ne 1 || $lines -ne 1 || "$out" != "skychain: "*"$named"* ]]; then
    fail "play with DISPLAY=$x11 WAYLAND_DISPLAY=$wayland: exit $rc (124: still running after 20 s), wanted 1 and one line naming $named; got: $out"
  fi
done <<CASES
||no display
:97||cannot open the display DISPLAY=:97
|skychain-none-97|cannot open the display WAYLAND_DISPLAY=skychain-none-97
:97|skychain-none-97|cannot open the display DISPLAY=:97 or WAYLAND_DISPLAY=skychain-none-97
CASES

# A bot run with no --user-dir: one line names the temporary dir, which is gone afterwards, and
# neither default place for the player's progress is created.
home=$tmp/home
for xdg in "" "$tmp/xdg"; do
  out=$(cd "$tmp/cwd" && HOME=$home XDG_DATA_HOME=$xdg TMPDIR=$tmp "$bin" sim --autoplay --frames 300 2>&1 >/dev/null)
  rc=$?
  temp=$(sed -n 's/^skychain: sim plays in a fresh temporary user dir, \([^ ]*\) (.*/\1/p' <<<"$out")
  [[ $rc -eq 0 ]] || fail "sim --autoplay (XDG_DATA_HOME=$xdg): exit $rc: $out"
  [[ -n "$temp" && "$temp" == "$tmp"/* ]] || fail "sim --autoplay (XDG_DATA_HOME=$xdg) did not name its temporary user dir: $out"
  [[ -z "$temp" || ! -e "$temp" ]] || fail "the temporary user dir $temp is left behind"
  [[ ! -e "$home/.local/share/skychain" && ! -e "$tmp/xdg/skychain" ]] || fail "sim --autoplay wrote into the player's user dir"
done

# Where play keeps its files (its log opens before it looks for a display): XDG_DATA_HOME when it
# is absolute, else ~/.local/share.
# XDG_DATA_HOME | the user dir, under $tmp
while IFS='|' read -r xdg dir; do
  [[ -z "$dir" ]] && continue
  rm -rf "$tmp/cwd" "$home" "$tmp/xdg" && mkdir -p "$tmp/cwd"
  (cd "$tmp/cwd" && HOME=$home XDG_DATA_HOME=$xdg DISPLAY= WAYLAND_DISPLAY= SDL_VIDEODRIVER= "$bin" play >/dev/null 2>&1)
  [[ -f "$tmp/$dir/skychain.log" ]] || fail "XDG_DATA_HOME=$xdg: no log in $tmp/$dir"
  leftovers=$(ls -A "$tmp/cwd")
  [[ -z "$leftovers" ]] || fail "XDG_DATA_HOME=$xdg: files in the working folder: $leftovers"
done <<CASES
|home/.local/share/skychain
$tmp/xdg|xdg/skychain
xdg|home/.local/share/skychain
./xdg|home/.local/share/skychain
CASES

exit $failed
