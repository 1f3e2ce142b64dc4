#!/usr/bin/env python3
"""Checks the include graph of src/ against the layers DESIGN.md draws.

  check-layers.py [SRC_DIR]

Fails (exit 1, one line per offending include) when
- a file under platform/ includes game or app code;
- an engine folder includes a folder of a higher layer, or folders of one layer include each
  other in a cycle;
- an engine folder is not in the layer table (a new folder must be given its place);
- a game folder includes tools/ or app/, or services/ includes another game folder;
- tools/ includes app/.
"""
import os
import re
import sys

# Lowest first; folders on one line are one layer and may use each other without a cycle.
ENGINE_LAYERS = [
    ["core"],
    ["rx", "routine"],
    ["scene"],
    ["data"],
    ["physics", "anim", "fx", "tween"],
    ["ui"],
    ["render"],
    ["device", "prefs", "sdk"],
    ["host"],
]
GAME = ["level", "player", "ads", "services", "game"]
# What each game folder may include besides itself and the engine; game/ registers and boots them.
GAME_USES = {
    "level": {"player", "ads", "services"},
    "player": {"level", "ads", "services"},
    "ads": {"services"},
    "services": set(),
    "game": {"level", "player", "ads", "services"},
}
# Above the game: tools over it (bot, report, replays, previews), then main and the command line.
TOOLS = "tools"
APP = "app"

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def rank_table():
    return {folder: i for i, layer in enumerate(ENGINE_LAYERS) for folder in layer}


def includes(src):
    """Yields (file relative to src, line number, included path) for every quoted include."""
    for top, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(top, name)
            rel = os.path.relpath(path, src)
            with open(path, encoding="utf-8", errors="replace") as f:
                for no, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if m:
                        yield rel, no, m.group(1)


def find_cycle(edges):
    """A cycle in {node: set(nodes)} as a list of nodes, or None."""
    state = {}

    def visit(node, stack):
        state[node] = 1
        stack.append(node)
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == 1:
                return stack[stack.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt, stack)
                if found:
                    return found
        stack.pop()
        state[node] = 2
        return None

    for node in sorted(edges):
        if node not in state:
            found = visit(node, [])
            if found:
                return found
    return None


def check(src):
    ranks = rank_table()
    problems = []
    peer_edges = {}
    for rel, no, inc in includes(src):
        parts = rel.split(os.sep)
        where = f"{rel}:{no}: includes \"{inc}\""
        target = inc.split("/")
        if parts[0] == "platform":
            folder = parts[1] if len(parts) > 2 else None
            if folder is not None and folder not in ranks:
                problems.append(f"{rel}: engine folder \"{folder}\" has no place in the layer table")
                continue
            if target[0] in GAME or target[0] in (TOOLS, APP):
                problems.append(f"{where}: the engine never includes game, tools or app code")
                continue
            if target[0] != "platform" or len(target) < 3 or folder is None:
                continue
            dest = target[1]
            if dest not in ranks:
                problems.append(f"{where}: engine folder \"{dest}\" has no place in the layer table")
            elif ranks[dest] > ranks[folder]:
                problems.append(f"{where}: \"{folder}\" is below \"{dest}\" in the layers")
            elif ranks[dest] == ranks[folder] and dest != folder:
                peer_edges.setdefault(folder, set()).add(dest)
        elif parts[0] == TOOLS:
            if target[0] == APP:
                problems.append(f"{where}: tools never include app code")
        elif parts[0] in GAME:
            if target[0] in (TOOLS, APP):
                problems.append(f"{where}: game code never includes {target[0]} code")
            elif target[0] in GAME and target[0] != parts[0] and target[0] not in GAME_USES[parts[0]]:
                problems.append(f"{where}: \"{parts[0]}\" may not use \"{target[0]}\"")
    cycle = find_cycle(peer_edges)
    if cycle:
        problems.append("engine folders include each other in a cycle: " + " -> ".join(cycle))
    return problems


def main(argv):
    src = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
    if not os.path.isdir(src):
        print(f"check-layers: {src}: not a directory", file=sys.stderr)
        return 2
    problems = check(src)
    for p in problems:
        print(p)
    if problems:
        print(f"check-layers: {len(problems)} include(s) break the layers", file=sys.stderr)
        return 1
    print("check-layers: the includes keep the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
