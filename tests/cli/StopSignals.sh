#!/usr/bin/env bash
# SIGTERM and SIGINT end every command within a second of wall time, whatever it is doing: sim
# (with an offscreen context too), play in a window (on the display this script is started on),
# a replay, the bot's report with all its workers, validate, preview, and sim and play while an
# upload hangs on a collector that never answers.
# Usage: StopSignals.sh SKYCHAIN DATA_DIR TMPDIR   (DISPLAY set, for play)
set -uo pipefail
bin=$1
data=$2
tmp=$3
rm -rf "$tmp"
mkdir -p "$tmp"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# A data dir that takes validate many seconds: the game scene two hundred times over.
slow="$tmp/slow-data"
cp -r "$data" "$slow"
for i in $(seq 1 200); do cp "$slow/scenes/GameScene.json" "$slow/scenes/Copy$i.json"; done

# A scene whose frames take long (bodies falling on each other), for a preview that runs a while.
heavy="$tmp/heavy-data"
cp -r "$data" "$heavy"
python3 - "$heavy/scenes/Heavy.json" <<'PY'
import json, sys
nodes = [{"name": "Floor", "position": [0, -1, 0], "scale": [200, 1, 200], "components": [{"type": "BoxCollider"}]}]
for i in range(1500):
    nodes.append({"name": "B%d" % i, "position": [i % 30 * 0.9, 1 + i // 30 % 30 * 1.1 + i // 900, i // 30 % 30 * 0.9],
                  "components": [{"type": "BoxCollider"}, {"type": "Rigidbody", "_mass": 1}]})
json.dump({"nodes": nodes}, open(sys.argv[1], "w"))
PY

# A collector that takes every connection and never answers.
python3 - "$tmp/port" <<'PY' &
import socket, sys
s = socket.socket()
s.bind(("127.0.0.1", 0)); s.listen(64)
open(sys.argv[1], "w").write(str(s.getsockname()[1]))
held = []
while True:
    held.append(s.accept()[0])
PY
collector=$!
trap 'kill "$collector" 2>/dev/null' EXIT
for _ in $(seq 1 100); do [[ -s "$tmp/port" ]] && break; sleep 0.05; done
cat >"$tmp/hang.json" <<JSON
{"remote_config": {"url": "http://127.0.0.1:$(cat "$tmp/port")/config", "timeout_seconds": 60},
 "analytics": {"url": "http://127.0.0.1:$(cat "$tmp/port")/collect", "timeout_seconds": 60}}
JSON
# A player who has accepted the consent screen and has events to upload.
"$bin" sim --autoplay --levels 1 --user-dir "$tmp/consented" >/dev/null 2>&1 || fail "could not make a consented user dir"

# Job control on, so a background command takes SIGINT as a terminal's would.
set -m
# name | seconds under way before the signal | environment | the arguments
while IFS='|' read -r name lead envs args; do
  [[ -z "$name" || "$name" == \#* ]] && continue
  if [[ "$name" == replay ]]; then
    # What a window's play recorded above, made to run far longer than it did.
    recording=$(ls "$tmp"/u-play/replays/*.txt 2>/dev/null | head -1)
    [[ -n "$recording" ]] || { fail "play left no recording to replay"; continue; }
    sed -i 's/^# end .*/# end 100000000/' "$recording"
    args="$args --replay $recording"
  fi
  # A user dir of its own for each signal: "@" in the arguments.
  for sig in TERM INT; do
    # shellcheck disable=SC2086
    env $envs "$bin" ${args//@/$sig} >"$tmp/out-${name// /_}-$sig.txt" 2>&1 &
    pid=$!
    sleep "$lead"
    if ! kill -0 "$pid" 2>/dev/null; then
      fail "$name ended before the signal: $(tail -2 "$tmp/out-${name// /_}-$sig.txt")"
      continue
    fi
    # The whole job: the report's workers end with it.
    start=$(date +%s%N)
    kill -"$sig" "$pid"
    while kill -0 -- -"$pid" 2>/dev/null && (($(date +%s%N) - start < 1000000000)); do sleep 0.01; done
    if kill -0 -- -"$pid" 2>/dev/null; then
      fail "SIG$sig did not stop $name within 1 s"
      kill -KILL -- -"$pid"
    else
      echo "$name: SIG$sig stopped it in $((($(date +%s%N) - start) / 1000000)) ms"
    fi
    wait "$pid" 2>/dev/null
  done
done <<CASES
sim|1||sim --frames 100000000 --user-dir $tmp/u-sim
sim --screenshot|2||sim --frames 100000000 --screenshot 99999999:$tmp/never.png --user-dir $tmp/u-shot
sim --autoplay, hung collector|2||sim --autoplay --levels 100000 --user-dir $tmp/consented --config $tmp/hang.json
play in a window|3||play --user-dir $tmp/u-play
play in a window, hung collector|3||play --user-dir $tmp/consented --config $tmp/hang.json
replay|2||sim --user-dir $tmp/u-replay-@
report|2||report --seeds 1000 --data $data --json $tmp/report.json
validate|1||validate $slow
preview|2||preview --data $heavy --scene Heavy --size 64 --frames 3600 $tmp/preview.png
CASES
exit $failed
