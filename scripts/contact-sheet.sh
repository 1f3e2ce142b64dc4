#!/bin/sh
# Draws every stage of the game scene from above (skychain preview --stage) into docs/stages/ and
# writes docs/stages/README.md, a contact sheet of them, six to a row.
#   scripts/contact-sheet.sh [skychain binary]   (default: build/release/src/skychain)
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$root/build/release/src/skychain}
out=$root/docs/stages
mkdir -p "$out"
count=$(grep -c '"EndRewardCapacityCount"' "$root/data/scenes/GameScene.json")
sheet=$out/README.md
{
  echo "# The $count stages, from above"
  echo
  echo "Drawn by \`scripts/contact-sheet.sh\` with \`skychain preview --stage N\`; each level is cut into four strips, one above the other, that run from left to right, from the start at the top to the staircase at the bottom."
  echo
  echo "| | | | | | |"
  echo "|---|---|---|---|---|---|"
} > "$sheet"
row=""
i=0
while [ "$i" -lt "$count" ]; do
  name=$(printf 'stage-%02d.png' "$i")
  "$bin" preview --stage "$i" --size 192 "$out/$name" >/dev/null 2>&1
  row="$row| level $((i + 1))<br>![level $((i + 1))]($name) "
  i=$((i + 1))
  if [ $((i % 6)) -eq 0 ] || [ "$i" -eq "$count" ]; then
    echo "$row|" >> "$sheet"
    row=""
  fi
done
