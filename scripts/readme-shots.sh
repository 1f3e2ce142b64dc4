#!/bin/sh
# Draws the README's screenshots with the bot playing the shipped game headless (seed 1, a fresh
# user dir): the title, a level in play, a rooftop run, the staircase and the clear panel.
#   scripts/readme-shots.sh [skychain binary]   (default: build/release/src/skychain)
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$root/build/release/src/skychain}
out=$root/docs/screenshots
user=$(mktemp -d)
trap 'rm -rf "$user"' EXIT
mkdir -p "$out"
# Frames of seed 1: the consent is accepted at 216, level 1 runs from about 236, its staircase
# starts at 1612 and its clear panel shows at 1964 (the bot takes the offer at the next frame); level 3 drops onto its roofs at 4803.
"$bin" sim --autoplay --seed 1 --frames 5000 --user-dir "$user" --width 540 --height 960 \
  --screenshot 225:"$out/title.png" \
  --screenshot 700:"$out/level.png" \
  --screenshot 4913:"$out/rooftops.png" \
  --screenshot 1660:"$out/staircase.png" \
  --screenshot 1964:"$out/clear.png" >/dev/null
