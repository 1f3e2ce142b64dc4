#!/usr/bin/env bash
# Every bad flag value is refused before anything runs: exit 2 and a line naming the flag; and
# the common options mean the same before the subcommand's name as after it.
# Usage: BadArguments.sh SKYCHAIN TMPDIR
set -uo pipefail
bin=$1
tmp=$2
mkdir -p "$tmp"
failed=0
# flag to name in the error | the arguments
while IFS='|' read -r flag args; do
  [[ -z "$flag" || "$flag" == \#* ]] && continue
  # shellcheck disable=SC2086
  out=$(timeout 20 "$bin" $args 2>&1)
  rc=$?
  if [[ $rc -ne 2 || "$out" != *"$flag"* ]]; then
    echo "FAIL: skychain $args: exit $rc, wanted 2 and a line naming $flag; got: $out"
    failed=1
  fi
done <<CASES
--dt|sim --dt nan --user-dir $tmp/u
--dt|sim --dt inf --user-dir $tmp/u
--dt|sim --dt 0 --user-dir $tmp/u
--display-hz|sim --display-hz nan --user-dir $tmp/u
--display-jitter|sim --display-hz 60 --display-jitter inf --user-dir $tmp/u
--seconds|sim --seconds nan --user-dir $tmp/u
--seconds|sim --seconds -1 --user-dir $tmp/u
--seconds|sim --seconds 1e999 --user-dir $tmp/u
--frames|sim --frames 9223372036854775808 --user-dir $tmp/u
--frames|sim --frames 99999999999999999999 --user-dir $tmp/u
--frames|sim --frames 0 --user-dir $tmp/u
--frames|sim --frames 12abc --user-dir $tmp/u
--levels|sim --levels -3 --user-dir $tmp/u
--seed|sim --seed -1 --user-dir $tmp/u
--seed|sim --seed 4294967296 --user-dir $tmp/u
--width|play --width 0 --user-dir $tmp/u
--height|play --height 100000 --user-dir $tmp/u
--input|sim --input $tmp --user-dir $tmp/u
--input|sim --input $tmp/no-such-script.txt --user-dir $tmp/u
--config|sim --config $tmp --user-dir $tmp/u
--data|sim --data $tmp/no-such-dir --user-dir $tmp/u
--user-dir|sim --frames 1 --user-dir=
--size|preview --size 0 $tmp/x.png
--data|--data $tmp/no-such-dir sim --frames 1 --user-dir $tmp/u
CASES
# A user dir that cannot be made (a file in the way) is refused too.
touch "$tmp/a-file"
out=$("$bin" sim --frames 1 --user-dir "$tmp/a-file/sub" 2>&1)
rc=$?
[[ $rc -eq 2 && "$out" == *"user dir"* ]] || { echo "FAIL: a user dir under a file: exit $rc: $out"; failed=1; }
# A common option before the subcommand's name is the subcommand's, not silently dropped (which
# would play in the player's own user dir); the subcommand's own line wins.
"$bin" --user-dir "$tmp/before" sim --frames 1 >/dev/null 2>&1
[[ -f "$tmp/before/prefs.sqlite3" ]] || { echo "FAIL: --user-dir before sim was not used"; failed=1; }
"$bin" --user-dir "$tmp/outer" sim --frames 1 --user-dir "$tmp/inner" >/dev/null 2>&1
[[ -f "$tmp/inner/prefs.sqlite3" && ! -e "$tmp/outer" ]] || { echo "FAIL: sim's own --user-dir did not win"; failed=1; }
exit $failed
