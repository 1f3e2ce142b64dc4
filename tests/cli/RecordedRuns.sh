#!/bin/bash
# Recorded runs: the game, given the same seed and the same input, must play exactly as it did
# when these were recorded. Each run's report is kept whole beside this script (recorded/NAME.report)
# and its trace as a SHA-256 (recorded/digests), the data dir's path in it written as DATA.
#
#   RecordedRuns.sh SKYCHAIN DATA_DIR WORK_DIR            check every run
#   RecordedRuns.sh SKYCHAIN DATA_DIR WORK_DIR --update   record them again (after a change
#                                                          that is meant to change play)
set -u
bin=$1 data=$2 work=$3 mode=${4:-check}
here=$(cd "$(dirname "$0")" && pwd)/recorded
data=$(cd "$data" && pwd -P)

# name, then the sim's arguments
runs=(
  "bot-seed-1|--autoplay --levels 4 --seed 1"
  "bot-seed-7|--autoplay --levels 4 --seed 7"
  "by-hand|--input $here/by-hand.txt --seed 3"
)

rm -rf "$work" && mkdir -p "$work" || exit 1
failed=0
new_digests=""
for entry in "${runs[@]}"; do
  name=${entry%%|*}
  args=${entry#*|}
  # shellcheck disable=SC2086
  if ! "$bin" sim --data "$data" --user-dir "$work/user-$name" $args --report "$work/$name.report" \
      --trace "$work/$name.trace.raw" 2>"$work/$name.err"; then
    echo "recorded run $name: the sim failed: $(tail -1 "$work/$name.err")"
    failed=1
    continue
  fi
  sed "s|$data|DATA|g" "$work/$name.trace.raw" > "$work/$name.trace"
  digest=$(sha256sum < "$work/$name.trace" | cut -d' ' -f1)
  new_digests+="$name $digest"$'\n'
  if [ "$mode" = --update ]; then
    cp "$work/$name.report" "$here/$name.report"
    continue
  fi
  if ! cmp -s "$work/$name.report" "$here/$name.report"; then
    echo "recorded run $name: the level reports differ from the recorded ones:"
    diff "$here/$name.report" "$work/$name.report" | head -6
    failed=1
  fi
  want=$(awk -v n="$name" '$1 == n {print $2}' "$here/digests")
  if [ "$digest" != "$want" ]; then
    echo "recorded run $name: the trace differs from the recorded one (sha256 $digest, recorded ${want:-none});" \
      "it is in $work/$name.trace"
    failed=1
  fi
done
if [ "$mode" = --update ]; then
  printf '%s' "$new_digests" > "$here/digests"
  echo "recorded runs: recorded again in $here"
  exit "$failed"
fi
if [ "$failed" = 1 ]; then
  echo "recorded runs: play changed. If the change is meant to change play, record again with:"
  echo "  bash tests/cli/RecordedRuns.sh $bin $data $work --update"
  exit 1
fi
echo "recorded runs: ${#runs[@]} runs play as recorded"
