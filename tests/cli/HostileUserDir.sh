#!/usr/bin/env bash
# Files of the user dir that are no regular files (FIFOs, a device, a folder) are refused with a
# line naming them; no read waits on them, and the game plays on and exits as usual.
# Usage: HostileUserDir.sh SKYCHAIN TMPDIR
set -uo pipefail
bin=$1
dir=$2
rm -rf "$dir"
mkdir -p "$dir/user/analytics"
user="$dir/user"
mkfifo "$user/remote_config.json" "$user/notifications.json" "$user/analytics/installation-id" \
  "$user/analytics/events.jsonl"
ln -s /dev/zero "$user/analytics/progression.jsonl.ack"
mkdir "$user/analytics/progression.jsonl"
timeout 30 "$bin" sim --autoplay --levels 1 --user-dir "$user" --report "$dir/report.jsonl" 2>"$dir/err.txt"
rc=$?
cat "$dir/err.txt"
failed=0
[[ $rc -eq 0 ]] || { echo "FAIL: exit $rc (124: it hung)"; failed=1; }
[[ $(wc -l <"$dir/report.jsonl") -eq 1 ]] || { echo "FAIL: the level was not played"; failed=1; }
for name in remote_config.json notifications.json analytics/events.jsonl; do
  grep -q "$user/$name is not a regular file" "$dir/err.txt" || { echo "FAIL: nothing said of $name"; failed=1; }
done
exit $failed
