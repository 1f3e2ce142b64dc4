#!/usr/bin/env bash
# A disk that is full is no damaged store: the bot plays on through a full disk (each level the
# next one), the player is told once, and once there is room again the progress reaches the file.
# The user dir is a small tmpfs in a mount namespace of this script's own.
# Usage: FullDisk.sh SKYCHAIN TMPDIR   (exit 77: no mount namespace or tmpfs can be made here)
set -euo pipefail
bin=$1
dir=$2
if [[ "${SKY_IN_NAMESPACE:-}" != 1 ]]; then
  rm -rf "$dir"
  mkdir -p "$dir/user"
  flags=-m
  [[ $(id -u) -eq 0 ]] || flags=-rm
  # A chroot whose root is no mount point, or a kernel without user namespaces, has none to give.
  if ! unshare $flags --propagation private true 2>/dev/null; then
    echo "skipped: no mount namespace can be made here"
    exit 77
  fi
  SKY_IN_NAMESPACE=1 unshare $flags --propagation private bash "$0" "$@" && exit 0 || rc=$?
  exit "$rc"
fi
mount -t tmpfs -o size=1m tmpfs "$dir/user" 2>/dev/null || exit 77
user="$dir/user"
fail() { echo "FAIL: $*"; exit 1; }

"$bin" sim --autoplay --levels 2 --user-dir "$user" --report "$dir/first.jsonl" 2>"$dir/first.log"
before=$(grep -c '"result":"clear"' "$dir/first.jsonl" || true)

# The disk fills; room comes back once the game has said it cannot save.
head -c 2M /dev/zero >"$user/filler" 2>/dev/null || true
(
  for _ in $(seq 1 400); do
    if grep -q "cannot write" "$dir/second.log" 2>/dev/null; then rm -f "$user/filler"; exit 0; fi
    sleep 0.02
  done
) &
watcher=$!
"$bin" sim --autoplay --levels 6 --user-dir "$user" --report "$dir/second.jsonl" --trace "$dir/trace.jsonl" \
  2>"$dir/second.log" || fail "sim exited $? on a full disk"
wait "$watcher"
cat "$dir/second.log"
[[ $(grep -c "cannot write $user/prefs.sqlite3" "$dir/second.log") -eq 1 ]] || fail "not one line saying so"
grep -q '"type":"text".*Progress cannot be saved' "$dir/trace.jsonl" || fail "nothing on screen said so"
ls "$user"/prefs.sqlite3.bad-* >/dev/null 2>&1 && fail "a full disk was taken for a damaged store"
levels=$(sed 's/.*"level":\([0-9]*\).*/\1/' "$dir/second.jsonl" | tr '\n' ' ')
first=$(sed 's/.*"level":\([0-9]*\).*/\1/' "$dir/second.jsonl" | head -1)
[[ "$first" -eq $((before + 1)) ]] || fail "started at level $first after $before cleared"
cleared=$(grep -c '"result":"clear"' "$dir/second.jsonl" || true)
[[ $(sed 's/.*"level":\([0-9]*\).*/\1/' "$dir/second.jsonl" | sort -n | uniq -d | wc -l) -eq 0 ]] || \
  [[ $cleared -lt 6 ]] || fail "levels replayed on the full disk: $levels"
"$bin" sim --autoplay --levels 1 --user-dir "$user" --report "$dir/third.jsonl" 2>"$dir/third.log"
next=$(sed 's/.*"level":\([0-9]*\).*/\1/' "$dir/third.jsonl" | head -1)
[[ "$next" -eq $((before + cleared + 1)) ]] || fail "level $next next after $((before + cleared)) cleared: progress was lost"
echo "full disk: levels $levels played, level $next next once there was room"
