#!/bin/bash
# The difficulty curve the stages are tuned to, as `skychain report` measures it over 12 seeds:
# the bot clears each of the first five levels every time and each of the last ten between 50 and
# 90 % of the time.
#   DifficultyCurve.sh SKYCHAIN DATA_DIR
set -u
bin=$1 data=$2
# The report names the number of stages when asked for one past them all.
stages=$("$bin" report --seeds 1 --first 100000 --data "$data" 2>&1 | sed -n 's/.*the game scene has \([0-9]*\)).*/\1/p')
[ -n "$stages" ] && [ "$stages" -ge 15 ] || { echo "difficulty curve: cannot tell the number of stages ($stages)"; exit 1; }
failed=0
check() {  # first last min max
  "$bin" report --seeds 12 --first "$1" --last "$2" --jobs 3 --data "$data" > "$work/table" || { echo "report failed"; exit 1; }
  awk -v lo="$3" -v hi="$4" '$5 == "%" && ($4 < lo || $4 > hi) { print "level " $1 ": cleared " $4 " %, outside " lo "-" hi " %"; bad = 1 }
      END { exit bad }' "$work/table" || failed=1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
check 0 4 100 100
check $((stages - 10)) $((stages - 1)) 50 90
[ "$failed" = 0 ] && echo "difficulty curve: levels 1-5 always cleared, the last ten 50-90 %"
exit "$failed"
