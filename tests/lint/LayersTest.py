#!/usr/bin/env python3
"""The layer check passes on the tree and fails on each kind of include it must refuse; with the
build's compile_commands.json the build refuses the same includes: each planted include, compiled
with the flags of the file it is planted into, is not found, while a header of that file's own
library is.

  LayersTest.py [BUILD_DIR/compile_commands.json]
"""
import concurrent.futures
import json
import os
import runpy
import shlex
import shutil
import subprocess
import sys
import tempfile
import types

HERE = os.path.dirname(os.path.abspath(__file__))
SRC = os.path.normpath(os.path.join(HERE, "..", "..", "src"))
layers = types.SimpleNamespace(
    **runpy.run_path(os.path.join(HERE, "..", "..", "scripts", "check-layers.py"), run_name="layers"))

# (file to plant into, include line, words the problem must hold)
PLANTED = [
    ("platform/core/Math.cpp", '#include "level/StageGemCounter.h"', "never includes game"),
    ("platform/core/Math.cpp", '#include "tools/AutoPlayer.h"', "never includes game, tools or app"),
    ("platform/scene/Node.cpp", '#include "platform/physics/Collider.h"', '"scene" does not build on "physics"'),
    ("platform/ui/Text.h", '#include "platform/render/Renderer.h"', '"ui" does not build on "render"'),
    ("platform/physics/Collider.cpp", '#include "platform/anim/Animator.h"', '"physics" does not build on "anim"'),
    ("platform/newthing/X.cpp", '#include "platform/core/Log.h"', 'no place in the layer table'),
    ("level/StageCreator.cpp", '#include "tools/Replay.h"', "never includes tools"),
    ("tools/Replay.cpp", '#include "app/Cli.h"', "tools never include app"),
    ("services/TotalCoin.cpp", '#include "level/StageCreator.h"', '"services" may not use "level"'),
    ("platform/core/Math.cpp", '#include "../../level/StageGemCounter.h"', "never out of a folder"),
    # A table that builds a library on one below it would let the two include each other.
    ("layers.txt", "platform/scene: platform/physics", "form a cycle"),
    ("layers.txt", "platform/sdk: ads", "the engine never builds on game"),
]


def plant(tree, target, line):
    """Appends line to target in tree (in the table, it takes the place of the library's own
    line); returns how to undo it."""
    path = os.path.join(tree, target)
    folder = os.path.dirname(path)
    made = not os.path.isdir(folder)
    os.makedirs(folder, exist_ok=True)
    original = open(path).read() if os.path.exists(path) else None
    if target == "layers.txt":
        name = line.split(":")[0] + ":"
        lines = [line if l.startswith(name) else l for l in original.splitlines()]
        with open(path, "w") as f:
            f.write("\n".join(lines) + "\n")
    else:
        with open(path, "a") as f:
            f.write("\n" + line + "\n")

    def undo():
        if original is None:
            os.remove(path)
        else:
            with open(path, "w") as f:
                f.write(original)
        if made:
            os.rmdir(folder)
    return undo


def check_script():
    failures = []
    base = layers.check(SRC)
    if base:
        failures.append("the tree itself breaks the layers:\n  " + "\n  ".join(base))
    with tempfile.TemporaryDirectory() as tmp:
        tree = os.path.join(tmp, "src")
        shutil.copytree(SRC, tree)
        for target, line, words in PLANTED:
            undo = plant(tree, target, line)
            found = layers.check(tree)
            if not any(words in p for p in found):
                failures.append(f"{target} with {line}: expected a problem with '{words}', got {found}")
            undo()
    return failures


def syntax_command(entry, source):
    """The compile command of a compile_commands.json entry, checking source alone."""
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    out, skip = [], False
    for a in args:
        if skip:
            skip = False
        elif a in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
        elif a in ("-c", "-MD", "-MMD") or os.path.abspath(os.path.join(entry["directory"], a)) == entry["file"]:
            pass
        else:
            out.append(a)
    return out + ["-fsyntax-only", "-x", "c++", source]


def compiles(entry, text, tmp, name):
    source = os.path.join(tmp, name + ".cpp")
    with open(source, "w") as f:
        f.write(text + "\n")
    run = subprocess.run(syntax_command(entry, source), cwd=entry["directory"], capture_output=True, text=True)
    return run.returncode == 0, run.stderr


def check_build(commands_file):
    """Each planted include of a compiled file does not compile with that file's flags."""
    with open(commands_file) as f:
        entries = [e for e in json.load(f) if os.path.realpath(e["file"]).startswith(SRC + os.sep)]
    by_folder = {}
    for e in entries:
        rel = os.path.relpath(os.path.realpath(e["file"]), SRC)
        by_folder.setdefault(os.path.dirname(rel), e)
    jobs = []
    for target, line, _ in PLANTED:
        if not line.startswith("#include") or ".." in line:
            continue
        entry = by_folder.get(os.path.dirname(target))
        if entry is None:
            continue  # not a compiled folder: the configure step refuses it (src/CMakeLists.txt)
        own = next(l.strip() for l in open(entry["file"]) if l.startswith('#include "'))
        jobs.append((target, line, own, entry))
    failures = []
    with tempfile.TemporaryDirectory() as tmp, concurrent.futures.ThreadPoolExecutor(4) as pool:
        def run(i, job):
            target, line, own, entry = job
            own_ok, own_err = compiles(entry, own, tmp, f"own{i}")
            planted_ok, planted_err = compiles(entry, line, tmp, f"planted{i}")
            header = line.split('"')[1]
            if not own_ok:
                return f"{target}: {own} does not compile with its flags: {own_err.strip()[:400]}"
            if planted_ok or header not in planted_err:
                return f"{target}: the build takes {line} (expected the header not to be found)"
            return None
        for result in pool.map(lambda ij: run(*ij), enumerate(jobs)):
            if result:
                failures.append(result)
    if not jobs:
        failures.append(f"{commands_file}: no compile command for a planted file")
    return failures, len(jobs)


def main(argv):
    failures = check_script()
    built = 0
    if len(argv) > 1:
        found, built = check_build(argv[1])
        failures += found
    for f in failures:
        print("FAIL:", f)
    print(f"layers: {len(PLANTED)} planted breaks checked by the script, {built} by the compiler, "
          f"{len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
