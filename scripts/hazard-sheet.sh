#!/bin/sh
# Draws every kind of hazard under every sky look of the levels into docs/hazards/ and writes
# docs/hazards/README.md, a sheet of them: one row per look, the rails hazards (a bar to dodge, a
# low bar only a short chain passes, a block, an enemy on its ledge) as the chase camera sees them
# beside a waiting chain, and the roof hazards (a block, a high bar only a short tower passes, an
# enemy) as the roof camera sees them beside a waiting tower. The scenes are built from the same
# block code as the levels (scripts/make-levels.py), in a scratch copy of the data folder.
#   scripts/hazard-sheet.sh [skychain binary]   (default: build/release/src/skychain)
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$root/build/release/src/skychain}
out=$root/docs/hazards
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
cp -r "$root/data" "$work/data"
count=$(python3 - "$root" "$work/data" <<'EOF'
import json, runpy, sys, types
root, data = sys.argv[1], sys.argv[2]
ml = types.SimpleNamespace(**runpy.run_path(root + "/scripts/make-levels.py", run_name="levels"))

game = json.load(open(data + "/scenes/GameScene.json"))
looks, settings, sun = None, None, None
def walk(node):
    global looks, settings, sun
    for c in node.get("components", []):
        if c["type"] == "LevelLook":
            looks = c["_looks"]
        if c["type"] == "RenderSettings":
            settings = c
        if c["type"] == "Light":
            sun = node
    for child in node.get("children", []):
        walk(child)
for n in game["nodes"]:
    walk(n)

rails = ml.Rails("SheetRails", [(0, 0, 40)])
rails.wait(8, -0.9, 4)
rails.bar(0.9, ml.FATAL, 11)
rails.bar(0, ml.CUT[2], 16, width=4.2)
rails.bar(-0.9, ml.FATAL, 21, width=1.2)
rails.ledge(1.0, ml.CUT[1] - 1.0, 26)
rails.gems([(-0.9, -1.0, 13), (0.9, -1.0, 19)])
roofs = ml.Roofs("SheetRoofs", [(0, 30, 0)])
roofs.wait(5, -0.9, 3)
roofs.bar(0.9, 0.6, 8)
roofs.bar(0, 3.8, 12, width=4.2)
roofs.enemy(-0.9, 16)
roofs.gems([(-0.9, 1.0, 8), (0.9, 1.0, 16)])

for block in (rails, roofs):
    with open(f"{data}/templates/blocks/{block.name}.json", "w") as f:
        json.dump(block.json(), f)

def scene(block, camera, euler, look):
    shown = dict(settings)
    shown.update({k: look[k] for k in ("_skyTop", "_skyHorizon", "_skyBottom", "_fogColor")})
    node = {"template": "blocks/" + block.name, "name": block.name}
    return {"nodes": [
        {"name": "Main Camera", "position": camera, "euler": euler,
         "components": [{"type": "Camera", "_fieldOfView": 56}]},
        {"name": "Sun", "euler": sun.get("euler", [50, -30, 0]), "components": sun["components"]},
        {"name": "Look", "components": [shown]},
        node]}

for i, look in enumerate(looks):
    for name, block, camera, euler in (("rails", rails, [0, 4, 1], [30, 0, 0]),
                                        ("roofs", roofs, [0, 6, -3], [38, 0, 0])):
        with open(f"{data}/scenes/Sheet-{name}-{i}.json", "w") as f:
            json.dump(scene(block, camera, euler, look), f)
print(len(looks))
EOF
)
sheet=$out/README.md
{
  echo "# Every hazard under every sky"
  echo
  echo "Drawn by \`scripts/hazard-sheet.sh\`. Rails: a bar to dodge at the top human's height (red, dark bands, on a dark hanger), a low bar only a short chain passes (red, white bands, on rulers with one piece per human), a block (red, dark edges) and an enemy on its ledge, with their shadows on the track bed under the rails, beside a waiting chain of four. Roofs: a block near the roof, a high bar only a short tower passes under (on rulers, one piece per human of a tower) and an enemy, beside a waiting tower of three."
  echo
  echo "| look | rails | roofs |"
  echo "|---|---|---|"
} > "$sheet"
i=0
while [ "$i" -lt "$count" ]; do
  for kind in rails roofs; do
    "$bin" preview --data "$work/data" --scene "Sheet-$kind-$i" --size 384 --frames 20 "$out/$kind-$i.png" >/dev/null
  done
  echo "| $((i + 1)) (levels $((i * 3 + 1))-$((i * 3 + 3)), $((i * 3 + 19))-$((i * 3 + 21)), ...) | ![rails, look $((i + 1))](rails-$i.png) | ![roofs, look $((i + 1))](roofs-$i.png) |" >> "$sheet"
  i=$((i + 1))
done
