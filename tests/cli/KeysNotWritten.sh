#!/usr/bin/env bash
# The deployment's keys are read from its configuration and never written whole: not to the
# console, the trace, the log, the event logs or any other file of the user dir. A collector URL's
# query (which may carry a token) stays out of them too.
# Usage: KeysNotWritten.sh SKYCHAIN TMPDIR
set -uo pipefail
bin=$1
dir=$2
rm -rf "$dir"
mkdir -p "$dir"
sdk_key="SDKSECRET_$(printf 'k%.0s' {1..76})"
api_key="APISECRET$(printf 'Q%.0s' {1..23})"
token="tokensecret42"
cat >"$dir/deploy.json" <<JSON
{"ads": {"sdk_key": "$sdk_key"}, "attribution": {"api_key": "$api_key"},
 "analytics": {"url": "http://127.0.0.1:9/collect?token=$token", "timeout_seconds": 0.2}}
JSON
"$bin" sim --autoplay --levels 2 --config "$dir/deploy.json" --user-dir "$dir/user" --trace "$dir/trace.jsonl" \
  --report "$dir/report.jsonl" >"$dir/out.txt" 2>"$dir/err.txt"
rc=$?
[[ $rc -eq 0 ]] || { echo "FAIL: sim exited $rc: $(head -3 "$dir/err.txt")"; exit 1; }
[[ $(wc -l <"$dir/report.jsonl") -eq 2 ]] || { echo "FAIL: two levels were not played"; exit 1; }
# The masked forms do appear, so the check looks where the keys would be.
grep -q 'SDKS…' "$dir/trace.jsonl" "$dir/err.txt" "$dir/user/skychain.log" || { echo "FAIL: no masked SDK key"; exit 1; }
failed=0
for secret in "$sdk_key" "$api_key" "$token"; do
  if found=$(grep -rl -- "$secret" "$dir/out.txt" "$dir/err.txt" "$dir/trace.jsonl" "$dir/report.jsonl" "$dir/user"); then
    echo "FAIL: ${secret:0:4}… written whole in: $found"
    failed=1
  fi
done
exit $failed
