#!/usr/bin/env python3
"""Checks the include graph of src/ against the table of libraries in src/layers.txt.

  check-layers.py [SRC_DIR]

The build reads the same table: each library is a target that sees only the include roots of
what it builds on, so an include this check refuses does not compile either. Fails (exit 1, one
line per problem) when
- the table names a folder that is not there, or builds a library on one not above it (which is
  how a cycle would start), or builds the engine on game, tools or app code;
- a folder of src/ or platform/ has no place in the table (it would build into nothing);
- a file includes a header of a library that its own does not build on, directly or further down
  (so the engine never includes game code, services never include level, tools never app);
- an include climbs out of its folder with "..".
"""
import os
import re
import sys

TABLE = "layers.txt"
ENGINE = "platform"
GAME = {"level", "player", "ads", "services", "game"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def read_table(src):
    """[(line number, [folders], [folders it builds on])] in the table's order."""
    rows = []
    with open(os.path.join(src, TABLE), encoding="utf-8") as f:
        for no, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            folders, sep, uses = line.partition(":")
            rows.append((no, folders.split(), uses.split(), sep))
    return rows


def libraries(src, problems):
    """{folder: library name} and {library: set of libraries it may include}, from the table."""
    library_of = {}
    sees = {}
    for no, folders, uses, sep in read_table(src):
        where = f"{TABLE}:{no}"
        if not sep or not folders:
            problems.append(f"{where}: expected folders, a colon, and what they build on")
            continue
        name = folders[0]
        for folder in folders:
            if not os.path.isdir(os.path.join(src, folder)):
                problems.append(f"{where}: there is no folder src/{folder}")
            if folder in library_of:
                problems.append(f"{where}: \"{folder}\" is in the table twice")
            library_of[folder] = name
        seen = {name}
        for use in uses:
            if name.startswith(ENGINE + "/") and not use.startswith(ENGINE + "/"):
                problems.append(f"{where}: \"{name}\" builds on \"{use}\": the engine never builds on game, "
                                "tools or app code")
            elif use not in library_of:
                problems.append(f"{where}: \"{name}\" builds on \"{use}\", which is not a library above it "
                                "(the libraries would form a cycle)")
            else:
                seen |= sees[library_of[use]]
        sees[name] = seen
    return library_of, sees


def folder_of(path_parts):
    """The table folder a path under src/ (as parts) belongs to."""
    if path_parts[0] == ENGINE and len(path_parts) > 2:
        return ENGINE + "/" + path_parts[1]
    return path_parts[0]


def includes(src):
    """Yields (file relative to src, line number, included path) for every quoted include."""
    for top, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp", ".c")):
                continue
            path = os.path.join(top, name)
            rel = os.path.relpath(path, src)
            with open(path, encoding="utf-8", errors="replace") as f:
                for no, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if m:
                        yield rel, no, m.group(1)


def check(src):
    problems = []
    library_of, sees = libraries(src, problems)
    for top in sorted(os.listdir(src)):
        folders = [top]
        if top == ENGINE:
            folders = [f"{ENGINE}/{d}" for d in sorted(os.listdir(os.path.join(src, ENGINE)))]
        for folder in folders:
            if os.path.isdir(os.path.join(src, folder)) and folder not in library_of:
                problems.append(f"{folder}: the folder has no place in the layer table (src/{TABLE})")
    for rel, no, inc in includes(src):
        parts = rel.split(os.sep)
        if len(parts) < 2:
            continue
        where = f"{rel}:{no}: includes \"{inc}\""
        target = inc.split("/")
        if ".." in target or target[0] == ".":
            problems.append(f"{where}: include by the path from src/, never out of a folder")
            continue
        if len(target) < 2:
            continue  # a generated header (Version.h), found on its own include path
        here, there = folder_of(parts), folder_of(target)
        if here not in library_of:
            continue  # reported above
        mine = library_of[here]
        if there not in library_of:
            problems.append(f"{where}: \"{there}\" has no place in the layer table")
            continue
        theirs = library_of[there]
        if theirs in sees[mine]:
            continue
        if mine.startswith(ENGINE + "/") and not theirs.startswith(ENGINE + "/"):
            problems.append(f"{where}: the engine never includes game, tools or app code")
        elif mine in GAME | {"player"} and theirs in ("tools", "app"):
            problems.append(f"{where}: game code never includes {theirs} code")
        elif mine == "tools" and theirs == "app":
            problems.append(f"{where}: tools never include app code")
        elif mine.startswith(ENGINE + "/"):
            problems.append(f"{where}: \"{here.split('/')[1]}\" does not build on \"{there.split('/')[1]}\"")
        else:
            problems.append(f"{where}: \"{here}\" may not use \"{there}\"")
    return problems


def main(argv):
    src = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
    if not os.path.isfile(os.path.join(src, TABLE)):
        print(f"check-layers: {src}: no {TABLE} there", file=sys.stderr)
        return 2
    problems = check(src)
    for p in problems:
        print(p)
    if problems:
        print(f"check-layers: {len(problems)} problem(s) break the layers", file=sys.stderr)
        return 1
    print("check-layers: the includes keep the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
