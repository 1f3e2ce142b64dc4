#!/usr/bin/env bash
# Failures are reported as failures, each with a line saying why, and the same failure has the
# same exit code in every command: 1 for a run that could not do what it was asked, 2 for bad
# data or bad usage found before anything runs.
# Usage: FailureIsNoSuccess.sh SKYCHAIN DATA_DIR TMPDIR
set -uo pipefail
bin=$1
data=$2
tmp=$3
rm -rf "$tmp"
mkdir -p "$tmp"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# Data dirs with one fault each, made from the shipped data.
bad() {
  rm -rf "$tmp/$1"
  cp -r "$data" "$tmp/$1"
  echo "$tmp/$1"
}
d=$(bad still-pole)
sed -i 's/"_speedDefault": 12/"_speedDefault": 0/' "$d"/scenes/GameScene.json "$d"/templates/*/*.json 2>/dev/null
grep -rq '"_speedDefault": 0' "$d" || fail "the fixture has no pole speed to set to 0"
d=$(bad physics-folder)
rm "$d/physics.json" && mkdir "$d/physics.json"
d=$(bad no-physics)
rm "$d/physics.json"
d=$(bad config-folder)
rm "$d/config.json" && mkdir "$d/config.json"
d=$(bad config-device)
rm "$d/config.json" && ln -s /dev/zero "$d/config.json"
d=$(bad crossed)
sed -i 's/"_maxX": 1.4/"_maxX": -5/' "$d"/scenes/GameScene.json
d=$(bad raw-bytes)
printf '{"name": "X", "pos\xfftion\x01": [0, 0, 0]}' >"$d/templates/raw.json"

# exit | text the error names | the arguments
while IFS='|' read -r want says args; do
  [[ -z "$want" || "$want" == \#* ]] && continue
  # shellcheck disable=SC2086
  out=$(timeout 60 "$bin" $args 2>&1)
  rc=$?
  if [[ $rc -ne $want || "$out" != *"$says"* ]]; then
    fail "skychain $args: exit $rc, wanted $want and a line with: $says; got: $(echo "$out" | grep -v '^\[info\]' | tail -3)"
  fi
done <<CASES
1|sim ended after 0 of the 2 levels asked for|sim --levels 2 --frames 300 --user-dir $tmp/u1
1|screenshot of frame 3 failed|sim --frames 5 --screenshot 3:/dev/full --user-dir $tmp/u2
2|cannot write report file $tmp|sim --frames 5 --report $tmp --user-dir $tmp/u3
2|cannot write report file $tmp|report --seeds 1 --first 0 --last 0 --json $tmp --data $data
2|_speedDefault: 0 is out of range|validate $tmp/still-pole
2|/_minX: _minX (-1.4) is above _maxX (-5)|sim --frames 5 --data $tmp/crossed --user-dir $tmp/u6
2|input script /dev/zero is larger than 64 MiB|sim --frames 5 --input /dev/zero --user-dir $tmp/u7
2|replay /dev/zero is larger than 64 MiB|sim --replay /dev/zero --user-dir $tmp/u8
2|physics.json: cannot read: not a regular file|validate $tmp/physics-folder
2|physics.json: cannot read: not a regular file|sim --frames 5 --data $tmp/physics-folder --user-dir $tmp/u4
2|there is no physics.json|validate $tmp/no-physics
2|config.json: cannot read: not a regular file|validate $tmp/config-folder
2|config.json: cannot read: not a regular file|sim --frames 5 --data $tmp/config-device --user-dir $tmp/u5
2|templates/raw.json: line 1, column 19: invalid JSON: syntax error while parsing object key - invalid string: ill-formed UTF-8 byte; last read: '"pos\\xFF'|validate $tmp/raw-bytes
CASES
# No raw byte of a file reaches the terminal.
"$bin" validate "$tmp/raw-bytes" 2>&1 | LC_ALL=C grep -q $'[\x01\xff]' && fail "validate printed raw bytes"

# SIGTERM and SIGINT: StopSignals.sh.
exit $failed
