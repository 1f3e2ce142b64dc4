#!/usr/bin/env bash
# Progress survives a damaged store: each level's end backs the store up, and a store found
# damaged at start is moved aside and the backup restored, with one log line saying so.
# Usage: DamagedStore.sh SKYCHAIN TMPDIR
set -euo pipefail
bin=$1
dir=$2
rm -rf "$dir"
mkdir -p "$dir"
user="$dir/user"
fail() { echo "FAIL: $*"; exit 1; }

"$bin" sim --autoplay --levels 2 --user-dir "$user" --report "$dir/first.jsonl" 2>"$dir/first.log"
[[ -s "$user/prefs.sqlite3.backup" ]] || fail "no backup after two levels"
coins=$(tail -1 "$dir/first.jsonl" | sed 's/.*"coins":\([0-9]*\).*/\1/')
cleared=$(grep -c '"result":"clear"' "$dir/first.jsonl" || true)

# Damage the store the way a bad disk would: its pages overwritten, its journal gone.
head -c 8192 /dev/urandom >"$user/prefs.sqlite3"
rm -f "$user/prefs.sqlite3-wal" "$user/prefs.sqlite3-shm"

"$bin" sim --autoplay --levels 1 --user-dir "$user" --report "$dir/second.jsonl" 2>"$dir/second.log"
cat "$dir/second.log"
[[ $(grep -c "restored the backup" "$dir/second.log") -eq 1 ]] || fail "no one line saying the backup was restored"
ls "$user"/prefs.sqlite3.bad-* >/dev/null 2>&1 || fail "the damaged store was not kept aside"
level=$(sed 's/.*"level":\([0-9]*\).*/\1/' "$dir/second.jsonl" | head -1)
[[ "$level" -eq $((cleared + 1)) ]] || fail "played level $level after $cleared cleared: progress was lost"
after=$(sed 's/.*"coins":\([0-9]*\).*/\1/' "$dir/second.jsonl" | head -1)
[[ "$after" -ge "$coins" ]] || fail "$after coins after the restore, $coins before"
echo "restored: level $level next, $after coins (had $coins)"
